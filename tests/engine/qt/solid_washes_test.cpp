#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/qt/qpainter_canvas.h"

namespace quill::engine {
namespace {

constexpr int kSize = 48;

// Every channel value in some pixel, mostly opaque, with a band of
// translucent and clear pixels as a world picture has at its holes.
QImage world() {
  QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const int v = (x * kSize + y) * 7 % 256;
      const int alpha = y < 40 ? 255 : (y - 40) * 36;
      image.setPixelColor(x, y, QColor((v * 3) % 256, v, 255 - v, alpha));
    }
  }
  return image;
}

Paint wash(std::uint32_t argb, double alpha, BlendMode mode) {
  Paint p;
  p.color = Color::fromArgb32(argb).withAlpha(alpha);
  p.blendMode = mode;
  p.isAntiAlias = false;
  return p;
}

struct Case {
  const char* name;
  std::vector<Paint> washes;
};

int largestDifference(const QImage& a, const QImage& b) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      worst = std::max({worst, std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                        std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x]))});
    }
  }
  return worst;
}

// The washes over a rectangle of the world under a scaled, clipped canvas,
// one fill after another or in one pass.
QImage washed(const std::vector<Paint>& washes, bool onePass, bool* laid = nullptr) {
  QImage image = world();
  QPainter painter(&image);
  {
    QPainterCanvas canvas(painter);
    CanvasSave saved(canvas);
    canvas.translate(2, 1);
    canvas.scale(2, 2);
    canvas.clipRect(Rect::fromLTWH(1, 0, 20, 23));
    const Rect view = Rect::fromLTWH(-1.25, 2.5, 30, 18);
    if (onePass) {
      const bool done = canvas.fillWashes(view, washes);
      if (laid != nullptr) *laid = done;
    } else {
      for (const Paint& p : washes) canvas.drawRect(view, p);
    }
  }
  painter.end();
  return image;
}

TEST(SolidWashes, OnePassLooksAsTheFillsOneAfterAnother) {
  const Case cases[] = {
      {"a faint light added", {wash(0xFF8AA4C8, 0.1, BlendMode::plus)}},
      {"frost: overlay then light",
       {wash(0xFF9FC4F0, 0.48, BlendMode::overlay), wash(0xFF9FC4F0, 0.064, BlendMode::plus)}},
      {"dread: darkened", {wash(0xFF402050, 0.35, BlendMode::multiply)}},
      {"every kind in turn",
       {wash(0xFF203040, 0.1, BlendMode::plus), wash(0xFFE08030, 0.6, BlendMode::overlay),
        wash(0xFF606090, 0.5, BlendMode::multiply), wash(0xFFFFFFFF, 0.2, BlendMode::plus)}},
      {"a strong overlay", {wash(0xFF10F0A0, 1.0, BlendMode::overlay)}},
      {"rain: soft light then light",
       {wash(0xFF3C5288, 0.3, BlendMode::softLight), wash(0xFF3C5288, 0.04, BlendMode::plus)}},
      // Each channel on either side of the middle, at full strength and faint.
      {"a strong soft light", {wash(0xFF10F0A0, 1.0, BlendMode::softLight)}},
      {"a faint soft light", {wash(0xFFE0207F, 0.15, BlendMode::softLight)}},
      {"a see-through fill", {wash(0xFF0E1A40, 0.22, BlendMode::srcOver)}},
      {"an opaque fill over light",
       {wash(0xFF8AA4C8, 0.5, BlendMode::plus), wash(0xFF35A050, 1.0, BlendMode::srcOver)}},
  };
  const QImage untouched = world();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage fills = washed(c.washes, false);
    bool laid = false;
    const QImage pass = washed(c.washes, true, &laid);
    ASSERT_TRUE(laid);
    // The washes do show, and one pass shows them as the painter does.
    EXPECT_GT(largestDifference(fills, untouched), 4);
    EXPECT_LE(largestDifference(pass, fills), 1);
  }
}

// A see-through fill among the washes lays in the one pass what the
// painter's fill between two passes of washes laid, to the bit.
TEST(SolidWashes, AFillAmongTheWashesLooksAsThePaintersFillBetweenThem) {
  const std::vector<Paint> before{wash(0xFF5C6E9A, 0.6, BlendMode::multiply)};
  const Paint veil = wash(0xFF0E1A40, 0.22, BlendMode::srcOver);
  const std::vector<Paint> after{wash(0xFF3C5288, 0.3, BlendMode::softLight), wash(0xFF3C5288, 0.04, BlendMode::plus)};
  const auto paint = [&](bool onePass) {
    QImage image = world();
    QPainter painter(&image);
    {
      QPainterCanvas canvas(painter);
      canvas.translate(2, 1);
      canvas.scale(2, 2);
      canvas.clipRect(Rect::fromLTWH(1, 0, 20, 23));
      const Rect view = Rect::fromLTWH(-1.25, 2.5, 30, 18);
      if (onePass) {
        std::vector<Paint> all = before;
        all.push_back(veil);
        all.insert(all.end(), after.begin(), after.end());
        EXPECT_TRUE(canvas.fillWashes(view, all));
      } else {
        EXPECT_TRUE(canvas.fillWashes(view, before));
        canvas.drawRect(view, veil);
        EXPECT_TRUE(canvas.fillWashes(view, after));
      }
    }
    painter.end();
    return image;
  };
  const QImage apart = paint(false);
  EXPECT_GT(largestDifference(apart, world()), 4);
  EXPECT_EQ(largestDifference(paint(true), apart), 0);
}

