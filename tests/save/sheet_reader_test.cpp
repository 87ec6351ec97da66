#include <gtest/gtest.h>

#include "save/character_world_state.h"
#include "save/save_migrations.h"

namespace quill::client {
namespace {

using Json = SheetJson;

CharacterWorldState read(const char* text) {
  return CharacterWorldState::fromJson(Json::parse(text));
}

TEST(SheetReader, EmptySheetIsALevelOneCharacterInTheCity) {
  const CharacterWorldState s = read("{}");
  EXPECT_EQ(s.level(), 1);
  EXPECT_EQ(s.hitPoints, 150);
  EXPECT_EQ(s.maxHitPoints, 150);
  EXPECT_EQ(s.mana, 50);
  EXPECT_EQ(s.maxMana, 50);
  EXPECT_EQ(s.floorId, kCityFloorId);
  EXPECT_EQ(s.gridX, 100);
  EXPECT_EQ(s.gridY, 102);
  EXPECT_EQ(s.gold, 0);
  EXPECT_TRUE(s.inventoryItemIds.empty());
  ASSERT_NE(s.equipmentItemIds.get("1"), nullptr);
  EXPECT_EQ(*s.equipmentItemIds.get("1"), 435);
  ASSERT_NE(s.equipmentCounts.get("6"), nullptr);
  EXPECT_EQ(*s.equipmentCounts.get("6"), 200);
  ASSERT_EQ(s.hotbarItemIds.size(), 10u);
  EXPECT_EQ(s.hotbarItemIds[0], 9001);
  EXPECT_EQ(s.cityMapRev, 2);
  EXPECT_EQ(s.equipmentSlotSchemaVersion, 0);
}

TEST(SheetReader, HitPointsAndManaAreBroughtIntoRange) {
  struct Case {
    const char* sheet;
    std::int64_t hp;
    std::int64_t mana;
  };
  const Case cases[] = {
      {R"({"hitPoints":1})", 150, 50},
      {R"({"hitPoints":0})", 150, 50},
      {R"({"hitPoints":2})", 2, 50},
      {R"({"hitPoints":99999,"mana":-5})", 150, 0},
      {R"({"maxHitPoints":6000,"hitPoints":10,"mana":3})", 150, 50},
      {R"({"hitPoints":20.9})", 20, 50},
  };
  for (const Case& c : cases) {
    const CharacterWorldState s = read(c.sheet);
    EXPECT_EQ(s.hitPoints, c.hp) << c.sheet;
    EXPECT_EQ(s.mana, c.mana) << c.sheet;
  }
}

TEST(SheetReader, CityPositionsOfOlderMapRevisionsMove) {
  struct Case {
    const char* sheet;
    std::int64_t floor, x, y;
  };
  const Case cases[] = {
      {R"({"floorId":100,"gridX":5,"gridY":7})", 100, 93, 95},
      {R"({"floorId":100,"gridX":180,"gridY":200,"cityMapRev":1})", 100, 30, 50},
      {R"({"floorId":100,"gridX":100,"gridY":400,"cityMapRev":1})", 100, 100, 102},
      {R"({"floorId":100,"gridX":5,"gridY":7,"cityMapRev":2})", 100, 5, 7},
  };
  for (const Case& c : cases) {
    const CharacterWorldState s = read(c.sheet);
    EXPECT_EQ(s.floorId, c.floor) << c.sheet;
    EXPECT_EQ(s.gridX, c.x) << c.sheet;
    EXPECT_EQ(s.gridY, c.y) << c.sheet;
    EXPECT_EQ(s.cityMapRev, 2) << c.sheet;
  }
}

TEST(SheetReader, CoinRowsBecomeGoldWithTheirCraftedRows) {
  const CharacterWorldState s = read(R"({"gold":5,
      "inventoryItemIds":[2150, 10, 2154, 2158],
      "inventoryCounts":[3, 1, 2, 1],
      "inventoryCrafted":[{"look":1}, {"look":2}, null, null]})");
  EXPECT_EQ(s.gold, 5 + 3 + 200 + 10000);
  ASSERT_EQ(s.inventoryItemIds, std::vector<std::int64_t>{10});
  ASSERT_EQ(s.inventoryCrafted.size(), 1u);
  ASSERT_TRUE(s.inventoryCrafted[0].has_value());
  EXPECT_EQ((*s.inventoryCrafted[0])["look"], 2);
}

TEST(SheetReader, GoldAndExperienceSaturateInsteadOfOverflowing) {
  const CharacterWorldState s = read(R"({"gold":9223372036854775000,
      "experience":1e300,
      "inventoryItemIds":[2158], "inventoryCounts":[9223372036854775000]})");
  EXPECT_EQ(s.gold, INT64_MAX);
  EXPECT_EQ(s.experience, INT64_MAX);
}

