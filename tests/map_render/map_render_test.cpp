#include <gtest/gtest.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "components/game/bridge/solo_world.h"
#include "components/game/creatures/projectile_layer.h"
#include "components/game/effects/body_spark_bursts.h"
#include "components/game/effects/combat_fx_layer.h"
#include "components/game/lighting/atmosphere_layers.h"
#include "components/game/map/actor_stage.h"
#include "components/game/map/equipment_sheets.h"
#include "components/game/map/floor_runtime_pool.h"
#include "components/game/map/game_map.h"
#include "components/game/map/lower_floor_ghost_render.h"
#include "components/game/map/lower_floor_ghosts.h"
#include "components/game/map/map_layer.h"
#include "components/game/map/static_map_chunk_cache.h"
#include "components/game/map/tile_set.h"
#include "components/game/net_sync/net_peer_presence.h"
#include "components/game/world/ground_field_fx.h"
#include "components/game/world/spell_playback.h"
#include "components/game/world/world_root.h"
#include "dungeon/outdoor_tiles.h"
#include "engine/cache/asset_bundle.h"
#include "engine/cache/images.h"
#include "engine/camera/camera_component.h"
#include "engine/game/quarry_game.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/qt/qt_engine_services.h"
#include "engine/rendering/recording_canvas.h"
#include "imports/headless_floors.h"
#include "sim/map/floor_map.h"
#include "sim/map/tile_collision.h"
#include "sim/protocol/messages_combat.h"
#include "sim/spells/spell_catalog.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/net/qt_test_support.h"
#include "tests/support/pictures.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

engine::Images folderImages() {
  return engine::Images("assets/images/", std::make_shared<engine::FolderAssetBundle>(dataFolder()),
                        std::make_shared<engine::QtImageDecoder>());
}

const std::shared_ptr<TileSet>& committedTiles() {
  static std::shared_ptr<TileSet> tiles = [] {
    engine::Images images = folderImages();
    return TileSet::load(images);
  }();
  return tiles;
}

sim::TileMatrix grid(std::int32_t w, std::int32_t h, std::int32_t value = 0) {
  return sim::TileMatrix(static_cast<std::size_t>(h), sim::TileRow(static_cast<std::size_t>(w), value));
}

// ------------------------------------------------------------- values

TEST(MapLayer, MarkersDoorsAndRaysAnswerAsTheirTableSays) {
  sim::TileMatrix obstacles = grid(6, 1);
  obstacles[0] = {-1, -2, -3, -4, -5, 6101};
  sim::TileMatrix items = grid(6, 1);
  items[0][0] = 6112;
  MapLayer layer(&obstacles);
  layer.items = &items;
  struct Case {
    std::int32_t x;
    bool walk;
    bool ray;
  };
  for (const Case c : {Case{0, true, false}, Case{1, false, false}, Case{2, false, false}, Case{3, false, true},
                       Case{4, false, true}}) {
    EXPECT_EQ(layer.isWalkable(c.x, 0), c.walk) << c.x;
    EXPECT_EQ(layer.blocksProjectileRay(c.x, 0), c.ray) << c.x;
  }
  // A positive gid without a collision table is not walkable.
  EXPECT_FALSE(layer.isWalkable(5, 0));
  EXPECT_TRUE(layer.isClosedDoorAt(5, 0));
  // A closed door in the items layer counts although the obstacle is a marker.
  EXPECT_TRUE(layer.isClosedDoorAt(0, 0));
  EXPECT_FALSE(layer.isWalkable(6, 0));
  EXPECT_TRUE(layer.blocksProjectileRay(-1, 0));
  EXPECT_TRUE(MapLayer::isHiddenObstacleMarker(-1));
  EXPECT_FALSE(MapLayer::isHiddenObstacleMarker(-2));
}

TEST(MapLayer, WritesReportOnlyRealChanges) {
  sim::TileMatrix tiles = grid(3, 3);
  MapLayer layer(&tiles);
  std::vector<std::tuple<int, int, int, int>> seen;
  layer.onTileChanged = [&](std::int32_t x, std::int32_t y, std::int32_t o, std::int32_t v) {
    seen.emplace_back(x, y, o, v);
  };
  layer.writeAt(1, 2, 0);
  layer.write(GridPosition{1, 2});
  layer.writeAt(1, 2, 7);
  layer.write(GridPosition{1, 2});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_tuple(1, 2, 0, 7));
  EXPECT_EQ(seen[1], std::make_tuple(1, 2, 7, 0));
  sim::TileMatrix emptyRow = grid(0, 1);
  MapLayer empty(&emptyRow);
  EXPECT_EQ(empty.width(), 0);
  EXPECT_EQ(empty.height(), 1);
  EXPECT_FALSE(empty.inBounds(0, 0));
}

TEST(GameMap, PatchingACachedItemsTileWritesOnlyInsideItsGrid) {
  sim::CachedFloorMap map;
  map.width = 4;
  map.height = 3;
  map.layers["items"] = grid(4, 3);
  // The last row is shorter than the others.
  map.layers["items"][2].resize(2);
  struct Case {
    std::int64_t x;
    std::int64_t y;
    bool writes;
  };
  for (const Case c : {Case{0, 0, true}, Case{3, 1, true}, Case{1, 2, true}, Case{4, 0, false}, Case{2, 2, false},
                       Case{-1, 0, false}, Case{0, 3, false}, Case{0, -1, false}}) {
    EXPECT_EQ(GameMap::patchCachedItemsTile(map, c.x, c.y, 2009), c.writes) << c.x << "," << c.y;
  }
  EXPECT_EQ(map.layers["items"][1][3], 2009);
  EXPECT_EQ(map.layers["items"][2].size(), 2u);
  // Writing what is there changes nothing; taking the stair out writes 0.
  EXPECT_FALSE(GameMap::patchCachedItemsTile(map, 0, 0, 2009));
  EXPECT_TRUE(GameMap::patchCachedItemsTile(map, 0, 0, 0));
  sim::CachedFloorMap bare;
  bare.layers["ground"] = grid(4, 3);
  EXPECT_FALSE(GameMap::patchCachedItemsTile(bare, 0, 0, 2009));
  EXPECT_FALSE(bare.layers.contains("items"));
}

TEST(GameMap, NonPvpGroundIsReadFromTheGroundOverlayOrItemsOfACachedMap) {
  sim::CachedFloorMap map;
  map.layers["ground"] = grid(3, 3);
  map.layers["items"] = grid(3, 3);
  map.layers["ground"][0][0] = GameMap::kNonPvpGid;
  map.layers["items"][1][1] = GameMap::kNonPvpGid;
  map.layers["obstacles"] = grid(3, 3, GameMap::kNonPvpGid);
  EXPECT_TRUE(GameMap::cachedMapTileIsNonPvp(&map, 0, 0));
  EXPECT_TRUE(GameMap::cachedMapTileIsNonPvp(&map, 1, 1));
  // The obstacles layer does not mark it, and outside the map nothing does.
  EXPECT_FALSE(GameMap::cachedMapTileIsNonPvp(&map, 2, 2));
  EXPECT_FALSE(GameMap::cachedMapTileIsNonPvp(&map, 5, 0));
  EXPECT_FALSE(GameMap::cachedMapTileIsNonPvp(nullptr, 0, 0));
}

TEST(MapGeometry, PixelsTilesBleedAndBounds) {
  EXPECT_EQ(GridPosition::fromAbs({-0.5, 15.9}), (GridPosition{0, 0}));
  EXPECT_EQ(GridPosition::fromAbs({-16, 16}), (GridPosition{-1, 1}));
  const TileRect r = mapTileDest(2, 3, 2.0);
  EXPECT_NEAR(r.left, 31.745, 1e-9);
  EXPECT_NEAR(r.top, 47.745, 1e-9);
  EXPECT_NEAR(r.size, 16.51, 1e-9);
  EXPECT_NEAR(mapTileDest(0, 0, -1).size, 16 + 2 * 51.0, 1e-9);
  EXPECT_FALSE(sameMapChunkZoom(std::nullopt, 1));
  EXPECT_TRUE(sameMapChunkZoom(1.0, 1.0004));
  EXPECT_FALSE(sameMapChunkZoom(1.0, 1.001));
  EXPECT_EQ(visibleTileBounds(engine::Rect::fromLTRB(-100, -100, 50, 50), 40, 30), (TileBounds{0, 0, 5, 5}));
  EXPECT_EQ(visibleTileBounds(std::nullopt, 40, 30), (TileBounds{0, 0, 40, 30}));
  EXPECT_EQ(visibleTileBounds(engine::Rect::fromLTRB(0, 0, 10, 10), 0, 30), (TileBounds{0, 0, 0, 30}));
}

// ------------------------------------------------------------- tile set

