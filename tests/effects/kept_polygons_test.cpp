// Smoothed polygons laid from kept pictures: every pixel the same as the
// canvas's own drawing of the same shapes, wherever the picture is reused.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "components/game/effects/effect_drawing.h"
#include "components/game/effects/hit_splash.h"
#include "engine/qt/qpainter_canvas.h"

namespace quill::client {
namespace {

using engine::Paint;
using engine::Vector2;

// A ground of many colours and alphas, so a blend off by a unit anywhere shows.
QImage ground(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  std::uint32_t seed = 99;
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const std::uint32_t a = (x + y) % 3 == 0 ? 255 : (seed >> 24);
      const auto channel = [&](int shift) { return ((seed >> shift) & 0xFF) * a / 255; };
      line[x] = a << 24 | channel(16) << 16 | channel(8) << 8 | channel(0);
    }
  }
  return image;
}

struct Place {
  double dx, dy;  // the device offset of the shape's origin
};

// Draws `shape` at each place, each time through the kept pictures where
// `kept` says (the canvas's own way where they refuse), and returns how
// many were laid from a picture.
int drawAt(QImage& image, const std::vector<Vector2>& shape, const Paint& paint, double scale,
           const std::vector<Place>& places, bool kept, const engine::Rect* clip = nullptr) {
  int laid = 0;
  QPainter painter(&image);
  engine::QPainterCanvas canvas(painter);
  engine::CanvasSave clipped(canvas);
  if (clip != nullptr) canvas.clipRect(*clip);
  for (const Place& at : places) {
    engine::CanvasSave save(canvas);
    canvas.translate(at.dx, at.dy);
    canvas.scale(scale, scale);
    if (kept && fxdraw::drawKeptPolygon(canvas, shape, paint)) {
      ++laid;
      continue;
    }
    canvas.drawPolygon(shape, paint);
  }
  return laid;
}

std::vector<Vector2> tear(double turn) {
  const auto outline =
      HitSplashAnimation::tearOutline(Vector2(7.3, 6.1), Vector2(std::cos(turn), std::sin(turn)), 1.785);
  return {outline.begin(), outline.end()};
}

std::vector<Vector2> ring(double e, double turn) {
  std::vector<Vector2> points;
  for (int i = 0; i < 28; ++i) {
    const double a = i / 28.0 * 2 * std::numbers::pi;
    const double lx = 0.7 * e * std::cos(a);
    const double ly = 0.5 * e * std::sin(a);
    points.emplace_back(8 + lx * std::cos(turn) - ly * std::sin(turn), 8.8 + lx * std::sin(turn) + ly * std::cos(turn));
  }
  return points;
}

Paint smoothed(std::uint32_t rgb, double alpha, double penWidth = 0) {
  Paint p;
  p.color = engine::Color::fromArgb32(0xFF000000 | rgb).withAlpha(alpha);
  if (penWidth > 0) {
    p.style = engine::PaintingStyle::stroke;
    p.strokeWidth = penWidth;
  }
  return p;
}

struct Case {
  std::string name;
  std::vector<Vector2> shape;
  Paint paint;
  double scale;
  std::vector<Place> places;
};

TEST(KeptPolygons, ShapesLaidFromTheirPicturesAreTheCanvasOwnPixels) {
  // Tears and rings at whole and part-pixel offsets, the same place within
  // a pixel again further on (fractions in 1024ths, finer than the
  // painter's own steps) (and off the picture's edges), at the game's
  // zoom and at one that is not whole, from a faint to an opaque fill.
  const std::vector<Case> cases{
      {"tear on whole pixels", tear(0.7), smoothed(0xBE121C, 0.8), 3, {{30, 20}, {81, 44}, {140, 5}, {-12, 90}}},
      {"tear a quarter in", tear(2.2), smoothed(0xBE121C, 0.3), 3, {{30.25, 20.75}, {61.25, 97.75}, {188.25, -9.25}}},
      {"opaque tear", tear(-1.1), smoothed(0x402010, 1), 3, {{10.5, 10.5}, {100.5, 60.5}, {196.5, 110.5}}},
      {"faint tear at a part zoom", tear(4), smoothed(0xFF5A5A, 0.03), 2.5,
       {{40.125, 33.375}, {90.125, 71.375}, {-4.875, 30.375}}},
      {"tiny tear", {Vector2(1.1, 1.2), Vector2(1.6, 1.25), Vector2(1.3, 1.7)}, smoothed(0xFFFFFF, 0.9), 3,
       {{50.6181640625, 50.1279296875}, {70.6181640625, 90.1279296875}, {120.6181640625, 20.1279296875}}},
      {"large concave shape", {Vector2(0, 0), Vector2(60, 4), Vector2(22, 18), Vector2(58, 40), Vector2(3, 33)},
       smoothed(0x30A0F0, 0.6), 2, {{3.3095703125, 1.6875}, {83.3095703125, 61.6875}, {160.3095703125, -30.3125}}},
      {"ring", ring(17.2, 1.3), smoothed(0x6CF0FF, 0.52, 1.2), 3, {{60, 30}, {61, 31}, {150, 100}, {-30, 120}}},
      {"small ring off a whole pixel", ring(4.6, 0.2), smoothed(0x9A6CFF, 0.2, 1.2), 3,
       {{20.3798828125, 30.875}, {120.3798828125, 60.875}, {200.3798828125, 140.875}}},
      {"ring with a wide pen at a part zoom", ring(11, 2.9), smoothed(0x6CF0FF, 0.9, 2.5), 1.75,
       {{100.5, 80.25}, {30.5, 20.25}, {180.5, 150.25}}},
  };
  for (const Case& c : cases) {
    QImage theirs = ground(220, 170);
    QImage ours = theirs;
    (void)drawAt(theirs, c.shape, c.paint, c.scale, c.places, false);
    const int laid = drawAt(ours, c.shape, c.paint, c.scale, c.places, true);
    // Each place after the first sighting comes from the picture.
    EXPECT_EQ(laid, static_cast<int>(c.places.size()) - 1) << c.name;
    int differ = 0;
    for (int y = 0; y < theirs.height(); ++y) {
      for (int x = 0; x < theirs.width(); ++x) differ += ours.pixel(x, y) != theirs.pixel(x, y) ? 1 : 0;
    }
    EXPECT_EQ(differ, 0) << c.name;
    EXPECT_NE(theirs, ground(220, 170)) << c.name << " draws something";
  }
}

