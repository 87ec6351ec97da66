// Solid washes over an area of an image, in one pass over its pixels. The
// formulas are the raster painter's own for a solid colour, channel by
// channel, so a wash looks as the painter would draw it. An opaque pixel
// stays opaque under every wash here, so for it the whole chain of washes
// is a lookup per channel; the rare pixel that is not opaque goes through
// the formulas one wash after another.
#include <QImage>
#include <QPaintDevice>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "engine/qt/qpainter_canvas.h"

namespace quill::engine {
namespace {

int div255(int x) {
  return (x + (x >> 8) + 0x80) >> 8;
}

struct Wash {
  BlendMode mode;
  int a;
  int r;
  int g;
  int b;
};

int channel(const Wash& w, int dst, int src, int da) {
  switch (w.mode) {
    case BlendMode::plus:
      return std::min(dst + src, 255);
    case BlendMode::overlay: {
      const int temp = src * (255 - da) + dst * (255 - w.a);
      if (2 * dst < da) return div255(2 * src * dst + temp);
      return div255(w.a * da - 2 * (da - dst) * (w.a - src) + temp);
    }
    case BlendMode::multiply:
      return div255(src * dst + src * (255 - da) + dst * (255 - w.a));
    default:
      return dst;
  }
}

int alpha(const Wash& w, int da) {
  if (w.mode == BlendMode::plus) return std::min(da + w.a, 255);
  return 255 - ((255 - w.a) * (255 - da) >> 8);
}

std::uint32_t washPixel(std::uint32_t p, const std::vector<Wash>& washes) {
  int a = static_cast<int>(p >> 24);
  int r = static_cast<int>((p >> 16) & 0xFF);
  int g = static_cast<int>((p >> 8) & 0xFF);
  int b = static_cast<int>(p & 0xFF);
  for (const Wash& w : washes) {
    r = channel(w, r, w.r, a);
    g = channel(w, g, w.g, a);
    b = channel(w, b, w.b, a);
    a = alpha(w, a);
  }
  return (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(r) << 16) |
         (static_cast<std::uint32_t>(g) << 8) | static_cast<std::uint32_t>(b);
}

}  // namespace

bool QPainterCanvas::fillWashes(const Rect& rect, const std::vector<Paint>& paints) {
  std::vector<Wash> washes;
  washes.reserve(paints.size());
  for (const Paint& p : paints) {
    if (p.style != PaintingStyle::fill) return false;
    if (p.blendMode != BlendMode::plus && p.blendMode != BlendMode::overlay && p.blendMode != BlendMode::multiply)
      return false;
    // The colour as the painter takes a brush's: premultiplied, to 8 bits.
    const QRgb c = qPremultiply(toQColor(p.color).rgba64()).toArgb32();
    washes.push_back({p.blendMode, qAlpha(c), qRed(c), qGreen(c), qBlue(c)});
  }
  if (washes.empty()) return true;
  QPainter& target = painter();
  QPaintDevice* device = target.device();
  if (device == nullptr || device->devType() != QInternal::Image) return false;
  auto* image = static_cast<QImage*>(device);
  if (image->format() != QImage::Format_ARGB32_Premultiplied || image->devicePixelRatio() != 1.0) return false;
  if (target.opacity() != 1.0) return false;
  const std::optional<Affine> t = deviceTransform();
  if (!t || t->m1 != 0 || t->m4 != 0) return false;
  const Vector2 a = t->map(Vector2(rect.left, rect.top));
  const Vector2 b = t->map(Vector2(rect.right, rect.bottom));
  // An aliased fill covers the pixels whose centres lie inside.
  QRect area(
      QPoint(static_cast<int>(std::lround(std::min(a.x, b.x))), static_cast<int>(std::lround(std::min(a.y, b.y)))),
      QPoint(static_cast<int>(std::lround(std::max(a.x, b.x))) - 1,
             static_cast<int>(std::lround(std::max(a.y, b.y))) - 1));
  area &= image->rect();
  if (target.hasClipping()) {
    if (!_transformApplied) {
      target.setWorldTransform(_states.back().transform);
      _transformApplied = true;
    }
    if (target.clipRegion().rectCount() != 1) return false;
    const QRectF clip = target.worldTransform().mapRect(target.clipBoundingRect());
    area &= QRect(
        QPoint(static_cast<int>(std::lround(clip.left())), static_cast<int>(std::lround(clip.top()))),
        QPoint(static_cast<int>(std::lround(clip.right())) - 1, static_cast<int>(std::lround(clip.bottom())) - 1));
  }
  if (area.isEmpty()) return true;
  std::array<std::array<std::uint8_t, 256>, 3> lut{};
  for (int v = 0; v < 256; ++v) {
    int r = v;
    int g = v;
    int bl = v;
    for (const Wash& w : washes) {
      r = channel(w, r, w.r, 255);
      g = channel(w, g, w.g, 255);
      bl = channel(w, bl, w.b, 255);
    }
    lut[0][static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(r);
    lut[1][static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(g);
    lut[2][static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(bl);
  }
  for (int y = area.top(); y <= area.bottom(); ++y) {
    // The painter holds the image's own pixels: writing them where it draws
    // (and not through a detaching copy) is what drawing would do.
    auto* px = reinterpret_cast<std::uint32_t*>(const_cast<uchar*>(image->constScanLine(y))) + area.left();
    for (int x = 0; x < area.width(); ++x) {
      const std::uint32_t p = px[x];
      if ((p >> 24) == 0xFF) {
        px[x] = 0xFF000000u | (static_cast<std::uint32_t>(lut[0][(p >> 16) & 0xFF]) << 16) |
                (static_cast<std::uint32_t>(lut[1][(p >> 8) & 0xFF]) << 8) | lut[2][p & 0xFF];
      } else {
        px[x] = washPixel(p, washes);
      }
    }
  }
  return true;
}

}  // namespace quill::engine