TEST(TileSet, EveryImageTheLayoutNamesIsCommittedAndLoads) {
  std::set<std::string> missing;
  for (const std::string& path : TileSet::imagePaths()) {
    if (!std::filesystem::exists(std::filesystem::path(dataFolder()) / "assets/images" / path)) missing.insert(path);
  }
  EXPECT_TRUE(missing.empty()) << *missing.begin();
  const TileSet& t = *committedTiles();
  EXPECT_GE(t.dungeonColumns() * t.dungeonRows(), 854);
  EXPECT_LT(t.dungeonColumns() * t.dungeonRows(), 2001) << "the dungeon tileset would overwrite the stairs";
  for (const std::int32_t gid :
       {1,    35,   130,  131,  854,  2001, 2002, 2003, 2004, 2009, 3200, 3227, 3900, 3907, 3910, 3922, 3962,
        4030, 4767, 4805, 5200, 5812, 5860, 6101, 6102, 6109, 6110, 6930, 6945, 9600, 9601, 9656, 20000}) {
    EXPECT_NE(t.tile(gid), nullptr) << gid;
  }
  // Blob sheets skip their empty cells.
  EXPECT_EQ(t.tile(3910 + 10), nullptr);
  EXPECT_NE(t.itemSprites.count(288), 0u);
  // Water frames 1 to 3 are their own art; frame 0, frame 4 and other gids fall back.
  EXPECT_NE(t.waterSprite(5812, 2), t.tile(5812));
  EXPECT_EQ(t.waterSprite(5812, 0), t.tile(5812));
  EXPECT_EQ(t.waterSprite(5812, 4), t.tile(5812));
  EXPECT_EQ(t.waterSprite(3922, 2), t.tile(3922));
  ASSERT_EQ(t.animations.count(6100), 1u);
  EXPECT_GT(t.animations.at(6100).frames.size(), 1u);
}

TEST(EquipmentSheets, WeaponAndGearCellsComeAsPngBytes) {
  const auto bundle = std::make_shared<engine::FolderAssetBundle>(dataFolder());
  const ImageBytesReader read = [bundle](const std::string& path) { return bundle->load("assets/images/" + path); };
  WeaponSheetSprites weapons;
  weapons.load(read);
  ASSERT_TRUE(weapons.isReady());
  // Item 8725 sits at row 1, column 1 of every tier's sheet.
  const auto wood = weapons.tileBytesSync(1, 0, 1);
  ASSERT_TRUE(wood.has_value());
  QImage cell;
  ASSERT_TRUE(cell.loadFromData(reinterpret_cast<const uchar*>(wood->data()), static_cast<int>(wood->size()), "PNG"));
  EXPECT_EQ(cell.size(), QSize(16, 16));
  EXPECT_NE(weapons.tileBytesSync(1, 7, 1), wood) << "the emerald tier is its own art";
  EXPECT_EQ(weapons.tileBytesSync(1, 99, 1), weapons.tileBytesSync(1, 7, 1)) << "tiers are clamped";
  EXPECT_FALSE(weapons.tileBytesSync(24, 0, 0).has_value()) << "outside the sheet";
  const std::size_t cached = weapons.cachedCells();
  (void)weapons.tileBytesSync(1, 0, 1);
  EXPECT_EQ(weapons.cachedCells(), cached);
  ArmorSheetSprites armor;
  ASSERT_TRUE(armor.load(read));
  EXPECT_TRUE(armor.spriteBytesSync("atlases/boots.png", 3, 2).has_value());
  EXPECT_FALSE(armor.spriteBytesSync("atlases/boots.png", 30, 0).has_value());
  // A sheet that is not an image is named.
  try {
    WeaponSheetSprites broken;
    broken.load([&](const std::string& path) { return path.find("gold") != std::string::npos ? "nope" : read(path); });
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("weapons/sheets/gold-weapons.png"), std::string::npos) << e.what();
  }
}

TEST(TileSet, CatalogWeaponsAndGearGetTheirSheetArt) {
  SoloWorld solo(dataFolder());  // loads the catalogs
  const auto bundle = std::make_shared<engine::FolderAssetBundle>(dataFolder());
  engine::Images images = folderImages();
  const auto tiles = TileSet::load(images, 2001, 2002,
                                   [bundle](const std::string& path) { return bundle->load("assets/images/" + path); });
  // 8712 is a starting weapon of the pack, cut from the wood sheet.
  ASSERT_NE(tiles->itemSprites.count(8712), 0u);
  ASSERT_NE(tiles->rawImages.count(8712), 0u);
  EXPECT_EQ(tiles->rawImages.at(8712), *tiles->weapons.tileBytesSync((8712 - 8700) % 24, 0, (8712 - 8700) / 24));
  // Tileset cells keep their own art: the axe at 342 is still a cell of the dungeon sheet.
  ASSERT_NE(tiles->tile(342), nullptr);
  EXPECT_EQ(tiles->tile(342)->image()->width(), tiles->dungeonColumns() * 16);
}

std::vector<std::string>& tileSetWarnings() {
  static std::vector<std::string> lines;
  return lines;
}

// Gear atlases that do not decode leave the gear without icons, and the
// world boots; the log says why. One atlas that reads is enough to say nothing.
TEST(TileSet, GearAtlasesThatDoNotDecodeAreLoggedAndTheLoadGoesOn) {
  SoloWorld solo(dataFolder());  // loads the catalogs
  const auto bundle = std::make_shared<engine::FolderAssetBundle>(dataFolder());
  for (const bool oneReads : {false, true}) {
    SCOPED_TRACE(oneReads ? "the boots atlas reads" : "no atlas reads");
    engine::Images images = folderImages();
    tileSetWarnings().clear();
    const QtMessageHandler before = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& m) { tileSetWarnings().push_back(m.toStdString()); });
    std::shared_ptr<TileSet> tiles;
    EXPECT_NO_THROW(tiles = TileSet::load(images, 2001, 2002, [&](const std::string& path) {
                      const bool atlas = path.starts_with("atlases/");
                      if (atlas && !(oneReads && path == "atlases/boots.png")) return std::string("not a png");
                      return bundle->load("assets/images/" + path);
                    }));
    qInstallMessageHandler(before);
    ASSERT_NE(tiles, nullptr);
    const auto said =
        std::count(tileSetWarnings().begin(), tileSetWarnings().end(), "Could not decode any armor sheet");
    EXPECT_EQ(said, oneReads ? 0 : 1);
  }
}

