#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRect>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

#include "engine/qt/hard_fills.h"

namespace quill::engine {
namespace {

// The polygon filler as it was before its edges were kept in order from
// row to row and its spans laid in one pass: every edge's crossing taken
// and sorted into place afresh each row, each row's spans laid as they
// come. The filler of today must lay the very same pixels.
void hardFillsTestEarlierPolygon(const HardFillTarget& target, const QPointF* points, int count, std::uint32_t colour) {
  struct Edge {
    std::int64_t x, step;
    int firstRow, lastRow;
  };
  if (count < 3 || target.clip.isEmpty()) return;
  const auto fixed = [](double v) {
    const double u = std::clamp(v, -double(1 << 20), double(1 << 20)) * 64;
    return static_cast<std::int64_t>(u >= 0 ? std::floor(u + 0.5) : std::ceil(u - 0.5));
  };
  std::vector<Edge> edges;
  int top = target.clip.bottom() + 1;
  int bottom = target.clip.top() - 1;
  for (int i = 0; i < count; ++i) {
    const QPointF a = points[i];
    const QPointF b = points[(i + 1) % count];
    if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) || !std::isfinite(b.y())) return;
    std::int64_t ax = fixed(a.x()), ay = fixed(a.y()), bx = fixed(b.x()), by = fixed(b.y());
    if (ay == by) continue;
    if (ay > by) {
      std::swap(ax, bx);
      std::swap(ay, by);
    }
    const int first = std::max(static_cast<int>((ay + 32) >> 6), target.clip.top());
    const int last = std::min(static_cast<int>((by - 32) >> 6), target.clip.bottom());
    if (last < first) continue;
    const double slope = static_cast<double>(bx - ax) / static_cast<double>(by - ay);
    const auto step = static_cast<std::int64_t>(slope * 65536);
    const std::int64_t x =
        32768 + ax * 1024 + ((step * ((static_cast<std::int64_t>(first) << 16) + 32768 - ay * 1024)) >> 16);
    edges.push_back(Edge{x, step, first, last});
    top = std::min(top, first);
    bottom = std::max(bottom, last);
  }
  if (edges.size() < 2) return;
  const std::int64_t left = target.clip.left();
  const std::int64_t right = static_cast<std::int64_t>(target.clip.right()) + 1;
  std::vector<std::int64_t> crossings;
  for (int row = top; row <= bottom; ++row) {
    crossings.clear();
    for (const Edge& e : edges) {
      if (row < e.firstRow || row > e.lastRow) continue;
      crossings.push_back(e.x + e.step * (row - e.firstRow));
    }
    std::sort(crossings.begin(), crossings.end());
    for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
      const std::int64_t from = std::max(crossings[k] >> 16, left);
      const std::int64_t to = std::min(crossings[k + 1] >> 16, right);
      if (to <= from) continue;
      blendSolidSpan(target.pixels + row * target.stride + from, static_cast<int>(to - from), colour);
    }
  }
}

// A fixed walk of numbers, so a failure can be drawn again.
struct HardFillsTestWalk {
  std::uint64_t seed;
  double next() {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(seed >> 11) / static_cast<double>(1ull << 53);
  }
};

std::vector<std::uint32_t> hardFillsTestStripes(int width, int height) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t a = static_cast<std::uint32_t>(((x + y) % 3) * 120);
      const auto ch = [a](std::uint32_t v) { return v * a / 255; };
      pixels[static_cast<std::size_t>(y * width + x)] =
          (a << 24) | (ch((x * 7) & 0xFF) << 16) | (ch((y * 5) & 0xFF) << 8) | ch(90);
    }
  }
  return pixels;
}

