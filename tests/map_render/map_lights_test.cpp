#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/creatures/world_population.h"
#include "components/game/lighting/darkness_compositor.h"
#include "components/game/map/floor_runtime_pool.h"
#include "components/game/map/game_map.h"
#include "components/game/map/map_stage_layers.h"
#include "components/game/map/tile_set.h"
#include "components/game/world/world_root.h"
#include "dungeon/outdoor_tiles.h"
#include "engine/cache/asset_bundle.h"
#include "engine/cache/images.h"
#include "engine/camera/camera_component.h"
#include "engine/game/quarry_game.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/qt/qt_engine_services.h"
#include "imports/headless_floors.h"
#include "sim/core/clock.h"
#include "sim/map/floor_map.h"
#include "sim/map/tile_collision.h"
#include "tests/engine/qt/painted_frame.h"
#include "tests/net/qt_test_support.h"
#include "tests/support/pictures.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

sim::TileMatrix filled(std::int32_t w, std::int32_t h, std::int32_t v = 0) {
  return sim::TileMatrix(static_cast<std::size_t>(h), sim::TileRow(static_cast<std::size_t>(w), v));
}

double luminanceOf(const QImage& image, int x, int y) {
  const QColor c = image.pixelColor(x, y);
  return 0.3 * c.red() + 0.59 * c.green() + 0.11 * c.blue();
}

// ------------------------------------------------------------- compositor

TEST(LightEffect, ReachesARectangleWithinItsRadiusAndNeverWithoutOne) {
  LightEffect light{.position = engine::Vector2(0, 0), .radius = 1};
  // Centre (8, 8), 16 pixels of reach.
  struct Case {
    engine::Rect rect;
    bool reaches;
  };
  for (const Case c :
       {Case{engine::Rect::fromLTWH(20, 0, 10, 10), true}, Case{engine::Rect::fromLTWH(25, 0, 10, 10), false},
        Case{engine::Rect::fromLTWH(-100, -100, 300, 300), true},
        Case{engine::Rect::fromLTWH(20, 20, 10, 10), false}}) {
    EXPECT_EQ(light.affectsRect(c.rect), c.reaches) << c.rect.left << "," << c.rect.top;
  }
  light.radius = 0;
  EXPECT_FALSE(light.affectsRect(engine::Rect::fromLTWH(0, 0, 16, 16)));
}

TEST(Sfx, KeepsItsLightsBoundedAndForgetsThoseItsOwnersDropped) {
  Sfx sfx;
  auto a = std::make_shared<LightEffect>();
  auto b = std::make_shared<LightEffect>();
  sfx.addLight(a);
  sfx.addLight(b);
  sfx.addLight(a);
  // A light is listed once however often it is added (a revived hero's
  // light must not cut a doubled hole), and one removal takes it away.
  EXPECT_EQ(sfx.lightCount(), 2u);
  ASSERT_EQ(sfx.lights().size(), 2u);
  EXPECT_EQ(sfx.lights()[0].lock(), a);
  EXPECT_EQ(sfx.lights()[1].lock(), b);
  sfx.removeLightSource(a);
  EXPECT_FALSE(sfx.holds(a));
  EXPECT_EQ(sfx.lightCount(), 1u);
  sfx.addLight(a);
  EXPECT_TRUE(sfx.holds(a));
  b.reset();
  EXPECT_EQ(sfx.lightCount(), 1u);
  std::vector<std::shared_ptr<LightEffect>> flood;
  for (std::size_t i = 0; i < Sfx::kMaxLights + 10; ++i) {
    flood.push_back(std::make_shared<LightEffect>());
    sfx.addLight(flood.back());
  }
  EXPECT_EQ(sfx.lightCount(), Sfx::kMaxLights);
  EXPECT_FALSE(sfx.holds(flood.front()));
  EXPECT_TRUE(sfx.holds(flood.back()));
  sfx.setFloorLighting(7);
  EXPECT_EQ(sfx.darkness(), 1);
  sfx.setNightOverlay(true, 5);
  EXPECT_DOUBLE_EQ(sfx.nightOverlay(), 0.92);
  sfx.setNightOverlay(false, 0);
  sfx.update(1);
  EXPECT_NEAR(sfx.nightOverlay(), 0.92 * std::exp(-1.0 / 8), 1e-9);
}

// ------------------------------------------------------------- torches and lava

struct LitFloor {
  sim::CachedFloorMap map;
  std::shared_ptr<TileSet> tiles = std::make_shared<TileSet>();
  engine::QtRasterBackend raster;
  std::shared_ptr<GameMap> gameMap;
  std::shared_ptr<MapOverlayLayer> overlay;
  std::shared_ptr<Sfx> sfx = std::make_shared<Sfx>();

  explicit LitFloor(std::size_t torchFrames) {
    map.width = map.height = 64;
    map.layers["ground"] = filled(64, 64, 3922);
    map.layers["obstacles"] = filled(64, 64);
    map.layers["overlay"] = filled(64, 64);
    map.layers["overlay"][2][2] = 6100;
    map.layers["overlay"][5][9] = 6103;
    TileSet::Animation torch;
    torch.frameSeconds = 0.5;
    for (std::size_t i = 0; i < torchFrames; ++i) torch.frames.push_back(nullptr);
    tiles->animations[6100] = torch;
    gameMap = std::make_shared<GameMap>(tiles, raster, sim::TileCollision::instance(),
                                        GameMapSources{.floorId = [] { return 7001; },
                                                       .mapFor = [this](std::int64_t) { return &map; },
                                                       .lowerFloorIds = nullptr,
                                                       .doorGidAt = nullptr});
    overlay = std::make_shared<MapOverlayLayer>(*gameMap);
    gameMap->syncFloor();
  }
};

TEST(MapOverlayLayer, TorchesBreatheWithTheirAnimationBetween92And108Percent) {
  LitFloor f(3);
  f.overlay->setSfx(f.sfx);
  f.overlay->rebuildLights();
  ASSERT_EQ(f.overlay->torchLights().size(), 2u);
  for (const auto& t : f.overlay->torchLights()) EXPECT_TRUE(f.sfx->holds(t.light));
  EXPECT_NEAR(f.overlay->torchLights()[0].light->radius, 2.5 * 0.92, 1e-9);
  // Frame 2 of 3: the top of the breath, the wall torch (6103) in step.
  f.gameMap->update(1.0);
  f.overlay->update(0);
  for (const auto& t : f.overlay->torchLights()) EXPECT_NEAR(t.light->radius, 2.5 * 1.08, 1e-9) << t.gid;
  f.overlay->setLightGutter([](std::int32_t x, std::int32_t) { return x == 2 ? 0.5 : 1.0; });
  f.overlay->update(0);
  EXPECT_NEAR(f.overlay->torchLights()[0].light->radius, 2.5 * 1.08 * 0.5, 1e-9);
  // Removed from the world, the layer takes its lights out of the compositor.
  f.overlay->onRemove();
  EXPECT_EQ(f.sfx->lightCount(), 0u);
}