TEST(TileSet, RuntimeArtNeverReplacesASpriteAndKeepsItsBytes) {
  TileSet set;
  QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  image.setPixelColor(0, 0, Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  const std::string bytes(png.constData(), static_cast<std::size_t>(png.size()));
  EXPECT_FALSE(set.ensureSpriteFromBytes(9001, ""));
  EXPECT_FALSE(set.rawImages.contains(9001));
  EXPECT_TRUE(set.ensureSpriteFromBytes(9001, bytes));
  const engine::Sprite* first = set.tile(9001);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(set.itemSprites.at(9001).get(), first);
  // A second arrival stores its bytes but keeps the sprite.
  EXPECT_FALSE(set.ensureSpriteFromBytes(9001, bytes + "x"));
  EXPECT_EQ(set.tile(9001), first);
  EXPECT_EQ(set.rawImages.at(9001), bytes + "x");
  // Bytes that are no picture stay stored and make no sprite.
  EXPECT_FALSE(set.ensureSpriteFromBytes(9002, "not a png"));
  EXPECT_EQ(set.tile(9002), nullptr);
  EXPECT_EQ(set.rawImages.at(9002), "not a png");
}

TEST(TileSet, AMissingOrBrokenImageIsNamedInTheError) {
  const auto bundle = std::make_shared<engine::MemoryAssetBundle>();
  // Everything but the portal, and a stash that is not a PNG.
  for (const std::string& path : TileSet::imagePaths()) {
    if (path == "world/portal.png") continue;
    std::ifstream in(std::filesystem::path(dataFolder()) / "assets/images" / path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    bundle->put("assets/images/" + path, path == "world/stash.png" ? std::string("not a png") : bytes.str());
  }
  {
    engine::Images images("assets/images/", bundle, std::make_shared<engine::QtImageDecoder>());
    try {
      (void)TileSet::load(images);
      FAIL() << "loaded without the portal";
    } catch (const TileSetLoadError& e) {
      EXPECT_NE(std::string(e.what()).find("world/portal.png"), std::string::npos) << e.what();
    }
  }
  bundle->put("assets/images/world/portal.png", "");
  std::ifstream in(std::filesystem::path(dataFolder()) / "assets/images/world/portal.png", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  bundle->put("assets/images/world/portal.png", bytes.str());
  engine::Images images("assets/images/", bundle, std::make_shared<engine::QtImageDecoder>());
  try {
    (void)TileSet::load(images);
    FAIL() << "loaded a stash that is not an image";
  } catch (const TileSetLoadError& e) {
    EXPECT_NE(std::string(e.what()).find("world/stash.png"), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()), "Failed to decode world tile world/stash.png");
  }
}

// ------------------------------------------------------------- caches

TEST(StaticMapChunkCache, BudgetsFramesMasksAndItsBound) {
  const TileSet& tiles = *committedTiles();
  sim::TileMatrix ground = grid(40, 40, 3922);
  sim::TileMatrix water = grid(40, 40);
  water[3][3] = 5812;  // chunk (0, 0) holds animated water, chunk (1, 0) does not
  engine::QtRasterBackend raster;
  StaticMapChunkCache cache(&ground, &water, tiles, 40, 40, raster);
  const TileBounds all{0, 0, 40, 40};
  EXPECT_EQ(cache.warmVisible(0, all, {}), 0);
  EXPECT_EQ(cache.warmVisible(1, all, {}), 1);
  EXPECT_EQ(cache.warmVisible(100, all, {}), 8);  // 3 x 3 chunks, one done
  EXPECT_EQ(cache.warmVisible(100, all, {}), 0);
  // Frame 2: only the animated chunk needs a picture of its own.
  EXPECT_EQ(cache.warmVisible(100, all, {.tileMask = nullptr, .waterFrame = 2}), 1);
  EXPECT_TRUE(cache.chunkHasAnimatedWater(0, 0));
  EXPECT_FALSE(cache.chunkHasAnimatedWater(1, 0));
  // A mask draws only the chunks it touches; a new mask object starts again.
  auto mask = std::make_shared<const TileMask>(TileMask{{20, 20}});
  EXPECT_EQ(cache.warmVisible(100, all, {.tileMask = mask}), 1);
  EXPECT_EQ(cache.warmVisible(100, all, {.tileMask = mask}), 0);
  EXPECT_EQ(cache.warmVisible(100, all, {.tileMask = std::make_shared<const TileMask>(*mask)}), 1);
  // A large floor never holds more than the cap.
  sim::TileMatrix big = grid(400, 400, 3922);
  StaticMapChunkCache bigCache(&big, nullptr, tiles, 400, 400, raster);
  (void)bigCache.warmVisible(10000, {0, 0, 400, 400}, {});
  EXPECT_LE(bigCache.pictureCount(), StaticMapChunkCache::kMaxPictures);
}

TEST(StaticObstacleRowCache, DoorsStayLiveAndAChangedTileIsRecordedAgain) {
  const TileSet& tiles = *committedTiles();
  sim::TileMatrix obstacles = grid(20, 2);
  obstacles[0][1] = 4030 + 12;
  obstacles[1][2] = 6101;
  engine::QtRasterBackend raster;
  const sim::TileCollision& collision = sim::TileCollision::instance();
  StaticObstacleRowCache rows(collision, &obstacles, tiles, raster);
  EXPECT_FALSE(StaticObstacleRowCache::isCacheable(6101));
  EXPECT_FALSE(StaticObstacleRowCache::isCacheable(-4));
  EXPECT_TRUE(StaticObstacleRowCache::isCacheable(4042));
  EXPECT_EQ(rows.warmVisible(1, {0, 0, 20, 2}), 1);
  EXPECT_EQ(rows.warmVisible(5, {0, 0, 20, 2}), 2);
  const std::size_t pictures = rows.pictureCount();
  EXPECT_GE(pictures, 1u);
  QImage target(64, 64, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&target);
  engine::QPainterCanvas canvas(painter);
  // The door's row has no picture: it is drawn live.
  const int drawn0 = rows.renderRow(canvas, true, 0, 20, 0) + rows.renderRow(canvas, false, 0, 20, 0);
  EXPECT_EQ(drawn0, 1);
  EXPECT_EQ(rows.renderRow(canvas, true, 0, 20, 1) + rows.renderRow(canvas, false, 0, 20, 1), 0);
  obstacles[1][5] = 4042;
  rows.invalidateAt(5, 1);
  EXPECT_EQ(rows.renderRow(canvas, true, 0, 20, 1) + rows.renderRow(canvas, false, 0, 20, 1), 1);
}

// The Qt backend held to one thread: what the caches record with it is the
// reference for what they record on several threads at once.
class OneThreadRaster final : public engine::RasterBackend {
 public:
  [[nodiscard]] engine::ImageFuture rasterize(int width, int height,
                                              const std::function<void(engine::Canvas&)>& draw) override {
    return _qt.rasterize(width, height, draw);
  }

 private:
  engine::QtRasterBackend _qt;
};

// A coast of land, shallow and deep water, obstacles of both passes and an
// overlay, 64 x 48 tiles: chunks of every kind, depth bands included.
sim::CachedFloorMap coastMap() {
  sim::CachedFloorMap m;
  m.width = 64;
  m.height = 48;
  m.layers["ground"] = grid(64, 48, 3922);
  m.layers["water"] = grid(64, 48);
  m.layers["obstacles"] = grid(64, 48);
  m.layers["overlay"] = grid(64, 48);
  for (std::int32_t y = 0; y < 48; ++y) {
    for (std::int32_t x = 0; x < 64; ++x) {
      // A ragged shore: water right of a line that wanders with the row.
      if (x > 20 + (y * 7) % 11) m.layers["water"][y][x] = 5812;
      if (x < 18 && (x * 3 + y) % 7 == 0) m.layers["obstacles"][y][x] = (x + y) % 2 == 0 ? 4042 : 4030;
      if (x < 18 && (x + y * 5) % 9 == 0) m.layers["overlay"][y][x] = 5201;
    }
  }
  return m;
}

QImage drawFloor(ClientFloorRuntime& rt, const TileBounds& b, bool warmFirst) {
  QImage image(b.endX * 16, b.endY * 16, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  if (warmFirst) {
    (void)rt.groundChunks->warmVisible(48, b, {.tileMask = nullptr, .waterFrame = 2});
    (void)rt.obstacleRows->warmVisible(48, b);
    (void)rt.overlayChunks->warmVisible(48, b, {});
  }
  QPainter painter(&image);
  engine::QPainterCanvas canvas(painter);
  (void)rt.groundChunks->renderVisible(canvas, b, {.tileMask = nullptr, .waterFrame = 2});
  for (std::int32_t row = b.startY; row < b.endY; ++row) {
    (void)rt.obstacleRows->renderRow(canvas, true, b.startX, b.endX, row);
    (void)rt.obstacleRows->renderRow(canvas, false, b.startX, b.endX, row);
  }
  (void)rt.overlayChunks->renderVisible(canvas, b, {});
  return image;
}

TEST(FloorRuntimePool, PicturesRecordedOnSeveralThreadsMatchThoseRecordedOneByOne) {
  const TileSet& tiles = *committedTiles();
  const sim::CachedFloorMap map = coastMap();
  engine::QtRasterBackend threaded;
  OneThreadRaster single;
  ASSERT_TRUE(threaded.rasterizesOnAnyThread());
  ASSERT_FALSE(single.rasterizesOnAnyThread());
  const TileBounds all{0, 0, 64, 48};
  ClientFloorRuntime reference;
  reference.materializeFromCached(map, tiles, single, sim::TileCollision::instance());
  const QImage want = drawFloor(reference, all, false);
  ClientFloorRuntime warmed;
  warmed.materializeFromCached(map, tiles, threaded, sim::TileCollision::instance());
  const QImage got = drawFloor(warmed, all, true);
  // The warm recorded what the drawing needed: nothing was left to record.
  EXPECT_EQ(warmed.groundChunks->pictureCount(), 12u);
  EXPECT_EQ(got, want);
  // The water's depth darkens the far side: the comparison covered bands.
  EXPECT_NE(want.pixel(60 * 16 + 8, 24 * 16 + 8), want.pixel(23 * 16 + 8, 1 * 16 + 8));
}

TEST(FloorRuntimePool, AFloorPreparedInTheBackgroundIsTheFloorBuiltInPlace) {
  const TileSet& tiles = *committedTiles();
  engine::QtRasterBackend raster;
  const sim::CachedFloorMap map = coastMap();
  const sim::CachedFloorMap other = coastMap();
  FloorRuntimePool inPlace(tiles, raster, sim::TileCollision::instance());
  const ClientFloorRuntime& want = inPlace.prefetch(5, map);

  // Asked for while (or after) the worker builds it: the same grids, baked.
  FloorRuntimePool pool(tiles, raster, sim::TileCollision::instance());
  pool.prefetchInBackground(5, map);
  EXPECT_TRUE(pool.preparing(5));
  EXPECT_FALSE(pool.holds(5));
  ClientFloorRuntime& got = pool.acquire(5, map);
  EXPECT_FALSE(pool.preparing(5));
  EXPECT_EQ(got.grids, want.grids);
  ASSERT_TRUE(got.obstacles.has_value());
  EXPECT_EQ(got.obstacles->isWalkable(2, 0), want.obstacles->isWalkable(2, 0));
  EXPECT_EQ(got.obstacleRows->warmVisible(48, {0, 0, 64, 48}), 48);

  // Collected once done, between frames.
  pool.prefetchInBackground(6, other);
  for (int i = 0; i < 2000 && pool.preparing(6); ++i) {
    if (!pool.collect()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(pool.holds(6));
  EXPECT_EQ(pool.find(6)->grids, want.grids);
  // Building it again changes nothing; a floor released while in the works is gone.
  pool.prefetchInBackground(6, other);
  EXPECT_FALSE(pool.preparing(6));
  pool.prefetchInBackground(7, other);
  pool.release(7);
  EXPECT_FALSE(pool.preparing(7));
  EXPECT_FALSE(pool.collect());
  EXPECT_FALSE(pool.holds(7));
}

TEST(FloorRuntimePool, WalkingThroughManyFloorsKeepsFourFloorsOfPictures) {
  const TileSet& tiles = *committedTiles();
  engine::QtRasterBackend raster;
  FloorRuntimePool pool(tiles, raster, sim::TileCollision::instance());
  std::vector<sim::CachedFloorMap> maps(12);
  for (sim::CachedFloorMap& m : maps) {
    m.width = 32;
    m.height = 32;
    m.layers["ground"] = grid(32, 32, 3922);
    m.layers["obstacles"] = grid(32, 32, 4042);
    m.layers["overlay"] = grid(32, 32, 5201);
  }
  std::size_t most = 0;
  for (std::size_t i = 0; i < maps.size(); ++i) {
    ClientFloorRuntime& rt = pool.acquire(-1000 - static_cast<std::int64_t>(i), maps[i]);
    (void)rt.groundChunks->warmVisible(10, {0, 0, 32, 32}, {});
    (void)rt.obstacleRows->warmVisible(40, {0, 0, 32, 32});
    (void)rt.overlayChunks->warmVisible(10, {0, 0, 32, 32}, {});
    most = std::max(most, pool.pictureCount());
  }
  EXPECT_EQ(pool.size(), FloorRuntimePool::kCapacity);
  EXPECT_FALSE(pool.holds(-1000));
  EXPECT_TRUE(pool.holds(-1011));
  // Four floors of 4 chunks, 32 rows of two passes and 4 overlay chunks at most.
  EXPECT_LE(most, FloorRuntimePool::kCapacity * (4 + 64 + 4));
  pool.release(-1011);
  EXPECT_FALSE(pool.holds(-1011));
  // A reopened instance floor with a new map is built afresh.
  sim::CachedFloorMap reopened = maps[10];
  ClientFloorRuntime& again = pool.acquire(-1010, reopened);
  EXPECT_EQ(again.map, &reopened);
}

// ------------------------------------------------------------- stage

class RecordingActor final : public StageActor {
 public:
  RecordingActor(std::string name, double y, std::vector<std::string>& log)
      : _name(std::move(name)), _y(y), _log(log) {}
  [[nodiscard]] double stageY() const override { return _y; }
  void render(engine::Canvas&) override { _log.push_back(_name); }

 private:
  std::string _name;
  double _y;
  std::vector<std::string>& _log;
};

class RecordingRows final : public StageRowPainter {
 public:
  explicit RecordingRows(std::vector<std::string>& log) : _log(log) {}
  [[nodiscard]] std::pair<std::int32_t, std::int32_t> visibleRows() const override { return {2, 5}; }
  void paintRow(engine::Canvas&, std::int32_t row, bool before) override {
    _log.push_back((before ? "before" : "after") + std::to_string(row));
  }

 private:
  std::vector<std::string>& _log;
};

TEST(ActorStage, ActorsStandBetweenTheObstacleRowsOfTheirFeet) {
  std::vector<std::string> log;
  ActorStage stage(0);
  RecordingRows rows(log);
  stage.setRowPainter(&rows);
  // Feet on the bottom edge of row 3, one stepping down past it, one above the view.
  stage.add(std::make_shared<RecordingActor>("walker", 4 * 16 + 3, log));
  stage.add(std::make_shared<RecordingActor>("hero", 4 * 16, log));
  stage.add(std::make_shared<RecordingActor>("far", 16, log));
  QImage target(8, 8, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&target);
  engine::QPainterCanvas canvas(painter);
  stage.renderTree(canvas);
  const std::vector<std::string> want = {"far",    "before2", "after2", "before3", "hero",
                                         "after3", "before4", "walker", "after4"};
  EXPECT_EQ(log, want);
}

// An actor with a body, which logs when it is drawn.
class BodyActor final : public StageActor {
 public:
  BodyActor(std::string name, engine::Vector2 at, std::vector<std::string>& log)
      : _name(std::move(name)), _at(at), _log(log) {}
  [[nodiscard]] double stageY() const override { return _at.y + 16; }
  [[nodiscard]] std::optional<engine::Rect> bodyRect() const override {
    return engine::Rect::fromLTWH(_at.x, _at.y - 16, 16, 32);
  }
  void render(engine::Canvas&) override { _log.push_back(_name); }

 private:
  std::string _name;
  engine::Vector2 _at;
  std::vector<std::string>& _log;
};

TEST(ActorStage, ActorsWhollyOutOfViewAreNotDrawnButThoseJustPastItsEdgeAre) {
  std::vector<std::string> log;
  auto stage = std::make_shared<ActorStage>(0);
  engine::QuarryGame game(std::make_shared<engine::CameraComponent>(), std::make_shared<engine::World>());
  game.world().add(stage);
  game.onGameResize(engine::Vector2(320, 180));
  (void)game.load();
  game.mount();
  game.camera().viewfinder().setPosition(engine::Vector2(1000, 1000));
  game.updateTree(0);
  const engine::Rect view = game.camera().visibleWorldRect();
  ASSERT_GT(view.width(), 0);
  stage->add(std::make_shared<BodyActor>("in", engine::Vector2(1000, 1000), log));
  // Past the right edge by less than the margin: it may reach into the view.
  stage->add(std::make_shared<BodyActor>("edge", engine::Vector2(view.right + 40, 1000), log));
  stage->add(std::make_shared<BodyActor>("far", engine::Vector2(view.right + 400, 1000), log));
  stage->add(std::make_shared<BodyActor>("above", engine::Vector2(1000, view.top - 200), log));
  // Without a body there is nothing to measure: always drawn.
  stage->add(std::make_shared<RecordingActor>("prop", 5000, log));
  game.updateTree(0);
  QImage target(320, 180, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&target);
  engine::QPainterCanvas canvas(painter);
  game.renderTree(canvas);
  EXPECT_EQ(log, (std::vector<std::string>{"in", "edge", "prop"}));
  EXPECT_EQ(stage->lastCulled(), 2u);
}

// An actor that draws a rectangle as wide as its mark.
class MarkActor final : public StageActor {
 public:
  MarkActor(double mark, double y) : _mark(mark), _y(y) {}
  [[nodiscard]] double stageY() const override { return _y; }
  void render(engine::Canvas& canvas) override { canvas.drawRect(engine::Rect::fromLTWH(0, 0, _mark, 1), {}); }

 private:
  double _mark;
  double _y;
};

TEST(ActorStage, AReticleIsDrawnInItsRowBeforeThatRowsActors) {
  std::vector<std::string> log;
  RecordingRows rows(log);
  for (const bool withRows : {true, false}) {
    ActorStage stage(0);
    if (withRows) stage.setRowPainter(&rows);
    // Actors in rows 2, 3 and 4; reticles under rows 4 and 3 (given out of
    // order) and one far below the view.
    stage.add(std::make_shared<MarkActor>(4, 5 * 16));
    stage.add(std::make_shared<MarkActor>(2, 3 * 16));
    stage.add(std::make_shared<MarkActor>(3, 4 * 16));
    stage.setReticleSource([] {
      const auto at = [](double mark, std::int32_t row) {
        return FloorReticle{.rect = engine::Rect::fromLTWH(0, 0, mark, 1), .paintRow = row, .paint = {}};
      };
      return std::vector<FloorReticle>{at(104, 4), at(103, 3), at(190, 90)};
    });
    engine::RecordingCanvas canvas;
    stage.renderTree(canvas);
    std::vector<double> order;
    for (const auto& c : canvas.commands()) {
      if (c.op == engine::RecordingCanvas::Op::drawRect) order.push_back(c.rect.width());
    }
    const std::vector<double> want = {2, 103, 3, 104, 4, 190};
    EXPECT_EQ(order, want) << (withRows ? "with rows" : "without rows");
  }
}

TEST(ActorStage, FeetOnATilesBottomEdgeStandInThatTilesRow) {
  EXPECT_EQ(ActorStage::rowOfFeet(4 * 16), 3);
  EXPECT_EQ(ActorStage::rowOfFeet(4 * 16 + 0.5), 4);
  EXPECT_EQ(ActorStage::rowOfFeet(0.5), 0);
  EXPECT_EQ(ActorStage::rowOfFeet(std::numeric_limits<double>::quiet_NaN()), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(ActorStage::rowOfFeet(1e300), std::numeric_limits<std::int32_t>::max());
}

// ------------------------------------------------------------- pictures

struct Picture {
  QImage image;
  int colours = 0;
  double blankShare = 0;
};

Picture renderRoot(GameWorldRoot& root, int w, int h) {
  if (!root.hasLayout()) {
    root.onGameResize(engine::Vector2(w, h));
    (void)root.load();
    root.mount();
  }
  root.updateTree(0);
  root.updateTree(0);
  Picture p;
  p.image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
  p.image.fill(Qt::black);
  {
    QPainter painter(&p.image);
    engine::QPainterCanvas canvas(painter);
    root.renderTree(canvas);
  }
  std::set<QRgb> colours;
  long blank = 0;
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(p.image.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      colours.insert(line[x]);
      blank += qRed(line[x]) < 4 && qGreen(line[x]) < 4 && qBlue(line[x]) < 4;
    }
  }
  p.colours = static_cast<int>(colours.size());
  p.blankShare = static_cast<double>(blank) / (w * h);
  return p;
}

// On a machine whose slow frames made the lighting's watchdog dial right
// down, the water's reflections and ripples go with its first two levels;
// a new floor starts the watchdog afresh and brings them back.
TEST(MapPictures, WaterEffectsGoOnceTheLightingWatchdogFallsBelowItsSecondLevel) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  GameWorldRoot root(solo, WorldRootHooks{.waterEffects = [] { return true; }}, committedTiles());
  (void)renderRoot(root, 320, 180);
  ASSERT_TRUE(root.gameMap()->waterEffects());
  FrameWatchdog& watchdog = root.enhancedLighting().watchdog();
  // Frames of 50 ms, a level given up after every three seconds of them.
  const auto dialDownTo = [&](int level) {
    for (int i = 0; i < 4000 && watchdog.level() > level; ++i) (void)watchdog.tick(0.05);
    ASSERT_EQ(watchdog.level(), level);
  };
  struct Case {
    int level;
    bool water;
  };
  for (const Case c : {Case{2, true}, Case{1, false}, Case{0, false}}) {
    SCOPED_TRACE(c.level);
    dialDownTo(c.level);
    root.update(1.0 / 60);
    EXPECT_EQ(root.gameMap()->waterEffects(), c.water);
  }
  const std::int64_t nextFloor = root.floorId() == 100 ? 101 : 100;
  const sim::HeadlessFloorEntry* next = solo->floor(nextFloor);
  ASSERT_NE(next, nullptr);
  root.placeHero(nextFloor, next->x, next->y);
  // The new floor's look is laid once its veil has lifted.
  for (int i = 0; i < 600 && watchdog.level() != 3; ++i) root.update(1.0 / 60);
  ASSERT_EQ(watchdog.level(), 3);
  root.update(1.0 / 60);
  EXPECT_TRUE(root.gameMap()->waterEffects());
}

TEST(MapPictures, EveryFloorOfThePackIsADrawnWorld) {
  for (const std::int64_t floor : {100, 101, 102, 103, 104}) {
    auto solo = std::make_shared<SoloWorld>(dataFolder());
    const sim::HeadlessFloorEntry* entry = solo->floor(floor);
    ASSERT_NE(entry, nullptr) << floor;
    solo->enterStartFloor();
    const sim::CachedFloorMap* map = solo->floorMap(floor);
    ASSERT_NE(map, nullptr);
    // The floor's own start tile: what a player sees on arrival.
    solo->enter(floor, entry->x, entry->y);
    GameWorldRoot root(solo, {}, committedTiles());
    const Picture p = renderRoot(root, 1280, 720);
    EXPECT_GT(p.colours, 100) << "floor " << floor;
    EXPECT_LT(p.blankShare, 0.05) << "floor " << floor;
    // Kept for a look: quill_floor_<id>.png in the run's picture folder.
    if (const auto path = testing::picturePath("quill_floor_" + std::to_string(floor) + ".png")) {
      p.image.save(QString::fromStdString(*path));
    }
  }
}

TEST(MapPictures, WaterMovesFromFrameToFrame) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  // Beside the first water of the city.
  const sim::TileMatrix* water = solo->floorMap(100)->layer("water");
  ASSERT_NE(water, nullptr);
  std::int64_t wx = -1;
  std::int64_t wy = -1;
  for (std::size_t y = 0; y < water->size() && wx < 0; ++y) {
    for (std::size_t x = 0; x < (*water)[y].size(); ++x) {
      if ((*water)[y][x] >= 5800 && (*water)[y][x] <= 5854) {
        wx = static_cast<std::int64_t>(x) + 3;
        wy = static_cast<std::int64_t>(y) + 3;
        break;
      }
    }
  }
  ASSERT_GE(wx, 0) << "the city has water";
  solo->enter(100, wx, wy);
  GameWorldRoot root(solo, {}, committedTiles());
  const Picture a = renderRoot(root, 640, 360);
  root.updateTree(0.6);
  const Picture b = renderRoot(root, 640, 360);
  EXPECT_NE(a.image, b.image);
  EXPECT_EQ(root.gameMap()->lastReflections(), 1) << "the hero stands in the water";
  // Light moves over the open water in view, whatever the hour.
  int shimmer = 0;
  for (int i = 0; i < 20; ++i) {
    root.updateTree(0.25);
    (void)renderRoot(root, 640, 360);
    shimmer += root.gameMap()->lastShimmer();
  }
  EXPECT_GT(shimmer, 0);
  // And ripples: strips of the water drawn aside, in many of the frames.
  int rippled = 0;
  for (int i = 0; i < 20; ++i) {
    root.updateTree(0.25);
    (void)renderRoot(root, 640, 360);
    rippled += root.gameMap()->lastWobble() > 0 ? 1 : 0;
  }
  EXPECT_GT(rippled, 3);
  // Switched off with the other water effects, the water stays still.
  root.gameMap()->setWaterEffects(false);
  for (int i = 0; i < 8; ++i) {
    root.updateTree(0.25);
    (void)renderRoot(root, 640, 360);
    EXPECT_EQ(root.gameMap()->lastWobble(), 0);
  }
  if (const auto path = testing::picturePath("quill_city_water.png")) a.image.save(QString::fromStdString(*path));
}

TEST(MapPictures, TheCityShowsBelowTheUpperWardsOverlook) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  solo->enter(101, 100, 166);
  GameWorldRoot root(solo, {}, committedTiles());
  const Picture p = renderRoot(root, 1280, 720);
  ASSERT_NE(root.gameMap(), nullptr);
  EXPECT_GE(root.gameMap()->lowerFloorCount(), 1u);
  EXPECT_GT(root.gameMap()->revealedTileCount(1), 50u);
  // The open edge shows the tinted city, not the empty dark of no floor.
  EXPECT_LT(p.blankShare, 0.05);
  if (const auto path = testing::picturePath("quill_overlook.png")) p.image.save(QString::fromStdString(*path));
}

TEST(MapPictures, AMonsterOfTheCityShowsThroughTheOverlookOnlyWhileUnderAHole) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  solo->enter(101, 100, 166);
  GameWorldRoot root(solo, {}, committedTiles());
  (void)renderRoot(root, 1280, 720);
  GameMap& map = *root.gameMap();
  ASSERT_EQ(map.lowerFloorId(1), std::optional<std::int64_t>(100));
  // A tile of the city seen through the overlook and one the ward covers.
  std::optional<sim::TileXY> open;
  std::optional<sim::TileXY> covered;
  const TileBounds b = map.bounds();
  for (std::int32_t y = b.startY + 2; y < b.endY - 2 && !open; ++y) {
    for (std::int32_t x = b.startX + 2; x < b.endX - 2 && !open; ++x) {
      if (map.revealsLowerFloorAt(1, x, y) && map.revealsLowerFloorAt(1, x, y - 1)) open = sim::TileXY{x, y};
    }
  }
  ASSERT_TRUE(open);
  // Far enough that a move there is a jump, not a glide.
  for (std::int32_t y = b.startY + 2; y < b.endY - 2 && !covered; ++y) {
    for (std::int32_t x = b.startX + 2; x < b.endX - 2 && !covered; ++x) {
      if (!map.revealsLowerFloorAt(1, x, y) && std::abs(x - open->x) + std::abs(y - open->y) > 6) {
        covered = sim::TileXY{x, y};
      }
    }
  }
  ASSERT_TRUE(open && covered);
  sim::HeadlessDungeonState& world = solo->world();
  const std::int64_t seen =
      world.spawnMonster(sim::HeadlessDungeonState::monsterFromBalance(1128, 100, open->x, open->y)).entityId;
  (void)world.spawnMonster(sim::HeadlessDungeonState::monsterFromBalance(1121, 100, covered->x, covered->y));
  const Picture before = renderRoot(root, 1280, 720);
  ASSERT_NE(root.lowerFloorGhosts(), nullptr);
  EXPECT_EQ(root.lowerFloorGhosts()->ghostCountAt(1), 1u);
  EXPECT_EQ(root.lowerFloorGhosts()->drawn(), 1u);
  // Under the ward's own floor the monster is gone from view.
  sim::HeadlessMonsterSnapshot* m = world.monster(seen);
  ASSERT_NE(m, nullptr);
  m->x = covered->x * 16.0;
  m->y = covered->y * 16.0;
  (void)renderRoot(root, 1280, 720);
  EXPECT_EQ(root.lowerFloorGhosts()->ghostCount(), 0u);
  EXPECT_EQ(root.lowerFloorGhosts()->drawn(), 0u);
  // A floor with nothing below has no ghosts at all.
  const sim::HeadlessFloorEntry* city = solo->floor(100);
  root.placeHero(100, city->x, city->y);
  (void)renderRoot(root, 1280, 720);
  EXPECT_EQ(root.lowerFloorGhosts()->ghostCount(), 0u);
  if (const auto path = testing::picturePath("quill_ghost.png")) before.image.save(QString::fromStdString(*path));
}

// A monster of the city gliding off the overlook's edge shows as long as
// some of its body is over the hole, though its middle is past it already.
TEST(MapPictures, AMonsterGlidingPastTheOverlooksEdgeShowsWhileAnyOfItIsOverTheHole) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  solo->enter(101, 100, 166);
  GameWorldRoot root(solo, {}, committedTiles());
  (void)renderRoot(root, 1280, 720);
  const GameMap& map = *root.gameMap();
  // An open tile whose two neighbours east are covered.
  const auto opensOnto = [&](std::int32_t x, std::int32_t y) { return map.revealsLowerFloorAt(1, x, y); };
  const TileBounds b = map.bounds();
  std::optional<sim::TileXY> edge;
  for (std::int32_t i = 0; i < (b.endX - b.startX) * (b.endY - b.startY) && !edge; ++i) {
    const std::int32_t x = b.startX + i % (b.endX - b.startX), y = b.startY + i / (b.endX - b.startX);
    if (opensOnto(x, y) && !opensOnto(x + 1, y) && !opensOnto(x + 2, y)) edge = sim::TileXY{x, y};
  }
  ASSERT_TRUE(edge && map.lowerFloorId(1) == std::optional<std::int64_t>(100)) << "the overlook has an edge in view";
  sim::HeadlessDungeonState& world = solo->world();
  const std::int64_t id =
      world.spawnMonster(sim::HeadlessDungeonState::monsterFromBalance(1128, 100, edge->x, edge->y)).entityId;
  sim::HeadlessMonsterSnapshot* m = world.monster(id);
  ASSERT_NE(m, nullptr);
  // Wholly over the covered tiles: nothing shows.
  m->x = edge->x * 16.0 + 20;
  (void)renderRoot(root, 1280, 720);
  EXPECT_EQ(root.lowerFloorGhosts()->ghostCount(), 0u);
  EXPECT_EQ(root.lowerFloorGhosts()->drawn(), 0u);
  // Three quarters of the way onto the covered tile: a quarter over the hole.
  m->x = edge->x * 16.0 + 12;
  (void)renderRoot(root, 1280, 720);
  EXPECT_EQ(root.lowerFloorGhosts()->ghostCountAt(1), 1u);
  EXPECT_EQ(root.lowerFloorGhosts()->drawn(), 1u);
}

