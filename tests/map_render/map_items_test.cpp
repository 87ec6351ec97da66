// What lies on the map's items layer, what the map is asked to take off it,
// and what the bound floor's own grids hand to those who write into them.
#include <gtest/gtest.h>

#include <QImage>
#include <memory>

#include "components/game/lighting/darkness_compositor.h"
#include "components/game/map/game_map.h"
#include "components/game/map/tile_set.h"
#include "components/game/map/world_manager.h"
#include "engine/cache/asset_bundle.h"
#include "engine/cache/images.h"
#include "engine/qt/qt_engine_services.h"
#include "imports/item_catalog.h"
#include "sim/map/floor_map.h"
#include "sim/map/tile_collision.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

const std::shared_ptr<TileSet>& committedTiles() {
  static std::shared_ptr<TileSet> tiles = [] {
    engine::Images images("assets/images/", std::make_shared<engine::FolderAssetBundle>(dataFolder()),
                          std::make_shared<engine::QtImageDecoder>());
    return TileSet::load(images);
  }();
  return tiles;
}

sim::TileMatrix grid(std::int32_t w, std::int32_t h, std::int32_t value = 0) {
  return sim::TileMatrix(static_cast<std::size_t>(h), sim::TileRow(static_cast<std::size_t>(w), value));
}

constexpr std::int32_t kNecklace = 531;
constexpr std::int32_t kCrystal = 9600;
constexpr std::int32_t kChest = 854;

// One floor of grass with a few things in its items layer, shown by a game
// map whose ground items a world manager keeps.
struct ShownFloor {
  sim::CachedFloorMap map;
  engine::QtRasterBackend raster;
  std::shared_ptr<Sfx> sfx = std::make_shared<Sfx>();
  std::unique_ptr<GameMap> gameMap;
  std::unique_ptr<WorldManager> manager;

  explicit ShownFloor(bool withItems = true) {
    map.width = map.height = 16;
    map.layers["ground"] = grid(16, 16, 3922);
    map.layers["obstacles"] = grid(16, 16);
    if (withItems) {
      sim::TileMatrix items = grid(16, 16);
      items[2][2] = kNecklace;
      items[4][4] = kCrystal;
      items[5][5] = kChest;
      items[7][7] = 6109;    // the stash: the map's own
      items[8][8] = 424242;  // no item of the catalog
      map.layers["items"] = items;
    }
    gameMap = std::make_unique<GameMap>(
        committedTiles(), raster, sim::TileCollision::instance(),
        GameMapSources{.floorId = [] { return 100; }, .mapFor = [this](std::int64_t) { return &map; }});
    gameMap->syncFloor();
    manager = std::make_unique<WorldManager>(
        sfx, WorldManager::Sources{.viewedFloorId = [] { return std::optional<std::int64_t>(100); },
                                   .mapFor = [this](std::int64_t) { return &map; }});
    manager->gameMap = gameMap.get();
  }

  [[nodiscard]] std::int32_t shownItem(std::int32_t x, std::int32_t y) {
    return gameMap->getMapLayer("items").valueAt(x, y);
  }
};

engine::Vector2 on(std::int32_t x, std::int32_t y) {
  return engine::Vector2(x * 16.0 + 5, y * 16.0 + 9);
}

TEST(GameMap, RemovingAnItemClearsItsOwnEntryOnlyAndNeverTheSharedMap) {
  ShownFloor f;
  GroundItem necklace{.classId = kNecklace, .position = on(2, 2), .onTheGround = true};
  EXPECT_TRUE(f.gameMap->removeItem(necklace));
  EXPECT_FALSE(necklace.onTheGround);
  EXPECT_EQ(f.shownItem(2, 2), 0);
  // The map other holders share (the simulation's among them) keeps it.
  EXPECT_EQ(f.map.layers["items"][2][2], kNecklace);
  // An item whose tile shows another id leaves the tile, and is off the map all the same.
  GroundItem stray{.classId = kNecklace, .position = on(4, 4), .onTheGround = true};
  EXPECT_TRUE(f.gameMap->removeItem(stray));
  EXPECT_FALSE(stray.onTheGround);
  EXPECT_EQ(f.shownItem(4, 4), kCrystal);
  // Off the map's grid nothing is written.
  GroundItem outside{.classId = kCrystal, .position = on(40, -3), .onTheGround = true};
  EXPECT_TRUE(f.gameMap->removeItem(outside));
  EXPECT_FALSE(outside.onTheGround);
}

