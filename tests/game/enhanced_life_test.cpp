// What moves and glows in the enhanced lighting: the tiles that give off
// light, the lights that drift about a floor, the particle pool, the soft
// copy of the glows, and the watchdog taking them down a level at a time.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "components/game/lighting/atmosphere_layers.h"
#include "components/game/lighting/darkness_compositor.h"
#include "components/game/lighting/enhanced_particles.h"
#include "components/game/lighting/glow_batch.h"
#include "components/game/lighting/light_moods.h"
#include "engine/qt/qpainter_canvas.h"

namespace quill::client {
namespace {

const BiomeLightMood& moodOf(std::string_view id) {
  const BiomeLightMood* m = BiomeLightMood::byId(id);
  EXPECT_NE(m, nullptr) << id;
  return *m;
}

TEST(TileGlowLookup, AreasThenTheMoodThenTheSharedDecor) {
  const BiomeLightMood& undercroft = moodOf("undercroft");
  const TileGlowLookup lair = TileGlowLookup::forFloor(undercroft, -1);
  const TileGlowLookup plain = TileGlowLookup::forFloor(undercroft, -3);
  // Inside the lair its own green; outside it the crystal's decor glow.
  const TileGlow* in = lair.at(3301, 10, 100);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->argb, 0xFF70F0C8u);
  EXPECT_DOUBLE_EQ(in->radius, 1.8);
  for (const TileGlowLookup* l : {&lair, &plain}) {
    const TileGlow* out = l->at(3301, 100, 10);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->argb, 0xFFD1FF47u);
    EXPECT_DOUBLE_EQ(out->radius, 2.5);
  }
  EXPECT_EQ(plain.at(3301, 10, 100)->argb, 0xFFD1FF47u) << "only floor -1 has the lair";
  // Lava's glow lights every floor; the haunted glade's own tile only its own.
  for (const char* id : {"surface", "cave", "graveyard"}) {
    const TileGlow* lava = TileGlowLookup::forFloor(moodOf(id), 100).at(3500, 0, 0);
    ASSERT_NE(lava, nullptr) << id;
    EXPECT_DOUBLE_EQ(lava->flicker, 1);
    EXPECT_EQ(TileGlowLookup::forFloor(moodOf(id), 100).at(13058, 0, 0), nullptr) << id;
  }
  EXPECT_NE(TileGlowLookup::forFloor(moodOf("vozavuzovo"), 500).at(13058, 0, 0), nullptr);
  // A mood's own glow wins over the shared one of the same tile.
  EXPECT_EQ(TileGlowLookup::forFloor(moodOf("infected_lair"), -900).at(3580, 0, 0)->argb, 0xFF90F070u);
  EXPECT_EQ(TileGlowLookup::forFloor(moodOf("cave"), -900).at(3580, 0, 0)->argb, 0xFFFF47BFu);
  for (const std::int32_t gid : {0, -5, 999999}) EXPECT_EQ(plain.at(gid, 0, 0), nullptr) << gid;
  // The warren's mud shimmers in its own colour.
  const std::span<const GlowArea> warren = BiomeLightMood::glowAreasOf(-2);
  ASSERT_EQ(warren.size(), 1u);
  EXPECT_TRUE(warren[0].hasAmbient());
  EXPECT_TRUE(warren[0].ambientTerrain(3901));
  EXPECT_FALSE(warren[0].ambientTerrain(161));
  EXPECT_FALSE(BiomeLightMood::glowAreasOf(-1)[0].hasAmbient());
}

TEST(WanderingLight, TheMoodsThatDriftLightsHaveThem) {
  EXPECT_FALSE(moodOf("surface").wanderer().has_value());
  EXPECT_FALSE(moodOf("cave").wanderer().has_value());
  const std::optional<WanderingLight> green = moodOf("undercroft").wanderer();
  ASSERT_TRUE(green.has_value());
  EXPECT_EQ(green->count, 3);
  EXPECT_FALSE(green->dark);
  const std::optional<WanderingLight> shade = moodOf("night_reign").wanderer();
  ASSERT_TRUE(shade.has_value());
  EXPECT_TRUE(shade->dark);
}

