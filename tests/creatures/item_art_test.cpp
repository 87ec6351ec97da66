// What an item lying on the ground is drawn as: a sheet weapon from the
// sheet of its own material tier (as a hand holds it), a body piece from its
// gear atlas cell in the band of its tier, every other item, and a crafted look, from the pack's
// icon of its class; ids the catalog does not know load no file.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "components/game/items/ground_loot_layer.h"
#include "components/game/items/item.h"
#include "components/game/map/held_item_art.h"
#include "components/game/map/tile_set.h"
#include "components/game/bridge/solo_world.h"
#include "engine/cache/asset_bundle.h"
#include "engine/cache/images.h"
#include "engine/game/quarry.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/qt/qt_engine_services.h"
#include "engine/rendering/recording_canvas.h"
#include "engine/text/text_paint.h"
#include "engine/sprite/sprite.h"
#include "imports/item_catalog.h"
#include "sim/items/item_class_lookups.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

std::size_t imageDraws(const engine::RecordingCanvas& canvas) {
  std::size_t n = 0;
  for (const auto& c : canvas.commands()) n += c.op == engine::RecordingCanvas::Op::drawImageRect ? 1 : 0;
  return n;
}

class ItemArtTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    engine::installQtEngineServices(dataFolder());
    const SoloWorld loads(dataFolder());
    const auto bundle = std::make_shared<engine::FolderAssetBundle>(dataFolder());
    engine::Images images("assets/images/", bundle, std::make_shared<engine::QtImageDecoder>());
    tiles() = TileSet::load(images, 2001, 2002,
                            [bundle](const std::string& path) { return bundle->load("assets/images/" + path); });
  }
  static void TearDownTestSuite() {
    HeldItemArt::uninstall(tiles().get());
    tiles().reset();
    // The program's later tests lay text out with no Qt application, which
    // the Qt text layout needs.
    engine::Quarry::install({.textLayout = std::make_shared<engine::BasicTextLayoutEngine>()});
  }
  void SetUp() override { HeldItemArt::install(tiles()); }

  static std::shared_ptr<TileSet>& tiles() {
    static std::shared_ptr<TileSet> set;
    return set;
  }
  // The art once an icon asked for on the first look has loaded.
  static ItemGroundArt settledArt(const Item& item) {
    (void)item.groundArt();
    return item.groundArt();
  }
  template <class Pred>
  [[nodiscard]] static const sim::ItemData* find(Pred pred) {
    for (const auto& [id, item] : sim::ItemImport::importedItems()) {
      if (pred(item)) return &item;
    }
    return nullptr;
  }
};

TEST_F(ItemArtTest, ASheetWeaponLiesInTheLookOfItsOwnMaterialTier) {
  const sim::ItemData* def = find([](const sim::ItemData& d) { return d.usesWeaponSheet(); });
  ASSERT_NE(def, nullptr) << "the pack has sheet weapons";
  const auto column = static_cast<int>(*def->resolvedWeaponSheetCol());
  const auto row = static_cast<int>(*def->resolvedWeaponSheetRow());
  std::unique_ptr<Item> weapon = ItemFactory::create(def->id, true);
  struct Case {
    std::int64_t tier;
    int sheet;
  };
  // Tiers outside the eight sheets take the nearest one.
  for (const Case c : {Case{0, 0}, Case{3, 3}, Case{7, 7}, Case{-2, 0}, Case{12, 7}}) {
    weapon->materialTier = c.tier;
    const ItemGroundArt art = weapon->groundArt();
    ASSERT_EQ(art.source, ItemArtSource::weaponSheet) << c.tier;
    EXPECT_EQ(art.image, tiles()->weapons.tileSprite(column, c.sheet, row)->image().get()) << c.tier;
  }
  // The same picture the hand holds for the class's own forged tier.
  weapon->materialTier = sim::GearTiers::forgedTier(def->id);
  EXPECT_EQ(weapon->groundArt().image, HeldItemArt::imageFor(def->id).get());
  // A crafted look does not change what lies on the ground.
  weapon->craftLook = 7001;
  EXPECT_EQ(weapon->groundArt().source, ItemArtSource::weaponSheet);

  engine::RecordingCanvas canvas;
  weapon->render(canvas);
  ASSERT_EQ(imageDraws(canvas), 1u);
}

