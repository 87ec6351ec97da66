// How the skill loadout changes spells, hits and the actor's defences.
#include "sim/progression/skill_spell_mods.h"

#include <gtest/gtest.h>

#include <deque>

#include "sim/core/random.h"
#include "sim/progression/skill_actor_mods.h"
#include "sim/progression/skill_loadout.h"
#include "sim/world/headless_actor.h"

namespace quill::sim {
namespace {

// Checks how skill stats change spell numbers, hit damage and an actor's defences. The
// SkillSpellMods tests pass in hand-built loadouts, or null for an actor without one, and look at
// the returned value alone. The SkillActorMods tests instead put points into named nodes on a real
// actor and follow the state that calls leave on it, such as a hit streak, a lingering timer or
// spent mana. Those calls build on each other, so their order and number within a test matter.
SkillLoadout with(std::initializer_list<std::pair<SkillStat, double>> sums) {
  // Stats that are not listed stay at 0. A stat listed twice keeps its last value, because the
  // loop assigns and does not add.
  SkillLoadout::Values v{};
  for (const auto& [s, x] : sums) v[skillStatIndex(s)] = x;
  return SkillLoadout(v, {});
}

class FixedRandom : public Random {
 public:
  explicit FixedRandom(double d) : _d(d) {}
  double nextDouble() override { return _d; }
  std::int64_t nextInt(std::int64_t) override { return 0; }

