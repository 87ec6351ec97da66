/*
 * Saves the world's monsters, respawn cooldowns and captured floors, and puts them back into a
 * world. captureMonsterWorld fills a SavedMonsterWorld, toJson and fromJson carry it through JSON,
 * and restoreMonsterWorld spawns from it. Cooldowns are saved as seconds left beside the time of
 * the save, so time that passes before the restore counts towards them. The restore does not look
 * at the content version; isSavedMonsterWorldCompatible answers that separately. Dungeon shards
 * must be open before the restore, or their monsters are dropped, and monsters come back before
 * cooldowns because a node with a live monster gets no cooldown.
 */
#include "sim/world/monster_world_save.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "imports/creature_balance.h"
#include "sim/core/numbers.h"
#include "sim/map/floor_ids.h"
#include "sim/monsters/monster_balance_authority.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/instance_monster_planning.h"
#include "sim/world/spawn_nodes.h"
#include "sim/world/world_instances.h"

namespace quill::sim {
namespace {

// Monsters standing on this floor are never written to a save.
constexpr std::int64_t kNightEventFloor = 104;

using Json = nlohmann::ordered_json;

[[noreturn]] void bad(const std::string& what) {
  throw std::invalid_argument("monsterWorld: " + what);
}

// A number read as an integer, truncated; one past the integer range (a
// damaged save) saturates rather than wrapping to the far end of it.
std::int64_t truncatedInt(const Json& v) {
  // The library's is_number_integer is also true for unsigned values, so they are excluded here to
  // reach the clamp below: 18446744073709551615 becomes 9223372036854775807.
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(u);
  }
  return saturatingInt(v.get<double>());
}

// For required keys. An explicit null counts as present and is refused as not a number.
std::int64_t intOf(const Json& o, const char* key) {
  const auto it = o.find(key);
  if (it == o.end()) bad(std::string("missing \"") + key + "\"");
  if (!it->is_number()) bad(std::string("\"") + key + "\" is not a number");
  return truncatedInt(*it);
}

// Only an absent key gives nothing; a null or a text still throws.
std::optional<std::int64_t> optionalInt(const Json& o, const char* key) {
  const auto it = o.find(key);
  if (it == o.end()) return std::nullopt;
  if (!it->is_number()) bad(std::string("\"") + key + "\" is not a number");
  return truncatedInt(*it);
}

// The counterpart of toJson, which leaves out timers that are not above 0.
double doubleOr0(const Json& o, const char* key) {
  const auto it = o.find(key);
  if (it == o.end()) return 0;
  if (!it->is_number()) bad(std::string("\"") + key + "\" is not a number");
  return it->get<double>();
}

// Returns a reference, so the empty list is static and outlives the call; callers loop over the
// result directly.
const Json& listOf(const Json& o, const char* key) {
  static const Json kEmpty = Json::array();
  const auto it = o.find(key);
  if (it == o.end()) return kEmpty;
  if (!it->is_array()) bad(std::string("\"") + key + "\" is not a list");
  return *it;
}

bool instanceFloorTakes(const WorldInstanceShard& shard, std::int64_t floorId, std::int64_t creatureId) {
  for (const auto& [id, roster] : shard.creatureIdsByFloor) {
    if (id == floorId) return spawnSpriteAllowedOnFloor(shard.state.bossCreatureId, roster, floorId, creatureId);
  }
  // A floor the shard has no roster for is tested against an empty one, which leaves only the boss
  // as a possible match.
  return spawnSpriteAllowedOnFloor(shard.state.bossCreatureId, {}, floorId, creatureId);
}

// Halves round away from zero: 10.5 gives 11 and -10.5 gives -11.
std::int64_t roundPixel(double v) {
  return static_cast<std::int64_t>(std::llround(v));
}

}  // namespace

