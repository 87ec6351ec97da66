// Smoothed rectangles whose edges fall on whole device pixels, laid by the
// canvas's own hard fill, are the pixels the painter's smoothed fill lays.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/qt/qpainter_canvas.h"

namespace quill::engine {
namespace {

// See-through and opaque pixels of every shade, as a world under the HUD.
QImage wholeRectsGround(int w, int h, std::uint32_t seed) {
  std::mt19937 random(seed);
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int alpha = random() % 3 == 0 ? 255 : static_cast<int>(random() % 256);
      image.setPixelColor(x, y, QColor(static_cast<int>(random() % 256), static_cast<int>(random() % 256),
                                       static_cast<int>(random() % 256), alpha));
    }
  }
  return image;
}

// Up to this many device rows the canvas hands a smoothed fill to the painter whole.
constexpr double kWholeFillRows = 29;

struct PixelGridTransform {
  const char* name;
  double scale;
  double dx;
  double dy;
};

TEST(WholeRects, ASmoothedRectangleOnWholePixelsIsThePaintersOwnSmoothedFill) {
  // Edges on whole device pixels under each transform: whole world units
  // unscaled and moved, and halves at twice.
  const std::array<PixelGridTransform, 4> transforms{{{"unscaled", 1, 0, 0},
                                                      {"moved by whole pixels", 1, 7, -3},
                                                      {"twice", 2, 0, 0},
                                                      {"twice and moved", 2, 4, 2}}};
  std::mt19937 random(20261221);
  for (const PixelGridTransform& t : transforms) {
    SCOPED_TRACE(t.name);
    const QImage ground = wholeRectsGround(160, 120, static_cast<std::uint32_t>(t.scale * 100 + t.dx));
    for (int i = 0; i < 60; ++i) {
      // Whole device pixels, some reaching past the picture's edges.
      const int l = static_cast<int>(random() % 170) - 10;
      const int tp = static_cast<int>(random() % 130) - 10;
      const int w = 1 + static_cast<int>(random() % 90);
      const int h = 1 + static_cast<int>(random() % 70);
      const Rect rect{(l - t.dx) / t.scale, (tp - t.dy) / t.scale, (l + w - t.dx) / t.scale, (tp + h - t.dy) / t.scale};
      const std::uint32_t argb = static_cast<std::uint32_t>(random()) | 0x01000000u;
      const double alpha = i % 4 == 0 ? 1.0 : static_cast<double>(random() % 1000) / 1000;
      Paint paint;
      paint.color = Color::fromArgb32(argb).withAlpha(alpha * Color::fromArgb32(argb).a);
      ASSERT_TRUE(paint.isAntiAlias);
      QImage ours = ground;
      QImage theirs = ground;
      {
        QPainter painter(&ours);
        QPainterCanvas canvas(painter);
        canvas.translate(t.dx, t.dy);
        canvas.scale(t.scale, t.scale);
        canvas.drawRect(rect, paint);
      }
      {
        QPainter painter(&theirs);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(t.dx, t.dy);
        painter.scale(t.scale, t.scale);
        painter.setPen(Qt::NoPen);
        painter.setBrush(toQColor(paint.color));
        painter.drawRect(QRectF(rect.left, rect.top, rect.width(), rect.height()));
      }
      ASSERT_EQ(ours, theirs) << "rect " << l << "," << tp << " " << w << "x" << h << " of " << std::hex << argb
                              << " at " << alpha;
    }
  }
}

TEST(WholeRects, ASmoothedRectangleDrawnAgainWhereItStoodIsThePaintersOwnSmoothedFill) {
  // Edges anywhere between pixels, under the HUD's scales and the camera's
  // fractional shifts; some rectangles thin, some reaching past the
  // picture's edges, some tall enough for the painter's bands. The first
  // drawing is the painter's, the next ones lay the coverage kept of it.
  const std::array<PixelGridTransform, 6> transforms{{{"unscaled", 1, 0, 0},
                                                      {"moved by parts of pixels", 1, 0.37, -2.81},
                                                      {"half again", 1.5, 0.25, 0.5},
                                                      {"twice and moved", 2, 4.13, 2.77},
                                                      {"three times", 3, -0.4, 0.9},
                                                      {"an odd scale", 1.2345, 3.3, -1.7}}};
  std::mt19937 random(20261230);
  const auto fraction = [&random] { return static_cast<double>(random() % 10000) / 10000; };
  for (const PixelGridTransform& t : transforms) {
    SCOPED_TRACE(t.name);
    const QImage ground = wholeRectsGround(200, 160, static_cast<std::uint32_t>(t.scale * 1000 + t.dx));
    for (int i = 0; i < 300; ++i) {
      const double l = static_cast<double>(random() % 220) - 10 + fraction();
      const double tp = static_cast<double>(random() % 180) - 10 + fraction();
      const double w =
          (i % 5 == 0 ? static_cast<double>(random() % 6) : static_cast<double>(random() % 120)) + fraction();
      const double h =
          (i % 7 == 0 ? static_cast<double>(random() % 6) : static_cast<double>(random() % 150)) + fraction();
      // Now and then an edge on a whole pixel beside ones between.
      const double left = i % 3 == 0 ? std::floor(l) : l;
      const Rect rect{(left - t.dx) / t.scale, (tp - t.dy) / t.scale, (l + w - t.dx) / t.scale,
                      (tp + h - t.dy) / t.scale};
      const std::uint32_t argb = static_cast<std::uint32_t>(random()) | 0x01000000u;
      const double alpha = i % 4 == 0 ? 1.0 : static_cast<double>(random() % 1000) / 1000;
      Paint paint;
      paint.color = Color::fromArgb32(argb).withAlpha(alpha * Color::fromArgb32(argb).a);
      ASSERT_TRUE(paint.isAntiAlias);
      const auto drawn = [&] {
        QImage ours = ground;
        QPainter painter(&ours);
        QPainterCanvas canvas(painter);
        canvas.translate(t.dx, t.dy);
        canvas.scale(t.scale, t.scale);
        canvas.drawRect(rect, paint);
        return ours;
      };
      const QImage first = drawn();
      if (h <= kWholeFillRows) {
        QImage theirs = ground;
        QPainter painter(&theirs);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(t.dx, t.dy);
        painter.scale(t.scale, t.scale);
        painter.setPen(Qt::NoPen);
        painter.setBrush(toQColor(paint.color));
        painter.drawRect(QRectF(rect.left, rect.top, rect.width(), rect.height()));
        painter.end();
        ASSERT_EQ(first, theirs);
      }
      for (int time = 1; time < 3; ++time) {
        ASSERT_EQ(drawn(), first) << "drawing " << time << " of rect " << rect.left << "," << rect.top << " to "
                                << rect.right << "," << rect.bottom << " of " << std::hex << argb << " at "
                                << alpha;
      }
    }
  }
}

}  // namespace
}  // namespace quill::engine
