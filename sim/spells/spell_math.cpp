#include "sim/spells/spell_math.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "imports/spell_balance.h"
#include "sim/combat/spell_formulas.h"
#include "sim/combat/spell_hit_effects.h"
#include "sim/core/numbers.h"

namespace quill::sim {
namespace {

constexpr std::array<std::int64_t, 6> kSecondaryTargetSpells = {9011, 9012, 9026, 9028, 9029, 9030};

std::int64_t clampRounded(double v, std::int64_t lo, std::int64_t hi) noexcept {
  return std::clamp(roundHalfAway(v), lo, hi);
}

}  // namespace

double areaSpellTargetDamageScale(bool secondaryRule, std::int64_t radius, bool primary, std::int64_t distance,
                                  double falloffEdge, double secondaryScale) noexcept {
  double falloff = 1.0;
  if (radius >= 1) {
    falloff = 1.0 - std::clamp(static_cast<double>(distance) / static_cast<double>(radius), 0.0, 1.0) * falloffEdge;
  }
  if (secondaryRule && !primary) falloff *= secondaryScale;
  return std::clamp(falloff, 0.05, 1.0);
}

double areaCrowdScale(std::int64_t victims, std::int64_t radius) noexcept {
  if (victims <= 1 || radius < 2) return 1.0;
  return 1.0 / (1.0 + 0.34 * static_cast<double>(victims - 1));
}

bool isSecondaryTargetSpell(std::int64_t spellId) noexcept {
  return std::find(kSecondaryTargetSpells.begin(), kSecondaryTargetSpells.end(), spellId) !=
         kSecondaryTargetSpells.end();
}

double shadowStepDamageMultiplier(double shadowStepMultiplier, double shadowStepSeconds, double stalkMultiplier,
                                  double stalkSeconds) noexcept {
  return (stalkSeconds > 0 ? stalkMultiplier : 0.0) + (shadowStepSeconds > 0 ? shadowStepMultiplier : 0.0);
}

std::int64_t scaleShadowStepDamage(std::int64_t damage, double shadowStepMultiplier, double shadowStepSeconds,
                                   double stalkSeconds, double stalkMultiplier) noexcept {
  const double m = shadowStepDamageMultiplier(shadowStepMultiplier, shadowStepSeconds, stalkMultiplier, stalkSeconds);
  if (!(m > 0)) return damage;
  return roundHalfAway(static_cast<double>(damage) * m);
}

std::int64_t frostShatterDamageForMaxHp(std::int64_t maxHp) noexcept {
  return clampRounded(static_cast<double>(maxHp) * 0.18 + 10.0, 12, 90);
}

std::int64_t frostShatterDamage(std::int64_t hitDamage, bool iceSpellHit, std::optional<std::int64_t> maxHp) noexcept {
  const std::int64_t base = frostShatterDamageForMaxHp(maxHp.value_or(100));
  return iceSpellHit && hitDamage >= 1 ? std::max(base, hitDamage) : base;
}

std::int64_t BloodAura::baseAmount(std::int64_t level, std::int64_t totalDamage) {
  const auto profile = SpellBalanceData::resolvedPowerFor(9045);
  const double base = static_cast<double>(profile && profile->baseAmount ? *profile->baseAmount : 10);
  const double levelMul = profile && profile->levelAmountMultiplier ? *profile->levelAmountMultiplier : 0.0;
  const double weaponMul = profile && profile->weaponDamageMultiplier ? *profile->weaponDamageMultiplier : 0.0;
  const std::int64_t c = saturatingAdd(
      saturatingAdd(roundHalfAway(base), roundHalfAway(static_cast<double>(spellLevelBonus(level)) * levelMul)),
      roundHalfAway(static_cast<double>(totalDamage) * weaponMul));
  if (c < 1) return 0;
  double factor = 1.0;
  if (level <= 30) {
    factor = 0.15;
  } else if (level < 100) {
    factor = 0.15 + 0.85 * static_cast<double>(level - 30) / 70.0;
  }
  return std::max<std::int64_t>(1, roundHalfAway(static_cast<double>(c) * factor));
}

std::int64_t BloodAura::healForDamage(std::int64_t damage) noexcept {
  if (damage < 1) return 0;
  return std::max<std::int64_t>(1, roundHalfAway(static_cast<double>(damage) / 4.0));
}

std::int64_t spellLevelBonus(std::int64_t level) noexcept {
  return SpellFormulas::spellLevelBonus(level);
}

}  // namespace quill::sim
