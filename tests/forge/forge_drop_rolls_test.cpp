// Forge recipe drops: the chances by group, a boss's draw taken even though
// it cannot fail, rites only of the floor's land and never one the killer
// knows or carries, and one kill never dropping the same rite twice.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include "combat/scripted_random.h"

#include "quests/content_world.h"
#include "sim/forge/forge_crafting.h"
#include "sim/forge/forge_drop_rolls.h"
#include "sim/map/floor_ids.h"

namespace quill::sim {
namespace {

using testing::ScriptedRandom;

// Tests the drop rolls with scripted draws, so each expected item follows from known numbers. A
// roll first takes a chance draw and then, if something is left to pick, a second draw for the
// pick. The draws counter is checked as well as the result, because an extra or missing draw would
// shift the rolls that follow it in a kill.
class ForgeDrops : public testing::ContentWorld {};

TEST_F(ForgeDrops, TheChancesFollowTheGroupTables) {
  EXPECT_DOUBLE_EQ(ForgeDropRolls::monsterRiteChanceScaled(0, 0, 2), 10.0 / 600.0);
  EXPECT_DOUBLE_EQ(ForgeDropRolls::monsterRiteChanceScaled(100, 0, 2), 20.0 / 600.0) << "a percent of 100 doubles";
  EXPECT_DOUBLE_EQ(ForgeDropRolls::passiveRecipeChance(7), 1.0);
  EXPECT_DOUBLE_EQ(ForgeDropRolls::passiveRecipeChance(8), 0.48);
  EXPECT_NEAR(ForgeDropRolls::passiveRecipeChance(9), 0.12, 1e-12);
  EXPECT_DOUBLE_EQ(ForgeDropRolls::passiveRecipeChance(10, true), 0.04);
  EXPECT_DOUBLE_EQ(ForgeDropRolls::scalingRiteChance(9, false, true, false), 0.0);
  EXPECT_DOUBLE_EQ(ForgeDropRolls::scalingRiteChance(11, false, true, false), 0.24);
  EXPECT_EQ(ForgeDropRolls::passiveRecipeGroupsForBoss(1), std::vector<std::int64_t>{2});
  EXPECT_EQ(ForgeDropRolls::passiveRecipeGroupsForBoss(12), ForgeDropRolls::passiveRecipeGroupsForBoss(11));
}

TEST_F(ForgeDrops, ABossAlwaysFindsAPatternButNotOneOfAClassItKnows) {
  const ForgeDropRolls::Excluded none;
  // The first number answers the chance and the second picks from the candidates. Even 0.99 passes
  // for a boss, while the same creature group without a boss fails at 0.45 below.
  ScriptedRandom r({0.99, 0.0});
  const auto found = ForgeDropRolls::rollBaseRecipe(true, none, 2, r);
  ASSERT_TRUE(found);
  EXPECT_EQ(r.draws, 2) << "the certain draw is still taken";
  EXPECT_EQ(ForgeCrafting::patternGearGroup(*found), 1);

  ForgeDropRolls::Excluded all;
  // Excluding the whole list for gear group 1 leaves no candidate, although the chance draw of 0.0
  // passes.
  for (const std::int64_t id : ForgeDropRolls::baseRecipesForGroup(1)) all.insert(id);
  ScriptedRandom r2({0.0, 0.0});
  EXPECT_FALSE(ForgeDropRolls::rollBaseRecipe(true, all, 2, r2));
  EXPECT_EQ(r2.draws, 1) << "nothing left to pick: no integer draw";

  ScriptedRandom miss({0.45});
  EXPECT_FALSE(ForgeDropRolls::rollBaseRecipe(false, none, 2, miss)) << "a draw equal to the chance fails";
}

TEST_F(ForgeDrops, RitesComeFromTheFloorsLandAndAreNeverTheKillersOwn) {
  const Land& mainland = *Lands::byId("mainland");
  const Land& niflheim = *Lands::byId("niflheim");
  const auto mainlandRites = ForgeCrafting::ritesDroppedIn(mainland, 2);
  const auto northRites = ForgeCrafting::ritesDroppedIn(niflheim, 2);
  ASSERT_FALSE(mainlandRites.empty());
  // Niflheim has a single rite in group 2, so the pick is certain to be 10120, and excluding that
  // one id below must leave nothing to drop.
  ASSERT_EQ(northRites, std::vector<std::int64_t>{10120});
  ScriptedRandom r({0.0, 0.0});
  EXPECT_EQ(ForgeDropRolls::rollPassiveRecipe(1, false, {}, niflheim, r), 10120) << "a group 1 boss drops group 2";
  ScriptedRandom again({0.0, 0.0});
  EXPECT_FALSE(ForgeDropRolls::rollPassiveRecipe(1, false, {10120}, niflheim, again)) << "already carried";
  for (const std::int64_t id : mainlandRites) EXPECT_FALSE(ForgeCrafting::isScalingRite(id));
}

TEST_F(ForgeDrops, ASigilBossRollsEachRiteGroupOnceInOrderAndSkipsEmptyOnesWithoutADraw) {
  const Land& kemet = *Lands::byId("kemet");
  // Kemet has rites of group 3 only: groups 2 and 5 cost no draw.
  ScriptedRandom r({0.0, 0.0});
  // The repeated 5 and the mixed order are deliberate input. Only group 3 has a candidate here, so
  // the two draws are its chance and its pick.
  const auto picked = ForgeDropRolls::rollSigilBossRites({}, kemet, r, {5, 3, 5, 2});
  EXPECT_EQ(picked, std::vector<std::int64_t>{10122});
  EXPECT_EQ(r.draws, 2);
}

TEST_F(ForgeDrops, OneKillNeverDropsTheSameRiteTwice) {
  const Land& kemet = *Lands::byId("kemet");
  // Base, boss rite, no scaling below group 10, then a monster rite that would find the same rite.
  ScriptedRandom r({0.99, 0.99, 0.0, 0.0, 0.0, 0.0});
  const ForgeKillFacts boss{.creatureGroup = 3, .boss = true};
  const auto drops = ForgeDropRolls::rollKill(boss, {}, kemet, ForgeDropRates{.multiplier = 1000}, r);
  EXPECT_EQ(std::count(drops.begin(), drops.end(), 10122), 1);
  ASSERT_GE(drops.size(), 2u);
  // The base recipe comes first in the list because rollKill rolls it before the rites.
  EXPECT_TRUE(ForgeCrafting::isBaseRecipe(drops.front()));
}

TEST_F(ForgeDrops, ScalingRitesDropOnlyFromTheScalingRollOfHighBosses) {
  const Land& mainland = *Lands::byId("mainland");
  EXPECT_EQ(ForgeDropRolls::scalingRitesForGroup(10), std::vector<std::int64_t>{10127});
  ScriptedRandom r({0.0, 0.0});
  EXPECT_EQ(ForgeDropRolls::rollScalingRite(10, false, {}, mainland, true, r, false), 10127);
  // For every scaling rite the mainland lists in groups 0 to 12, a monster roll is made with a
  // huge rate and a draw of 0.0, so a failed chance cannot be what keeps the rite out. The script
  // is created anew for each rite so that each roll starts from its first number.
  for (std::int64_t g = 0; g <= 12; ++g) {
    for (const std::int64_t id : ForgeCrafting::ritesDroppedIn(mainland, g)) {
      if (ForgeCrafting::isScalingRite(id)) {
        ScriptedRandom always({0.0, 0.0});
        EXPECT_NE(ForgeDropRolls::rollMonsterRite(0, 1'000'000, {}, mainland, g, always), id);
      }
    }
  }
}

}  // namespace
}  // namespace quill::sim
