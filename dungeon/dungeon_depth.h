#pragma once
// How a dungeon grows with depth: map size, chamber sizes and counts,
// corridor width and monster density, all driven by one depth fraction t.
// Every formula is shared by the world and the client, which must build the
// same floors from the same class and seed, so the arithmetic is in double
// precision in the grouping written here and rounds halves away from zero.
#include <cstdint>
#include <string>
#include <utility>

#include "dungeon/dungeon_class.h"
#include "imports/content_json.h"

namespace quill::sim {

class Random;

class DungeonDepth {
 public:
  [[nodiscard]] static double dungeonCommitment(std::int64_t levelCount);
  // 0 on the first floor of a short dungeon, 1 on the deepest of a long one.
  [[nodiscard]] static double scaleT(std::int64_t depth, std::int64_t levelCount);
  [[nodiscard]] static std::int64_t scaledMapSize(std::int64_t mapSize, std::int64_t levelCount, std::int64_t depth);
  // (scaled roomMax, scaled roomMin).
  [[nodiscard]] static std::pair<std::int64_t, std::int64_t> scaledRoomSizes(std::int64_t levelCount,
                                                                             std::int64_t depth, std::int64_t size,
                                                                             std::int64_t roomMax,
                                                                             std::int64_t roomMin);
  // Makes exactly one draw, even when the range holds one value.
  [[nodiscard]] static std::int64_t scaledRoomTarget(std::int64_t levelCount, std::int64_t depth, Random& random,
                                                     std::int64_t roomCountMax, std::int64_t roomCountMin);
  [[nodiscard]] static std::int64_t scaledCircularRadiusBonus(std::int64_t levelCount, std::int64_t depth);
  [[nodiscard]] static std::int64_t corridorHalfWidth(std::int64_t levelCount, std::int64_t depth, bool wide);
  [[nodiscard]] static std::int64_t scaledMonstersPerZone(std::int64_t monstersPerZone, std::int64_t levelCount,
                                                          std::int64_t depth);
  [[nodiscard]] static double swarmTightness(std::int64_t levelCount, std::int64_t depth);
  [[nodiscard]] static std::int64_t clampRequestedLevels(std::int64_t requested);
  [[nodiscard]] static std::string romanNumeral(std::int64_t n);
};

class DungeonClassDepth {
 public:
  // The listed level, or past the list one named after the class with the
  // last level's creatures. The class must list a level (generationProblem).
  [[nodiscard]] static DungeonClassLevel levelForDepth(const DungeonClassDef& classDef, std::int64_t depth);
  [[nodiscard]] static std::int64_t monstersPerZoneAtDepth(const DungeonClassDef& classDef, std::int64_t depth,
                                                           std::int64_t levelCount);
};

}  // namespace quill::sim
