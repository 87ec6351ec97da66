#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "components/game/ambient/foot_fx.h"
#include "components/game/ambient/haunted_layers.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/lighting/cave_fog.h"
#include "components/game/lighting/darkness_compositor.h"
#include "components/game/world/world_root.h"
#include "engine/camera/camera_component.h"
#include "engine/game/quarry_game.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/qt/qt_engine_services.h"
#include "engine/rendering/recording_canvas.h"
#include "imports/headless_floors.h"
#include "sim/core/asset_bundle.h"
#include "sim/map/floor_map.h"
#include "sim/npc/ward_glyphs.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/game/game_test_support.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;
using testsupport::renderRoot;

std::size_t commands(engine::Component& layer) {
  engine::RecordingCanvas canvas;
  layer.render(canvas);
  return canvas.commands().size();
}

// The layer drawn for real over black, as the camera shows `view`.
QImage picture(engine::Component& layer, const engine::Rect& view) {
  QImage image(static_cast<int>(view.width()), static_cast<int>(view.height()), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  {
    QPainter painter(&image);
    engine::QPainterCanvas canvas(painter);
    canvas.translate(-view.left, -view.top);
    layer.render(canvas);
  }
  return image;
}

TEST(WardGlyphs, LanternfallsRingIsABandOfGlyphsWithCutCorners) {
  const auto rings = sim::WardGlyphs::onFloor(400);
  ASSERT_EQ(rings.size(), 1u);
  const sim::WardRing& ring = *rings.front();
  struct Cell {
    std::int64_t x;
    std::int64_t y;
    int value;
  };
  for (const Cell c : {Cell{136, 84, 0},
                       {137, 84, 2},
                       {134, 87, 2},
                       {134, 88, 2},
                       {135, 88, 1},
                       {155, 84, 2},
                       {155, 85, 1},
                       {176, 100, 2},
                       {175, 100, 1},
                       {155, 126, 2},
                       {133, 100, 0},
                       {177, 100, 0}}) {
    EXPECT_EQ(ring.at(c.x, c.y), c.value) << c.x << "," << c.y;
  }
  EXPECT_EQ(ring.cells().size(), 168u);
  EXPECT_TRUE(sim::WardGlyphs::blocksMonster(400, 155, 84));
  EXPECT_FALSE(sim::WardGlyphs::blocksMonster(401, 155, 84));
  EXPECT_TRUE(sim::WardGlyphs::onFloor(101).empty());
  EXPECT_NEAR(ring.perimeter(), 160.27433388230813, 1e-9);
  const auto at = [&](double s) { return ring.pointAt(s); };
  EXPECT_NEAR(at(0).first, 139, 1e-9);
  EXPECT_NEAR(at(0).second, 84.5, 1e-9);
  EXPECT_NEAR(at(33).first, 172, 1e-9);
  EXPECT_NEAR(at(ring.perimeter()).first, 139, 1e-9);
  EXPECT_LT(at(-1).first, 139) << "just before the start lies on the top-left arc";
  EXPECT_LT(at(-1).second, 89);
}

TEST(VozavuzovoHaunt, FogLiesOnFogTilesAtMostOncePerBlock) {
  EXPECT_TRUE(VozavuzovoHaunt::isFogGid(13185));
  EXPECT_TRUE(VozavuzovoHaunt::isFogGid(13294));
  EXPECT_TRUE(VozavuzovoHaunt::isFogGid(13007));
  EXPECT_FALSE(VozavuzovoHaunt::isFogGid(13295));
  EXPECT_EQ(VozavuzovoHaunt::hash(-3, 7, 3), VozavuzovoHaunt::hash(-3, 7, 3));
  EXPECT_LT(VozavuzovoHaunt::hash(-3, 7, 3), 1u << 30);
  sim::TileMatrix ground(40, sim::TileRow(40, 13250));
  const CellRange range{0, 0, 39, 39};
  const auto patches = VozavuzovoHaunt::placeFog(&ground, 1000, range, &ground);
  ASSERT_FALSE(patches.empty());
  EXPECT_LT(patches.size(), 400u) << "some blocks stay clear";
  std::set<std::pair<int, int>> blocks;
  for (const FogPatch& p : patches) {
    EXPECT_TRUE(blocks.insert({static_cast<int>(std::floor(p.x / 32)), static_cast<int>(std::floor(p.y / 32))}).second);
    EXPECT_GE(p.radius, 25.6);
    EXPECT_LE(p.radius, 41.44 + 1e-9);
  }
  EXPECT_EQ(VozavuzovoHaunt::placeFog(&ground, 5, range, nullptr).size(), 5u);
  EXPECT_TRUE(VozavuzovoHaunt::placeFog(nullptr, 5, range, nullptr).empty());
  // A watcher glints a quarter second in each period of 4 to 9 seconds.
  int lit = 0;
  int glints = 0;
  bool was = false;
  for (int i = 0; i < 900; ++i) {
    const bool now = VozavuzovoHaunt::eyeGlint(3, 4, i * 0.01) > 0;
    lit += now ? 1 : 0;
    glints += now && !was ? 1 : 0;
    was = now;
  }
  EXPECT_GE(glints, 1);
  EXPECT_LE(glints, 3);
  EXPECT_LE(lit, glints * 26);
}

TEST(FogField, DepthIsTheDistanceToClearGroundCappedAtSix) {
  sim::TileMatrix ground(30, sim::TileRow(30, 1));
  for (int y = 5; y < 25; ++y) {
    for (int x = 5; x < 25; ++x) ground[y][x] = 13250;
  }
  const CellRange range{0, 0, 29, 29};
  const FogField field = FogField::build(&ground, range, nullptr);
  EXPECT_EQ(field.depthAt(5, 5), 1);
  EXPECT_EQ(field.depthAt(7, 10), 3);
  EXPECT_EQ(field.depthAt(15, 15), 6);
  EXPECT_EQ(field.depthAt(2, 2), 0);
  EXPECT_FALSE(field.seaAt(15, 15));
  EXPECT_TRUE(field.seaAt(15, -1)) << "above the map is open sea";
  const auto deep = field.deepCells(range);
  for (const auto& c : deep) EXPECT_GT(field.depthAt(c[0], c[1]), 2);
  EXPECT_FALSE(field.placeSeaFog(100, CellRange{0, -6, 29, 2}).empty());
}

TEST(LanternDraft, AGustSweepsTheViewAfterDarkAndTheLanternsGutterAtItsFront) {
  LanternDraft draft([] { return 0.0; });
  const engine::Rect view = engine::Rect::fromLTWH(0, 0, 320, 180);
  EXPECT_EQ(draft.gutterAt(10, 10), 1);
  for (int i = 0; i < 100; ++i) draft.update(1, view, 0.1);
  EXPECT_FALSE(draft.front()) << "no gust by day";
  for (int i = 0; i < 30 && !draft.front(); ++i) draft.update(1, view, 0.8);
  ASSERT_TRUE(draft.front());
  const double front = *draft.front();
  // Right at the front, the point on the gust's line: 0.2.
  EXPECT_NEAR(draft.gutterAt(front / 0.8, 0), 0.2, 1e-9);
  EXPECT_GT(draft.gutterAt(front / 0.8 + 2.4 * 16 / 0.8, 0), 0.98);
  // It passes: the gutter is back to 1 once the front is past the view.
  for (int i = 0; i < 100 && draft.front(); ++i) draft.update(0.1, view, 0.8);
  EXPECT_FALSE(draft.front());
  EXPECT_EQ(draft.gutterAt(10, 10), 1);
}

TEST(VozavuzovoLayers, FogAndHauntsWorkOnlyOnTheHauntedLandWhileSwitchedOn) {
  sim::TileMatrix ground(60, sim::TileRow(60, 13250));
  bool on = true;
  double night = 0.8;
  const engine::Rect view = engine::Rect::fromLTWH(160, 160, 320, 180);
  HauntSources sources{.visibleWorldRect = [&] { return view; },
                       .detail = [] { return 3; },
                       .enabled = [&] { return on; },
                       .nightFactor = [&] { return night; },
                       .ground = [&] { return &ground; },
                       .water = [] { return nullptr; },
                       .items = [] { return nullptr; },
                       .hero = [] { return engine::Vector2(300, 240); }};
  VozavuzovoFogLayer fog(sources, 0);
  fog.setFloor(false, false);
  fog.update(0.1);
  EXPECT_TRUE(fog.patches().empty());
  EXPECT_EQ(commands(fog), 0u);
  fog.setFloor(true, false);
  fog.update(0.1);
  EXPECT_FALSE(fog.patches().empty());
  EXPECT_GT(commands(fog), 0u);
  EXPECT_NEAR(fog.darkness(), 0.8, 1e-12);
  fog.setFloor(true, true);
  EXPECT_EQ(fog.darkness(), 1) << "below ground it is always night";
  on = false;
  EXPECT_EQ(commands(fog), 0u);
  // The fog is drawn for real: a picture of the view changes where it lies.
  on = true;
  fog.setFloor(true, false);
  fog.update(0.1);
  const QImage image = picture(fog, view);
  int fogged = 0;
  for (int y = 0; y < 180; y += 4) {
    for (int x = 0; x < 320; x += 4) fogged += qGreen(image.pixel(x, y)) > qRed(image.pixel(x, y)) ? 1 : 0;
  }
  EXPECT_GT(fogged, 100) << "the fog's green-grey over black";
  // The set piece's gutter is 1 unless it is active and a gust runs.
  VozavuzovoLayer haunts(sources, 0);
  haunts.setFloor(false, false);
  EXPECT_EQ(haunts.lanternGutter(20, 15), 1);
  haunts.setFloor(true, false);
  haunts.draft().start(view);
  const double front = *haunts.draft().front();
  // The tile whose centre lies nearest the front's line along the top of the view.
  const auto tx = static_cast<std::int64_t>(std::floor((front - 0.6 * 168) / 0.8 / 16));
  EXPECT_LT(haunts.lanternGutter(tx, 10), 0.6);
  on = false;
  EXPECT_EQ(haunts.lanternGutter(tx, 10), 1) << "switched off, torches are never dimmed";
}

TEST(FootFxLayer, ABodyStepsOffATileAndKicksItsGround) {
  EXPECT_EQ(FootFxLayer::kickFor(3922, 0, false), FootKick::leaves);
  EXPECT_EQ(FootFxLayer::kickFor(7122, 0, false), FootKick::sand);
  EXPECT_EQ(FootFxLayer::kickFor(3900, 0, false), FootKick::dust);
  EXPECT_EQ(FootFxLayer::kickFor(7450, 0, false), FootKick::snow);
  EXPECT_EQ(FootFxLayer::kickFor(3922, 0, true), FootKick::splash);
  EXPECT_EQ(FootFxLayer::kickFor(3922, 6921, false), std::nullopt) << "a wooden floor kicks nothing";
  EXPECT_EQ(FootFxLayer::kickFor(5, 0, false), std::nullopt) << "stone";
  sim::TileMatrix ground(10, sim::TileRow(10, 7122));
  sim::TileMatrix water(10, sim::TileRow(10, 0));
  water[2][2] = 5800;
  engine::Rect body = engine::Rect::fromLTWH(4 * 16, 4 * 16, 16, 16);
  const int tag = 0;
  bool on = true;
  FootFxLayer layer({.visitShownBodies = [&](const FootFxLayer::BodyVisitor& visit) { visit(&tag, body); },
                     .detail = [] { return 3; },
                     .enabled = [&] { return on; },
                     .ground = [&] { return &ground; },
                     .items = [] { return nullptr; },
                     .water = [&] { return &water; },
                     .random = [] { return 0.9; }},
                    0);
  layer.update(0.016);
  EXPECT_EQ(layer.count(), 0u) << "a body first seen kicks nothing";
  body = body.shift(16, 16);
  layer.update(0.016);
  ASSERT_EQ(layer.count(), 3u) << "sand: a puff of three";
  EXPECT_TRUE(layer.colourOf(0) == 0xFFE2CB94u || layer.colourOf(0) == 0xFFC9AE72u);
  EXPECT_GT(commands(layer), 0u);
  // A teleport two tiles away kicks nothing.
  body = body.shift(32, 0);
  layer.update(0.016);
  EXPECT_EQ(layer.count(), 3u);
  // Particles age out.
  layer.update(1.0);
  EXPECT_EQ(layer.count(), 0u);
  // Off water: a ring and two drops.
  body = engine::Rect::fromLTWH(2 * 16, 2 * 16, 16, 16);
  layer.update(0.016);
  body = body.shift(-16, 0);
  layer.update(0.016);
  ASSERT_EQ(layer.count(), 3u);
  EXPECT_TRUE(layer.isRing(0));
  on = false;
  EXPECT_EQ(commands(layer), 0u) << "switched off, nothing is drawn";
  // A full pool drops new kicks.
  on = true;
  for (int i = 0; i < 400; ++i) {
    body = body.shift(i % 2 == 0 ? 16 : -16, 0);
    layer.update(0.0001);
  }
  EXPECT_EQ(layer.count(), FootFxLayer::kCapacity);
}

TEST(CaveFogLayer, FogDriftsInCavesAndRoundHuntingGroundsOnly) {
  EXPECT_EQ(CaveFogField::playerClear(0, 1), 0.35);
  EXPECT_EQ(CaveFogField::playerClear(10, 1), 1);
  EXPECT_EQ(CaveFogField::noise(3, 4.0, 5.0), CaveFogField::noise(3, 4.0, 5.0));
  // Find a thick bank to look at.
  double bx = 0;
  for (double x = 0; x < 4000 && CaveFogField::density(bx, 20, 0) < 0.5; x += 3) bx = x;
  ASSERT_GT(CaveFogField::density(bx, 20, 0), 0.5);
  bool cave = true;
  bool fogOn = true;
  std::vector<std::array<std::int64_t, 2>> grounds;
  const engine::Rect view = engine::Rect::fromLTWH(bx * 16 - 160, 20 * 16 - 90, 320, 180);
  LightEffect heroLight;
  heroLight.radius = 4;
  CaveFogLayer fog({.visibleWorldRect = [&] { return view; },
                    .fogEnabled = [&] { return fogOn; },
                    .enhanced = [] { return true; },
                    .level = [] { return 3; },
                    .caveFloor = [&] { return cave; },
                    .surfaceFloor = [&] { return !cave; },
                    .huntingGrounds = [&]() -> const std::vector<std::array<std::int64_t, 2>>& { return grounds; },
                    .surfaceDaylight = [] { return 1.0; },
                    .hero = [] { return engine::Vector2(-10000, -10000); },
                    .heroLight = [&]() -> const LightEffect* { return &heroLight; }},
                   0);
  EXPECT_TRUE(fog.isActive());
  const QImage image = picture(fog, view);
  EXPECT_GT(qGray(image.pixel(160, 90)), 10) << "the bank greys the dark cave";
  cave = false;
  EXPECT_FALSE(fog.isActive()) << "on the surface only round hunting grounds";
  grounds.push_back({static_cast<std::int64_t>(bx), 20});
  EXPECT_TRUE(fog.isActive());
  fogOn = false;
  EXPECT_FALSE(fog.isActive());
  EXPECT_EQ(commands(fog), 0u);
}

// On the surface the fog lies within 24 tiles of a hunting ground: grounds
// far off change nothing of what a view near another shows, and a view far
// from every ground (a town's streets) is drawn clear, with nothing laid.
TEST(CaveFogLayer, HuntingGroundsOutOfTheFogsReachAddNothingToTheView) {
  double bx = 0;
  for (double x = 0; x < 4000 && CaveFogField::density(bx, 20, 0) < 0.5; x += 3) bx = x;
  ASSERT_GT(CaveFogField::density(bx, 20, 0), 0.5);
  const engine::Rect view = engine::Rect::fromLTWH(bx * 16 - 160, 20 * 16 - 90, 320, 180);
  const auto b = static_cast<std::int64_t>(bx);
  LightEffect heroLight;
  heroLight.radius = 4;
  std::vector<std::array<std::int64_t, 2>> grounds;
  CaveFogLayer fog({.visibleWorldRect = [&] { return view; },
                    .fogEnabled = [] { return true; },
                    .enhanced = [] { return true; },
                    .level = [] { return 3; },
                    .caveFloor = [] { return false; },
                    .surfaceFloor = [] { return true; },
                    .huntingGrounds = [&]() -> const std::vector<std::array<std::int64_t, 2>>& { return grounds; },
                    .surfaceDaylight = [] { return 0.3; },
                    .hero = [&] { return engine::Vector2(bx * 16, 20 * 16); },
                    .heroLight = [&]() -> const LightEffect* { return &heroLight; }},
                   0);
  const auto samples = [&] {
    std::vector<std::uint32_t> all;
    for (int j = 0; j < 14; ++j) {
      for (int i = 0; i < 22; ++i) all.push_back(fog.sampleAt(i, j));
    }
    return all;
  };
  // One ground at the bank's edge, then with grounds just past the reach
  // and far off on every side.
  grounds = {{b + 18, 26}};
  const QImage near = picture(fog, view);
  const std::vector<std::uint32_t> nearSamples = samples();
  ASSERT_TRUE(std::any_of(nearSamples.begin(), nearSamples.end(), [](std::uint32_t p) { return qAlpha(p) > 0; }));
  grounds = {{b - 36, 20}, {b + 18, 26}, {b + 40, 20}, {b, -40}, {b + 300, 900}};
  EXPECT_EQ(picture(fog, view), near);
  EXPECT_EQ(samples(), nearSamples);
  // Every ground out of reach: clear, and nothing drawn.
  grounds = {{b - 36, 20}, {b + 40, 20}, {b, -40}, {b + 300, 900}};
  EXPECT_TRUE(fog.isActive());
  EXPECT_EQ(commands(fog), 0u);
  const std::vector<std::uint32_t> far = samples();
  EXPECT_TRUE(std::all_of(far.begin(), far.end(), [](std::uint32_t p) { return p == 0; }));
}

TEST(CaveFogLayer, OpenLandsFogReachesAsFarFromItsGroundAsItsOwnFalloffWhereverTheViewStands) {
  // A ground to the view's right, moved out a tile at a time across the
  // fog's reach: each corner of the view shows the fog the field gives it
  // (the noise, the hero's clearing, the ground's falloff) and a view past
  // the reach shows none.
  double bx = 0;
  for (double x = 0; x < 4000 && CaveFogField::density(bx, 20, 0) < 0.5; x += 3) bx = x;
  ASSERT_GT(CaveFogField::density(bx, 20, 0), 0.5);
  std::vector<std::array<std::int64_t, 2>> grounds;
  const engine::Rect view = engine::Rect::fromLTWH(bx * 16 - 160, 20 * 16 - 90, 320, 180);
  const auto c0 = static_cast<std::int64_t>(std::floor(view.left / 16));
  const auto r0 = static_cast<std::int64_t>(std::floor(view.top / 16));
  const auto c1 = static_cast<std::int64_t>(std::ceil(view.right / 16));
  LightEffect heroLight;
  heroLight.radius = 4;
  CaveFogLayer fog({.visibleWorldRect = [&] { return view; },
                    .fogEnabled = [] { return true; },
                    .enhanced = [] { return true; },
                    .level = [] { return 3; },
                    .caveFloor = [] { return false; },
                    .surfaceFloor = [] { return true; },
                    .huntingGrounds = [&]() -> const std::vector<std::array<std::int64_t, 2>>& { return grounds; },
                    .surfaceDaylight = [] { return 1.0; },
                    .hero = [] { return engine::Vector2(-10000, -10000); },
                    .heroLight = [&]() -> const LightEffect* { return &heroLight; }},
                   0);
  int foggy = 0;
  int clear = 0;
  for (std::int64_t out = 18; out <= 28; ++out) {
    grounds = {{c1 + out, 20}};
    (void)picture(fog, view);
    int shown = 0;
    for (int j = 0; j < 12; ++j) {
      for (int i = 0; i < 21; ++i) {
        const double vx = static_cast<double>(c0 + i);
        const double vy = static_cast<double>(r0 + j);
        const double d = std::hypot(vx - (-10000 + 8) / 16.0, vy - (-10000 + 8) / 16.0);
        const double gd = std::hypot(vx - (static_cast<double>(grounds[0][0]) + 0.5), vy - 20.5);
        const double alpha = CaveFogField::density(vx, vy, 0) * 0.98 * CaveFogField::playerClear(d, 1.0) * 0.4 *
                             (1 - CaveFogField::smoothstep(14, 24, gd));
        const int a = std::clamp(static_cast<int>(std::lround(alpha * 255)), 0, 255);
        ASSERT_EQ(qAlpha(fog.sampleAt(i, j)), a) << "ground " << out << " tiles out, corner " << i << "," << j;
        shown += a > 0 ? 1 : 0;
      }
    }
    (shown > 0 ? foggy : clear) += 1;
  }
  EXPECT_GT(foggy, 0) << "some grounds near enough to fog the view";
  EXPECT_GT(clear, 0) << "and some too far";
}

TEST(WardGlyphs, AGlyphsGlowIsADiscOfWholePixelsLightingWhatLiesUnderIt) {
  const auto wide = WardGlyphLayer::discRows(WardGlyphLayer::kGlowRadius);
  const auto core = WardGlyphLayer::discRows(WardGlyphLayer::kGlowRadius / 2);
  // Rows whose pixel centres lie within 13.6 and 6.8 of the centre: 28 and 14.
  ASSERT_EQ(wide.size(), 28u);
  ASSERT_EQ(core.size(), 14u);
  EXPECT_EQ(wide.front(), (std::pair{-14, 2}));
  EXPECT_EQ(wide[14], (std::pair{0, 14}));
  for (std::size_t i = 0; i < wide.size(); ++i) {
    EXPECT_EQ(wide[i].second, wide[wide.size() - 1 - i].second) << "the disc is as wide below as above";
    if (i > 0 && i < wide.size() / 2) {
      EXPECT_GE(wide[i].second, wide[i - 1].second) << "wider towards the middle";
    }
  }
  EXPECT_TRUE(WardGlyphLayer::discRows(0).empty());
  EXPECT_TRUE(WardGlyphLayer::discRows(std::nan("")).empty());

  // Over the night, in the haunted land's ring: what lies under a glyph's
  // core is lit most, its ring less, and past the ring nothing.
  const auto rings = sim::WardGlyphs::onFloor(400);
  ASSERT_FALSE(rings.empty());
  const auto [gx, gy] = rings.front()->cells().front();
  const engine::Rect view = engine::Rect::fromLTWH(gx * 16.0 + 8 - 64, gy * 16.0 + 8 - 64, 128, 128);
  WardGlyphLayer layer({.visibleWorldRect = [view] { return view; },
                        .enabled = [] { return true; },
                        .nightFactor = [] { return 1.0; },
                        .water = {},
                        .obstacles = {}},
                       1, 2);
  layer.setFloor(400);
  layer.update(1.0 / 60);
  ASSERT_FALSE(layer.visibleCells().empty());
  QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
  image.fill(qRgb(40, 40, 40));
  {
    QPainter painter(&image);
    engine::QPainterCanvas canvas(painter);
    canvas.translate(-view.left, -view.top);
    layer.renderGlow(canvas);
  }
  // The glyph's centre sits at (64, 64); neighbours of the ring glow too, so
  // only a corner far from every glyph of the view is left as it was.
  const QRgb centre = image.pixel(64, 64);
  EXPECT_GT(qGreen(centre), 40);
  EXPECT_GT(qBlue(centre), qRed(centre)) << "teal light";
  bool untouched = false;
  for (const auto& [x, y] : {std::pair{0, 0}, {127, 0}, {0, 127}, {127, 127}}) {
    untouched = untouched || image.pixel(x, y) == qRgb(40, 40, 40);
  }
  EXPECT_TRUE(untouched) << "past every glow the ground is as it was";
}

TEST(VozavuzovoHaunt, TileTestsNameTheGravesLampsLanternsAndSoulFires) {
  struct Case {
    std::int32_t gid;
    bool grave;
    bool lamp;
    bool jack;
    bool watcher;
  };
  const Case cases[] = {{13043, true, false, false, false}, {13046, true, false, false, false},
                        {13047, false, false, false, false}, {13052, true, false, false, false},
                        {13056, true, false, false, false},  {13057, true, false, false, false},
                        {14000, true, false, false, false},  {14054, true, false, false, false},
                        {14055, false, false, false, false}, {13035, false, true, false, false},
                        {13030, false, false, true, false},  {13031, false, false, true, false},
                        {13042, false, false, false, true},  {13060, false, false, false, true},
                        {0, false, false, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(VozavuzovoHaunt::isGraveGid(c.gid), c.grave) << c.gid;
    EXPECT_EQ(VozavuzovoHaunt::isLampWestGid(c.gid), c.lamp) << c.gid;
    EXPECT_EQ(VozavuzovoHaunt::isJackOLanternGid(c.gid), c.jack) << c.gid;
    EXPECT_EQ(VozavuzovoHaunt::isWatcherGid(c.gid), c.watcher) << c.gid;
  }
  struct Flame {
    std::int32_t gid;
    double ox;
    double oy;
    std::uint32_t inner;
    std::uint32_t outer;
    double radius;
  };
  const Flame flames[] = {{13062, 7.5, 2.0, 0xFF82BEFA, 0xFF3CFF9A, 1.8},
                          {13354, 7.0, 5.0, 0xFF82BEFA, 0xFF3CFF9A, 2.2},
                          {13346, 8.0, 5.0, 0xFF3CFF9A, 0xFF82BEFA, 2.0},
                          {13736, 8.0, 3.0, 0xFF3CFF9A, 0xFF82BEFA, 2.0}};
  for (const Flame& f : flames) {
    const SoulFlame* s = VozavuzovoSpook::soulFlameFor(f.gid);
    ASSERT_NE(s, nullptr) << f.gid;
    EXPECT_EQ(s->offsetX, f.ox);
    EXPECT_EQ(s->offsetY, f.oy);
    EXPECT_EQ(s->innerColor, f.inner);
    EXPECT_EQ(s->outerColor, f.outer);
    EXPECT_EQ(s->radius, f.radius);
  }
  for (const std::int32_t gid : {0, 13061, 13063, 13030, 13035}) EXPECT_EQ(VozavuzovoSpook::soulFlameFor(gid), nullptr);
  for (double t = 0; t < 20; t += 0.37) {
    const double f = VozavuzovoSpook::flicker(VozavuzovoSpook::seedOf(4, 9), t);
    EXPECT_GE(f, 0.8 - 1e-9);
    EXPECT_LE(f, 1.15 + 1e-9);
  }
}

// A haunted floor drawn by night over black: every grid is 40 x 40 tiles,
// the view 320 x 192 pixels from (160, 160).
struct HauntScene {
  sim::TileMatrix ground = sim::TileMatrix(40, sim::TileRow(40, 1));
  sim::TileMatrix water = sim::TileMatrix(40, sim::TileRow(40, 0));
  sim::TileMatrix items = sim::TileMatrix(40, sim::TileRow(40, 0));
  sim::TileMatrix overlay = sim::TileMatrix(40, sim::TileRow(40, 0));
  engine::Rect view = engine::Rect::fromLTWH(160, 160, 320, 192);
  bool on = true;
  bool rain = false;
  double night = 1;
  int thunders = 0;
  std::shared_ptr<Sfx> sfx = std::make_shared<Sfx>();
  HauntSources sources() {
    return {.visibleWorldRect = [this] { return view; },
            .detail = [] { return 3; },
            .enabled = [this] { return on; },
            .nightFactor = [this] { return night; },
            .ground = [this] { return &ground; },
            .water = [this] { return &water; },
            .items = [this] { return &items; },
            .hero = [] { return engine::Vector2(300, 240); },
            .overlay = [this] { return &overlay; },
            .sfx = sfx,
            .thunder = [this] { ++thunders; },
            .rainShownHere = [this] { return rain; }};
  }
};

int brightIn(const QImage& image, int x0, int y0, int x1, int y1, const std::function<bool(QRgb)>& test) {
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(image.height(), y1); ++y) {
    for (int x = std::max(0, x0); x < std::min(image.width(), x1); ++x) n += test(image.pixel(x, y)) ? 1 : 0;
  }
  return n;
}

TEST(VozavuzovoLayer, SoulFiresGlowAndOnlyTheNearestSixteenCutTheDarkness) {
  HauntScene scene;
  // Twenty soul fires in a row across the view, one lantern apart.
  for (int i = 0; i < 20; ++i) scene.items[15][10 + i] = 13354;
  VozavuzovoLayer layer(scene.sources(), 0);
  layer.setFloor(true, false);
  layer.update(1.0 / 60);
  EXPECT_EQ(layer.soulFlames().size(), 20u);
  EXPECT_EQ(layer.flameLights().size(), VozavuzovoLayer::kFlameLights);
  EXPECT_EQ(scene.sfx->lightCount(), 16u);
  // The lights are those nearest the view's centre (column 20): the row's
  // two ends, columns 10 to 11 and 28 to 29, carry none.
  for (const auto& f : layer.flameLights()) {
    const double column = (f.light->centre().x - 7) / 16;
    EXPECT_GE(column, 11.9);
    EXPECT_LE(column, 28.1);
    EXPECT_EQ(f.light->hue, true);
    EXPECT_EQ(f.light->baseColor >> 24, 87u) << "the inner colour at a third";
  }
  // Every fire glows: its white-hot heart, and its green halo two tiles
  // below it, stand over the black at each.
  const QImage image = picture(layer, scene.view);
  for (int i = 0; i < 20; ++i) {
    const int cx = (10 + i) * 16 + 7 - 160;
    if (cx < 0 || cx >= 320) continue;
    EXPECT_GT(qGray(image.pixel(cx, 15 * 16 + 4 - 160)), 200) << "fire " << i;
    const QRgb c = image.pixel(cx, 15 * 16 + 5 + 30 - 160);
    EXPECT_GT(qGreen(c), 60) << "fire " << i;
    EXPECT_GT(qGreen(c), qRed(c) + 30) << "fire " << i;
  }
  EXPECT_EQ(image.pixel(5, 5), qRgb(0, 0, 0)) << "far from every fire the night is untouched";
  // Sparks rise: after a few seconds the pool holds some above the row.
  for (int i = 0; i < 120; ++i) layer.update(1.0 / 60);
  EXPECT_GT(layer.particles().count(), 0u);
  for (std::size_t i = 0; i < layer.particles().count(); ++i) {
    EXPECT_LT(layer.particles().y(i), 15 * 16 + 5 + 0.5) << "sparks rise from the flames";
  }
  // Switched off, the lights leave the darkness on the next frame.
  scene.on = false;
  layer.update(1.0 / 60);
  EXPECT_EQ(scene.sfx->lightCount(), 0u);
  EXPECT_EQ(layer.particles().count(), 0u);
  EXPECT_EQ(commands(layer), 0u);
}

TEST(VozavuzovoLayer, LanternsGlowWarmAndGravesBreatheSporesByNight) {
  HauntScene scene;
  scene.overlay[14][18] = 13030;
  scene.items[18][24] = 13043;
  scene.items[18][25] = 14010;
  VozavuzovoLayer layer(scene.sources(), 0);
  layer.setFloor(true, false);
  layer.update(1.0 / 60);
  EXPECT_EQ(layer.jackOLanterns().size(), 1u);
  EXPECT_EQ(layer.graves().size(), 2u);
  const QImage image = picture(layer, scene.view);
  const QRgb lantern = image.pixel(18 * 16 + 7 - 160, 14 * 16 + 9 - 160);
  EXPECT_GT(qRed(lantern), 40);
  EXPECT_GT(qRed(lantern), qBlue(lantern) + 20) << "an orange glow";
  // Spores come at 0.05 a second per grave: 20 s of night bring a few.
  std::size_t spores = 0;
  for (int i = 0; i < 60 * 20; ++i) layer.update(1.0 / 60);
  for (std::size_t i = 0; i < layer.particles().count(); ++i) {
    spores += layer.particles().kind(i) == MoodParticle::spore ? 1 : 0;
  }
  EXPECT_GT(spores, 0u);
  const QImage later = picture(layer, scene.view);
  // The spores show as green pixels over the graves or just above them.
  EXPECT_GT(brightIn(later, 24 * 16 - 160 - 8, 18 * 16 - 160 - 120, 26 * 16 - 160 + 8, 19 * 16 - 160,
                     [](QRgb c) { return qGreen(c) > 8 && qGreen(c) > qRed(c); }),
            0);
}

TEST(VozavuzovoLayer, AWestLampSendsTwoOpposedBeamsThatTurn) {
  HauntScene scene;
  scene.overlay[16][18] = 13035;
  VozavuzovoLayer layer(scene.sources(), 0);
  layer.setFloor(true, false);
  layer.update(1e-9);
  ASSERT_EQ(layer.westLamps().size(), 1u);
  // At time 0 beam 0 points right along the lamp's row and beam 1 left.
  const int ox = 19 * 16 - 160;
  const int oy = 16 * 16 + 8 - 160;
  const QImage image = picture(layer, scene.view);
  const auto lit = [](QRgb c) { return qGreen(c) > 10; };
  EXPECT_GT(brightIn(image, ox + 40, oy - 2, ox + 60, oy + 3, lit), 20);
  EXPECT_GT(brightIn(image, ox - 60, oy - 2, ox - 40, oy + 3, lit), 20);
  EXPECT_EQ(brightIn(image, ox - 2, oy + 40, ox + 3, oy + 60, lit), 0) << "nothing straight below yet";
  // A quarter turn later (pi/2 / 0.45 s) the beams point down and up.
  for (int i = 0; i < 349; ++i) layer.update(1.0 / 100);
  const QImage turned = picture(layer, scene.view);
  EXPECT_GT(brightIn(turned, ox - 3, oy + 40, ox + 4, oy + 60, lit), 10);
  EXPECT_LT(brightIn(turned, ox + 40, oy - 2, ox + 60, oy + 3, lit), 3);
  // By day there are no beams.
  scene.night = 0;
  const QImage day = picture(layer, scene.view);
  EXPECT_GT(brightIn(turned, ox - 70, oy - 70, ox + 70, oy + 70, lit), 20);
  EXPECT_EQ(brightIn(day, ox - 70, oy - 70, ox + 70, oy + 70, lit), 0) << "(a wisp of the night may linger elsewhere)";
}

TEST(VozavuzovoLayer, LightningFlashesTwiceAndTheThunderFollows) {
  HauntScene scene;
  VozavuzovoLayer layer(scene.sources(), 0);
  layer.setFloor(true, false);
  layer.update(1.0 / 60);
  EXPECT_EQ(commands(layer), 0u) << "a still night over nothing haunted draws nothing";
  layer.strike();
  // The flash fills the view in the pale sky colour.
  const QImage flash = picture(layer, scene.view);
  const QRgb c = flash.pixel(100, 100);
  EXPECT_NEAR(qGreen(c), std::lround(0.42 * 255), 3);
  EXPECT_GT(qGreen(c), qRed(c));
  // It falls to the afterglow, flashes again, and the thunder comes once.
  double peakAfter = 0;
  for (int i = 0; i < 150; ++i) {
    layer.update(0.01);
    // Alone the first flash is below 0.6 from 0.09 s on; the second lifts it
    // to 0.6 between 0.1 and 0.18 s.
    if (i >= 9 && i <= 19) peakAfter = std::max(peakAfter, layer.flash());
  }
  EXPECT_GE(peakAfter, 0.6 - 1e-9) << "the second flash";
  EXPECT_EQ(scene.thunders, 1);
  EXPECT_GT(layer.afterglow(), 0);
  // By day without rain the strike clock stands still; with rain it runs
  // 0.6 times as fast between strikes.
  scene.night = 0;
  const double still = layer.strikeTimer();
  for (int i = 0; i < 600; ++i) layer.update(0.05);
  EXPECT_EQ(layer.strikeTimer(), still);
  EXPECT_EQ(scene.thunders, 1);
  scene.rain = true;
  int strikes = 0;
  for (int i = 0; i < 20 * 60; ++i) {
    const double before = layer.strikeTimer();
    layer.update(0.05);
    if (layer.strikeTimer() > before) {
      ++strikes;
      EXPECT_GE(layer.strikeTimer(), 6.6 - 1e-9);
      EXPECT_LE(layer.strikeTimer(), 15.6 + 1e-9);
    }
  }
  EXPECT_GE(strikes, 3);
}

// The darkest pixel of a picture, as its grey level: what lies over the
// whole view lifts it, a spark or a pair of eyes in the fog does not.
int darkestGrey(const QImage& image) {
  int least = 255;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) least = std::min(least, qGray(image.pixel(x, y)));
  }
  return least;
}