// Shapes of every kind the effects fill (discs' outlines, rings with their
// holes walked back, wedges, thin bands, stars that cross themselves,
// scattered points, edges along a row or on a pixel's centre, points far
// off the picture), in every colour kind, inside and across clips: the
// filler lays exactly the pixels the earlier one laid, and something.
TEST(HardFills, APolygonLaysTheSamePixelsAsTheEarlierFillerForShapesOfEveryKind) {
  constexpr int kWidth = 180;
  constexpr int kHeight = 150;
  const QRect clips[] = {QRect(0, 0, kWidth, kHeight), QRect(13, 21, 120, 90), QRect(60, 0, 1, kHeight),
                         QRect(0, 75, kWidth, 1)};
  const std::uint32_t colours[] = {0xAA3060C0, 0xFF102030, 0x24FFE0A0, 0x05FFFFFF, 0x80402010};
  HardFillsTestWalk walk{0x9E3779B97F4A7C15ull};
  HardFiller filler;
  int drawnShapes = 0;
  for (int shape = 0; shape < 600; ++shape) {
    std::vector<QPointF> points;
    const double cx = walk.next() * 200 - 10, cy = walk.next() * 170 - 10;
    const double r = 0.4 + walk.next() * 90;
    switch (shape % 8) {
      case 0: {  // a disc's outline, finely cut
        const int n = 8 + static_cast<int>(walk.next() * 120);
        for (int i = 0; i < n; ++i) {
          const double a = 2 * std::numbers::pi * i / n;
          points.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
        }
        break;
      }
      case 1: {  // a ring: the outer round, then the inner round the other way
        const int n = 8 + static_cast<int>(walk.next() * 40);
        const double inner = r * walk.next();
        for (int i = 0; i <= n; ++i) {
          const double a = 2 * std::numbers::pi * i / n;
          points.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
        }
        for (int i = n; i >= 0; --i) {
          const double a = 2 * std::numbers::pi * i / n;
          points.emplace_back(cx + inner * std::cos(a), cy + inner * std::sin(a));
        }
        break;
      }
      case 2: {  // a star that crosses itself
        const int n = 5 + 2 * static_cast<int>(walk.next() * 6);
        for (int i = 0; i < n; ++i) {
          const double a = 2 * std::numbers::pi * (i * (n / 2)) / n;
          points.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
        }
        break;
      }
      case 3: {  // scattered points
        const int n = 3 + static_cast<int>(walk.next() * 30);
        for (int i = 0; i < n; ++i) points.emplace_back(walk.next() * 220 - 20, walk.next() * 190 - 20);
        break;
      }
      case 4: {  // a thin band (a wide line) at any angle
        const double a = walk.next() * 2 * std::numbers::pi;
        const double half = 0.2 + walk.next() * 3;
        const QPointF along(std::cos(a) * r, std::sin(a) * r);
        const QPointF across(-std::sin(a) * half, std::cos(a) * half);
        const QPointF c(cx, cy);
        points = {c - along + across, c + along + across, c + along - across, c - along - across};
        break;
      }
      case 5: {  // corners on quarters and halves of pixels, with edges along rows
        const int n = 3 + static_cast<int>(walk.next() * 10);
        for (int i = 0; i < n; ++i) {
          points.emplace_back(std::round(walk.next() * 720) / 4, std::round(walk.next() * 600) / 4);
          if (i % 3 == 0) points.emplace_back(std::round(walk.next() * 720) / 4, points.back().y());
        }
        break;
      }
      case 6: {  // a wedge fan of 24 rays, every other one longer, as a wave's band
        for (int i = 0; i <= 24; ++i) {
          const double a = 2 * std::numbers::pi * i / 24;
          const double reach = r * (i % 2 == 0 ? 1.0 : 0.8);
          points.emplace_back(cx + reach * std::cos(a), cy + reach * std::sin(a));
        }
        for (int i = 24; i >= 0; --i) {
          const double a = 2 * std::numbers::pi * i / 24;
          points.emplace_back(cx + 0.6 * r * std::cos(a), cy + 0.6 * r * std::sin(a));
        }
        break;
      }
      default: {  // a shape reaching far off the picture, past what the sums bound
        const double far = walk.next() < 0.5 ? 1e7 : 3e5;
        points = {QPointF(cx, cy), QPointF(cx + far, cy + r), QPointF(cx - r, cy + far), QPointF(-far, -far / 3)};
        break;
      }
    }
    const QRect clip = clips[shape % 4];
    const std::uint32_t colour = colours[shape % 5];
    std::vector<std::uint32_t> expected = hardFillsTestStripes(kWidth, kHeight);
    std::vector<std::uint32_t> drawn = expected;
    const std::vector<std::uint32_t> before = expected;
    hardFillsTestEarlierPolygon(HardFillTarget{expected.data(), kWidth, clip}, points.data(),
                                static_cast<int>(points.size()), colour);
    filler.polygon(HardFillTarget{drawn.data(), kWidth, clip}, points.data(), static_cast<int>(points.size()), colour);
    int differing = 0;
    int changed = 0;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      differing += drawn[i] != expected[i] ? 1 : 0;
      changed += drawn[i] != before[i] ? 1 : 0;
    }
    EXPECT_EQ(differing, 0) << "shape " << shape << " of kind " << shape % 8;
    drawnShapes += changed > 0 ? 1 : 0;
  }
  // Most shapes lie on the picture: the comparison is of drawn pixels.
  EXPECT_GT(drawnShapes, 400);
}

