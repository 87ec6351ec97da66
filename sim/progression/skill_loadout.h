/*
 * Keeps one double per stat in a flat array and layers typed getters over it. Three macro lists
 * name the stats whose getter carries the stat's own name, and the list a stat stands in decides
 * whether it is read as a sum, a rounded integer or a switch. The handwritten getters below them
 * rename a stat, turn a percentage into a multiplier or scale a bonus by the situation. All of
 * them read through sum, and none changes the object.
 */
#pragma once
// The derived effect of a skill allocation: for every stat the sum that the
// allocated nodes give, and the unique abilities that allocated keystones
// grant (plus one tree-wide ability carrying the nine stats that act through
// the unique-ability rules). Immutable once built.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sim/progression/skill_stat.h"

namespace quill::sim {

// A forward declaration is enough, since the loadout holds abilities only through shared pointers.
// Code that reads an ability's fields needs the full type.
struct UniqueWeaponAbility;

// The stats read as plain sums, as rounded integers and as switches.
#define QUILL_LOADOUT_SUM_GETTERS(X)                                                                                 \
  X(distanceDamageReductionMaxPercent) X(rainOfArrowsDamagePercent) X(heavyMissileRicochetPercent)                    \
  X(shurikenRicochetPercent) X(suddenDeathRicochetPercent) X(frostAreaDamagePercent) X(groundSlamDamagePercent)       \
  X(groundSlamSlowPercent) X(leapDamagePercent) X(leapCooldownSeconds) X(leapSplashPercent) X(leapSlowPercent)        \
  X(perseverancePowerPercent) X(perseveranceResistancePercent) X(iceMissileSlowPercent) X(iceballSlowPercent)         \
  X(frozenGroundSlowPercent) X(hailstormFreezeSeconds) X(iceWaveFreezeSeconds) X(iceMissileRicochetPercent)           \
  X(iceballDamagePercent) X(hailstormDamagePercent) X(healingEffectivenessPercent) X(earthMissileStunSeconds)         \
  X(earthballStunSeconds) X(forceOfNatureSlowPercent) X(forceOfNatureDamagePercent) X(friendHealingPercent)           \
  X(forceOfNatureMoveSpeedPercent)
// Fractions are summed first and rounded once, so two nodes of 0.75 tiles give 1.5 and read as 2.
#define QUILL_LOADOUT_INT_GETTERS(X)                                                                     \
  X(chainLightningBonusJumps) X(groundSlamRadiusTiles) X(enemyPullRadiusTiles) X(iceMissileRicochetTargets) \
  X(iceballRadiusTiles) X(hailstormRadiusTiles) X(forceOfNatureRadiusTiles)
// A stat belongs here only if a sum of 1 or more means on. The amount above 1 is lost to callers
// of these getters.
#define QUILL_LOADOUT_SWITCH_GETTERS(X)                                                                 \
  X(perseveranceStoneSkin) X(iceShield) X(iceMissileStreak) X(barkSkin) X(missingHpResistance)           \
  X(forceOfNatureStackingSlow) X(breathOfForestWard) X(overhealShield) X(shadowmeld) X(magicMissileStreak)

// Built by SkillTrees::buildLoadout and handed out as a pointer to const, so one instance can
// serve many readers. A changed allocation gets a new loadout instead of an update to this one.
class SkillLoadout {
 public:
  using Values = std::array<double, kSkillStatCount>;
  using Abilities = std::vector<std::shared_ptr<const UniqueWeaponAbility>>;

  // The fill is needed because a plain array of doubles starts with indeterminate values.
  SkillLoadout() { _values.fill(0.0); }
  SkillLoadout(const Values& values, Abilities abilities) : _values(values), _abilities(std::move(abilities)) {}

  // The shared loadout of no skills.
  [[nodiscard]] static const std::shared_ptr<const SkillLoadout>& empty();

  [[nodiscard]] const Values& values() const noexcept { return _values; }
  // The index is not range-checked, so the stat must be a real member of the enum.
  [[nodiscard]] double sum(SkillStat stat) const noexcept { return _values[skillStatIndex(stat)]; }
  // Halves away from zero.
  [[nodiscard]] std::int64_t rounded(SkillStat stat) const noexcept;
  // Tests the sum and not single nodes, so two halves from different nodes switch a stat on.
  [[nodiscard]] bool unlocked(SkillStat stat) const noexcept { return sum(stat) >= 1.0; }
  [[nodiscard]] const Abilities& abilities() const noexcept { return _abilities; }

// The getter takes the stat's name both as its own name and as the enumerator, so an entry that is
// not a SkillStat fails to compile. The macro is redefined for each list to change the return
// type.
#define QUILL_GETTER(stat) \
  [[nodiscard]] double stat() const noexcept { return sum(SkillStat::stat); }
  QUILL_LOADOUT_SUM_GETTERS(QUILL_GETTER)
#undef QUILL_GETTER
#define QUILL_GETTER(stat) \
  [[nodiscard]] std::int64_t stat() const noexcept { return rounded(SkillStat::stat); }
  QUILL_LOADOUT_INT_GETTERS(QUILL_GETTER)
#undef QUILL_GETTER
#define QUILL_GETTER(stat) \
  [[nodiscard]] bool stat() const noexcept { return unlocked(SkillStat::stat); }
  QUILL_LOADOUT_SWITCH_GETTERS(QUILL_GETTER)
#undef QUILL_GETTER

