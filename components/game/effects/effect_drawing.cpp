#include "components/game/effects/effect_drawing.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QTransform>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <list>
#include <unordered_map>

#include "engine/qt/qpainter_canvas.h"

namespace quill::client::fxdraw {

using engine::Color;
using engine::Paint;
using engine::Vector2;

namespace {

// Segments for an arc: enough that a 60 px arc shows no corners, few
// enough that a small one costs little.
int segmentsFor(double radius, double sweep) {
  const double length = std::abs(sweep) * std::max(0.0, radius);
  return std::clamp(static_cast<int>(std::ceil(length / 3)), 4, 48);
}

}  // namespace

Paint fill(std::uint32_t argb, double alpha) {
  // Hard-edged, as the world's pixel art is drawn: a smoothed disc or
  // stroke whose size changes every frame costs the painter hundreds of
  // microseconds, a hard one a few, and a fight shows dozens at once.
  Paint p;
  p.isAntiAlias = false;
  p.color = Color::fromArgb32(argb | 0xFF000000).withAlpha(std::clamp(alpha, 0.0, 1.0));
  return p;
}

Paint fillRgb(int r, int g, int b, double alpha) {
  const auto argb = 0xFF000000U | (static_cast<std::uint32_t>(r & 0xFF) << 16) |
                    (static_cast<std::uint32_t>(g & 0xFF) << 8) | static_cast<std::uint32_t>(b & 0xFF);
  return fill(argb, alpha);
}

Paint stroke(std::uint32_t argb, double alpha, double width) {
  Paint p = fill(argb, alpha);
  p.style = engine::PaintingStyle::stroke;
  p.strokeWidth = width;
  return p;
}

Paint strokeRgb(int r, int g, int b, double alpha, double width) {
  Paint p = fillRgb(r, g, b, alpha);
  p.style = engine::PaintingStyle::stroke;
  p.strokeWidth = width;
  return p;
}

double byteAlpha(double bytes) {
  return std::clamp(std::round(bytes), 0.0, 255.0) / 255.0;
}

Paint fillTimes(std::uint32_t argb, double k) {
  const double own = static_cast<double>((argb >> 24) & 0xFF) / 255.0;
  return fill(argb, own * k);
}

void appendDiscRows(Vector2 c, double radius, Vector2 frame, std::vector<engine::Rect>& out) {
  if (!(radius > 0) || !std::isfinite(radius) || !std::isfinite(c.x) || !std::isfinite(c.y)) return;
  const double r = std::min(radius, 4096.0);
  const double top = std::floor(c.y - r);
  const double bottom = std::ceil(c.y + r);
  const std::size_t first = out.size();
  for (double row = top; row <= bottom; ++row) {
    const double dy = row + 0.5 - c.y;
    if (std::abs(dy) > r) continue;
    const double half = std::sqrt(r * r - dy * dy);
    const double left = std::ceil(c.x - half - 0.5) - frame.x;
    const double right = std::floor(c.x + half - 0.5) - frame.x;
    if (right < left) continue;
    // A row as wide as the one above it lengthens that one: the same pixels
    // in fewer rectangles.
    if (out.size() > first) {
      engine::Rect& above = out.back();
      const auto same = [](double a, double b) { return std::abs(a - b) < 1e-6; };
      if (same(above.left, left) && same(above.right, right + 1) && same(above.bottom, row - frame.y)) {
        above.bottom += 1;
        continue;
      }
    }
    out.push_back(engine::Rect::fromLTWH(left, row - frame.y, right - left + 1, 1));
  }
}

void strokeArc(engine::Canvas& canvas, Vector2 c, double radius, double start, double sweep, const Paint& paint,
               std::vector<Vector2>& scratch) {
  if (!(radius > 0)) return;
  const int n = segmentsFor(radius, sweep);
  scratch.clear();
  Vector2 last = c + Vector2(std::cos(start), std::sin(start)) * radius;
  for (int i = 1; i <= n; ++i) {
    const double a = start + sweep * i / n;
    const Vector2 next = c + Vector2(std::cos(a), std::sin(a)) * radius;
    scratch.push_back(last);
    scratch.push_back(next);
    last = next;
  }
  canvas.drawLines(scratch, paint);
}

void fillSector(engine::Canvas& canvas, Vector2 c, double radius, double start, double sweep, const Paint& paint,
                std::vector<Vector2>& scratch) {
  if (!(radius > 0)) return;
  const int n = segmentsFor(radius, sweep);
  scratch.clear();
  scratch.push_back(c);
  for (int i = 0; i <= n; ++i) {
    const double a = start + sweep * i / n;
    scratch.push_back(c + Vector2(std::cos(a), std::sin(a)) * radius);
  }
  canvas.drawPolygon(scratch, paint);
}

void drawOval(engine::Canvas& canvas, Vector2 c, double width, double height, const Paint& paint,
              std::vector<Vector2>& scratch) {
  const int n = std::clamp(static_cast<int>(std::ceil((width + height) * 1.2)), 12, 40);
  scratch.clear();
  for (int i = 0; i < n; ++i) {
    const double a = 2 * 3.14159265358979323846 * i / n;
    scratch.push_back(c + Vector2(std::cos(a) * width / 2, std::sin(a) * height / 2));
  }
  canvas.drawPolygon(scratch, paint);
}

void strokePolyline(engine::Canvas& canvas, const std::vector<Vector2>& points, std::size_t count, const Paint& paint,
                    std::vector<Vector2>& scratch) {
  count = std::min(count, points.size());
  if (count < 2) return;
  scratch.clear();
  for (std::size_t i = 1; i < count; ++i) {
    scratch.push_back(points[i - 1]);
    scratch.push_back(points[i]);
  }
  canvas.drawLines(scratch, paint);
}

namespace {

// Everything that decides a kept shape's pixels, as bits: its points as
// drawn, the device's scale, the device offset's place within a pixel, the
// pen's width (none for a fill) and the colour (only its tint for a pen,
// whose picture is painted opaque and laid on at the colour's alpha).
struct KeptShapeKey {
  std::vector<std::uint64_t> words;
  std::uint64_t hash = 0;
  bool operator==(const KeptShapeKey& o) const { return hash == o.hash && words == o.words; }
};

struct KeptShapeKeyHash {
  std::size_t operator()(const KeptShapeKey& k) const noexcept { return static_cast<std::size_t>(k.hash); }
};

struct KeptShape {
  engine::QtImage picture;
  QPoint corner;  // device pixels from the whole part of the device offset
};

// Enough for a fight's splashes and rings of the last frames; a shape
// drawn once is never painted, so a stream of new ones only passes
// through the sightings.
constexpr std::size_t kKeptShapeBytes = 4u << 20;
constexpr std::size_t kMostKeptShapes = 512;
constexpr int kLargestKeptSide = 1024;
constexpr std::size_t kMostKeptPoints = 64;

class KeptShapes {
 public:
  const KeptShape* find(const KeptShapeKey& key) {
    const auto it = _index.find(key);
    if (it == _index.end()) return nullptr;
    _order.splice(_order.begin(), _order, it->second);
    return &it->second->second;
  }
  // Whether a shape of this key was drawn lately; it is noted as drawn.
  bool seenBefore(const KeptShapeKey& key) {
    for (const std::uint64_t h : _seen) {
      if (h == key.hash) return true;
    }
    _seen[_nextSeen] = key.hash;
    _nextSeen = (_nextSeen + 1) % _seen.size();
    return false;
  }
  const KeptShape* keep(KeptShapeKey key, QImage picture, QPoint corner) {
    _bytes += static_cast<std::size_t>(picture.sizeInBytes());
    _order.emplace_front(key, KeptShape{engine::QtImage(std::move(picture)), corner});
    _index.emplace(std::move(key), _order.begin());
    while ((_bytes > kKeptShapeBytes || _order.size() > kMostKeptShapes) && _order.size() > 1) {
      _bytes -= static_cast<std::size_t>(_order.back().second.picture.image().sizeInBytes());
      _index.erase(_order.back().first);
      _order.pop_back();
    }
    return &_order.front().second;
  }

