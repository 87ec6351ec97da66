/*
 * Reads small JSON sheets into CharacterWorldState and checks the fields, then builds states in
 * code and checks the JSON that toJson writes. Reading keeps three cases apart: a number out of
 * range is repaired, a plain field of the wrong kind throws SheetFormatError, and a damaged
 * neighbour record is dropped or kept as stored without losing the character. Writing is checked
 * for key order, for keys left out, and for a round trip back to the same text. The last tests
 * cover older combat skills, converted directly and through fromJson.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "save/character_world_state.h"
#include "sim/core/timestamp.h"
#include "sim/economy/account_stash.h"
#include "sim/map/story_dungeons.h"
#include "sim/progression/legacy_combat_skills.h"

namespace quill::client {
namespace {

using Json = SheetJson;

CharacterWorldState read(const char* text) {
  return CharacterWorldState::fromJson(Json::parse(text));
}

// A missing key takes its default instead of failing the read. Equipment maps are keyed by slot
// number as a string, and get returns null for an empty slot, hence the ASSERT before the
// dereference.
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
  // The default weapon lies in slot 1, yet the version reads 0: a weapon the sheet did not store
  // does not count for the inference from slot 1.
  EXPECT_EQ(s.equipmentSlotSchemaVersion, 0);
}

TEST(SheetReader, HitPointsAndManaAreBroughtIntoRange) {
  struct Case {
    const char* sheet;
    std::int64_t hp;
    std::int64_t mana;
  };
  // Hit points of 0 or 1 give the full 150, while 2 is kept and 99999 is cut to the maximum. Mana
  // stops at 0 instead, so -5 becomes 0. A stored maximum of 6000 is refused along with the
  // current values: 10 and 3 come back as 150 and 50. Fractions are cut, 20.9 to 20.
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
  // Without a revision both coordinates gain 88: (5, 7) becomes (93, 95). Revision 1 loses 150:
  // (180, 200) becomes (30, 50). The shifts are not chained. For (100, 400) the result would be
  // (-50, 250), so the default tile (100, 102) is taken. Revision 2 stays put.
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
    // The state must carry revision 2 after the move: saved with its old revision, the sheet would
    // be shifted a second time on the next read.
    EXPECT_EQ(s.cityMapRev, 2) << c.sheet;
  }
}

// Coin rows leave the bag and pay count times worth: 3 x 1 for 2150, 2 x 100 for 2154 and 1 x
// 10000 for 2158, on top of the stored 5.
TEST(SheetReader, CoinRowsBecomeGoldWithTheirCraftedRows) {
  const CharacterWorldState s = read(R"({"gold":5,
      "inventoryItemIds":[2150, 10, 2154, 2158],
      "inventoryCounts":[3, 1, 2, 1],
      "inventoryCrafted":[{"look":1}, {"look":2}, null, null]})");
  EXPECT_EQ(s.gold, 5 + 3 + 200 + 10000);
  ASSERT_EQ(s.inventoryItemIds, std::vector<std::int64_t>{10});
  // Crafted rows belong to items by position, so a removed coin row must leave this list too.
  // Otherwise item 10 would take look 1 from the row in front of it.
  ASSERT_EQ(s.inventoryCrafted.size(), 1u);
  ASSERT_TRUE(s.inventoryCrafted[0].has_value());
  EXPECT_EQ((*s.inventoryCrafted[0])["look"], 2);
}

// The stored gold is 807 below INT64_MAX and the coin row is worth that count times 10000, so
// product and sum would both leave the range. Signed overflow is undefined in C++, so the limit
// has to act before the arithmetic.
TEST(SheetReader, GoldAndExperienceSaturateInsteadOfOverflowing) {
  const CharacterWorldState s = read(R"({"gold":9223372036854775000,
      "experience":1e300,
      "inventoryItemIds":[2158], "inventoryCounts":[9223372036854775000]})");
  EXPECT_EQ(s.gold, INT64_MAX);
  EXPECT_EQ(s.experience, INT64_MAX);
}

// The id list sets the number of rows; shorter lists are filled up with a count of 1, a level of 0
// and a wear of -1. Level 9 is cut to 7, and tiers the sheet lacks follow the levels after that
// cut.
TEST(SheetReader, ShortParallelListsTakeRowDefaults) {
  const CharacterWorldState s = read(R"({"inventoryItemIds":[1, 2, 3], "inventoryCounts":[5],
      "inventoryUpgradeLevels":[9, 2]})");
  EXPECT_EQ(s.inventoryCounts, (std::vector<std::int64_t>{5, 1, 1}));
  EXPECT_EQ(s.inventoryUpgradeLevels, (std::vector<std::int64_t>{7, 2, 0}));
  EXPECT_EQ(s.inventoryMaterialTiers, s.inventoryUpgradeLevels);
  EXPECT_EQ(s.inventoryWearSeconds, (std::vector<std::int64_t>{-1, -1, -1}));
}

// Here the bag is a list of objects. The separate wear list belongs to the parallel form, so its
// 77 must not reach row 0, which keeps the -1 of a row without wear.
TEST(SheetReader, EntryFormBagIgnoresTheWearList) {
  const CharacterWorldState s = read(R"({"inventory":[{"itemClassId":12,"count":4}], "inventoryWearSeconds":[77]})");
  EXPECT_EQ(s.inventoryItemIds, std::vector<std::int64_t>{12});
  EXPECT_EQ(s.inventoryCounts, std::vector<std::int64_t>{4});
  EXPECT_EQ(s.inventoryWearSeconds, std::vector<std::int64_t>{-1});
}

// Without a stored version, slot 1 decides between 1 and 0. A stored version wins over that and is
// held to 1 at most: 3 becomes 1 although slot 1 is missing.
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
  // Item 2149 is refused on the hotbar, but its place stays as an empty entry; dropping it would
  // slide 9001 into slot 0. A stored list of two is not filled up to the default ten.
  ASSERT_EQ(s.hotbarItemIds.size(), 2u);
  EXPECT_FALSE(s.hotbarItemIds[0].has_value());
  EXPECT_EQ(s.hotbarItemIds[1], 9001);
}

// Unlike numbers out of range, these values are not repaired, as a default would hide the damage.
// An equipment id of 4.5 is refused, although hit points accept a fraction and cut it.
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
  // hitPoints would not come first alphabetically, so this also shows that SheetJson keeps keys in
  // the order they were written.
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
  // Index 0 is the default weapon, and an index outside the list, -1 or 12, falls back to it,
  // while 11 is still inside. A nullptr element means that slot 1 has no element entry.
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

// Sheets are compared and diffed as text by tools and people: the keys come
// in one fixed order, whichever optional ones a sheet holds.
TEST(SheetWriter, KeysComeInTheirFixedOrder) {
  // A new sheet key needs its place in this list: one that toJson writes but that is missing here
  // lands in keys and not in expected, and the test fails.
  const std::vector<std::string> order = {
      "hitPoints", "mana", "experience", "gridX", "gridY", "floorId", "gold", "activeInstance", "inventoryItemIds",
      "inventoryCounts", "inventoryWearSeconds", "inventoryUpgradeLevels", "inventoryMaterialTiers",
      "inventoryEnhanceLevels", "inventoryAttackElements", "inventoryAppliedShardClassIds", "equipmentItemIds",
      "equipmentCounts", "equipmentWearSeconds", "equipmentUpgradeLevels", "equipmentMaterialTiers",
      "equipmentEnhanceLevels", "equipmentAttackElements", "equipmentAppliedShardClassIds",
      "equipmentSlotSchemaVersion", "hotbarItemIds", "hotbarHealthPotionItemId", "hotbarManaPotionItemId",
      "storyChapter", "storyFlags", "playTimeSeconds", "outfits", "inventoryCrafted", "equipmentCrafted",
      "forgeCodex", "forgeSkins", "skillPoints", "soloStash", "combatSkills", "questLog", "hunterClassId",
      "hunterRankId", "capturedSummonCreatureId", "celebratedSpellUnlockIds", "cityMapRev", "monsterWorld",
      "xpMultiplier", "dropRateMultiplier", "difficulty", "discoveredTeleportStoneIds", "openedMapChests",
      "arenaLastMatchAt", "deathMarker", "activityStartedAtByGiver", "dezoduTaskStartTimes", "lastPlayerAttackAt",
      "lastPlayerKillAt", "passiveCooldownReadyAt", "pvpWeeklyKills", "coopTradeHolds", "coopStoredTrades"};
  CharacterWorldState s = CharacterWorldState::fresh({.xpMultiplier = 2, .difficulty = sim::GameDifficulty::easy});
  s.activeInstance = Json::object({{"instanceId", "i-1"}});
  s.inventoryItemIds = {12};
  s.inventoryCounts = {1};
  s.inventoryWearSeconds = {-1};
  s.inventoryUpgradeLevels = {0};
  s.inventoryMaterialTiers = {0};
  s.inventoryEnhanceLevels = {0};
  s.inventoryAttackElements = {std::nullopt};
  s.inventoryAppliedShardClassIds = {{9501}};
  s.inventoryCrafted = {Json::object({{"name", "Mira's blade"}})};
  s.forgeCodex = {10};
  s.forgeSkins = {4};
  s.outfits.sex = sim::CharacterSex::female;
  s.soloStash = sim::stashSnapshotToJson(sim::emptyAccountStash());
  s.questLog = Json::object({{"q1", Json::object()}});
  s.hunterClassId = "warden";
  s.celebratedSpellUnlockIds = {9001};
  s.discoveredTeleportStoneIds = {"stone-3"};
  const Json written = s.toJson();
  std::vector<std::string> keys;
  for (const auto& [key, value] : written.items()) keys.push_back(key);
  std::vector<std::string> expected;
  // Keys this sheet lacks are skipped, so the comparison tests relative order and not which
  // optional keys are present.
  for (const std::string& key : order) {
    if (written.contains(key)) expected.push_back(key);
  }
  EXPECT_EQ(keys, expected);
  // The sheet above holds the keys whose place is easiest to get wrong.
  for (const char* key : {"outfits", "inventoryCrafted", "forgeCodex", "soloStash", "questLog", "combatSkills"}) {
    EXPECT_TRUE(written.contains(key)) << key;
  }
}

// Sorting must work on a copy: the JSON is in ascending order while the state keeps its own, so
// writing a sheet does not change it.
TEST(SheetWriter, ForgeListsAreWrittenSortedAndKeptAsHeld) {
  CharacterWorldState s = CharacterWorldState::fresh();
  s.forgeCodex = {30, 10, 20};
  EXPECT_EQ(s.toJson()["forgeCodex"], Json::array({10, 20, 30}));
  EXPECT_EQ(s.forgeCodex, (std::vector<std::int64_t>{30, 10, 20}));
}

// Ten rows without shards write no key. One filled row brings back all ten, because a row is found
// by its index: written alone, row 3 would be read as row 0.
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

TEST(SheetReader, NeighbourRecordsAreKeptInTheFormTheirReadersWrite) {
  const auto utc = [](const char* text) { return sim::formatIsoTimestamp(*sim::parseIsoTimestamp(text)); };
  const CharacterWorldState s = read(R"({
    "gold": 40,
    "questLog": {"q1": {"accepted": true, "kills": 2, "junk": 1}, "q2": 5},
    "monsterWorld": {"pendingRespawns": [{"nodeKey": "n1", "remainingSeconds": 4}], "floorsCaptured": [100], "odd": 1},
    "deathMarker": {"floorId": 100, "tileX": 3.7, "tileY": 4, "expiresAtEpochMs": 99, "junk": true},
    "activityLastStartedAt": "2026-01-02T03:04:05Z",
    "activityStartedAtByGiver": {"dezodu": " 2026-02-01T00:00:00Z ", "someone": "soon", "other": 5},
    "dezoduTaskStartTimes": ["soon", " 2026-11-02T10:15:00Z", 7, ""],
    "passiveCooldownReadyAt": {"a": "2026-11-02T10:15:00+02:00", "b": "never", "c": 3},
    "soloStash": {"version": 3, "gold": 12, "tabs": [{"tabId": 0, "width": 1, "height": 1, "slots": [null]}], "x": 1}
  })");
  EXPECT_EQ(s.gold, 40);
  EXPECT_EQ(s.questLog, Json::parse(R"({"q1": {"accepted": true, "kills": 2}})"));
  ASSERT_TRUE(s.monsterWorld);
  EXPECT_FALSE(s.monsterWorld->contains("odd"));
  EXPECT_EQ((*s.monsterWorld)["pendingRespawns"], Json::parse(R"([{"nodeKey": "n1", "remainingSeconds": 4.0}])"));
  EXPECT_EQ(s.deathMarker, Json::parse(R"({"floorId": 100, "tileX": 3, "tileY": 4, "expiresAtEpochMs": 99})"));
  // The older single start counts for every giver; a giver's own time wins.
  const auto givers = sim::StoryDungeons::givers();
  ASSERT_FALSE(givers.empty());
  // A set, because dezodu must count once whether or not the giver list names it.
  std::set<std::string> keys{"dezodu"};
  for (const std::string_view giver : givers) keys.emplace(giver);
  // The exact size shows that nothing came from "someone", whose time cannot be parsed, or from
  // "other", which holds a number.
  EXPECT_EQ(s.activityStartedAtByGiver.size(), keys.size());
  EXPECT_EQ(s.activityStartedAtByGiver["dezodu"], utc("2026-02-01T00:00:00Z"));
  for (const std::string_view giver : givers) {
    if (giver != "dezodu") {
      EXPECT_EQ(s.activityStartedAtByGiver[std::string(giver)], utc("2026-01-02T03:04:05Z"));
    }
  }
  EXPECT_FALSE(s.activityStartedAtByGiver.contains("someone"));
  EXPECT_EQ(s.dezoduTaskStartTimes, Json::array({utc("2026-11-02T10:15:00Z")}));
  // The offset is resolved: 10:15 at +02:00 is 08:15 UTC. Entries b and c hold no time and
  // disappear.
  EXPECT_EQ(s.passiveCooldownReadyAt, Json({{"a", utc("2026-11-02T08:15:00Z")}}));
  ASSERT_TRUE(s.soloStash);
  EXPECT_FALSE(s.soloStash->contains("x"));
  EXPECT_EQ(sim::stashSnapshotFromJson(*s.soloStash).gold, 12);
}

// A bad record is dropped whole and the gold of 7 survives, where a wrong kind in gold itself
// would fail the read. Records are judged separately: in the last row the bad marker goes and the
// empty monster record stays.
TEST(SheetReader, AnUnreadableNeighbourRecordIsDroppedAndTheCharacterKept) {
  const struct {
    const char* sheet;
    bool monsters;
    bool marker;
  } cases[] = {
      {R"({"gold": 7, "monsterWorld": {"pendingRespawns": [{"nodeKey": 3}]}})", false, false},
      {R"({"gold": 7, "monsterWorld": {"live": "many"}})", false, false},
      {R"({"gold": 7, "monsterWorld": 3})", false, false},
      {R"({"gold": 7, "deathMarker": {"floorId": "x", "tileX": 1, "tileY": 2, "expiresAtEpochMs": 3}})", false, false},
      {R"({"gold": 7, "deathMarker": {"floorId": 1}})", false, false},
      {R"({"gold": 7, "deathMarker": 5, "monsterWorld": {}})", true, false},
  };
  for (const auto& c : cases) {
    const CharacterWorldState s = read(c.sheet);
    EXPECT_EQ(s.gold, 7) << c.sheet;
    EXPECT_EQ(s.monsterWorld.has_value(), c.monsters) << c.sheet;
    EXPECT_EQ(s.deathMarker.has_value(), c.marker) << c.sheet;
  }
  // A stash that cannot be read stays as stored: the solo stash refuses to
  // open it, where an empty one written in its place would lose its items.
  const CharacterWorldState kept =
      read(R"({"soloStash": {"version": "three", "tabs": [{"slots": [{"itemClassId": 5}]}]}})");
  EXPECT_EQ(kept.soloStash, Json::parse(R"({"version": "three", "tabs": [{"slots": [{"itemClassId": 5}]}]})"));
}

using sim::migrateLegacyCombatSkills;

// A bare number counts five to a level, rounded down: 12 is 2 levels and 350000 experience, 105 is
// 21 levels and 3675000, or 175000 a level in both. 4 makes no full level and leaves no entry.
// Values in the xp form keep their number and change only a retired name.
TEST(LegacyCombatSkills, BareValuesBecomeExperienceInClosedForm) {
  EXPECT_EQ(migrateLegacyCombatSkills(Json::parse(R"({"physicalDamage":12})")),
            Json::parse(R"({"bareHanded":{"xp":350000}})"));
  EXPECT_EQ(migrateLegacyCombatSkills(Json::parse(R"({"sword":105})"))["sword"]["xp"], 3675000);
  EXPECT_EQ(migrateLegacyCombatSkills(Json::parse(R"({"sword":4})")), Json::object());
  EXPECT_EQ(migrateLegacyCombatSkills(Json::parse(R"({"nonsense":40})")), Json::object());
  EXPECT_EQ(migrateLegacyCombatSkills(Json::parse(R"({"sword2h":10})")), Json::parse(R"({"sword2h":{"xp":350000}})"));
  EXPECT_EQ(migrateLegacyCombatSkills(Json::parse(R"({"energy":{"xp":5}})")), Json::parse(R"({"lightning":{"xp":5}})"));
}

TEST(LegacyCombatSkills, ASavedSheetReadsOldSkillsAsTheirExperience) {
  // Bare values and retired names are read as the server reads them: 12 is
  // level 2 of bare hands, not 12 experience, and energy is lightning.
  const CharacterWorldState s = read(R"({"combatSkills":{"physicalDamage":12,"energy":{"xp":900},"sword":{"xp":40}}})");
  EXPECT_EQ(s.combatSkills, Json::parse(R"({"bareHanded":{"xp":350000},"sword":{"xp":40},"lightning":{"xp":900}})"));
  // The current form reads back as it was written.
  EXPECT_EQ(read(s.toJson().dump().c_str()).combatSkills, s.combatSkills);
}

TEST(LegacyCombatSkills, AHugeValueNeitherHangsNorOverflows) {
  // 2^30 is 214,748,364 levels: a level-by-level sum would take seconds and
  // overflow; the closed form answers at once with a positive total.
  const Json out = migrateLegacyCombatSkills(Json::parse(R"({"axe":1e18, "club":1073741824})"));
  EXPECT_GT(out["axe"]["xp"].get<std::int64_t>(), 0);
  // 1e18 and 2^30 give the same total, so values this large meet one common ceiling.
  EXPECT_EQ(out["axe"], out["club"]);
}

}  // namespace
}  // namespace quill::client
