#pragma once
// Dungeon classes: the content records every generated instance is built
// from, and the process-wide registry they are bound into at load.
//
// A class the generator cannot build from (no level, more levels than one
// floor-id block holds, room counts out of order, a negative density, a map
// size outside what the generator carves) still loads: one bad record must
// not stop every game mode from starting. generationProblem names the fault,
// and opening such a class is refused with it.
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill::sim {

struct DungeonClassLevel {
  std::string name;
  std::vector<std::int64_t> creatureIds;

  // One monster zone per listed creature.
  [[nodiscard]] std::size_t zoneCount() const noexcept { return creatureIds.size(); }

  [[nodiscard]] static DungeonClassLevel fromJson(const nlohmann::ordered_json& object);
};

struct DungeonClassDef {
  // Limits of the load-time check.
  static constexpr std::size_t kMaxLevels = 16;    // one instance's floor-id block
  static constexpr std::int64_t kMinMapSize = 32;  // an interior of 16 inside the 8-cell border
  static constexpr std::int64_t kMaxMapSize = 160;

  std::string id;
  std::string name;
  std::vector<DungeonClassLevel> levels;
  std::int64_t mapSize = 48;
  std::int64_t roomCountMin = 8;
  std::int64_t roomCountMax = 12;
  std::int64_t monstersPerZone = 6;
  std::optional<std::int64_t> bossCreatureId;
  std::int64_t completionBonusXp = 0;
  std::vector<std::int64_t> completionRewardItemIds;
  std::vector<std::int64_t> completionRewardGroups;
  std::vector<std::int64_t> completionRewardUniqueGroups;
  double completionGemChance = 0.0;
  std::vector<std::int64_t> completionGemPool;
  std::int64_t maxCapacity = 5;
  std::int64_t completionCooldownSeconds = 0;
  std::int64_t timeoutSeconds = 300;
  std::int64_t minimumLevel = 1;
  std::optional<std::string> tileTheme;
  std::optional<std::string> layoutStyle;

  // Reads one element of "classes". A value of the wrong kind throws
  // ContentError naming the key.
  [[nodiscard]] static DungeonClassDef fromJson(const nlohmann::ordered_json& object);

  // Why no instance of this class can be generated, or none when it can.
  [[nodiscard]] std::optional<std::string> generationProblem() const;

  [[nodiscard]] bool usesFloorTeleports() const noexcept { return tileTheme && *tileTheme == "north_sea"; }
  [[nodiscard]] bool usesUnderwaterFog() const noexcept {
    return tileTheme && (*tileTheme == "north_sea" || *tileTheme == "hadal_trench");
  }
};

// Records handed out stay alive after a later bind replaces the registry.
class DungeonClasses {
 public:
  // Replaces the registry with the list, in file order.
  static void bind(std::vector<DungeonClassDef> classes);
  [[nodiscard]] static std::shared_ptr<const std::vector<DungeonClassDef>> all();
  // The first class with that id, in file order.
  [[nodiscard]] static std::shared_ptr<const DungeonClassDef> byId(std::string_view id);
};

}  // namespace quill::sim
