/*
 * Lists the numeric effects of an ability once, as a macro that applies X to each name, and
 * expands that list into the fields of a plain record. The list macro stays defined past the end
 * of the header, so including code can expand it again and visit the same fields by name. A new
 * number is one more row above the blank line that ends the macro.
 */
#pragma once
// One unique ability: what a unique item, a forge rite or a skill keystone
// grants. Every number is 0 unless the source sets it, so a record names only
// the effects it has; the rules read the fields they know.
#include <string>
#include <vector>

namespace quill::sim {

// X(field) for every number of the record, in declaration order.
#define QUILL_UNIQUE_ABILITY_NUMBERS(X) \
  X(attackSpeedPercent) \
  X(lifeStealPercent) \
  X(damageDealtPercent) \
  X(damageReceivedPercent) \
  X(spellDamagePercent) \
  X(cooldownReductionPercent) \
  X(healingReceivedPercent) \
  X(healingDonePercent) \
  X(thornsPercent) \
  X(manaDrainPercent) \
  X(crowdControlReductionPercent) \
  X(groundSlamBonusDamagePercent) \
  X(damageBleedPercent) \
  X(momentumDamagePercentPerStack) \
  X(voidMarkDetonationPercent) \
  X(voidMarkEveryHits) \
  X(cleaveDamagePercent) \
  X(wandShotDamagePercent) \
  X(wandChainTargets) \
  X(kindleEveryHits) \
  X(kindleBurnPercent) \
  X(deadeyeDamagePercent) \
  X(echoChancePercent) \
  X(echoDamagePercent) \
  X(lastStandHealPercent) \
  X(lastStandDamageReductionPercent) \
  X(lastStandThresholdPercent) \
  X(lastStandBuffSeconds) \
  X(lastStandCooldownSeconds) \
  X(rebirthCooldownSeconds) \
  X(rebirthHealPercent) \
  X(rebirthImmunitySeconds) \
  X(summonPowerPercent) \
  X(summonKillHealPercent) \
  X(sharedFateRedirectPercent) \
  X(sharedFateTakenPercent) \
  X(staticChainTargets) \
  X(staticDamagePercent) \
  X(staticRechargeSeconds) \
  X(executeDamagePercent) \
  X(killHealPercent) \
  X(shockwaveEveryHits) \
  X(shockwaveStunSeconds) \
  X(ricochetTargets) \
  X(ricochetDamagePercent) \
  X(frostbiteEveryHits) \
  X(frostbiteFreezeSeconds) \
  X(thunderclapEveryHits) \
  X(thunderclapChainTargets) \
  X(thunderclapDamagePercent) \
  X(witherPercent) \
  X(witherSeconds) \
  X(duelistDamagePercent) \
  X(manaBurnPercent) \
  X(spellMirrorPercent) \
  X(spellMirrorCooldownSeconds) \
  X(vengeancePercent) \
  X(mightPercent) \
  X(conduitPercent) \
  X(wardPercent) \
  X(wardRefillSeconds) \
  X(manaRegenPercentPerTick) \
  X(bulwarkShieldPercent) \
  X(bulwarkCooldownSeconds) \
  X(blockEveryHits) \
  X(manaReboundPercent) \
  X(manaReboundCooldownSeconds) \
  X(elementalResistancePercent) \
  X(colossusPercentPer1000Hp) \
  X(colossusCapPercent) \
  X(temperingPercentPerStack) \
  X(temperingMaxStacks) \
  X(regenCutPercent) \
  X(regenCutSeconds) \
  X(maxHpPercent) \
  X(maxManaPercent) \
  X(unbreakableSeconds) \
  X(soulAnchorPercent) \
  X(deathWardMaxLevels) \
  X(leechSigilDrainPercent) \
  X(leechSigilShieldPercent) \
  X(manaGuardPercent) \
  X(hpRegenSpeedPercent) \
  X(manaRegenSpeedPercent) \
  X(damageToManaBonusPercent) \
  X(movementSpeedPercent) \

struct UniqueWeaponAbility {
  std::string element = "physical";
  std::string label;
// Counts and seconds are doubles just like percents, so one pointer type, double
// UniqueWeaponAbility::*, can name each number, as maxAbilityValueForActor needs.
// X(blockEveryHits) expands to double blockEveryHits = 0;.
#define QUILL_FIELD(name) double name = 0;
  QUILL_UNIQUE_ABILITY_NUMBERS(QUILL_FIELD)
#undef QUILL_FIELD
  std::string groundSlamBonusElement = "physical";
  // This flag and the strings stand outside the number list, so code that walks the macro does not
  // reach them and must handle them by name.
  bool soulbind = false;
  std::vector<std::string> lines;
  std::string text;

  // Compares the texts as well as the numbers, and the numbers exactly: records with the same
  // effects but different labels are unequal.
  bool operator==(const UniqueWeaponAbility&) const = default;
};

}  // namespace quill::sim
