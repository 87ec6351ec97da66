// Gear atlas bands, the marked-cell table and its reading, the sprite pick
// and the numbering of designs that share a key; the weapon sheet regions.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sim/progression/gear_sprite_table.h"

namespace quill::sim {
namespace {

// Checks how a piece of gear finds its picture: cells are marked in a table under a key of kind,
// subclass and number, and GearSheetCells picks among them for an item, falling back to the item's
// own cell. The table in use is shared by the whole process and replaced through setCurrent. Cells
// are written as "row:column" and assigned in that order, but a GearCell holds the column first.
const GearSpriteKey kHelmetLight1{ItemKind::helmet, ArmorSubclass::light, 1};

class GearSpriteTableTest : public ::testing::Test {
 protected:
  // Puts an empty table back, so that marks set by one test cannot answer for another; the
  // fallback test needs a table without marks.
  void TearDown() override { GearSpriteTable::setCurrent({}); }
};

TEST_F(GearSpriteTableTest, ReadsOnlyWellFormedCellsGroupsAndKinds) {
  const auto table = GearSpriteTable::fromJsonString(R"({"version": 1, "atlases": {
    "helmet": {"light": {"1": ["12:7", "12", "12:7:1", "a:7", "-1:7", 5, "3:24"], "0": ["1:1"], "x": ["2:2"]},
               "plaid": {"1": ["4:4"]}},
    "legs": {"heavy": {"2": ["0:3"]}},
    "trousers": {"heavy": {"2": ["0:4"]}}}})");
  // Only "12:7" and "3:24" survive from the list. They come back ordered by row, not in the order
  // they were written.
  EXPECT_EQ(table.cellsFor(kHelmetLight1), (std::vector<GearCell>{{24, 3}, {7, 12}}));
  EXPECT_EQ(table.cellsFor({ItemKind::trousers, ArmorSubclass::heavy, 2}), (std::vector<GearCell>{{3, 0}}))
      << "\"legs\" means trousers; a \"trousers\" key is skipped";
  EXPECT_EQ(table.keys().size(), 2u);
  // Valid JSON of the wrong shape gives an empty table; only text that is not JSON throws.
  EXPECT_TRUE(GearSpriteTable::fromJsonString("[1, 2]").keys().empty());
  EXPECT_THROW((void)GearSpriteTable::fromJsonString("{"), nlohmann::json::exception);
}

TEST_F(GearSpriteTableTest, ACellBelongsToItsLastKeyAndTheCacheFollows) {
  GearSpriteTable table;
  const GearSpriteKey second{ItemKind::helmet, ArmorSubclass::light, 2};
  table.assign(kHelmetLight1, 4, 25);
  // This read matters: it lets the table cache the key's cells, which the next assign must then
  // bring up to date.
  ASSERT_EQ(table.cellsFor(kHelmetLight1).size(), 1u);
  table.assign(second, 4, 25);
  EXPECT_TRUE(table.cellsFor(kHelmetLight1).empty());
  EXPECT_EQ(table.cellsFor(second), (std::vector<GearCell>{{25, 4}}));
}

TEST_F(GearSpriteTableTest, WritesInTheFixedOrderAndReadsBack) {
  GearSpriteTable table;
  // Boots go in before the helmet and row 7 before row 2, so the output order cannot come from the
  // order of the calls.
  table.assign({ItemKind::boots, ArmorSubclass::heavy, 3}, 1, 2);
  table.assign(kHelmetLight1, 7, 23);
  table.assign(kHelmetLight1, 2, 24);
  const auto json = table.toJson();
  EXPECT_EQ(json.dump(), R"({"version":1,"atlases":{"helmet":{"light":{"1":["2:24","7:23"]}},)"
                         R"("boots":{"heavy":{"3":["1:2"]}}}})");
  EXPECT_EQ(GearSpriteTable::fromJson(json).toJson(), json);
}

