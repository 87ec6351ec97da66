#include "sim/progression/progress_curves.h"

#include <algorithm>
#include <array>

#include "sim/core/numbers.h"

namespace quill::sim {
namespace {

// totals[L] is the experience at which level L is reached, for L in 0 ... 10000.
struct Totals {
  std::array<std::int64_t, ProgressCurves::kMaxLevel + 1> byLevel{};
  Totals() {
    byLevel[0] = 0;
    byLevel[1] = 0;
    for (std::int64_t level = 2; level <= ProgressCurves::kMaxLevel; ++level) {
      byLevel[static_cast<std::size_t>(level)] =
          saturatingAdd(byLevel[static_cast<std::size_t>(level - 1)], ProgressCurves::characterStepXp(level - 2));
    }
  }
};

const Totals& totals() noexcept {
  static const Totals t;
  return t;
}

}  // namespace

std::int64_t ProgressCurves::characterStepXp(std::int64_t n) noexcept {
  if (n < 0) n = 0;
  // n is at most the level cap here in practice; saturate for any other caller.
  const std::int64_t sq = saturatingMul(saturatingMul(75, n), n);
  return saturatingAdd(saturatingAdd(sq, saturatingMul(125, n)), 200) / 10;
}

std::int64_t CharacterProgress::levelFromExperience(std::int64_t experience) noexcept {
  if (experience < 1) return 1;
  const auto& t = totals().byLevel;
  // The last level whose total is at most the experience (levels 1 and 0 share 0).
  const auto it = std::upper_bound(t.begin() + 1, t.end(), experience);
  return static_cast<std::int64_t>(it - t.begin()) - 1;
}

std::int64_t CharacterProgress::experienceForLevel(std::int64_t level) noexcept {
  if (level <= 1) return 0;
  return totals().byLevel[static_cast<std::size_t>(std::min(level, ProgressCurves::kMaxLevel))];
}

double CharacterProgress::levelProgress(std::int64_t experience, std::int64_t level) noexcept {
  const std::int64_t low = experienceForLevel(level);
  const std::int64_t high = experienceForLevel(saturatingAdd(level, 1));
  if (high - low <= 0) return 1.0;
  const double p = (static_cast<double>(experience) - static_cast<double>(low)) / static_cast<double>(high - low);
  return std::clamp(p, 0.0, 1.0);
}

double CharacterProgress::walkSpeedMultiplierForLevel(std::int64_t level) noexcept {
  const double k = (1.35 - 1.0) / 39;
  return 1.0 + static_cast<double>(std::max<std::int64_t>(level, 1) - 1) * k;
}

double CharacterProgress::naturalWalkSpeedPxPerSec(std::int64_t level, bool nightDashActive, double flatBonusPxPerSec,
                                                   double hastePercent, double movementSpeedPercent) noexcept {
  const double base = std::clamp(walkSpeedMultiplierForLevel(level) * 32.0 + flatBonusPxPerSec, 0.0, 200.0);
  const double speed = base * (1.0 + movementSpeedPercent / 100.0) * (nightDashActive ? 1.3 : 1.0) *
                       (1.0 + hastePercent / 100.0);
  // NaN from a bad input reads as standing still, never as a runaway speed.
  if (!(speed > 0)) return 0.0;
  return std::min(speed, 500.0);
}

}  // namespace quill::sim
