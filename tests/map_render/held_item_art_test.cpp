/*
 * Checks which picture an item in the hand gets, from the choice of art key to the cutting of
 * sheet cells and the lookup by item id. The key choice is tested on small maps of letters, while
 * the other tests share one tile set built from the real data folder on first use. Because that
 * set keeps the cells it has cut, its cache outlives a single test. The last test also installs
 * the set for HeldItemArt's static lookups and must uninstall it again, or later tests would still
 * find it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "components/game/map/held_item_art.h"
#include "components/game/map/tile_set.h"
#include "components/game/bridge/solo_world.h"
#include "engine/cache/asset_bundle.h"
#include "engine/cache/images.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/qt/qt_engine_services.h"
#include "engine/sprite/sprite.h"
#include "imports/item_catalog.h"
#include "sim/items/item_class_lookups.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

// The tile set as the game view loads it: sheets, atlases and item art.
const std::shared_ptr<TileSet>& fullTiles() {
  // The static local runs the loader once, on the first call; later calls return the same set with
  // whatever cells are already cached.
  static std::shared_ptr<TileSet> tiles = [] {
    SoloWorld solo(dataFolder());  // loads the catalogs
    const auto bundle = std::make_shared<engine::FolderAssetBundle>(dataFolder());
    engine::Images images("assets/images/", bundle, std::make_shared<engine::QtImageDecoder>());
    // The callback captures the bundle by value, so its shared pointer stays valid in any copy of
    // the callback that outlasts this lambda.
    return TileSet::load(images, 2001, 2002,
                         [bundle](const std::string& path) { return bundle->load("assets/images/" + path); });
  }();
  return tiles;
}

const QImage& pixelsOf(const engine::Image& image) {
  // A cast to a reference throws std::bad_cast for another image type instead of giving null. The
  // result refers into the image, which must outlive it.
  return dynamic_cast<const engine::QtImage&>(image).image();
}

TEST(HeldItemArt, TheArtKeyIsTheSpriteIdThenTheItemIdItemArtBeforeTileArt) {
  using Art = std::map<std::int32_t, char>;
  struct Case {
    const char* name;
    Art items, tiles;
    std::int64_t itemId;
    std::optional<std::int64_t> spriteId;
    std::optional<char> expected;
  };
  // In the first row item 5 has sprite id 7 and all three entries exist, yet 'i' wins: items[7],
  // then tiles[7], then items[5], then tiles[5].
  const Case cases[] = {
      {"item art of the sprite id", {{7, 'i'}, {5, 'x'}}, {{7, 't'}}, 5, 7, 'i'},
      {"tile art of the sprite id", {{5, 'x'}}, {{7, 't'}}, 5, 7, 't'},
      {"the sprite id has no art: the item id's", {{5, 'x'}}, {}, 5, 7, 'x'},
      {"the item id's tile art last", {}, {{5, 'y'}}, 5, 7, 'y'},
      {"no sprite id: the item id", {{5, 'x'}}, {{7, 't'}}, 5, std::nullopt, 'x'},
      {"nothing anywhere", {{9, 'z'}}, {}, 5, 7, std::nullopt},
      {"the sprite id is the item id and has none", {}, {{9, 'z'}}, 5, 5, std::nullopt},
  };
  for (const Case& c : cases) {
    // Null means no art, so it becomes an empty optional that compares directly with the expected
    // letter.
    const char* found = TileSet::preferHeldItemArt(c.itemId, c.items, c.tiles, c.spriteId);
    EXPECT_EQ(found != nullptr ? std::optional<char>(*found) : std::nullopt, c.expected) << c.name;
  }
}

TEST(HeldItemArt, SheetCellsAreCutOncePerTierAndNeverOutsideTheSheet) {
  const TileSet& tiles = *fullTiles();
  ASSERT_TRUE(tiles.weapons.isReady());
  // Arguments are column, tier, row, but the key ends in row, then column. Tier -3 falls back to
  // the wood sheet and tier 12 to emerald.
  EXPECT_EQ(WeaponSheetSprites::tileKey(2, -3, 1), "weapons/sheets/wood-weapons.png:1:2");
  EXPECT_EQ(WeaponSheetSprites::tileKey(2, 12, 1), "weapons/sheets/emerald-weapons.png:1:2");
  const std::shared_ptr<engine::Image> steel = tiles.weapons.heldImage(0, 3, 0);
  ASSERT_NE(steel, nullptr);
  EXPECT_EQ(steel->width(), 16);
  EXPECT_EQ(steel->height(), 16);
  EXPECT_EQ(tiles.weapons.heldImage(0, 3, 0), steel) << "a cell is cut once and kept";
  EXPECT_EQ(tiles.weapons.tileSprite(0, 3, 0)->image(), steel);
  const std::shared_ptr<engine::Image> wood = tiles.weapons.heldImage(0, 0, 0);
  ASSERT_NE(wood, nullptr);
  EXPECT_NE(pixelsOf(*wood), pixelsOf(*steel)) << "each tier has its own sheet";
  // Counted after the valid cuts and compared relatively, since the shared set may already hold
  // cells from elsewhere.
  const std::size_t kept = tiles.weapons.heldImageCount();
  EXPECT_EQ(tiles.weapons.heldImage(10000, 3, 0), nullptr);
  EXPECT_EQ(tiles.weapons.heldImage(0, 3, -1), nullptr);
  EXPECT_EQ(tiles.weapons.heldImageCount(), kept) << "a cell outside its sheet is not kept";
}

TEST(HeldItemArt, AHandHoldsASheetWeaponInItsForgedTiersLookAndOtherItemsInTheirOwnArt) {
  const std::shared_ptr<TileSet>& tiles = fullTiles();
  HeldItemArt::install(tiles);
  // A sheet weapon forged above wood, so the tier shows.
  const sim::ItemData* weapon = nullptr;
  for (const auto& [id, item] : sim::ItemImport::importedItems()) {
    // Tier 0 is excluded because the pixel comparison below uses tier 0 as the contrasting look.
    if (item.usesWeaponSheet() && sim::GearTiers::forgedTier(id) > 0) {
      weapon = &item;
      break;
    }
  }
  ASSERT_NE(weapon, nullptr) << "the pack has tiered sheet weapons";
  const auto tier = static_cast<int>(sim::GearTiers::forgedTier(weapon->id));
  const auto column = static_cast<int>(*weapon->resolvedWeaponSheetCol());
  const auto row = static_cast<int>(*weapon->resolvedWeaponSheetRow());
  const std::shared_ptr<engine::Image> held = HeldItemArt::imageFor(weapon->id);
  ASSERT_NE(held, nullptr);
  // Equal pointers, not just equal pixels: the lookup by id ends at the same cached cell as the
  // direct call.
  EXPECT_EQ(held, tiles->weapons.heldImage(column, tier, row));
  EXPECT_NE(pixelsOf(*held), pixelsOf(*tiles->weapons.heldImage(column, 0, row))) << weapon->id;

  // The axe of the dungeon sheet: its tileset cell, cut to a picture of its own.
  const std::shared_ptr<engine::Image> axe = HeldItemArt::imageFor(342);
  ASSERT_NE(axe, nullptr);
  EXPECT_EQ(axe->width(), 16);
  EXPECT_EQ(axe->height(), 16);
  EXPECT_EQ(HeldItemArt::imageFor(342), axe);
  EXPECT_EQ(HeldItemArt::imageFor(987654321), nullptr) << "no item, no art";

  // Another world's tile set stays when an older one goes.
  HeldItemArt::uninstall(nullptr);
  EXPECT_NE(HeldItemArt::imageFor(342), nullptr);
  HeldItemArt::uninstall(tiles.get());
  EXPECT_EQ(HeldItemArt::imageFor(weapon->id), nullptr);
}

}  // namespace
}  // namespace quill::client