TEST(VozavuzovoLayer, NoLightningFlashesOrThundersBelowGround) {
  // A dark night with rain: the sky's flash is the one thing the layer lays
  // over the whole view. Above ground it strikes within its first 20.5 s;
  // below ground, as dark, it never does.
  struct Case {
    bool underground;
    bool flashes;
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    HauntScene scene;
    scene.rain = true;
    VozavuzovoLayer layer(scene.sources(), 0);
    layer.setFloor(true, c.underground);
    int washed = 0;
    for (int i = 0; i < 60 * 30; ++i) {
      layer.update(1.0 / 60);
      // Every twentieth of a second: the flash fades over 0.22 s.
      if (i % 3 == 0) washed = std::max(washed, darkestGrey(picture(layer, scene.view)));
    }
    if (c.flashes) {
      EXPECT_GT(washed, 60) << "the sky's flash over the open land";
      EXPECT_GT(scene.thunders, 0);
    } else {
      EXPECT_EQ(washed, 0) << "no flash washes a floor below ground";
      EXPECT_EQ(scene.thunders, 0) << "nor does thunder roll through it";
      EXPECT_EQ(layer.flash(), 0);
      EXPECT_EQ(layer.afterglow(), 0);
    }
  }
}

TEST(VozavuzovoLayer, BogWispsLiveOverTheBogAndGoWhenSwitchedOff) {
  HauntScene scene;
  for (int y = 10; y < 30; ++y) {
    for (int x = 10; x < 30; ++x) scene.water[y][x] = 13190;
  }
  VozavuzovoLayer layer(scene.sources(), 0);
  layer.setFloor(true, false);
  layer.update(1.0 / 60);
  EXPECT_FALSE(layer.wisps().sources().empty());
  for (int i = 0; i < 60 * 10; ++i) layer.update(1.0 / 60);
  EXPECT_FALSE(layer.wisps().wisps().empty()) << "wisps come over the bog at night";
  EXPECT_EQ(layer.wisps().palette().glow, 0xFF70FFB0u);
  scene.on = false;
  layer.update(1.0 / 60);
  EXPECT_TRUE(layer.wisps().wisps().empty());
  EXPECT_EQ(scene.sfx->lightCount(), 0u);
}