TEST(SolidWashes, RefusesWhatItCannotLayAsThePainterWould) {
  struct Refusal {
    const char* name;
    std::vector<Paint> washes;
  };
  Paint stroke = wash(0xFF8AA4C8, 0.5, BlendMode::plus);
  stroke.style = PaintingStyle::stroke;
  const Refusal refusals[] = {
      {"a stroke", {stroke}},
      {"a known wash before an unknown one",
       {wash(0xFF8AA4C8, 0.5, BlendMode::plus), wash(0xFF8AA4C8, 0.5, BlendMode::screen)}},
  };
  const QImage untouched = world();
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    bool laid = true;
    const QImage image = washed(r.washes, true, &laid);
    EXPECT_FALSE(laid);
    EXPECT_EQ(largestDifference(image, untouched), 0);
  }
  // A turned canvas has no rectangle of pixels to wash.
  QImage image = world();
  QPainter painter(&image);
  {
    QPainterCanvas canvas(painter);
    canvas.rotate(0.2);
    EXPECT_FALSE(canvas.fillWashes(Rect::fromLTWH(0, 0, 30, 30), {wash(0xFF8AA4C8, 0.5, BlendMode::plus)}));
  }
  painter.end();
  EXPECT_EQ(largestDifference(image, untouched), 0);
}

// Deferred washes look as washes laid at once: before whatever is drawn
// next over them, when the canvas ends, or on each row by whoever takes them.
TEST(SolidWashes, DeferredWashesLookAsWashesLaidAtOnce) {
  const std::vector<Paint> frost{wash(0xFF9FC4F0, 0.48, BlendMode::overlay), wash(0xFF9FC4F0, 0.064, BlendMode::plus)};
  Paint mark;
  mark.color = Color::fromArgb32(0xC0FF2010);
  mark.isAntiAlias = false;
  const Rect view = Rect::fromLTWH(-1.25, 2.5, 30, 18);
  const Rect spot = Rect::fromLTWH(4, 4, 6, 5);
  enum class Then { drawOver, endCanvas, take };
  for (const Then then : {Then::drawOver, Then::endCanvas, Then::take}) {
    SCOPED_TRACE(static_cast<int>(then));
    const auto paint = [&](bool deferred) {
      QImage image = world();
      QPainter painter(&image);
      std::optional<PixelWashes> taken;
      {
        QPainterCanvas canvas(painter);
        canvas.translate(2, 1);
        canvas.scale(2, 2);
        if (deferred) {
          EXPECT_TRUE(canvas.deferWashes(view, frost));
        } else {
          EXPECT_TRUE(canvas.fillWashes(view, frost));
        }
        // The spot lies over the washes, never under them.
        if (then == Then::drawOver) canvas.drawRect(spot, mark);
        if (then == Then::take && deferred) {
          taken = canvas.takeDeferredWashes();
          EXPECT_TRUE(taken.has_value());
          // Taken, they are no longer the canvas's to lay.
          EXPECT_FALSE(canvas.takeDeferredWashes().has_value());
        }
      }
      painter.end();
      if (taken) {
        EXPECT_EQ(taken->image, &image);
        for (int y = taken->area.top(); y <= taken->area.bottom(); ++y) {
          washPixels(reinterpret_cast<std::uint32_t*>(image.scanLine(y)) + taken->area.left(), taken->area.width(),
                     *taken);
        }
      }
      return image;
    };
    const QImage atOnce = paint(false);
    EXPECT_GT(largestDifference(atOnce, world()), 4);
    EXPECT_EQ(largestDifference(paint(true), atOnce), 0);
  }
}