// Four-point shapes of every sort a wide line or a spark makes and some it
// never should: bands at any angle and width, ones folded over themselves
// (their crossings change order part way down), darts with a corner
// pushed in, edges along a row, corners on row centres, ones reaching far
// off the picture or lying across a clip's edge. Filled alone and in
// batches of several (the later laid over the earlier where they meet),
// each lays exactly the pixels the earlier filler laid shape by shape.
TEST(HardFills, FourPointShapesAloneAndInBatchesLayTheSamePixelsAsTheEarlierFiller) {
  constexpr int kWidth = 160;
  constexpr int kHeight = 120;
  const QRect clips[] = {QRect(0, 0, kWidth, kHeight), QRect(17, 9, 100, 70), QRect(0, 60, kWidth, 2)};
  const std::uint32_t colours[] = {0x80402010, 0xFF102030, 0x2AFFE0A0};
  HardFillsTestWalk walk{0xC0FFEEull};
  const auto quad = [&walk](int kind) -> std::vector<QPointF> {
    const double cx = walk.next() * 180 - 10, cy = walk.next() * 140 - 10;
    const double r = 0.3 + walk.next() * 60;
    const double a = walk.next() * 2 * std::numbers::pi;
    const QPointF c(cx, cy);
    const QPointF along(std::cos(a) * r, std::sin(a) * r);
    const double half = 0.3 + walk.next() * 4;
    const QPointF across(-std::sin(a) * half, std::cos(a) * half);
    switch (kind) {
      case 0:  // a band
        return {c - along + across, c + along + across, c + along - across, c - along - across};
      case 1:  // a band folded over itself: two corners swapped
        return {c - along + across, c + along - across, c + along + across, c - along - across};
      case 2:  // a dart: one corner pushed in past the middle
        return {c - along, c + across * 6, c + along * 0.2, c - across * 6};
      case 3:  // whole and half pixels, an edge along a row
        return {QPointF(std::round(cx), std::round(cy) + 0.5), QPointF(std::round(cx) + 7, std::round(cy) + 0.5),
                QPointF(std::round(cx) + 3.5, std::round(cy) + 9), QPointF(std::round(cx) - 2, std::round(cy) + 4.5)};
      case 4:  // four points anywhere, crossing or not
        return {QPointF(walk.next() * 200 - 20, walk.next() * 160 - 20),
                QPointF(walk.next() * 200 - 20, walk.next() * 160 - 20),
                QPointF(walk.next() * 200 - 20, walk.next() * 160 - 20),
                QPointF(walk.next() * 200 - 20, walk.next() * 160 - 20)};
      default:  // reaching far off
        return {c, c + QPointF(4e6, r), c + QPointF(-r, 2e5), QPointF(-3e5, -1e6)};
    }
  };
  HardFiller filler;
  int drawn = 0;
  for (int round = 0; round < 900; ++round) {
    const int batch = 1 + round % 5;
    std::vector<QPointF> points;
    for (int k = 0; k < batch; ++k) {
      const std::vector<QPointF> q = quad((round / 5 + k) % 6);
      points.insert(points.end(), q.begin(), q.end());
    }
    const QRect clip = clips[round % 3];
    const std::uint32_t colour = colours[round % 3];
    std::vector<std::uint32_t> expected = hardFillsTestStripes(kWidth, kHeight);
    const std::vector<std::uint32_t> under = expected;
    for (int k = 0; k < batch; ++k) {
      hardFillsTestEarlierPolygon(HardFillTarget{expected.data(), kWidth, clip}, points.data() + 4 * k, 4, colour);
    }
    std::vector<std::uint32_t> alone = under;
    for (int k = 0; k < batch; ++k) filler.polygon(HardFillTarget{alone.data(), kWidth, clip}, points.data() + 4 * k, 4, colour);
    std::vector<std::uint32_t> together = under;
    filler.polygons(HardFillTarget{together.data(), kWidth, clip}, points.data(), 4, batch, colour);
    ASSERT_EQ(alone, expected) << "round " << round;
    ASSERT_EQ(together, expected) << "round " << round;
    drawn += expected != under ? 1 : 0;
  }
  // Most rounds lay something: the comparison is of drawn pixels.
  EXPECT_GT(drawn, 600);
}

