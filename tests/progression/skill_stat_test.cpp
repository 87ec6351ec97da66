// The skill stats' texts and the number format they share.
#include "sim/progression/skill_stat.h"

#include <gtest/gtest.h>

#include <string>

namespace quill::sim {
namespace {

// Pins the order of the stat enum, the shared number format and the text shown for a stat and its
// value. The indexes matter beyond this test because loadout values sit in an array addressed by
// skillStatIndex: inserting a stat in the middle shifts every later one.
TEST(SkillStat, OneHundredFortySixStatsInIndexOrder) {
  EXPECT_EQ(kSkillStatCount, 146u);
  EXPECT_EQ(skillStatIndex(SkillStat::negateDamageChancePercent), 0u);
  EXPECT_EQ(skillStatIndex(SkillStat::bonusHpPerLevel), 2u);
  EXPECT_EQ(skillStatIndex(SkillStat::maxHp), 21u);
  EXPECT_EQ(skillStatIndex(SkillStat::spellLeap), 52u);
  EXPECT_EQ(skillStatIndex(SkillStat::critChancePercent), 86u);
  EXPECT_EQ(skillStatIndex(SkillStat::summonGuardPercent), 145u);
}

TEST(SkillStatText, Number) {
  // At most two decimals are kept and trailing zeros are dropped, so 1.333 gives "1.33" and 2.0001
  // gives "2". A tiny negative such as -0.001 must give "0", not "-0".
  const std::pair<double, std::string> cases[] = {{2, "2"},       {150, "150"}, {7.5, "7.5"}, {0.25, "0.25"},
                                                  {1.333, "1.33"}, {1.2, "1.2"}, {2.0001, "2"}, {-3.5, "-3.5"},
                                                  {0, "0"},       {-0.001, "0"}};
  for (const auto& [x, text] : cases) EXPECT_EQ(SkillStatText::number(x), text) << x;
}

TEST(SkillStat, Describe) {
  struct Case {
    SkillStat stat;
    double value;
    std::string text;
  };
  // Where a row has a singular form, only a value of exactly 1 uses it: 1.5 already reads
  // "enemies". Switch-like stats such as iceShield ignore the value, so 5 does not show up in the
  // text. Some texts fold the value into a base: shadow step shows 2 + 25 / 100 = 2.25, and Double
  // Hit shows 50 + 10 = 60 %.
  const Case cases[] = {
      {SkillStat::negateDamageChancePercent, 3, "3% chance to fully negate incoming hits"},
      {SkillStat::regenManaPercentPerTick, 0.4, "+0.4% of max mana every regen tick"},
      {SkillStat::manaDrainFromDamagePercent, 7.5, "7.5% of damage dealt restores mana"},
      {SkillStat::damageReductionPercent, 4, "-4% damage received"},
      {SkillStat::groundSlamRadiusTiles, 1, "Ground Slam reaches 1 square further"},
      {SkillStat::groundSlamRadiusTiles, 2, "Ground Slam reaches 2 squares further"},
      {SkillStat::leapCooldownSeconds, 0.5, "Leap is ready 0.5 seconds sooner"},
      {SkillStat::leapCooldownSeconds, 1, "Leap is ready 1 second sooner"},
      {SkillStat::iceMissileRicochetTargets, 1, "Heavy Ice Missile ricochets to 1 more enemy"},
      {SkillStat::iceMissileRicochetTargets, 1.5, "Heavy Ice Missile ricochets to 1.5 more enemies"},
      // " seconds sooner" rows keep the plural at 1.
      {SkillStat::rainOfArrowsCooldownSeconds, 1, "Rain of Arrows is ready 1 seconds sooner"},
      {SkillStat::magicWallSeconds, 1, "Magic Wall stands 1 seconds longer"},
      {SkillStat::iceShield, 5, "Magic Shield becomes Ice Shield: +20% physical resistance while it is up"},
      {SkillStat::groundSlamPull, 1, "Ground Slam drags every enemy it hits to you"},
      {SkillStat::critChancePercent, 4, "4% chance for a basic attack to be a critical hit (150% damage)"},
      {SkillStat::executeDamagePercent, 10, "+10% damage to targets below 30% HP"},
      {SkillStat::shadowStepPercent, 25, "Night Dash's shadow step multiplies damage by 2.25 instead of 2"},
      {SkillStat::doubleHitPercent, 10, "Double Hit's second hit deals 60% instead of 50%"},
      {SkillStat::nightDashConfuseSeconds, 1, "Night Dash confuses every enemy within 2 squares for 1 second"},
      {SkillStat::spellRevive, 1, "Unlocks the Revive spell"},
  };
  // The stat's index is printed on failure, since a wrong text alone may not tell which row it
  // came from.
  for (const Case& c : cases) EXPECT_EQ(describeSkillStat(c.stat, c.value), c.text) << skillStatIndex(c.stat);
}

TEST(SkillStat, EightStatsUnlockSpells) {
  int unlocking = 0;
  // Each true adds 1 to the count. The cast relies on the stats filling 0 to kSkillStatCount - 1
  // without gaps.
  for (std::size_t i = 0; i < kSkillStatCount; ++i) unlocking += skillStatUnlocksSpell(static_cast<SkillStat>(i));
  EXPECT_EQ(unlocking, 8);
  EXPECT_TRUE(skillStatUnlocksSpell(SkillStat::spellBreathOfForest));
  // iceShield alters a spell the actor already has, which does not count as unlocking one.
  EXPECT_FALSE(skillStatUnlocksSpell(SkillStat::iceShield));
}

}  // namespace
}  // namespace quill::sim