// A small picture with clear corners and a soft middle, as a veil or a fog
// patch is drawn smoothed up over the view.
QtImage softPatch() {
  QImage image(4, 3, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  image.setPixel(1, 1, qPremultiply(qRgba(250, 220, 160, 180)));
  image.setPixel(2, 1, qPremultiply(qRgba(200, 240, 255, 90)));
  image.setPixel(2, 2, qPremultiply(qRgba(90, 60, 40, 255)));
  return QtImage(image);
}

// What is drawn over the washes: a few patches smoothed up (one reaching
// past the view), motes laid over them and each other, or more places
// than are kept apart.
enum class Over { patches, motes, tooMany };

struct Drawn {
  std::vector<Rect> places;
  std::function<void(Canvas&)> draw;
};

Drawn over(Over kind, const QtImage& patch) {
  Drawn d;
  if (kind == Over::patches) {
    d.places = {Rect::fromLTWH(2, 3, 9, 5), Rect::fromLTWH(6, 5, 7.5, 6), Rect::fromLTWH(-4, 14, 12, 5)};
  } else {
    for (int i = 0; i < (kind == Over::tooMany ? 1100 : 40); ++i) {
      const double x = (i * 7) % 23 - 1.5;
      const double y = (i * 5) % 19 + 2;
      d.places.push_back(Rect::fromLTWH(x, y, i % 3 + 1, (i % 2) + 1.5));
    }
  }
  const std::vector<Rect> places = d.places;
  d.draw = [kind, places, &patch](Canvas& canvas) {
    if (kind == Over::patches) {
      Paint paint;
      paint.filterQuality = FilterQuality::low;
      paint.isAntiAlias = false;
      for (const Rect& r : places) canvas.drawImageRect(patch, Rect::fromLTWH(0, 0, 4, 3), r, paint);
      return;
    }
    std::vector<ColoredRect> rects;
    for (std::size_t i = 0; i < places.size(); ++i) {
      rects.push_back({places[i], i % 2 == 0 ? 0xC0FFF0D0u : 0x60203040u});
    }
    canvas.drawColoredRects(rects, BlendMode::srcOver);
    rects.resize(rects.size() / 3);
    canvas.drawColoredRects(rects, BlendMode::plus);
  };
  return d;
}

// Shapes drawn over washes that wait look as over washes laid first,
// whether the washes are then laid by the next drawing, by the canvas's
// end, or taken and laid row by row, and whether more washes over the same
// pixels follow in one pass with them.
TEST(DeferredWashes, ShapesDrawnOverThemLookAsOverWashesLaidFirst) {
  const std::vector<Paint> heat{wash(0xFFD8A860, 0.1, BlendMode::plus), wash(0xFFD8A860, 0.6, BlendMode::softLight),
                                wash(0xFFD8A860, 0.08, BlendMode::plus)};
  const std::vector<Paint> snow{wash(0xFF8C9AB4, 0.45, BlendMode::multiply),
                                wash(0xFFB8D4F4, 0.18, BlendMode::softLight), wash(0xFFB8D4F4, 0.024, BlendMode::plus)};
  const QtImage patch = softPatch();
  Paint mark;
  mark.color = Color::fromArgb32(0xC0FF2010);
  mark.isAntiAlias = false;
  const Rect view = Rect::fromLTWH(-1.25, 2.5, 30, 18);
  enum class Then { drawOver, endCanvas, take, moreWashes };
  for (const Over kind : {Over::patches, Over::motes, Over::tooMany}) {
    const Drawn drawn = over(kind, patch);
    for (const Then then : {Then::drawOver, Then::endCanvas, Then::take, Then::moreWashes}) {
      SCOPED_TRACE(static_cast<int>(kind) * 10 + static_cast<int>(then));
      const auto paint = [&](bool deferred) {
        QImage image = world();
        QPainter painter(&image);
        std::optional<PixelWashes> taken;
        {
          QPainterCanvas canvas(painter);
          canvas.translate(2, 1);
          canvas.scale(2, 2);
          if (deferred) {
            EXPECT_TRUE(canvas.deferWashes(view, heat));
            canvas.drawOverDeferredWashes(drawn.places, [&] { drawn.draw(canvas); });
          } else {
            EXPECT_TRUE(canvas.fillWashes(view, heat));
            drawn.draw(canvas);
          }
          if (then == Then::drawOver) canvas.drawRect(Rect::fromLTWH(4, 4, 6, 5), mark);
          if (then == Then::moreWashes) {
            EXPECT_TRUE(canvas.fillWashes(view, snow));
          }
          if (then == Then::take) taken = canvas.takeDeferredWashes();
        }
        painter.end();
        if (taken) {
          EXPECT_EQ(taken->image, &image);
          for (int y = 0; y < image.height(); ++y) washRow(reinterpret_cast<std::uint32_t*>(image.scanLine(y)), y, *taken);
        }
        return image;
      };
      const QImage laidFirst = paint(false);
      EXPECT_GT(largestDifference(laidFirst, world()), 4);
      EXPECT_EQ(largestDifference(paint(true), laidFirst), 0);
    }
  }
}

// Shapes drawn into a layer opened over washes that wait lie over them
// once the layer is laid, as over washes laid first: the layer's pixels
// are not the waiting washes', so none are laid under its places.
TEST(DeferredWashes, ShapesInALayerOverThemLookAsOverWashesLaidFirst) {
  const std::vector<Paint> heat{wash(0xFFD8A860, 0.6, BlendMode::softLight), wash(0xFFD8A860, 0.08, BlendMode::plus)};
  const QtImage patch = softPatch();
  const Drawn drawn = over(Over::patches, patch);
  const Rect view = Rect::fromLTWH(-1.25, 2.5, 30, 18);
  Paint layer;
  layer.color = Color::fromArgb32(0xB0FFFFFF);
  const auto paint = [&](bool deferred) {
    QImage image = world();
    QPainter painter(&image);
    {
      QPainterCanvas canvas(painter);
      canvas.translate(2, 1);
      canvas.scale(2, 2);
      if (deferred) {
        EXPECT_TRUE(canvas.deferWashes(view, heat));
      } else {
        EXPECT_TRUE(canvas.fillWashes(view, heat));
      }
      canvas.saveLayer(Rect::fromLTWH(0, 2, 20, 16), layer);
      canvas.drawOverDeferredWashes(drawn.places, [&] { drawn.draw(canvas); });
      canvas.restore();
    }
    painter.end();
    return image;
  };
  const QImage laidFirst = paint(false);
  EXPECT_GT(largestDifference(laidFirst, world()), 4);
  EXPECT_EQ(largestDifference(paint(true), laidFirst), 0);
}

// Washes over the pixels of washes that wait take both chains in one pass,
// as one laid after the other, with or without shapes between them.
TEST(DeferredWashes, AFillOverThemLaysBothChainsAsOneAfterTheOther) {
  const Case cases[] = {
      {"frost then snow",
       {wash(0xFF8AA4C8, 0.1, BlendMode::plus), wash(0xFFF4FAFF, 0.3, BlendMode::softLight),
        wash(0xFFF4FAFF, 0.04, BlendMode::plus)}},
      {"light then an overlay", {wash(0xFF203040, 0.1, BlendMode::plus), wash(0xFFE08030, 0.6, BlendMode::overlay)}},
      {"a see-through fill", {wash(0xFF0E1A40, 0.22, BlendMode::srcOver)}},
  };
  const std::vector<Paint> rain{wash(0xFF5C6E9A, 0.6, BlendMode::multiply), wash(0xFF0E1A40, 0.22, BlendMode::srcOver),
                                wash(0xFF3C5288, 0.3, BlendMode::softLight)};
  const QtImage patch = softPatch();
  const Drawn drawn = over(Over::patches, patch);
  const Rect view = Rect::fromLTWH(-1.25, 2.5, 30, 18);
  for (const Case& c : cases) {
    for (const bool shapes : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (shapes ? " with shapes" : ""));
      const auto paint = [&](bool deferred) {
        QImage image = world();
        QPainter painter(&image);
        {
          QPainterCanvas canvas(painter);
          canvas.translate(2, 1);
          canvas.scale(2, 2);
          if (deferred) {
            EXPECT_TRUE(canvas.deferWashes(view, c.washes));
          } else {
            EXPECT_TRUE(canvas.fillWashes(view, c.washes));
          }
          if (shapes) canvas.drawOverDeferredWashes(drawn.places, [&] { drawn.draw(canvas); });
          EXPECT_TRUE(canvas.fillWashes(view, rain));
          // Nothing waits once both are laid.
          EXPECT_FALSE(canvas.takeDeferredWashes().has_value());
        }
        painter.end();
        return image;
      };
      const QImage apart = paint(false);
      EXPECT_GT(largestDifference(apart, world()), 4);
      EXPECT_EQ(largestDifference(paint(true), apart), 0);
    }
  }
}