TEST_F(GearSpriteTableTest, BandsOfTheBreastplates) {
  // The first band has three rows and the later ones five, so band 7 starts at 3 + 6 * 5 = 33. Row
  // 35 is therefore row 2 of its band, and row 1 carried into band 7 becomes 34.
  const GearAtlas atlas = *GearSheetCells::atlasFor(ItemKind::armor);
  for (std::int64_t row : {0, 1, 2}) EXPECT_EQ(atlas.bandForRow(row), 0) << row;
  for (std::int64_t row : {3, 7}) EXPECT_EQ(atlas.bandForRow(row), 1) << row;
  for (std::int64_t row : {33, 37}) EXPECT_EQ(atlas.bandForRow(row), 7) << row;
  EXPECT_EQ(atlas.rowInBand(35, 0), 2);
  EXPECT_EQ(atlas.rowInBand(37, 0), 2) << "clipped to the three-row band";
  EXPECT_EQ(atlas.rowInBand(1, 7), 34);
}

TEST_F(GearSpriteTableTest, MarkedCellsMoveIntoTheAskedBandAndVariantsWrap) {
  GearSpriteTable table;
  // Two designs, marked only in band 7 of the headgear (rows 42..47).
  table.assign(kHelmetLight1, 43, 23);
  table.assign(kHelmetLight1, 44, 24);
  GearSpriteTable::setCurrent(table);
  const auto pick = [](std::int64_t tier, std::int64_t variant) {
    return GearSheetCells::spriteFor(std::nullopt, 1, ItemKind::helmet, tier, std::nullopt, ArmorSubclass::light,
                                     false, variant);
  };
  const auto a = pick(2, 0);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->column, 23);
  EXPECT_EQ(a->row, 13) << "row 1 of band 2, which starts at 12";
  EXPECT_EQ(a->sheet, "atlases/headgear.png");
  EXPECT_EQ(pick(2, 1)->column, 24);
  // With two designs, index 3 leaves 3 % 2 = 1, the second one.
  EXPECT_EQ(pick(2, 3)->column, 24) << "wraps around";
  EXPECT_EQ(pick(2, -1)->column, 24) << "a negative index picks like its absolute value";
}

TEST_F(GearSpriteTableTest, FallbackUsesTheItemsOwnCellOnlyInItsSubclassColumns) {
  const auto own = GearSheetCells::spriteFor(3, 1, ItemKind::boots, 1, 0, ArmorSubclass::heavy, false, 0);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->column, 3);
  // The item's own row 0 comes back as 2, so a fallback cell is moved into the tier's band as
  // well.
  EXPECT_EQ(own->row, 2);
  EXPECT_FALSE(GearSheetCells::spriteFor(25, 1, ItemKind::boots, 1, 0, ArmorSubclass::heavy, false, 0))
      << "column 25 is a light column";
  EXPECT_FALSE(GearSheetCells::spriteFor(3, 1, ItemKind::ring, 1, 0, std::nullopt, false, 0));
  EXPECT_FALSE(GearSheetCells::spriteFor(3, 1, ItemKind::boots, 1, 16, std::nullopt, false, 0)) << "row past the atlas";
}

TEST_F(GearSpriteTableTest, WeaponSheetRegions) {
  const auto dagger = WeaponSheetCatalog::classify(13, 9);
  ASSERT_TRUE(dagger);
  EXPECT_EQ(dagger->family, WeaponFamily::dagger);
  EXPECT_FALSE(dagger->twoHanded);
  EXPECT_EQ(WeaponSheetCatalog::classify(22, 15)->family, WeaponFamily::club);
  EXPECT_TRUE(WeaponSheetCatalog::classify(22, 15)->twoHanded);
  // Cells outside the known weapon regions give no value rather than a default family.
  EXPECT_FALSE(WeaponSheetCatalog::classify(0, 20));
  EXPECT_FALSE(WeaponSheetCatalog::classify(24, 0));
}

}  // namespace
}  // namespace quill::sim