// Shapes of many edges over few rows, as the painter's own outline of a
// disc is (edges of a row or less, one taking over from the last on the
// row after), combs whose two sides run down from a rounded top and part
// into teeth, rings of hundreds of corners, and zigzags whose every edge
// begins on the same row: each, laid over the ones before, lays exactly
// the pixels the earlier filler laid, inside and across clips.
TEST(HardFills, ShapesOfManyShortEdgesLayTheSamePixelsAsTheEarlierFiller) {
  constexpr int kWidth = 200;
  constexpr int kHeight = 160;
  const QRect clips[] = {QRect(0, 0, kWidth, kHeight), QRect(23, 11, 130, 97), QRect(0, 80, kWidth, 3)};
  const std::uint32_t colours[] = {0x80402010, 0xFF102030, 0x2AFFE0A0, 0xC8E0F0FF};
  HardFillsTestWalk walk{0x5EEDull};
  const auto shapeOf = [&walk](int kind) {
    std::vector<QPointF> points;
    const double cx = walk.next() * 220 - 10, cy = walk.next() * 180 - 10;
    const double r = 0.5 + walk.next() * 110;
    switch (kind) {
      case 0: {  // a disc cut as the painter cuts it, at three times the size and halved
        QPainterPath disc;
        disc.addEllipse(QRectF(cx - r, cy - r * (0.5 + walk.next()), 2 * r, r * (1 + 2 * walk.next())));
        for (const QPointF& p : disc.toFillPolygon(QTransform::fromScale(2, 2))) points.push_back(p / 2);
        break;
      }
      case 1: {  // a comb: a round top, then teeth along the bottom
        const int n = 20 + static_cast<int>(walk.next() * 60);
        for (int i = 0; i <= n; ++i) {
          const double a = std::numbers::pi * (1 + static_cast<double>(i) / n);
          points.emplace_back(cx + r * std::cos(a), cy + 0.6 * r * std::sin(a));
        }
        const int teeth = 2 + static_cast<int>(walk.next() * 6);
        for (int t = 2 * teeth; t >= 0; --t) {
          const double x = cx - r + 2 * r * t / (2 * teeth);
          points.emplace_back(x, cy + (t % 2 == 0 ? r * (0.3 + walk.next()) : walk.next() * 3));
        }
        break;
      }
      case 2: {  // a ring of many corners, the inner round walked back
        const int n = 60 + static_cast<int>(walk.next() * 200);
        const double inner = r * (0.3 + 0.6 * walk.next());
        for (int i = 0; i <= n; ++i) {
          const double a = 2 * std::numbers::pi * i / n;
          points.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
        }
        for (int i = n; i >= 0; --i) {
          const double a = 2 * std::numbers::pi * i / n;
          points.emplace_back(cx + inner * std::cos(a), cy + inner * std::sin(a));
        }
        break;
      }
      default: {  // a zigzag between two rows, every edge from the one to the other
        const int n = 10 + static_cast<int>(walk.next() * 40);
        const double low = cy + 1 + walk.next() * 20;
        for (int i = 0; i < n; ++i) points.emplace_back(cx + walk.next() * r, i % 2 == 0 ? cy : low);
        break;
      }
    }
    return points;
  };
  HardFiller filler;
  int drawn = 0;
  for (int round = 0; round < 400; ++round) {
    const int batch = 1 + round % 3;
    std::vector<std::vector<QPointF>> shapes;
    for (int k = 0; k < batch; ++k) shapes.push_back(shapeOf((round + k) % 4));
    const QRect clip = clips[round % 3];
    const std::uint32_t colour = colours[round % 4];
    std::vector<std::uint32_t> expected = hardFillsTestStripes(kWidth, kHeight);
    const std::vector<std::uint32_t> under = expected;
    std::vector<std::uint32_t> alone = under;
    for (const std::vector<QPointF>& shape : shapes) {
      hardFillsTestEarlierPolygon(HardFillTarget{expected.data(), kWidth, clip}, shape.data(),
                                  static_cast<int>(shape.size()), colour);
      filler.polygon(HardFillTarget{alone.data(), kWidth, clip}, shape.data(), static_cast<int>(shape.size()), colour);
    }
    ASSERT_EQ(alone, expected) << "round " << round << ", shapes of kind " << round % 4 << " on";
    drawn += expected != under ? 1 : 0;
  }
  // Most rounds lay something: the comparison is of drawn pixels.
  EXPECT_GT(drawn, 300);
}