TEST(MapOverlayLayer, ATorchOfOneFrameKeeps92PercentAndNoCompositorMeansNoLights) {
  LitFloor f(1);
  f.overlay->rebuildLights();
  EXPECT_TRUE(f.overlay->torchLights().empty());
  f.overlay->setSfx(f.sfx);
  f.overlay->rebuildLights();
  f.gameMap->update(3.3);
  f.overlay->update(0);
  ASSERT_FALSE(f.overlay->torchLights().empty());
  EXPECT_NEAR(f.overlay->torchLights()[0].light->radius, 2.5 * 0.92, 1e-9);
}

TEST(MapOverlayLayer, StreetLampsStandingInTheObstaclesLightTheFloorSteadily) {
  LitFloor f(3);
  f.map.layers["obstacles"][20][30] = 219;
  f.map.layers["obstacles"][40][12] = 248;
  f.overlay->setSfx(f.sfx);
  f.overlay->rebuildLights();
  std::vector<const MapOverlayLayer::TorchLight*> lamps;
  for (const auto& t : f.overlay->torchLights()) {
    if (sim::WorldTiles::isStreetLamp(t.gid)) lamps.push_back(&t);
  }
  ASSERT_EQ(lamps.size(), 2u);
  EXPECT_EQ(lamps[0]->tile.x, 30);
  EXPECT_EQ(lamps[0]->tile.y, 20);
  EXPECT_EQ(lamps[1]->tile.x, 12);
  EXPECT_EQ(lamps[1]->tile.y, 40);
  for (const auto* lamp : lamps) {
    EXPECT_TRUE(f.sfx->holds(lamp->light));
    EXPECT_EQ(lamp->light->baseColor, sim::WorldTiles::kStreetLampLightColor);
    EXPECT_TRUE(lamp->light->hue);
    EXPECT_DOUBLE_EQ(lamp->light->position.x, lamp->tile.x * 16.0);
    EXPECT_DOUBLE_EQ(lamp->light->position.y, lamp->tile.y * 16.0);
  }
  // A lamp has no flame of its own to breathe with.
  f.gameMap->update(1.0);
  f.overlay->update(0);
  for (const auto* lamp : lamps) EXPECT_DOUBLE_EQ(lamp->light->radius, sim::WorldTiles::kStreetLampLightRadius);
}

// A floor with a hole over a floor with two lamps, one of them under the hole.
struct FloorOverLamps {
  sim::CachedFloorMap top;
  sim::CachedFloorMap lower;
  sim::CachedFloorMap plain;
  std::int64_t shown = 7001;
  std::shared_ptr<TileSet> tiles = std::make_shared<TileSet>();
  engine::QtRasterBackend raster;
  std::shared_ptr<GameMap> gameMap;
  std::shared_ptr<MapOverlayLayer> overlay;
  std::shared_ptr<Sfx> sfx = std::make_shared<Sfx>();

  FloorOverLamps() {
    for (sim::CachedFloorMap* m : {&top, &lower, &plain}) {
      m->width = m->height = 40;
      m->layers["ground"] = filled(40, 40, 3922);
      m->layers["obstacles"] = filled(40, 40);
      m->layers["overlay"] = filled(40, 40);
    }
    for (int y = 10; y < 14; ++y) {
      for (int x = 10; x < 14; ++x) top.layers["ground"][y][x] = 0;
    }
    lower.layers["overlay"][11][11] = 6100;
    lower.layers["overlay"][30][30] = 6100;
    gameMap = std::make_shared<GameMap>(tiles, raster, sim::TileCollision::instance(),
                                        GameMapSources{.floorId = [this] { return shown; },
                                                       .mapFor = [this](std::int64_t f) -> const sim::CachedFloorMap* {
                                                         return f == 7001 ? &top : f == 7000 ? &lower : &plain;
                                                       },
                                                       .lowerFloorIds =
                                                           [](std::int64_t f) {
                                                             return f == 7001 ? std::vector<std::int64_t>{7000}
                                                                              : std::vector<std::int64_t>{};
                                                           }});
    overlay = std::make_shared<MapOverlayLayer>(*gameMap);
    overlay->setSfx(sfx);
  }
  void frame() {
    gameMap->update(1.0 / 60);
    overlay->update(1.0 / 60);
  }
};

TEST(MapOverlayLayer, ALampBelowShinesUpOnlyThroughAHoleOverItsTileAndDimmedByTheVeil) {
  FloorOverLamps f;
  f.frame();
  ASSERT_EQ(f.gameMap->lowerFloorCount(), 1u);
  ASSERT_EQ(f.overlay->lowerLights().size(), 2u);
  const auto& lights = f.overlay->lowerLights();
  const auto under = std::find_if(lights.begin(), lights.end(), [](const auto& l) { return l.tile.x == 11; });
  const auto covered = std::find_if(lights.begin(), lights.end(), [](const auto& l) { return l.tile.x == 30; });
  ASSERT_NE(under, lights.end());
  ASSERT_NE(covered, lights.end());
  EXPECT_TRUE(under->shown);
  EXPECT_FALSE(covered->shown);
  // They light the darkness through the holes alone, never as lights of the floor shown.
  EXPECT_FALSE(f.sfx->holds(under->light));
  // The veil of the floor below dims its lamps' reach and strength alike.
  const double scale = lowerFloorLightScale(f.gameMap->lowerFloorStyle(1));
  EXPECT_LT(scale, 1.0);
  EXPECT_NEAR(under->light->radius, MapOverlayLayer::kTorchRadius * scale, 1e-9);
  EXPECT_LT(under->light->baseColor >> 24, MapOverlayLayer::kTorchColor >> 24);
  EXPECT_EQ(under->light->baseColor & 0xFFFFFFu, MapOverlayLayer::kTorchColor & 0xFFFFFFu);
  f.frame();
  f.frame();
  EXPECT_EQ(f.sfx->lightCount(), 0u);
  // A floor with nothing below lets the lower lamps go.
  f.shown = 7002;
  f.frame();
  EXPECT_TRUE(f.overlay->lowerLights().empty());
}

// The darkness over the hole of FloorOverLamps at zoom 2, the lamp below
// under it: the lamp lifts the darkness over the hole, and the floor round
// the hole, though the lamp's circle reaches it, stays as dark as any,
// whether the darkness is kept as a picture or composed in place.
TEST(MapOverlayLayer, ALampBelowLiftsTheDarknessOnlyOverTheHoleAboveIt) {
  for (const bool kept : {false, true}) {
    FloorOverLamps f;
    engine::QuarryGame game(std::make_shared<engine::CameraComponent>(), std::make_shared<engine::World>());
    if (kept) f.sfx->setRaster(&f.raster);
    game.world().add(f.sfx);
    game.onGameResize(engine::Vector2(640, 480));
    (void)game.load();
    game.mount();
    game.camera().viewfinder().setZoom(2);
    game.camera().viewfinder().setPosition(engine::Vector2(192, 192));
    f.sfx->setFloorLighting(1.0);
    f.frame();
    const QImage frame = engine::testing::paintedFrame(game, QSize(640, 480), Qt::white);
    // World pixels to the screen's: the view is centred on (192, 192).
    const auto at = [&](double wx, double wy) {
      return luminanceOf(frame, static_cast<int>((wx - 192) * 2 + 320), static_cast<int>((wy - 192) * 2 + 240));
    };
    const double dark = at(100, 100);
    EXPECT_LT(dark, 30) << kept;
    EXPECT_GT(at(184, 184), dark + 100) << "the lamp's own tile, under the hole: " << kept;
    EXPECT_GT(at(200, 200), dark + 40) << "the hole round it: " << kept;
    // The lamp's circle reaches 35 pixels: past the hole's edge at 160 on
    // the left, 4 tiles of solid floor away from the hole's far side.
    EXPECT_NEAR(at(156, 184), dark, 2) << "the floor beside the hole: " << kept;
    EXPECT_NEAR(at(184, 154), dark, 2) << "the floor above the hole: " << kept;
  }
}

