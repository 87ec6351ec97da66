/*
 * Turns damage numbers into other damage numbers with small stateless functions for callers to
 * chain, from the roll through the attacker's growth to the defender's mitigation and the share
 * paid from mana. Many of them work in double and return to integers through nearestInt, so
 * rounding happens step by step and the order of the steps changes the result. Several lift a live
 * hit back to at least 1 so that scaling does not erase it.
 */
#include "sim/combat/combat_math.h"

#include <algorithm>
#include <cmath>

#include "imports/monster_readers.h"
#include "imports/spell_balance.h"
#include "sim/core/numbers.h"
#include "sim/core/random.h"
#include "sim/progression/hunter_class.h"

namespace quill::sim {

std::int64_t nearestInt(double x) noexcept {
  return saturatingInt(std::round(x));
}

std::int64_t infernoAfterhitDamage(std::int64_t damage) noexcept {
  if (damage < 1) return 0;
  return std::clamp<std::int64_t>(nearestInt(static_cast<double>(damage) / 6.0), 1, damage);
}

std::int64_t infernoScorchDamage(std::int64_t damage) noexcept {
  if (damage < 1) return 0;
  return std::clamp<std::int64_t>(nearestInt(static_cast<double>(damage) / 2.0), 1, damage);
}

std::int64_t CombatMath::rollDamage(std::int64_t base, Random& rng) {
  const double r = rng.nextDouble();
  // A third of the base, in integer division, is certain and the draw comes on top. Base 100 with
  // a draw of 0.5 gives 33 + 100 = 133.
  return saturatingAdd(base / 3, saturatingInt(static_cast<double>(base) * r * 2.0));
}

std::int64_t CombatMath::rollWeaponDamage(std::int64_t total, Random& rng) {
  // A total of 0 or less returns before the draw, so it does not advance the random stream.
  if (total <= 0) return 0;
  const double r = rng.nextDouble();
  return saturatingInt(static_cast<double>(total) * (r * 1.2 + 0.4));
}

std::int64_t CombatMath::rollMeleeDamage(std::int64_t total, Random& rng) {
  return nearestInt(static_cast<double>(rollWeaponDamage(total, rng)) * 0.5);
}

std::int64_t CombatMath::rollAttackKindDamage(std::int64_t total, std::string_view kind, Random& rng) {
  // Basic attack kinds get half the weapon roll: total 100 with a draw of 0.5 gives 50. Any other
  // kind goes through rollDamage.
  if (kind == "melee" || kind == "melee_left" || kind == "melee_right" || kind == "wand" || kind == "ranged") {
    return rollMeleeDamage(total, rng);
  }
  return rollDamage(total, rng);
}

std::int64_t CombatMath::_scaleByBonus(std::int64_t damage, double bonusPercent) {
  if (bonusPercent == 0) return damage;
  // A bonus below -100 would turn the damage negative, hence the floor of 0. A bonus of 25 on 50
  // gives 62.5, which rounds to 63.
  return std::max<std::int64_t>(0, nearestInt(static_cast<double>(damage) * (100.0 + bonusPercent) / 100.0));
}

std::int64_t CombatMath::applyOutgoingDamage(std::int64_t damage, DamageElement element,
                                             ProficiencyLookup proficiencyFor, std::int64_t physicalProficiency,
                                             OutgoingOptions options) {
  if (damage < 1) return 0;
  // Physical takes its points from the argument and leaves the lookup unasked. The proficiency
  // percent is rounded to a whole number first: 9 points at 2.5 make 23, so 100 becomes 123. The
  // rank boost then multiplies that result, and a boost of 10 gives 135.
  const std::int64_t points = element == DamageElement::physical ? physicalProficiency : proficiencyFor(element);
  const double perPoint = options.proficiencyPercentPerPoint.value_or(2.5);
  std::int64_t out = _scaleByBonus(damage, static_cast<double>(nearestInt(static_cast<double>(points) * perPoint)));
  if (options.rankDamageBoostPercent >= 1) out = _scaleByBonus(out, options.rankDamageBoostPercent);
  return out;
}

std::int64_t CombatMath::applyVampireBloodDamage(std::int64_t damage, std::int64_t bloodProficiency,
                                                 std::int64_t physicalRating, double bloodMultiplier,
                                                 double physicalMultiplier) {
  // Both ratings are weighted and summed into one point total. The lookup answers that total for
  // whatever element is asked and points at a local, so it must not be kept beyond this call.
  const std::int64_t points = saturatingAdd(nearestInt(static_cast<double>(physicalRating) * physicalMultiplier),
                                            nearestInt(static_cast<double>(bloodProficiency) * bloodMultiplier));
  const ProficiencyLookup same{&points,
                               [](const void* c, DamageElement) { return *static_cast<const std::int64_t*>(c); }};
  return applyOutgoingDamage(damage, DamageElement::blood, same, 0);
}

std::int64_t CombatMath::scaleOutgoingByAreaFactor(std::int64_t damage, double factor) {
  // Damage below 1 passes unchanged here. A factor of 0, below 0 or NaN gives 0, while a positive
  // factor leaves at least 1.
  if (damage < 1 || factor == 1.0) return damage;
  if (!(factor > 0)) return 0;
  return std::max<std::int64_t>(1, nearestInt(static_cast<double>(damage) * factor));
}

std::int64_t CombatMath::scaleSpellDamage(std::int64_t damage) {
  if (damage < 1) return 0;
  return std::max<std::int64_t>(1, nearestInt(static_cast<double>(damage) / 5.0));
}

std::int64_t CombatMath::scaleMissileRuneDamage(std::int64_t damage) {
  if (damage < 1) return 0;
  return std::clamp<std::int64_t>(nearestInt(static_cast<double>(damage) * 1.35), 1, 99999);
}

std::int64_t CombatMath::scaleVampireFormulaDamage(std::int64_t damage, std::optional<std::string_view> hunterClassId) {
  if (damage < 1 || hunterClassFromId(hunterClassId) != HunterClass::vampire) return damage;
  return std::max<std::int64_t>(1, nearestInt(static_cast<double>(damage) * 0.35));
}

std::int64_t CombatMath::scalePhysicalProficiencyRating(std::int64_t rating, double multiplier) {
  if (rating < 1 || multiplier == 1.0) return rating;
  return nearestInt(static_cast<double>(rating) * multiplier);
}

double CombatMath::physicalProficiencyMultiplierForSpell(std::optional<std::int64_t> spellId) {
  if (!spellId) return 1.0;
  const auto power = SpellBalanceData::resolvedPowerFor(*spellId);
  if (!power || !power->physicalProficiencyMultiplier) return 1.0;
  return *power->physicalProficiencyMultiplier;
}

double CombatMath::areaSpellTargetDamageScale(double falloff, bool targetedArea, bool isPrimaryTarget) {
  double s = falloff;
  if (targetedArea && !isPrimaryTarget) s *= SpellBalanceData::global().areaSecondaryTargetDamageScale;
  // std::clamp would pass a NaN through, so it is first replaced by the lowest scale.
  if (std::isnan(s)) s = 0.05;
  return std::clamp(s, 0.05, 1.0);
}

double CombatMath::effectiveGroundSlamWeaponMultiplier(std::optional<std::string_view> hunterClassId,
                                                       double multiplier) {
  if (hunterClassFromId(hunterClassId) != HunterClass::brawler) return multiplier;
  return multiplier * SpellBalanceData::global().groundSlamTankWeaponMultiplier;
}

double CombatMath::authoritativeGroundSlamCooldownSeconds(std::optional<std::string_view> hunterClassId,
                                                          double cooldownSeconds, double factor) {
  if (hunterClassFromId(hunterClassId) != HunterClass::brawler) return cooldownSeconds * factor;
  // The brawler's minimum is applied before the factor, so a factor below 1 can still bring the
  // cooldown under it.
  return std::max(cooldownSeconds, SpellBalanceData::global().groundSlamTankCooldownSeconds) * factor;
}

std::int64_t CombatMath::meleeAttackSpeedPerMinute(double attackSpeedBonusPercent) {
  // The base rate is 20 swings a minute: a bonus of 50 gives 30. A bonus of -100 gives 0, so a
  // caller has to test the rate before dividing by it.
  return nearestInt((attackSpeedBonusPercent / 100.0 + 1.0) * 20.0);
}

std::int64_t CombatMath::restoreFromDamageDealtPercent(std::int64_t damageDealt, double percent) {
  if (!(percent > 0) || damageDealt <= 0) return 0;
  return nearestInt(static_cast<double>(damageDealt) * percent / 100.0);
}

std::int64_t CombatMath::_mitigateByPercent(std::int64_t damage, double percent) {
  if (percent == 0) return damage;
  // A negative percent is a weakness: 100 at -50 becomes 150.
  return std::max<std::int64_t>(0, nearestInt(static_cast<double>(damage) * (100.0 - percent) / 100.0));
}

std::int64_t CombatMath::applyIncomingDamage(std::int64_t damage, DamageElement element, ResistanceLookup resistanceFor,
                                             IncomingOptions o) {
  if (damage < 1) return 0;
  std::int64_t rest = 0;
  double percent = 0;
  if (element == DamageElement::physical) {
    // Penetration removes a percent of the armour before the armour is subtracted. Damage 100
    // against armour 40 with penetration 25 loses 30, and a physical resistance of 20 percent then
    // brings 70 down to 56.
    const std::int64_t pen = std::clamp<std::int64_t>(o.armorPenetration, 0, 100);
    const std::int64_t absorbed = std::clamp<std::int64_t>(
        nearestInt(static_cast<double>(o.armor) * static_cast<double>(100 - pen) / 100.0), 0, damage);
    rest = std::max<std::int64_t>(0, damage - absorbed);
    percent = o.physicalResistancePercent;
  } else {
    const std::int64_t absorbed = std::clamp<std::int64_t>(o.flatElementalResistance, 0, damage);
    rest = damage - absorbed;
    percent = resistanceFor(element);
  }
  // NaN has to go before std::clamp, which would let it through. The bounds mean that a resistance
  // takes off at most three quarters and a weakness adds at most half.
  if (std::isnan(percent)) percent = 0;
  return _mitigateByPercent(rest, std::clamp(percent, -50.0, 75.0));
}

std::int64_t CombatMath::applyDefenderDamageReduction(std::int64_t damage, DefenderReductionOptions o) {
  if (damage < 1) return 0;
  const auto cut = [](std::int64_t d, double percent) {
    return nearestInt(static_cast<double>(d) * (100.0 - std::clamp(percent, 0.0, 100.0)) / 100.0);
  };
  // The cuts multiply and round one after another: 100 with stone skin and two cuts of 10 percent
  // runs 30, 27, 24.
  if (o.stoneSkinActive) damage = nearestInt(static_cast<double>(damage) * 30.0 / 100.0);
  if (o.warriorPassiveReductionPercent > 0) damage = cut(damage, o.warriorPassiveReductionPercent);
  if (o.classDamageReductionPercent > 0) damage = cut(damage, o.classDamageReductionPercent);
  return std::max<std::int64_t>(0, damage);
}

double CombatMath::pvpIncomingDamagePercentForLevel(std::int64_t level) {
  // The curve runs from 67 at level 1 to 67 at level 1500: flat, kept as a
  // curve so the two ends can be tuned apart.
  constexpr double kStart = 67.0;
  constexpr double kEnd = 67.0;
  if (level <= 1) return kStart;
  const double t = std::clamp(static_cast<double>(level - 1) / 1499.0, 0.0, 1.0);
  return kStart + (kEnd - kStart) * t;
}

std::int64_t CombatMath::applyPvpDamageReduction(std::int64_t damage, std::int64_t level) {
  if (damage < 1) return 0;
  return std::max<std::int64_t>(
      1, nearestInt(static_cast<double>(damage) * pvpIncomingDamagePercentForLevel(level) / 100.0));
}

std::int64_t CombatMath::incomingDamageManaSplitPercent(bool magicShieldActive, double passivePercent) {
  // A NaN as first argument would survive std::max, so it counts as 0.
  if (std::isnan(passivePercent)) passivePercent = 0;
  if (magicShieldActive) return nearestInt(std::max(passivePercent, 100.0));
  return std::clamp<std::int64_t>(nearestInt(passivePercent), 0, 100);
}

ManaSplit CombatMath::splitIncomingDamageToMana(std::int64_t damage, std::int64_t mana, double percent) {
  if (percent > 0 && damage > 0) {
    std::int64_t share = nearestInt(static_cast<double>(damage) * percent / 100.0);
    if (share > 0) {
      // Mana limits the share, and negative mana counts as 0. Damage 80 with 30 mana at 50 percent
      // asks for 40, pays 30 and leaves 50 for health.
      share = std::min(std::max<std::int64_t>(mana, 0), share);
      return {damage - share, mana - share, share};
    }
  }
  return {damage, mana, 0};
}

double resistancePercentFor(const CreatureResistanceSheet& s, DamageElement element) noexcept {
  switch (element) {
    case DamageElement::physical:
      return s.physicalDefensePercent;
    case DamageElement::blood:
      return s.bloodResistancePercent;
    case DamageElement::fire:
      return s.fireResistancePercent;
    case DamageElement::ice:
      return s.iceResistancePercent;
    case DamageElement::lightning:
      return s.lightningResistancePercent;
    case DamageElement::earth:
      return s.earthResistancePercent;
    case DamageElement::death:
      return s.deathResistancePercent;
  }
  return 0;
}

ResistanceLookup resistanceLookup(const CreatureResistanceSheet& sheet) noexcept {
  // The lookup borrows the sheet, so the sheet must outlive it.
  return {&sheet, [](const void* c, DamageElement e) {
            return resistancePercentFor(*static_cast<const CreatureResistanceSheet*>(c), e);
          }};
}

CreatureResistanceSheet raisedBy(const CreatureResistanceSheet& sheet, double percent) noexcept {
  if (!(percent > 0)) return sheet;
  CreatureResistanceSheet out = sheet;
  for (double* v :
       {&out.physicalDefensePercent, &out.bloodResistancePercent, &out.fireResistancePercent, &out.iceResistancePercent,
        &out.lightningResistancePercent, &out.earthResistancePercent, &out.deathResistancePercent}) {
    // Without the test, min would pull an element already above 75 down to 75. 70 raised by 10
    // stops at 75, and 80 stays 80.
    if (*v < 75.0) *v = std::min(75.0, *v + percent);
  }
  return out;
}

}  // namespace quill::sim