 private:
  using Entry = std::pair<KeptShapeKey, KeptShape>;
  std::list<Entry> _order;
  std::unordered_map<KeptShapeKey, std::list<Entry>::iterator, KeptShapeKeyHash> _index;
  std::array<std::uint64_t, 64> _seen{};
  std::size_t _nextSeen = 0;
  std::size_t _bytes = 0;
};

KeptShapes& keptShapes() {
  // Pictures may be drawn on pooled threads: each keeps its own.
  thread_local KeptShapes kept;
  return kept;
}

std::uint64_t keptShapeMix(std::uint64_t h, std::uint64_t w) {
  h ^= w + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h * 0xFF51AFD7ED558CCDull;
}

}  // namespace

bool drawKeptPolygon(engine::Canvas& canvas, std::span<const Vector2> points, const Paint& paint) {
  auto* qt = dynamic_cast<engine::QPainterCanvas*>(&canvas);
  if (qt == nullptr || points.size() < 3 || points.size() > kMostKeptPoints) return false;
  if (!paint.isAntiAlias || paint.blendMode != engine::BlendMode::srcOver || !(paint.color.a > 0)) return false;
  const bool pen = paint.style == engine::PaintingStyle::stroke;
  // The canvas strokes a see-through pen opaque into a picture and lays
  // that on at the pen's alpha; an opaque pen it strokes straight on.
  if (pen && (!(paint.color.a < 1) || !(paint.strokeWidth > 0) || !(paint.strokeWidth < 256))) return false;
  const std::optional<engine::Affine> t = qt->deviceTransform();
  if (!t || t->m1 != 0 || t->m4 != 0 || !(t->m0 > 0) || !(t->m5 > 0) || !(t->m0 < 1e3) || !(t->m5 < 1e3) ||
      !(std::abs(t->m12) < 1e6) || !(std::abs(t->m13) < 1e6))
    return false;
  const double baseX = std::floor(t->m12);
  const double baseY = std::floor(t->m13);
  const double fx = t->m12 - baseX;
  const double fy = t->m13 - baseY;
  thread_local KeptShapeKey key;
  key.words.clear();
  std::uint64_t hash = points.size();
  const auto add = [&](std::uint64_t w) {
    key.words.push_back(w);
    hash = keptShapeMix(hash, w);
  };
  for (const Vector2 p : points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    add(static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(p.x)) << 32 | std::bit_cast<std::uint32_t>(p.y));
  }
  for (const double v : {t->m0, t->m5, fx, fy}) add(std::bit_cast<std::uint64_t>(v));
  add(std::bit_cast<std::uint64_t>(pen ? paint.strokeWidth : 0.0));
  add(std::bit_cast<std::uint32_t>(pen ? 1.0F : paint.color.a));
  add(static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(paint.color.r)) << 32 |
      std::bit_cast<std::uint32_t>(paint.color.g));
  add(std::bit_cast<std::uint32_t>(paint.color.b));
  key.hash = hash;
  KeptShapes& kept = keptShapes();
  const KeptShape* shape = kept.find(key);
  if (shape == nullptr) {
    if (!kept.seenBefore(key)) return false;
    // The picture spans the shape's device pixels (and the pen's reach)
    // with a pixel to spare, its corner a whole number of pixels from the
    // device offset's whole part, so the shape lies in it where it lies
    // within a pixel on the device.
    double minX = HUGE_VAL;
    double minY = HUGE_VAL;
    double maxX = -HUGE_VAL;
    double maxY = -HUGE_VAL;
    for (const Vector2 p : points) {
      const double x = p.x * t->m0 + fx;
      const double y = p.y * t->m5 + fy;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
    const double reach = (pen ? paint.strokeWidth * std::max(t->m0, t->m5) : 0.0) + 2;
    const QPoint corner(static_cast<int>(std::floor(minX - reach)), static_cast<int>(std::floor(minY - reach)));
    const QSize size(static_cast<int>(std::ceil(maxX + reach)) - corner.x(),
                     static_cast<int>(std::ceil(maxY + reach)) - corner.y());
    if (size.width() > kLargestKeptSide || size.height() > kLargestKeptSide) return false;
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
      QPolygonF polygon;
      polygon.reserve(static_cast<qsizetype>(points.size()));
      for (const Vector2 p : points) polygon << QPointF(p.x, p.y);
      QPainter p(&picture);
      p.setRenderHint(QPainter::Antialiasing);
      p.setWorldTransform(QTransform(t->m0, 0, 0, t->m5, fx - corner.x(), fy - corner.y()));
      if (pen) {
        QColor opaque = engine::toQColor(paint.color);
        opaque.setAlpha(255);
        QPen line(opaque);
        line.setWidthF(paint.strokeWidth);
        p.setPen(line);
        p.setBrush(Qt::NoBrush);
      } else {
        p.setPen(Qt::NoPen);
        p.setBrush(engine::toQColor(paint.color));
      }
      p.drawPolygon(polygon);
    }
    shape = kept.keep(key, std::move(picture), corner);
  }
  // The corner in the canvas's units, so that it falls on its device pixel.
  const Vector2 topLeft((baseX + shape->corner.x() - t->m12) / t->m0, (baseY + shape->corner.y() - t->m13) / t->m5);
  Paint lay;
  lay.color = Color::white().withAlpha(pen ? paint.color.a : 1.0);
  qt->drawImageOnDevicePixels(shape->picture, topLeft, lay);
  return true;
}

}  // namespace quill::client::fxdraw
