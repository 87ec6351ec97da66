/*
 * Claims live in a map from key to tile, with a vector of the same keys giving their order of
 * insertion. Each change must touch both, because the tile queries walk the vector and look every
 * key up with at(), which throws on a missing one. Single events enter through the reconcile and
 * remove methods. A snapshot goes through a free function that first claims the listed players and
 * then sweeps out the rest. The pose rules at the end work from their arguments alone and do not
 * touch the index.
 */
#include "components/game/map/client_dynamic_collision_index.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "sim/protocol/replication_delta.h"

namespace quill::client {
namespace {

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// A whole number truncated toward zero, saturating one that is no number or
// lies beyond any integer (positions and floors come from peers).
std::int64_t truncated(double v) {
  // Casting a NaN or an out-of-range double to an integer is undefined, so these cases are settled
  // before the cast. The bound 9.2e18 lies just inside the 64-bit limit of about 9.223e18.
  if (std::isnan(v)) return 0;
  const double t = std::trunc(v);
  if (t >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (t <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(t);
}

// Pixel 40 gives tile 2. Truncation takes -8 to tile 0, where rounding down would give -1.
std::int64_t tileOf(double pixels) {
  return truncated(pixels / 16.0);
}

// The caller must have checked that the value is a number. An unsigned value above the signed
// maximum is capped, since a plain cast would turn it negative, and a fraction such as 3.7 becomes
// 3.
std::int64_t wholeNumber(const nlohmann::json& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(u);
  }
  return v.is_number_integer() ? v.get<std::int64_t>() : truncated(v.get<double>());
}

}  // namespace

void ClientDynamicCollisionIndex::set(const std::string& key, TileClaim claim) {
  auto [it, inserted] = _claims.insert_or_assign(key, claim);
  // A key that was already present only gets its new tile. Its age therefore counts from when it
  // first joined, however often it moves.
  if (!inserted) return;
  _order.push_back(key);
  if (_order.size() > kMaxClaims) {
    // Keys join one at a time, so removing one restores the bound. The map entry goes first
    // because its key is read from the front of the vector.
    _claims.erase(_order.front());
    _order.erase(_order.begin());
  }
}

void ClientDynamicCollisionIndex::removeKey(const std::string& key) {
  // Leaving here for an unknown key also guarantees that the search below finds something, as
  // erasing at end() would be undefined.
  if (_claims.erase(key) == 0) return;
  _order.erase(std::find(_order.begin(), _order.end(), key));
}

void ClientDynamicCollisionIndex::reconcileActor(const std::string& actorId, std::int64_t floorId, std::int64_t x,
                                                 std::int64_t y) {
  set(actorKey(actorId), {floorId, x, y});
}

void ClientDynamicCollisionIndex::reconcileNpc(std::int64_t floorId, const std::string& npcId, std::int64_t x,
                                               std::int64_t y) {
  set(npcKey(npcId), {floorId, x, y});
}

void ClientDynamicCollisionIndex::reconcileMonster(bool alive, std::int64_t monsterId, std::int64_t floorId,
                                                   std::int64_t x, std::int64_t y) {
  if (!alive) {
    removeKey(monsterKey(monsterId));
    return;
  }
  set(monsterKey(monsterId), {floorId, x, y});
}

std::optional<TileClaim> ClientDynamicCollisionIndex::removeActor(const std::string& actorId) {
  const std::string key = actorKey(actorId);
  const auto it = _claims.find(key);
  if (it == _claims.end()) return std::nullopt;
  // Copied out because removing the key destroys the entry that the iterator points to.
  const TileClaim claim = it->second;
  removeKey(key);
  return claim;
}

// Claims of every kind go, NPCs and monsters included.
void ClientDynamicCollisionIndex::clearFloor(std::int64_t floorId) {
  eraseIf([&](const std::string&, const TileClaim& c) { return c.floorId == floorId; });
}

void ClientDynamicCollisionIndex::replaceActorClaimsOnFloors(const std::set<std::string>& keepActorIds,
                                                             const std::set<std::int64_t>& floorIds) {
  if (floorIds.empty()) return;
  eraseIf([&](const std::string& key, const TileClaim& c) {
    // NPC and monster claims survive this sweep. The prefix is six characters long, so "actor:ab"
    // is looked up among the kept ids as "ab".
    if (!startsWith(key, "actor:") || !floorIds.contains(c.floorId)) return false;
    return !keepActorIds.contains(key.substr(6));
  });
}

std::optional<std::int64_t> ClientDynamicCollisionIndex::monsterIdOfKey(std::string_view key) {
  if (!startsWith(key, "monster:")) return std::nullopt;
  const std::string_view rest = key.substr(8);
  std::int64_t id = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), id);
  // Parsing stops at the first character that is no digit, so "monster:12x" yields 12 but ends
  // early and is refused. A number too large for 64 bits is reported through ec.
  if (ec != std::errc() || end != rest.data() + rest.size() || rest.empty()) return std::nullopt;
  return id;
}

bool ClientDynamicCollisionIndex::isTileBlocked(std::int64_t floorId, std::int64_t x, std::int64_t y,
                                                const std::string* selfActorId,
                                                const std::vector<std::string>& ignoreActorIds,
                                                std::optional<sim::TileXY> goal) const {
  // The first claim on the tile that is not skipped decides the answer. Only actors can be
  // skipped, as self or by the ignore list; an NPC or monster on the tile blocks it unless it is
  // the goal.
  for (const std::string& key : _order) {
    const TileClaim& c = _claims.at(key);
    if (c.floorId != floorId || c.x != x || c.y != y) continue;
    if (startsWith(key, "actor:")) {
      const std::string_view id = std::string_view(key).substr(6);
      if (selfActorId != nullptr && id == *selfActorId) continue;
      if (std::find(ignoreActorIds.begin(), ignoreActorIds.end(), id) != ignoreActorIds.end()) continue;
    }
    return !(goal && goal->x == x && goal->y == y);
  }
  return false;
}