// The number of pixels two pictures of one size differ in.
long differingPixels(const QImage& a, const QImage& b) {
  long n = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) n += la[x] != lb[x] ? 1 : 0;
  }
  return n;
}

// The lasting ground fields a component holds as its children.
std::vector<std::shared_ptr<GroundFieldFx>> groundFieldsUnder(const engine::Component& host) {
  std::vector<std::shared_ptr<GroundFieldFx>> out;
  if (const engine::ComponentSet* children = host.childrenOrNull()) {
    for (std::size_t i = 0; i < children->size(); ++i) {
      if (auto field = std::dynamic_pointer_cast<GroundFieldFx>(children->at(i))) out.push_back(std::move(field));
    }
  }
  return out;
}

TEST(LowerFloorGhostRender, TheFlagHoldsOnlyWhileTheBodyRunsAndIsPutBackWhenItThrows) {
  EXPECT_FALSE(LowerFloorGhostRender::active());
  bool inside = false;
  bool nested = false;
  LowerFloorGhostRender::run([&] {
    inside = LowerFloorGhostRender::active();
    LowerFloorGhostRender::run([&] { nested = LowerFloorGhostRender::active(); });
    EXPECT_TRUE(LowerFloorGhostRender::active()) << "an inner pass leaves the outer one set";
  });
  EXPECT_TRUE(inside);
  EXPECT_TRUE(nested);
  EXPECT_FALSE(LowerFloorGhostRender::active());
  EXPECT_THROW(LowerFloorGhostRender::run([] { throw std::runtime_error("a body that fails"); }), std::runtime_error);
  EXPECT_FALSE(LowerFloorGhostRender::active()) << "put back after the throw";
}