TEST(MapOverlayLayer, LavaLightsFollowTheViewFromAPoolAndStopAt48) {
  LitFloor f(1);
  // Lava everywhere: far more than 48 blocks of 4 x 4 in any view.
  f.map.layers["ground"] = filled(64, 64, 3907);
  engine::QuarryGame game(std::make_shared<engine::CameraComponent>(), std::make_shared<engine::World>());
  game.world().add(f.gameMap);
  game.world().add(f.overlay);
  game.world().add(f.sfx);
  game.onGameResize(engine::Vector2(1024, 1024));
  (void)game.load();
  game.mount();
  f.overlay->setSfx(f.sfx);
  game.camera().viewfinder().setPosition(engine::Vector2(512, 512));
  game.updateTree(0);
  f.overlay->rebuildLights();
  EXPECT_EQ(f.overlay->activeLavaLights(), MapOverlayLayer::kMaxLavaLights);
  const std::size_t pool = f.overlay->lavaPoolSize();
  const std::shared_ptr<LightEffect> first = f.overlay->lavaPool().front();
  EXPECT_EQ(f.sfx->lightCount(), f.overlay->torchLights().size() + MapOverlayLayer::kMaxLavaLights);
  // A moved view places the same pooled lights again.
  game.camera().viewfinder().setPosition(engine::Vector2(300, 300));
  game.updateTree(0);
  EXPECT_EQ(f.overlay->lavaPoolSize(), pool);
  EXPECT_EQ(f.overlay->lavaPool().front(), first);
  EXPECT_EQ(f.sfx->lightCount(), f.overlay->torchLights().size() + f.overlay->activeLavaLights());
}

// The darkness over a 320 x 240 view at zoom 2 of a world with one light,
// drawn with the compositor kept as a picture or composed in place.
struct DarkView {
  std::shared_ptr<Sfx> sfx = std::make_shared<Sfx>();
  engine::QtRasterBackend raster;
  engine::QuarryGame game{std::make_shared<engine::CameraComponent>(), std::make_shared<engine::World>()};
  std::shared_ptr<LightEffect> light = std::make_shared<LightEffect>(
      LightEffect{.position = engine::Vector2(152, 112), .radius = 3, .baseColor = 0xD0FFFFFF});
  std::shared_ptr<LightEffect> other =
      std::make_shared<LightEffect>(LightEffect{.position = engine::Vector2(100, 100), .radius = 1});

  explicit DarkView(bool kept) {
    if (kept) sfx->setRaster(&raster);
    game.world().add(sfx);
    game.onGameResize(engine::Vector2(640, 480));
    (void)game.load();
    game.mount();
    game.camera().viewfinder().setZoom(2);
    game.camera().viewfinder().setPosition(engine::Vector2(160, 120));
    sfx->addLight(light);
    sfx->setFloorLighting(0.8);
  }
  QImage frame() { return engine::testing::paintedFrame(game, QSize(640, 480), Qt::white); }
};

TEST(Sfx, KeepsItsDarknessAsAPictureUntilTheViewLeavesItOrWhatItShowsChanges) {
  DarkView kept(true);
  const QImage first = kept.frame();
  EXPECT_EQ(kept.sfx->maskRebuilds(), 1u);
  EXPECT_EQ(kept.sfx->drawnLights(), 1u);
  (void)kept.frame();
  // A step inside the picture's margin keeps it, and so does a closer zoom.
  kept.game.camera().viewfinder().setPosition(engine::Vector2(170, 124));
  (void)kept.frame();
  kept.game.camera().viewfinder().setZoom(3);
  (void)kept.frame();
  EXPECT_EQ(kept.sfx->maskRebuilds(), 1u);
  struct Change {
    const char* what;
    std::function<void(DarkView&)> apply;
  };
  const std::vector<Change> changes = {
      {"a light grows", [](DarkView& v) { v.light->radius = 3.5; }},
      {"a light moves", [](DarkView& v) { v.light->position.x += 16; }},
      {"a light turns to a hue", [](DarkView& v) { v.light->hue = true; }},
      {"a light joins", [](DarkView& v) { v.sfx->addLight(v.other); }},
      {"a light's owner lets it go", [](DarkView& v) { v.other.reset(); }},
      {"the floor darkens", [](DarkView& v) { v.sfx->setFloorLighting(0.9); }},
      {"the view walks out of the picture",
       [](DarkView& v) { v.game.camera().viewfinder().setPosition(engine::Vector2(900, 120)); }},
  };
  std::size_t expected = kept.sfx->maskRebuilds();
  for (const Change& c : changes) {
    c.apply(kept);
    (void)kept.frame();
    EXPECT_EQ(kept.sfx->maskRebuilds(), ++expected) << c.what;
  }
  // A light far outside the picture changes nothing in it.
  kept.light->radius = 2;
  (void)kept.frame();
  EXPECT_EQ(kept.sfx->maskRebuilds(), expected);
  // Full daylight draws nothing and forgets the picture.
  kept.sfx->setFloorLighting(0);
  const QImage lit = kept.frame();
  EXPECT_EQ(lit.pixelColor(5, 5), QColor(Qt::white));
}

// A light that breathes under a still view changes a few of the darkness's
// pixels each frame: the screen picture is drawn once and from then on only
// what changed is smoothed up again into it, and every frame looks exactly
// as the darkness smoothed up whole straight onto the view.
TEST(Sfx, ABreathingLightUnderAStillViewRedrawsOnlyWhatChangedAndLooksAsDrawnWhole) {
  DarkView patched(true);
  DarkView whole(true);
  whole.sfx->screenPicture().setKeeping(false);
  for (DarkView* v : {&patched, &whole}) v->sfx->addLight(v->other);
  const double breaths[] = {3, 3.1, 3.25, 2.9, 2.9, 3.3, 2.6, 3.05};
  for (const double radius : breaths) {
    SCOPED_TRACE(radius);
    for (DarkView* v : {&patched, &whole}) {
      v->light->radius = radius;
      v->other->radius = 4 - radius;
    }
    const QImage a = patched.frame();
    const QImage b = whole.frame();
    ASSERT_EQ(a.size(), b.size());
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
      for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y);
    }
    EXPECT_EQ(differing, 0);
  }
  // Every breath but the repeated one built the darkness anew; the screen
  // picture was drawn once, on the second frame, and copied after.
  EXPECT_EQ(patched.sfx->maskRebuilds(), std::size(breaths) - 1);
  EXPECT_EQ(patched.sfx->screenPicture().redraws(), 1u);
  EXPECT_EQ(patched.sfx->screenPicture().reuses(), std::size(breaths) - 2);
  // A change over the whole view is smoothed up straight, the kept picture let go.
  for (DarkView* v : {&patched, &whole}) v->sfx->setFloorLighting(0.6);
  const QImage a = patched.frame();
  const QImage b = whole.frame();
  int differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y);
  }
  EXPECT_EQ(differing, 0);
  EXPECT_FALSE(patched.sfx->screenPicture().holdsPicture());
  EXPECT_EQ(patched.sfx->screenPicture().reuses(), std::size(breaths) - 2);
  // A step of the view draws the darkness straight again.
  patched.game.camera().viewfinder().setPosition(engine::Vector2(170, 124));
  patched.light->radius = 3.2;
  (void)patched.frame();
  EXPECT_EQ(patched.sfx->screenPicture().redraws(), 1u);
  EXPECT_EQ(patched.sfx->screenPicture().reuses(), std::size(breaths) - 2);
}

