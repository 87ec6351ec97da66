// Craft quests: the pattern a character is handed suits its class and what
// it wields, and any pattern of the quest's category and gear group counts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "quests/content_world.h"
#include "sim/forge/forge_craft_quest.h"
#include "sim/quests/quest_catalog.h"

namespace quill::sim {
namespace {

// Checks the static helpers of ForgeCraftQuest against small tables of inputs. One test covers the
// class keys chosen from a hunter and the equipped item ids. The other edits a single quest entry
// in place to see which crafts count towards it and when no recipe is handed out.
class ForgeCraftQuests : public testing::ContentWorld {};

TEST_F(ForgeCraftQuests, TheWeaponPatternFollowsTheClassAndTheWieldedWeapon) {
  struct Case {
    HunterClass hunter;
    std::vector<std::int64_t> equipped;
    std::string expected;
  };
  // The wielded item can move a swordsman, brawler or vampire off the pattern used for empty
  // hands: a brawler goes from club to wand with 8716. An ice mage holding 8700 still gets a wand,
  // and a hunter without a class falls back to sword.
  const Case cases[] = {
      {HunterClass::swordsman, {8777}, "sword2h"},
      {HunterClass::swordsman, {8941}, "sword"},
      {HunterClass::brawler, {}, "club"},
      {HunterClass::brawler, {8716}, "wand"},
      {HunterClass::fireMage, {}, "wand"},
      {HunterClass::iceMage, {8700}, "wand"},
      {HunterClass::necromancer, {}, "wand"},
      {HunterClass::archer, {}, "distance"},
      {HunterClass::vampire, {8713}, "dagger"},
      {HunterClass::vampire, {}, "sword"},
      {HunterClass::none, {}, "sword"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ForgeCraftQuest::weaponClassFor(c.hunter, c.equipped), c.expected) << hunterClassId(c.hunter);
  }
  EXPECT_EQ(ForgeCraftQuest::armorClassFor(HunterClass::swordsman), "heavy");
  EXPECT_EQ(ForgeCraftQuest::armorClassFor(HunterClass::archer), "armor");
  EXPECT_EQ(ForgeCraftQuest::armorClassFor(HunterClass::fireMage), "light");
}

TEST_F(ForgeCraftQuests, AnyPatternOfTheCategoryAndGearGroupCounts) {
  QuestBalanceEntry q;
  q.id = "forge_trial";
  q.objective = QuestObjective::craft;
  q.craftCategory = "weapon";
  q.craftGroup = 2;
  EXPECT_EQ(ForgeCraftQuest::gearGroupOf(q), 1);
  EXPECT_TRUE(ForgeCraftQuest::craftCounts(q, 10105)) << "an axe counts though a sword was handed out";
  EXPECT_FALSE(ForgeCraftQuest::craftCounts(q, 10110)) << "an axe of gear group 2";
  EXPECT_FALSE(ForgeCraftQuest::craftCounts(q, 10102)) << "armour";
  EXPECT_FALSE(ForgeCraftQuest::craftCounts(q, 10103)) << "a rite";
  // Craft group 2 gave gear group 1 and 15 gives 8, which agrees with halving and rounding up.
  q.craftGroup = 15;
  EXPECT_EQ(ForgeCraftQuest::gearGroupOf(q), 8);
  q.craftCategory = "jewelry";
  EXPECT_EQ(ForgeCraftQuest::recipeFor(q, HunterClass::swordsman, {}), std::nullopt) << "jewelry hands out nothing";
}

}  // namespace
}  // namespace quill::sim