// What a component draws, with its subtree, outside any ghost pass.
std::size_t drawsOf(engine::Component& c) {
  engine::RecordingCanvas canvas;
  c.renderTree(canvas);
  return canvas.draws().size();
}

TEST(MapPictures, AFieldLeftBurningInTheCityShowsThroughTheOverlookOnlyUnderAHole) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  solo->enter(101, 100, 166);
  GameWorldRoot root(solo, {}, committedTiles());
  (void)renderRoot(root, 1280, 720);
  GameMap& map = *root.gameMap();
  ASSERT_EQ(map.lowerFloorId(1), std::optional<std::int64_t>(100));
  // A tile of the city seen through the overlook with open ground about
  // it, and one the ward covers far from any hole.
  std::optional<sim::TileXY> open;
  std::optional<sim::TileXY> covered;
  const TileBounds b = map.bounds();
  const auto coveredAround = [&](std::int32_t x, std::int32_t y) {
    for (std::int32_t dy = -3; dy <= 3; ++dy) {
      for (std::int32_t dx = -3; dx <= 3; ++dx) {
        if (map.revealsLowerFloorAt(1, x + dx, y + dy)) return false;
      }
    }
    return true;
  };
  for (std::int32_t y = b.startY + 4; y < b.endY - 4; ++y) {
    for (std::int32_t x = b.startX + 4; x < b.endX - 4; ++x) {
      if (!open && map.revealsLowerFloorAt(1, x, y)) open = sim::TileXY{x, y};
      if (!covered && coveredAround(x, y)) covered = sim::TileXY{x, y};
    }
  }
  ASSERT_TRUE(open && covered);
  const sim::HeadlessActor* hero = solo->world().actorState(kLocalActorId);
  ASSERT_NE(hero, nullptr);
  const std::int64_t heroX = hero->x / 16;
  const std::int64_t heroY = hero->y / 16;
  const auto centreOf = [](const sim::TileXY& t) { return engine::Vector2(t.x * 16.0 + 8, t.y * 16.0 + 8); };
  struct Case {
    const char* where;
    sim::TileXY at;
    bool seen;
  };
  for (const Case& c : {Case{"under a hole", *open, true}, Case{"under the ward", *covered, false}}) {
    SCOPED_TRACE(c.where);
    // Laid in the city, then the hero goes back up to the ward.
    const sim::HeadlessFloorEntry* city = solo->floor(100);
    root.placeHero(100, city->x, city->y);
    (void)renderRoot(root, 1280, 720);
    root.spellPlayback().playSpellVisual(sim::spell_ids::wildGrowth, centreOf(c.at), centreOf(c.at), {});
    root.updateTree(0.4);
    root.placeHero(101, heroX, heroY);
    const Picture burning = renderRoot(root, 1280, 720);
    LowerFloorGhosts& ghosts = *root.lowerFloorGhosts();
    std::vector<std::shared_ptr<GroundFieldFx>> below = groundFieldsUnder(ghosts.floorFx(100));
    ASSERT_EQ(below.size(), 1u) << "the field burns on below, in the city's ghost host";
    EXPECT_EQ(below.front()->groundFloorId(), 100);
    for (const SpellFxLayer::Effect& e : root.spellFx().effects()) {
      EXPECT_NE(e.kind, SpellFxLayer::Kind::field) << "no field of the city lies on the ward";
    }
    // The same frame without it: only a field under a hole changed the picture.
    const std::shared_ptr<GroundFieldFx> field = below.front();
    EXPECT_EQ(drawsOf(*field), 0u) << "of a floor not shown, it draws only in the ghost pass";
    field->removeFromParent();
    root.updateTree(0);
    const Picture bare = renderRoot(root, 1280, 720);
    if (c.seen) {
      EXPECT_GT(differingPixels(burning.image, bare.image), 50);
    } else {
      EXPECT_EQ(differingPixels(burning.image, bare.image), 0);
    }
    // Left on the ground beside the ghost layer, not hosted, it is drawn
    // through the same holes and nowhere else.
    ASSERT_NE(ghosts.parent(), nullptr);
    (void)ghosts.parent()->add(field);
    root.updateTree(0);
    const Picture stray = renderRoot(root, 1280, 720);
    EXPECT_EQ(differingPixels(burning.image, stray.image), 0);
    (void)static_cast<engine::Component&>(ghosts.floorFx(100)).add(field);
    root.updateTree(0);
    // Back in the city the field is on its ground again, and kept nowhere below.
    root.placeHero(100, city->x, city->y);
    (void)renderRoot(root, 1280, 720);
    EXPECT_TRUE(groundFieldsUnder(ghosts.floorFx(100)).empty());
    EXPECT_NE(field->parent(), nullptr);
    EXPECT_EQ(field->parent(), &root.mapLayer()) << "on the ground under the creatures";
    // Drawn there as any ground of the floor shown, outside the ghost pass.
    if (c.seen) {
      EXPECT_GT(drawsOf(*field), 0u) << "the field lies on the city's ground";
    }
    field->removeFromParent();
    root.updateTree(0);
  }
}

