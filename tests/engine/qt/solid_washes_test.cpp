#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <string>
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

TEST(SolidWashes, RefusesWhatItCannotLayAsThePainterWould) {
  struct Refusal {
    const char* name;
    std::vector<Paint> washes;
  };
  Paint stroke = wash(0xFF8AA4C8, 0.5, BlendMode::plus);
  stroke.style = PaintingStyle::stroke;
  const Refusal refusals[] = {
      {"a plain fill", {wash(0xFF8AA4C8, 0.5, BlendMode::srcOver)}},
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

}  // namespace
}  // namespace quill::engine
