// What a new bot is given: its combat skills, trunk points, gear with its
// enhancement, the armour group apart from the weapons', a mirrored player's
// gear groups, and the reference builds of the balance vocabulary.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "imports/item_balance.h"
#include "monsters/monster_fixture.h"
#include "sim/monsters/virtual_player_authority.h"
#include "sim/progression/skill_spell_mods.h"
#include "sim/progression/skill_tree.h"

namespace quill::sim::testing {
namespace {

// Loads a small item table once for the suite, dresses actors from it through
// VirtualPlayerLoadout::equip, and reads skills, skill points, equipment slots and vitals back
// from the same actor. The item table is shared by the whole process, so it is cleared before the
// load and again when the suite ends, while creatures, floor and world are set up anew before each
// test. The mirror test runs the other way and derives group numbers from what a player wears, or
// from its level when it wears nothing. The weapon skill table needs none of this state and runs
// without the fixture.
class BotLoadout : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ItemBalanceData::clear();
    // The ids expected below rest on these groups: group 6 holds the axe 11 and the plate 9, group
    // 1 holds only the old plate 12, and the cap 10 sits alone in group 7, so a helmet that was
    // counted by mistake would show up as a 7.
    ItemBalanceData::ingestDecoded(nlohmann::ordered_json::parse(R"({"items": [
      {"id": 1, "name": "Iron Sword", "kind": "weapon", "damage": 8, "weaponFamily": "sword", "group": 3},
      {"id": 2, "name": "Keen Sword", "kind": "weapon", "damage": 11, "weaponFamily": "sword", "group": 3},
      {"id": 3, "name": "Twin Sword", "kind": "weapon", "damage": 11, "weaponFamily": "sword", "group": 3},
      {"id": 4, "name": "Great Sword", "kind": "weapon", "damage": 30, "weaponFamily": "sword2h", "twoHanded": true, "group": 3},
      {"id": 5, "name": "Cloth", "kind": "armor", "armor": 2, "armorSubclass": "light", "group": 3},
      {"id": 6, "name": "Hide", "kind": "armor", "armor": 4, "armorSubclass": "light", "group": 3},
      {"id": 7, "name": "Mail", "kind": "armor", "armor": 9, "armorSubclass": "armor", "group": 3},
      {"id": 8, "name": "Scale", "kind": "armor", "armor": 7, "armorSubclass": "armor", "group": 3},
      {"id": 9, "name": "Plate", "kind": "armor", "armor": 15, "armorSubclass": "heavy", "group": 6},
      {"id": 10, "name": "Cap", "kind": "helmet", "armor": 1, "group": 7},
      {"id": 11, "name": "Axe", "kind": "weapon", "damage": 14, "weaponFamily": "axe", "group": 6},
      {"id": 12, "name": "Old Plate", "kind": "armor", "armor": 10, "armorSubclass": "heavy", "group": 1}
    ]})"),
                                   "test-items.json");
  }
  static void TearDownTestSuite() { ItemBalanceData::clear(); }
  void SetUp() override {
    loadTestCreatures();
    t.addFloor(1, open(10, 10));
  }
  TestWorld t;
};

TEST_F(BotLoadout, BalanceRecordsWriteTheirKeysInOrder) {
  BenchmarkBuild build;
  build.level = 40;
  build.armor = 9;
  build.oneHandDamage = 11;
  build.physicalProficiency = 60;
  build.armorLight = 4;
  build.armorMedium = 9;
  // The whole text is compared, so key order and number format count as well as values. Fields
  // left unset are still written with their defaults, such as 85.0 for the uptime and {} for the
  // element map.
  EXPECT_EQ(build.toJson().dump(),
            R"({"classId":"swordsman","level":40,"armor":9,"oneHandDamage":11,"offHandDamage":0,"twoHandDamage":0,)"
            R"("oneHandUpgradeLevel":0,"offHandUpgradeLevel":0,"twoHandUpgradeLevel":0,"physicalProficiency":60,)"
            R"("elementProficiency":{},"partySize":1,"combatUptimePercent":85.0,"weaponMode":"1h",)"
            R"("armorLight":4,"armorMedium":9})");
  const BalanceStage stage = VirtualPlayerLoadout::stageForLevel(40, 6);
  const nlohmann::ordered_json j = stage.toJson();
  std::vector<std::string> keys;
  // An ordered_json is walked in insertion order, whereas a plain json would sort its keys and
  // hide a change of order.
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"group", "label", "levelSeedMin", "levelSeedMax", "targetMinutesPerLevel",
                                            "equipmentGroup", "benchmark"}));
  EXPECT_EQ(j["label"], "virtual-player");
  EXPECT_EQ(j["levelSeedMax"], 40);
  EXPECT_EQ(j["benchmark"]["classId"], "swordsman");
  EXPECT_EQ(j["benchmark"]["level"], 40);
}