TEST(VozavuzovoLayer, LanternfallsGravesSoulFiresAndBogAreFoundWhereTheHeroWalks) {
  // The shipped map as the client reads it: bog water moves to its water layer.
  const sim::CachedFloorMap map =
      sim::parseTiledMapJson(sim::applicationAssetBundle().readText("assets/maps/lanternfall.json"));
  HauntScene scene;
  ASSERT_NE(map.layer("ground"), nullptr);
  ASSERT_NE(map.layer("water"), nullptr);
  ASSERT_NE(map.layer("items"), nullptr);
  ASSERT_NE(map.layer("overlay"), nullptr);
  scene.ground = *map.layer("ground");
  scene.water = *map.layer("water");
  scene.items = *map.layer("items");
  scene.overlay = *map.layer("overlay");
  const auto count = [](const sim::TileMatrix& grid, bool (*test)(std::int32_t)) {
    std::size_t n = 0;
    for (const auto& row : grid) n += static_cast<std::size_t>(std::count_if(row.begin(), row.end(), test));
    return n;
  };
  EXPECT_GE(count(scene.items, &VozavuzovoHaunt::isGraveGid), 8u);
  EXPECT_GE(count(scene.water, &VozavuzovoHaunt::isBogGid), 30u) << "a bog pond, joined at its shore";
  EXPECT_EQ(count(scene.ground, &VozavuzovoHaunt::isBogGid), 0u) << "bog water is not ground";
  EXPECT_GE(count(scene.items, [](std::int32_t g) { return VozavuzovoSpook::soulFlameFor(g) != nullptr; }), 2u);
  EXPECT_GE(count(scene.overlay, &VozavuzovoHaunt::isJackOLanternGid), 1u);

  // Standing by the graveyard north of the square, the layer finds graves
  // and soul fires and lights the fires; at the bog, the wisps rise over it.
  scene.view = engine::Rect::fromLTWH(150 * 16, 90 * 16, 480, 270);
  VozavuzovoLayer layer(scene.sources(), 0);
  layer.setFloor(true, false);
  layer.update(1.0 / 60);
  EXPECT_GE(layer.graves().size(), 8u);
  EXPECT_GE(layer.soulFlames().size(), 2u);
  EXPECT_GE(layer.flameLights().size(), 2u);
  EXPECT_GE(scene.sfx->lightCount(), 2u);
  scene.view = engine::Rect::fromLTWH(120 * 16, 98 * 16, 480, 270);
  layer.update(1.0 / 60);
  EXPECT_GE(layer.wisps().sources().size(), 30u) << "the bog's cells are the wisps' sources";
  for (int i = 0; i < 60 * 10; ++i) layer.update(1.0 / 60);
  EXPECT_FALSE(layer.wisps().wisps().empty()) << "wisps over the bog by night";
}