// A layer over a map of `gids` (one layer), walls nowhere, a view of 320 x 240
// at the top-left of the map.
struct Floor {
  explicit Floor(GidRows map, engine::Rect view = engine::Rect::fromLTWH(0, 0, 320, 240)) : rows(std::move(map)) {
    open.assign(rows.size(), std::vector<std::int32_t>(rows.empty() ? 0 : rows[0].size(), 0));
    this->view = view;
    layer = std::make_unique<EnhancedLightingLayer>(
        EnhancedLightingLayer::Sources{.enabled = [this] { return on; },
                                       .visibleWorldRect = [this] { return this->view; },
                                       .chatLine = [this](const std::string& s) { chat.push_back(s); },
                                       .nightFactor = [this] { return night; },
                                       .obstacles = [this] { return &open; },
                                       .sfx = nullptr,
                                       .mapLayers = [this] { return std::vector<const GidRows*>{&rows}; }},
        1);
  }
  GidRows rows;
  GidRows open;
  engine::Rect view;
  bool on = true;
  double night = 1;
  std::vector<std::string> chat;
  std::unique_ptr<EnhancedLightingLayer> layer;
};

GidRows blank(int w, int h) {
  return GidRows(static_cast<std::size_t>(h), std::vector<std::int32_t>(static_cast<std::size_t>(w), 0));
}

// Slow frames until the watchdog steps down once more.
void slowUntil(EnhancedLightingLayer& layer, int level) {
  for (int i = 0; i < 4000 && layer.level() > level; ++i) layer.update(0.05);
}

TEST(EnhancedTileGlows, OneLightABlockAndTheNearestWithinTheLevelsCap) {
  GidRows map = blank(40, 30);
  // Four glowing tiles in one block of two by two: the first found stands.
  map[2][2] = 3301;
  map[2][3] = 3302;
  map[3][2] = 3303;
  map[3][3] = 3310;
  Floor f(map);
  f.layer->update(1.0 / 60);
  ASSERT_EQ(f.layer->tileLights().size(), 1u);
  EXPECT_EQ(f.layer->tileLights()[0].column, 2);
  EXPECT_EQ(f.layer->tileLights()[0].row, 2);
  EXPECT_DOUBLE_EQ(f.layer->tileLights()[0].glow.radius, 2.5);
  // The colour's hue is turned by the tile's place, its alpha kept.
  EXPECT_EQ(f.layer->tileLights()[0].argb >> 24, 0xFFu);
  const LightGrid* grid = f.layer->lightGrid();
  ASSERT_NE(grid, nullptr);
  const auto lit = static_cast<std::size_t>(grid->index(2 + 8, 2 + 8));
  EXPECT_GT(grid->red[lit] + grid->green[lit] + grid->blue[lit], 0.5F) << "the tile lights the grid";

  // Thirty glowing tiles, each in a block of its own, all in the window.
  GidRows many = blank(40, 30);
  for (int i = 0; i < 30; ++i) many[static_cast<std::size_t>(2 * (i / 6))][static_cast<std::size_t>(2 * (i % 6))] = 3302;
  Floor g(many);
  const std::uint64_t before = g.layer->glowGeneration();
  g.layer->update(1.0 / 60);
  EXPECT_EQ(g.layer->tileLights().size(), 30u);
  EXPECT_GT(g.layer->glowGeneration(), before);
  // Still the same window and cap: not gathered again.
  const std::uint64_t gathered = g.layer->glowGeneration();
  g.layer->update(1.0 / 60);
  EXPECT_EQ(g.layer->glowGeneration(), gathered);
  slowUntil(*g.layer, 0);
  g.layer->update(1.0 / 60);
  ASSERT_EQ(g.layer->tileLights().size(), 24u) << "the lowest level keeps 24";
  // Those kept are the nearest to the view's centre (tile 10, 7.5).
  double kept = 0;
  for (const auto& t : g.layer->tileLights()) kept = std::max(kept, std::hypot(t.column - 10.0, t.row - 7.5));
  double farthest = 0;
  for (int i = 0; i < 30; ++i) farthest = std::max(farthest, std::hypot(2.0 * (i % 6) - 10, 2.0 * (i / 6) - 7.5));
  EXPECT_LT(kept, farthest);
  // Switched off, nothing is kept; on again, all are gathered at the full level.
  g.on = false;
  g.layer->update(1.0 / 60);
  EXPECT_TRUE(g.layer->tileLights().empty());
  g.on = true;
  g.layer->update(1.0 / 60);
  EXPECT_EQ(g.layer->tileLights().size(), 30u);
}

