#include "sim/world/world_rates.h"

#include <algorithm>
#include <cmath>

#include "sim/core/numbers.h"

namespace quill::sim {

double regenerationFactor(GameDifficulty difficulty) noexcept {
  switch (difficulty) {
    case GameDifficulty::easy:
      return 4.0;
    case GameDifficulty::hard:
      return 0.25;
    case GameDifficulty::normal:
      break;
  }
  return 1.0;
}

double WorldRates::clampRate(double rate) noexcept {
  if (!std::isfinite(rate)) return 1.0;
  return std::clamp(rate, 0.1, 10.0);
}

std::int64_t WorldRates::clampMultiplier(std::int64_t multiplier) noexcept {
  return std::clamp<std::int64_t>(multiplier, 1, 10);
}

WorldRates WorldRates::sanitizedCopy() const noexcept {
  WorldRates r = *this;
  r.xpMultiplier = clampMultiplier(xpMultiplier);
  r.dropRateMultiplier = clampMultiplier(dropRateMultiplier);
  r.xpRate = clampRate(xpRate);
  r.dropRate = clampRate(dropRate);
  r.proficiencyRate = clampRate(proficiencyRate);
  r.regenRate = clampRate(regenRate);
  return r;
}

std::int64_t WorldRateRules::combinedPercent(std::int64_t bonusPercent, double rate) noexcept {
  return saturatingInt(std::round((static_cast<double>(bonusPercent) + 100.0) * WorldRates::clampRate(rate) - 100.0));
}

std::int64_t WorldRateRules::applyPercent(std::int64_t amount, std::int64_t percent) noexcept {
  if (amount < 1 || percent == 0) return amount;
  const double p = static_cast<double>(std::clamp<std::int64_t>(percent, -99, 10000));
  return std::max<std::int64_t>(1, saturatingInt(std::round(static_cast<double>(amount) * (p + 100.0) / 100.0)));
}

double WorldRateRules::applyChancePercent(std::int64_t percent, double chance) noexcept {
  if (!(chance > 0) || percent == 0) return chance;
  const double p = static_cast<double>(std::clamp<std::int64_t>(percent, -99, 10000));
  return std::min(1.0, chance * (p + 100.0) / 100.0);
}

}  // namespace quill::sim