// Washes deferred over the pixels of washes that wait already wait with
// them as one chain, with or without shapes drawn between the two: nothing
// is laid until the next drawing, the canvas's end or whoever takes them,
// and each way the picture is the two laid one after the other, the shapes
// between them.
TEST(DeferredWashes, MoreDeferredOverThemWaitWithThemAsOneChain) {
  const std::vector<Paint> frost{wash(0xFF8AA4C8, 0.1, BlendMode::plus), wash(0xFFF4FAFF, 0.3, BlendMode::softLight),
                                 wash(0xFFF4FAFF, 0.04, BlendMode::plus)};
  const std::vector<Paint> snow{wash(0xFF8C9AB4, 0.45, BlendMode::multiply),
                                wash(0xFFB8D4F4, 0.18, BlendMode::softLight), wash(0xFFB8D4F4, 0.024, BlendMode::plus)};
  const QtImage patch = softPatch();
  const Drawn under = over(Over::patches, patch);
  const Drawn above = over(Over::motes, patch);
  Paint mark;
  mark.color = Color::fromArgb32(0xC0FF2010);
  mark.isAntiAlias = false;
  const Rect view = Rect::fromLTWH(-1.25, 2.5, 30, 18);
  enum class Then { drawOver, endCanvas, take };
  for (const bool shapes : {false, true}) {
    for (const Then then : {Then::drawOver, Then::endCanvas, Then::take}) {
      SCOPED_TRACE(::testing::Message() << (shapes ? "shapes between, " : "") << static_cast<int>(then));
      const auto paint = [&](bool deferred) {
        QImage image = world();
        QPainter painter(&image);
        std::optional<PixelWashes> taken;
        {
          QPainterCanvas canvas(painter);
          canvas.translate(2, 1);
          canvas.scale(2, 2);
          if (deferred) {
            EXPECT_TRUE(canvas.deferWashes(view, frost));
            if (shapes) canvas.drawOverDeferredWashes(under.places, [&] { under.draw(canvas); });
            EXPECT_TRUE(canvas.deferWashes(view, snow));
            if (shapes) canvas.drawOverDeferredWashes(above.places, [&] { above.draw(canvas); });
            if (!shapes) {
              // Not a pixel has been washed yet.
              EXPECT_EQ(largestDifference(image, world()), 0);
            }
          } else {
            EXPECT_TRUE(canvas.fillWashes(view, frost));
            if (shapes) under.draw(canvas);
            EXPECT_TRUE(canvas.fillWashes(view, snow));
            if (shapes) above.draw(canvas);
          }
          if (then == Then::drawOver) canvas.drawRect(Rect::fromLTWH(4, 4, 6, 5), mark);
          if (then == Then::take && deferred) {
            taken = canvas.takeDeferredWashes();
            EXPECT_TRUE(taken.has_value());
            if (taken) {
              EXPECT_EQ(taken->washes.size(), frost.size() + snow.size());
            }
          }
        }
        painter.end();
        if (taken) {
          EXPECT_EQ(taken->image, &image);
          for (int y = 0; y < image.height(); ++y) washRow(reinterpret_cast<std::uint32_t*>(image.scanLine(y)), y, *taken);
        }
        return image;
      };
      const QImage apart = paint(false);
      EXPECT_GT(largestDifference(apart, world()), 4);
      EXPECT_EQ(largestDifference(paint(true), apart), 0);
    }
  }
}