TEST(MapPictures, AFieldLaidInTheCityIsShownFromTheOverlookOnlyWhereAHoleShowsIt) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  solo->enter(101, 100, 166);
  GameWorldRoot root(solo, {}, committedTiles());
  (void)renderRoot(root, 1280, 720);
  GameMap& map = *root.gameMap();
  std::optional<sim::TileXY> open;
  std::optional<sim::TileXY> covered;
  const TileBounds b = map.bounds();
  for (std::int32_t y = b.startY + 2; y < b.endY - 2; ++y) {
    for (std::int32_t x = b.startX + 2; x < b.endX - 2; ++x) {
      if (!open && map.revealsLowerFloorAt(1, x, y)) open = sim::TileXY{x, y};
      if (!covered && !map.revealsLowerFloorAt(1, x, y)) covered = sim::TileXY{x, y};
    }
  }
  ASSERT_TRUE(open && covered);
  const auto castAt = [](std::int64_t floor, const sim::TileXY& t, std::int64_t spell) {
    return sim::SpellCastEvent{.actorId = "someone below",
                               .spellId = spell,
                               .accepted = true,
                               .floorId = floor,
                               .toTileX = t.x,
                               .toTileY = t.y};
  };
  SpellPlayback& playback = root.spellPlayback();
  EXPECT_FALSE(playback.playCast(castAt(100, *covered, sim::spell_ids::wildGrowth)));
  EXPECT_FALSE(playback.playCast(castAt(55555, *open, sim::spell_ids::wildGrowth))) << "a floor not seen below";
  LowerFloorGhosts& ghosts = *root.lowerFloorGhosts();
  EXPECT_TRUE(groundFieldsUnder(ghosts.floorFx(100)).empty());
  EXPECT_TRUE(playback.playCast(castAt(100, *open, sim::spell_ids::wildGrowth)));
  const std::vector<std::shared_ptr<GroundFieldFx>> below = groundFieldsUnder(ghosts.floorFx(100));
  ASSERT_EQ(below.size(), 1u) << "the field is hosted for the city, seen below";
  EXPECT_EQ(below.front()->groundFloorId(), 100);
  root.updateTree(0.4);
  const Picture burning = renderRoot(root, 1280, 720);
  // A change of floor ends what else the city showed below, and keeps the field.
  ghosts.clearGhostFx();
  root.updateTree(0);
  EXPECT_EQ(groundFieldsUnder(ghosts.floorFx(100)).size(), 1u) << "the field stays hosted";
  for (const SpellFxLayer::Effect& e : ghosts.floorFx(100).effects()) {
    EXPECT_NE(e.kind, SpellFxLayer::Kind::field);
  }
  EXPECT_TRUE(ghosts.floorFx(100).effects().empty()) << "the city's bursts seen below ended";
  const Picture cleared = renderRoot(root, 1280, 720);
  // The same frame without the city's effects: the field was seen through the hole.
  below.front()->removeFromParent();
  root.updateTree(0);
  const Picture bare = renderRoot(root, 1280, 720);
  EXPECT_GT(differingPixels(burning.image, bare.image), 50);
  EXPECT_GT(differingPixels(cleared.image, bare.image), 50) << "the field still shows after the clearing";
  for (const SpellFxLayer::Effect& e : root.spellFx().effects()) {
    EXPECT_NE(e.kind, SpellFxLayer::Kind::field) << "the field is the city's, not the ward's";
  }
}