 private:
  double _d;
};

TEST(SkillSpellMods, CooldownCuts) {
  const SkillLoadout two = with({{SkillStat::leapCooldownSeconds, 2}});
  const SkillLoadout ten = with({{SkillStat::leapCooldownSeconds, 10}});
  EXPECT_DOUBLE_EQ(SkillSpellMods::cooldownSeconds(9049, &two, 6), 4);
  // The cut stops at one second: 6 - 10 would be negative, and the result is 1.
  EXPECT_DOUBLE_EQ(SkillSpellMods::cooldownSeconds(9049, &ten, 6), 1);
  // A cooldown that starts below that one-second floor keeps its own value. The floor must not
  // lengthen it, so 0.5 stays 0.5, and a base of 0 below stays 0.
  EXPECT_DOUBLE_EQ(SkillSpellMods::cooldownSeconds(9049, &ten, 0.5), 0.5);
  // The stat belongs to spell 9049 alone, so another spell keeps its full 6 seconds.
  EXPECT_DOUBLE_EQ(SkillSpellMods::cooldownSeconds(9002, &ten, 6), 6);
  EXPECT_DOUBLE_EQ(SkillSpellMods::cooldownSeconds(9049, nullptr, 6), 6);
  EXPECT_DOUBLE_EQ(SkillSpellMods::cooldownSeconds(9049, &ten, 0), 0);
}

TEST(SkillSpellMods, RadiiJumpsAndRicochets) {
  const SkillLoadout l = with({{SkillStat::hailstormRadiusTiles, 1.5},
                               {SkillStat::chainLightningBonusJumps, 2},
                               {SkillStat::iceMissileRicochetTargets, 2},
                               {SkillStat::iceMissileRicochetPercent, 50},
                               {SkillStat::heavyMissileRicochetPercent, 20},
                               {SkillStat::bowSplitTargets, 1},
                               {SkillStat::bowSplitPercent, 0}});
  EXPECT_EQ(SkillSpellMods::areaRadiusTiles(9012, 4, &l), 6);  // 1.5 rounds to 2
  EXPECT_EQ(SkillSpellMods::areaRadiusTiles(9012, 4, nullptr), 4);
  EXPECT_EQ(SkillSpellMods::chainBonusJumps(9008, &l), 2);
  EXPECT_EQ(SkillSpellMods::chainBonusJumps(9009, &l), 0);
  EXPECT_EQ(SkillSpellMods::ricochetTargets(9015, &l), 2);
  // The loadout holds nothing for 9002's ricochet, yet the count is 1. Having no stat therefore
  // does not always mean 0 targets.
  EXPECT_EQ(SkillSpellMods::ricochetTargets(9002, &l), 1);
  EXPECT_DOUBLE_EQ(SkillSpellMods::ricochetPercent(9015, &l), 50);
  EXPECT_DOUBLE_EQ(SkillSpellMods::ricochetPercent(9014, &l), 20);
  // A hit that comes from no spell has no ricochet share, even with both ricochet stats present.
  EXPECT_DOUBLE_EQ(SkillSpellMods::ricochetPercent(std::nullopt, &l), 0);
  // One split target with a share of 0 % counts as no split at all: the target count comes back as
  // 0 too.
  EXPECT_EQ(SkillSpellMods::bowSplit(&l), (std::pair<double, std::int64_t>{0, 0}));
  // Without a loadout the second hit keeps its base half of the damage.
  EXPECT_DOUBLE_EQ(SkillSpellMods::doubleHitFactor(nullptr), 0.5);
}

TEST(SkillSpellMods, HealingAndPenetration) {
  const SkillLoadout l = with({{SkillStat::healingEffectivenessPercent, 50}, {SkillStat::armorPenetrationPercent, 10}});
  EXPECT_EQ(SkillSpellMods::healingEffectiveness(100, &l), 150);
  // Amounts below zero pass through unscaled; with the 50 % bonus applied, -5 would have grown.
  EXPECT_EQ(SkillSpellMods::healingEffectiveness(-5, &l), -5);
  EXPECT_EQ(SkillSpellMods::healingEffectiveness(100, nullptr), 100);
  // The sum is capped at 100: 95 + 10 = 105 becomes 100.
  EXPECT_EQ(SkillSpellMods::armorPenetration(95, &l), 100);
  EXPECT_EQ(SkillSpellMods::armorPenetration(20, nullptr), 20);
}

TEST(SkillSpellMods, HitBonusesExecutePreyAndCrit) {
  const SkillLoadout l = with({{SkillStat::executeDamagePercent, 50},
                               {SkillStat::preyingDamagePercent, 10},
                               {SkillStat::critChancePercent, 20},
                               {SkillStat::critDamagePercent, 50}});
  // The critical chance is 20 %, so a draw of 0.5 misses it and 0.1 lands it.
  FixedRandom miss(0.5), hit(0.1);
  EXPECT_EQ(SkillSpellMods::hitBonuses(&l, {false, 100, false, 30, 100}, miss), 100);  // exactly 30 %: no execute
  // 29 of 100 HP is under the 30 % mark, so the 50 % execute bonus turns 100 into 150.
  EXPECT_EQ(SkillSpellMods::hitBonuses(&l, {false, 100, false, 29, 100}, miss), 150);
  // Here the third field turns on the 10 % preying bonus, while 90 HP keeps the execute bonus out
  // of the sum.
  EXPECT_EQ(SkillSpellMods::hitBonuses(&l, {false, 100, true, 90, 100}, miss), 110);
  bool critical = false;
  // A critical hit deals 150 % to begin with and the stat adds 50 points to that: 100 * (1.5 +
  // 0.5) = 200.
  EXPECT_EQ(SkillSpellMods::hitBonuses(&l, {true, 100, false, 90, 100}, hit, &critical), 200);
  EXPECT_TRUE(critical);
  // The flag still holds true from the hit above. The call has to write false on a miss, or a
  // caller that reuses the variable would report a stale critical.
  EXPECT_EQ(SkillSpellMods::hitBonuses(&l, {true, 100, false, 90, 100}, miss, &critical), 100);
  EXPECT_FALSE(critical);
  // Zero damage stays zero even when the critical roll succeeds, and the flag pointer may be left
  // out.
  EXPECT_EQ(SkillSpellMods::hitBonuses(&l, {true, 0, false, 90, 100}, hit), 0);
}

TEST(SkillSpellMods, PvpDamage) {
  const SkillLoadout attacker = with({{SkillStat::pvpDamagePercent, 10}, {SkillStat::pvpExecuteDamagePercent, 30}});
  const SkillLoadout tough = with({{SkillStat::pvpDamageReductionPercent, 120}});
  // A hit that did damage keeps at least 1: nine tenths off 1 would otherwise round down to
  // nothing.
  EXPECT_EQ(SkillSpellMods::pvpDamage(nullptr, 1, false, SkillSpellMods::PvpVictim{&tough, 10, 10}), 1);
  // The 120 % reduction is capped at 90 %, so 10 of 100 still gets through.
  EXPECT_EQ(SkillSpellMods::pvpDamage(nullptr, 100, false, SkillSpellMods::PvpVictim{&tough, 10, 10}), 10);
  EXPECT_EQ(SkillSpellMods::pvpDamage(&attacker, 100, false, std::nullopt), 110);
  // The bonuses add up before they are applied: 10 % + 30 % = 40 %, giving 140. Multiplied one
  // after the other they would give 143.
  EXPECT_EQ(SkillSpellMods::pvpDamage(&attacker, 100, true, SkillSpellMods::PvpVictim{nullptr, 39, 100}), 140);
  // The mark against players is 40 % and is exclusive: at exactly 40 of 100 only the general 10 %
  // applies.
  EXPECT_EQ(SkillSpellMods::pvpDamage(&attacker, 100, true, SkillSpellMods::PvpVictim{nullptr, 40, 100}), 110);
  EXPECT_EQ(SkillSpellMods::pvpDamage(nullptr, 100, true, std::nullopt), 100);
  EXPECT_EQ(SkillSpellMods::pvpDamage(&attacker, -3, true, std::nullopt), -3);
}

TEST(SkillSpellMods, CrowdControlFromSkills) {
  const SkillLoadout l = with({{SkillStat::leapSlowPercent, 120},
                               {SkillStat::hailstormFreezeSeconds, 2},
                               {SkillStat::magicMissileStunChancePercent, 130},
                               {SkillStat::cutAchillesHeelSlowPercent, 25},
                               {SkillStat::cutAchillesHeelSlowBonusSeconds, 2}});
  const auto leap = SkillSpellMods::crowdControlFor(9049, &l);
  ASSERT_TRUE(leap);
  EXPECT_EQ(leap->kind, "slow");
  // A 120 % slow would give a negative speed, so the factor is held at 0.05. The comparison has a
  // tolerance because that fraction is not exact in binary.
  EXPECT_NEAR(leap->speedFactor, 0.05, 1e-12);
  EXPECT_DOUBLE_EQ(leap->durationSeconds, 2);
  EXPECT_EQ(SkillSpellMods::crowdControlFor(9012, &l), (SkillCrowdControl{"freeze", 2, 0, 100}));
  // The 130 % stun chance is clamped to 100, the last field.
  EXPECT_EQ(SkillSpellMods::crowdControlFor(9002, &l), (SkillCrowdControl{"stun", 1, 0, 100}));
  // Three seconds are the slow's own length; the bonus stat adds 2 to make 5.
  EXPECT_DOUBLE_EQ(SkillSpellMods::crowdControlFor(9048, &l)->durationSeconds, 5);
  EXPECT_EQ(SkillSpellMods::crowdControlFor(9013, &l), std::nullopt);
  // This depends on the spell alone: 9013 is marked as skill-driven although this loadout gives it
  // no effect. A missing effect therefore does not mean that skills have no say over the spell.
  EXPECT_TRUE(SkillSpellMods::crowdControlIsFromSkills(9013));
  EXPECT_EQ(SkillSpellMods::crowdControlFor(9009, nullptr), std::nullopt);
  // Without an actor only the shuriken's own slow applies.
  EXPECT_EQ(SkillSpellMods::crowdControlFor(9046, nullptr), (SkillCrowdControl{"slow", 2, 0.5, 100}));
  EXPECT_EQ(SkillSpellMods::frozenGroundSlow(nullptr), std::nullopt);
}

TEST(SkillSpellMods, LearnedSpellsNeedTheirNode) {
  // One unlocking stat opens one spell. 9037 is open, while 9035 stays shut because its own stat
  // is missing. 9003 needs no node and is open even without a loadout, whereas 9049 is shut
  // without one.
  const SkillLoadout revive = with({{SkillStat::spellRevive, 1}});
  EXPECT_TRUE(SkillSpellMods::spellLearned(9037, &revive));
  EXPECT_FALSE(SkillSpellMods::spellLearned(9035, &revive));
  EXPECT_TRUE(SkillSpellMods::spellLearned(9003, nullptr));
  EXPECT_FALSE(SkillSpellMods::spellLearned(9049, nullptr));
}

// Places the actor at 32, 32 on floor 1. The points are assigned directly, so no tree rule checks
// parents, class or level here, and a test can hold just the nodes it needs.
HeadlessActor actorOf(std::string cls, SkillPointMap points) {
  HeadlessActor a("p", 1, 32, 32, {.hunterClassId = std::move(cls)});
  a.skillPoints = std::move(points);
  return a;
}

TEST(SkillActorMods, StreakOfFiveOnOneTarget) {
  HeadlessActor a = actorOf("energyMage", {{"arcane_wellspring", 1}, {"quickened_flow", 1}, {"attunement", 1},
                                          {"thunderclap_1", 1}, {"overload", 1}});
  // Four hits build the streak and the fifth pays out. It then starts over, so the sixth hit
  // returns false again.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(SkillActorMods::recordMagicMissileHit(a, "m1"));
  EXPECT_TRUE(SkillActorMods::recordMagicMissileHit(a, "m1"));
  EXPECT_FALSE(SkillActorMods::recordMagicMissileHit(a, "m1"));
  EXPECT_FALSE(SkillActorMods::recordMagicMissileHit(a, "m2"));
  // A new target starts its own count at 1; the hits on "m1" do not carry over.
  EXPECT_EQ(a.missileStreakCount, 1);
  HeadlessActor plain = actorOf("energyMage", {});
  // Six hits are enough to pass the fifth, so this shows that without the points the streak never
  // pays out.
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(SkillActorMods::recordMagicMissileHit(plain, "m1"));
}

TEST(SkillActorMods, BarkSkinLingersFiveSecondsAfterTheShield) {
  HeadlessActor a = actorOf("natureMage", {{"tree_bark_skin", 1}});
  a.magicShieldActive = true;
  // The tick has to run while the shield is up: that is how the skin's timer gets filled.
  SkillActorMods::trackBarkSkin(a, 0.05);
  EXPECT_DOUBLE_EQ(SkillActorMods::barkSkinResistancePercentFor(a), 20);
  a.magicShieldActive = false;
  SkillActorMods::trackBarkSkin(a, 0.05);
  // The first tick after the shield drops still leaves the full 5 seconds.
  EXPECT_DOUBLE_EQ(a.barkSkinSeconds, 5);
  // 99 ticks of 0.05 use up 4.95 seconds, so a sliver is left and the full 20 % still holds; the
  // resistance does not fade gradually.
  for (int i = 0; i < 99; ++i) SkillActorMods::trackBarkSkin(a, 0.05);
  EXPECT_DOUBLE_EQ(SkillActorMods::barkSkinResistancePercentFor(a), 20);
  SkillActorMods::trackBarkSkin(a, 0.05);
  // The hundredth tick should reach zero, but 0.05 is not exact in binary. One more tick covers
  // any remainder left by the repeated subtraction.
  SkillActorMods::trackBarkSkin(a, 0.05);
  EXPECT_DOUBLE_EQ(SkillActorMods::barkSkinResistancePercentFor(a), 0);
}

TEST(SkillActorMods, ResistancesFromSwitches) {
  HeadlessActor a = actorOf("iceMage", {{"ice_shield", 1}});
  // The node alone gives nothing; its 20 % appears once the magic shield is up.
  EXPECT_DOUBLE_EQ(SkillActorMods::iceShieldPhysicalPercent(a), 0);
  a.magicShieldActive = true;
  EXPECT_DOUBLE_EQ(SkillActorMods::physicalResistanceBonusPercent(a), 20);
  HeadlessActor heart = actorOf("natureMage", {{"heartwood", 1}});
  heart.maxHp = 200;
  heart.hp = 100;
  // Half the HP is missing and the bonus is half of that share: 50 % missing gives 25 %. The
  // elemental bonus below includes the same 25.
  EXPECT_DOUBLE_EQ(SkillActorMods::missingHpResistancePercent(heart), 25);
  EXPECT_DOUBLE_EQ(SkillActorMods::elementalResistanceBonusPercent(heart), 25);
}

TEST(SkillActorMods, SummonGuardShare) {
  HeadlessActor a = actorOf("necromancer", {{"bone_ward_1", 1}, {"bone_ward_2", 1}});  // 30 %
  const SkillActorMods::Summon near{true, 500, 1, 64, 64};
  EXPECT_EQ(SkillActorMods::summonGuardShare(a, near, 100), 30);
  // 30 % of 1 is 0.3, which rounds to 0, so the owner keeps the whole hit.
  EXPECT_EQ(SkillActorMods::summonGuardShare(a, near, 1), 0);
  // At 160 units from the owner the summon is too far away to take a share.
  EXPECT_EQ(SkillActorMods::summonGuardShare(a, SkillActorMods::Summon{true, 500, 1, 32 + 160, 32}, 100), 0);
  // The share is capped at the HP the summon has left: 5, not 30.
  EXPECT_EQ(SkillActorMods::summonGuardShare(a, SkillActorMods::Summon{true, 5, 1, 64, 64}, 100), 5);
  // The position is close enough but the floor differs, so nothing is shared.
  EXPECT_EQ(SkillActorMods::summonGuardShare(a, SkillActorMods::Summon{true, 500, 2, 64, 64}, 100), 0);
  EXPECT_EQ(SkillActorMods::summonGuardShare(a, std::nullopt, 100), 0);
}

TEST(SkillActorMods, WardAndManaBurn) {
  HeadlessActor warded = actorOf("natureMage", {});
  warded.breathOfForestWard = true;
  warded.breathOfForestSeconds = 3;
  EXPECT_EQ(SkillActorMods::breathOfForestWarded(100, warded), 85);
  // 15 % off 1 would leave 0.85; the ward still lets 1 through.
  EXPECT_EQ(SkillActorMods::breathOfForestWarded(1, warded), 1);
  // The flag is still set, but with no seconds left the ward has no effect. Both are needed.
  warded.breathOfForestSeconds = 0;
  EXPECT_EQ(SkillActorMods::breathOfForestWarded(100, warded), 100);
  HeadlessActor caster = actorOf("deathMage", {{"soul_burn_1", 1}, {"withering_curse_1", 1}});
  HeadlessActor victim = actorOf("fireMage", {});
  victim.mana = 5;
  // Changes the victim in place: the mana is already gone when the call returns, and the result
  // only reports how much was taken.
  const auto after = SkillActorMods::pvpSpellAftermath(caster, 100, victim);
  EXPECT_EQ(after.manaBurned, 5);  // 10 % of 100, capped at the mana left
  EXPECT_EQ(victim.mana, 0);
  EXPECT_DOUBLE_EQ(after.healingCutPercent, 15);
  EXPECT_DOUBLE_EQ(after.healingCutSeconds, 4);
}

}  // namespace
}  // namespace quill::sim