// Torches down a street breathe together every few frames: after a still
// frame even a change over much of the view is laid again into the kept
// screen picture (cheaper than smoothing it up straight and keeping it anew
// a frame later), each lamp's run of columns apart from the others; a change
// frame after frame over much of the view still lets the picture go. Every
// frame looks exactly as the darkness smoothed up whole.
TEST(Sfx, LampsBreathingTogetherAfterAStillFrameArePatchedAndLookAsDrawnWhole) {
  DarkView patched(true);
  DarkView whole(true);
  whole.sfx->screenPicture().setKeeping(false);
  std::vector<std::shared_ptr<LightEffect>> patchedLamps;
  std::vector<std::shared_ptr<LightEffect>> wholeLamps;
  for (auto [v, lamps] : {std::pair{&patched, &patchedLamps}, std::pair{&whole, &wholeLamps}}) {
    v->light->radius = 0;
    for (const double x : {24.0, 144.0, 264.0}) {
      lamps->push_back(std::make_shared<LightEffect>(
          LightEffect{.position = engine::Vector2(x, 112), .radius = 3, .baseColor = 0xC8FFC070, .hue = true}));
      v->sfx->addLight(lamps->back());
    }
  }
  const auto differing = [&] {
    const QImage a = patched.frame();
    const QImage b = whole.frame();
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
      for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    }
    return n;
  };
  const auto breathe = [&](double radius) {
    for (auto& lamp : patchedLamps) lamp->radius = radius;
    for (auto& lamp : wholeLamps) lamp->radius = radius;
  };
  struct Step {
    const char* what;
    double radius;
    bool kept;
    std::size_t redraws;
  };
  // The lamps' squares, apart along the row, cover nearly half of the screen: more than a patch
  // takes while the darkness changes every frame.
  const Step steps[] = {
      {"the first frame draws straight", 3, false, 0},
      {"the second keeps the picture", 3, true, 1},
      {"a still frame copies it", 3, true, 1},
      {"the lamps breathe after a still frame: patched", 3.3, true, 1},
      {"still again", 3.3, true, 1},
      {"they breathe back: patched", 2.8, true, 1},
      {"and at once again: let go", 3.1, false, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    breathe(step.radius);
    EXPECT_EQ(differing(), 0);
    EXPECT_EQ(patched.sfx->screenPicture().holdsPicture(), step.kept);
    EXPECT_EQ(patched.sfx->screenPicture().redraws(), step.redraws);
  }
  EXPECT_EQ(patched.sfx->maskRebuilds(), 4u);
}

TEST(Sfx, TheKeptPictureLooksLikeTheDarknessComposedInPlace) {
  DarkView kept(true);
  DarkView composed(false);
  const QImage a = kept.frame();
  const QImage b = composed.frame();
  EXPECT_EQ(composed.sfx->maskRebuilds(), 0u);
  // The light's middle is at the view's centre: lit there, dark at the corners.
  for (const QImage* image : {&a, &b}) {
    EXPECT_GT(luminanceOf(*image, 320, 240), luminanceOf(*image, 4, 4) + 60);
  }
  // The kept picture is composed more coarsely and smoothed, so it may
  // differ a little along the rings, never much.
  double worst = 0;
  for (int y = 0; y < 480; y += 8) {
    for (int x = 0; x < 640; x += 8) worst = std::max(worst, std::abs(luminanceOf(a, x, y) - luminanceOf(b, x, y)));
  }
  EXPECT_LT(worst, 40) << "the kept darkness strays from the composed one";
}

// On a floor with no light in view, a creature's own faint light shows its
// body plainly against the dark, and reaches no further than its tile.
TEST(Sfx, ABodysOwnLightShowsItOnAFullyDarkFloor) {
  DarkView view(false);
  view.sfx->removeLightSource(view.light);
  view.sfx->setFloorLighting(1);
  const QImage unlit = view.frame();
  EXPECT_LT(luminanceOf(unlit, 320, 240), 20) << "the floor far from any light is dark";
  // A body's light: the default one, at its tile. At zoom 2 round (160, 120)
  // the tile (152, 112) has its middle at the view's centre.
  const auto body = std::make_shared<LightEffect>(
      LightEffect{.position = engine::Vector2(152, 112), .baseColor = WorldPopulation::kBodyLightArgb});
  view.sfx->addLight(body);
  const QImage lit = view.frame();
  EXPECT_GT(luminanceOf(lit, 320, 240), luminanceOf(unlit, 320, 240) + 80) << "the body is not shown in the dark";
  EXPECT_LT(std::abs(luminanceOf(lit, 4, 4) - luminanceOf(unlit, 4, 4)), 2)
      << "the light reaches no further than its tile";
}

// A darkness of one opaque colour, the light drawn into it through the canvas.
QImage cutByLight(const LightEffect& light, QSize size) {
  QImage dark(size, QImage::Format_ARGB32_Premultiplied);
  dark.fill(QColor(0, 0, 0, 255));
  {
    QPainter p(&dark);
    engine::QPainterCanvas canvas(p);
    light.render(canvas);
  }
  return dark;
}

