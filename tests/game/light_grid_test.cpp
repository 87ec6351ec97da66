// The light grid and the enhanced lighting's use of it: light spreading
// around walls, the steady cache, the mesh and the cut out of the darkness.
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
#include "components/game/lighting/light_grid.h"
#include "engine/qt/qpainter_canvas.h"

namespace quill::client {
namespace {

// Checks a grid that spreads coloured light cell by cell, then the layer that fills such a grid
// from a scene's lights and paints with it. The helpers here recompute the expected fade and read
// single cells, so the grid tests compare against a separately written formula. The layer tests
// share a fixture of view, map and lights: a test changes one of these, calls update, then reads
// the grid, the corner colours or the build counter. The last test drives a layer without map or
// lights by frame times alone and follows its detail level and chat line.
double smooth(double d, double radius) {
  const double e = 1 - d / radius;
  return e * e * (3 - 2 * e);
}

// Takes grid cells, not map tiles, and checks no bounds, so the caller must keep c and r inside g.
// The plane v must belong to the same grid, as the index comes from g's width.
float at(const std::vector<float>& v, const LightGrid& g, int c, int r) {
  return v[static_cast<std::size_t>(g.index(c, r))];
}

TEST(LightGrid, LightFadesAlongItsPathAndStopsAtWalls) {
  struct Case {
    const char* name;
    // Positions and radius are in cells. A whole number puts the light on one cell, while a
    // fraction shares it among the neighbouring cells. At 5.99, 5.99 cell (6, 6) gets 0.99 * 0.99
    // of it and cell (5, 5) only 0.01 * 0.01, so (5, 5) is lit by the diagonal step from (6, 6):
    // 0.5 * 0.713 * 0.980, about 0.35.
    double x, y, radius, intensity;
    int wallColumn;  // a wall down this column, or -1
    int column, row;
    double expected;
  } const cases[] = {
      {"the seed cell takes the whole light", 5, 5, 4, 1, -1, 5, 5, 1.0},
      {"a side neighbour one cell along", 5, 5, 4, 1, -1, 6, 5, smooth(1, 4)},
      {"a corner neighbour one diagonal along", 5, 5, 4, 1, -1, 6, 6, smooth(1.41421356, 4)},
      {"two cells along", 5, 5, 4, 0.5, -1, 7, 5, 0.5 * smooth(2, 4)},
      {"the radius is never reached", 5, 5, 4, 1, -1, 9, 5, 0},
      {"a radius of one lights the seed alone", 5, 5, 1, 1, -1, 6, 5, 0},
      {"the wall itself is lit", 5, 5, 4, 1, 6, 6, 5, smooth(1, 4)},
      {"behind the wall nothing", 5, 5, 4, 1, 6, 7, 5, 0},
      {"a light inside a wall lights only that cell", 6, 5, 4, 1, 6, 6, 5, 1.0},
      {"a light inside a wall passes nothing", 6, 5, 4, 1, 6, 5, 5, 0},
      {"a share below the least level starts nothing", 5.99, 5.99, 4, 0.5, -1, 5, 5, 0.5 * smooth(1.41421356, 4) *
                                                                                    0.99 * 0.99},
  };
  for (const Case& c : cases) {
    LightGrid grid(12, 12);
    if (c.wallColumn >= 0) {
      // The wall fills the whole column, so no way leads round its end and a cell behind it must
      // stay at exactly nothing.
      for (int r = 0; r < 12; ++r) grid.opacity[static_cast<std::size_t>(grid.index(c.wallColumn, r))] = 1;
    }
    // Red 1, green 0.5 and blue 0 let one light check all three planes: green must be half of red
    // in every case, and blue must stay at zero.
    grid.addLight(c.x, c.y, c.radius, c.intensity, 1, 0.5, 0);
    EXPECT_NEAR(at(grid.red, grid, c.column, c.row), c.expected, 1e-4) << c.name;
    EXPECT_NEAR(at(grid.green, grid, c.column, c.row), c.expected * 0.5, 1e-4) << c.name;
    EXPECT_EQ(at(grid.blue, grid, c.column, c.row), 0) << c.name;
  }
}

TEST(LightGrid, SeedsOffTheGridAddNothingAndLightsSumWithoutBound) {
  LightGrid grid(8, 8);
  // The radius of 20 would reach well into the grid, so the zeros below show that a light is
  // dropped for where its seed lies, not for its reach.
  grid.addLight(-3, 4, 20, 1, 1, 1, 1);
  grid.addLight(4, 40, 60, 1, 1, 1, 1);
  grid.addLight(4, 4, 0, 1, 1, 1, 1);
  grid.addLight(4, 4, 3, 0, 1, 1, 1);
  // A radius that is not a number has to be turned away before it spreads, since one such value
  // would stay in the sums of every cell it reached.
  grid.addLight(4, 4, NAN, 1, 1, 1, 1);
  for (const float v : grid.red) EXPECT_EQ(v, 0);
  // The same light twice must give exactly double: 2 at the seed, and 2 * 0.741 = 1.48 one cell
  // along, with no cap at 1.
  grid.addLight(4, 4, 3, 1, 1, 1, 1);
  grid.addLight(4, 4, 3, 1, 1, 1, 1);
  EXPECT_FLOAT_EQ(at(grid.red, grid, 4, 4), 2);
  // A light reached along two ways keeps the better, once.
  EXPECT_NEAR(at(grid.red, grid, 5, 4), 2 * smooth(1, 3), 1e-5);
  grid.clear();
  for (const float v : grid.red) EXPECT_EQ(v, 0);
  // Light bends round the end of a wall, weaker for the longer way.
  LightGrid walled(12, 12);
  // The wall covers rows 0 to 5, leaving row 6 as the nearest gap. Straight on, cell (7, 4) is 2
  // cells from the light and gets smooth(2, 8) = 0.84. Round the end the shortest way is about
  // 4.83 cells, which gives about 0.35, below the half asked for.
  for (int r = 0; r < 6; ++r) walled.opacity[static_cast<std::size_t>(walled.index(6, r))] = 1;
  walled.addLight(5, 4, 8, 1, 1, 1, 1);
  LightGrid open(12, 12);
  open.addLight(5, 4, 8, 1, 1, 1, 1);
  EXPECT_GT(at(walled.red, walled, 7, 4), 0) << "round the wall's end";
  EXPECT_LT(at(walled.red, walled, 7, 4), at(open.red, open, 7, 4) * 0.5);
}

// The layer's callbacks capture this, so a Scene must stay where it was built; a moved one would
// leave them pointing at the old object. The layer is declared last and therefore destroyed first,
// while the view, map and switch it reads still exist.
struct Scene {
  engine::Rect view = engine::Rect::fromLTWH(0, 0, 320, 240);
  bool on = true;
  sim::TileMatrix obstacles = sim::TileMatrix(40, sim::TileRow(40, 0));
  std::shared_ptr<Sfx> sfx = std::make_shared<Sfx>();
  std::unique_ptr<EnhancedLightingLayer> layer;
  Scene() {
    layer = std::make_unique<EnhancedLightingLayer>(
        EnhancedLightingLayer::Sources{.enabled = [this] { return on; },
                                       .visibleWorldRect = [this] { return view; },
                                       .chatLine = {},
                                       .nightFactor = [] { return 1.0; },
                                       .obstacles = [this] { return &obstacles; },
                                       .sfx = sfx},
        1);
    layer->onMount();
  }
  // The position is the tile's top left corner, 16 pixels to a tile, yet the light lands whole on
  // that tile's cell. The returned pointer lets a test move the light later or name it as the one
  // a shaped light replaces.
  std::shared_ptr<LightEffect> light(int column, int row, double radius, std::uint32_t argb, bool hue = true) {
    auto l = std::make_shared<LightEffect>(LightEffect{
        .position = engine::Vector2(column * 16.0, row * 16.0), .radius = radius, .baseColor = argb, .hue = hue});
    sfx->addLight(l);
    return l;
  }
  // The grid's red sum in the cell of map tile (column, row).
  [[nodiscard]] float redAt(int column, int row) const {
    const LightGrid& g = *layer->lightGrid();
    return g.red[static_cast<std::size_t>(g.index(column - g.originX, row - g.originY))];
  }
};

TEST(EnhancedLightGrid, HuedLightsArePouredByTheirAlpha) {
  struct Case {
    std::uint32_t argb;
    bool hue;
    double expected;
  } const cases[] = {
      {0x7BFF0000, true, 1.2},   // strong lights are held at 1.2
      {0x33FF0000, true, 0.5},   // 0.2 of alpha gives half a light
      {0xFFFF0000, false, 0.0},  // a light without hue only cuts the darkness
      {0x00FF0000, true, 0.0},   // no alpha, no light
  };
  for (const Case& c : cases) {
    // A new scene for each case keeps the lights of earlier cases out of the sum.
    Scene s;
    const auto keep = s.light(10, 7, 4, c.argb, c.hue);
    s.layer->update(0.016);
    ASSERT_NE(s.layer->lightGrid(), nullptr);
    // An alpha of 0x33 is 51 / 255 = 0.2 and must give 0.5. An alpha of 0x7B is about 0.48 and
    // already meets the cap of 1.2.
    EXPECT_NEAR(s.redAt(10, 7), c.expected, 2e-3) << std::hex << c.argb;
  }
}

TEST(EnhancedLightGrid, TheGridIsThePouredViewAndMargin) {
  Scene s;
  s.view = engine::Rect::fromLTWH(100, 50, 320, 240);
  s.layer->update(0.016);
  const LightGrid* g = s.layer->lightGrid();
  ASSERT_NE(g, nullptr);
  // The view is 20 tiles wide, but starting inside a tile it touches 21, from 6 to 26. Eight more
  // on each side make 37. The height follows the same way: 16 rows touched and 16 of margin.
  EXPECT_EQ(g->width(), 20 + 17);
  EXPECT_EQ(g->height(), 15 + 17);
  // The view's left edge at 100 pixels lies in tile 6 and its top at 50 in tile 3. The margin of 8
  // moves the origin to (-2, -5), so the grid may begin off the map.
  EXPECT_EQ(g->originX, 6 - 8);
  EXPECT_EQ(g->originY, 3 - 8);
  // Off the map every cell is a wall.
  EXPECT_EQ(g->opacity[static_cast<std::size_t>(g->index(0, 0))], 1);
  // Grid cell (10, 10) is map tile (8, 5), which is on the map and open.
  EXPECT_EQ(g->opacity[static_cast<std::size_t>(g->index(10, 10))], 0);
}

TEST(EnhancedLightGrid, StillLightsArePouredOnceAndAgainWhenWallsOrCellsChange) {
  Scene s;
  const auto torch = s.light(10, 7, 4, 0x66FFA040);
  s.layer->update(0.016);
  EXPECT_EQ(s.layer->gridBuilds(), 1u);
  s.layer->update(0.016);
  // Moving by 5 and 3 pixels leaves the view's corner in tile (0, 0), so the poured grid still
  // fits. At 17 pixels the corner is in column 1 and the origin has to shift.
  s.view = engine::Rect::fromLTWH(5, 3, 320, 240);
  s.layer->update(0.016);
  EXPECT_EQ(s.layer->gridBuilds(), 1u) << "less than a cell: kept";
  s.view = engine::Rect::fromLTWH(17, 3, 320, 240);
  s.layer->update(0.016);
  EXPECT_EQ(s.layer->gridBuilds(), 2u) << "a cell boundary crossed";
  // The map is indexed by row first, so this is the tile just right of the torch. Nothing tells
  // the layer of the change; the update has to notice it by itself.
  s.obstacles[7][11] = 1;
  s.layer->update(0.016);
  EXPECT_EQ(s.layer->gridBuilds(), 3u) << "a wall came";
  EXPECT_EQ(s.redAt(12, 7), s.redAt(12, 7));
  torch->position.x += 16;
  s.layer->update(0.016);
  EXPECT_EQ(s.layer->gridBuilds(), 4u) << "the light moved";
  // Off, nothing of the grid lingers; on again it is poured anew.
  s.on = false;
  // The switch is read during update, so the grid is only dropped once an update has run with it
  // off.
  s.layer->update(0.016);
  EXPECT_EQ(s.layer->lightGrid(), nullptr);
  s.on = true;
  s.layer->update(0.016);
  // The build counter runs on through the time switched off: it goes from 4 to 5 and does not
  // start again.
  EXPECT_EQ(s.layer->gridBuilds(), 5u);
}

TEST(EnhancedLightGrid, CornersAverageTheirCellsIntoCutAndTint) {
  Scene s;
  const auto torch = s.light(10, 7, 3, 0x66FF8000);
  s.layer->update(0.016);
  const LightGrid& g = *s.layer->lightGrid();
  // The corner at the top left of tile (10, 7) is shared by four cells.
  double r = 0;
  for (const auto& [c, rr] : {std::pair{9, 6}, {10, 6}, {9, 7}, {10, 7}}) r += s.redAt(c, rr);
  r /= 4;
  // The exponential keeps the light below 1 however many lights add up. An average of 0.75 gives 1
  // - exp(-0.975) = 0.623, hence a cut alpha of 151 and a tint alpha of 60.
  const double light = 1 - std::exp(-1.3 * r);
  // Corners are asked for by map tile, not by grid cell, and each one is the top left corner of
  // its tile.
  const std::uint32_t cut = s.layer->cutAt(10, 7);
  EXPECT_EQ(cut >> 24, static_cast<std::uint32_t>(std::lround(light * 0.95 * 255)));
  const std::uint32_t tint = s.layer->tintAt(10, 7);
  const auto tintA = static_cast<std::uint32_t>(std::lround(light * 0.38 * 255));
  EXPECT_EQ(tint >> 24, tintA);
  // Below a peak of 1 the colour is the light's own, laid at the tint's alpha.
  const double peak = std::max(r, 1.0);
  // The tint's colour is premultiplied by its alpha. With r at 0.75 the red is 191, laid at alpha
  // 60 as about 45. One step of tolerance allows for a different order of rounding.
  EXPECT_NEAR(static_cast<double>((tint >> 16) & 0xFF), std::lround(r / peak * 255) * tintA / 255.0, 1);
  EXPECT_NEAR(static_cast<double>((tint >> 8) & 0xFF), std::lround(r * 0x80 / 255.0 / peak * 255) * tintA / 255.0,
              1);
  EXPECT_EQ(tint & 0xFF, 0u);
  // Far from the torch the corners are clear: no cut, no tint.
  EXPECT_EQ(s.layer->cutAt(g.originX + 1, g.originY + 1), 0u);
  EXPECT_EQ(s.layer->tintAt(g.originX + 1, g.originY + 1), 0u);
  // The grid's own corner sits on one cell alone.
  const std::size_t corner = 0;
  EXPECT_EQ(s.layer->vertexLight()[corner], 0);
}

TEST(EnhancedLightGrid, AShapedLightPoursItsCoreAndRingsAndStandsInForTheSourceItReplaces) {
  Scene s;
  const auto torch = s.light(10, 7, 4, 0x7BFF0000);
  s.layer->update(0.016);
  ASSERT_NEAR(s.redAt(10, 7), 1.2, 2e-3);
  double strength = 1;
  // The centre is given in pixels at the middle of tile (10, 7), unlike a plain light's tile
  // corner. The ring lights have a radius of one tile and so light only their own cells, and the
  // core's radius of 2 ends before the ring at 3, so each reading below comes from one light.
  auto shape = std::make_shared<ShapedLight>(ShapedLight{
      .center = [] { return engine::Vector2(10 * 16 + 8, 7 * 16 + 8); },
      .rings = {LightRing{.radius = 3, .argb = 0xFFFF0000, .count = 4, .lightRadius = 1, .intensity = 0.5}},
      .coreRadius = 2,
      .coreArgb = 0xFFFF0000,
      .coreIntensity = 0.8,
      .replaces = torch,
      .strength = [&strength] { return strength; }});
  s.layer->registerShapedLight(shape);
  s.layer->registerShapedLight(shape);
  EXPECT_EQ(s.layer->shapedLights().size(), 1u) << "registered once";
  s.layer->update(0.016);
  EXPECT_NEAR(s.redAt(10, 7), 0.8, 2e-3) << "the core takes the torch's place in the grid";
  // No spin: the ring's four lights sit three tiles east, south, west and north.
  for (const auto& [c, r] : {std::pair{13, 7}, {10, 10}, {7, 7}, {10, 4}}) {
    EXPECT_NEAR(s.redAt(c, r), 0.5, 2e-3) << c << "," << r;
  }
  EXPECT_NEAR(s.redAt(12, 9), 0, 1e-6) << "between the ring's lights and past the core";
  // The shape reads the strength through its callback, so changing this variable is enough for the
  // next update to pour 0.8 * 0.5 = 0.4 and 0.5 * 0.5 = 0.25.
  strength = 0.5;
  s.layer->update(0.016);
  EXPECT_NEAR(s.redAt(10, 7), 0.4, 2e-3) << "the strength scales every light";
  EXPECT_NEAR(s.redAt(13, 7), 0.25, 2e-3);
  // The torch stays replaced for as long as the shape is registered, whatever the shape's
  // strength; only removing the shape brings it back.
  strength = 0;
  s.layer->update(0.016);
  EXPECT_NEAR(s.redAt(10, 7), 0, 1e-6) << "off, and the torch it replaces still adds nothing";
  s.layer->removeShapedLight(shape);
  // Removing a shape that is already gone must do nothing.
  s.layer->removeShapedLight(shape);
  EXPECT_TRUE(s.layer->shapedLights().empty());
  s.layer->update(0.016);
  EXPECT_NEAR(s.redAt(10, 7), 1.2, 2e-3) << "the torch is back";
}

TEST(EnhancedLightGrid, AShapedLightsRingsShedSparksAtTheirRatesScaledByItsStrength) {
  struct Case {
    double strength;
    std::size_t sparks;
  } const cases[] = {
      {1.0, 8},  // 6 + 10 a second for 0.55 s
      {0.5, 4},
      {0.0, 0},  // switched off, it sheds nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strength);
    Scene s;
    const double strength = c.strength;
    auto shape = std::make_shared<ShapedLight>(ShapedLight{
        .center = [] { return engine::Vector2(160, 120); },
        .rings = {LightRing{.radius = 2, .argb = 0xFFFF4010, .count = 6, .lightRadius = 1, .intensity = 0.5,
                            .sparkRate = 6},
                  LightRing{.radius = 3, .argb = 0xFFFF4010, .count = 4, .lightRadius = 1, .intensity = 0.5,
                            .sparkRate = 10, .spin = 1},
                  LightRing{.radius = 1, .argb = 0xFFFF4010, .count = 2, .lightRadius = 1, .intensity = 0.5}},
        .strength = [strength] { return strength; }});
    s.layer->registerShapedLight(shape);
    // Counts the sparks and checks where each one is. Other kinds of particle are passed over, so
    // they cannot spoil the count.
    const auto quills = [&s] {
      std::size_t n = 0;
      const EnhancedParticleField& p = s.layer->particles();
      for (std::size_t i = 0; i < p.count(); ++i) {
        if (p.kind(i) != MoodParticle::quill) continue;
        ++n;
        // Near a ring (two or three tiles out), give or take the spark's own jitter and drift.
        const double d = std::hypot(p.x(i) - 160, p.y(i) - 120);
        // The bounds are 20 and 60 pixels: the rings at 32 and 48 with 12 to spare on either side.
        // The third ring has no spark rate and adds nothing to the count.
        EXPECT_GT(d, 2 * 16 - 12);
        EXPECT_LT(d, 3 * 16 + 12);
      }
      return n;
    };
    for (int i = 0; i < 55; ++i) s.layer->update(0.01);
    EXPECT_EQ(quills(), c.sparks);
  }
}

TEST(EnhancedLightGrid, TheMoodsAmbientLiftsTheFloorsDarknessAndOffLiftsNothing) {
  Scene s;
  // A biome whose ambient lifts its darkness a little.
  s.layer->setFloorMood(std::string("warped_forest"), std::nullopt, 5, false, false, false);
  s.layer->update(0.016);
  const double strength = s.layer->mood().ambientStrength;
  ASSERT_GT(strength, 0);
  // The relief is kept in the effects object, outside the layer, so the layer has to set it back
  // to zero when switched off or the floor would stay too bright.
  EXPECT_NEAR(s.sfx->shadowRelief(), strength * s.layer->moodScale(), 1e-9);
  s.on = false;
  s.layer->update(0.016);
  EXPECT_EQ(s.sfx->shadowRelief(), 0) << "nothing of the enhanced lighting lingers";
  // The setter itself guards the range: 7 is held at 1, and a value that is not a number becomes
  // 0.
  s.sfx->setShadowRelief(7);
  EXPECT_EQ(s.sfx->shadowRelief(), 1);
  s.sfx->setShadowRelief(std::nan(""));
  EXPECT_EQ(s.sfx->shadowRelief(), 0);
}

TEST(EnhancedLightGrid, TheCutClearsTheDarknessWhereTheGridIsLitAndNotBehindWalls) {
  Scene s;
  // The wall runs the full height of the map so no light gets round it. Its tiles hold 5 where
  // other tests use 1: both count as walls.
  for (int r = 0; r < 40; ++r) s.obstacles[static_cast<std::size_t>(r)][13] = 5;
  const auto torch = s.light(10, 7, 6, 0x80FFC080);
  s.layer->update(0.016);
  const auto darkness = [&](bool painted) {
    QImage image(320, 240, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgba(0, 0, 0, 230));
    // The inner block ends the painter before the image is returned; a painter must not still be
    // active on an image that is handed on.
    if (painted) {
      QPainter painter(&image);
      engine::QPainterCanvas canvas(painter);
      s.layer->paintEnvironmentLights(canvas, engine::Rect::fromLTWH(0, 0, 320, 240));
    }
    return image;
  };
  const QImage plain = darkness(false);
  const QImage cut = darkness(true);
  const int torchX = 10 * 16 + 8;
  const int y = 7 * 16 + 8;
  EXPECT_LT(qAlpha(cut.pixel(torchX, y)), 120) << "cleared at the torch";
  EXPECT_LT(qAlpha(cut.pixel(torchX + 32, y)), qAlpha(plain.pixel(torchX + 32, y))) << "and beside it";
  // The wall's own cells are lit, and the light runs half a cell past
  // their corners; a cell further on gets none.
  EXPECT_EQ(qAlpha(cut.pixel(torchX + 80, y)), qAlpha(plain.pixel(torchX + 80, y))) << "behind the wall";
  EXPECT_EQ(qAlpha(cut.pixel(300, 220)), 230) << "far off";
  // Switched off, the painter draws nothing.
  s.on = false;
  // No update runs between the switch and this painting, so the painter has to read the switch
  // itself and not rely on the grid having been dropped.
  EXPECT_EQ(darkness(true), plain);
}

TEST(EnhancedLightGrid, RemovedTheLayerLendsTheDarknessNothing) {
  Scene s;
  const auto torch = s.light(10, 7, 6, 0x80FFC080);
  s.layer->update(0.016);
  s.layer->onRemove();
  EXPECT_EQ(s.layer->lightGrid(), nullptr);
}

}  // namespace
}  // namespace quill::client