// A colour of no alpha and no light (a fade's last frame) leaves every
// pixel as it was, whatever lays it; one of no alpha but some light, a
// premultiplied glow, still adds its light where the shape lies, as the
// earlier filler and the painter's sums lay it.
TEST(HardFills, AColourOfNoAlphaLaysNothingUnlessItCarriesLight) {
  constexpr int kWidth = 90;
  constexpr int kHeight = 70;
  const QRect clip(0, 0, kWidth, kHeight);
  const std::vector<QPointF> disc = [] {
    std::vector<QPointF> out;
    for (int i = 0; i < 40; ++i) {
      const double a = 2 * std::numbers::pi * i / 40;
      out.emplace_back(45.3 + 30 * std::cos(a), 35.7 + 25 * std::sin(a));
    }
    return out;
  }();
  const std::vector<QPointF> bands = {QPointF(3, 3),   QPointF(80, 10), QPointF(79, 14), QPointF(2, 7),
                                      QPointF(10, 60), QPointF(12, 2),  QPointF(16, 3),  QPointF(14, 61)};
  const std::vector<QRect> rects = {QRect(5, 5, 30, 20), QRect(50, 40, 33, 25)};
  // Dark stripes, so that adding the glow's light carries into no other channel.
  const auto under = [] {
    std::vector<std::uint32_t> pixels = hardFillsTestStripes(kWidth, kHeight);
    for (std::uint32_t& p : pixels) p = (p & 0xFF000000u) | ((p >> 2) & 0x003F3F3Fu);
    return pixels;
  };
  const auto layAll = [&](std::vector<std::uint32_t>& pixels, std::uint32_t colour) {
    const HardFillTarget target{pixels.data(), kWidth, clip};
    HardFiller filler;
    filler.polygon(target, disc.data(), static_cast<int>(disc.size()), colour);
    filler.polygons(target, bands.data(), 4, 2, colour);
    filler.rects(target, rects, colour);
    filler.ellipse(target, QPointF(20.5, 50.5), 12, 9, 6, 4, colour);
    fillRect(target, QRect(60, 2, 25, 12), colour);
    hairLine(target, QPointF(1.5, 68.2), QPointF(88.3, 40.1), colour);
    blendSolidSpan(pixels.data() + 66 * kWidth + 4, 50, colour);
  };
  std::vector<std::uint32_t> clear = under();
  layAll(clear, 0);
  EXPECT_EQ(clear, under());
  // The glow: each pixel it covers gains its light, laid shape after shape.
  constexpr std::uint32_t kGlow = 0x00081018u;
  std::vector<std::uint32_t> glowing = under();
  layAll(glowing, kGlow);
  std::vector<std::uint32_t> expected = under();
  {
    const HardFillTarget target{expected.data(), kWidth, clip};
    hardFillsTestEarlierPolygon(target, disc.data(), static_cast<int>(disc.size()), kGlow);
    hardFillsTestEarlierPolygon(target, bands.data(), 4, kGlow);
    hardFillsTestEarlierPolygon(target, bands.data() + 4, 4, kGlow);
    for (const QRect& r : rects) {
      for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) expected[static_cast<std::size_t>(y * kWidth + x)] += kGlow;
      }
    }
  }
  // The ring, the strip, the line and the row, left out above: each of
  // their pixels gains the light once for each of them it lies in.
  int gained = 0;
  for (std::size_t i = 0; i < glowing.size(); ++i) {
    if (glowing[i] == expected[i]) continue;
    const std::uint32_t extra = glowing[i] - expected[i];
    ASSERT_EQ(extra % kGlow, 0u) << "pixel " << i;
    ASSERT_LE(extra / kGlow, 4u) << "pixel " << i;
    ++gained;
  }
  EXPECT_GT(gained, 300);
  EXPECT_NE(glowing, under());
}