TEST(EnhancedTileGlows, AFlickeringGlowBreathesInTheGridEveryFrame) {
  GidRows map = blank(40, 30);
  map[6][6] = 3500;  // flicker 1
  Floor f(map);
  std::vector<float> seen;
  const std::size_t builds = f.layer->gridBuilds();
  for (int i = 0; i < 20; ++i) {
    f.layer->update(1.0 / 60);
    const LightGrid* g = f.layer->lightGrid();
    seen.push_back(g->red[static_cast<std::size_t>(g->index(6 + 8, 6 + 8))] +
                   g->blue[static_cast<std::size_t>(g->index(6 + 8, 6 + 8))]);
  }
  EXPECT_GE(f.layer->gridBuilds() - builds, 19u) << "poured anew each frame while it flickers";
  EXPECT_GT(*std::max_element(seen.begin(), seen.end()), *std::min_element(seen.begin(), seen.end()));
  // A steady glow is poured once.
  GidRows still = blank(40, 30);
  still[6][6] = 3301;
  Floor s(still);
  s.layer->update(1.0 / 60);
  const std::size_t once = s.layer->gridBuilds();
  for (int i = 0; i < 20; ++i) s.layer->update(1.0 / 60);
  EXPECT_EQ(s.layer->gridBuilds(), once);
}

TEST(EnhancedWanderers, TheyDriftWrapRoundTheViewAndTrailWisps) {
  Floor f(blank(60, 40));
  f.layer->update(1.0 / 60);
  EXPECT_TRUE(f.layer->wanderers().empty()) << "the open sky has none";
  f.layer->setFloorMood(std::nullopt, std::nullopt, -3, false, true, false);
  ASSERT_EQ(f.layer->mood().id, "undercroft");
  f.layer->update(1.0 / 60);
  ASSERT_EQ(f.layer->wanderers().size(), 3u);
  // Spawned in the view, each has already taken the frame's step: one that
  // began on an edge may stand that step beyond it.
  ASSERT_TRUE(f.layer->mood().wanderer().has_value());
  const double step = f.layer->mood().wanderer()->speed / 60 + 1e-9;
  for (const auto& w : f.layer->wanderers()) {
    EXPECT_GE(w.x, f.view.left - step);
    EXPECT_LE(w.x, f.view.right + step);
    EXPECT_GE(w.y, f.view.top - step);
    EXPECT_LE(w.y, f.view.bottom + step);
  }
  const double x0 = f.layer->wanderers()[0].x;
  const double y0 = f.layer->wanderers()[0].y;
  for (int i = 0; i < 60; ++i) f.layer->update(1.0 / 60);
  EXPECT_GT(std::hypot(f.layer->wanderers()[0].x - x0, f.layer->wanderers()[0].y - y0), 1.0);
  // Wisps trail them: short-lived, where the mood's spores live five seconds and more.
  std::size_t wisps = 0;
  for (std::size_t i = 0; i < f.layer->particles().count(); ++i) wisps += f.layer->particles().life(i) <= 1 ? 1 : 0;
  EXPECT_GT(wisps, 10u);
  // The view jumps far to the right, leaving them behind its left edge: each
  // comes back in half its margin beyond the right one.
  f.view = engine::Rect::fromLTWH(5000, 0, 320, 240);
  f.layer->update(1.0 / 600);
  const double margin = 16 * 2.4;
  for (const auto& w : f.layer->wanderers()) EXPECT_DOUBLE_EQ(w.x, f.view.right + margin / 2);
  // The night reign's shadows make no wisps and no light.
  Floor n(blank(60, 40));
  n.layer->setFloorMood(std::nullopt, std::nullopt, 104, true, false, false);
  n.night = 0;
  for (int i = 0; i < 60; ++i) n.layer->update(1.0 / 60);
  ASSERT_EQ(n.layer->wanderers().size(), 2u);
  for (std::size_t i = 0; i < n.layer->particles().count(); ++i)
    EXPECT_NE(n.layer->particles().kind(i), MoodParticle::firefly) << "no wisp from a shadow";
  const LightGrid* g = n.layer->lightGrid();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(*std::max_element(g->red.begin(), g->red.end()), 0.0F);
}