TEST_F(ItemArtTest, ABodyPieceLiesAsItsAtlasCellAndACraftedLookAsThatLook) {
  const sim::ItemData* helmet =
      find([](const sim::ItemData& d) { return d.kind == sim::ItemKind::helmet && d.usesArmorSheet() && !d.unused; });
  ASSERT_NE(helmet, nullptr);
  std::unique_ptr<Item> item = ItemFactory::create(helmet->id, true);
  const auto cellOf = [&](std::int64_t id, std::int64_t tier) {
    const std::optional<sim::GearSpriteCell> cell = sim::ItemImport::byId(id)->armorSpriteAt(tier);
    EXPECT_TRUE(cell.has_value()) << id << " tier " << tier;
    return cell ? tiles()->armor.cellSprite(cell->sheet, static_cast<int>(cell->column), static_cast<int>(cell->row),
                                            static_cast<int>(cell->cellSize))
                : nullptr;
  };
  item->materialTier = 0;
  ItemGroundArt art = settledArt(*item);
  ASSERT_EQ(art.source, ItemArtSource::armorAtlas);
  ASSERT_NE(cellOf(helmet->id, 0), nullptr);
  EXPECT_EQ(art.image, cellOf(helmet->id, 0)->image().get());
  // Each material tier lies in its own band of the atlas.
  item->materialTier = 5;
  const ItemGroundArt tiered = settledArt(*item);
  ASSERT_EQ(tiered.source, ItemArtSource::armorAtlas);
  EXPECT_EQ(tiered.image, cellOf(helmet->id, 5)->image().get());
  EXPECT_NE(dynamic_cast<const engine::QtImage&>(*tiered.image).image(),
            dynamic_cast<const engine::QtImage&>(*art.image).image());
  item->materialTier = 0;

  // A look of the looks file is drawn as that look: it has no atlas cell
  // of its own (looks are never worn as themselves), so its icon shows.
  const sim::ItemData* look = sim::ItemImport::byId(7001);
  ASSERT_NE(look, nullptr);
  item->craftLook = 7001;
  art = settledArt(*item);
  ASSERT_EQ(art.source, ItemArtSource::classIcon);
  EXPECT_EQ(art.image, engine::Quarry::images().fromCache(itemIconPath(7001)).get());
  // A look of 0 is no look.
  item->craftLook = 0;
  EXPECT_EQ(settledArt(*item).image, cellOf(helmet->id, 0)->image().get());
}

TEST_F(ItemArtTest, EveryItemOfThePackLiesOnTheGroundAsItself) {
  std::size_t checked = 0;
  for (const auto& [id, def] : sim::ItemImport::importedItems()) {
    // The factory test's own records (990101 on) are no part of the pack.
    if (def.retired || id >= 990'000) continue;
    std::unique_ptr<Item> item = ItemFactory::create(id, true);
    const ItemGroundArt art = settledArt(*item);
    ASSERT_NE(art.image, nullptr) << id << " " << def.name;
    EXPECT_GT(art.sourceRect.width(), 0) << id;
    if (def.usesWeaponSheet()) {
      EXPECT_EQ(art.source, ItemArtSource::weaponSheet) << id;
    } else if (def.usesArmorSheet()) {
      EXPECT_EQ(art.source, ItemArtSource::armorAtlas) << id;
    } else {
      // Its own icon, never a floor cell that shares its id.
      EXPECT_EQ(art.source, ItemArtSource::classIcon) << id;
      EXPECT_EQ(art.image, engine::Quarry::images().fromCache(itemIconPath(item->artClassId())).get()) << id;
    }
    ++checked;
  }
  EXPECT_GT(checked, 100u);
}

TEST_F(ItemArtTest, AClassTheCatalogDoesNotKnowLoadsNoFileAndDrawsNothing) {
  for (std::int64_t id = 987'650'000; id < 987'650'050; ++id) {
    std::unique_ptr<Item> item = ItemFactory::create(id, true);
    EXPECT_EQ(settledArt(*item).source, ItemArtSource::none) << id;
    engine::RecordingCanvas canvas;
    item->render(canvas);
    EXPECT_EQ(imageDraws(canvas), 0u);
    EXPECT_FALSE(engine::Quarry::images().containsKey(itemIconPath(id))) << "no cache entry for a made-up id";
  }
  // Without a tile set the pack's icons still show.
  HeldItemArt::uninstall(tiles().get());
  std::unique_ptr<Item> potion = ItemFactory::create(288, true);
  EXPECT_EQ(settledArt(*potion).source, ItemArtSource::classIcon);
}

}  // namespace
}  // namespace quill::client
