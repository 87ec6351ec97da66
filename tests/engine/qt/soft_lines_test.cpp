// Smoothed lines and rectangles laid by our own rasterizer: each pixel takes
// the share of it the shape covers, and the result looks as the painter's
// own smoothed pen would draw it.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/qt/qpainter_canvas.h"
#include "engine/qt/soft_lines.h"

namespace quill::engine {
namespace {

constexpr QRgb kGround = 0xFF203040;

Paint softPen(std::uint32_t argb, double alpha, double width) {
  Paint p;
  p.color = Color::fromArgb32(argb).withAlpha(alpha);
  p.style = PaintingStyle::stroke;
  p.strokeWidth = width;
  p.isAntiAlias = true;
  return p;
}

QImage ground(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(kGround);
  return image;
}

// The coverage of each pixel by the rectangle [l, r) x [t, b), worked out
// by hand: the overlap of the two spans.
double overlap(double a0, double a1, double b0, double b1) {
  return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

TEST(SoftLines, ARectangleCoversEachPixelByTheShareOfItInside) {
  // Off whole pixels every way, over a black ground, in opaque white: each
  // pixel's grey is its share of the rectangle.
  struct Case {
    double l, t, r, b;
  };
  const std::array<Case, 4> cases{
      {{1.25, 1.5, 3.75, 4.5}, {0.1, 0.9, 0.6, 1.2}, {2.0, 2.0, 5.0, 3.0}, {3.3, 0.2, 9.95, 7.45}}};
  for (const Case& c : cases) {
    QImage image(12, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(0xFF000000);
    {
      QPainter painter(&image);
      QPainterCanvas canvas(painter);
      Paint white;
      white.color = Color::fromArgb32(0xFFFFFFFF);
      const std::array<Rect, 1> rects{Rect{c.l, c.t, c.r, c.b}};
      ASSERT_TRUE(canvas.fillSoftRects(rects, white));
    }
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const double share = overlap(x, x + 1, c.l, c.r) * overlap(y, y + 1, c.t, c.b);
        EXPECT_NEAR(qRed(image.pixel(x, y)), share * 255, 1.0) << x << "," << y << " of " << c.l << "," << c.t;
        EXPECT_EQ(qAlpha(image.pixel(x, y)), 255);
      }
    }
  }
}

TEST(SoftLines, ALineLooksAsThePaintersSmoothedPen) {
  // Rain's slanted streaks, steep and shallow lines, ends off whole pixels,
  // the pens of rain and of a wider stroke, under a plain and a doubled scale.
  struct Case {
    QPointF a, b;
    double width;
    double scale;
    double alpha;
  };
  const std::array<Case, 8> cases{{
      {{10.3, 4.2}, {13.1, 22.7}, 1.1, 1, 0.75},
      {{30.5, 5.5}, {30.5, 28.5}, 1.1, 1, 1},
      {{4.2, 30.6}, {40.9, 33.1}, 1.1, 1, 0.6},
      {{5, 5}, {35, 35}, 1.1, 1, 1},
      {{20.25, 2.75}, {17.6, 19.4}, 0.8, 1, 0.9},
      {{8.4, 12.2}, {38.8, 20.9}, 2.6, 1, 0.5},
      {{6.3, 2.2}, {8.1, 14.7}, 1.1, 2, 0.75},
      {{3.1, 17.7}, {19.6, 9.2}, 1.1, 2, 1},
  }};
  for (const Case& c : cases) {
    QImage ours = ground(48, 40);
    QImage theirs = ground(48, 40);
    const Paint pen = softPen(0xFFA8C0EC, c.alpha, c.width);
    {
      QPainter painter(&ours);
      QPainterCanvas canvas(painter);
      canvas.scale(c.scale, c.scale);
      const std::array<Vector2, 2> ends{Vector2(c.a.x(), c.a.y()), Vector2(c.b.x(), c.b.y())};
      ASSERT_TRUE(canvas.drawSoftLines(ends, pen));
    }
    {
      QPainter painter(&theirs);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.scale(c.scale, c.scale);
      QPen qpen(toQColor(pen.color));
      qpen.setWidthF(c.width);
      painter.setPen(qpen);
      painter.drawLine(c.a, c.b);
    }
    // The same ink overall, and nowhere a pixel far from the painter's.
    long inkOurs = 0;
    long inkTheirs = 0;
    int worst = 0;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 48; ++x) {
        const QRgb o = ours.pixel(x, y);
        const QRgb t = theirs.pixel(x, y);
        inkOurs += qBlue(o) - qBlue(kGround);
        inkTheirs += qBlue(t) - qBlue(kGround);
        worst = std::max(
            {worst, std::abs(qRed(o) - qRed(t)), std::abs(qGreen(o) - qGreen(t)), std::abs(qBlue(o) - qBlue(t))});
      }
    }
    ASSERT_GT(inkTheirs, 0);
    EXPECT_NEAR(static_cast<double>(inkOurs) / static_cast<double>(inkTheirs), 1.0, 0.02)
        << c.a.x() << "," << c.a.y() << " to " << c.b.x() << "," << c.b.y() << " at " << c.scale;
    EXPECT_LE(worst, 24) << c.a.x() << "," << c.a.y() << " to " << c.b.x() << "," << c.b.y() << " at " << c.scale;
  }
}