// A row crossed by holes, narrow (washed over with the run round them and
// given their pixels back) and wide (which end the run), at either end or
// touching each other, takes the washes on every pixel outside them, one
// pixel at a time as the plain loop lays it, and leaves every pixel inside
// them as it was.
TEST(DeferredWashes, ARowWithHolesWashesAllButTheHoles) {
  constexpr int kWide = 640;
  constexpr int kHigh = 6;
  const std::vector<Paint> heat{wash(0xFFD8A860, 0.6, BlendMode::softLight), wash(0xFFD8A860, 0.08, BlendMode::plus)};
  QImage image(kWide, kHigh, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < kHigh; ++y) {
    auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    for (int x = 0; x < kWide; ++x) {
      const auto v = static_cast<std::uint32_t>((x * 13 + y * 7) % 256);
      // Mostly opaque, a pixel that is not now and then.
      line[x] = x % 97 == 5 ? 0x80402010u : 0xFF000000u | (v << 16) | (((v * 5 + 1) & 0xFF) << 8) | (255 - v);
    }
  }
  // Each row's holes as [left, right) spans: a flake at the row's start, two
  // touching, one at its end, a veil wide enough to end the run, and the
  // narrow ones round it.
  const std::vector<std::vector<std::pair<int, int>>> holeRows{
      {},
      {{0, 3}},
      {{40, 43}, {43, 47}, {200, 202}, {637, 640}},
      {{10, 12}, {100, 400}, {401, 404}, {500, 531}},
      {{0, 640}},
      {{31, 63}, {63, 64}, {64, 96}},
  };
  std::vector<QRect> holes;
  for (int y = 0; y < kHigh; ++y) {
    for (const auto& [a, b] : holeRows[static_cast<std::size_t>(y)]) holes.emplace_back(QPoint(a, y), QPoint(b - 1, y));
  }
  std::optional<PixelWashes> washes;
  {
    QImage scratch = image;
    QPainter painter(&scratch);
    QPainterCanvas canvas(painter);
    ASSERT_TRUE(canvas.deferWashes(Rect::fromLTWH(0, 0, kWide, kHigh), heat));
    washes = canvas.takeDeferredWashes();
  }
  ASSERT_TRUE(washes.has_value());
  washes->holes = holes;
  washes->tallestHole = 1;
  for (int y = 0; y < kHigh; ++y) {
    SCOPED_TRACE(y);
    const auto* source = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
    std::vector<std::uint32_t> row(source, source + kWide);
    std::vector<std::uint32_t> expected = row;
    const auto inHole = [&](int x) {
      return std::any_of(holeRows[static_cast<std::size_t>(y)].begin(), holeRows[static_cast<std::size_t>(y)].end(),
                         [x](const std::pair<int, int>& h) { return x >= h.first && x < h.second; });
    };
    for (int x = 0; x < kWide; ++x) {
      if (!inHole(x)) washPixels(expected.data() + x, 1, *washes);
    }
    washRow(row.data(), y, *washes);
    ASSERT_EQ(row, expected);
    if (y != 4) {
      ASSERT_NE(row, std::vector<std::uint32_t>(source, source + kWide));
    }
  }
}