// Keys keep the order in which they are inserted here. Optional values that are not set get no
// key, which fromJson reads back as not set.
Json SavedMonsterWorld::toJson() const {
  Json out = Json::object();
  Json liveList = Json::array();
  for (const SavedMonsterSnapshot& m : live) {
    Json o = Json::object();
    o["spriteId"] = m.spriteId;
    o["floorId"] = m.floorId;
    o["worldX"] = m.worldX;
    o["worldY"] = m.worldY;
    o["hp"] = m.hp;
    o["maxHp"] = m.maxHp;
    if (m.spawnNodeKey) o["spawnNodeKey"] = *m.spawnNodeKey;
    if (m.spawnWorldX) o["spawnWorldX"] = *m.spawnWorldX;
    if (m.spawnWorldY) o["spawnWorldY"] = *m.spawnWorldY;
    if (m.noTargetSeconds > 0) o["noTargetSeconds"] = m.noTargetSeconds;
    if (m.roamIdleSeconds > 0) o["roamIdleSeconds"] = m.roamIdleSeconds;
    if (m.targetSwitchRemainingSeconds > 0) o["targetSwitchRemainingSeconds"] = m.targetSwitchRemainingSeconds;
    liveList.push_back(std::move(o));
  }
  out["live"] = std::move(liveList);
  Json pending = Json::array();
  for (const SavedSpawnCooldown& c : pendingRespawns) {
    pending.push_back(Json{{"nodeKey", c.nodeKey}, {"remainingSeconds", c.remainingSeconds}});
  }
  out["pendingRespawns"] = std::move(pending);
  out["floorsCaptured"] = floorsCaptured;
  out["spawnContentVersion"] = spawnContentVersion;
  if (savedAtEpochMs) out["savedAtEpochMs"] = *savedAtEpochMs;
  return out;
}

// Checks the shape only and throws std::invalid_argument at the first misfit, so no partial save
// is returned. Ranges are not judged here: hp above maxHp or a cooldown below 0 passes and is
// dealt with during the restore.
SavedMonsterWorld SavedMonsterWorld::fromJson(const Json& value) {
  if (!value.is_object()) bad("not an object");
  SavedMonsterWorld out;
  for (const Json& e : listOf(value, "live")) {
    if (!e.is_object()) bad("a live monster is not an object");
    SavedMonsterSnapshot m;
    m.spriteId = intOf(e, "spriteId");
    m.floorId = intOf(e, "floorId");
    m.worldX = intOf(e, "worldX");
    m.worldY = intOf(e, "worldY");
    m.hp = intOf(e, "hp");
    m.maxHp = intOf(e, "maxHp");
    if (const auto it = e.find("spawnNodeKey"); it != e.end()) {
      if (!it->is_string()) bad("\"spawnNodeKey\" is not a text");
      m.spawnNodeKey = it->get<std::string>();
    }
    m.spawnWorldX = optionalInt(e, "spawnWorldX");
    m.spawnWorldY = optionalInt(e, "spawnWorldY");
    m.noTargetSeconds = doubleOr0(e, "noTargetSeconds");
    m.roamIdleSeconds = doubleOr0(e, "roamIdleSeconds");
    m.targetSwitchRemainingSeconds = doubleOr0(e, "targetSwitchRemainingSeconds");
    out.live.push_back(std::move(m));
  }
  for (const Json& e : listOf(value, "pendingRespawns")) {
    if (!e.is_object()) bad("a pending respawn is not an object");
    const auto key = e.find("nodeKey");
    if (key == e.end() || !key->is_string()) bad("\"nodeKey\" is missing or not a text");
    const auto secs = e.find("remainingSeconds");
    if (secs == e.end() || !secs->is_number()) bad("\"remainingSeconds\" is missing or not a number");
    out.pendingRespawns.push_back({key->get<std::string>(), secs->get<double>()});
  }
  for (const Json& e : listOf(value, "floorsCaptured")) {
    if (!e.is_number()) bad("a captured floor is not a number");
    out.floorsCaptured.push_back(truncatedInt(e));
  }
  // A save without this key reads as version 0 and is compared like any other.
  out.spawnContentVersion = optionalInt(value, "spawnContentVersion").value_or(0);
  out.savedAtEpochMs = optionalInt(value, "savedAtEpochMs");
  return out;
}

// Tests for equality, so a save from a higher version is refused just like one from a lower
// version. No save at all is not compatible.
bool isSavedMonsterWorldCompatible(const std::optional<SavedMonsterWorld>& saved) {
  return saved && saved->spawnContentVersion == kSpawnContentVersion;
}

