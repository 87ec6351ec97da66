/*
 * Checks the plain item records and the values computed from them: crafted stat rolls, the filter
 * for retired ids, the revision counter of a sheet, the migration of socket lists and the sell
 * prices. The first three suites work on bare values, while the last two run on the item catalog
 * fixture because they look up classes such as kSword. The migration test shares one Sink between
 * its calls, so their order matters: the first call uses up the only room in the bag.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "item_fixture.h"
#include "sim/forge/item_sell_value.h"
#include "sim/forge/salvage_rules.h"
#include "sim/items/crafted_item_data.h"
#include "sim/items/gear_rules.h"
#include "sim/items/item_instance_ids.h"
#include "sim/items/item_retirement.h"
#include "sim/items/sheet_revision.h"

namespace quill::sim::testing {
namespace {

using Json = nlohmann::ordered_json;

TEST(CraftedItemDataTest, StatPercentRollsAndRates) {
  // With roll and skin both 0 the percentage is 100, not 0, so a stat of 40 stays 40.
  CraftedItemData craft{"Edge", {}, 0, 0, 0};
  EXPECT_EQ(craft.statPercent(), 100);
  EXPECT_EQ(CraftedItemData::rolledStat(40, craft), 40);
  craft.roll = 110;
  craft.skin = 4;
  // Roll 110 with skin 4 comes to 140 percent: 10 becomes 14 and the rate 0.5 becomes 0.7.
  EXPECT_EQ(craft.statPercent(), 140);
  EXPECT_EQ(CraftedItemData::rolledStat(10, craft), 14);
  EXPECT_EQ(CraftedItemData::rolledStat(0, craft), 0) << "a value below 1 stays";
  EXPECT_EQ(CraftedItemData::rolledStat(1, CraftedItemData{"x", {}, 0, 80, 0}), 1) << "at least 1";
  EXPECT_EQ(CraftedItemData::rolledStat(5, std::nullopt), 5);
  EXPECT_EQ(CraftedItemData::rolledStat(3, CraftedItemData{"x", {}, 0, 90, 0}), 3) << "2.7 rounds to 3";
  EXPECT_DOUBLE_EQ(CraftedItemData::rolledRate(craft, 0.5), 0.7);
  EXPECT_EQ(craft.withPassive(7).passives, (std::vector<std::int64_t>{7}));
  // withPassive returns a changed copy, so the item it was called on still has no passives.
  EXPECT_TRUE(craft.passives.empty());
}

TEST(RetiredItemsTest, WithoutRetiredKeepsPositiveLiveIds) {
  // 1999 is retired, -2 and 0 are not positive, 7.9 is cut to 7, and the string "8" is skipped
  // rather than parsed.
  EXPECT_EQ(withoutRetired(Json::parse("[5, 1999, -2, 0, 7.9, \"8\"]")), (std::vector<std::int64_t>{5, 7}));
  EXPECT_EQ(withoutRetired(Json::parse("{}")), std::nullopt);
  EXPECT_EQ(RetiredItems::withoutRetired(Json::parse("[3999, 12]")), (std::vector<std::int64_t>{12}));
  EXPECT_TRUE(RetiredItems::isRetired(2999));
  EXPECT_FALSE(RetiredItems::isRetired(12));
}

TEST(SheetRevisionTest, ReadsAndBumpsTheCounter) {
  Json sheet = Json::object();
  EXPECT_EQ(sheetRevisionFrom(sheet), 0);
  EXPECT_EQ(bumpSheetRevision(sheet), 1);
  sheet["sheetRevision"] = 41.9;
  // The fraction is dropped before it can count: 41.9 bumps to 42, not 43.
  EXPECT_EQ(bumpSheetRevision(sheet), 42);
  EXPECT_EQ(sheet["sheetRevision"], 42);
  sheet["sheetRevision"] = "7";
  // A missing counter reads as 0, but one of the wrong type throws.
  EXPECT_THROW((void)sheetRevisionFrom(sheet), std::invalid_argument);
}

using RecordsCatalogTest = ItemCatalogTest;

TEST_F(RecordsCatalogTest, ExtraShardsMoveToTheBagOrStash) {
  struct Sink {
    int bagRoom = 1;
    std::vector<std::int64_t> bag, stash;
  };
  Sink sink;
  const auto toBag = [](void* c, std::int64_t id) {
    auto* s = static_cast<Sink*>(c);
    // The count drops on a refusal too, so once the bag is full it refuses in every later call on
    // this sink.
    if (s->bagRoom-- <= 0) return false;
    s->bag.push_back(id);
    return true;
  };
  const auto toStash = [](void*, std::int64_t) { return false; };
  // kSword keeps 9600 in its one socket. 9601 takes the bag's single place, and 9602, refused by
  // bag and stash, stays in the list instead of being lost.
  const auto out = CrystalSlotMigration::migratePiece({9600, 9599, 9601, 9602}, kSword, toBag, toStash, &sink);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, (std::vector<std::int64_t>{9600, 9602})) << "one socket; the marker goes; one shard finds no room";
  EXPECT_EQ(sink.bag, (std::vector<std::int64_t>{9601}));
  // nullopt means the list needs no change, unlike an empty list.
  EXPECT_EQ(CrystalSlotMigration::migratePiece({9600}, kSword, toBag, toStash, &sink), std::nullopt);
  EXPECT_EQ(CrystalSlotMigration::migratePiece({9599, 9600}, kUniqueNecklace, toBag, toStash, &sink), std::nullopt)
      << "a unique keeps its marker, and the shard with no room elsewhere stays after it: nothing changes";
  EXPECT_EQ(CrystalSlotMigration::migratePiece({9599, 9600}, kSword, toBag, toStash, &sink),
            (std::vector<std::int64_t>{9600}))
      << "a marker on an item that is no unique goes";
  const HeadlessInventoryEntry row = CrystalSlotMigration::crystalRow(9604);
  EXPECT_TRUE(ItemInstanceIds::hasValid(row.itemInstanceId));
  EXPECT_EQ(row.count, 1);
}

TEST_F(RecordsCatalogTest, SellValuesOfUnitsAndGear) {
  EXPECT_EQ(ItemSellValue::unit(8504), 500);
  EXPECT_EQ(ItemSellValue::unit(9602), 30000);
  EXPECT_EQ(ItemSellValue::unit(4242), 0);
  EXPECT_EQ(ItemSellValue::item(kSword), salvageGoldForGroup(3));
  // One socket price is 3375 + 10 = 3385, two make 6770, and half of that is 3385 on top of the
  // gear's own gold.
  EXPECT_EQ(ItemSellValue::item(kSword, std::nullopt, 0, {9601, 9601}), salvageGoldForGroup(3) + 3385)
      << "half of two socket prices of 15^3 + 10";
  EXPECT_EQ(ItemSellValue::item(kUniqueNecklace), salvageGoldForGroup(2, true));
  EXPECT_EQ(ItemSellValue::item(kRing), ItemSellValue::unit(kRing)) << "a plain ring is no salvageable gear";
}

}  // namespace
}  // namespace quill::sim::testing