// A row washed sixteen pixels at a time gives the plain loop's bits, at
// every row end and with pixels that are not opaque among opaque ones.
TEST(SolidWashes, EveryRowLengthWashesAlike) {
  // Every kind in turn, and shade and light alone (the wide way without
  // tables on machines that have one).
  for (const std::vector<Paint>& chain :
       {std::vector<Paint>{wash(0xFFE08030, 0.6, BlendMode::overlay), wash(0xFF606090, 0.5, BlendMode::multiply),
                           wash(0xFF203040, 0.1, BlendMode::plus)},
        std::vector<Paint>{wash(0xFFB8D4F4, 0.2, BlendMode::softLight), wash(0xFF606090, 0.5, BlendMode::multiply)},
        std::vector<Paint>{wash(0xFF5C6E9A, 0.6, BlendMode::multiply), wash(0xFF0E1A40, 0.22, BlendMode::srcOver),
                           wash(0xFF3C5288, 0.3, BlendMode::softLight)},
        std::vector<Paint>{wash(0xFF203040, 0.1, BlendMode::plus), wash(0xFF402050, 0.35, BlendMode::multiply),
                           wash(0xFFFFFFFF, 0.3, BlendMode::plus), wash(0xFF10F0A0, 1.0, BlendMode::multiply)}}) {
    QImage image = world();
    QPainter painter(&image);
    std::optional<PixelWashes> washes;
    {
      QPainterCanvas canvas(painter);
      ASSERT_TRUE(canvas.deferWashes(Rect::fromLTWH(0, 0, kSize, kSize), chain));
      washes = canvas.takeDeferredWashes();
    }
    painter.end();
    ASSERT_TRUE(washes.has_value());
    const QImage source = world();
    for (int length = 0; length <= kSize; ++length) {
      for (const int y : {0, 39, 44}) {
        std::vector<std::uint32_t> row(static_cast<std::size_t>(kSize));
        std::copy_n(reinterpret_cast<const std::uint32_t*>(source.constScanLine(y)), kSize, row.begin());
        std::vector<std::uint32_t> one = row;
        washPixels(row.data(), length, *washes);
        // One pixel at a time never takes the wide way.
        for (int x = 0; x < length; ++x) washPixels(one.data() + x, 1, *washes);
        ASSERT_EQ(row, one) << "length " << length << " row " << y;
      }
    }
  }
}
// Long rows of opaque pixels, every byte in every channel, washed in one
// call give what one pixel at a time gives, with a pixel that is not
// opaque at the start, the middle or the end of a run, and at the
// machine's widest stride and beyond it.
TEST(SolidWashes, LongRowsWashAsOnePixelAtATime) {
  // A climate's tint (light, soft light, light), lighter and darker than
  // the middle, and a chain of every kind.
  for (const std::vector<Paint>& chain :
       {std::vector<Paint>{wash(0xFF8AA4C8, 0.1, BlendMode::plus), wash(0xFFE0A040, 0.54, BlendMode::softLight),
                           wash(0xFFE0A040, 0.072, BlendMode::plus)},
        std::vector<Paint>{wash(0xFF10F07F, 1.0, BlendMode::softLight), wash(0xFF203040, 0.05, BlendMode::plus)},
        std::vector<Paint>{wash(0xFFE08030, 0.6, BlendMode::overlay), wash(0xFF0E1A40, 0.22, BlendMode::srcOver),
                           wash(0xFF606090, 0.5, BlendMode::multiply), wash(0xFF3C5288, 0.3, BlendMode::softLight)}}) {
    QImage image = world();
    QPainter painter(&image);
    std::optional<PixelWashes> washes;
    {
      QPainterCanvas canvas(painter);
      ASSERT_TRUE(canvas.deferWashes(Rect::fromLTWH(0, 0, kSize, kSize), chain));
      washes = canvas.takeDeferredWashes();
    }
    painter.end();
    ASSERT_TRUE(washes.has_value());
    constexpr int kLong = 256 * 3 + 37;
    std::vector<std::uint32_t> opaque(static_cast<std::size_t>(kLong));
    for (int x = 0; x < kLong; ++x) {
      const auto v = static_cast<std::uint32_t>(x % 256);
      opaque[static_cast<std::size_t>(x)] = 0xFF000000u | (v << 16) | (((v * 7 + 3) & 0xFF) << 8) | ((255 - v) ^ 0x5A);
    }
    for (const int hole : {-1, 0, 31, 45, 64, 200, kLong - 1}) {
      std::vector<std::uint32_t> row = opaque;
      if (hole >= 0) row[static_cast<std::size_t>(hole)] = 0x80402010u;
      for (const int start : {0, 3}) {
        std::vector<std::uint32_t> whole = row;
        std::vector<std::uint32_t> one = row;
        washPixels(whole.data() + start, kLong - start, *washes);
        for (int x = start; x < kLong; ++x) washPixels(one.data() + x, 1, *washes);
        ASSERT_EQ(whole, one) << "hole " << hole << " start " << start;
        // The washes did change the row.
        ASSERT_NE(whole, row);
      }
    }
  }
}

