/*
 * Turns a floor's depth and the dungeon's length into the numbers the generator works with. scaleT
 * folds both into one fraction t from 0 to 1, and the sizing methods feed t through curves of
 * their own, then round and clamp. DungeonClassDepth applies this to a class definition and
 * supplies levels past its list. No state is held, and scaledRoomTarget alone draws from the
 * random stream. Depth and level count are both plain integers whose order differs between
 * methods, so a swapped pair compiles.
 */
#include "dungeon/dungeon_depth.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "sim/core/random.h"

namespace quill::sim {

double DungeonDepth::dungeonCommitment(std::int64_t levelCount) {
  if (levelCount <= 2) return 0.0;
  // Grows by an eighth for each level past two: 6 levels give 0.5, 10 or more give 1.
  return std::clamp(static_cast<double>(levelCount - 2) / 8.0, 0.0, 1.0);
}

double DungeonDepth::scaleT(std::int64_t depth, std::int64_t levelCount) {
  const double f = levelCount > 1 ? static_cast<double>(depth) / static_cast<double>(levelCount - 1) : 0.0;
  const double k = 0.52 * dungeonCommitment(levelCount);
  // k lifts the first floor of a long dungeon and steepens the climb. Two levels give t of 0 and
  // 0.48; ten give 0.52 at the top and would reach 1.52 at the bottom, which the clamp holds at 1.
  const double t = k + ((f * f) * 0.45 + f * 0.55) * (0.48 + k);
  return std::clamp(t, 0.0, 1.0);
}

std::int64_t DungeonDepth::scaledMapSize(std::int64_t mapSize, std::int64_t levelCount, std::int64_t depth) {
  const double t = scaleT(depth, levelCount);
  // At t = 1 a map of 100 would grow to 145, but the clamp stops it at 136.
  return std::clamp(roundHalfAway(static_cast<double>(mapSize) * (t * 0.45 + 1.0)), mapSize, mapSize + 36);
}

std::pair<std::int64_t, std::int64_t> DungeonDepth::scaledRoomSizes(std::int64_t levelCount, std::int64_t depth,
                                                                    std::int64_t size, std::int64_t roomMax,
                                                                    std::int64_t roomMin) {
  const double t = scaleT(depth, levelCount);
  const double s = static_cast<double>(std::max<std::int64_t>(roomMax - roomMin, 1));
  const double spread = s * t;
  const std::int64_t g = roundHalfAway(0.72 * spread + (static_cast<double>(roomMin) * t) * 0.38);
  const std::int64_t h = roundHalfAway(spread * 0.95 + (static_cast<double>(roomMax) * t) * 0.42);
  // Limits a chamber to about a third of the interior, yet at least roomMin + 2, so the clamps
  // below have a valid range. With size 64, limits 6 and 10 and t = 0.48, the cap is 16 and the
  // result is 8 and 14.
  const std::int64_t cap = std::max<std::int64_t>(roomMin + 2, (size - 16) / 3);
  const std::int64_t minOut = std::clamp(roomMin + g, roomMin, cap);
  const std::int64_t maxOut = std::clamp(roomMax + h, minOut, cap);
  return {maxOut, minOut};
}

std::int64_t DungeonDepth::scaledRoomTarget(std::int64_t levelCount, std::int64_t depth, Random& random,
                                            std::int64_t cMax, std::int64_t cMin) {
  // Inverted bounds would leave the clamp below without a range; such a
  // class is refused before it reaches the generator.
  if (cMin > cMax) {
    throw std::invalid_argument("roomCountMin " + std::to_string(cMin) + " is above roomCountMax " +
                                std::to_string(cMax));
  }
  const double t = scaleT(depth, levelCount);
  const std::int64_t e = roundHalfAway((static_cast<double>(std::max<std::int64_t>(cMax - cMin, 0)) * t) * 0.72);
  const std::int64_t base = std::clamp(cMin + e, cMin, cMax);
  // With bounds 5 and 10 and t = 0.48, base is 7 and span is 4, so the result is 7 to 10.
  const std::int64_t span = std::clamp<std::int64_t>(cMax - base + 1, 1, 99);
  return base + random.nextInt(span);
}

std::int64_t DungeonDepth::scaledCircularRadiusBonus(std::int64_t levelCount, std::int64_t depth) {
  const double t = scaleT(depth, levelCount);
  return roundHalfAway((t * t) * 3.0 + t * 5.0);
}

std::int64_t DungeonDepth::corridorHalfWidth(std::int64_t levelCount, std::int64_t depth, bool wide) {
  const double t = scaleT(depth, levelCount);
  const std::int64_t w = t >= 0.58 ? 2 : (t >= 0.18 ? 1 : 0);
  return wide ? std::max<std::int64_t>(w, 1) : w;
}

std::int64_t DungeonDepth::scaledMonstersPerZone(std::int64_t n, std::int64_t levelCount, std::int64_t depth) {
  // A negative density has no range to clamp into; such a class is refused
  // before it reaches the generator.
  if (n < 0) throw std::invalid_argument("monstersPerZone " + std::to_string(n) + " is negative");
  const double t = scaleT(depth, levelCount);
  const std::int64_t v = roundHalfAway(static_cast<double>(n) * (((t * t) * 2.35 + 1.0) + t * 1.15));
  // The curve reaches 4.5 times n at t = 1, so the upper bound takes hold on the deepest floors.
  return std::clamp(v, n, 4 * n);
}

double DungeonDepth::swarmTightness(std::int64_t levelCount, std::int64_t depth) {
  const double t = scaleT(depth, levelCount);
  if (t <= 0.05) return 0.0;
  return std::clamp((t * t) * 0.42 + t * 0.58, 0.0, 1.0);
}

std::int64_t DungeonDepth::clampRequestedLevels(std::int64_t n) {
  if (n < 2) return 2;
  return n <= 10 ? n : 10;
}

std::string DungeonDepth::romanNumeral(std::int64_t n) {
  static constexpr std::pair<std::int64_t, const char*> kNumerals[] = {
      {10, "X"}, {9, "IX"}, {5, "V"}, {4, "IV"}, {1, "I"}};
  std::string out;
  for (const auto& [value, text] : kNumerals) {
    // Greedy from the largest value; the entries for 9 and 4 make 14 come out as XIV. Zero or less
    // gives an empty string.
    while (n >= value) {
      out += text;
      n -= value;
    }
  }
  return out;
}

DungeonClassLevel DungeonClassDepth::levelForDepth(const DungeonClassDef& classDef, std::int64_t depth) {
  if (depth >= 0 && static_cast<std::size_t>(depth) < classDef.levels.size()) {
    return classDef.levels[static_cast<std::size_t>(depth)];
  }
  DungeonClassLevel level;
  level.name = classDef.name + " " + DungeonDepth::romanNumeral(depth + 1);
  if (!classDef.levels.empty()) level.creatureIds = classDef.levels.back().creatureIds;
  return level;
}

std::int64_t DungeonClassDepth::monstersPerZoneAtDepth(const DungeonClassDef& classDef, std::int64_t depth,
                                                       std::int64_t levelCount) {
  return DungeonDepth::scaledMonstersPerZone(classDef.monstersPerZone, levelCount, depth);
}

}  // namespace quill::sim