TEST(EnhancedParticleField, APoolOfFixedSizeSwapsTheLastIntoAHole) {
  EnhancedParticleField pool(4);
  pool.seed(7);
  for (int i = 0; i < 5; ++i) pool.spawn(0xFFFFFFFF, MoodParticle::dust, 10, 100, 100, 1, 0, 0);
  EXPECT_EQ(pool.count(), 4u) << "a full pool refuses";
  pool.clear();
  // Slot 0 dies; the one from slot 2 takes its place and is aged in the same pass.
  pool.spawn(0xFF000001, MoodParticle::dust, 0.01, 100, 100, 1, 0, 0);
  pool.spawn(0xFF000002, MoodParticle::dust, 10, 100, 100, 1, 0, 0);
  pool.spawn(0xFF000003, MoodParticle::dust, 10, 100, 100, 1, 0, 0);
  pool.update(0.02, 0, 0, 320, 240);
  ASSERT_EQ(pool.count(), 2u);
  EXPECT_EQ(pool.argb(0), 0xFF000003u);
  EXPECT_DOUBLE_EQ(pool.age(0), 0.02);
  EXPECT_DOUBLE_EQ(pool.age(1), 0.02);
  // Rain 100 pixels above the view falls in; anything else there goes.
  pool.clear();
  pool.spawn(0xFFFFFFFF, MoodParticle::rain, 10, 100, -100, 1, 0, 0);
  pool.spawn(0xFFFFFFFF, MoodParticle::spore, 10, 100, -100, 1, 0, 0);
  pool.update(0.001, 0, 0, 320, 240);
  ASSERT_EQ(pool.count(), 1u);
  EXPECT_EQ(pool.kind(0), MoodParticle::rain);
}

TEST(EnhancedParticleField, AmbientSpawnsCarryFractionsAndStopAtTheCap) {
  EnhancedParticleField pool(512);
  pool.seed(3);
  const BiomeLightMood& cave = moodOf("cave");
  std::vector<std::size_t> counts;
  for (int i = 0; i < 6; ++i) {
    pool.emitAmbient(cave, 1.0 / 64, 32, 0, 0, 320, 240);
    counts.push_back(pool.count());
  }
  EXPECT_EQ(counts, (std::vector<std::size_t>{0, 1, 1, 2, 2, 3})) << "half a particle a frame: one every second frame";
  // Kemet's dust stops at 28 alive and starts again from no carry.
  EnhancedParticleField sand(512);
  const BiomeLightMood& kemet = moodOf("kemet_sands");
  sand.emitAmbient(kemet, 1, 40.5, 0, 0, 320, 240);
  EXPECT_EQ(sand.count(), 28u);
  EXPECT_EQ(sand.spawnCarry(MoodParticle::dust), 0);
  for (std::size_t i = 0; i < sand.count(); ++i) {
    EXPECT_GT(sand.vx(i), 0) << "dust drifts to the right";
    EXPECT_GE(sand.x(i), 0);
    EXPECT_LE(sand.x(i), 320);
  }
}

TEST(EnhancedParticleField, BrightnessRisesAndFadesByKind) {
  EnhancedParticleField pool(8);
  pool.spawn(0xFFFFFFFF, MoodParticle::bubble, 1, 0, 0, 1, 0, 0);
  pool.spawn(0xFFFFFFFF, MoodParticle::rain, 1, 0, 0, 1, 0, 0);
  pool.spawn(0xFFFFFFFF, MoodParticle::spore, 1, 0, 0, 1, 0, 0);
  pool.update(0.05, -1000, -1000, 1000, 1000);
  EXPECT_NEAR(pool.brightness(0), 0.5, 1e-9) << "a bubble comes up over a tenth of its life";
  EXPECT_DOUBLE_EQ(pool.brightness(1), 1) << "rain is bright from its birth";
  EXPECT_NEAR(pool.brightness(2), 0.05 / 0.15, 1e-9);
  pool.update(0.8, -1000, -1000, 1000, 1000);
  EXPECT_DOUBLE_EQ(pool.brightness(0), 1) << "and never fades";
  EXPECT_NEAR(pool.brightness(1), 1 - (0.85 - 0.8) / 0.2, 1e-9);
  EXPECT_NEAR(pool.brightness(2), (1 - 0.85) / 0.3, 1e-9);
  EXPECT_EQ(pool.brightness(7), 0) << "a slot beyond the living ones is dark";
}

TEST(EnhancedParticles, TheLayerEmitsByTheNightBurstsAtAHopAndDropsAllWhenOff) {
  Floor f(blank(60, 40));
  f.night = 0;
  for (int i = 0; i < 120; ++i) f.layer->update(1.0 / 60);
  EXPECT_EQ(f.layer->particles().count(), 0u) << "no fireflies at full day";
  f.night = 1;
  EXPECT_DOUBLE_EQ(f.layer->ambientRate(f.view), 0.8 * 0.4) << "a small view gets the least area share";
  EXPECT_DOUBLE_EQ(f.layer->ambientRate(engine::Rect::fromLTWH(0, 0, 1024, 1000)), 0.8 * 2.5);
  f.layer->onLightningHop(0xFF80C0FF, engine::Vector2(160, 120));
  EXPECT_EQ(f.layer->particles().count(), 22u);
  f.on = false;
  f.layer->update(1.0 / 60);
  EXPECT_EQ(f.layer->particles().count(), 0u);
  f.on = true;
  f.night = 0;
  f.layer->update(1.0 / 60);
  slowUntil(*f.layer, 0);
  ASSERT_EQ(f.layer->particles().count(), 0u);
  f.layer->onLightningHop(0xFF80C0FF, engine::Vector2(160, 120));
  EXPECT_EQ(f.layer->particles().count(), 8u) << "eight at the lowest level";
}