// Turns seconds left at the save into absolute times and leaves out those already reached. Saved
// at 1,000,000 ms with 60 s left, a node is due at 1,060,000: at 1,045,000 it is kept, from
// 1,060,000 on it is absent.
std::map<std::string, std::int64_t> spawnNodeRespawnDeadlines(const SavedMonsterWorld& saved, std::int64_t nowMs) {
  std::map<std::string, std::int64_t> out;
  // A save stamped later than now (the clock moved back) counts from now.
  const std::int64_t base = std::min(nowMs, saved.savedAtEpochMs.value_or(nowMs));
  for (const SavedSpawnCooldown& c : saved.pendingRespawns) {
    // Written as a negation so that NaN is skipped as well.
    if (!(c.remainingSeconds > 0)) continue;
    // Both steps saturate, so an enormous cooldown stays far in the future instead of wrapping
    // into the past.
    const std::int64_t deadline = saturatingAdd(base, saturatingInt(std::round(c.remainingSeconds * 1000.0)));
    if (nowMs >= deadline) continue;
    // When a node key appears twice, the later deadline wins.
    const auto it = out.find(c.nodeKey);
    if (it == out.end() || deadline > it->second) out[c.nodeKey] = deadline;
  }
  return out;
}

SavedMonsterWorld captureMonsterWorld(const HeadlessDungeonState& world, std::int64_t nowMs) {
  SavedMonsterWorld out;
  world.monsters.forEach([&](std::int64_t, const std::unique_ptr<HeadlessMonsterSnapshot>& m) {
    // Dead and friendly monsters are left out, so a restore brings back only living hostile ones.
    if (m->floorId == kNightEventFloor || !m->alive || m->hp <= 0 || m->isFriendly()) return;
    // The values fill the snapshot by position, so their order must follow the struct's
    // declaration.
    out.live.push_back(SavedMonsterSnapshot{m->spriteId, m->floorId, roundPixel(m->x), roundPixel(m->y), m->hp,
                                            m->maxHp, m->spawnNodeKey, roundPixel(m->spawnWorldX),
                                            roundPixel(m->spawnWorldY), m->noTargetSeconds, m->roamIdleSeconds,
                                            m->targetSwitchRemainingSeconds});
  });
  for (const PendingSpawnNodeRespawn& p : world.pendingSpawnNodeRespawns) {
    if (p.remainingSeconds > 0) out.pendingRespawns.push_back({p.nodeKey, p.remainingSeconds});
  }
  // The set removes duplicates and sorts: a floor that is both bootstrapped and part of an open
  // shard is listed once.
  std::set<std::int64_t> captured(world.bootstrappedSpawnNodeFloors.begin(), world.bootstrappedSpawnNodeFloors.end());
  // An open dungeon's floors were filled whole when it opened: the save
  // holds all that is left of them, a cleared floor included.
  world.instanceShards.forEach([&](const std::string&, const std::unique_ptr<WorldInstanceShard>& shard) {
    captured.insert(shard->floorIds.begin(), shard->floorIds.end());
  });
  out.floorsCaptured.assign(captured.begin(), captured.end());
  out.spawnContentVersion = kSpawnContentVersion;
  out.savedAtEpochMs = nowMs;
  return out;
}

