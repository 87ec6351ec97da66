#pragma once
// The wild monsters of a world saved with a character: their places and hit
// points and the spawn-node respawns still counting down, so the next load
// starts with the same monsters and honours the cooldowns less the time
// that passed. Stored under "monsterWorld" of the character sheet.
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "sim/monsters/monster_disposition.h"

namespace quill::sim {

class HeadlessDungeonState;

inline constexpr std::int64_t kSpawnContentVersion = 3;

struct SavedMonsterSnapshot {
  std::int64_t spriteId = 0;
  std::int64_t floorId = 0;
  std::int64_t worldX = 0;
  std::int64_t worldY = 0;
  std::int64_t hp = 0;
  std::int64_t maxHp = 0;
  std::optional<std::string> spawnNodeKey;
  std::optional<std::int64_t> spawnWorldX;
  std::optional<std::int64_t> spawnWorldY;
  double noTargetSeconds = 0;
  double roamIdleSeconds = 0;
  double targetSwitchRemainingSeconds = 0;
  bool operator==(const SavedMonsterSnapshot&) const = default;
};

struct SavedSpawnCooldown {
  std::string nodeKey;
  double remainingSeconds = 0;
  bool operator==(const SavedSpawnCooldown&) const = default;
};

struct SavedMonsterWorld {
  std::vector<SavedMonsterSnapshot> live;
  std::vector<SavedSpawnCooldown> pendingRespawns;
  std::vector<std::int64_t> floorsCaptured;
  std::int64_t spawnContentVersion = 0;
  std::optional<std::int64_t> savedAtEpochMs;
  bool operator==(const SavedMonsterWorld&) const = default;

  [[nodiscard]] nlohmann::ordered_json toJson() const;
  // Throws std::invalid_argument on a wrong type or a missing required key.
  [[nodiscard]] static SavedMonsterWorld fromJson(const nlohmann::ordered_json& value);
};

[[nodiscard]] bool isSavedMonsterWorldCompatible(const std::optional<SavedMonsterWorld>& saved);

// Node key to a respawn deadline in epoch milliseconds.
[[nodiscard]] std::map<std::string, std::int64_t> spawnNodeRespawnDeadlines(const SavedMonsterWorld& saved,
                                                                            std::int64_t nowMs);
[[nodiscard]] std::vector<SavedSpawnCooldown> mergeSpawnCooldowns(const std::vector<SavedSpawnCooldown>& first,
                                                                  const std::vector<SavedSpawnCooldown>& second);

// The respawn deadlines a save carries over to the next load. A restore
// takes each node's deadline as it queues the node's respawn; what no node
// took goes back into the next save, so a node the world has not loaded
// yet keeps its cooldown.
class SpawnNodeRespawnCarryover {
 public:
  void load(const SavedMonsterWorld& saved, std::int64_t nowMs) {
    _deadlines = spawnNodeRespawnDeadlines(saved, nowMs);
  }
  // The key's deadline, removed from the carry-over; none when it has none.
  [[nodiscard]] std::optional<std::int64_t> take(const std::string& nodeKey);
  // The deadlines still ahead of now, as seconds left.
  [[nodiscard]] std::vector<SavedSpawnCooldown> unclaimed(std::int64_t nowMs) const;
  [[nodiscard]] const std::map<std::string, std::int64_t>& deadlines() const { return _deadlines; }

 private:
  std::map<std::string, std::int64_t> _deadlines;
};

// One monster of a client that runs its own monsters, handed to the world.
struct LiveMonsterSeed {
  std::int64_t entityId = 0;
  std::int64_t floorId = 0;
  double x = 0;  // world pixels
  double y = 0;
  // Not dying, with at least one hit point.
  bool alive = true;
  std::int64_t creatureId = 0;
  std::optional<std::string> spawnNodeKey;
  MonsterDisposition disposition;
  double stunRemainingSeconds = 0;
  double freezeRemainingSeconds = 0;
};

// What a client last registered, by entity id: registering again is needed
// only when this changes.
struct LiveMonsterRecord {
  std::int64_t floorId = 0;
  std::optional<std::string> spawnNodeKey;
  std::int64_t spriteId = 0;
  bool operator==(const LiveMonsterRecord&) const = default;
};
class LiveMonsterRegistrationTracker {
 public:
  [[nodiscard]] bool matches(const std::map<std::int64_t, LiveMonsterRecord>& current) const {
    return current == _last;
  }
  void store(std::map<std::int64_t, LiveMonsterRecord> current) { _last = std::move(current); }
  void clear() { _last.clear(); }

 private:
  std::map<std::int64_t, LiveMonsterRecord> _last;
};

// Takes a client's monsters into the world: from then on the world's spawn
// nodes stand still. A seed the world already holds keeps the world's
// record (its stun and freeze only grow); a new seed takes over a restored
// monster of its node, or of its creature on its tile, with that monster's
// hit points, target and timers; otherwise it spawns fresh. Monsters on the
// floors the client reported that it did not report are removed, and every
// removal is announced through the world's pending despawns. Seeds without
// a usable id or position are ignored.
void registerLiveMonsters(HeadlessDungeonState& world, const std::vector<LiveMonsterSeed>& seeds);

[[nodiscard]] SavedMonsterWorld captureMonsterWorld(const HeadlessDungeonState& world, std::int64_t nowMs);
void restoreMonsterWorld(HeadlessDungeonState& world, const SavedMonsterWorld& saved);

}  // namespace quill::sim