TEST(MapPictures, AMonsterOfTheCityDyingUnderTheOverlookBurstsThroughIt) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  solo->enter(101, 100, 166);
  GameWorldRoot root(solo, {}, committedTiles());
  (void)renderRoot(root, 1280, 720);
  GameMap& map = *root.gameMap();
  std::optional<sim::TileXY> open;
  const TileBounds b = map.bounds();
  for (std::int32_t y = b.startY + 2; y < b.endY - 2 && !open; ++y) {
    for (std::int32_t x = b.startX + 2; x < b.endX - 2 && !open; ++x) {
      if (map.revealsLowerFloorAt(1, x, y) && map.revealsLowerFloorAt(1, x, y - 1)) open = sim::TileXY{x, y};
    }
  }
  ASSERT_TRUE(open);
  sim::HeadlessDungeonState& world = solo->world();
  const std::int64_t id =
      world.spawnMonster(sim::HeadlessDungeonState::monsterFromBalance(1128, 100, open->x, open->y)).entityId;
  (void)renderRoot(root, 1280, 720);
  LowerFloorGhosts& ghosts = *root.lowerFloorGhosts();
  ASSERT_EQ(ghosts.ghostCountAt(1), 1u);
  EXPECT_TRUE(ghosts.floorFx(100).children().empty());
  sim::HeadlessMonsterSnapshot* m = world.monster(id);
  ASSERT_NE(m, nullptr);
  m->hp = 0;
  m->alive = false;
  root.updateTree(0.1);  // past the white flash of the shards' birth
  const Picture bursting = renderRoot(root, 1280, 720);
  EXPECT_EQ(ghosts.ghostCount(), 0u);
  ASSERT_EQ(ghosts.floorFx(100).children().size(), 1u) << "its burst, kept with the city's effects";
  // The same frame without the burst: the shards were seen through the hole.
  for (const auto& k : ghosts.floorFx(100).children().toList()) k->removeFromParent();
  root.updateTree(0);
  const Picture bare = renderRoot(root, 1280, 720);
  EXPECT_GT(differingPixels(bursting.image, bare.image), 10);
}

TEST(MapPictures, AChangeOfFloorEndsWhatTheCityShowedBelowButItsLastingFields) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  solo->enter(101, 100, 166);
  GameWorldRoot root(solo, {}, committedTiles());
  (void)renderRoot(root, 1280, 720);
  GameMap& map = *root.gameMap();
  std::optional<sim::TileXY> open;
  const TileBounds b = map.bounds();
  for (std::int32_t y = b.startY + 2; y < b.endY - 2 && !open; ++y) {
    for (std::int32_t x = b.startX + 2; x < b.endX - 2 && !open; ++x) {
      if (map.revealsLowerFloorAt(1, x, y) && map.revealsLowerFloorAt(1, x, y - 1)) open = sim::TileXY{x, y};
    }
  }
  ASSERT_TRUE(open);
  sim::HeadlessDungeonState& world = solo->world();
  const std::int64_t id =
      world.spawnMonster(sim::HeadlessDungeonState::monsterFromBalance(1128, 100, open->x, open->y)).entityId;
  (void)renderRoot(root, 1280, 720);
  LowerFloorGhosts& ghosts = *root.lowerFloorGhosts();
  ASSERT_EQ(ghosts.ghostCountAt(1), 1u);
  sim::HeadlessMonsterSnapshot* m = world.monster(id);
  ASSERT_NE(m, nullptr);
  m->hp = 0;
  m->alive = false;
  root.updateTree(0.05);
  SpellFxLayer& city = ghosts.floorFx(100);
  ASSERT_EQ(city.children().size(), 1u) << "the burst of the monster that died below";
  const engine::Vector2 at(open->x * 16.0 + 8, open->y * 16.0 + 8);
  city.flights().launch(ProjectileKind::arrow, at, engine::Vector2(at.x + 64, at.y), 0xFFFFFFFFu);
  ASSERT_EQ(city.flights().flights().size(), 1u);
  EXPECT_TRUE(root.spellPlayback().playCast(sim::SpellCastEvent{.actorId = "someone below",
                                                                .spellId = sim::spell_ids::wildGrowth,
                                                                .accepted = true,
                                                                .floorId = 100,
                                                                .toTileX = open->x,
                                                                .toTileY = open->y}));
  ASSERT_EQ(groundFieldsUnder(city).size(), 1u);

  ghosts.clearGhostFx();
  root.updateTree(0);
  EXPECT_EQ(groundFieldsUnder(city).size(), 1u) << "the lasting field stays hosted for its floor";
  EXPECT_TRUE(city.flights().flights().empty()) << "no arrow flies on over a floor no longer below";
  for (const auto& child : city.children().toList()) {
    EXPECT_TRUE(dynamic_cast<const PersistentGroundFx*>(child.get()) != nullptr ||
                dynamic_cast<const ProjectileLayer*>(child.get()) != nullptr)
        << "only the fields (and the emptied flights) stay under the city's host";
  }
}

TEST(MapPictures, AnotherPlayerInTheCityShowsThroughTheOverlookInItsOwnLook) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  solo->enter(101, 100, 166);
  GameWorldRoot root(solo, {}, committedTiles());
  (void)renderRoot(root, 1280, 720);
  GameMap& map = *root.gameMap();
  ASSERT_EQ(map.lowerFloorId(1), std::optional<std::int64_t>(100));
  std::optional<sim::TileXY> open;
  const TileBounds b = map.bounds();
  for (std::int32_t y = b.startY + 2; y < b.endY - 2 && !open; ++y) {
    for (std::int32_t x = b.startX + 2; x < b.endX - 2 && !open; ++x) {
      if (map.revealsLowerFloorAt(1, x, y) && map.revealsLowerFloorAt(1, x, y - 1)) open = sim::TileXY{x, y};
    }
  }
  ASSERT_TRUE(open);
  auto bram = std::make_unique<sim::HeadlessActor>("peer-bram", 100, open->x * 16.0, open->y * 16.0);
  bram->name = "Bram";
  bram->hp = bram->maxHp = 100;
  sim::HeadlessActor& held = *solo->world().actors.insert_or_assign("peer-bram", std::move(bram));
  (void)renderRoot(root, 1280, 720);
  ASSERT_NE(root.lowerFloorGhosts(), nullptr);
  EXPECT_EQ(root.lowerFloorGhosts()->playerGhostCount(), 1u);
  EXPECT_EQ(root.lowerFloorGhosts()->drawn(), 1u);
  // A dead player is no ghost, and one who left the floor below is let go.
  held.hp = 0;
  (void)renderRoot(root, 1280, 720);
  EXPECT_EQ(root.lowerFloorGhosts()->playerGhostCount(), 0u);
  held.hp = 100;
  (void)renderRoot(root, 1280, 720);
  EXPECT_EQ(root.lowerFloorGhosts()->playerGhostCount(), 1u);
  held.floorId = 7001;
  (void)renderRoot(root, 1280, 720);
  EXPECT_EQ(root.lowerFloorGhosts()->playerGhostCount(), 0u);
  EXPECT_EQ(root.lowerFloorGhosts()->drawn(), 0u);
}