  [[nodiscard]] double passiveNegateDamageChancePercent() const noexcept { return sum(SkillStat::negateDamageChancePercent); }
  [[nodiscard]] double passiveThornsPercent() const noexcept { return sum(SkillStat::thornsPercent); }
  // The unrounded rate for one level. Use passiveBonusHpForLevel for a total, as it multiplies
  // before it rounds.
  [[nodiscard]] double passiveBonusHpPerLevel() const noexcept { return sum(SkillStat::bonusHpPerLevel); }
  [[nodiscard]] double passiveRegenHpPercentPerTick() const noexcept { return sum(SkillStat::regenHpPercentPerTick); }
  [[nodiscard]] double passiveRegenManaPercentPerTick() const noexcept { return sum(SkillStat::regenManaPercentPerTick); }
  // A factor around 1 and not a percentage: a sum of 25 gives 1.25, and no skills give 1.
  [[nodiscard]] double passiveHpRegenFrequencyMultiplier() const noexcept {
    return 1.0 + sum(SkillStat::hpRegenFrequencyPercent) / 100.0;
  }
  [[nodiscard]] double passiveManaRegenFrequencyMultiplier() const noexcept {
    return 1.0 + sum(SkillStat::manaRegenFrequencyPercent) / 100.0;
  }
  [[nodiscard]] double passiveManaDrainFromDamageDealtPercent() const noexcept {
    return sum(SkillStat::manaDrainFromDamagePercent);
  }
  // The same form as the regeneration factors, so no skills leave the leech unchanged.
  [[nodiscard]] double passiveManaLeechBonusMultiplier() const noexcept {
    return 1.0 + sum(SkillStat::manaLeechBonusPercent) / 100.0;
  }
  [[nodiscard]] double passiveDamageToManaPercent() const noexcept { return sum(SkillStat::damageToManaPercent); }
  [[nodiscard]] double passiveLifeStealFromDamageDealtPercent() const noexcept { return sum(SkillStat::lifeStealPercent); }
  [[nodiscard]] double passiveMovementSpeedBonusPercent() const noexcept { return sum(SkillStat::movementSpeedPercent); }
  [[nodiscard]] double passiveAttackSpeedBonusPercent() const noexcept { return sum(SkillStat::attackSpeedPercent); }
  // The raw sum, with no upper limit applied here.
  [[nodiscard]] double passiveSpellCooldownReductionPercent() const noexcept {
    return sum(SkillStat::spellCooldownReductionPercent);
  }
  [[nodiscard]] double passiveStunDurationReductionPercent() const noexcept {
    return sum(SkillStat::stunDurationReductionPercent);
  }
  // The ceiling only. What applies at the current health comes from valorDamageReductionPercent.
  [[nodiscard]] double valorMaxDamageReductionPercent() const noexcept { return sum(SkillStat::valorMaxPercent); }
  // Also a ceiling, which axeRageBonusPercent scales by missing health.
  [[nodiscard]] double axeRageMaxBonusPercent() const noexcept { return sum(SkillStat::rageMaxPercent); }
  [[nodiscard]] double warriorHealMaxBonusPercent() const noexcept { return sum(SkillStat::lastStandHealMaxPercent); }
  // Flat amounts are rounded to whole points after all nodes are summed.
  [[nodiscard]] std::int64_t flatMaxHp() const noexcept { return rounded(SkillStat::maxHp); }
  [[nodiscard]] std::int64_t flatMaxMana() const noexcept { return rounded(SkillStat::maxMana); }
  [[nodiscard]] bool groundSlamPulls() const noexcept { return unlocked(SkillStat::groundSlamPull); }
  [[nodiscard]] bool enemyPullChallenges() const noexcept { return unlocked(SkillStat::enemyPullChallenge); }

  // The per-level bonus at the level clamped to 1 ... 9999, rounded.
  [[nodiscard]] std::int64_t passiveBonusHpForLevel(std::int64_t level) const noexcept;
  // These three give 0 at full health or with a maxHp of zero or less. This one reaches its
  // maximum at zero hp, the next two already at 1 percent.
  [[nodiscard]] double missingHpLifeStealBonusPercent(double hp, double maxHp) const noexcept;
  [[nodiscard]] double axeRageBonusPercent(double hp, double maxHp) const noexcept;
  [[nodiscard]] double valorDamageReductionPercent(double hp, double maxHp) const noexcept;
  // 10 percent per whole tile of distance, up to the maximum.
  [[nodiscard]] double passiveDistanceDamageNegationPercent(double distanceTiles) const noexcept;

 private:
  // Indexed by skillStatIndex, with 0 for a stat no allocated node gives.
  Values _values;
  // Keystone abilities are shared with the tree's nodes, in allocation order, and the tree-wide
  // one comes last if there is one.
  Abilities _abilities;
};

// The bonus a missing-hit-point rule gives: the full bonus at or below the
// ratio, none at full health, linear between.
[[nodiscard]] double skillMissingHpBonusPercent(double hp, double maxHp, double maxBonus,
                                                double fullBonusAtHpRatio = 0.01) noexcept;

}  // namespace quill::sim