TEST(LightEffect, CutsASoftHoleThatHoldsItsCoreAndFadesToNothingAtTheRim) {
  struct Case {
    const char* name;
    LightEffect light;
    double strength;
  };
  // Radius 4 tiles: 64 pixels, the centre at (72, 72).
  const std::vector<Case> cases = {
      {"plain", LightEffect{.position = engine::Vector2(64, 64), .radius = 4, .baseColor = 0xFFFFFFFF}, 1.0},
      {"faint", LightEffect{.position = engine::Vector2(64, 64), .radius = 4, .baseColor = 0x80FFFFFF}, 128 / 255.0},
      // A coloured light's hole, its tint clear so that the hole alone shows.
      {"coloured", LightEffect{.position = engine::Vector2(64, 64), .radius = 4, .baseColor = 0x00FFC448, .hue = true},
       0.92},
      {"half as strong",
       LightEffect{.position = engine::Vector2(64, 64), .radius = 4, .baseColor = 0xFFFFFFFF, .intensity = 0.5}, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(c.light.holeStrength(), c.strength, 1e-9);
    const QImage cut = cutByLight(c.light, QSize(144, 144));
    const auto alphaAt = [&cut](int dx) { return qAlpha(cut.pixel(72 + dx, 72)); };
    // The core (0.28 of the radius, 18 pixels) is cut by the light's whole strength.
    for (const int dx : {0, 5, 12}) EXPECT_NEAR(alphaAt(dx), 255 * (1 - c.strength), 4) << dx;
    // Beyond it the darkness comes back smoothly, not in rings: every step
    // out keeps or adds darkness, in many small steps, whole at the rim.
    std::set<int> levels;
    for (int dx = 18; dx < 64; ++dx) {
      EXPECT_GE(alphaAt(dx + 1), alphaAt(dx) - 1) << dx;
      levels.insert(alphaAt(dx));
    }
    if (c.strength > 0.9) {
      EXPECT_GT(levels.size(), 30u);
    }
    EXPECT_GE(alphaAt(63), 250);
    EXPECT_EQ(alphaAt(70), 255);
    // Halfway between core and rim, about half of the cut is left.
    EXPECT_NEAR(alphaAt(41), 255 * (1 - c.strength * (1 - (41.0 / 64 - 0.28) / 0.72)), 12);
  }
  // A coloured light lays its colour into what darkness it leaves, most in the middle.
  const QImage tinted =
      cutByLight(LightEffect{.position = engine::Vector2(64, 64), .radius = 4, .baseColor = 0x80FF4010, .hue = true},
                 QSize(144, 144));
  const QColor middle = tinted.pixelColor(72, 72);
  EXPECT_GT(middle.red(), middle.blue() + 60);
  EXPECT_GT(qRed(tinted.pixel(72, 72)), qRed(tinted.pixel(112, 72)) + 20);
  // No radius, no hole.
  const QImage none = cutByLight(LightEffect{.position = engine::Vector2(64, 64), .radius = 0}, QSize(144, 144));
  EXPECT_EQ(qAlpha(none.pixel(72, 72)), 255);
}

TEST(Sfx, TheNightEasesExponentiallyWithAnEightSecondTimeConstant) {
  Sfx sfx;
  sfx.setNightOverlay(true, 0);
  sfx.setNightOverlay(false, 0.5);
  sfx.update(8);
  EXPECT_NEAR(sfx.nightOverlay(), 0.5 * (1 - std::exp(-1.0)), 1e-9);
  EXPECT_NEAR(sfx.nightOverlay(), 0.316, 0.001);
  // Close enough, it takes the target exactly; at the target nothing moves.
  for (int i = 0; i < 200; ++i) sfx.update(1);
  EXPECT_EQ(sfx.nightOverlay(), 0.5);
  sfx.update(1);
  EXPECT_EQ(sfx.nightOverlay(), 0.5);
  sfx.setNightOverlay(false, -3);
  sfx.update(0);
  EXPECT_EQ(sfx.nightOverlay(), 0.5);
}

// A view of a lit floor over white, the compositor's picture kept or not.
QColor farFromLights(DarkView& view) {
  const QImage frame = view.frame();
  return frame.pixelColor(4, 4);
}

TEST(Sfx, TheOpenNightTakesTheFloorsNightColour) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> colour;
    std::uint32_t drawn;
  };
  for (const Case& c : {Case{"most floors", std::nullopt, Sfx::kNightColor},
                        Case{"the haunted land", Sfx::kHauntedNightColor, Sfx::kHauntedNightColor}}) {
    for (const bool kept : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (kept ? ", kept" : ", composed"));
      DarkView view(kept);
      view.sfx->setFloorLighting(0);
      if (c.colour) view.sfx->setNightColor(*c.colour);
      view.sfx->setNightOverlay(true, 0.8);
      const QColor got = farFromLights(view);
      // White under the night at 0.8.
      const QColor night = QColor::fromRgba(c.drawn);
      EXPECT_NEAR(got.red(), 255 * 0.2 + night.red() * 0.8, 2);
      EXPECT_NEAR(got.green(), 255 * 0.2 + night.green() * 0.8, 2);
      EXPECT_NEAR(got.blue(), 255 * 0.2 + night.blue() * 0.8, 2);
      // The light still pierces it.
      EXPECT_GT(luminanceOf(view.frame(), 320, 240), luminanceOf(view.frame(), 4, 4) + 60);
    }
  }
  // The faintest night is no night at all.
  DarkView faint(true);
  faint.sfx->setFloorLighting(0);
  faint.sfx->setNightOverlay(true, 0.001);
  EXPECT_EQ(farFromLights(faint), QColor(Qt::white));
}

TEST(Sfx, ASeaFloorLiesUnderItsTintAndANavyShadowThatTheLightsCut) {
  for (const bool kept : {false, true}) {
    SCOPED_TRACE(kept ? "kept" : "composed");
    DarkView view(kept);
    view.sfx->setUnderwaterRegions({engine::Rect::fromLTWH(0, 0, 64, 64)});
    view.sfx->setFloorLighting(
        0, Sfx::FloorLook{.ambientTint = Sfx::kMurkTint, .ambientTintAlpha = 0.3, .underwaterNavyShadow = true});
    // The navy shadow covers all: the murk's own regions go.
    EXPECT_TRUE(view.sfx->underwaterRegions().empty());
    EXPECT_DOUBLE_EQ(view.sfx->darkness(), 0.95);
    const QImage frame = view.frame();
    EXPECT_EQ(view.sfx->drawnMurkRegions(), 0u);
    // White, tinted cyan at 0.3, then navy at 239/255.
    const QColor tint = QColor::fromRgba(Sfx::kMurkTint);
    const QColor navy = QColor::fromRgba(Sfx::kNavyShadow);
    const double a = 239 / 255.0;
    const QColor got = frame.pixelColor(4, 4);
    EXPECT_NEAR(got.red(), (255 * 0.7 + tint.red() * 0.3) * (1 - a) + navy.red() * a, 3);
    EXPECT_NEAR(got.green(), (255 * 0.7 + tint.green() * 0.3) * (1 - a) + navy.green() * a, 3);
    EXPECT_NEAR(got.blue(), (255 * 0.7 + tint.blue() * 0.3) * (1 - a) + navy.blue() * a, 3);
    EXPECT_GT(luminanceOf(frame, 320, 240), luminanceOf(frame, 4, 4) + 60);
  }
}

TEST(Sfx, MurkyWaterOnADarkFloorShowsItsMurkAndNotTheFloorsShadow) {
  for (const bool kept : {false, true}) {
    SCOPED_TRACE(kept ? "kept" : "composed");
    DarkView view(kept);
    view.sfx->removeLightSource(view.light);
    // The view at zoom 2 round (160, 120) spans world (0, 0) to (320, 240);
    // the murk covers its left quarter.
    view.sfx->setUnderwaterRegions({engine::Rect::fromLTWH(-100, -100, 180, 500)});
    view.sfx->setFloorLighting(1);
    const QImage frame = view.frame();
    EXPECT_EQ(view.sfx->drawnMurkRegions(), 1u);
    // Outside the murk: the floor's shadow, at 252/255.
    const QColor dark = frame.pixelColor(600, 240);
    const QColor shadow = QColor::fromRgba(Sfx::kShadowColor);
    EXPECT_NEAR(dark.blue(), 255 * 3 / 255.0 + shadow.blue() * 252 / 255.0, 2);
    EXPECT_NEAR(dark.red(), 255 * 3 / 255.0 + shadow.red() * 252 / 255.0, 2);
    // Inside: white under the cyan tint and the navy at 0.95, no shadow over them.
    const QColor tint = QColor::fromRgba(Sfx::kMurkTint);
    const QColor navy = QColor::fromRgba(Sfx::kNavyShadow);
    const QColor murk = frame.pixelColor(40, 240);
    EXPECT_NEAR(murk.blue(), (255 * 0.7 + tint.blue() * 0.3) * 0.05 + navy.blue() * 0.95, 3);
    EXPECT_GT(murk.blue(), dark.blue() + 20);
  }
}