TEST(MapPictures, AHealOfAnotherPlayerInTheCityShowsOnItsFigureThroughTheOverlook) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  solo->enter(101, 100, 166);
  GameWorldRoot root(solo, {}, committedTiles());
  (void)renderRoot(root, 1280, 720);
  GameMap& map = *root.gameMap();
  ASSERT_EQ(map.lowerFloorId(1), std::optional<std::int64_t>(100));
  std::optional<sim::TileXY> open;
  const TileBounds b = map.bounds();
  for (std::int32_t y = b.startY + 2; y < b.endY - 2 && !open; ++y) {
    for (std::int32_t x = b.startX + 2; x < b.endX - 2 && !open; ++x) {
      if (map.revealsLowerFloorAt(1, x, y) && map.revealsLowerFloorAt(1, x, y - 1)) open = sim::TileXY{x, y};
    }
  }
  ASSERT_TRUE(open);
  auto bram = std::make_unique<sim::HeadlessActor>("peer-bram", 100, open->x * 16.0, open->y * 16.0);
  bram->name = "Bram";
  bram->hp = bram->maxHp = 100;
  (void)solo->world().actors.insert_or_assign("peer-bram", std::move(bram));
  (void)renderRoot(root, 1280, 720);
  ASSERT_NE(root.lowerFloorGhosts(), nullptr);
  ASSERT_EQ(root.lowerFloorGhosts()->playerGhostCount(), 1u);
  const auto sparksBelow = [&] {
    std::size_t n = 0;
    for (const auto& child : root.lowerFloorGhosts()->floorFx(100).children().toList()) {
      n += dynamic_cast<const ExuraEffect*>(child.get()) != nullptr ? 1 : 0;
    }
    return n;
  };
  const double at = open->x * 16.0 + 8;
  const double atY = open->y * 16.0 + 8;
  root.spellPlayback().playPeerFx(PeerSpellFx{
      .kind = "exura", .floorId = 100, .fromX = at, .fromY = atY, .toX = at, .toY = atY, .peerId = "peer-bram"});
  EXPECT_EQ(sparksBelow(), 1u) << "the sparks are the city's, kept where the overlook shows it";
  root.spellPlayback().playPeerFx(PeerSpellFx{
      .kind = "exura", .floorId = 100, .fromX = at, .fromY = atY, .toX = at, .toY = atY, .peerId = "peer-stranger"});
  EXPECT_EQ(sparksBelow(), 1u) << "a player no hole shows has no figure to show them on";
}

TEST(GameMap, TheOpenSeaBeyondAMapIsDeeperThanItsShallows) {
  // An island in the sea: water all round a patch of grass.
  sim::CachedFloorMap island;
  island.width = island.height = 80;
  island.layers["ground"] = grid(80, 80, 3922);
  island.layers["water"] = grid(80, 80, 5812);
  for (int y = 20; y < 60; ++y) {
    for (int x = 20; x < 60; ++x) island.layers["water"][y][x] = 0;
  }
  island.layers["obstacles"] = grid(80, 80);
  engine::QtRasterBackend raster;
  auto map = std::make_shared<GameMap>(
      committedTiles(), raster, sim::TileCollision::instance(),
      GameMapSources{.floorId = [] { return 7001; }, .mapFor = [&](std::int64_t) { return &island; }});
  engine::QuarryGame game(std::make_shared<engine::CameraComponent>(), std::make_shared<engine::World>());
  game.world().add(map);
  game.onGameResize(engine::Vector2(640, 360));
  (void)game.load();
  game.mount();
  game.updateTree(0);
  ASSERT_EQ(map->seaGid(), std::optional<std::int32_t>(5812));
  struct Case {
    engine::Vector2 centre;
    int rects;
  };
  // The corner shows the sea past two edges, an edge past one, the middle none.
  for (const Case c :
       {Case{engine::Vector2(0, 0), 2}, Case{engine::Vector2(0, 640), 1}, Case{engine::Vector2(640, 640), 0}}) {
    game.camera().viewfinder().setPosition(c.centre);
    game.updateTree(1.0 / 60);
    engine::RecordingCanvas canvas;
    game.renderTree(canvas);
    EXPECT_EQ(map->lastDeepSeaRects(), c.rects) << c.centre.x << "," << c.centre.y;
  }
}

TEST(GameMap, FloorsSeenBelowAreBoundedAndReleasedOnEveryFloorChange) {
  // Eight floors stacked: each shows the ones below it through a hole.
  std::vector<sim::CachedFloorMap> maps(8);
  for (sim::CachedFloorMap& m : maps) {
    m.width = m.height = 32;
    m.layers["ground"] = grid(32, 32, 3922);
    m.layers["obstacles"] = grid(32, 32);
    for (int y = 8; y < 24; ++y) {
      for (int x = 8; x < 24; ++x) m.layers["ground"][y][x] = 0;
    }
  }
  std::int64_t viewed = 7;
  engine::QtRasterBackend raster;
  GameMap map(committedTiles(), raster, sim::TileCollision::instance(),
              GameMapSources{.floorId = [&] { return viewed; },
                             .mapFor = [&](std::int64_t f) { return f >= 0 && f < 8 ? &maps[f] : nullptr; },
                             .lowerFloorIds =
                                 [](std::int64_t f) {
                                   std::vector<std::int64_t> below;
                                   for (std::int64_t k = f - 1; k >= 0; --k) below.push_back(k);
                                   return below;
                                 },
                             .doorGidAt = {}});
  QImage image(512, 512, QImage::Format_ARGB32_Premultiplied);
  for (viewed = 7; viewed >= 0; --viewed) {
    map.syncFloor();
    map.prepareForRender(engine::Rect::fromLTWH(0, 0, 512, 512), 1);
    QPainter painter(&image);
    engine::QPainterCanvas canvas(painter);
    map.render(canvas);
    EXPECT_LE(map.lowerFloorCount(), GameMap::kMaxLowerFloors);
    EXPECT_EQ(map.lowerFloorCount(), std::min<std::size_t>(static_cast<std::size_t>(viewed), GameMap::kMaxLowerFloors));
    // Each floor below holds the pictures of the chunks its holes touch, no more.
    EXPECT_LE(map.lowerPictureCount(), map.lowerFloorCount() * 4);
  }
  EXPECT_LE(map.pool().size(), FloorRuntimePool::kCapacity);
}

TEST(MapPictures, TheFloorBelowShowsThroughHoles) {
  sim::CachedFloorMap upper;
  upper.width = upper.height = 32;
  upper.layers["ground"] = grid(32, 32, 3922);
  upper.layers["obstacles"] = grid(32, 32);
  for (int y = 10; y < 20; ++y) {
    for (int x = 10; x < 20; ++x) upper.layers["ground"][y][x] = 0;
  }
  sim::CachedFloorMap lower;
  lower.width = lower.height = 32;
  lower.layers["ground"] = grid(32, 32, 3906);  // deep sea fill: blue, unlike grass
  lower.layers["obstacles"] = grid(32, 32);
  engine::QtRasterBackend raster;
  GameMap map(committedTiles(), raster, sim::TileCollision::instance(),
              GameMapSources{.floorId = [] { return 101; },
                             .mapFor = [&](std::int64_t f) { return f == 101   ? &upper
                                                                    : f == 100 ? &lower
                                                                               : nullptr; },
                             .lowerFloorIds = [](std::int64_t) { return std::vector<std::int64_t>{100}; },
                             .doorGidAt = {}});
  map.syncFloor();
  map.prepareForRender(engine::Rect::fromLTWH(0, 0, 512, 512), 1);
  EXPECT_EQ(map.lowerFloorCount(), 1u);
  EXPECT_EQ(map.revealedTileCount(1), 100u);
  QImage image(512, 512, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  {
    QPainter painter(&image);
    engine::QPainterCanvas canvas(painter);
    map.render(canvas);
  }
  const QColor hole = image.pixelColor(15 * 16 + 8, 15 * 16 + 8);
  const QColor grass = image.pixelColor(4 * 16 + 8, 4 * 16 + 8);
  EXPECT_GT(hole.blue(), hole.green()) << "the sea below shows through";
  EXPECT_GT(grass.green(), grass.blue());
  EXPECT_GT(hole.blue() + hole.green() + hole.red(), 0);
}

TEST(MapPictures, WaterDarkensAwayFromTheShore) {
  sim::CachedFloorMap lake;
  lake.width = lake.height = 40;
  lake.layers["ground"] = grid(40, 40, 3922);
  lake.layers["obstacles"] = grid(40, 40);
  lake.layers["water"] = grid(40, 40);
  for (int y = 4; y < 36; ++y) {
    for (int x = 4; x < 36; ++x) lake.layers["water"][y][x] = 5812;
  }
  engine::QtRasterBackend raster;
  GameMap map(committedTiles(), raster, sim::TileCollision::instance(),
              GameMapSources{.floorId = [] { return 100; },
                             .mapFor = [&](std::int64_t) { return &lake; },
                             .lowerFloorIds = nullptr,
                             .doorGidAt = {}});
  map.syncFloor();
  map.prepareForRender(engine::Rect::fromLTWH(0, 0, 640, 640), 1);
  QImage image(640, 640, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  {
    QPainter painter(&image);
    engine::QPainterCanvas canvas(painter);
    map.render(canvas);
  }
  const auto brightness = [&](int tx, int ty) {
    long sum = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        const QColor c = image.pixelColor(tx * 16 + x, ty * 16 + y);
        sum += c.red() + c.green() + c.blue();
      }
    }
    return sum;
  };
  // The same water art on both tiles: beside the shore it is shallow, in
  // the middle of the lake deep.
  EXPECT_LT(brightness(20, 20), brightness(4, 20) * 0.85);
  EXPECT_GT(brightness(20, 20), 0);
}

}  // namespace
}  // namespace quill::client

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  quill::engine::installQtEngineServices(quill::client::dataFolder());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