TEST(BotLoadoutRules, WeaponSkillOfEachClass) {
  // A class of none falls back to bare hands, which is also the vampire's own skill. The two
  // casters map to an element, fire or death, instead of a weapon type.
  const std::vector<std::pair<HunterClass, CombatSkill>> cases = {
      {HunterClass::archer, CombatSkill::distance},    {HunterClass::stalker, CombatSkill::dagger},
      {HunterClass::swordsman, CombatSkill::sword},    {HunterClass::axeman, CombatSkill::axe},
      {HunterClass::vampire, CombatSkill::bareHanded}, {HunterClass::brawler, CombatSkill::club},
      {HunterClass::fireMage, CombatSkill::fire},      {HunterClass::necromancer, CombatSkill::death},
      {HunterClass::none, CombatSkill::bareHanded},
  };
  for (const auto& [cls, skill] : cases) {
    EXPECT_EQ(VirtualPlayerLoadout::equippedWeaponSkill(cls), skill) << hunterClassId(cls);
  }
}

TEST_F(BotLoadout, APlayersGearIsMirroredByItsArmourAndWeaponGroups) {
  HeadlessActor& p = t.addActor("p", 1, 2, 2);
  p.experience = t.world->ports().experienceForLevel(80);
  // The pair is armour group first, weapon group second. With nothing worn, level 80 alone gives 5
  // for both.
  EXPECT_EQ(VirtualPlayerLoadout::playerGearMirrorFromActor(p), (std::pair<std::int64_t, std::int64_t>{5, 5}));
  p.equipment[1].itemClassId = 11;
  // A helmet does not name the armour group.
  p.equipment[8].itemClassId = 10;
  // The axe in slot 1 is from group 6, and while slot 2 is empty that group stands in for the
  // armour too.
  EXPECT_EQ(VirtualPlayerLoadout::playerGearMirrorFromActor(p), (std::pair<std::int64_t, std::int64_t>{6, 6}));
  // Body armour in slot 2 splits the pair: the mail makes the armour group 3 and the weapon group
  // stays 6.
  p.equipment[2].itemClassId = 7;
  EXPECT_EQ(VirtualPlayerLoadout::playerGearMirrorFromActor(p), (std::pair<std::int64_t, std::int64_t>{3, 6}));
}

TEST_F(BotLoadout, SkillsFollowTheLevelOrTheProficiencyRating) {
  HeadlessActor& byLevel = t.addActor("vp-1", 1, 2, 2);
  // No rating is passed here, so the class's weapon skill takes the level, 70, and another
  // weapon's skill stays at 0.
  VirtualPlayerLoadout::equip(byLevel, *t.world, HunterClass::axeman, 6, 70, std::nullopt, std::nullopt);
  EXPECT_EQ(byLevel.combatSkills.levelOf(CombatSkill::axe), 70);
  EXPECT_EQ(byLevel.combatSkills.levelOf(CombatSkill::sword), 0);
  HeadlessActor& byRating = t.addActor("vp-2", 1, 4, 4);
  // A rating of 100 takes the place of the level: the skills come out at 20 rather than 70, and
  // blood and club are raised along with the vampire's bare hands.
  VirtualPlayerLoadout::equip(byRating, *t.world, HunterClass::vampire, 6, 70, std::nullopt, 100);
  EXPECT_EQ(byRating.combatSkills.levelOf(CombatSkill::blood), 20);
  EXPECT_EQ(byRating.combatSkills.levelOf(CombatSkill::bareHanded), 20);
  EXPECT_EQ(byRating.combatSkills.levelOf(CombatSkill::club), 20);
}