TEST(VozavuzovoLayer, TheSeaFogGlowsFaintlyByNightOnly) {
  HauntScene scene;
  // Open sea over the lower third of the view (rows 18 on) and beyond.
  for (int y = 18; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) scene.water[y][x] = 5800;
  }
  VozavuzovoLayer layer(scene.sources(), 0);
  layer.setFloor(true, false);
  layer.update(1.0 / 60);
  const auto glowing = [](const QImage& image) {
    return brightIn(image, 0, 18 * 16 - 160 + 8, 320, 192, [](QRgb c) { return qGreen(c) > 0; });
  };
  EXPECT_GT(glowing(picture(layer, scene.view)), 2000) << "a faint green-grey over the sea";
  EXPECT_EQ(brightIn(picture(layer, scene.view), 0, 0, 320, 18 * 16 - 160 - 40,
                     [](QRgb c) { return qGreen(c) > 0; }),
            0)
      << "and none far inland";
  scene.night = 0;
  EXPECT_EQ(glowing(picture(layer, scene.view)), 0) << "by day the sea fog does not glow";
}

TEST(WardGlyphs, RunesThinTheNightAndSparksRunAlongTheRingWithLights) {
  const auto rings = sim::WardGlyphs::onFloor(400);
  ASSERT_FALSE(rings.empty());
  const auto [gx, gy] = rings.front()->cells().front();
  auto sfx = std::make_shared<Sfx>();
  // A game of its own whose camera shows 192 x 192 pixels round the glyph.
  engine::QuarryGame game{std::make_shared<engine::CameraComponent>(), std::make_shared<engine::World>()};
  game.world().add(sfx);
  game.onGameResize(engine::Vector2(192, 192));
  (void)game.load();
  game.mount();
  game.camera().viewfinder().setZoom(1);
  game.camera().viewfinder().setPosition(engine::Vector2(gx * 16.0 + 8, gy * 16.0 + 8));
  const engine::Rect view = game.camera().visibleWorldRect();
  bool enhanced = true;
  WardGlyphLayer layer({.visibleWorldRect = [view] { return view; },
                        .enabled = [&] { return enhanced; },
                        .nightFactor = [] { return 1.0; },
                        .water = {},
                        .obstacles = {},
                        .detail = [] { return 3; },
                        .sfx = sfx},
                       1, 2);
  layer.setFloor(400);
  EXPECT_TRUE(sfx->holdsDarknessMask(&layer));
  layer.update(1.0 / 60);
  ASSERT_FALSE(layer.visibleCells().empty());
  // The darkness drawn over white: lighter over the glyph than far off it.
  sfx->setFloorLighting(1);
  const auto dark = [&] { return engine::testing::paintedFrame(game, QSize(192, 192), Qt::white); };
  // Only the rune pulse and the lights from here: no spark lights yet
  // outside this first frame's, so take the picture with the sparks off.
  enhanced = false;
  layer.update(1.0 / 60);
  EXPECT_TRUE(layer.sparkLights().empty());
  const QImage masked = dark();
  int lighter = 0;
  int darkest = 255;
  for (const auto& c : layer.visibleCells()) {
    const int x = static_cast<int>(c[1] * 16 + 8 - view.left);
    const int y = static_cast<int>(c[2] * 16 + 8 - view.top);
    if (x < 0 || y < 0 || x >= 192 || y >= 192) continue;
    lighter += qGray(masked.pixel(x, y)) > 60 ? 1 : 0;
  }
  for (const auto& [x, y] : {std::pair{0, 191}, {191, 191}, {0, 0}, {191, 0}}) {
    darkest = std::min(darkest, qGray(masked.pixel(x, y)));
  }
  EXPECT_GT(lighter, 0) << "the night is thinned over the runes";
  EXPECT_LT(darkest, 30) << "and stays whole far from them";
  layer.setFloor(101);
  EXPECT_FALSE(sfx->holdsDarknessMask(&layer)) << "a floor without rings takes its painter back";
  layer.setFloor(400);

  // Sparks fill in about three seconds, one per visible glyph at most, each
  // with a light on the darkness, and drawn as a bright pixel over the night.
  enhanced = true;
  for (int i = 0; i < 240; ++i) layer.update(1.0 / 60);
  const auto& sparks = layer.sparks().sparks();
  ASSERT_FALSE(sparks.empty());
  EXPECT_LE(sparks.size(), std::min<std::size_t>(layer.visibleCells().size(), WardSparks::kMax));
  EXPECT_EQ(layer.sparkLights().size(), WardGlyphLayer::kSparkLights);
  EXPECT_EQ(sfx->lightCount(), WardGlyphLayer::kSparkLights);
  std::size_t lit = 0;
  for (const auto& l : layer.sparkLights()) lit += l->radius > 0 ? 1 : 0;
  EXPECT_GT(lit, 0u);
  QImage glow(192, 192, QImage::Format_ARGB32_Premultiplied);
  glow.fill(Qt::black);
  {
    QPainter painter(&glow);
    engine::QPainterCanvas canvas(painter);
    canvas.translate(-view.left, -view.top);
    layer.renderGlow(canvas);
  }
  int bright = 0;
  for (std::size_t i = 0; i < sparks.size(); ++i) {
    const engine::Vector2 p = layer.sparks().positionOf(i, rings);
    const int x = static_cast<int>(std::floor(p.x * 16 - view.left));
    const int y = static_cast<int>(std::floor(p.y * 16 - view.top));
    if (x < 0 || y < 0 || x >= 192 || y >= 192 || layer.sparks().brightness(i) < 0.5) continue;
    bright += qRed(glow.pixel(x, y)) > 120 ? 1 : 0;
  }
  EXPECT_GT(bright, 0) << "a spark's pixel is near white";
  // Switched off, the sparks and their lights go on the next frame.
  enhanced = false;
  layer.update(1.0 / 60);
  EXPECT_TRUE(layer.sparks().sparks().empty());
  EXPECT_EQ(sfx->lightCount(), 0u);
}