TEST(KeptPolygons, AWholePixelClipCutsThePictureAsItCutsTheFill) {
  const engine::Rect clip{40, 30, 150, 120};
  const std::vector<Place> places{{30, 20}, {60, 50}, {130, 100}, {37, 27}};
  const QImage untouched = ground(220, 170);
  QImage theirs = untouched;
  QImage ours = theirs;
  (void)drawAt(theirs, tear(0.4), smoothed(0xBE121C, 0.7), 3, places, false, &clip);
  EXPECT_EQ(drawAt(ours, tear(0.4), smoothed(0xBE121C, 0.7), 3, places, true, &clip), 3);
  EXPECT_EQ(ours, theirs);
  for (int y = 0; y < ours.height(); ++y) {
    for (int x = 0; x < ours.width(); ++x) {
      if (x < 40 || x >= 150 || y < 30 || y >= 120) {
        ASSERT_EQ(ours.pixel(x, y), untouched.pixel(x, y)) << x << "," << y;
      }
    }
  }
}

TEST(KeptPolygons, TheCanvasDrawsWhatThePicturesCannotMatch) {
  const std::vector<Vector2> shape = tear(1);
  QImage image = ground(120, 90);
  const QImage before = image;
  QPainter painter(&image);
  auto held = std::make_unique<engine::QPainterCanvas>(painter);
  engine::QPainterCanvas& canvas = *held;
  canvas.translate(20, 20);
  canvas.scale(3, 3);
  // The same shape and place a second time comes from a picture; a shape
  // first seen does not.
  EXPECT_FALSE(fxdraw::drawKeptPolygon(canvas, tear(1.5), smoothed(0xBE121C, 0.5)));
  EXPECT_TRUE(fxdraw::drawKeptPolygon(canvas, tear(1.5), smoothed(0xBE121C, 0.5)));
  Paint hard = smoothed(0xBE121C, 0.5);
  hard.isAntiAlias = false;
  Paint plus = smoothed(0xBE121C, 0.5);
  plus.blendMode = engine::BlendMode::plus;
  Paint opaquePen = smoothed(0x6CF0FF, 1, 1.2);
  for (int round = 0; round < 2; ++round) {
    EXPECT_FALSE(fxdraw::drawKeptPolygon(canvas, shape, hard)) << "a hard edge is the canvas's";
    EXPECT_FALSE(fxdraw::drawKeptPolygon(canvas, shape, plus)) << "another blend";
    EXPECT_FALSE(fxdraw::drawKeptPolygon(canvas, ring(9, 0), opaquePen)) << "an opaque pen is stroked on";
    EXPECT_FALSE(fxdraw::drawKeptPolygon(canvas, {shape.data(), 2}, smoothed(0xBE121C, 0.5))) << "no polygon";
  }
  {
    engine::CanvasSave turned(canvas);
    canvas.rotate(0.3);
    for (int round = 0; round < 2; ++round) EXPECT_FALSE(fxdraw::drawKeptPolygon(canvas, shape, smoothed(0xBE121C, 0.5)));
  }
  const std::vector<Vector2> far{Vector2(0, 0), Vector2(400, 0), Vector2(0, 300)};
  for (int round = 0; round < 2; ++round) {
    EXPECT_FALSE(fxdraw::drawKeptPolygon(canvas, far, smoothed(0xBE121C, 0.5))) << "larger than a picture";
  }
  held.reset();
  painter.end();
  EXPECT_NE(image, before) << "the second sighting was laid";
}

}  // namespace
}  // namespace quill::client