// A point that is not a number leaves the picture as it was, however the
// rest of the shape lies; a shape of fewer than three points or no height
// does too.
// Points that fall exactly half way between two 64ths of a pixel (above
// zero and below it, where the half goes the other way), on negative
// zero, and beyond the bounds every point is held to, for wedges and
// bands that lie across the picture's edges: the filler rounds each as
// the earlier one did and lays the same pixels.
TEST(HardFills, PointsHalfWayBetweenTwoSixtyFourthsOrFarOffRoundAsTheEarlierFillerRounds) {
  constexpr int kSide = 64;
  const double half = 1.0 / 128;
  const double far = 3e6;
  const std::vector<std::vector<QPointF>> shapes = {
      {QPointF(3 + half, 2 + half), QPointF(50 + 5 * half, 9 + 3 * half), QPointF(20 + 7 * half, 60 + half)},
      {QPointF(-5 - half, -3 - 3 * half), QPointF(40 - half, -half), QPointF(30 + half, 45 - 5 * half),
       QPointF(-0.0, 30 + half)},
      {QPointF(-0.0, -0.0), QPointF(far, 10 + half), QPointF(60 - half, 63 + half)},
      {QPointF(-far, 20), QPointF(30 + half, -far), QPointF(far, 40 - half), QPointF(32 - half, far)},
      {QPointF(10.5, 0.5), QPointF(10.5 + 3 * half, 63.5), QPointF(12.5 - half, 63.5), QPointF(12.5, 0.5)},
  };
  const std::uint32_t colours[] = {0xAA3060C0, 0xFF102030};
  HardFiller filler;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    for (const std::uint32_t colour : colours) {
      std::vector<std::uint32_t> earlier = hardFillsTestStripes(kSide, kSide);
      std::vector<std::uint32_t> now = earlier;
      const std::vector<std::uint32_t> under = earlier;
      const QRect clip(0, 0, kSide, kSide);
      hardFillsTestEarlierPolygon(HardFillTarget{earlier.data(), kSide, clip}, shapes[i].data(),
                                  static_cast<int>(shapes[i].size()), colour);
      filler.polygon(HardFillTarget{now.data(), kSide, clip}, shapes[i].data(), static_cast<int>(shapes[i].size()),
                     colour);
      ASSERT_NE(earlier, under) << "shape " << i;
      EXPECT_EQ(now, earlier) << "shape " << i;
    }
  }
}

