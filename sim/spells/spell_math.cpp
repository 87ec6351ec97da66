/*
 * Turns distance, crowd size, level and weapon damage into the factors and amounts that spells
 * use. The area functions return multipliers and leave applying them to the caller. The blood aura
 * reads its tuning from the balance data, scales it by level, and has a separate rule for turning
 * damage into healing. Nothing here keeps state between calls.
 */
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

}  // namespace

// With radius 4, distance 2 and an edge of 0.5 the factor is 0.75; a secondary scale of 0.6 then
// makes it 0.45. Below radius 1 distance is ignored.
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
    // Climbs evenly from 0.15 at level 30 to full strength at 100: level 65 gives 0.575, so 40
    // becomes 23.
    factor = 0.15 + 0.85 * static_cast<double>(level - 30) / 70.0;
  }
  return std::max<std::int64_t>(1, roundHalfAway(static_cast<double>(c) * factor));
}

std::int64_t BloodAura::healForDamage(std::int64_t damage) noexcept {
  if (damage < 1) return 0;
  // Halves round away from zero, so 10 damage heals 3; the floor lets 1 damage still heal 1.
  return std::max<std::int64_t>(1, roundHalfAway(static_cast<double>(damage) / 4.0));
}

std::int64_t spellLevelBonus(std::int64_t level) noexcept {
  return SpellFormulas::spellLevelBonus(level);
}

}  // namespace quill::sim