TEST(SheetReader, ShortParallelListsTakeRowDefaults) {
  const CharacterWorldState s = read(R"({"inventoryItemIds":[1, 2, 3], "inventoryCounts":[5],
      "inventoryUpgradeLevels":[9, 2]})");
  EXPECT_EQ(s.inventoryCounts, (std::vector<std::int64_t>{5, 1, 1}));
  EXPECT_EQ(s.inventoryUpgradeLevels, (std::vector<std::int64_t>{7, 2, 0}));
  EXPECT_EQ(s.inventoryMaterialTiers, s.inventoryUpgradeLevels);
  EXPECT_EQ(s.inventoryWearSeconds, (std::vector<std::int64_t>{-1, -1, -1}));
}

TEST(SheetReader, EntryFormBagIgnoresTheWearList) {
  const CharacterWorldState s = read(R"({"inventory":[{"itemClassId":12,"count":4}], "inventoryWearSeconds":[77]})");
  EXPECT_EQ(s.inventoryItemIds, std::vector<std::int64_t>{12});
  EXPECT_EQ(s.inventoryCounts, std::vector<std::int64_t>{4});
  EXPECT_EQ(s.inventoryWearSeconds, std::vector<std::int64_t>{-1});
}

TEST(SheetReader, SlotSchemaIsInferredFromSlotOne) {
  EXPECT_EQ(read(R"({"equipmentItemIds":{"1":435}})").equipmentSlotSchemaVersion, 1);
  EXPECT_EQ(read(R"({"equipmentItemIds":{"2":435}})").equipmentSlotSchemaVersion, 0);
  EXPECT_EQ(read(R"({"equipmentItemIds":{"2":435},"equipmentSlotSchemaVersion":3})").equipmentSlotSchemaVersion, 1);
}

TEST(SheetReader, RatesAndHotbarAreSanitised) {
  EXPECT_EQ(read(R"({"xpMultiplier":0})").xpMultiplier, 1);
  EXPECT_EQ(read(R"({"xpMultiplier":-3})").xpMultiplier, 1);
  EXPECT_EQ(read(R"({"difficulty":"brutal"})").difficulty, sim::GameDifficulty::normal);
  EXPECT_EQ(read(R"({"difficulty":"hard"})").difficulty, sim::GameDifficulty::hard);
  const CharacterWorldState s = read(R"({"hotbarItemIds":[2149, 9001]})");
  ASSERT_EQ(s.hotbarItemIds.size(), 2u);
  EXPECT_FALSE(s.hotbarItemIds[0].has_value());
  EXPECT_EQ(s.hotbarItemIds[1], 9001);
}

TEST(SheetReader, ValuesOfTheWrongKindFailTheRead) {
  const char* bad[] = {
      R"({"gold":"lots"})",
      R"({"hitPoints":[1]})",
      R"({"inventoryItemIds":{"a":1}})",
      R"({"inventoryItemIds":[null]})",
      R"({"storyFlags":[]})",
      R"({"equipmentItemIds":{"1":4.5}})",
      R"({"equipmentCounts":{"1":null}})",
      R"({"celebratedSpellUnlockIds":[null]})",
      R"({"hunterClassId":7})",
  };
  for (const char* sheet : bad) EXPECT_THROW(read(sheet), SheetFormatError) << sheet;
  EXPECT_THROW(CharacterWorldState::fromJson(Json::array()), SheetFormatError);
}

TEST(SheetWriter, FreshSheetWritesOnlyWhatItHolds) {
  const Json j = CharacterWorldState::fresh().toJson();
  EXPECT_FALSE(j.contains("xpMultiplier"));
  EXPECT_FALSE(j.contains("dropRateMultiplier"));
  EXPECT_FALSE(j.contains("difficulty"));
  EXPECT_FALSE(j.contains("maxHitPoints"));
  EXPECT_FALSE(j.contains("inventoryAppliedShardClassIds"));
  EXPECT_EQ(j["equipmentSlotSchemaVersion"], 1);
  EXPECT_EQ(j["cityMapRev"], 2);
  EXPECT_EQ(j["discoveredTeleportStoneIds"], Json::array({"stone_101_101_107"}));
  EXPECT_EQ(j.begin().key(), "hitPoints");
}

