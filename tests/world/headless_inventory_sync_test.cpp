/*
 * Checks how items in a character sheet's JSON become bag and gear entries and are written back,
 * and does the same for the record that opens an instance. A sheet can hold items as rows, or in
 * older parallel fields matched by index or slot. The readers prefer rows, fill what a row lacks
 * from the older fields, skip unusable rows and throw RecordFormatError on wrong types. The writer
 * emits both shapes, so either one alone must give the same items back.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sim/items/item_class_lookups.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_inventory_sync.h"
#include "sim/world/net_instance_open.h"
#include "sim/world/record_json.h"

namespace quill::sim {
namespace {

using Json = nlohmann::ordered_json;

Json parse(const char* text) {
  return Json::parse(text);
}

TEST(HeadlessInventorySync, BagRowsTable) {
  struct Case {
    const char* sheet;
    std::vector<std::pair<std::int64_t, std::int64_t>> classAndCount;
  };
  // Class 8534 is read as 8505 at two for one: a count of 3 gives 6, and the null count in the
  // older fields stands for 1 and gives 2. Class 2150 does not stay in the bag, a missing count
  // means 1, and rows that are no object or have id 0 or count 0 are dropped.
  const std::vector<Case> cases = {
      {R"({"inventory": [{"itemClassId": 8534, "count": 3}]})", {{8505, 6}}},
      {R"({"inventory": [{"itemClassId": 2150}]})", {}},
      {R"({"inventory": [{"itemClassId": 342}, "junk", {"itemClassId": 0}, {"itemClassId": 342, "count": 0}]})",
       {{342, 1}}},
      // "inventory" present but no list: an empty bag, whatever legacy fields say.
      {R"({"inventory": {}, "inventoryItemIds": [342]})", {}},
      {R"({"inventoryItemIds": [342, 8534], "inventoryCounts": [4, null]})", {{342, 4}, {8505, 2}}},
      {R"({})", {}},
  };
  for (const Case& c : cases) {
    const auto bag = inventoryFromSheet(parse(c.sheet));
    std::vector<std::pair<std::int64_t, std::int64_t>> got;
    for (const auto& e : bag) got.emplace_back(e.itemClassId, e.count);
    EXPECT_EQ(got, c.classAndCount) << c.sheet;
  }
}

TEST(HeadlessInventorySync, RowValuesAreCheckedAndCleaned) {
  const auto bag = inventoryFromSheet(parse(R"({"inventory": [
      {"itemClassId": 8725, "wearRemainingSeconds": -1, "appliedShardClassIds": [0, 12, -4, 5.0], "materialTier": 7,
       "boundPlayerName": "ann"},
      {"itemClassId": 342}],
    "inventoryAttackElements": [null, "fire"]})"));
  ASSERT_EQ(bag.size(), 2u);
  EXPECT_FALSE(bag[0].wearRemainingSeconds.has_value());
  // Ids of zero or below are dropped and the order is kept; 5.0 is a whole number, so it passes as
  // 5.
  EXPECT_EQ(bag[0].appliedShardClassIds, (std::vector<std::int64_t>{12, 5}));
  // The tier is the class's own; an edited row cannot raise it.
  EXPECT_EQ(bag[0].materialTier, GearTiers::forgedTier(8725));
  EXPECT_NE(bag[0].materialTier, 7);
  // A bound name without an account id beside it is not kept, and no account id is written back.
  EXPECT_FALSE(bag[0].boundPlayerName.has_value());
  EXPECT_FALSE(inventoryEntryToSheet(bag[0]).contains("boundAccountId"));
  // The older list is matched by index: its null belongs to the first row and fire to the second.
  EXPECT_EQ(bag[1].attackElement, std::optional<std::string>("fire"));

  // An id given as text is an error, not a row to skip like the junk in the table above.
  EXPECT_THROW((void)inventoryFromSheet(parse(R"({"inventory": [{"itemClassId": "342"}]})")), RecordFormatError);
  EXPECT_THROW((void)inventoryFromSheet(parse(R"({"inventoryItemIds": ["342"]})")), RecordFormatError);
  EXPECT_THROW((void)equipmentFromSheet(parse(R"({"equipment": {"1": {"itemClassId": 342}},
                                                  "equipmentAttackElements": [1]})")),
               RecordFormatError);
}

TEST(HeadlessInventorySync, GearRowsKeepCoinsAndTakeLegacyValuesTheRowsLack) {
  // Slot keys must be numbers and rows must be objects, so x and 5 drop out and slots 3 and 4
  // remain. Slot 3 keeps class 2150, which a bag would drop; slot 4 takes its element and wear
  // from the older maps under its key.
  const auto gear = equipmentFromSheet(parse(R"({"equipment": {"3": {"itemClassId": 2150}, "x": {"itemClassId": 342},
      "4": {"itemClassId": 342}, "5": 7},
    "equipmentAttackElements": {"4": "ice"}, "equipmentWearSeconds": {"4": 30}})"));
  ASSERT_EQ(gear.size(), 2u);
  EXPECT_EQ(gear.at(3).itemClassId, 2150);
  EXPECT_EQ(gear.at(4).attackElement, std::optional<std::string>("ice"));
  EXPECT_EQ(gear.at(4).wearRemainingSeconds, std::optional<double>(30));

  EXPECT_TRUE(equipmentFromSheet(parse(R"({"equipmentItemIds": {"3": null}})")).empty());
  const auto legacy = equipmentFromSheet(parse(R"({"equipmentItemIds": {"2": 342}, "equipmentCounts": {"2": 1},
      "equipmentAppliedShardClassIds": {"2": [9]}})"));
  ASSERT_EQ(legacy.size(), 1u);
  EXPECT_EQ(legacy.at(2).appliedShardClassIds, (std::vector<std::int64_t>{9}));
}

TEST(HeadlessInventorySync, WritesRowsAndLegacyFieldsThatReadBackTheSame) {
  HeadlessInventoryEntry sword;
  sword.itemClassId = 342;
  sword.enhanceLevel = 2;
  sword.materialTier = GearTiers::forgedTier(342);
  sword.attackElement = "fire";
  sword.appliedShardClassIds = {12};
  sword.itemInstanceId = "itm_" + std::string(31, 'a');
  HeadlessInventoryEntry arrows;
  arrows.itemClassId = 342;
  arrows.count = 1;
  arrows.materialTier = GearTiers::forgedTier(342);
  const std::vector<HeadlessInventoryEntry> bag = {sword, arrows};
  const GearMap gear = {{0, sword}, {10, arrows}};

  EXPECT_FALSE(inventoryEntryToSheet(sword).contains("itemInstanceId"));
  Json sheet = Json::object();
  writeInventoryToSheet(sheet, bag, gear);
  EXPECT_EQ(sheet["equipment"].begin().key(), "0");
  EXPECT_EQ(sheet["inventoryItemIds"], Json::parse("[342, 342]"));
  EXPECT_EQ(sheet["equipmentAttackElements"], Json::parse(R"({"0": "fire"})"));
  // The entry without an element writes null to hold its place; otherwise later elements would
  // shift onto the wrong index.
  EXPECT_EQ(sheet["inventoryAttackElements"], Json::parse(R"(["fire", null])"));

  auto readBag = inventoryFromSheet(sheet);
  ASSERT_EQ(readBag.size(), 2u);
  EXPECT_EQ(readBag[0].enhanceLevel, 2);
  EXPECT_EQ(readBag[0].appliedShardClassIds, sword.appliedShardClassIds);
  // Only the legacy fields left: the same bag and gear.
  sheet.erase("inventory");
  sheet.erase("equipment");
  readBag = inventoryFromSheet(sheet);
  ASSERT_EQ(readBag.size(), 2u);
  EXPECT_EQ(readBag[0].attackElement, sword.attackElement);
  const GearMap readGear = equipmentFromSheet(sheet);
  ASSERT_EQ(readGear.size(), 2u);
  EXPECT_EQ(readGear.at(0).attackElement, sword.attackElement);
  EXPECT_EQ(readGear.at(10).itemClassId, 342);

  HeadlessActor actor("a", 101, 0, 0);
  replaceActorInventory(actor, bag);
  actor.equipment = gear;
  const Json payload = snapshotActorInventoryPayload(actor);
  EXPECT_EQ(payload["inventory"].size(), 2u);
  EXPECT_EQ(payload["equipment"].size(), 2u);
}

TEST(NetInstanceOpen, AnEmptyObjectReadsAsTheDefaultsAndWritesOnlyTheFixedKeys) {
  const NetInstanceOpen r = NetInstanceOpen::fromJson(Json::object());
  EXPECT_EQ(r, NetInstanceOpen{});
  EXPECT_EQ(r.cityFloorId, 100);
  EXPECT_EQ(r.cityX, 12);
  EXPECT_EQ(r.cityY, 14);
  EXPECT_EQ(r.toJson().dump(), R"({"classId":"","seed":0,"cityFloorId":100,"cityX":12,"cityY":14})");

  NetInstanceOpen full;
  full.classId = "crypt";
  full.seed = 77;
  full.instanceId = "crypt-77";
  full.floorIds = {-1001, -1002};
  full.levelCount = 4;
  full.bossKilled = true;
  full.bossFightStarted = true;
  full.playersInside = 2;
  full.maxCapacity = 6;
  full.timeoutRemainingSeconds = 12.5;
  EXPECT_EQ(NetInstanceOpen::fromJson(full.toJson()), full);
  // 3, 5 and 0 are the values toJson leaves out; the 4, 6 and 2 above differ from them, so the
  // round trip covers these keys too.
  full.levelCount = 3;
  full.maxCapacity = 5;
  full.playersInside = 0;
  const Json j = full.toJson();
  EXPECT_FALSE(j.contains("levelCount"));
  EXPECT_FALSE(j.contains("maxCapacity"));
  EXPECT_FALSE(j.contains("playersInside"));

  // Fractions are cut toward zero: -1001.9 becomes -1001, where rounding down would give -1002.
  // The fractional seed and the null cityX do not throw.
  EXPECT_EQ(NetInstanceOpen::fromJson(Json::parse(R"({"floorIds": [-1001.9], "seed": 3.7, "cityX": null})")).floorIds,
            (std::vector<std::int64_t>{-1001}));
  // A wrong type is refused even where it could be converted: 1 is not taken as a bool, nor a lone
  // number as a list.
  for (const char* bad :
       {R"({"classId": 5})", R"({"floorIds": ["a"]})", R"({"floorIds": 3})", R"({"bossKilled": 1})", R"([1])"}) {
    EXPECT_THROW((void)NetInstanceOpen::fromJson(Json::parse(bad)), RecordFormatError) << bad;
  }
}

}  // namespace
}  // namespace quill::sim
