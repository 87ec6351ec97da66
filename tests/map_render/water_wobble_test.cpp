#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <memory>

#include "components/game/map/water_wobble.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/qt/qt_engine_services.h"

namespace quill::client {
namespace {

// Twenty tiles across, four down: water in the left ten columns, land right.
sim::TileMatrix halfWater() {
  sim::TileMatrix water(4, sim::TileRow(20, 0));
  for (auto& row : water) {
    for (int x = 0; x < 10; ++x) row[static_cast<std::size_t>(x)] = 5812;
  }
  return water;
}

// A world whose every pixel column has its own colour, so a strip moved by
// one pixel shows other colours.
QImage stripedWorld(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb((x * 37) % 256, (x * 11 + y * 5) % 256, 90));
  }
  return img;
}

// Draws the wobble of the world at a clock over the world itself.
QImage wobbled(WaterWobble& wobble, const sim::TileMatrix& water, double clock, int* strips = nullptr) {
  const QImage world = stripedWorld(320, 64);
  QImage target = world;
  const std::optional<engine::Rect> region = wobble.collect(TileBounds{0, 0, 20, 4}, &water, clock);
  int drawn = 0;
  if (region) {
    // The picture of the whole world at scale 2, as a zoomed view records it.
    const engine::QtImage picture(world.scaled(640, 128));
    QPainter painter(&target);
    engine::QPainterCanvas canvas(painter);
    drawn = wobble.draw(canvas, picture, engine::Rect::fromLTWH(0, 0, 320, 64), 2.0);
  }
  if (strips != nullptr) *strips = drawn;
  return target;
}

TEST(WaterWobble, ShiftsFollowTheSwellAndTheStrips) {
  // Where the swell is low nothing moves; where it is high a strip moves by
  // the sign of its own wave.
  for (int c = 0; c < 30; ++c) {
    for (int r = 0; r < 30; ++r) {
      for (int s = 0; s < WaterWobble::kStrips; ++s) {
        const double t = 0.37 * (c + r + s);
        const int k = WaterWobble::shiftAt(c, r, s, t);
        const bool swell = std::sin(0.7 * c + 0.31 * t) * std::sin(0.9 * r - 0.23 * t) >= 0.35;
        const double v = std::sin(0.85 * (s + 8 * r) + 1.6 * t + 1.4 * std::sin(0.5 * c));
        EXPECT_EQ(k, !swell ? 0 : v > 0.55 ? 1 : v < -0.55 ? -1 : 0) << c << "," << r << "," << s;
      }
    }
  }
}

TEST(WaterWobble, CollectsOnlyWaterStripsAndBoundsThem) {
  WaterWobble wobble;
  const sim::TileMatrix water = halfWater();
  int clocksWithStrips = 0;
  for (int step = 0; step < 200; ++step) {
    const double clock = step * 0.1;
    const std::optional<engine::Rect> region = wobble.collect(TileBounds{0, 0, 20, 4}, &water, clock);
    ASSERT_EQ(region.has_value(), wobble.bandCount() > 0);
    if (!region) continue;
    ++clocksWithStrips;
    for (std::size_t i = 0; i < wobble.bandCount(); ++i) {
      const double x = wobble.bandX(i);
      const double y = wobble.bandY(i);
      EXPECT_LT(x, 160) << "a strip on land";
      EXPECT_EQ(std::fmod(x, 16), 0);
      EXPECT_EQ(std::fmod(y, 2), 0);
      EXPECT_NE(wobble.bandShift(i), 0);
      EXPECT_EQ(wobble.bandShift(i), WaterWobble::shiftAt(static_cast<int>(x / 16), static_cast<int>(y / 16),
                                                          static_cast<int>(std::fmod(y, 16) / 2), clock));
      EXPECT_LE(region->left, x - 1);
      EXPECT_GE(region->right, x + 17);
      EXPECT_LE(region->top, y);
      EXPECT_GE(region->bottom, y + 2);
    }
  }
  EXPECT_GT(clocksWithStrips, 20);
}