// The fill a canvas begins with is laid under whatever is drawn first, and
// left out only where a picture copied over all of the image hides it.
TEST(FirstFill, IsLaidUnlessAPictureCopiedOverEverythingHidesIt) {
  QImage picture(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
  picture.fill(QColor(0x20, 0x80, 0x40, 0x80));
  const QtImage shown(picture);
  Paint copy;
  copy.blendMode = BlendMode::src;
  copy.filterQuality = FilterQuality::none;
  Paint blend = copy;
  blend.blendMode = BlendMode::srcOver;
  Paint mark;
  mark.color = Color::fromArgb32(0xFFFF2010);
  mark.isAntiAlias = false;
  const QRgb red = qRgba(0, 0, 0xFF, 0xFF);
  const QRgb copied = picture.pixel(0, 0);
  const QRgb blended = qRgba(0x10, 0x40, 0x20 + 0x7F, 0xFF);
  struct Drawing {
    const char* name;
    void (*draw)(QPainterCanvas&, const QtImage&, const Paint&, const Paint&, const Paint&);
    QRgb corner;  // the pixel at (0, 0)
    QRgb middle;  // the pixel at (24, 24)
  };
  const Drawing drawings[] = {
      {"nothing drawn", [](QPainterCanvas&, const QtImage&, const Paint&, const Paint&, const Paint&) {}, red, red},
      {"a spot drawn",
       [](QPainterCanvas& c, const QtImage&, const Paint&, const Paint&, const Paint& m) {
         c.drawRect(Rect::fromLTWH(20, 20, 8, 8), m);
       },
       red, 0xFFFF2010},
      {"a picture copied over everything",
       [](QPainterCanvas& c, const QtImage& i, const Paint& p, const Paint&, const Paint&) {
         c.drawImageRect(i, Rect::fromLTWH(0, 0, kSize, kSize), Rect::fromLTWH(0, 0, kSize, kSize), p);
       },
       copied, copied},
      {"a picture blended over everything",
       [](QPainterCanvas& c, const QtImage& i, const Paint&, const Paint& b, const Paint&) {
         c.drawImageRect(i, Rect::fromLTWH(0, 0, kSize, kSize), Rect::fromLTWH(0, 0, kSize, kSize), b);
       },
       blended, blended},
      {"a picture copied over a part",
       [](QPainterCanvas& c, const QtImage& i, const Paint& p, const Paint&, const Paint&) {
         c.drawImageRect(i, Rect::fromLTWH(0, 0, kSize, kSize), Rect::fromLTWH(10, 10, kSize, kSize), p);
       },
       red, copied},
      {"a picture copied over everything through a clip",
       [](QPainterCanvas& c, const QtImage& i, const Paint& p, const Paint&, const Paint&) {
         c.clipRect(Rect::fromLTWH(16, 16, 20, 20));
         c.drawImageRect(i, Rect::fromLTWH(0, 0, kSize, kSize), Rect::fromLTWH(0, 0, kSize, kSize), p);
       },
       red, copied},
  };
  for (const Drawing& d : drawings) {
    SCOPED_TRACE(d.name);
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x11, 0x22, 0x33));
    QPainter painter(&image);
    {
      QPainterCanvas canvas(painter);
      canvas.fillBeforeFirstDrawing(QColor(0, 0, 0xFF));
      CanvasSave saved(canvas);
      d.draw(canvas, shown, copy, blend, mark);
    }
    painter.end();
    EXPECT_EQ(image.pixel(0, 0), d.corner);
    EXPECT_EQ(image.pixel(24, 24), d.middle);
  }
}

// Bands laid on the device's pixels while the fill waits (a heat haze's
// frame) look as bands laid over the fill: rows they replace whole keep
// the bands' pixels, the rest take the fill, whatever is drawn after.
TEST(FirstFill, BandsLaidOverItLookAsBandsOverTheFill) {
  QImage opaque(kSize + 6, kSize, QImage::Format_ARGB32_Premultiplied);
  QImage seeThrough(kSize + 6, kSize, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize + 6; ++x) {
      opaque.setPixelColor(x, y, QColor((x * 5) % 256, (y * 9) % 256, (x * y) % 256));
      seeThrough.setPixelColor(x, y, QColor((x * 7) % 256, (y * 3) % 256, 90, (x + y) % 3 == 0 ? 0 : 40 + x + y));
    }
  }
  const QtImage opaqueShown(opaque);
  const QtImage seeThroughShown(seeThrough);
  struct Band {
    const QtImage* picture;
    BlendMode mode;
    int left;  // device pixels from the device's left edge
    int top;   // the band's first row, in the picture and on the device
    int height;
    int width;     // of the picture's part
    int lift = 0;  // device rows the picture lies above its own rows
  };
  struct Drawing {
    const char* name;
    QColor fill;
    std::vector<Band> bands;
    bool spotAfter;
  };
  const Drawing drawings[] = {
      {"copied bands over a clear fill, rows between them left",
       Qt::transparent,
       {{&opaqueShown, BlendMode::src, -2, 0, 5, kSize + 6}, {&opaqueShown, BlendMode::src, -3, 9, 4, kSize + 6}},
       false},
      {"blended bands over a clear fill, the first off the device",
       Qt::transparent,
       {{&seeThroughShown, BlendMode::srcOver, -1, 0, 6, kSize + 6, 20},
        {&seeThroughShown, BlendMode::srcOver, -1, 2, 6, kSize + 6},
        {&seeThroughShown, BlendMode::srcOver, -4, 8, 3, kSize + 6}},
       true},
      {"a band blended over a band already laid",
       Qt::transparent,
       {{&opaqueShown, BlendMode::src, -2, 4, 6, kSize + 6},
        {&seeThroughShown, BlendMode::srcOver, -1, 6, 5, kSize + 6}},
       false},
      {"blended bands over a dark fill",
       QColor(0, 0, 0),
       {{&seeThroughShown, BlendMode::srcOver, -1, 2, 6, kSize + 6}},
       true},
      {"a band short of the device's width",
       Qt::transparent,
       {{&opaqueShown, BlendMode::src, 3, 1, 4, kSize - 10}, {&opaqueShown, BlendMode::src, -2, 20, 4, kSize + 6}},
       true},
      {"bands short of the device's edges over a dark fill",
       QColor(0, 0, 0),
       {{&opaqueShown, BlendMode::src, 2, 3, 6, kSize + 6},
        {&opaqueShown, BlendMode::src, -3, 7, 3, kSize},
        {&opaqueShown, BlendMode::src, 5, 5, 4, kSize - 12}},
       true},
      {"a band short of the device's edges over a see-through fill",
       QColor(20, 40, 60, 100),
       {{&opaqueShown, BlendMode::src, 2, 3, 6, kSize + 6}},
       true},
      {"a copied band over a dark fill",
       QColor(0, 0, 0),
       {{&opaqueShown, BlendMode::src, -2, 30, 7, kSize + 6}, {&seeThroughShown, BlendMode::srcOver, 0, 31, 2, kSize}},
       true},
  };
  Paint spot;
  spot.color = Color::fromArgb32(0x80FF2010);
  spot.isAntiAlias = false;
  for (const Drawing& d : drawings) {
    SCOPED_TRACE(d.name);
    const auto draw = [&](bool waiting) {
      QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
      // What lay there before, which the fill must hide.
      image.fill(QColor(0x11, 0x22, 0x33));
      if (!waiting) {
        QPainter clear(&image);
        clear.setCompositionMode(QPainter::CompositionMode_Source);
        clear.fillRect(image.rect(), d.fill);
      }
      QPainter painter(&image);
      {
        QPainterCanvas canvas(painter);
        if (waiting) canvas.fillBeforeFirstDrawing(d.fill);
        for (const Band& b : d.bands) {
          Paint paint;
          paint.blendMode = b.mode;
          paint.filterQuality = FilterQuality::none;
          paint.isAntiAlias = false;
          canvas.drawImageOnDevicePixels(*b.picture, Vector2(b.left, -b.lift), paint,
                                         QRect(0, b.top, b.width, b.height));
        }
        if (d.spotAfter) canvas.drawRect(Rect::fromLTWH(10, 0, 12, kSize), spot);
      }
      painter.end();
      return image;
    };
    const QImage overTheFill = draw(false);
    const QImage waiting = draw(true);
    EXPECT_EQ(largestDifference(waiting, overTheFill), 0);
    // The bands did lay pixels, and the fill hid what lay there.
    int shown = 0;
    for (int x = 0; x < kSize; ++x) shown += overTheFill.pixel(x, d.bands.back().top) != qPremultiply(d.fill.rgba());
    EXPECT_GT(shown, kSize / 2);
    EXPECT_NE(waiting.pixel(kSize - 1, kSize - 1), qRgb(0x11, 0x22, 0x33));
  }
}

