/*
 * Maps spell ids to the stats that modify them and applies those stats to cooldowns, radii,
 * damage, healing and crowd control. A null loadout is accepted throughout and reads as no skills,
 * because the helpers at the top turn it into zero sums. Most functions are pure lookups that
 * return a bonus or an adjusted value for the caller to use, with 0 or the base for spells they do
 * not list. hitBonuses also draws from the random source, and pvpDamage reads the loadouts of both
 * sides.
 */
#include "sim/progression/skill_spell_mods.h"

#include <algorithm>
#include <cmath>

#include "sim/core/numbers.h"
#include "sim/core/random.h"
#include "sim/progression/skill_loadout.h"

namespace quill::sim {
namespace {

using S = SkillStat;

// The one place where a null loadout is handled for single stats. Reading a stat directly through
// the pointer would lose that protection.
double sumOf(const SkillLoadout* l, SkillStat s) noexcept { return l == nullptr ? 0.0 : l->sum(s); }
bool on(const SkillLoadout* l, SkillStat s) noexcept { return sumOf(l, s) >= 1.0; }
// Rounds halves away from zero and goes through saturatingInt, so a huge product does not reach a
// raw cast.
std::int64_t roundOf(double v) noexcept { return saturatingInt(std::round(v)); }
std::int64_t roundedSum(const SkillLoadout* l, SkillStat s) noexcept { return roundOf(sumOf(l, s)); }

// A slow of 30 percent gives a speed factor of 0.7. The cap of 95 leaves at least 0.05 of the
// speed, and a negative percentage cannot speed the target up.
double slowFactor(double percent) noexcept { return 1.0 - std::clamp(percent, 0.0, 95.0) / 100.0; }

// The last value is the chance in percent, so these effects are certain.
SkillCrowdControl slow(double seconds, double percent) { return {"slow", seconds, slowFactor(percent), 100}; }
SkillCrowdControl timed(const char* kind, double seconds) { return {kind, seconds, 0, 100}; }

// Only raises an amount: zero or negative amounts and percentages return it unchanged. An amount
// of 50 at 20 percent becomes 60.
std::int64_t scaled(std::int64_t amount, double percent) noexcept {
  if (amount <= 0 || !(percent > 0)) return amount;
  return roundOf(static_cast<double>(amount) * (1.0 + percent / 100.0));
}

}  // namespace

bool SkillSpellMods::spellLearned(std::int64_t spellId, Loadout l) noexcept {
  switch (spellId) {
    case 9049: return on(l, S::spellLeap);
    case 9050: return on(l, S::spellGroundSlam);
    case 9051: return on(l, S::spellEnemyPull);
    case 9040: return on(l, S::spellPerseverance);
    case 9036: return on(l, S::spellWildGrowth);
    case 9011: return on(l, S::spellForceOfNature);
    case 9035: return on(l, S::spellBreathOfForest);
    case 9037: return on(l, S::spellRevive);
    // Spells not tied to a skill count as learned, even without a loadout. The ones above need
    // their switch, so a null loadout leaves them unlearned.
    default: return true;
  }
}

// The raw cut in seconds. cooldownSeconds applies the lower limit, so use that for the cooldown
// itself.
double SkillSpellMods::cooldownCutSeconds(std::int64_t spellId, Loadout l) noexcept {
  switch (spellId) {
    case 9009: return sumOf(l, S::lightningCooldownSeconds);
    case 9029: return sumOf(l, S::flashWaveCooldownSeconds);
    case 9032: return sumOf(l, S::nightDashCooldownSeconds);
    case 9038: return sumOf(l, S::denyDeathCooldownSeconds);
    case 9049: return sumOf(l, S::leapCooldownSeconds);
    case 9058: return sumOf(l, S::rainOfArrowsCooldownSeconds);
    case 9059: return sumOf(l, S::conjureSummonCooldownSeconds);
    case 9072: return sumOf(l, S::finalTrapCooldownSeconds);
    default: return 0.0;
  }
}

double SkillSpellMods::cooldownSeconds(std::int64_t spellId, Loadout l, double base) noexcept {
  if (!(base > 0)) return base;
  const double cut = cooldownCutSeconds(spellId, l);
  if (!(cut > 0)) return base;
  // A cut cannot push a cooldown below 1 second, and one that starts shorter stays as it is. A
  // base of 10 with a cut of 3 gives 7, 2 with 1.5 gives 1, and 0.5 stays 0.5.
  const double floor = base >= 1.0 ? 1.0 : base;
  return std::max(base - cut, floor);
}

// Whole tiles to add to the base radius, rounded after the sum, so a total of 0.4 adds nothing.
std::int64_t SkillSpellMods::areaRadiusBonusTiles(std::int64_t spellId, Loadout l) noexcept {
  switch (spellId) {
    case 9011: return roundedSum(l, S::forceOfNatureRadiusTiles);
    case 9012: return roundedSum(l, S::hailstormRadiusTiles);
    case 9020: return roundedSum(l, S::iceballRadiusTiles);
    case 9021: return roundedSum(l, S::thunderballRadiusTiles);
    case 9024: return roundedSum(l, S::deathballRadiusTiles);
    case 9050: return roundedSum(l, S::groundSlamRadiusTiles);
    case 9051: return roundedSum(l, S::enemyPullRadiusTiles);
    case 9052: return roundedSum(l, S::enemyPushRadiusTiles);
    case 9056: return roundedSum(l, S::manaDrainRadiusTiles);
    default: return 0;
  }
}

std::int64_t SkillSpellMods::areaRadiusTiles(std::int64_t spellId, std::int64_t base, Loadout l) noexcept {
  return l == nullptr ? base : saturatingAdd(base, areaRadiusBonusTiles(spellId, l));
}

std::int64_t SkillSpellMods::chainBonusJumps(std::int64_t spellId, Loadout l) noexcept {
  return spellId == 9008 && l != nullptr ? roundedSum(l, S::chainLightningBonusJumps) : 0;
}

// A percentage for the caller to apply, not a factor. Spells without an entry give 0.
double SkillSpellMods::damagePercent(std::int64_t spellId, Loadout l) noexcept {
  switch (spellId) {
    case 9002: return sumOf(l, S::magicMissileDamagePercent);
    case 9004: return sumOf(l, S::suddenDeathDamagePercent);
    case 9009: return sumOf(l, S::lightningDamagePercent);
    case 9012: return sumOf(l, S::hailstormDamagePercent);
    case 9020: return sumOf(l, S::iceballDamagePercent);
    case 9021: return sumOf(l, S::thunderballDamagePercent);
    case 9024: return sumOf(l, S::deathballDamagePercent);
    case 9026: return sumOf(l, S::deathWaveDamagePercent);
    case 9046: return sumOf(l, S::shurikenDamagePercent);
    case 9048: return sumOf(l, S::cutAchillesHeelDamagePercent);
    case 9049: return sumOf(l, S::leapDamagePercent);
    case 9050: return sumOf(l, S::groundSlamDamagePercent);
    case 9056: return sumOf(l, S::manaDrainDamagePercent);
    case 9058: return sumOf(l, S::rainOfArrowsDamagePercent);
    case 9072: return sumOf(l, S::finalTrapDamagePercent);
    default: return 0.0;
  }
}

double SkillSpellMods::areaSecondaryDamagePercent(std::int64_t spellId, Loadout l) noexcept {
  // Both spells share this one stat. It is separate from damagePercent, where 9012 has a stat of
  // its own and 9028 has none.
  return (spellId == 9012 || spellId == 9028) ? sumOf(l, S::frostAreaDamagePercent) : 0.0;
}

std::int64_t SkillSpellMods::ricochetTargets(std::int64_t spellId, Loadout l) noexcept {
  if (spellId == 9015) {
    const std::int64_t n = roundedSum(l, S::iceMissileRicochetTargets);
    // A count without a percentage would bounce for no damage, so both stats must be positive.
    // Otherwise the single target stands.
    if (n > 0 && sumOf(l, S::iceMissileRicochetPercent) > 0) return n;
  }
  return 1;
}

double SkillSpellMods::ricochetPercent(std::optional<std::int64_t> spellId, Loadout l) noexcept {
  if (!spellId) return 0.0;
  switch (*spellId) {
    case 9015:
      // The same condition as in ricochetTargets, so this percentage goes with the larger target
      // count. If either stat is missing, 9015 falls back to the percentage it shares with the
      // other missiles, and ricochetTargets returns 1.
      if (roundedSum(l, S::iceMissileRicochetTargets) > 0 && sumOf(l, S::iceMissileRicochetPercent) > 0) {
        return sumOf(l, S::iceMissileRicochetPercent);
      }
      return sumOf(l, S::heavyMissileRicochetPercent);
    case 9002: case 9014: case 9016: case 9017: case 9018: return sumOf(l, S::heavyMissileRicochetPercent);
    case 9004: return sumOf(l, S::suddenDeathRicochetPercent);
    case 9046: return sumOf(l, S::shurikenRicochetPercent);
    default: return 0.0;
  }
}

std::pair<double, std::int64_t> SkillSpellMods::bowSplit(Loadout l) noexcept {
  const double percent = sumOf(l, S::bowSplitPercent);
  const std::int64_t count = roundedSum(l, S::bowSplitTargets);
  // The count is 0 unless both stats are set, while the percentage is returned either way, so test
  // the count to see if a split happens.
  return {percent, count >= 1 && percent > 0 ? count : 0};
}

double SkillSpellMods::snareSecondsFor(std::int64_t spellId, Loadout l) noexcept {
  return spellId == 9072 && l != nullptr ? sumOf(l, S::finalTrapSnareSeconds) : 0.0;
}
std::int64_t SkillSpellMods::finalTrapRadiusTiles(Loadout l, std::int64_t base) noexcept {
  return saturatingAdd(base, roundedSum(l, S::finalTrapRadiusTiles));
}
double SkillSpellMods::magicWallSeconds(Loadout l, double base) noexcept { return base + sumOf(l, S::magicWallSeconds); }
double SkillSpellMods::nightDashSeconds(Loadout l, double base) noexcept { return base + sumOf(l, S::nightDashSeconds); }
double SkillSpellMods::nightDashConfuseSeconds(Loadout l) noexcept { return sumOf(l, S::nightDashConfuseSeconds); }
double SkillSpellMods::shadowStepMultiplier(Loadout l, double base) noexcept {
  return base + sumOf(l, S::shadowStepPercent) / 100.0;
}
// A second hit starts at half strength, and each percent adds a hundredth: 25 gives 0.75.
double SkillSpellMods::doubleHitFactor(Loadout l) noexcept { return 0.5 + sumOf(l, S::doubleHitPercent) / 100.0; }
double SkillSpellMods::consumeSoulTickSeconds(Loadout l, double base) noexcept {
  const double pct = sumOf(l, S::consumeSoulSpeedPercent);
  // The stat is a speed, so it divides the interval: a base of 2 seconds at 25 percent gives 1.6,
  // and 100 percent halves it.
  return pct > 0 ? base / (1.0 + pct / 100.0) : base;
}
double SkillSpellMods::stalkFocusGainPerSecond(Loadout l) noexcept {
  return 1.0 + sumOf(l, S::stalkFocusGainPercent) / 100.0;
}
double SkillSpellMods::leapSplashPercent(Loadout l) noexcept { return sumOf(l, S::leapSplashPercent); }
bool SkillSpellMods::attacksKeepStealth(Loadout l) noexcept { return on(l, S::shadowmeld); }
bool SkillSpellMods::enemyPullChallenges(Loadout l) noexcept { return on(l, S::enemyPullChallenge); }
bool SkillSpellMods::overhealToShield(Loadout l) noexcept { return on(l, S::overhealShield); }
double SkillSpellMods::summonMaxHpPercent(Loadout l) noexcept { return sumOf(l, S::summonMaxHpPercent); }
double SkillSpellMods::summonHealPercent(std::int64_t spellId, Loadout l) noexcept {
  // The general share applies to each spell, and 9056 adds its own on top: 10 and 15 give 25.
  return sumOf(l, S::summonHealFromDamagePercent) + (spellId == 9056 ? sumOf(l, S::manaDrainSummonHealPercent) : 0.0);
}

std::int64_t SkillSpellMods::healingEffectiveness(std::int64_t amount, Loadout l) noexcept {
  return scaled(amount, sumOf(l, S::healingEffectivenessPercent));
}
std::int64_t SkillSpellMods::friendHealing(std::int64_t amount, Loadout l) noexcept {
  return scaled(amount, sumOf(l, S::friendHealingPercent));
}
std::int64_t SkillSpellMods::forceOfNatureTickDamage(std::int64_t damage, Loadout l) noexcept {
  return scaled(damage, sumOf(l, S::forceOfNatureDamagePercent));
}
std::int64_t SkillSpellMods::armorPenetration(std::int64_t base, Loadout l) noexcept {
  const std::int64_t bonus = roundedSum(l, S::armorPenetrationPercent);
  if (bonus <= 0) return base;
  // The cap of 100 is applied only when there is a bonus, so 95 plus 10 gives 100, while a base
  // without a bonus passes through unchecked.
  return std::min<std::int64_t>(saturatingAdd(base, bonus), 100);
}

// Execute and preying bonuses are added together before they multiply the damage, and a critical
// hit then multiplies that result. With 100 damage, 20 execute and 10 preying the hit is 130, and
// a critical with 50 extra makes it 260. The result is rounded once, at the end.
std::int64_t SkillSpellMods::hitBonuses(Loadout l, const HitInput& hit, Random& random, bool* critical) {
  // Cleared before the early return, so the caller does not read an old flag for a hit without
  // damage.
  if (critical != nullptr) *critical = false;
  if (hit.damage < 1) return hit.damage;
  double percent = 100.0;
  const double execute = sumOf(l, S::executeDamagePercent);
  // Below 30 % in integers, so a target at exactly 30 % gets no bonus.
  if (execute > 0 && hit.targetMaxHp >= 1 &&
      static_cast<double>(hit.targetHp) * 100.0 < static_cast<double>(hit.targetMaxHp) * 30.0) {
    percent += execute;
  }
  const double preying = sumOf(l, S::preyingDamagePercent);
  if (preying > 0 && hit.targetImpaired) percent += preying;
  double d = static_cast<double>(hit.damage) * percent / 100.0;
  const double chance = sumOf(l, S::critChancePercent);
  // The random number comes last in the condition, so it is drawn only when a critical is
  // possible. Moving it forward would shift the sequence for later draws from the same source.
  if (hit.canCrit && chance > 0 && random.nextDouble() * 100.0 < chance) {
    if (critical != nullptr) *critical = true;
    // A critical deals 150 percent before any skill adds to it.
    d = d * (sumOf(l, S::critDamagePercent) + 150.0) / 100.0;
  }
  return roundOf(d);
}

std::int64_t SkillSpellMods::pvpDamage(Loadout attacker, std::int64_t damage, bool isSpell,
                                       const std::optional<PvpVictim>& victim) noexcept {
  if (damage <= 0) return damage;
  double percent = 100.0;
  if (attacker != nullptr) {
    percent = 100.0 + sumOf(attacker, S::pvpDamagePercent);
    const double execute = sumOf(attacker, S::pvpExecuteDamagePercent);
    // Only spells get this bonus, and only on a victim below 40 percent: 39 of 100 hp qualifies,
    // 40 does not.
    if (isSpell && execute > 0 && victim && victim->maxHp > 0 &&
        static_cast<double>(victim->hp) * 100.0 < static_cast<double>(victim->maxHp) * 40.0) {
      percent += execute;
    }
  }
  // The victim's reduction multiplies the attacker's total and applies even without an attacker
  // loadout. A total of 150 percent against a reduction of 20 leaves 120, so 50 damage becomes 60.
  // The cap of 90 keeps a tenth.
  if (victim) percent *= 1.0 - std::clamp(sumOf(victim->loadout, S::pvpDamageReductionPercent), 0.0, 90.0) / 100.0;
  // An unchanged percentage returns the integer itself, which avoids losing precision of very
  // large values in a double.
  if (percent == 100.0) return damage;
  // A positive hit stays at least 1, even where the reduction would round it to 0.
  return std::max<std::int64_t>(1, roundOf(static_cast<double>(damage) * percent / 100.0));
}

// Goes by the spell id alone and does not say whether the skill is learned. Each spell with a case
// in crowdControlFor is listed, so a new case there needs an entry here.
bool SkillSpellMods::crowdControlIsFromSkills(std::int64_t spellId) noexcept {
  switch (spellId) {
    case 9050: case 9049: case 9015: case 9020: case 9012: case 9028: case 9016: case 9022: case 9011: case 9013:
    case 9048: case 9058: case 9046: case 9002: case 9009: case 9008: case 9029: case 9018: case 9056:
      return true;
    default:
      return false;
  }
}

std::optional<SkillCrowdControl> SkillSpellMods::crowdControlFor(std::int64_t spellId, Loadout l) {
  // Handled before the null check because this spell slows by 50 percent without any skill. A
  // bonus of 20 makes it 70, a speed factor of 0.3 for 2 seconds.
  if (spellId == 9046) {
    const double p = 50.0 + sumOf(l, S::shurikenSlowPercent);
    if (p > 0) return slow(2, p);
    return std::nullopt;
  }
  if (l == nullptr) return std::nullopt;
  const auto positive = [&](SkillStat s) { return sumOf(l, s) > 0; };
  switch (spellId) {
    case 9002:
      if (positive(S::magicMissileStunChancePercent)) {
        // Here the skill gives the chance and the stun lasts a fixed second. The chance is only
        // reported, so the caller has to roll for it.
        return SkillCrowdControl{"stun", 1, 0, std::clamp(sumOf(l, S::magicMissileStunChancePercent), 0.0, 100.0)};
      }
      break;
    case 9008: if (positive(S::chainLightningSlowPercent)) return slow(1, sumOf(l, S::chainLightningSlowPercent)); break;
    case 9009: if (positive(S::lightningStunSeconds)) return timed("stun", sumOf(l, S::lightningStunSeconds)); break;
    case 9011: if (positive(S::forceOfNatureSlowPercent)) return slow(2, sumOf(l, S::forceOfNatureSlowPercent)); break;
    case 9012: if (positive(S::hailstormFreezeSeconds)) return timed("freeze", sumOf(l, S::hailstormFreezeSeconds)); break;
    case 9015: if (positive(S::iceMissileSlowPercent)) return slow(2, sumOf(l, S::iceMissileSlowPercent)); break;
    case 9016: if (positive(S::earthMissileStunSeconds)) return timed("stun", sumOf(l, S::earthMissileStunSeconds)); break;
    case 9018: if (positive(S::deathMissileSlowPercent)) return slow(2, sumOf(l, S::deathMissileSlowPercent)); break;
    case 9020: if (positive(S::iceballSlowPercent)) return slow(2, sumOf(l, S::iceballSlowPercent)); break;
    case 9022: if (positive(S::earthballStunSeconds)) return timed("stun", sumOf(l, S::earthballStunSeconds)); break;
    case 9028: if (positive(S::iceWaveFreezeSeconds)) return timed("freeze", sumOf(l, S::iceWaveFreezeSeconds)); break;
    case 9029:
      if (positive(S::flashWaveConfuseSeconds)) return timed("confusion", sumOf(l, S::flashWaveConfuseSeconds));
      break;
    case 9048:
      if (positive(S::cutAchillesHeelSlowPercent)) {
        // The bonus seconds extend the slow but do not create it: without a slow percentage the
        // spell has no effect here.
        return slow(3 + sumOf(l, S::cutAchillesHeelSlowBonusSeconds), sumOf(l, S::cutAchillesHeelSlowPercent));
      }
      break;
    case 9049: if (positive(S::leapSlowPercent)) return slow(2, sumOf(l, S::leapSlowPercent)); break;
    case 9050: if (positive(S::groundSlamSlowPercent)) return slow(1, sumOf(l, S::groundSlamSlowPercent)); break;
    case 9056: if (positive(S::manaDrainSlowPercent)) return slow(2, sumOf(l, S::manaDrainSlowPercent)); break;
    case 9058: if (positive(S::rainOfArrowsSlowPercent)) return slow(2, sumOf(l, S::rainOfArrowsSlowPercent)); break;
    default: break;
  }
  return std::nullopt;
}

std::optional<SkillCrowdControl> SkillSpellMods::enemyPushCrowdControl(Loadout l) {
  // Only one effect is returned, and the stun wins when both stats are set.
  if (sumOf(l, S::enemyPushStunSeconds) > 0) return timed("stun", sumOf(l, S::enemyPushStunSeconds));
  if (sumOf(l, S::enemyPushSlowPercent) > 0) return slow(2, sumOf(l, S::enemyPushSlowPercent));
  return std::nullopt;
}

std::optional<std::pair<double, double>> SkillSpellMods::frozenGroundSlow(Loadout l) noexcept {
  const double pct = sumOf(l, S::frozenGroundSlowPercent);
  if (!(pct > 0)) return std::nullopt;
  // The speed factor comes first and the duration in seconds second, the order groundFieldSlow
  // keeps as well.
  return std::pair{slowFactor(pct), 2.0};
}

std::optional<std::pair<double, double>> SkillSpellMods::groundFieldSlow(std::int64_t spellId, Loadout l) {
  if (spellId == 9061) return frozenGroundSlow(l);
  if (spellId == 9056) {
    // The field reuses the slow of the spell itself, so a change to the 9056 case above changes
    // both. The kind and the chance are dropped, which works because that case returns only
    // certain slows.
    if (const auto cc = crowdControlFor(9056, l)) return std::pair{cc->speedFactor, cc->durationSeconds};
  }
  return std::nullopt;
}

}  // namespace quill::sim