TEST(WorldHauntedLand, TheRootFeedsTheWardTheFogAndTheMurkFromItsFloor) {
  engine::installQtEngineServices(dataFolder());
  auto solo = std::make_shared<SoloWorld>(dataFolder(), &testsupport::pictureClock());
  solo->enterStartFloor();
  // Noon before the hero arrives, whose floor takes the clock's night at once.
  solo->world().dayNight().alignNowToHour(12);
  bool effects = true;
  std::vector<std::string> cues;
  GameWorldRoot root(solo, WorldRootHooks{.lightingEffect = [&](std::string_view) { return effects; },
                                          .playCue = [&](std::string_view cue) { cues.emplace_back(cue); }});
  ASSERT_NE(solo->floor(400), nullptr);
  EXPECT_FALSE(root.wardGlyphs().hasWards());
  root.placeHero(400, 155, 86);
  root.update(1.0 / 60);
  ASSERT_TRUE(root.floorPresentation().vozavuzovo);
  EXPECT_TRUE(root.wardGlyphs().hasWards());
  EXPECT_TRUE(root.vozavuzovoFog().isActive());
  EXPECT_TRUE(root.vozavuzovoHaunts().isActive());
  // A strike over the haunted land is heard a little later, once.
  root.vozavuzovoHaunts().strike();
  for (int i = 0; i < 80; ++i) root.update(1.0 / 60);
  EXPECT_EQ(std::count(cues.begin(), cues.end(), "world/thunder"), 1);
  const QImage withRunes = renderRoot(root);
  EXPECT_FALSE(root.wardGlyphs().visibleCells().empty()) << "the ring's top row is in view";
  // Murky water tints and darkens what it covers.
  root.sfx().setUnderwaterRegions({engine::Rect::fromLTWH(0, 0, 100000, 100000)});
  const QImage murky = renderRoot(root);
  // The pixels read below lie where the chat lines stand: no line stands there.
  EXPECT_TRUE(root.hudState().chat.lines().empty());
  EXPECT_GT(root.sfx().drawnMurkRegions(), 0u);
  // Navy over a cyan tint, whatever lay under it.
  // (The HUD lies over the top-left corner.)
  const QRgb m = murky.pixel(40, 150);
  EXPECT_GT(qBlue(m), qRed(m) + 20);
  EXPECT_LT(qGray(m), 70);
  EXPECT_NE(m, withRunes.pixel(40, 150));
  root.sfx().setUnderwaterRegions({});
  // Away from the haunted land nothing of it is left.
  root.placeHero(101, solo->floor(101)->x, solo->floor(101)->y);
  root.update(1.0 / 60);
  EXPECT_FALSE(root.wardGlyphs().hasWards());
  EXPECT_FALSE(root.vozavuzovoFog().isActive());
  EXPECT_EQ(root.vozavuzovoHaunts().lanternGutter(3, 3), 1);
}