TEST(WaterWobble, NoWaterOrAViewOffTheWaterMovesNothing) {
  WaterWobble wobble;
  const sim::TileMatrix dry(4, sim::TileRow(20, 0));
  const sim::TileMatrix water = halfWater();
  for (int step = 0; step < 100; ++step) {
    EXPECT_FALSE(wobble.collect(TileBounds{0, 0, 20, 4}, &dry, step * 0.1).has_value());
    EXPECT_FALSE(wobble.collect(TileBounds{10, 0, 20, 4}, &water, step * 0.1).has_value());
    EXPECT_FALSE(wobble.collect(TileBounds{-40, -40, -1, -1}, &water, step * 0.1).has_value());
  }
  EXPECT_FALSE(wobble.collect(TileBounds{0, 0, 20, 4}, nullptr, 1.0).has_value());
}

TEST(WaterWobble, ManyStripsKeepEveryOne) {
  // A wide sea has far more moving strips than the first buffer holds.
  WaterWobble wobble;
  const sim::TileMatrix sea(60, sim::TileRow(80, 5812));
  std::size_t expected = 0;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 80; ++x) {
      for (int s = 0; s < WaterWobble::kStrips; ++s) expected += WaterWobble::shiftAt(x, y, s, 4.2) != 0 ? 1 : 0;
    }
  }
  ASSERT_GT(expected, 64u);
  ASSERT_TRUE(wobble.collect(TileBounds{0, 0, 80, 60}, &sea, 4.2).has_value());
  EXPECT_EQ(wobble.bandCount(), expected);
  // The strips are kept in the order they were found (tile by tile, row
  // by row), the first ones too when the buffer grew.
  const auto key = [&](std::size_t i) {
    const auto y = static_cast<long>(wobble.bandY(i));
    return (y / 16) * 1'000'000L + static_cast<long>(wobble.bandX(i)) * 100L + y % 16;
  };
  for (std::size_t i = 1; i < wobble.bandCount(); ++i) ASSERT_LT(key(i - 1), key(i)) << i;
}

TEST(WaterWobble, WaterPixelsMoveOverTimeAndLandPixelsNever) {
  WaterWobble wobble;
  const sim::TileMatrix water = halfWater();
  const QImage world = stripedWorld(320, 64);
  QImage previous;
  int framesThatMoved = 0;
  int framesThatChanged = 0;
  for (int step = 0; step < 60; ++step) {
    int strips = 0;
    const QImage frame = wobbled(wobble, water, step * 0.25, &strips);
    int movedWater = 0;
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 320; ++x) {
        if (x >= 160) {
          ASSERT_EQ(frame.pixel(x, y), world.pixel(x, y)) << "land moved at " << x << "," << y;
        } else if (frame.pixel(x, y) != world.pixel(x, y)) {
          ++movedWater;
          // A moved pixel shows its neighbour's colour on the same row.
          EXPECT_TRUE((x > 0 && frame.pixel(x, y) == world.pixel(x - 1, y)) ||
                      (x < 319 && frame.pixel(x, y) == world.pixel(x + 1, y)))
              << x << "," << y;
        }
      }
    }
    EXPECT_EQ(movedWater > 0, strips > 0);
    // Every moved strip changes all of its 16 x 2 pixels in this world, but
    // for a strip at the world's left edge moved right: its first column has
    // nothing beside it to show and keeps its own pixels.
    int edge = 0;
    for (std::size_t i = 0; i < wobble.bandCount(); ++i) edge += wobble.bandX(i) == 0 && wobble.bandShift(i) > 0;
    EXPECT_EQ(movedWater, strips * 32 - edge * 2);
    framesThatMoved += movedWater > 0 ? 1 : 0;
    if (!previous.isNull() && previous != frame) ++framesThatChanged;
    previous = frame;
  }
  EXPECT_GT(framesThatMoved, 10);
  EXPECT_GT(framesThatChanged, 10);
}

}  // namespace
}  // namespace quill::client