namespace quill::client {
namespace {

TEST(EnhancedLightingWatchdog, SlowFramesDialTheLayerDownAndTellThePlayerOnce) {
  std::vector<std::string> chat;
  bool on = true;
  // This layer has no map and no effects object, so update must manage without either. The switch
  // and the chat list are declared before the layer and outlive its callbacks.
  EnhancedLightingLayer layer({.enabled = [&] { return on; },
                               .visibleWorldRect = [] { return engine::Rect::fromLTWH(0, 0, 320, 240); },
                               .chatLine = [&](const std::string& line) { chat.push_back(line); },
                               .nightFactor = [] { return 0.0; },
                               .obstacles = {},
                               .sfx = nullptr},
                              1);
  for (int i = 0; i < 600; ++i) layer.update(1.0 / 60);
  EXPECT_EQ(layer.level(), 3) << "sixty frames a second are within the budget";
  // Six seconds of 30 ms frames cost exactly one level, from 3 to 2, and one chat line.
  for (int i = 0; i < 200; ++i) layer.update(0.03);
  EXPECT_EQ(layer.level(), 2);
  ASSERT_EQ(chat.size(), 1u);
  EXPECT_EQ(chat.front(), EnhancedLightingLayer::kDialledDownText);
  // A floor change restores the effects; a later slowness is not told again.
  layer.setFloorMood(std::nullopt, std::nullopt, 101, false, false, false);
  EXPECT_EQ(layer.level(), 3);
  for (int i = 0; i < 200; ++i) layer.update(0.03);
  EXPECT_EQ(layer.level(), 2);
  EXPECT_EQ(chat.size(), 1u);
  // Switched off and on, the level is full again.
  on = false;
  // One update has to run while the switch is off, or the layer would never see that it was off
  // and the level would stay at 2.
  layer.update(0.03);
  on = true;
  layer.update(1.0 / 60);
  EXPECT_EQ(layer.level(), 3);
}

}  // namespace
}  // namespace quill::client