// ------------------------------------------------------------- in the game

const std::shared_ptr<TileSet>& packTiles() {
  static std::shared_ptr<TileSet> tiles = [] {
    engine::Images images("assets/images/", std::make_shared<engine::FolderAssetBundle>(dataFolder()),
                          std::make_shared<engine::QtImageDecoder>());
    return TileSet::load(images);
  }();
  return tiles;
}

double luminance(const QImage& image, int x, int y) {
  const QColor c = image.pixelColor(x, y);
  return 0.3 * c.red() + 0.59 * c.green() + 0.11 * c.blue();
}

TEST(WorldLights, ALampCutsTheDarknessOfItsFloorAndAFloorChangeTakesItsLightsAway) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  // The arena's walls carry torches.
  const sim::CachedFloorMap* city = solo->floorMap(103);
  ASSERT_NE(city, nullptr);
  std::optional<std::pair<std::int64_t, std::int64_t>> lamp;
  const sim::TileMatrix* overlay = city->layer("overlay");
  ASSERT_NE(overlay, nullptr);
  for (std::size_t y = 0; y < overlay->size() && !lamp; ++y) {
    for (std::size_t x = 0; x < (*overlay)[y].size(); ++x) {
      if ((*overlay)[y][x] == 6100) {
        lamp = std::pair{static_cast<std::int64_t>(x), static_cast<std::int64_t>(y)};
        break;
      }
    }
  }
  ASSERT_TRUE(lamp.has_value()) << "the arena has torches";
  // Below the torch: its light is 16 world pixels above the hero's middle.
  solo->enter(103, lamp->first, lamp->second + 1);
  GameWorldRoot root(solo, {}, packTiles());
  root.onGameResize(engine::Vector2(960, 540));
  (void)root.load();
  root.mount();
  root.updateTree(0);
  root.updateTree(0);
  ASSERT_NE(root.mapOverlay(), nullptr);
  EXPECT_FALSE(root.mapOverlay()->torchLights().empty());
  root.sfx().setFloorLighting(0.8);
  QImage image(960, 540, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  {
    QPainter painter(&image);
    engine::QPainterCanvas canvas(painter);
    root.renderTree(canvas);
  }
  EXPECT_GT(root.sfx().drawnLights(), 0u);
  // Kept for a look, as the floor pictures are.
  if (const auto path = testing::picturePath("quill_arena_torch.png")) image.save(QString::fromStdString(*path));
  // The camera centres on the hero below the torch, 48 screen pixels under
  // the light's middle at zoom 3; the corners are far outside its reach.
  const double lit = luminance(image, 480, 270 - 48);
  const double dark = (luminance(image, 5, 5) + luminance(image, 954, 534)) / 2;
  EXPECT_GT(lit, dark + 20) << "lit " << lit << " dark " << dark;
  const std::size_t cityLights = root.sfx().lightCount();
  EXPECT_GE(cityLights, root.mapOverlay()->torchLights().size());
  // Another floor: the arena's torches go out of the compositor.
  const sim::HeadlessFloorEntry* ward = solo->floor(101);
  ASSERT_NE(ward, nullptr);
  root.placeHero(101, ward->x, ward->y);
  root.updateTree(0);
  root.updateTree(0);
  EXPECT_EQ(root.sfx().lightCount(), root.mapOverlay()->torchLights().size() + root.mapOverlay()->activeLavaLights());
  EXPECT_EQ(root.sfx().darkness(), 0);
}

// Below ground every living creature in view carries its own faint light
// and the hero its own, so an attacker in the dark shows; on a lit floor no
// body light is kept.
TEST(WorldLights, EachCreatureOnADarkFloorCarriesALightOfItsOwn) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  const sim::HeadlessFloorEntry* burrows = solo->floor(-1);
  ASSERT_NE(burrows, nullptr);
  solo->enter(-1, burrows->x, burrows->y);
  GameWorldRoot root(solo, {}, packTiles());
  root.onGameResize(engine::Vector2(960, 540));
  (void)root.load();
  root.mount();
  root.updateTree(0);
  const sim::HeadlessActor* hero = solo->hero();
  std::optional<sim::TileXY> beside;
  for (const auto& [dx, dy] : {std::pair{2, 0}, {-2, 0}, {0, 2}, {0, -2}, {1, 1}, {-1, -1}}) {
    if (!beside && solo->world().canWalkTile(-1, hero->tileX() + dx, hero->tileY() + dy)) {
      beside = sim::TileXY{hero->tileX() + dx, hero->tileY() + dy};
    }
  }
  ASSERT_TRUE(beside.has_value());
  sim::HeadlessMonsterSnapshot rat;
  rat.entityId = 920001;
  rat.creatureId = rat.spriteId = 1128;
  rat.floorId = -1;
  rat.x = static_cast<double>(beside->x) * 16;
  rat.y = static_cast<double>(beside->y) * 16;
  rat.hp = rat.maxHp = 25;
  rat.alive = true;
  rat.name = "Moss Rat";
  solo->world().spawnMonster(std::move(rat)).stunRemainingSeconds = 60;
  root.update(1.0 / 60);
  root.update(1.0 / 60);
  ASSERT_GT(root.sfx().darkness(), 0);
  // The compositor's lights standing on a tile's corner with a body's one-tile reach.
  const auto bodyLightAt = [&root](double x, double y) -> std::shared_ptr<LightEffect> {
    for (const std::weak_ptr<LightEffect>& w : root.sfx().lights()) {
      const std::shared_ptr<LightEffect> l = w.lock();
      if (l != nullptr && l->radius == 1 && l->position.x == x && l->position.y == y) return l;
    }
    return nullptr;
  };
  const std::shared_ptr<LightEffect> light =
      bodyLightAt(static_cast<double>(beside->x) * 16, static_cast<double>(beside->y) * 16);
  ASSERT_NE(light, nullptr) << "the rat in the dark carries no light";
  const auto heroLights =
      std::count_if(root.sfx().lights().begin(), root.sfx().lights().end(), [&](const std::weak_ptr<LightEffect>& w) {
        const std::shared_ptr<LightEffect> l = w.lock();
        return l != nullptr && l->position.x == hero->x && l->position.y == hero->y;
      });
  EXPECT_EQ(heroLights, 1) << "the hero carries its own light, and no body light besides";
  // Dead, it goes dark.
  solo->world().monster(920001)->alive = false;
  solo->world().monster(920001)->hp = 0;
  root.population().creatures().markKilled(920001);
  root.update(1.0 / 60);
  EXPECT_FALSE(root.sfx().holds(light));
  // On a lit floor no creature carries one.
  const sim::HeadlessFloorEntry* ward = solo->floor(101);
  ASSERT_NE(ward, nullptr);
  root.placeHero(101, ward->x, ward->y);
  root.update(1.0 / 60);
  root.update(1.0 / 60);
  for (const CreatureManager::Ptr& c : root.population().creatures().creatures()) {
    EXPECT_EQ(bodyLightAt(c->position().x, c->position().y), nullptr) << c->name();
  }
}

}  // namespace
}  // namespace quill::client

