#pragma once
// The client's picture of which tiles other bodies stand on, so the local
// path search and step start treat them as blocked as the authority's
// occupancy grid does: one claim per actor ("actor:" + id), NPC ("npc:" + id)
// and monster ("monster:" + entity id), kept in step with events and
// snapshots by the bridge. Also the rules that decide from a snapshot's
// reason whether a pose is snapped to the authoritative tile.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "sim/map/tile_key.h"

namespace quill::client {

struct TileClaim {
  std::int64_t floorId = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool operator==(const TileClaim&) const = default;
};

class ClientDynamicCollisionIndex {
 public:
  // A bound on what peers' events can make this hold (every actor id a
  // server or host names claims a tile until it leaves); beyond it the
  // oldest claim goes. The authority still refuses a step onto a body whose
  // claim was dropped, so only the local path search sees that tile free.
  static constexpr std::size_t kMaxClaims = 16384;

  void reconcileActor(const std::string& actorId, std::int64_t floorId, std::int64_t x, std::int64_t y);
  void reconcileNpc(std::int64_t floorId, const std::string& npcId, std::int64_t x, std::int64_t y);
  // A monster that is not alive loses its claim instead.
  void reconcileMonster(bool alive, std::int64_t monsterId, std::int64_t floorId, std::int64_t x, std::int64_t y);

  std::optional<TileClaim> removeActor(const std::string& actorId);
  void removeKey(const std::string& key);
  void clearFloor(std::int64_t floorId);
  // Drops every actor claim on one of `floorIds` whose actor is not kept;
  // nothing when no floors are named.
  void replaceActorClaimsOnFloors(const std::set<std::string>& keepActorIds, const std::set<std::int64_t>& floorIds);
  // Drops every monster claim whose id parses and is not live; true when any went.
  template <class IsLive>
  bool retainLiveMonsters(IsLive&& isLive) {
    return eraseKeysIf([&](const std::string& key) {
      const std::optional<std::int64_t> id = monsterIdOfKey(key);
      return id.has_value() && !isLive(*id);
    });
  }
  // The entity id of a "monster:" key when its remainder is a whole decimal number.
  [[nodiscard]] static std::optional<std::int64_t> monsterIdOfKey(std::string_view key);

  // The goal tile is never blocked, so a path may end at an occupied target.
  [[nodiscard]] bool isTileBlocked(std::int64_t floorId, std::int64_t x, std::int64_t y,
                                   const std::string* selfActorId = nullptr,
                                   const std::vector<std::string>& ignoreActorIds = {},
                                   std::optional<sim::TileXY> goal = std::nullopt) const;
  [[nodiscard]] std::unordered_set<sim::TileXY, sim::TileXYHash> occupiedTilesOnFloor(
      std::int64_t floorId, const std::vector<std::string>& ignoreActorIds,
      std::optional<sim::TileXY> except = std::nullopt) const;

  [[nodiscard]] const TileClaim* claim(const std::string& key) const;
  [[nodiscard]] std::size_t size() const { return _order.size(); }
  // Claim keys in insertion order.
  [[nodiscard]] std::vector<std::string> keys() const;

  static std::string actorKey(std::string_view actorId) { return "actor:" + std::string(actorId); }
  static std::string npcKey(std::string_view npcId) { return "npc:" + std::string(npcId); }
  static std::string monsterKey(std::int64_t id) { return "monster:" + std::to_string(id); }

 private:
  void set(const std::string& key, TileClaim claim);
  template <class Pred>
  bool eraseIf(Pred&& pred) {
    bool any = false;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < _order.size(); ++i) {
      auto it = _claims.find(_order[i]);
      if (pred(it->first, it->second)) {
        _claims.erase(it);
        any = true;
      } else {
        if (kept != i) _order[kept] = std::move(_order[i]);
        ++kept;
      }
    }
    _order.resize(kept);
    return any;
  }
  // As eraseIf for a test of the key alone: the bridge asks after every
  // claim each frame, and only a claim that goes is looked up.
  template <class Pred>
  bool eraseKeysIf(Pred&& pred) {
    bool any = false;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < _order.size(); ++i) {
      if (pred(_order[i])) {
        _claims.erase(_order[i]);
        any = true;
      } else {
        if (kept != i) _order[kept] = std::move(_order[i]);
        ++kept;
      }
    }
    _order.resize(kept);
    return any;
  }

  // Insertion order matters to the blocked-tile scan; a claim that is set
  // again keeps its place.
  std::vector<std::string> _order;
  std::unordered_map<std::string, TileClaim> _claims;
};

// Claims the players of a world snapshot on the floors it covers and drops
// those it no longer lists there (the local actors are skipped).
void applyClientActorOccupancyFromSnapshotPlayers(ClientDynamicCollisionIndex& index, const nlohmann::json& players,
                                                  const std::set<std::int64_t>& floorIds,
                                                  const std::set<std::string>& skipActorIds);

[[nodiscard]] bool snapshotReasonAllowsActorPoseCorrection(const std::optional<std::string>& reason);
[[nodiscard]] bool shouldSnapLocalActorToAuthoritativeTile(std::int64_t authFloorId, std::int64_t authX,
                                                           std::int64_t authY, std::int64_t localFloorId,
                                                           std::int64_t localX, std::int64_t localY,
                                                           const std::optional<std::string>& reason);
[[nodiscard]] bool snapshotReasonSnapsRemotePlayerProxy(const std::optional<std::string>& reason);
// Pixels to tiles by truncating division, as the authority does.
[[nodiscard]] sim::TileXY authoritativeTileFromWorld(double worldX, double worldY);

}  // namespace quill::client