TEST(HardFills, APolygonWithAPointThatIsNotANumberOrNoAreaLaysNothing) {
  constexpr int kSide = 40;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::vector<QPointF>> shapes = {
      {QPointF(2, 2), QPointF(30, 4), QPointF(nan, 30)},
      {QPointF(2, 2), QPointF(inf, 4), QPointF(10, 30), QPointF(3, 20)},
      {QPointF(2, 2), QPointF(30, 30)},
      {QPointF(2, 10), QPointF(30, 10), QPointF(15, 10)},
  };
  HardFiller filler;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    std::vector<std::uint32_t> pixels(kSide * kSide, 0xFF000000u);
    filler.polygon(HardFillTarget{pixels.data(), kSide, QRect(0, 0, kSide, kSide)}, shapes[i].data(),
                   static_cast<int>(shapes[i].size()), 0xFFFFFFFFu);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0xFFFFFFFFu), 0) << "shape " << i;
  }
}

// A solid colour laid over a row by the filler, and over rectangles of many
// rows, gives each pixel what the painter's own fill gives it, whatever the
// colour's alpha, the row's length (a pixel, a block of eight or of sixteen
// and any odd end) and where the row begins; the pixels beside it stay as
// they were.
TEST(HardFills, SolidRowsOfEveryLengthLayWhatThePaintersFillLays) {
  constexpr int kWidth = 200;
  const std::vector<int> lengths = [] {
    std::vector<int> out;
    for (int n = 1; n <= 40; ++n) out.push_back(n);
    for (const int n : {47, 48, 63, 64, 65, 100, 129, 190}) out.push_back(n);
    return out;
  }();
  HardFillsTestWalk walk{77};
  QImage under(kWidth, 3, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < under.height(); ++y) {
    auto* line = reinterpret_cast<std::uint32_t*>(under.scanLine(y));
    for (int x = 0; x < kWidth; ++x) {
      const auto a = static_cast<std::uint32_t>(walk.next() * 256) & 0xFF;
      const auto ch = [&] { return static_cast<std::uint32_t>(walk.next() * (a + 1)) & 0xFF; };
      line[x] = (a << 24) | (std::min(ch(), a) << 16) | (std::min(ch(), a) << 8) | std::min(ch(), a);
    }
  }
  for (int alpha = 1; alpha < 255; alpha += 3) {
    const QColor colour(static_cast<int>(walk.next() * 256) & 0xFF, static_cast<int>(walk.next() * 256) & 0xFF,
                        static_cast<int>(walk.next() * 256) & 0xFF, alpha);
    const std::uint32_t premultiplied = colour.rgba64().premultiplied().toArgb32();
    for (const int length : lengths) {
      const int from = static_cast<int>(walk.next() * (kWidth - length));
      QImage painted = under.copy();
      {
        QPainter p(&painted);
        p.fillRect(QRect(from, 0, length, 1), colour);
        p.fillRect(QRect(from, 1, length, 2), colour);
      }
      QImage laid = under.copy();
      blendSolidSpan(reinterpret_cast<std::uint32_t*>(laid.scanLine(0)) + from, length, premultiplied);
      HardFiller filler;
      const std::vector<QRect> rows = {QRect(from, 1, length, 2)};
      filler.rects(HardFillTarget{reinterpret_cast<std::uint32_t*>(laid.bits()), laid.bytesPerLine() / 4, laid.rect()},
                   rows, premultiplied);
      ASSERT_EQ(laid, painted) << "alpha " << alpha << ", " << length << " pixels from " << from;
    }
  }
}

}  // namespace
}  // namespace quill::engine
