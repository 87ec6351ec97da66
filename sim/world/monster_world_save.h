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

// The respawn deadlines a save carries over to the next load. A restore
// takes each node's deadline as it queues the node's respawn; the queued
// respawns are what the next save carries, so nothing is left over.
class SpawnNodeRespawnCarryover {
 public:
  void load(const SavedMonsterWorld& saved, std::int64_t nowMs) {
    _deadlines = spawnNodeRespawnDeadlines(saved, nowMs);
  }
  // The key's deadline, removed from the carry-over; none when it has none.
  [[nodiscard]] std::optional<std::int64_t> take(const std::string& nodeKey);
  [[nodiscard]] const std::map<std::string, std::int64_t>& deadlines() const { return _deadlines; }

 private:
  std::map<std::string, std::int64_t> _deadlines;
};

[[nodiscard]] SavedMonsterWorld captureMonsterWorld(const HeadlessDungeonState& world, std::int64_t nowMs);
void restoreMonsterWorld(HeadlessDungeonState& world, const SavedMonsterWorld& saved);

}  // namespace quill::sim