TEST_F(BotLoadout, TheClassTrunkOpensTheTreesSpells) {
  HeadlessActor& bot = t.addActor("vp-1", 1, 2, 2);
  VirtualPlayerLoadout::equip(bot, *t.world, HunterClass::swordsman, 3, 40, std::nullopt, std::nullopt);
  const SkillPointMap trunk = SkillTrees::trunkPoints("swordsman");
  // Without this guard, an empty trunk and a bot with no points would pass the size check as 0
  // against 0.
  ASSERT_FALSE(trunk.empty());
  EXPECT_EQ(bot.skillPoints.size(), trunk.size());
  // The same tree with no points spent is the counter-check: 9050 is not learned there, so it is
  // the bot's points that open it.
  const auto untrained = SkillTrees::loadout(std::optional<std::string_view>("swordsman"), SkillAllocation{});
  const auto loadout = SkillTrees::loadout(std::optional<std::string_view>("swordsman"), bot.skillPoints);
  EXPECT_FALSE(SkillSpellMods::spellLearned(9050, untrained.get()));
  EXPECT_TRUE(SkillSpellMods::spellLearned(9050, loadout.get()));
}

TEST_F(BotLoadout, ArmourGroupEnhancementAndTierAreHonoured) {
  HeadlessActor& bot = t.addActor("vp-1", 1, 2, 2);
  // Weapon and armour are drawn from different groups: group 6 gives the axe 11, and the armour
  // group 1 gives the old plate 12.
  VirtualPlayerLoadout::equip(bot, *t.world, HunterClass::axeman, 6, 70, std::nullopt, std::nullopt,
                              {.armorEquipmentGroup = 1, .gearEnhanceLevel = 7, .gearMaterialTier = 2});
  ASSERT_TRUE(bot.equipment.contains(1));
  EXPECT_EQ(bot.equipment.at(1).itemClassId, 11);
  EXPECT_EQ(bot.equipment.at(1).enhanceLevel, 7);
  EXPECT_EQ(bot.equipment.at(1).materialTier, 2);
  ASSERT_TRUE(bot.equipment.contains(2));
  EXPECT_EQ(bot.equipment.at(2).itemClassId, 12);
  // Without an armour group of its own the weapons' group dresses it too.
  HeadlessActor& plain = t.addActor("vp-2", 1, 4, 4);
  VirtualPlayerLoadout::equip(plain, *t.world, HunterClass::axeman, 6, 70, std::nullopt, std::nullopt);
  EXPECT_EQ(plain.equipment.at(2).itemClassId, 9);
  EXPECT_EQ(plain.equipment.at(2).enhanceLevel, 0);
}

TEST_F(BotLoadout, ANecromancerWithASummonMayCallItAtOnce) {
  HeadlessActor& bot = t.addActor("vp-1", 1, 2, 2);
  VirtualPlayerLoadout::equip(bot, *t.world, HunterClass::necromancer, 3, 50000, 1148, std::nullopt);
  // The requested level of 50000 is cut to 10000.
  EXPECT_EQ(bot.level(), 10000);
  EXPECT_EQ(bot.capturedSummonCreatureId, 1148);
  // The flag is set by equip itself, together with the captured creature, and no soul has to be
  // consumed in play first.
  EXPECT_TRUE(bot.storyFlag("consume_soul_first_victim"));
  // Health and mana are filled to the maximum that the new level and gear give.
  EXPECT_EQ(bot.hp, bot.maxHp);
  EXPECT_EQ(bot.mana, bot.maxMana);
}

}  // namespace
}  // namespace quill::sim::testing
