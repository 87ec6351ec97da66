#pragma once
// The skill stats in index order, each with the pieces of its description:
// X(stat, showsValue, number, before, afterNumber, singular, plural, after).
// The text is before + number + afterNumber + unit + after, where the number
// is the value (or the derived figure the row names) and the unit is the
// singular word at exactly 1 and the plural otherwise. Fixed amounts in a
// text are part of its literal pieces.
// clang-format off
#define QUILL_SKILL_STATS(X) \
  X(negateDamageChancePercent, true, plain, "", "% chance to fully negate incoming hits", "", "", "") \
  X(thornsPercent, true, plain, "Reflects ", "% of damage taken back at the attacker", "", "", "") \
  X(bonusHpPerLevel, true, plain, "+", " max HP per level", "", "", "") \
  X(regenHpPercentPerTick, true, plain, "+", "% of max HP every regen tick", "", "", "") \
  X(regenManaPercentPerTick, true, plain, "+", "% of max mana every regen tick", "", "", "") \
  X(hpRegenFrequencyPercent, true, plain, "Health regenerates ", "% more often", "", "", "") \
  X(manaRegenFrequencyPercent, true, plain, "Mana regenerates ", "% more often", "", "", "") \
  X(manaDrainFromDamagePercent, true, plain, "", "% of damage dealt restores mana", "", "", "") \
  X(manaLeechBonusPercent, true, plain, "Mana leech from items, rites and shards counts ", "% more", "", "", "") \
  X(summonHealFromDamagePercent, true, plain, "", "% of damage dealt heals your summon", "", "", "") \
  X(damageToManaPercent, true, plain, "", "% of incoming damage is paid from mana first", "", "", "") \
  X(lifeStealPercent, true, plain, "+", "% life steal", "", "", "") \
  X(missingHpLifeStealMaxPercent, true, plain, "Up to +", "% life steal as your HP drops", "", "", "") \
  X(movementSpeedPercent, true, plain, "+", "% movement speed", "", "", "") \
  X(attackSpeedPercent, true, plain, "+", "% attack speed", "", "", "") \
  X(spellCooldownReductionPercent, true, plain, "", "% shorter spell cooldowns", "", "", "") \
  X(stunDurationReductionPercent, true, plain, "Stuns and freezes last ", "% shorter", "", "", "") \
  X(distanceDamageReductionMaxPercent, true, plain, "Up to ", "% less damage from distant attackers", "", "", "") \
  X(valorMaxPercent, true, plain, "Valor: up to ", "% damage reduction as your HP drops", "", "", "") \
  X(rageMaxPercent, true, plain, "Rage: up to +", "% damage and attack speed as your HP drops", "", "", "") \
  X(lastStandHealMaxPercent, true, plain, "Up to +", "% healing received as your HP drops", "", "", "") \
  X(maxHp, true, plain, "+", " max HP", "", "", "") \
  X(maxMana, true, plain, "+", " max mana", "", "", "") \
  X(damageDealtPercent, true, plain, "+", "% damage dealt", "", "", "") \
  X(spellDamagePercent, true, plain, "+", "% damage to all spells", "", "", "") \
  X(damageReductionPercent, true, plain, "-", "% damage received", "", "", "") \
  X(healingReceivedPercent, true, plain, "+", "% healing received", "", "", "") \
  X(healingDonePercent, true, plain, "+", "% healing done", "", "", "") \
  X(elementalResistancePercent, true, plain, "+", "% elemental resistance", "", "", "") \
  X(maxHpPercent, true, plain, "+", "% max HP", "", "", "") \
  X(maxManaPercent, true, plain, "+", "% max mana", "", "", "") \
  X(crowdControlReductionPercent, true, plain, "Stuns, freezes and slows on you last ", "% shorter", "", "", "") \
  X(summonPowerPercent, true, plain, "Your summons get +", "% HP and damage", "", "", "") \
  X(rainOfArrowsDamagePercent, true, plain, "Rain of Arrows deals +", "% damage", "", "", "") \
  X(chainLightningBonusJumps, true, plain, "Chain Lightning strikes ", " more targets", "", "", "") \
  X(heavyMissileRicochetPercent, true, plain, "Heavy missiles ricochet to a nearby enemy for ", "% of the hit", "", "", "") \
  X(shurikenRicochetPercent, true, plain, "Shuriken Throw ricochets to a nearby enemy for ", "% of the hit", "", "", "") \
  X(suddenDeathRicochetPercent, true, plain, "Sudden Death ricochets to a nearby enemy for ", "% of the hit", "", "", "") \
  X(frostAreaDamagePercent, true, plain, "Hailstorm and Ice Wave deal +", "% damage to the enemies around their target", "", "", "") \
  X(groundSlamDamagePercent, true, plain, "Ground Slam deals +", "% damage", "", "", "") \
  X(groundSlamRadiusTiles, true, plain, "Ground Slam reaches ", " ", "square", "squares", " further") \
  X(groundSlamPull, false, plain, "Ground Slam drags every enemy it hits to you", "", "", "", "") \
  X(groundSlamSlowPercent, true, plain, "Ground Slam slows every enemy it hits by ", "% for 1 second", "", "", "") \
  X(enemyPullRadiusTiles, true, plain, "Enemy Pull reaches ", " ", "square", "squares", " further") \
  X(enemyPullChallenge, false, plain, "Enemy Pull also challenges: every monster it reaches must attack you", "", "", "", "") \
  X(leapDamagePercent, true, plain, "Leap deals +", "% damage", "", "", "") \
  X(leapCooldownSeconds, true, plain, "Leap is ready ", " ", "second", "seconds", " sooner") \
  X(leapSplashPercent, true, plain, "Leap lands with a splash: ", "% of its base damage to every other enemy within 1 square", "", "", "") \
  X(leapSlowPercent, true, plain, "Leap slows its target by ", "% for 2 seconds", "", "", "") \
  X(perseverancePowerPercent, true, plain, "Perseverance heals ", "% more", "", "", "") \
  X(perseveranceResistancePercent, true, plain, "+", "% resistance to every element while Perseverance is active", "", "", "") \
  X(perseveranceStoneSkin, false, plain, "Perseverance turns you to stone: 70% less damage taken after resistances, 90% slower movement", "", "", "", "") \
  X(spellLeap, false, plain, "Unlocks the Leap spell", "", "", "", "") \
  X(spellGroundSlam, false, plain, "Unlocks the Ground Slam spell", "", "", "", "") \
  X(spellEnemyPull, false, plain, "Unlocks the Enemy Pull spell", "", "", "", "") \
  X(spellPerseverance, false, plain, "Unlocks the Perseverance spell", "", "", "", "") \
  X(iceMissileSlowPercent, true, plain, "Heavy Ice Missile slows its target by ", "% for 2 seconds", "", "", "") \
  X(iceballSlowPercent, true, plain, "Great Ice Ball slows every enemy it hits by ", "% for 2 seconds", "", "", "") \
  X(frozenGroundSlowPercent, true, plain, "Frozen Ground slows every enemy it ticks on by ", "% for 2 seconds", "", "", "") \
  X(hailstormFreezeSeconds, true, plain, "Hailstorm freezes every enemy it hits for ", " ", "second", "seconds", "") \
  X(iceWaveFreezeSeconds, true, plain, "Ice Wave freezes every enemy it hits for ", " ", "second", "seconds", "") \
  X(iceShield, false, plain, "Magic Shield becomes Ice Shield: +20% physical resistance while it is up", "", "", "", "") \
  X(iceMissileRicochetTargets, true, plain, "Heavy Ice Missile ricochets to ", " more ", "enemy", "enemies", "") \
  X(iceMissileRicochetPercent, true, plain, "Each Heavy Ice Missile ricochet deals ", "% of the hit", "", "", "") \
  X(iceballRadiusTiles, true, plain, "Great Ice Ball reaches ", " ", "square", "squares", " further") \
  X(iceballDamagePercent, true, plain, "Great Ice Ball deals +", "% damage", "", "", "") \
  X(hailstormDamagePercent, true, plain, "Hailstorm deals +", "% damage", "", "", "") \
  X(hailstormRadiusTiles, true, plain, "Hailstorm reaches ", " ", "square", "squares", " further") \
  X(iceMissileStreak, false, plain, "Five Heavy Ice Missile hits in a row on one target freeze it for 3 seconds", "", "", "", "") \
  X(healingEffectivenessPercent, true, plain, "+", "% healing effectiveness: your healing spells on you and on others, mana regeneration, health and mana potions", "", "", "") \
  X(earthMissileStunSeconds, true, plain, "Heavy Earth Missile stuns its target for ", " ", "second", "seconds", "") \
  X(earthballStunSeconds, true, plain, "Great Earth Ball stuns every enemy it hits for ", " ", "second", "seconds", "") \
  X(spellWildGrowth, false, plain, "Unlocks the Wild Growth spell", "", "", "", "") \
  X(spellForceOfNature, false, plain, "Unlocks the Force of Nature spell", "", "", "", "") \
  X(spellBreathOfForest, false, plain, "Unlocks the Breath of the Forest spell", "", "", "", "") \
  X(spellRevive, false, plain, "Unlocks the Revive spell", "", "", "", "") \
  X(barkSkin, false, plain, "Magic Shield becomes Tree Bark Skin: +20% physical and elemental resistance while it is up and for 5 seconds after it breaks", "", "", "", "") \
  X(forceOfNatureSlowPercent, true, plain, "Force of Nature slows every enemy it ticks on by ", "%", "", "", "") \
  X(forceOfNatureDamagePercent, true, plain, "Force of Nature deals ", "% more damage per tick", "", "", "") \
  X(missingHpResistance, false, plain, "+1% physical and elemental resistance for every 2% of HP you are missing", "", "", "", "") \
  X(friendHealingPercent, true, plain, "Friend Healing heals ", "% more", "", "", "") \
  X(forceOfNatureStackingSlow, false, plain, "Every Force of Nature tick slows an enemy by another 20%; at 100% it is snared", "", "", "", "") \
  X(forceOfNatureRadiusTiles, true, plain, "Force of Nature reaches ", " ", "square", "squares", " further") \
  X(forceOfNatureMoveSpeedPercent, true, plain, "+", "% movement speed for you and your allies standing in Force of Nature", "", "", "") \
  X(breathOfForestWard, false, plain, "The target of Breath of the Forest takes 15% less damage while it lasts", "", "", "", "") \
  X(overhealShield, false, plain, "Your healing beyond max HP becomes a shield of up to 100% of the target's max HP for 5 seconds", "", "", "", "") \
  X(critChancePercent, true, plain, "", "% chance for a basic attack to be a critical hit (150% damage)", "", "", "") \
  X(critDamagePercent, true, plain, "Critical hits deal +", "% damage", "", "", "") \
  X(executeDamagePercent, true, plain, "+", "% damage to targets below 30% HP", "", "", "") \
  X(armorPenetrationPercent, true, plain, "Your hits ignore ", "% of the target's armour", "", "", "") \
  X(preyingDamagePercent, true, plain, "+", "% damage to targets that are slowed, snared, stunned or frozen", "", "", "") \
  X(pvpDamagePercent, true, plain, "+", "% damage to players", "", "", "") \
  X(pvpDamageReductionPercent, true, plain, "", "% less damage taken from players", "", "", "") \
  X(pvpHealingCutPercent, true, plain, "Your spell hits cut a player's healing by ", "% for 4 seconds", "", "", "") \
  X(pvpManaBurnPercent, true, plain, "Your spell hits burn a player's mana: ", "% of the hit (it can break Magic Shield)", "", "", "") \
  X(pvpExecuteDamagePercent, true, plain, "+", "% spell damage to players below 40% HP", "", "", "") \
  X(bowSplitTargets, true, plain, "Bow attacks hop to ", " more ", "enemy", "enemies", " near the target") \
  X(bowSplitPercent, true, plain, "Each hop of a bow attack deals ", "% of the hit", "", "", "") \
  X(cutAchillesHeelDamagePercent, true, plain, "Ice Arrow deals +", "% damage", "", "", "") \
  X(cutAchillesHeelSlowPercent, true, plain, "Ice Arrow slows its target by ", "% for 3 seconds", "", "", "") \
  X(cutAchillesHeelSlowBonusSeconds, true, plain, "Ice Arrow's slow lasts ", " ", "second", "seconds", " longer") \
  X(enemyPushStunSeconds, true, plain, "Enemy Push stuns every enemy it hits for ", " ", "second", "seconds", "") \
  X(enemyPushSlowPercent, true, plain, "Enemy Push slows every enemy it hits by ", "% for 2 seconds", "", "", "") \
  X(enemyPushRadiusTiles, true, plain, "Enemy Push reaches ", " ", "square", "squares", " further") \
  X(rainOfArrowsCooldownSeconds, true, plain, "Rain of Arrows is ready ", " seconds sooner", "", "", "") \
  X(rainOfArrowsSlowPercent, true, plain, "Rain of Arrows slows everything it hits by ", "% for 2 seconds", "", "", "") \
  X(nightDashSeconds, true, plain, "Night Dash lasts ", " ", "second", "seconds", " longer") \
  X(nightDashCooldownSeconds, true, plain, "Night Dash is ready ", " seconds sooner", "", "", "") \
  X(nightDashConfuseSeconds, true, plain, "Night Dash confuses every enemy within 2 squares for ", " ", "second", "seconds", "") \
  X(shurikenDamagePercent, true, plain, "Shuriken Throw deals +", "% damage", "", "", "") \
  X(shurikenSlowPercent, true, plain, "Shuriken Throw slows its target by ", "% more", "", "", "") \
  X(finalTrapSnareSeconds, true, plain, "Final Trap snares what sets it off for ", " ", "second", "seconds", "") \
  X(finalTrapDamagePercent, true, plain, "Final Trap deals +", "% damage", "", "", "") \
  X(finalTrapCooldownSeconds, true, plain, "Final Trap is ready ", " seconds sooner", "", "", "") \
  X(finalTrapChargeCostPercent, true, plain, "Final Trap charges cost ", "% less mana", "", "", "") \
  X(finalTrapRadiusTiles, true, plain, "Final Trap springs from ", " ", "square", "squares", " further away") \
  X(shadowmeld, false, plain, "Shadowmeld: your attacks no longer break Stalk; only a hit taken does", "", "", "", "") \
  X(stalkFocusGainPercent, true, plain, "Stalk's focus builds ", "% faster", "", "", "") \
  X(shadowStepPercent, true, shadowStep, "Night Dash's shadow step multiplies damage by ", " instead of 2", "", "", "") \
  X(doubleHitPercent, true, doubleHit, "Double Hit's second hit deals ", "% instead of 50%", "", "", "") \
  X(lightningDamagePercent, true, plain, "Lightning deals +", "% damage", "", "", "") \
  X(lightningStunSeconds, true, plain, "Lightning stuns its target for ", " ", "second", "seconds", "") \
  X(lightningCooldownSeconds, true, plain, "Lightning is ready ", " seconds sooner", "", "", "") \
  X(magicMissileDamagePercent, true, plain, "Heavy Magic Missile deals +", "% damage", "", "", "") \
  X(magicMissileStunChancePercent, true, plain, "Heavy Magic Missile has a ", "% chance to stun for 1 second", "", "", "") \
  X(magicMissileStreak, false, plain, "Five Heavy Magic Missile hits in a row on one target stun it for 2 seconds", "", "", "", "") \
  X(chainLightningSlowPercent, true, plain, "Chain Lightning slows every enemy it hits by ", "% for 1 second", "", "", "") \
  X(flashWaveConfuseSeconds, true, plain, "Flash Wave confuses every enemy it hits for ", " ", "second", "seconds", "") \
  X(flashWaveCooldownSeconds, true, plain, "Flash Wave is ready ", " seconds sooner", "", "", "") \
  X(thunderballDamagePercent, true, plain, "Great Thunderball deals +", "% damage", "", "", "") \
  X(thunderballRadiusTiles, true, plain, "Great Thunderball reaches ", " ", "square", "squares", " further") \
  X(deathWaveDamagePercent, true, plain, "Death Wave deals +", "% damage", "", "", "") \
  X(deathballDamagePercent, true, plain, "Great Deathball deals +", "% damage", "", "", "") \
  X(deathballRadiusTiles, true, plain, "Great Deathball reaches ", " ", "square", "squares", " further") \
  X(deathMissileSlowPercent, true, plain, "Heavy Death Missile slows its target by ", "% for 2 seconds", "", "", "") \
  X(magicWallSeconds, true, plain, "Magic Wall stands ", " seconds longer", "", "", "") \
  X(suddenDeathDamagePercent, true, plain, "Sudden Death deals +", "% damage", "", "", "") \
  X(manaDrainDamagePercent, true, plain, "Mana Drain deals +", "% damage", "", "", "") \
  X(manaDrainSlowPercent, true, plain, "Every Mana Drain tick slows what it hits by ", "% for 2 seconds", "", "", "") \
  X(manaDrainRadiusTiles, true, plain, "Mana Drain reaches ", " ", "square", "squares", " further") \
  X(manaDrainSummonHealPercent, true, plain, "Mana Drain heals your summon for ", "% of the damage it deals", "", "", "") \
  X(conjureSummonCooldownSeconds, true, plain, "Conjure Summon is ready ", " seconds sooner", "", "", "") \
  X(consumeSoulSpeedPercent, true, plain, "Consume Soul channels ", "% faster", "", "", "") \
  X(denyDeathCooldownSeconds, true, plain, "Deny Death is ready ", " seconds sooner", "", "", "") \
  X(summonMaxHpPercent, true, plain, "Your summons get +", "% max HP", "", "", "") \
  X(summonGuardPercent, true, plain, "", "% of the damage you take is dealt to your summon instead", "", "", "")
// clang-format on