// The mean grey level of a picture.
double meanGrey(const QImage& image) {
  double sum = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) sum += qGray(image.pixel(x, y));
  }
  return sum / (static_cast<double>(image.width()) * image.height());
}

// The night wisps gather at the elf folk's lairs among the floor's spawn
// nodes: the world hands them the lairs of the floor it shows, and a floor
// change does not forget the new floor's.
TEST(WorldWisps, TheWispsKeepTheLairsOfTheFloorShown) {
  engine::installQtEngineServices(dataFolder());
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  GameWorldRoot root(solo, WorldRootHooks{.lightingEffect = [](std::string_view) { return true; }});
  const auto lairsOf = [&](std::int64_t floor) {
    std::vector<std::array<std::int64_t, 3>> all;
    if (const auto* nodes = solo->world().spawnNodesByFloor.get(floor)) {
      for (const sim::MapSpawnNode& n : *nodes) all.push_back({n.creatureId, n.x, n.y});
    }
    return all;
  };
  const auto held = [&] {
    std::vector<std::array<std::int64_t, 3>> all;
    for (const CritterNode& n : root.wisps().nodes()) all.push_back({n.creatureId, n.x, n.y});
    return all;
  };
  for (const std::int64_t floor : {101, 100, 101}) {
    const sim::HeadlessFloorEntry* entry = solo->floor(floor);
    ASSERT_NE(entry, nullptr) << floor;
    root.placeHero(floor, entry->x, entry->y);
    root.update(1.0 / 60);
    ASSERT_FALSE(lairsOf(floor).empty()) << "floor " << floor << " has spawn nodes";
    EXPECT_EQ(held(), lairsOf(floor)) << "floor " << floor;
  }
}

