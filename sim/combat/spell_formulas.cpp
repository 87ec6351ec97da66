/*
 * Builds damage in layers: one rune formula yields the level bonus, a level scale family may
 * stretch that bonus, and a scaled share of the weapon is added on top. Arrow, leap and slam
 * damage, the ordinary ranges and the life drain tick reuse these layers instead of holding their
 * own level curves, so a change to the rune formula moves nearly everything here. Results depend
 * on the arguments and on the balance and family tables; no dice are rolled. Intermediate values
 * are rounded to whole numbers, so the order of the steps affects the result.
 */
#include "sim/combat/spell_formulas.h"

#include <algorithm>
#include <cmath>

#include "imports/spell_balance.h"
#include "imports/spell_level_scale.h"
#include "sim/combat/combat_math.h"
#include "sim/core/numbers.h"
#include "sim/core/random.h"
#include "sim/progression/hunter_class.h"

namespace quill::sim {
namespace {

// Bounds the weapon share and most sums. Some formulas add or multiply after clamping to it, so it
// is not a ceiling on every result.
constexpr std::int64_t kDamageCap = 99999;

std::int64_t topLevel() {
  return SpellBalanceData::global().levelScaleMaxLevel;
}

// Shared by ground slam and leap, which differ only in their default multiplier. Weapon 100 at
// multiplier 1.2 and level 10 without a family gives 130, then 156, plus a level bonus of 13 and
// the flat 5: 174. The 5 is added after the clamp, so an unarmed hit at level 0 still yields 5.
std::int64_t weaponSkill(std::int64_t weaponDamage, double multiplier, std::int64_t level,
                         const SpellLevelScaleFamily* family) {
  std::int64_t d = 0;
  if (weaponDamage > 0) {
    d = std::clamp<std::int64_t>(
        nearestInt(static_cast<double>(SpellFormulas::scaleEquippedWeaponForSpells(weaponDamage)) * multiplier), 1,
        kDamageCap);
  }
  d = saturatingAdd(d, SpellFormulas::scaledSpellLevelBonus(level, family));
  return std::clamp<std::int64_t>(d, 0, kDamageCap) + 5;
}

}  // namespace

// Vampires fall under the default here, although the melee weapon formula gives them a family of
// their own; the two mappings are separate and must be changed separately.
SpellLevelScaleFamily levelScaleFamilyForRangedClass(std::optional<std::string_view> hunterClassId) {
  switch (hunterClassFromId(hunterClassId)) {
    case HunterClass::archer:
      return resolveLevelScaleFamily("archerRanged");
    case HunterClass::stalker:
      return resolveLevelScaleFamily("stalkerMelee");
    default:
      return resolveLevelScaleFamily("physicalMelee");
  }
}

// Takes the low end of the rune range with slope 1 and no flat part: level 1 gives 1, level 10
// gives 5 + 8 = 13. The guard is needed because the rune formula treats level 0 as level 1 and
// would give 1.
std::int64_t SpellFormulas::spellLevelBonus(std::int64_t level) {
  if (level <= 0) return 0;
  return runeDamageRange(level, 0, 0, 1, 1).min;
}

std::int64_t SpellFormulas::bowSpellLevelBonus(std::int64_t level) {
  if (level <= 0) return 0;
  return nearestInt(static_cast<double>(spellLevelBonus(level)) * 1.05);
}

// Only the part by which the bow bonus exceeds the ordinary one, for damage that already holds the
// latter. Rounding makes it 0 at level 1; it is 1 at level 10 and 13 at level 200.
std::int64_t SpellFormulas::bowRangedExtraLevelDamage(std::int64_t level) {
  if (level < 1) return 0;
  return bowSpellLevelBonus(level) - spellLevelBonus(level);
}

// A null family means no scaling. The factor applies to the already rounded bonus, and a negative
// result is raised to 0.
std::int64_t SpellFormulas::scaledSpellLevelBonus(std::int64_t level, const SpellLevelScaleFamily* family) {
  const std::int64_t bonus = spellLevelBonus(level);
  if (family == nullptr || level <= 0) return bonus;
  const double f = family->levelBonusFactor(level, topLevel());
  if (f == 1.0) return bonus;
  return std::max<std::int64_t>(0, nearestInt(static_cast<double>(bonus) * f));
}

std::int64_t SpellFormulas::scaledBowSpellLevelBonus(std::int64_t level, const SpellLevelScaleFamily* family) {
  const std::int64_t bonus = bowSpellLevelBonus(level);
  if (family == nullptr || level <= 0) return bonus;
  const double f = family->levelBonusFactor(level, topLevel());
  if (f == 1.0) return bonus;
  return std::max<std::int64_t>(0, nearestInt(static_cast<double>(bonus) * f));
}

// Scales the rounded difference, not the two bonuses, so it can differ slightly from subtracting
// two scaled bonuses. The early return spares the family lookup when there is nothing to scale.
std::int64_t SpellFormulas::scaledBowRangedExtraLevelDamage(std::int64_t level,
                                                            std::optional<std::string_view> hunterClassId) {
  const std::int64_t extra = bowRangedExtraLevelDamage(level);
  if (level <= 0 || extra <= 0) return 0;
  const SpellLevelScaleFamily family = levelScaleFamilyForRangedClass(hunterClassId);
  return std::max<std::int64_t>(0, nearestInt(static_cast<double>(extra) * family.levelBonusFactor(level, topLevel())));
}

// Spells count the weapon at 1.3 and auto-attacks at 0.7, so a weapon of 100 gives 130 or 70. Each
// value is rounded before further multipliers apply.
std::int64_t SpellFormulas::scaleEquippedWeaponForSpells(std::int64_t weaponDamage) {
  return weaponDamage > 0 ? nearestInt(static_cast<double>(weaponDamage) * 1.3) : 0;
}

std::int64_t SpellFormulas::scaleEquippedWeaponForAutoAttack(std::int64_t weaponDamage) {
  return weaponDamage > 0 ? nearestInt(static_cast<double>(weaponDamage) * 0.7) : 0;
}

// The level share is an integer division, so levels 1 to 4 add nothing. Weapon 100, level 47 and
// bonus 10 give 9 + 10 + 70 + 5 = 94.
std::int64_t SpellFormulas::autoAttackOutgoingTotalFromSheet(std::int64_t weaponDamage, std::int64_t level,
                                                             std::int64_t damageBonus) {
  return saturatingAdd(saturatingAdd(std::max<std::int64_t>(level, 1) / 5, damageBonus),
                       saturatingAdd(scaleEquippedWeaponForAutoAttack(weaponDamage), 5));
}

// Uses the family's weapon factor, not its level bonus factor. Damage below 1 passes through
// unchanged, so the minimum of 1 cannot turn a miss into a hit.
std::int64_t SpellFormulas::scaleMeleeWeaponFormula(std::int64_t damage, std::int64_t level,
                                                    std::optional<std::string_view> hunterClassId) {
  if (damage < 1) return damage;
  const HunterClass c = hunterClassFromId(hunterClassId);
  const char* name = c == HunterClass::stalker   ? "stalkerMelee"
                     : c == HunterClass::vampire ? "vampireBlood"
                                                 : "physicalMelee";
  const double w = resolveLevelScaleFamily(name).weaponMultiplierFactor(level, topLevel());
  return std::max<std::int64_t>(1, nearestInt(static_cast<double>(damage) * w));
}

// The X values are slopes on half the level, rounded up and capped at 200; the Y values are flat.
// Note that maxima come before minima in the arguments. Level 10 with maxY 6, minY 2, maxX 3 and
// minX 1.5 has g = 5 and h = 8, giving 17 to 29. The 0.8 per level in h has no cap.
DamageRange SpellFormulas::runeDamageRange(std::int64_t level, double maxY, double minY, double maxX, double minX) {
  const std::int64_t l = level > 0 ? level : 1;
  const double g = static_cast<double>(std::clamp<std::int64_t>((l + 1) / 2, 1, 200));
  const double h = std::floor(static_cast<double>(l) * 0.8);
  const std::int64_t lo = saturatingInt(std::floor(minX * g + h + minY));
  std::int64_t hi = saturatingInt(std::floor(h + g * maxX + maxY));
  // Coefficients can cross, and callers rely on min not exceeding max.
  if (hi < lo) hi = lo;
  return {lo, hi};
}

DamageRange SpellFormulas::ordinarySpellExpectedRange(double maxY, double minY, std::int64_t level,
                                                      std::int64_t weaponDamage, double maxX, double minX,
                                                      double weaponMultiplier, std::optional<std::int64_t> flatMin,
                                                      std::optional<std::int64_t> flatMax) {
  // A flat range needs both ends; it then ignores level and weapon and skips the cap. One end
  // alone has no effect.
  if (flatMin && flatMax) return {*flatMin, *flatMax};
  const DamageRange r = runeDamageRange(level, maxY, minY, maxX, minX);
  // Written as a negated comparison so that a NaN multiplier also leaves the weapon out.
  if (weaponDamage < 1 || !(weaponMultiplier > 0)) return r;
  const std::int64_t w = nearestInt(static_cast<double>(scaleEquippedWeaponForSpells(weaponDamage)) * weaponMultiplier);
  return {std::clamp<std::int64_t>(saturatingAdd(w, r.min), 0, kDamageCap),
          std::clamp<std::int64_t>(saturatingAdd(w, r.max), 0, kDamageCap)};
}

// Each coefficient the entry sets is taken in its level-scaled form, and each one it leaves out
// comes unscaled from the global table. The weapon multiplier always comes from the scaled power.
DamageRange SpellFormulas::ordinarySpellExpectedRangeForEntry(const SpellBalanceEntry& entry, std::int64_t level,
                                                              std::int64_t weaponDamage) {
  const SpellGlobalBalance& g = SpellBalanceData::global();
  const SpellLevelScaleFamily family = levelScaleFamilyForSpellEntry(entry);
  const LevelScaledPower s =
      resolveLevelScaledPower(family, level, g.levelScaleMaxLevel, entry.power, g.ordinaryWeaponDamageMultiplier);
  const SpellPowerProfile& p = entry.power;
  const double minX = p.damageMinX ? s.damageMinX : g.runeDamageMinX;
  const double minY = p.damageMinY ? static_cast<double>(s.damageMinY) : static_cast<double>(g.runeDamageMinY);
  const double maxX = p.damageMaxX ? s.damageMaxX : g.runeDamageMaxX;
  const double maxY = p.damageMaxY ? static_cast<double>(s.damageMaxY) : static_cast<double>(g.runeDamageMaxY);
  DamageRange r = ordinarySpellExpectedRange(maxY, minY, level, weaponDamage, maxX, minX, s.weaponDamageMultiplier,
                                             p.flatDamageMin, p.flatDamageMax);
  // Doubling comes last, so it also covers flat ranges and can carry the result past the damage
  // cap.
  if (entry.id == 9069) r = {saturatingMul(r.min, 2), saturatingMul(r.max, 2)};
  return r;
}

// Weapon 100 at level 10 without a family gives 143.65, so 144, plus a bow bonus of 14 and the
// flat 20: 178. Unarmed, the same level gives 34, and below level 1 nothing.
std::int64_t SpellFormulas::iceArrowDamage(std::int64_t weaponDamage, const WeaponSkillOptions& o) {
  const double multiplier = o.multiplier.value_or(1.105);
  if (weaponDamage > 0) {
    std::int64_t d = std::clamp<std::int64_t>(
        nearestInt(static_cast<double>(scaleEquippedWeaponForSpells(weaponDamage)) * multiplier), 1, kDamageCap);
    d = saturatingAdd(saturatingAdd(d, scaledBowSpellLevelBonus(o.level, o.levelScaleFamily)), 20);
    return std::clamp<std::int64_t>(d, 10, kDamageCap);
  }
  if (o.level < 1) return 0;
  return std::clamp<std::int64_t>(saturatingAdd(scaledBowSpellLevelBonus(o.level, o.levelScaleFamily), 20), 0,
                                  kDamageCap);
}

std::int64_t SpellFormulas::rainOfArrowsDamage(std::int64_t weaponDamage, std::int64_t level,
                                               const SpellLevelScaleFamily* family, double multiplier) {
  const std::int64_t d =
      iceArrowDamage(weaponDamage, {.level = level, .levelScaleFamily = family, .multiplier = multiplier});
  // Returning early keeps the flat 20 below from giving damage to a hero with neither weapon nor
  // level. An arrow of 178 becomes 64 + 20 = 84.
  if (d < 1) return 0;
  return std::max<std::int64_t>(1, nearestInt(static_cast<double>(d) * 0.36)) + 20;
}

std::int64_t SpellFormulas::groundSlamDamage(std::int64_t weaponDamage, const WeaponSkillOptions& o) {
  return weaponSkill(weaponDamage, o.multiplier.value_or(1.2), o.level, o.levelScaleFamily);
}

std::int64_t SpellFormulas::leapDamage(std::int64_t weaponDamage, const WeaponSkillOptions& o) {
  return weaponSkill(weaponDamage, o.multiplier.value_or(0.425), o.level, o.levelScaleFamily);
}

// Grows linearly to 2.5 at level 156 and stays there; level 78 gives 1.25.
double SpellFormulas::iceArrowProficiencyPercentPerPoint(std::int64_t level) {
  if (level < 0) return 0;
  return static_cast<double>(std::min<std::int64_t>(level, 156)) / 156.0 * 2.5;
}

// The level raises the base tick, while the blood multiplier raises the proficiency points rather
// than the tick. A base of 20 at level 10 with levelFactor 2 starts from 20 + 26 = 46 before
// proficiency.
std::int64_t SpellFormulas::lifeDrainHpPerTickFor(std::int64_t baseAmount, std::int64_t bloodProficiency,
                                                  std::int64_t level, double bloodMultiplier, double levelFactor) {
  const std::int64_t tick = std::clamp<std::int64_t>(
      nearestInt(static_cast<double>(baseAmount) + static_cast<double>(spellLevelBonus(level)) * levelFactor), 1,
      kDamageCap);
  const std::int64_t points = nearestInt(static_cast<double>(bloodProficiency) * bloodMultiplier);
  // Answers the same points for whatever element is asked. It holds a pointer to the local above,
  // so it must not outlive this call.
  const ProficiencyLookup same{&points,
                               [](const void* c, DamageElement) { return *static_cast<const std::int64_t*>(c); }};
  return CombatMath::applyOutgoingDamage(tick, DamageElement::blood, same, 0);
}

std::int64_t SpellFormulas::scaleConsumeSoulTickDamage(std::int64_t damage) {
  if (damage < 1) return 0;
  return std::max<std::int64_t>(1, nearestInt(static_cast<double>(damage) * 5.0 / 8.0));
}

}  // namespace quill::sim