TEST(GameMap, AFloorWithoutItemsLayerRefusesToRemoveAndUnknownLayersAreEmpty) {
  ShownFloor f(false);
  GroundItem necklace{.classId = kNecklace, .position = on(2, 2), .onTheGround = true};
  EXPECT_FALSE(f.gameMap->removeItem(necklace));
  EXPECT_FALSE(necklace.onTheGround);
  const MapLayer none = f.gameMap->getMapLayer("clouds");
  EXPECT_EQ(none.width(), 0);
  EXPECT_EQ(none.height(), 1);
  EXPECT_FALSE(none.inBounds(0, 0));
}

TEST(GameMap, PrewarmingRecordsTheLandingBeforeTheViewGetsThere) {
  sim::CachedFloorMap big;
  big.width = big.height = 160;
  big.layers["ground"] = grid(160, 160, 3922);
  big.layers["obstacles"] = grid(160, 160);
  for (int x = 0; x < 160; x += 3) big.layers["obstacles"][120][x] = 4030;
  engine::QtRasterBackend raster;
  GameMap map(committedTiles(), raster, sim::TileCollision::instance(),
              GameMapSources{.floorId = [] { return 9; }, .mapFor = [&](std::int64_t) { return &big; }});
  map.syncFloor();
  map.prepareForRender(engine::Rect::fromLTWH(0, 0, 320, 180), 1);
  const std::size_t before = map.runtime()->pictureCount();
  const int work = map.prewarmAroundTile(120, 120, 1);
  // More than a frame's budget of six, at most the prewarm's 48.
  EXPECT_GT(work, 6);
  EXPECT_LE(work, 48);
  EXPECT_GT(map.runtime()->pictureCount(), before + 6);
  // The corner of a map: the 41 x 41 tiles are cut at its edges.
  EXPECT_GT(map.prewarmAroundTile(0, 0, 1), 0);
}

TEST(GameMap, WhatIsWrittenOverAHoleHidesTheFloorBelowAndMarkersDoNot) {
  sim::CachedFloorMap upper;
  upper.width = upper.height = 24;
  upper.layers["ground"] = grid(24, 24, 3922);
  upper.layers["obstacles"] = grid(24, 24);
  for (int y = 8; y < 12; ++y) {
    for (int x = 8; x < 12; ++x) upper.layers["ground"][y][x] = 0;
  }
  sim::CachedFloorMap lower;
  lower.width = lower.height = 24;
  lower.layers["ground"] = grid(24, 24, 3906);
  lower.layers["obstacles"] = grid(24, 24);
  std::int64_t viewed = 2;
  engine::QtRasterBackend raster;
  GameMap map(committedTiles(), raster, sim::TileCollision::instance(),
              GameMapSources{.floorId = [&] { return viewed; },
                             .mapFor = [&](std::int64_t f) { return f == 2 ? &upper : &lower; },
                             .lowerFloorIds =
                                 [](std::int64_t f) {
                                   return f == 2 ? std::vector<std::int64_t>{1} : std::vector<std::int64_t>{};
                                 }});
  map.syncFloor();
  const engine::Rect view = engine::Rect::fromLTWH(0, 0, 384, 384);
  map.prepareForRender(view, 1);
  const std::size_t holes = map.revealedTileCount(1);
  ASSERT_EQ(holes, 16u);
  MapLayer obstacles = map.getMapLayer("obstacles");
  // A hidden marker (a magic wall) is still see-through.
  obstacles.writeAt(8, 8, -5);
  map.prepareForRender(view, 1);
  EXPECT_EQ(map.revealedTileCount(1), holes);
  // A chest over the hole covers it; taking it away opens the hole again.
  obstacles.writeAt(9, 9, kChest);
  map.prepareForRender(view, 1);
  EXPECT_EQ(map.revealedTileCount(1), holes - 1);
  EXPECT_FALSE(map.revealsLowerFloorAt(1, 9, 9));
  obstacles.writeAt(9, 9, 0);
  map.prepareForRender(view, 1);
  EXPECT_EQ(map.revealedTileCount(1), holes);
  // The shared map never saw any of it.
  EXPECT_EQ(upper.layers["obstacles"][9][9], 0);
}

