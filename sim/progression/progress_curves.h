#pragma once
// The character level curve: total experience per level and the level an
// experience total reaches. Every sheet rebuild, cast and hit asks, so the
// totals are a table built once and both directions are a lookup or a
// binary search over it.
#include <cstdint>

namespace quill::sim {

class ProgressCurves {
 public:
  static constexpr std::int64_t kMaxLevel = 10000;
  // Experience from level n + 1 to n + 2; a negative n counts as 0.
  [[nodiscard]] static std::int64_t characterStepXp(std::int64_t n) noexcept;
};

class CharacterProgress {
 public:
  // 1 to 10000.
  [[nodiscard]] static std::int64_t levelFromExperience(std::int64_t experience) noexcept;
  // 0 for level 1 and below; the total at 10000 for any level above it.
  [[nodiscard]] static std::int64_t experienceForLevel(std::int64_t level) noexcept;
  // 0 to 1 within the level.
  [[nodiscard]] static double levelProgress(std::int64_t experience, std::int64_t level) noexcept;
  [[nodiscard]] static std::int64_t clampExperience(std::int64_t experience) noexcept {
    return experience < 0 ? 0 : experience;
  }
  [[nodiscard]] static double walkSpeedMultiplierForLevel(std::int64_t level) noexcept;
  [[nodiscard]] static double naturalWalkSpeedPxPerSec(std::int64_t level, bool nightDashActive,
                                                       double flatBonusPxPerSec, double hastePercent,
                                                       double movementSpeedPercent) noexcept;
};

}  // namespace quill::sim