// The watchdog, fed a frame clock: slow frames take the effects down step by
// step (tile lights, ambient particles, spell stains, the soft copy), and a
// floor change brings them all back.
TEST(EnhancedLightingWatchdog, SlowFramesTakeTheEffectsDownALevelAtATime) {
  GidRows map = blank(80, 60);
  for (int i = 0; i < 70; ++i) map[static_cast<std::size_t>(2 * (i / 10))][static_cast<std::size_t>(2 * (i % 10))] = 3302;
  Floor f(map, engine::Rect::fromLTWH(0, 0, 640, 400));
  f.layer->setFloorMood(std::nullopt, std::nullopt, -3, false, true, false);
  QImage target(320, 200, QImage::Format_ARGB32_Premultiplied);
  const auto drawFrame = [&] {
    target.fill(Qt::black);
    QPainter p(&target);
    engine::QPainterCanvas canvas(p);
    canvas.scale(0.5, 0.5);
    f.layer->render(canvas);
  };
  struct Seen {
    int level;
    std::size_t tileLights;
    double rate;
    bool stains;
    bool bloom;
  };
  std::vector<Seen> seen;
  const auto look = [&] {
    f.layer->update(1.0 / 60);
    f.layer->onSpellLight(0xFFFF8000, 3, engine::Vector2(100, 100));
    const bool stained = !f.layer->lightState().stains().empty();
    drawFrame();
    seen.push_back({f.layer->level(), f.layer->tileLights().size(), f.layer->ambientRate(f.view), stained,
                    f.layer->bloomDrawn()});
    f.layer->lightState().clearMarks();
  };
  look();
  // Frames within the budget keep everything.
  for (int i = 0; i < 900; ++i) f.layer->update(1.0 / 60);
  EXPECT_EQ(f.layer->level(), 3);
  for (int level = 2; level >= 0; --level) {
    slowUntil(*f.layer, level);
    look();
  }
  ASSERT_EQ(seen.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)].level, 3 - i);
  EXPECT_EQ(seen[0].tileLights, 70u);
  EXPECT_EQ(seen[1].tileLights, 70u);
  EXPECT_EQ(seen[2].tileLights, 48u);
  EXPECT_EQ(seen[3].tileLights, 24u);
  EXPECT_DOUBLE_EQ(seen[1].rate, seen[0].rate);
  EXPECT_DOUBLE_EQ(seen[2].rate, seen[0].rate / 2);
  EXPECT_EQ(seen[3].rate, 0);
  EXPECT_TRUE(seen[0].stains);
  EXPECT_TRUE(seen[1].stains);
  EXPECT_FALSE(seen[2].stains);
  EXPECT_TRUE(seen[0].bloom);
  EXPECT_FALSE(seen[1].bloom) << "the soft copy goes first";
  ASSERT_EQ(f.chat.size(), 1u) << "told once";
  f.layer->setFloorMood(std::nullopt, std::nullopt, -4, false, true, false);
  look();
  EXPECT_EQ(seen.back().level, 3);
  EXPECT_EQ(seen.back().tileLights, 70u);
}

TEST(GlowBloom, TheSoftCopySpreadsLightPastItsEdge) {
  QImage picture(21, 21, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  EXPECT_FALSE(addBloom(picture, 2, 2)) << "nothing to blur";
  picture.setPixel(10, 10, qRgba(200, 100, 0, 255));
  ASSERT_TRUE(addBloom(picture, 2, 2));
  EXPECT_GT(qRed(picture.pixel(13, 10)), 0) << "three texels away the light has bled";
  EXPECT_EQ(qRed(picture.pixel(16, 10)), 0) << "beyond the two passes' reach nothing";
  EXPECT_GE(qRed(picture.pixel(10, 10)), 200) << "the sharp light stays on top";
  EXPECT_GT(qRed(picture.pixel(12, 10)), qGreen(picture.pixel(12, 10))) << "the colour is kept";
}

}  // namespace
}  // namespace quill::client