TEST(WorldHauntedLand, TheCatacombsUnderLanternfallAreNeverWashedPale) {
  engine::installQtEngineServices(dataFolder());
  auto solo = std::make_shared<SoloWorld>(dataFolder(), &testsupport::pictureClock());
  solo->enterStartFloor();
  std::vector<std::string> cues;
  GameWorldRoot root(solo, WorldRootHooks{.lightingEffect = [](std::string_view) { return true; },
                                          .playCue = [&](std::string_view cue) { cues.emplace_back(cue); }});
  const sim::HeadlessFloorEntry* catacombs = solo->floor(-301);
  ASSERT_NE(catacombs, nullptr);
  root.placeHero(-301, catacombs->x, catacombs->y);
  for (int i = 0; i < 10; ++i) root.update(1.0 / 20);
  ASSERT_TRUE(root.floorPresentation().vozavuzovo);
  ASSERT_TRUE(root.floorPresentation().belowGround);
  ASSERT_TRUE(root.vozavuzovoHaunts().isActive());
  // Half a minute of frames, long past the first strike the haunted land
  // brings after an arrival (5.5 to 20.5 s): each one as dark as the first.
  const double settled = meanGrey(renderRoot(root));
  double palest = settled;
  for (int i = 0; i < 20 * 30; ++i) {
    root.update(1.0 / 20);
    if (i % 2 == 0) palest = std::max(palest, meanGrey(renderRoot(root)));
  }
  EXPECT_LT(palest, settled + 12) << "a frame washed pale: " << palest << " over " << settled;
  EXPECT_EQ(std::count(cues.begin(), cues.end(), "world/thunder"), 0);
}

}  // namespace
}  // namespace quill::client