namespace quill::client {
namespace {

// A world whose wall clock stands still at dusk. The day's light follows the
// wall clock (the water's sparkles brighten with it) and changes fastest at
// dusk; two frames compared pixel for pixel must see the same light however
// long a loaded machine takes between them. Dusk leaves both the sparkles
// and the night's veil in the picture.
sim::ManualClock& duskClock() {
  static sim::ManualClock clock(sim::timestampFromMillis(1'000'000'000));
  return clock;
}

std::shared_ptr<SoloWorld> soloAtDusk() {
  auto solo = std::make_shared<SoloWorld>(dataFolder(), &duskClock());
  solo->world().dayNight().alignNowToHour(19);
  return solo;
}

// A frame of the root at 960 x 540 through the painter.
QImage rootFrame(GameWorldRoot& root) {
  root.updateTree(0);
  QImage image(960, 540, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  {
    QPainter painter(&image);
    engine::QPainterCanvas canvas(painter);
    root.renderTree(canvas);
  }
  return image;
}

int largestChannelDifference(const QImage& a, const QImage& b) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QColor p = a.pixelColor(x, y);
      const QColor q = b.pixelColor(x, y);
      worst = std::max(
          {worst, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()), std::abs(p.blue() - q.blue())});
    }
  }
  return worst;
}

// A body under a tree's crown shows through it: the crown is thinned round
// the hero standing under it, and stays whole where nobody stands.
TEST(WorldLights, ACrownOverABodyIsThinnedRoundItAndWholeElsewhere) {
  auto solo = soloAtDusk();
  solo->enterStartFloor();
  // A tile of open ground under a crown that reaches above it too, with
  // crown a few tiles east where nobody stands.
  struct Spot {
    std::int64_t first;
    sim::TileXY second;
    std::int64_t farDx;
  };
  std::optional<Spot> spot;
  for (const std::int64_t floorId : {100, 101, 300, 200}) {
    const sim::CachedFloorMap* map = solo->floorMap(floorId);
    if (map == nullptr || spot) continue;
    const sim::TileMatrix* overlay = map->layer("overlay");
    if (overlay == nullptr) continue;
    const auto crown = [&](std::int64_t x, std::int64_t y) {
      const std::int32_t gid = sim::gidAt(overlay, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
      // The pack's giant trees.
      return gid >= 5174 && gid < 5174 + 624 &&
             !WorldYSort::overlayDrawsBehindActors(gid, sim::TileCollision::instance()) && !isAnimatedOverlayGid(gid);
    };
    for (std::int64_t y = 2; y + 2 < map->height && !spot; ++y) {
      for (std::int64_t x = 6; x + 6 < map->width && !spot; ++x) {
        if (!crown(x, y) || !crown(x, y - 1) || !solo->world().canWalkTile(floorId, x, y)) continue;
        for (std::int64_t dx = 4; dx <= 8 && !spot; ++dx) {
          if (crown(x + dx, y)) spot = Spot{floorId, sim::TileXY{x, y}, dx};
        }
      }
    }
  }
  ASSERT_TRUE(spot.has_value()) << "no open ground under a crown";
  solo->enter(spot->first, spot->second.x, spot->second.y);
  GameWorldRoot root(solo, {}, packTiles());
  root.onGameResize(engine::Vector2(960, 540));
  (void)root.load();
  root.mount();
  root.update(1.0 / 60);
  root.update(1.0 / 60);
  ASSERT_NE(root.mapOverlay(), nullptr);
  const QImage thinned = rootFrame(root);
  // The same frame with the crowns drawn whole over everyone.
  root.mapOverlay()->setBodySpots({});
  const QImage whole = rootFrame(root);
  // The camera centres on the hero: its middle is the frame's, the crown
  // five tiles east is five tiles at the zoom further right.
  const double zoom = root.camera().viewfinder().zoom();
  const engine::Vector2 hero(480, 270);
  const engine::Vector2 far(480 + static_cast<double>(spot->farDx) * 16 * zoom, 270);
  // The most two frames differ over a tile's square on the screen.
  const auto differs = [&](engine::Vector2 at) {
    const int half = static_cast<int>(8 * zoom);
    int most = 0;
    for (int y = static_cast<int>(at.y) - half; y < static_cast<int>(at.y) + half; ++y) {
      for (int x = static_cast<int>(at.x) - half; x < static_cast<int>(at.x) + half; ++x) {
        const QColor a = thinned.pixelColor(x, y);
        const QColor b = whole.pixelColor(x, y);
        most = std::max(most,
                        std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()));
      }
    }
    return most;
  };
  EXPECT_GT(differs(hero), 30) << "the crown over the hero is drawn whole";
  EXPECT_EQ(differs(far), 0) << "a crown where nobody stands is thinned";
}

TEST(WorldLights, AStillViewCopiesItsGroundOverlayAndDarknessAndLooksAsDrawnAfresh) {
  auto solo = soloAtDusk();
  solo->enterStartFloor();
  const sim::HeadlessFloorEntry* city = solo->floor(100);
  ASSERT_NE(city, nullptr);
  solo->enter(100, city->x, city->y);
  GameWorldRoot root(solo, {}, packTiles());
  root.onGameResize(engine::Vector2(960, 540));
  (void)root.load();
  root.mount();
  root.placeHero(100, city->x, city->y);
  root.sfx().setFloorLighting(0.7);
  // A body under the town's overlay thins it through a layer of its own,
  // whose blend rounds by a level either way: the pictures are compared
  // with the overlay drawn plain.
  root.mapOverlay()->setBodySpots({});
  engine::DevicePicture& ground = root.gameMap()->groundPicture();
  engine::DevicePicture& overlay = root.gameMap()->overlayPicture();
  engine::DevicePicture& darkness = root.sfx().screenPicture();
  // The first frames warm the caches and record the pictures; the still
  // frames after them only copy.
  for (int i = 0; i < 4; ++i) (void)rootFrame(root);
  const std::size_t groundRedraws = ground.redraws();
  const std::size_t overlayRedraws = overlay.redraws();
  const std::size_t darkRedraws = darkness.redraws();
  const QImage kept = rootFrame(root);
  const QImage keptAgain = rootFrame(root);
  EXPECT_EQ(ground.redraws(), groundRedraws);
  EXPECT_EQ(overlay.redraws(), overlayRedraws);
  EXPECT_EQ(darkness.redraws(), darkRedraws);
  EXPECT_GE(ground.reuses(), 2u);
  EXPECT_GE(overlay.reuses(), 2u);
  EXPECT_GE(darkness.reuses(), 2u);
  EXPECT_EQ(largestChannelDifference(kept, keptAgain), 0);
  // The same view drawn straight: the copies show what drawing would.
  overlay.setKeeping(false);
  EXPECT_EQ(largestChannelDifference(kept, rootFrame(root)), 0);
  ground.setKeeping(false);
  darkness.setKeeping(false);
  const QImage straight = rootFrame(root);
  EXPECT_FALSE(ground.holdsPicture());
  EXPECT_FALSE(overlay.holdsPicture());
  EXPECT_LE(largestChannelDifference(kept, straight), 1);
}

// The walls and trees of each town's start, drawn row by row among the
// actors: under a still view every segment is copied from its picture in
// the device's pixels, and the frame is the one drawn straight, to the bit.
TEST(WorldLights, AStillViewCopiesItsObstacleRowsAndLooksAsDrawnStraight) {
  for (const std::int64_t floorId : {100, 200, 300}) {
    // The tests' own size, and the client's.
    for (const auto& [w, h] : {std::pair{960, 540}, std::pair{1280, 720}}) {
      SCOPED_TRACE(floorId);
      SCOPED_TRACE(w);
      auto solo = soloAtDusk();
      solo->enterStartFloor();
      const sim::HeadlessFloorEntry* entry = solo->floor(floorId);
      ASSERT_NE(entry, nullptr);
      solo->enter(floorId, entry->x, entry->y);
      GameWorldRoot root(solo, {}, packTiles());
      root.onGameResize(engine::Vector2(w, h));
      (void)root.load();
      root.mount();
      ClientFloorRuntime* runtime = root.gameMap()->runtime();
      ASSERT_NE(runtime, nullptr);
      ASSERT_NE(runtime->obstacleRows, nullptr);
      StaticObstacleRowCache& rows = *runtime->obstacleRows;
      const auto frame = [&root, w = w, h = h] {
        root.updateTree(0);
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        {
          QPainter painter(&image);
          engine::QPainterCanvas canvas(painter);
          root.renderTree(canvas);
        }
        return image;
      };
      for (int i = 0; i < 4; ++i) (void)frame();
      const std::size_t reuses = rows.deviceReuses();
      const QImage kept = frame();
      EXPECT_GT(rows.deviceReuses(), reuses) << "the segments are drawn anew";
      // Let go, the segments are recorded again and the first frame after
      // draws them straight.
      rows.clear();
      const QImage straight = frame();
      EXPECT_EQ(rows.deviceReuses(), 0u);
      EXPECT_EQ(largestChannelDifference(kept, straight), 0);
      // Kept again from then on, the copies still show what drawing would.
      for (int i = 0; i < 3; ++i) (void)frame();
      EXPECT_GT(rows.deviceReuses(), 0u);
      EXPECT_EQ(largestChannelDifference(frame(), straight), 0);
      // Half an hour of the day later the light has changed; what is kept
      // still shows what drawing would.
      duskClock().advanceMillis(30'000);
      const QImage later = frame();
      rows.clear();
      EXPECT_EQ(largestChannelDifference(later, frame()), 0);
    }
  }
}

// The water's frame turns every 0.6 s. A still view with no animated water
// in it (Kaldvik's frozen start) keeps its ground picture across the turn;
// over the city's harbour and Waset's pools (there in the heat's haze,
// whose bands are cut from the picture) only the turning water is drawn
// again into it. Either way no frame draws the whole ground anew, and the copy shows what
// drawing the ground straight would.
TEST(WorldLights, AStillGroundTakesTheWatersTurnWithoutBeingDrawnAnew) {
  struct Case {
    const char* name;
    std::int64_t floorId;
    bool wet;
    bool haze = false;
  };
  for (const Case& c :
       {Case{"frozen start", 300, false}, Case{"harbour", 100, true}, Case{"pools in the haze", 200, true, true}}) {
    SCOPED_TRACE(c.name);
    auto solo = soloAtDusk();
    solo->enterStartFloor();
    const sim::HeadlessFloorEntry* entry = solo->floor(c.floorId);
    ASSERT_NE(entry, nullptr);
    const sim::TileMatrix* water = solo->floorMap(c.floorId)->layer("water");
    // Animated water within the view round the hero (20 x 11 tiles at the
    // zoom) and a few tiles more.
    const auto animatedNear = [&](std::int64_t cx, std::int64_t cy) {
      for (std::int64_t y = cy - 9; y <= cy + 9; ++y) {
        for (std::int64_t x = cx - 14; x <= cx + 14; ++x) {
          if (sim::WaterAnimation::isAnimated(
                  sim::gidAt(water, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y))))
            return true;
        }
      }
      return false;
    };
    std::pair<std::int64_t, std::int64_t> at{entry->x, entry->y};
    if (c.wet) {
      // Three tiles in from the first water of the floor, as in play by the harbour.
      bool found = false;
      for (std::size_t y = 0; water != nullptr && y < water->size() && !found; ++y) {
        for (std::size_t x = 0; x < (*water)[y].size() && !found; ++x) {
          if (!sim::WaterAnimation::isAnimated((*water)[y][x])) continue;
          at = {static_cast<std::int64_t>(x) + 3, static_cast<std::int64_t>(y) + 3};
          found = true;
        }
      }
      ASSERT_TRUE(found) << "the floor has animated water";
    }
    ASSERT_EQ(animatedNear(at.first, at.second), c.wet);
    solo->enter(c.floorId, at.first, at.second);
    WorldRootHooks hooks;
    if (c.haze) {
      hooks.enhancedLighting = [] { return true; };
      hooks.heatHaze = [] { return true; };
    }
    GameWorldRoot root(solo, std::move(hooks), packTiles());
    root.onGameResize(engine::Vector2(960, 540));
    (void)root.load();
    root.mount();
    root.placeHero(c.floorId, at.first, at.second);
    root.mapOverlay()->setBodySpots({});
    GameMap& map = *root.gameMap();
    engine::DevicePicture& ground = map.groundPicture();
    // By noon, into the haze's bout where it blows; and half way through a
    // frame of the water, so each step of 0.6 s below turns it once.
    if (c.haze) solo->world().dayNight().alignNowToHour(12);
    root.updateTree(c.haze ? 3.3 : 0.3);
    // A whole turn of the water first, so every frame's chunk pictures are
    // recorded and only the water's frame tells one view from the next.
    for (int turn = 0; turn < 4; ++turn) {
      root.updateTree(0.6);
      for (int i = 0; i < 4; ++i) (void)rootFrame(root);
    }
    ASSERT_TRUE(ground.holdsPicture());
    const int frameBefore = map.waterFrame();
    const std::size_t redrawsBefore = ground.redraws();
    root.updateTree(0.6);
    ASSERT_NE(map.waterFrame(), frameBefore);
    const std::size_t reuses = ground.reuses();
    const QImage kept = rootFrame(root);
    EXPECT_EQ(map.lastHazeBands() > 0, c.haze);
    (void)rootFrame(root);
    EXPECT_EQ(ground.reuses(), reuses + 2) << "a frame after the turn drew the ground straight";
    EXPECT_EQ(ground.redraws(), redrawsBefore);
    // The picture drawn anew whole, as before the turn was patched in.
    ground.reset();
    (void)rootFrame(root);
    const std::size_t redraws = ground.redraws();
    const QImage fresh = rootFrame(root);
    ASSERT_EQ(ground.redraws(), redraws + 1);
    EXPECT_EQ(largestChannelDifference(kept, fresh), 0);
    // And drawn straight. Not in the haze: bands cut from a kept picture of
    // the view take other pixels at its left and right edges than bands
    // cut from a picture drawn with its margin.
    if (!c.haze) {
      ground.setKeeping(false);
      EXPECT_EQ(largestChannelDifference(kept, rootFrame(root)), 0);
    }
  }
}

}  // namespace
}  // namespace quill::client