TEST(SoftLines, LinesKeepToAWholePixelClipAndLeaveTheRestToThePainter) {
  const std::array<Vector2, 4> ends{Vector2(2.5, 1.5), Vector2(20.5, 30.5), Vector2(30.2, 2.2), Vector2(28.1, 29.3)};
  const Paint pen = softPen(0xFFFFFFFF, 1, 1.1);
  QImage image = ground(40, 32);
  {
    QPainter painter(&image);
    QPainterCanvas canvas(painter);
    CanvasSave saved(canvas);
    canvas.clipRect(Rect{4, 4, 36, 28});
    ASSERT_TRUE(canvas.drawSoftLines(ends, pen));
  }
  int inked = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 40; ++x) {
      const bool inside = x >= 4 && x < 36 && y >= 4 && y < 28;
      if (!inside) {
        EXPECT_EQ(image.pixel(x, y), kGround) << x << "," << y;
      }
      inked += inside && image.pixel(x, y) != kGround ? 1 : 0;
    }
  }
  EXPECT_GT(inked, 40) << "both lines reach the clipped area";

  // A clip off whole pixels, a blend other than source-over, a hard pen and
  // a line longer than the rasterizer takes are the painter's.
  QImage other = ground(40, 32);
  {
    QPainter painter(&other);
    QPainterCanvas canvas(painter);
    {
      CanvasSave saved(canvas);
      canvas.clipRect(Rect{4.5, 4, 36, 28});
      EXPECT_FALSE(canvas.drawSoftLines(ends, pen));
    }
    Paint plus = pen;
    plus.blendMode = BlendMode::plus;
    EXPECT_FALSE(canvas.drawSoftLines(ends, plus));
    Paint hard = pen;
    hard.isAntiAlias = false;
    EXPECT_FALSE(canvas.drawSoftLines(ends, hard));
    const std::array<Vector2, 4> far{Vector2(1, 1), Vector2(2, 2), Vector2(0, 0), Vector2(0, 4000)};
    EXPECT_FALSE(canvas.drawSoftLines(far, pen)) << "all or none";
    const std::array<Vector2, 2> point{Vector2(5, 5), Vector2(5, 5)};
    EXPECT_FALSE(canvas.drawSoftLines(point, pen)) << "the painter draws ends that meet as a square";
  }
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 40; ++x) ASSERT_EQ(other.pixel(x, y), kGround) << "nothing drawn when refused";
  }
}

TEST(SoftLines, APolygonWhoseEdgesDoNotCrossIsFilledByItsArea) {
  // A triangle and a concave arrow: the ink laid sums to their area.
  const std::vector<std::vector<QPointF>> shapes{
      {{2.3, 1.7}, {15.8, 4.1}, {6.6, 13.9}},
      {{2, 2}, {14, 8}, {2, 14}, {6.5, 8}},
  };
  const std::vector<double> areas{0.5 * std::abs((15.8 - 2.3) * (13.9 - 1.7) - (6.6 - 2.3) * (4.1 - 1.7)),
                                  0.5 * 12 * 12 - 0.5 * 12 * 4.5};
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    QImage image(20, 18, QImage::Format_ARGB32_Premultiplied);
    image.fill(0xFF000000);
    const HardFillTarget target{.pixels = reinterpret_cast<std::uint32_t*>(image.bits()),
                                .stride = image.bytesPerLine() / 4,
                                .clip = image.rect()};
    SoftLiner liner;
    ASSERT_TRUE(SoftLiner::fits(shapes[i].data(), static_cast<int>(shapes[i].size())));
    liner.fill(target, shapes[i].data(), static_cast<int>(shapes[i].size()), 0xFFFFFFFF);
    double ink = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) ink += qRed(image.pixel(x, y)) / 255.0;
    }
    EXPECT_NEAR(ink, areas[i], 0.3) << "shape " << i;
  }
}

}  // namespace
}  // namespace quill::engine
