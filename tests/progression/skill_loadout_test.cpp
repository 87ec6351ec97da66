// Loadouts derived from a tree and an allocation, and the ids of skill abilities.
#include "sim/progression/skill_loadout.h"

#include <gtest/gtest.h>

#include "sim/items/unique_weapon_ability.h"
#include "sim/progression/skill_tree.h"

namespace quill::sim {
namespace {

// Builds a node from the fields the tests vary. An empty maxRank means no limit. A perPoint value
// is multiplied by the points held, while a perRank list is read at the rank reached. An ability
// has to be added by the caller.
SkillNode node(std::string id, std::vector<std::string> parents, std::optional<std::int64_t> maxRank,
               std::vector<std::pair<SkillStat, double>> perPoint,
               std::vector<std::pair<SkillStat, std::vector<double>>> perRank = {}) {
  SkillNode n;
  n.id = std::move(id);
  n.hangsFrom = std::move(parents);
  n.maxRank = maxRank;
  n.perPoint = std::move(perPoint);
  n.perRank = std::move(perRank);
  return n;
}

// A trunk of three and one keystone: enough to show sums, caps, ranks and abilities.
SkillTree fixtureTree() {
  // The keystone is built apart from the others because its ability must be attached before the
  // node is moved into the tree.
  auto keystone = node("keystone", {"mend"}, 1, {});
  auto ability = std::make_shared<UniqueWeaponAbility>();
  ability->label = "Keystone";
  ability->cleaveDamagePercent = 30;
  keystone.ability = ability;
  return SkillTree("fixture", "Fixture", {},
                   {node("grit", {}, 5, {{SkillStat::maxHpPercent, 2}}),
                    node("vigor", {"grit"}, std::nullopt, {{SkillStat::maxHp, 15}}),
                    node("mend", {"vigor"}, 3, {}, {{SkillStat::regenHpPercentPerTick, {1, 2, 4}}}),
                    std::move(keystone)});
}

TEST(SkillLoadout, SumsCapsAndRanks) {
  const SkillTree tree = fixtureTree();
  // Each entry tests one rule: grit is above its limit, ghost is not in the tree and must be
  // ignored, and keystone is listed with no points, which counts as not held.
  const auto loadout =
      SkillTrees::buildLoadout(tree, {{"grit", 9}, {"vigor", 2}, {"mend", 2}, {"ghost", 4}, {"keystone", 0}});
  EXPECT_DOUBLE_EQ(loadout->sum(SkillStat::maxHpPercent), 10.0);  // 9 points on a 5-rank node count 5
  // Vigor has no limit, so both points count: 2 * 15 = 30.
  EXPECT_EQ(loadout->flatMaxHp(), 30);
  // Rank 2 reads the second value of the list, 2. The ranks are not added up, which would give 3.
  EXPECT_DOUBLE_EQ(loadout->passiveRegenHpPercentPerTick(), 2.0);
  // Only the tree-wide ability: the keystone holds no points.
  ASSERT_EQ(loadout->abilities().size(), 1u);
  EXPECT_EQ(loadout->abilities()[0]->label, "Skill tree");
  EXPECT_DOUBLE_EQ(loadout->abilities()[0]->maxHpPercent, 10.0);
}

TEST(SkillLoadout, KeystoneAbilityComesBeforeTheTreeWideOne) {
  const SkillTree tree = fixtureTree();
  const auto loadout = SkillTrees::buildLoadout(tree, {{"keystone", 1}, {"grit", 1}});
  ASSERT_EQ(loadout->abilities().size(), 2u);
  // Compares pointers: the loadout shares the ability object of the tree's node and does not copy
  // it.
  EXPECT_EQ(loadout->abilities()[0], tree.node("keystone")->ability);
  EXPECT_DOUBLE_EQ(loadout->abilities()[1]->maxHpPercent, 2.0);
}

TEST(SkillLoadout, NoTreeWideAbilityWithoutTheNineStats) {
  const SkillTree tree = fixtureTree();
  // Flat hit points are not among the stats that make up the tree-wide ability, so a build with
  // only vigor has none, although its sum is not zero.
  EXPECT_TRUE(SkillTrees::buildLoadout(tree, {{"vigor", 3}})->abilities().empty());
}

TEST(SkillLoadout, EmptyLoadoutReadsNeutral) {
  const SkillLoadout& empty = *SkillLoadout::empty();
  // Neutral means 1 for a multiplier and 0 for a sum, so callers can apply an empty loadout
  // without a special case.
  EXPECT_DOUBLE_EQ(empty.passiveHpRegenFrequencyMultiplier(), 1.0);
  EXPECT_DOUBLE_EQ(empty.passiveManaLeechBonusMultiplier(), 1.0);
  EXPECT_FALSE(empty.iceShield());
  EXPECT_EQ(empty.flatMaxMana(), 0);
  EXPECT_TRUE(empty.abilities().empty());
  // An unknown class, no class and an allocation without points all return the one shared empty
  // loadout, which is why comparing pointers works.
  EXPECT_EQ(SkillTrees::loadout("noSuchClass", SkillAllocation{{"x", 1}}), SkillLoadout::empty());
  EXPECT_EQ(SkillTrees::loadout(std::nullopt, SkillAllocation{{"x", 1}}), SkillLoadout::empty());
  EXPECT_EQ(SkillTrees::loadout("brawler", SkillAllocation{}), SkillLoadout::empty());
}

TEST(SkillLoadout, BonusHpPerLevelIsClampedToTheLevelRange) {
  // The braces start all stats at zero, so only the one set below can influence the result.
  SkillLoadout::Values v{};
  v[skillStatIndex(SkillStat::bonusHpPerLevel)] = 1.5;
  const SkillLoadout loadout(v, {});
  EXPECT_EQ(loadout.passiveBonusHpForLevel(0), loadout.passiveBonusHpForLevel(1));
  EXPECT_EQ(loadout.passiveBonusHpForLevel(1), 2);  // 1.5 rounds away from zero
  // Levels past the range use 9999, one below the character level cap, and level 0 uses 1.
  EXPECT_EQ(loadout.passiveBonusHpForLevel(20000), loadout.passiveBonusHpForLevel(9999));
}

TEST(SkillLoadout, DistanceNegationTenPercentPerWholeTile) {
  SkillLoadout::Values v{};
  v[skillStatIndex(SkillStat::distanceDamageReductionMaxPercent)] = 25;
  const SkillLoadout loadout(v, {});
  // Distance is cut to whole tiles: 2.7 counts as 2 and gives 20. Five tiles would give 50, but
  // the stat limits it to 25. Negative distances give 0.
  const std::pair<double, double> cases[] = {{0.9, 0}, {1.0, 10}, {2.7, 20}, {5, 25}, {-3, 0}};
  for (const auto& [d, pct] : cases) EXPECT_DOUBLE_EQ(loadout.passiveDistanceDamageNegationPercent(d), pct) << d;
  EXPECT_DOUBLE_EQ(SkillLoadout().passiveDistanceDamageNegationPercent(5), 0.0);
}

TEST(SkillLoadout, MissingHpBonuses) {
  SkillLoadout::Values v{};
  v[skillStatIndex(SkillStat::valorMaxPercent)] = 20;
  v[skillStatIndex(SkillStat::missingHpLifeStealMaxPercent)] = 10;
  const SkillLoadout loadout(v, {});
  EXPECT_DOUBLE_EQ(loadout.valorDamageReductionPercent(100, 100), 0.0);
  EXPECT_DOUBLE_EQ(loadout.valorDamageReductionPercent(1, 100), 20.0);
  // The bonus is scaled to be full at 1 percent of health and not at 0, hence the division by
  // 0.99: half health gives about 10.1.
  EXPECT_NEAR(loadout.valorDamageReductionPercent(50, 100), 20.0 * 0.5 / 0.99, 1e-12);
  // Life steal uses the plain missing share without that scaling: 10 * 0.5 = 5.
  EXPECT_DOUBLE_EQ(loadout.missingHpLifeStealBonusPercent(50, 100), 5.0);
  EXPECT_DOUBLE_EQ(loadout.axeRageBonusPercent(50, 100), 0.0);
  EXPECT_DOUBLE_EQ(loadout.valorMaxDamageReductionPercent(), 20.0);
}

TEST(SkillAllocation, EveryChangeDrawsAFreshVersion) {
  SkillAllocation a{{"grit", 1}};
  SkillAllocation b{{"grit", 1}};
  // Equal contents still get different versions, so a version identifies a state of one allocation
  // and must not be used to compare points.
  EXPECT_NE(a.version(), b.version());
  const auto before = a.version();
  a.set("grit", 2);
  EXPECT_NE(a.version(), before);
  const auto afterSet = a.version();
  // Erasing an entry that is not there changes nothing, so the version stays and a loadout cached
  // for it remains valid.
  EXPECT_FALSE(a.erase("nothing"));
  EXPECT_EQ(a.version(), afterSet);
  // Assigning a map replaces all the points: grit is gone afterwards and reads as 0.
  a = SkillPointMap{{"vigor", 1}};
  EXPECT_NE(a.version(), afterSet);
  EXPECT_EQ(a.pointsOf("vigor"), 1);
  EXPECT_EQ(a.pointsOf("grit"), 0);
}

}  // namespace
}  // namespace quill::sim
