/*
 * Bounds a world's rates, turns them into display parts and does the percent arithmetic for
 * amounts and chances. The display parts are built from a sanitised copy, so they show the bounded
 * values even when the rates passed in are out of range. combinedPercent folds a rate into a bonus
 * and yields a percent of the form applyPercent and applyChancePercent take, where 0 means
 * unchanged.
 */
#include "sim/world/world_rates.h"

#include <algorithm>
#include <cmath>

#include "sim/core/numbers.h"
#include "sim/world/world_rates_parts.h"

namespace quill::sim {

namespace {

// "2x", "1.5x": a whole multiplier without decimals, another without its
// trailing zeros.
std::string multiplierText(double v) {
  // Whole values leave here because stripping the zeros of "2.000000" below would end in a bare
  // point.
  if (std::floor(v) == v) return std::to_string(static_cast<std::int64_t>(v)) + "x";
  // std::to_string writes six decimals, so 1.5 arrives as "1.500000" and is cut back to "1.5".
  std::string s = std::to_string(v);
  while (!s.empty() && s.back() == '0') s.pop_back();
  return s + "x";
}

}  // namespace

std::vector<WorldRatesPart> worldRatesParts(const WorldRates& rates) {
  const WorldRates r = rates.sanitizedCopy();
  // The whole multiplier and the fine rate are shown as one product: 2 and 1.5 read "3x".
  std::vector<WorldRatesPart> parts{
      {"{xp} XP - {loot} loot",
       {{"xp", multiplierText(static_cast<double>(r.xpMultiplier) * r.xpRate)},
        {"loot", multiplierText(static_cast<double>(r.dropRateMultiplier) * r.dropRate)}}}};
  if (r.difficulty != GameDifficulty::normal) parts.push_back({r.difficulty == GameDifficulty::easy ? "Easy" : "Hard", {}});
  // Comparing exactly with 1.0 works because clampRate returns a default rate unchanged.
  if (r.proficiencyRate != 1.0) parts.push_back({"{rate} proficiency", {{"rate", multiplierText(r.proficiencyRate)}}});
  if (r.regenRate != 1.0) parts.push_back({"{rate} regen", {{"rate", multiplierText(r.regenRate)}}});
  return parts;
}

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
  // Must come before the clamp, which would let a NaN through. Infinity also becomes 1.0, not the
  // upper bound of 10.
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
  // A bonus of 50 at rate 2 gives 150 * 2 - 100 = 200; no bonus at rate 0.5 gives -50.
  return saturatingInt(std::round((static_cast<double>(bonusPercent) + 100.0) * WorldRates::clampRate(rate) - 100.0));
}

std::int64_t WorldRateRules::applyPercent(std::int64_t amount, std::int64_t percent) noexcept {
  // Amounts below 1 return as they are, so the floor of 1 below cannot turn nothing into
  // something.
  if (amount < 1 || percent == 0) return amount;
  const double p = static_cast<double>(std::clamp<std::int64_t>(percent, -99, 10000));
  // A positive amount never drops to zero: 3 at -90 percent is 0.3, rounds to 0 and is raised to
  // 1.
  return std::max<std::int64_t>(1, saturatingInt(std::round(static_cast<double>(amount) * (p + 100.0) / 100.0)));
}

double WorldRateRules::applyChancePercent(std::int64_t percent, double chance) noexcept {
  // Written as a negated test so that a NaN chance leaves here too.
  if (!(chance > 0) || percent == 0) return chance;
  const double p = static_cast<double>(std::clamp<std::int64_t>(percent, -99, 10000));
  // Capped at certainty: 0.4 at 200 percent would be 1.2 and becomes 1.
  return std::min(1.0, chance * (p + 100.0) / 100.0);
}

}  // namespace quill::sim
