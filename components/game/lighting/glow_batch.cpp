/*
 * Collects glowing sprites in a list and draws them later from five white shapes that are tinted
 * on demand. push filters what enters, and the drawing methods leave the list as it was, so it can
 * be drawn more than once. flush draws every cell onto a canvas, flushPixels only the pixel
 * squares and without the atlas, and addInto adds all but the pixel squares into an image.
 * addBloom stands apart: it blurs a copy of a picture's pixels and adds the result back on top.
 */
#include "components/game/lighting/glow_batch.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRect>
#include <algorithm>
#include <cmath>

#include "engine/qt/qpainter_canvas.h"

namespace quill::client {
namespace {

// Beyond this many kept colours they are all made again as they come.
constexpr std::size_t kMaxTints = 160;
// Where the ring shape is brightest, as a share of the cell's half side.
constexpr double kRingPeak = 0.78;

// Stops are given as a share of the radius. Only their alpha reaches the tinted images, since
// tinted reads nothing else from a cell.
void radialDisc(QPainter& p, double left, std::initializer_list<std::pair<double, std::uint32_t>> stops) {
  const double r = GlowAtlas::kCell / 2.0;
  QRadialGradient g(QPointF(left + r, r), r);
  for (const auto& [at, argb] : stops) g.setColorAt(at, QColor::fromRgba(argb));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(QPointF(left + r, r), r, r);
}

}  // namespace

GlowAtlas::GlowAtlas() = default;
GlowAtlas::~GlowAtlas() = default;

bool GlowAtlas::ensure() {
  if (_image != nullptr) return true;
  // A failed build is remembered, so later calls return at once and do not try to make the image
  // again.
  if (_failed) return false;
  QImage image(kCell * 5, kCell, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) {
    _failed = true;
    return false;
  }
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    if (!p.isActive()) {
      _failed = true;
      return false;
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    // The cells must stand in the order of GlowCell's numbers, because tinted finds a cell at its
    // number times kCell. The offsets written out below suit a kCell of 64.
    radialDisc(p, 0, {{0, 0xFFFFFFFF}, {0.25, 0xB0FFFFFF}, {0.65, 0x30FFFFFF}, {1, 0x00FFFFFF}});
    radialDisc(p, 64, {{0, 0xFFFFFFFF}, {0.3, 0xFFFFFFFF}, {0.55, 0x60FFFFFF}, {0.8, 0x10FFFFFF}, {1, 0x00FFFFFF}});
    // The peak at 0.78 has to match kRingPeak, which pushRing uses to place it.
    radialDisc(p, 128,
               {{0, 0x00FFFFFF}, {0.5, 0x00FFFFFF}, {0.68, 0x70FFFFFF}, {0.78, 0xFFFFFFFF}, {0.9, 0x60FFFFFF},
                {1, 0x00FFFFFF}});
    // The streak: a soft-edged bar brightening towards its head (the blur
    // of its edge is drawn as a wider faint bar under it).
    QLinearGradient streak(QPointF(198, 0), QPointF(252, 0));
    streak.setColorAt(0, QColor::fromRgba(0x00FFFFFF));
    streak.setColorAt(0.55, QColor::fromRgba(0x40FFFFFF));
    streak.setColorAt(1, QColor::fromRgba(0xFFFFFFFF));
    p.setPen(Qt::NoPen);
    p.setOpacity(0.35);
    p.setBrush(streak);
    p.drawRoundedRect(QRectF(197, 25.4, 56, 13.2), 6.6, 6.6);
    p.setOpacity(1);
    p.drawRoundedRect(QRectF(198, 27, 54, 10), 5, 5);
    p.fillRect(QRectF(256, 0, 64, 64), Qt::white);
  }
  _image = std::make_unique<engine::QtImage>(std::move(image));
  return true;
}

// The cache owns the image returned, and a later call may empty the cache, so use the pointer
// before asking for another tint. The alpha of argb is ignored: opacity is applied at drawing, so
// one image serves every strength of a colour.
const engine::QtImage* GlowAtlas::tinted(GlowCell cell, std::uint32_t argb) {
  if (!ensure()) return nullptr;
  const std::uint32_t rgb = argb & 0x00FFFFFFu;
  const auto key = std::pair{static_cast<std::uint8_t>(cell), rgb};
  if (const auto it = _tints.find(key); it != _tints.end()) return it->second.get();
  // With 160 tints held, a new colour drops them all and starts again from one. A colour already
  // held is found above and never causes this.
  if (_tints.size() >= kMaxTints) _tints.clear();
  const int left = static_cast<int>(cell) * kCell;
  // The loop below writes raw 32-bit pixels, so the copy has to be in this format whatever the
  // stored image uses.
  QImage shape = _image->image().copy(left, 0, kCell, kCell).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int r = static_cast<int>((rgb >> 16) & 0xFF);
  const int g = static_cast<int>((rgb >> 8) & 0xFF);
  const int b = static_cast<int>(rgb & 0xFF);
  for (int y = 0; y < shape.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(shape.scanLine(y));
    for (int x = 0; x < shape.width(); ++x) {
      // White times the colour, premultiplied by the shape's alpha.
      const int a = qAlpha(row[x]);
      // A red of 200 under an alpha of 128 becomes 200 * 128 / 255 = 100. No channel can end above
      // the alpha, which a premultiplied image requires.
      row[x] = qRgba(r * a / 255, g * a / 255, b * a / 255, a);
    }
  }
  auto made = std::make_unique<engine::QtImage>(std::move(shape));
  const engine::QtImage* out = made.get();
  _tints.emplace(key, std::move(made));
  return out;
}

void GlowBatch::push(std::uint32_t argb, double opacity, double x, double y, double radius, GlowCell cell) {
  // The negated comparisons refuse NaN as well as values too small. Only finite centres and radii
  // get into the list, and bounds and the drawing methods rely on that.
  if (!(radius > 0) || !(opacity > 0.002) || !std::isfinite(radius) || !std::isfinite(x) || !std::isfinite(y)) return;
  _sprites.push_back(GlowSprite{cell, argb & 0x00FFFFFFu, std::min(opacity, 1.0), x, y, radius});
}

void GlowBatch::pushRing(std::uint32_t argb, double opacity, double x, double y, double ringRadius) {
  // The ring's bright line lies at 0.78 of the sprite's radius, so the sprite is made larger to
  // match: a ring of 39 needs a radius of 39 / 0.78 = 50.
  push(argb, opacity, x, y, ringRadius / kRingPeak, GlowCell::ring);
}

void GlowBatch::pushPixel(const GlowColor& color, double x, double y, double size) {
  if (!(size > 0) || !std::isfinite(size) || !std::isfinite(x) || !std::isfinite(y)) return;
  // Halves away from zero, so a square's corner never wavers between pixels.
  const double left = std::round(x - size / 2);
  const double top = std::round(y - size / 2);
  push(color.argb, color.alpha, left + size / 2, top + size / 2, size / 2, GlowCell::pixel);
}

std::size_t GlowBatch::flushPixels(engine::Canvas& canvas, const engine::Paint& paint, const engine::Rect& cull) const {
  std::size_t drawn = 0;
  engine::Paint p = paint;
  for (const GlowSprite& s : _sprites) {
    if (s.cell != GlowCell::pixel) continue;
    const engine::Rect dst = engine::Rect::fromLTRB(s.x - s.radius, s.y - s.radius, s.x + s.radius, s.y + s.radius);
    if (!dst.overlaps(cull)) continue;
    p.color = engine::Color::fromArgb32(0xFF000000u | s.rgb).withAlpha(s.opacity);
    canvas.drawRect(dst, p);
    ++drawn;
  }
  return drawn;
}

std::optional<engine::Rect> GlowBatch::bounds() const {
  // With no sprites the limits below would stay infinite and inside out, so the empty batch is
  // answered on its own.
  if (_sprites.empty()) return std::nullopt;
  double l = INFINITY, t = INFINITY, r = -INFINITY, b = -INFINITY;
  for (const GlowSprite& s : _sprites) {
    l = std::min(l, s.x - s.radius);
    t = std::min(t, s.y - s.radius);
    r = std::max(r, s.x + s.radius);
    b = std::max(b, s.y + s.radius);
  }
  return engine::Rect::fromLTRB(l, t, r, b);
}

// Pixel squares are drawn here too, through their solid cell, so calling flushPixels for the same
// batch and canvas would draw them twice.
std::size_t GlowBatch::flush(engine::Canvas& canvas, GlowAtlas& atlas, const engine::Paint& paint,
                             const engine::Rect& cull) const {
  if (_sprites.empty() || !atlas.ensure()) return 0;
  std::size_t drawn = 0;
  engine::Paint p = paint;
  p.filterQuality = engine::FilterQuality::low;
  const engine::Rect cell = engine::Rect::fromLTWH(0, 0, GlowAtlas::kCell, GlowAtlas::kCell);
  for (const GlowSprite& s : _sprites) {
    const engine::Rect dst = engine::Rect::fromLTRB(s.x - s.radius, s.y - s.radius, s.x + s.radius, s.y + s.radius);
    if (!dst.overlaps(cull)) continue;
    const engine::QtImage* image = atlas.tinted(s.cell, s.rgb);
    if (image == nullptr) return drawn;
    // The image already has the sprite's colour, so the paint is white and brings only the
    // opacity.
    p.color = engine::Color::white().withAlpha(s.opacity);
    canvas.drawImageRect(*image, cell, dst, p);
    ++drawn;
  }
  return drawn;
}

// The area, in the sprites' coordinates, is stretched over the whole picture. With an area 200
// wide and a picture of 100, sx is 0.5 and a sprite 20 from the area's left edge lands at 10.
std::size_t GlowBatch::addInto(QImage& picture, GlowAtlas& atlas, const engine::Rect& area) const {
  if (_sprites.empty() || picture.isNull() || area.isEmpty() || !atlas.ensure()) return 0;
  const double sx = picture.width() / area.width();
  const double sy = picture.height() / area.height();
  QPainter p(&picture);
  if (!p.isActive()) return 0;
  // Plus sums the channels up to their maximum, so overlapping glows brighten each other where
  // normal blending would cover the one below.
  p.setCompositionMode(QPainter::CompositionMode_Plus);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  std::size_t drawn = 0;
  const QRectF cell(0, 0, GlowAtlas::kCell, GlowAtlas::kCell);
  for (const GlowSprite& s : _sprites) {
    if (s.cell == GlowCell::pixel) continue;
    const engine::Rect dst = engine::Rect::fromLTRB(s.x - s.radius, s.y - s.radius, s.x + s.radius, s.y + s.radius);
    if (!dst.overlaps(area)) continue;
    const engine::QtImage* image = atlas.tinted(s.cell, s.rgb);
    if (image == nullptr) break;
    p.setOpacity(s.opacity);
    p.drawImage(QRectF((dst.left - area.left) * sx, (dst.top - area.top) * sy, dst.width() * sx, dst.height() * sy),
                image->image(), cell);
    ++drawn;
  }
  return drawn;
}

namespace {

// One box pass along rows (or columns) of four premultiplied channels;
// `quotient`, when not empty, holds each sum of a box over its span, which
// a division per channel and pixel cost most of the pass to work out.
void boxPass(const std::vector<std::uint32_t>& from, std::vector<std::uint32_t>& to, int w, int h, int radius,
             bool alongRows, const std::vector<std::uint8_t>& quotient) {
  const int lines = alongRows ? h : w;
  const int length = alongRows ? w : h;
  const int stride = alongRows ? 1 : w;
  const int span = 2 * radius + 1;
  for (int line = 0; line < lines; ++line) {
    const int base = alongRows ? line * w : line;
    int sum[4] = {0, 0, 0, 0};
    const auto take = [&](int i, int sign) {
      // Pixels beyond the ends count as transparent while the span stays whole, so the blur dims
      // towards the edges of the box.
      if (i < 0 || i >= length) return;
      const std::uint32_t p = from[static_cast<std::size_t>(base + i * stride)];
      sum[0] += sign * static_cast<int>(p >> 24);
      sum[1] += sign * static_cast<int>((p >> 16) & 0xFF);
      sum[2] += sign * static_cast<int>((p >> 8) & 0xFF);
      sum[3] += sign * static_cast<int>(p & 0xFF);
    };
    // Loads all but the last pixel of the first box; the loop adds that one before it writes.
    for (int i = -radius; i < radius; ++i) take(i, 1);
    for (int i = 0; i < length; ++i) {
      take(i + radius, 1);
      const auto c = [&](int k) {
        return quotient.empty() ? static_cast<std::uint32_t>(sum[k] / span)
                                : static_cast<std::uint32_t>(quotient[static_cast<std::size_t>(sum[k])]);
      };
      to[static_cast<std::size_t>(base + i * stride)] = (c(0) << 24) | (c(1) << 16) | (c(2) << 8) | c(3);
      take(i - radius, -1);
    }
  }
}

}  // namespace

// Only pixels inside the box are read and written, so light outside it adds nothing and the glow
// is cut off at its edge. False means the picture was left as it was.
bool addBloom(QImage& picture, int radius, int passes, const std::optional<QRect>& within) {
  if (picture.isNull() || radius <= 0 || passes <= 0 || picture.format() != QImage::Format_ARGB32_Premultiplied)
    return false;
  const QRect box = within ? within->intersected(picture.rect()) : picture.rect();
  if (box.isEmpty()) return false;
  const int w = box.width();
  const int h = box.height();
  std::vector<std::uint32_t> a(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  bool any = false;
  for (int y = 0; y < h; ++y) {
    // constScanLine does not detach a shared image, so a picture with nothing to blur returns
    // below without having been copied.
    const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(box.top() + y)) + box.left();
    for (int x = 0; x < w; ++x) {
      a[static_cast<std::size_t>(y * w + x)] = line[x];
      any = any || line[x] != 0;
    }
  }
  if (!any) return false;
  std::vector<std::uint32_t> b(a.size());
  // A box's sum is at most a byte's 255 times its span.
  const int span = 2 * radius + 1;
  std::vector<std::uint8_t> quotient;
  // The table gives the same results as the division. For radius 2 the span is 5 and there are
  // 1276 entries, the last being 1275 / 5 = 255, which still fits a byte. Larger radii divide
  // directly, which keeps the table under 33000 bytes.
  if (radius <= 64) {
    quotient.resize(static_cast<std::size_t>(255 * span + 1));
    for (int sum = 0; sum <= 255 * span; ++sum)
      quotient[static_cast<std::size_t>(sum)] = static_cast<std::uint8_t>(sum / span);
  }
  for (int p = 0; p < passes; ++p) {
    // Rows go from a to b and columns back from b to a, so a holds the result after every pass and
    // b is only scratch space.
    boxPass(a, b, w, h, radius, true, quotient);
    boxPass(b, a, w, h, radius, false, quotient);
  }
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(picture.scanLine(box.top() + y)) + box.left();
    for (int x = 0; x < w; ++x) {
      const QRgb s = a[static_cast<std::size_t>(y * w + x)];
      if (s == 0) continue;
      const QRgb d = line[x];
      // The blur goes on top of the sharp picture, which stays in place. Clamping all four
      // channels alike keeps each colour at or below its alpha, as premultiplied pixels need.
      line[x] = qRgba(std::min(255, qRed(d) + qRed(s)), std::min(255, qGreen(d) + qGreen(s)),
                      std::min(255, qBlue(d) + qBlue(s)), std::min(255, qAlpha(d) + qAlpha(s)));
    }
  }
  return true;
}

}  // namespace quill::client