// A small glowing disc copied from its kept picture looks as the painter's
// own disc, wherever it falls within a pixel, at every size and opacity.
TEST(KeptCircles, LookAsThePaintersDiscs) {
  struct Disc {
    double x, y, radius, scale, alpha;
  };
  const Disc discs[] = {{10, 12, 2.5, 1, 1},
                        {10.3, 12.6, 0.9, 4, 0.7},
                        {7.77, 9.13, 5, 3, 0.12},
                        {11.5, 11.5, 1.6, 3.5, 0.8},
                        {9.01, 8.99, 4.2, 2, 0.5}};
  for (const Disc& d : discs) {
    SCOPED_TRACE(d.radius * d.scale);
    const auto draw = [&](bool painters) {
      QImage image(kSize * 2, kSize * 2, QImage::Format_ARGB32_Premultiplied);
      image.fill(QColor(0x18, 0x20, 0x30));
      QPainter painter(&image);
      if (painters) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x8F, 0xF0, 0xD8, static_cast<int>(std::lround(d.alpha * 255))));
        painter.scale(d.scale, d.scale);
        painter.drawEllipse(QPointF(d.x, d.y), d.radius, d.radius);
      } else {
        QPainterCanvas canvas(painter);
        canvas.scale(d.scale, d.scale);
        Paint glow;
        glow.color = Color::fromArgb32(0xFF8FF0D8).withAlpha(std::lround(d.alpha * 255) / 255.0);
        glow.isAntiAlias = true;
        canvas.drawCircle(Vector2(d.x, d.y), d.radius, glow);
      }
      painter.end();
      return image;
    };
    const QImage painters = draw(true);
    const QImage kept = draw(false);
    QImage ground(painters.size(), painters.format());
    ground.fill(QColor(0x18, 0x20, 0x30));
    EXPECT_GT(largestDifference(painters, ground), 0);
    EXPECT_GT(largestDifference(kept, ground), 0);
    // A quarter of a pixel's shift at the rim, and the opacity's rounding.
    EXPECT_LE(largestDifference(kept, painters), 48);
    int apart = 0;
    for (int y = 0; y < kept.height(); ++y) {
      for (int x = 0; x < kept.width(); ++x) {
        const QRgb a = kept.pixel(x, y);
        const QRgb b = painters.pixel(x, y);
        apart +=
            std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) > 2
                ? 1
                : 0;
      }
    }
    // Only the rim may differ by more than the opacity's rounding, never the
    // disc's inside or what lies around.
    EXPECT_LE(apart, static_cast<int>(2 * 3.15 * d.radius * d.scale * 2 + 8));
  }
}
}  // namespace
}  // namespace quill::engine