// Works in three steps: marks sealed floors as bootstrapped, spawns the saved monsters that still
// fit the world, then queues the cooldowns that are still running. A monster or cooldown that no
// longer fits is skipped without an error.
void restoreMonsterWorld(HeadlessDungeonState& world, const SavedMonsterWorld& saved) {
  const std::int64_t now = world.clock().nowMillis();
  // A captured generated floor is sealed: what was saved is all it holds. Any
  // other captured floor is topped up by its nodes around what comes back.
  for (const std::int64_t floorId : saved.floorsCaptured) {
    if (floorPopulationFor(floorId, true) == FloorPopulation::sealed) world.bootstrappedSpawnNodeFloors.insert(floorId);
  }
  const std::set<std::int64_t> capturedFloors(saved.floorsCaptured.begin(), saved.floorsCaptured.end());
  for (const SavedMonsterSnapshot& s : saved.live) {
    // A generated floor comes back as saved only when the save took it whole
    // and its dungeon stands again; it then holds its roster and its boss only.
    const WorldInstanceShard* shard = nullptr;
    if (isInstanceFloorId(s.floorId)) {
      shard = capturedFloors.contains(s.floorId) ? world._shardForFloor(s.floorId) : nullptr;
      if (shard == nullptr || !instanceFloorTakes(*shard, s.floorId, s.spriteId)) continue;
    }
    // A monster tied to a node returns only if that node still exists with the same creature and
    // is in season. When the world has no node list for the floor, the index and creature test is
    // passed over.
    if (s.spawnNodeKey) {
      if (const std::vector<MapSpawnNode>* nodes = world.spawnNodesByFloor.get(s.floorId)) {
        const auto index = spawnNodeIndexFromKey(*s.spawnNodeKey);
        if (!index || *index >= static_cast<std::int64_t>(nodes->size()) ||
            (*nodes)[static_cast<std::size_t>(*index)].creatureId != s.spriteId) {
          continue;
        }
      }
      if (const MapSpawnNode* node = world._spawnNodeForKey(*s.spawnNodeKey); node && !world.spawnNodeInSeason(*node)) {
        continue;
      }
    }
    // With an empty balance table this test is off, and any creature id passes.
    if (!CreatureBalanceData::byId().empty() && CreatureBalanceData::entryFor(s.spriteId) == nullptr) continue;
    // Must come before the clamp below, whose lower bound of 1 may not exceed its upper bound.
    if (s.maxHp < 1) continue;
    // Starts from the balance data on the tile under the saved pixel (x 37 lies on tile 2), then
    // the saved values replace the defaults. The exact pixel position is put back further down.
    HeadlessMonsterSnapshot record =
        HeadlessDungeonState::monsterFromBalance(s.spriteId, s.floorId, floorDiv(s.worldX, 16), floorDiv(s.worldY, 16));
    record.maxHp = s.maxHp;
    // A saved 0 comes back as 1, and 500 of 300 comes back as 300.
    record.hp = std::clamp<std::int64_t>(s.hp, 1, s.maxHp);
    record.spawnNodeKey = s.spawnNodeKey;
    // Without a saved spawn point the one from monsterFromBalance stays.
    if (s.spawnWorldX) record.spawnWorldX = static_cast<double>(*s.spawnWorldX);
    if (s.spawnWorldY) record.spawnWorldY = static_cast<double>(*s.spawnWorldY);
    record.noTargetSeconds = s.noTargetSeconds;
    record.roamIdleSeconds = s.roamIdleSeconds;
    record.targetSwitchRemainingSeconds = s.targetSwitchRemainingSeconds;
    record.x = static_cast<double>(s.worldX);
    record.y = static_cast<double>(s.worldY);
    if (shard != nullptr && record.name.empty()) record.name = "Monster";
    // The record is moved from here, so the lines below read the spawned monster instead,
    // including its entity id.
    const HeadlessMonsterSnapshot& m = world.spawnMonster(std::move(record));
    // If two saved monsters carry the same node key, the later one holds the node's entry.
    if (m.spawnNodeKey) world.spawnNodeMonsters.insert_or_assign(*m.spawnNodeKey, m.entityId);
    // The boss counts as the boss again: its death opens the way out.
    if (shard != nullptr && shard->state.bossCreatureId == m.spriteId) world.bossEntityIds.insert(m.entityId);
  }
  SpawnNodeRespawnCarryover carryover;
  carryover.load(saved, now);
  for (const SavedSpawnCooldown& c : saved.pendingRespawns) {
    const auto parts = parseSpawnNodeKey(c.nodeKey);
    if (!parts) continue;
    // Each deadline is handed out once, so a second saved cooldown for the same node finds nothing
    // and is skipped.
    const std::optional<std::int64_t> deadline = carryover.take(c.nodeKey);
    if (!deadline) continue;
    double remaining = std::max(0.0, static_cast<double>(*deadline - now) / 1000.0);
    // The node's present cooldown is the upper limit: 400 s left on a node of 240 s waits 240 s.
    if (const MapSpawnNode* node = world._spawnNodeForKey(c.nodeKey)) {
      remaining = std::min(remaining, static_cast<double>(node->cooldownSeconds));
    }
    // A node whose monster is alive must not also count down, or it would get a second one.
    if (!(remaining > 0) || world.spawnNodeHasLiveMonster(c.nodeKey)) continue;
    // The world may already have this node in its queue; that entry is kept and the saved one is
    // dropped.
    const bool queued = std::any_of(world.pendingSpawnNodeRespawns.begin(), world.pendingSpawnNodeRespawns.end(),
                                    [&](const PendingSpawnNodeRespawn& p) { return p.nodeKey == c.nodeKey; });
    if (queued) continue;
    world.pendingSpawnNodeRespawns.push_back({c.nodeKey, parts->floorId, parts->index, remaining});
  }
}

// Removes the deadline as it returns it, so asking again for the same key gives nothing. The value
// is copied first because erasing invalidates the iterator.
std::optional<std::int64_t> SpawnNodeRespawnCarryover::take(const std::string& nodeKey) {
  const auto it = _deadlines.find(nodeKey);
  if (it == _deadlines.end()) return std::nullopt;
  const std::int64_t deadline = it->second;
  _deadlines.erase(it);
  return deadline;
}

}  // namespace quill::sim
