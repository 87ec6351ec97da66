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
  // The sheet's "monsterWorld" when it holds an object, else none.
  [[nodiscard]] static std::optional<SavedMonsterWorld> fromCharacterSheet(const nlohmann::ordered_json& sheet);
  void writeIntoCharacterSheet(nlohmann::ordered_json& sheet) const;
};

[[nodiscard]] bool isSavedMonsterWorldCompatible(const std::optional<SavedMonsterWorld>& saved);

// Node key to a respawn deadline in epoch milliseconds.
[[nodiscard]] std::map<std::string, std::int64_t> spawnNodeRespawnDeadlines(const SavedMonsterWorld& saved,
                                                                            std::int64_t nowMs);
[[nodiscard]] std::vector<SavedSpawnCooldown> mergeSpawnCooldowns(const std::vector<SavedSpawnCooldown>& first,
                                                                  const std::vector<SavedSpawnCooldown>& second);

[[nodiscard]] SavedMonsterWorld captureMonsterWorld(const HeadlessDungeonState& world, std::int64_t nowMs);
void restoreMonsterWorld(HeadlessDungeonState& world, const SavedMonsterWorld& saved);

}  // namespace quill::sim