std::unordered_set<sim::TileXY, sim::TileXYHash> ClientDynamicCollisionIndex::occupiedTilesOnFloor(
    std::int64_t floorId, const std::vector<std::string>& ignoreActorIds, std::optional<sim::TileXY> except) const {
  std::unordered_set<sim::TileXY, sim::TileXYHash> tiles;
  for (const std::string& key : _order) {
    const TileClaim& c = _claims.at(key);
    if (c.floorId != floorId) continue;
    // The excepted tile is left out however many bodies claim it.
    if (except && except->x == c.x && except->y == c.y) continue;
    if (startsWith(key, "actor:")) {
      const std::string_view id = std::string_view(key).substr(6);
      if (std::find(ignoreActorIds.begin(), ignoreActorIds.end(), id) != ignoreActorIds.end()) continue;
    }
    tiles.insert({c.x, c.y});
  }
  return tiles;
}

// The pointer leads into the map and holds until that claim is erased; adding other claims does
// not move it.
const TileClaim* ClientDynamicCollisionIndex::claim(const std::string& key) const {
  const auto it = _claims.find(key);
  return it == _claims.end() ? nullptr : &it->second;
}

// A copy, so the caller may remove claims while going through the keys.
std::vector<std::string> ClientDynamicCollisionIndex::keys() const {
  return _order;
}

void applyClientActorOccupancyFromSnapshotPlayers(ClientDynamicCollisionIndex& index, const nlohmann::json& players,
                                                  const std::set<std::int64_t>& floorIds,
                                                  const std::set<std::string>& skipActorIds) {
  // Actors confirmed as standing on a covered floor; the sweep at the end spares only these.
  std::set<std::string> seen;
  if (players.is_array()) {
    for (const nlohmann::json& p : players) {
      // Entries come from a peer: anything of the wrong kind is passed over.
      if (!p.is_object()) continue;
      const auto id = p.find("actorId");
      if (id == p.end() || !id->is_string()) continue;
      const std::string actorId = id->get<std::string>();
      if (actorId.empty() || skipActorIds.contains(actorId)) continue;
      const auto hp = p.find("hp");
      const auto floor = p.find("floorId");
      const auto wx = p.find("worldX");
      const auto wy = p.find("worldY");
      const bool hasFloor = floor != p.end() && floor->is_number();
      const std::int64_t floorId = hasFloor ? wholeNumber(*floor) : 0;
      // A missing or null hp counts as alive, so a player listed without hit points still claims a
      // tile.
      const bool hpKnown = hp != p.end() && !hp->is_null();
      if (hpKnown && !hp->is_number()) continue;
      const bool alive = !hpKnown || hp->get<double>() > 0;
      if (!hasFloor || !floorIds.contains(floorId)) continue;
      // A living player without a numeric position is not marked as seen, so an older claim of
      // theirs on these floors falls to the final sweep.
      if (alive && wx != p.end() && wx->is_number() && wy != p.end() && wy->is_number()) {
        seen.insert(actorId);
        index.reconcileActor(actorId, floorId, tileOf(wx->get<double>()), tileOf(wy->get<double>()));
      } else if (!alive) {
        // Removal goes by id alone, so it also drops a claim held on a floor outside the snapshot,
        // which the sweep would leave.
        index.removeActor(actorId);
      }
    }
  }
  // Must follow the loop, when the seen set is complete. If the list was no array the set is
  // empty, and every actor claim on the given floors goes.
  index.replaceActorClaimsOnFloors(seen, floorIds);
}

bool snapshotReasonAllowsActorPoseCorrection(const std::optional<std::string>& reason) {
  if (!reason) return true;
  // These two reasons are settled before the full-replace test, so its answer for them plays no
  // part.
  if (*reason == "floor_interest_changed" || *reason == "ready") return false;
  if (*reason == "teleport") return true;
  return sim::snapshotReasonIsFullReplace(reason);
}

bool shouldSnapLocalActorToAuthoritativeTile(std::int64_t authFloorId, std::int64_t authX, std::int64_t authY,
                                             std::int64_t localFloorId, std::int64_t localX, std::int64_t localY,
                                             const std::optional<std::string>& reason) {
  if (!snapshotReasonAllowsActorPoseCorrection(reason)) return false;
  // A teleport passes the check above, but across floors it snaps only if its reason is also a
  // full replace.
  if (authFloorId != localFloorId) return sim::snapshotReasonIsFullReplace(reason);
  // The larger axis distance counts, so a diagonal lead is one tile. With the authority at (10,
  // 10), a local (11, 11) stays and (12, 10) is snapped.
  const auto dx = authX > localX ? authX - localX : localX - authX;
  const auto dy = authY > localY ? authY - localY : localY - authY;
  // The predicting client may lead the authority by one tile.
  return std::max(dx, dy) > 1;
}

// Unlike the rule for the local actor, "ready" and "floor_interest_changed" do snap here. A
// missing reason is left to the full-replace test.
bool snapshotReasonSnapsRemotePlayerProxy(const std::optional<std::string>& reason) {
  if (reason) {
    if (*reason == "login" || *reason == "online_roster") return false;
    if (*reason == "ready" || *reason == "teleport" || *reason == "floor_interest_changed") return true;
  }
  return sim::snapshotReasonIsFullReplace(reason);
}

// Uses the same conversion as the snapshot claims, so both place a body on the same tile.
sim::TileXY authoritativeTileFromWorld(double worldX, double worldY) {
  return {tileOf(worldX), tileOf(worldY)};
}

}  // namespace quill::client