TEST(WorldManager, ItemsOfTheMapLieOnTheGroundAndChestsStandOnTheirTiles) {
  sim::ItemImport::load();
  ASSERT_NE(sim::ItemImport::byId(kChest), nullptr);
  ShownFloor f;
  f.manager->reloadItemsFromMap();
  const std::shared_ptr<GroundItem> necklace = f.manager->getItem(2, 2);
  ASSERT_NE(necklace, nullptr);
  EXPECT_EQ(necklace->classId, kNecklace);
  EXPECT_TRUE(necklace->onTheGround);
  EXPECT_FALSE(necklace->chest);
  ASSERT_NE(f.manager->getItem(4, 4), nullptr);
  const std::shared_ptr<GroundItem> chest = f.manager->getItem(5, 5);
  ASSERT_NE(chest, nullptr);
  EXPECT_TRUE(chest->chest);
  // The chest blocks its tile and is drawn with its row's obstacles.
  EXPECT_EQ(f.gameMap->getMapLayer("obstacles").valueAt(5, 5), kChest);
  // The stash is the map's, and an id the catalog lacks is nothing to show.
  EXPECT_EQ(f.manager->getItem(7, 7), nullptr);
  EXPECT_EQ(f.manager->getItem(8, 8), nullptr);
  EXPECT_EQ(f.manager->groundItemCount(), 3u);

  // Another item put on the necklace's tile takes its place in the layer too.
  auto coin = std::make_shared<GroundItem>();
  coin->classId = kCrystal;
  f.manager->putItemOnGround(coin, on(2, 2));
  EXPECT_FALSE(necklace->onTheGround);
  EXPECT_EQ(f.shownItem(2, 2), 0);
  EXPECT_EQ(f.manager->getItem(2, 2), coin);

  // Reloading builds the same ground again, and does not pile chests up.
  f.manager->reloadItemsFromMap();
  EXPECT_EQ(f.manager->groundItemCount(), 2u);
  EXPECT_EQ(f.gameMap->getMapLayer("obstacles").valueAt(5, 5), kChest);
}

TEST(WorldManager, NetworkItemsNeverWriteTheLayerButTheirRemovalClearsTheirOwnId) {
  ShownFloor f;
  auto a = std::make_shared<GroundItem>();
  a->classId = kCrystal;
  auto b = std::make_shared<GroundItem>();
  b->classId = kNecklace;
  f.manager->putNetworkItemOnGround("loot-a", a, on(4, 4));
  f.manager->putNetworkItemOnGround("loot-b", b, on(4, 4));
  EXPECT_EQ(f.shownItem(4, 4), kCrystal);
  // The tile's first item goes: the map's crystal under it goes too, the second is promoted.
  EXPECT_TRUE(f.manager->removeNetworkItemFromGround("loot-a"));
  EXPECT_EQ(f.shownItem(4, 4), 0);
  EXPECT_EQ(f.manager->getItem(4, 4), b);
}

}  // namespace
}  // namespace quill::client
