#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "components/game/ambient/foot_fx.h"
#include "components/game/ambient/haunted_layers.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/lighting/cave_fog.h"
#include "components/game/lighting/darkness_compositor.h"
#include "components/game/world/world_root.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/qt/qt_engine_services.h"
#include "engine/rendering/recording_canvas.h"
#include "imports/headless_floors.h"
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
  CaveFogLayer fog({.visibleWorldRect = [&] { return view; },
                    .fogEnabled = [&] { return fogOn; },
                    .enhanced = [] { return true; },
                    .level = [] { return 3; },
                    .caveFloor = [&] { return cave; },
                    .surfaceFloor = [&] { return !cave; },
                    .huntingGrounds = [&]() -> const std::vector<std::array<std::int64_t, 2>>& { return grounds; },
                    .surfaceDaylight = [] { return 1.0; },
                    .hero = [] { return engine::Vector2(-10000, -10000); },
                    .heroLightRadius = [] { return 4.0; }},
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

TEST(WorldHauntedLand, TheRootFeedsTheWardTheFogAndTheMurkFromItsFloor) {
  engine::installQtEngineServices(dataFolder());
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  bool effects = true;
  GameWorldRoot root(solo, WorldRootHooks{.lightingEffect = [&](std::string_view) { return effects; }});
  ASSERT_NE(solo->floor(400), nullptr);
  EXPECT_FALSE(root.wardGlyphs().hasWards());
  root.placeHero(400, 155, 86);
  root.update(1.0 / 60);
  ASSERT_TRUE(root.floorPresentation().vozavuzovo);
  EXPECT_TRUE(root.wardGlyphs().hasWards());
  EXPECT_TRUE(root.vozavuzovoFog().isActive());
  EXPECT_TRUE(root.vozavuzovoHaunts().isActive());
  solo->world().dayNight().alignNowToHour(12);
  const QImage withRunes = renderRoot(root);
  EXPECT_FALSE(root.wardGlyphs().visibleCells().empty()) << "the ring's top row is in view";
  // Murky water tints and darkens what it covers.
  root.sfx().setUnderwaterRegions({engine::Rect::fromLTWH(0, 0, 100000, 100000)});
  const QImage murky = renderRoot(root);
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

}  // namespace
}  // namespace quill::client