TEST(SheetWriter, FreshSheetFollowsTheStartingWeapon) {
  struct Case {
    std::int64_t index;
    std::int64_t weapon;
    bool offHand;
    bool arrows;
    const char* element;
  };
  const Case cases[] = {{0, 435, false, true, nullptr},
                        {-1, 435, false, true, nullptr},
                        {12, 435, false, true, nullptr},
                        {1, 8712, true, false, nullptr},
                        {11, 8715, false, false, "death"}};
  for (const Case& c : cases) {
    const CharacterWorldState s = CharacterWorldState::fresh({.startingWeaponIndex = c.index});
    EXPECT_EQ(*s.equipmentItemIds.get("1"), c.weapon) << c.index;
    EXPECT_EQ(s.equipmentItemIds.get("3") != nullptr, c.offHand) << c.index;
    EXPECT_EQ(s.equipmentCounts.get("6") != nullptr, c.arrows) << c.index;
    EXPECT_EQ(s.equipmentAttackElements.get("1") != nullptr, c.element != nullptr) << c.index;
  }
}

TEST(SheetWriter, ForgeListsAreWrittenSortedAndKeptAsHeld) {
  CharacterWorldState s = CharacterWorldState::fresh();
  s.forgeCodex = {30, 10, 20};
  EXPECT_EQ(s.toJson()["forgeCodex"], Json::array({10, 20, 30}));
  EXPECT_EQ(s.forgeCodex, (std::vector<std::int64_t>{30, 10, 20}));
}

TEST(SheetWriter, ShardListsAreWrittenWholeOnlyWhenOneRowHasShards) {
  CharacterWorldState s = CharacterWorldState::fresh();
  s.inventoryItemIds.assign(10, 5);
  s.inventoryAppliedShardClassIds.assign(10, {});
  EXPECT_FALSE(s.toJson().contains("inventoryAppliedShardClassIds"));
  s.inventoryAppliedShardClassIds[3] = {9501};
  EXPECT_EQ(s.toJson()["inventoryAppliedShardClassIds"].size(), 10u);
}

TEST(SheetWriter, AWrittenSheetReadsBackTheSame) {
  CharacterWorldState s = CharacterWorldState::fresh(
      {.startingWeaponIndex = 8, .xpMultiplier = 3, .dropRateMultiplier = 2, .difficulty = sim::GameDifficulty::easy});
  s.gold = 1234;
  s.experience = 5000;
  s.floorId = 101;
  s.gridX = 40;
  s.gridY = 41;
  s.inventoryItemIds = {12, 13};
  s.inventoryCounts = {2, 1};
  s.inventoryWearSeconds = {-1, 30};
  s.inventoryUpgradeLevels = {0, 3};
  s.inventoryMaterialTiers = {0, 3};
  s.inventoryEnhanceLevels = {0, 5};
  s.inventoryAttackElements = {std::nullopt, "fire"};
  s.inventoryAppliedShardClassIds = {{}, {}};
  s.inventoryCrafted = {std::nullopt, std::nullopt};
  s.storyFlags["met.guide"] = true;
  s.playTimeSeconds = 77;
  const CharacterWorldState back = CharacterWorldState::fromJson(s.toJson());
  EXPECT_EQ(back.toJson(), s.toJson());
}

TEST(LegacyCombatSkills, BareValuesBecomeExperienceInClosedForm) {
  EXPECT_EQ(migrateLegacyCombatSkills(Json::parse(R"({"physicalDamage":12})")),
            Json::parse(R"({"bareHanded":{"xp":350000}})"));
  EXPECT_EQ(migrateLegacyCombatSkills(Json::parse(R"({"sword":105})"))["sword"]["xp"], 3675000);
  EXPECT_EQ(migrateLegacyCombatSkills(Json::parse(R"({"sword":4})")), Json::object());
  EXPECT_EQ(migrateLegacyCombatSkills(Json::parse(R"({"nonsense":40})")), Json::object());
  EXPECT_EQ(migrateLegacyCombatSkills(Json::parse(R"({"sword2h":10})")), Json::parse(R"({"sword2h":{"xp":350000}})"));
  EXPECT_EQ(migrateLegacyCombatSkills(Json::parse(R"({"energy":{"xp":5}})")), Json::parse(R"({"lightning":{"xp":5}})"));
}

TEST(LegacyCombatSkills, AHugeValueNeitherHangsNorOverflows) {
  // 2^30 is 214,748,364 levels: a level-by-level sum would take seconds and
  // overflow; the closed form answers at once with a positive total.
  const Json out = migrateLegacyCombatSkills(Json::parse(R"({"axe":1e18, "club":1073741824})"));
  EXPECT_GT(out["axe"]["xp"].get<std::int64_t>(), 0);
  EXPECT_EQ(out["axe"], out["club"]);
}

}  // namespace
}  // namespace quill::client
