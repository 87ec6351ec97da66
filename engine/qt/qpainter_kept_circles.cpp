// The canvas's smoothed discs in one colour, drawn once for their radius
// and their place within a pixel and then copied.
#include <QImage>
#include <QPainter>
#include <array>
#include <cmath>
#include <cstdint>
#include <list>
#include <optional>
#include <unordered_map>

#include "engine/qt/qpainter_canvas.h"

namespace quill::engine {

namespace {

// A smoothed disc in one colour, drawn once for its radius and its place
// within a pixel (in quarters), then copied with the paint's opacity: the
// fireflies' and wisps' glows are a few dozen such discs a frame, and the
// painter works each one's outline out afresh from curves. The lights'
// rings that cut the darkness are such discs too, copied destination-out:
// a smoothed disc taller than a few rows is more spans than Qt fills on the
// painting thread, so drawn anew each one waited on Qt's thread pool.
struct CircleKey {
  std::uint32_t rgb;
  int radius8;
  int fx;
  int fy;
  bool operator==(const CircleKey&) const = default;
};

struct CircleKeyHash {
  std::size_t operator()(const CircleKey& k) const noexcept {
    std::uint64_t h = k.rgb;
    h = h * 0x9E3779B97F4A7C15ull + static_cast<std::uint32_t>(k.radius8);
    h = h * 0x9E3779B97F4A7C15ull + static_cast<std::uint32_t>(k.fx * 4 + k.fy);
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

// A night of breathing torches asks for a few hundred discs: each torch's
// rings at each step of its breath, scaled by how far its wall lets it
// shine. Fewer kept than that, every breath drew them all again.
constexpr std::size_t kKeptCircleBytes = 24u << 20;
constexpr double kLargestKeptRadius = 128;
// Rows of a disc are measured at this many heights each: coverage in
// steps finer than its alpha can show.
constexpr int kDiscSubRows = 16;

// The disc worked out as the area it covers of each pixel, row by row:
// the chord at each of a row's sub-rows adds its length to the pixels it
// crosses. Drawn by the painter instead, a disc is its outline worked out
// from curves anew, and a tall one is more spans than Qt fills on this
// thread.
QImage coveredDisc(const CircleKey& key) {
  const double r = key.radius8 / 8.0;
  const int side = static_cast<int>(std::ceil(2 * r)) + 3;
  const double cx = 1 + r + key.fx / 4.0;
  const double cy = 1 + r + key.fy / 4.0;
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  const std::uint32_t red = (key.rgb >> 16) & 0xFF;
  const std::uint32_t green = (key.rgb >> 8) & 0xFF;
  const std::uint32_t blue = key.rgb & 0xFF;
  // Each pixel's cover, and the steps of a prefix sum for the whole pixels a chord spans.
  std::vector<double> cover(static_cast<std::size_t>(side) + 1);
  std::vector<double> whole(static_cast<std::size_t>(side) + 1);
  const double r2 = r * r;
  for (int y = 0; y < side; ++y) {
    std::fill(cover.begin(), cover.end(), 0.0);
    std::fill(whole.begin(), whole.end(), 0.0);
    bool any = false;
    for (int s = 0; s < kDiscSubRows; ++s) {
      const double dy = y + (s + 0.5) / kDiscSubRows - cy;
      const double h2 = r2 - dy * dy;
      if (h2 <= 0) continue;
      const double half = std::sqrt(h2);
      const double left = std::clamp(cx - half, 0.0, static_cast<double>(side));
      const double right = std::clamp(cx + half, 0.0, static_cast<double>(side));
      if (!(right > left)) continue;
      any = true;
      const int l = static_cast<int>(left);
      const int rr = static_cast<int>(right);
      if (l == rr) {
        cover[static_cast<std::size_t>(l)] += right - left;
        continue;
      }
      cover[static_cast<std::size_t>(l)] += (l + 1) - left;
      if (rr < side) cover[static_cast<std::size_t>(rr)] += right - rr;
      whole[static_cast<std::size_t>(l + 1)] += 1;
      whole[static_cast<std::size_t>(rr)] -= 1;
    }
    if (!any) continue;
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    double run = 0;
    for (int x = 0; x < side; ++x) {
      run += whole[static_cast<std::size_t>(x)];
      const double c = std::clamp((cover[static_cast<std::size_t>(x)] + run) / kDiscSubRows, 0.0, 1.0);
      const auto a = static_cast<std::uint32_t>(std::lround(c * 255));
      if (a == 0) continue;
      line[x] =
          (a << 24) | (((red * a + 127) / 255) << 16) | (((green * a + 127) / 255) << 8) | ((blue * a + 127) / 255);
    }
  }
  return image;
}

class KeptCircles {
 public:
  const QImage& get(const CircleKey& key) {
    // The discs of the last frames are found through a small table first:
    // the index holds thousands, and its look-up waits on memory more than
    // it works.
    Recent& recent = _recent[CircleKeyHash{}(key) % _recent.size()];
    if (recent.held && recent.key == key) return used(recent.at);
    if (const auto it = _index.find(key); it != _index.end()) {
      recent = Recent{key, it->second, true};
      return used(it->second);
    }
    QImage image = coveredDisc(key);
    _bytes += static_cast<std::size_t>(image.sizeInBytes());
    _order.push_front({key, std::move(image)});
    _index.emplace(key, _order.begin());
    recent = Recent{key, _order.begin(), true};
    // The newest stays, however large.
    while (_bytes > kKeptCircleBytes && _order.size() > 1) {
      const CircleKey& gone = _order.back().key;
      _bytes -= static_cast<std::size_t>(_order.back().image.sizeInBytes());
      if (Recent& r = _recent[CircleKeyHash{}(gone) % _recent.size()]; r.held && r.key == gone) r.held = false;
      _index.erase(gone);
      _order.pop_back();
    }
    return _order.front().image;
  }

 private:
  struct Kept {
    CircleKey key;
    QImage image;
  };
  using Place = std::list<Kept>::iterator;
  struct Recent {
    CircleKey key{};
    Place at;
    bool held = false;
  };
  const QImage& used(Place at) {
    _order.splice(_order.begin(), _order, at);
    return at->image;
  }
  std::list<Kept> _order;
  std::unordered_map<CircleKey, Place, CircleKeyHash> _index;
  std::array<Recent, 512> _recent{};
  std::size_t _bytes = 0;
};

const QImage& keptCircle(const CircleKey& key) {
  // Pictures may be drawn on pooled threads: each keeps its own.
  thread_local KeptCircles kept;
  return kept.get(key);
}

}  // namespace

bool QPainterCanvas::drawKeptCircle(Vector2 center, double radius, const Paint& paint) {
  const bool cut = paint.blendMode == BlendMode::dstOut;
  if (paint.style != PaintingStyle::fill || !paint.isAntiAlias || (paint.blendMode != BlendMode::srcOver && !cut))
    return false;
  const QTransform& t = _states.back().transform;
  if (t.type() > QTransform::TxScale || t.m11() != t.m22() || !(t.m11() > 0)) return false;
  const double r = radius * t.m11();
  if (!(r > 0.5) || r > kLargestKeptRadius) return false;
  const QPointF c = t.map(QPointF(center.x, center.y));
  if (!std::isfinite(c.x()) || !std::isfinite(c.y()) || std::fabs(c.x()) > 1e6 || std::fabs(c.y()) > 1e6) return false;
  const QColor color = toQColor(paint.color);
  const int radius8 = static_cast<int>(std::lround(r * 8));
  const double left = c.x() - radius8 / 8.0 - 1;
  const double top = c.y() - radius8 / 8.0 - 1;
  double x0 = std::floor(left);
  double y0 = std::floor(top);
  long fx = std::lround((left - x0) * 4);
  long fy = std::lround((top - y0) * 4);
  if (fx == 4) {
    fx = 0;
    x0 += 1;
  }
  if (fy == 4) {
    fy = 0;
    y0 += 1;
  }
  // Destination-out takes only the disc's coverage, whatever its colour.
  const CircleKey key{cut ? 0u : color.rgb() & 0xFFFFFFu, radius8, static_cast<int>(fx), static_cast<int>(fy)};
  const QImage& image = keptCircle(key);
  // Laid on here when the painter would lay it on unscaled and unclipped:
  // its own way saves and restores its state about every disc, which costs
  // a fight's splashes and glows more than their pixels.
  if (!cut) {
    if (const std::optional<HardFillTarget> target = pictureTarget()) {
      blendImage(*target, QPoint(static_cast<int>(x0), static_cast<int>(y0)), image, color.alphaF());
      return true;
    }
  }
  QPainter& p = painter();
  p.save();
  p.resetTransform();
  p.setOpacity(color.alphaF());
  if (!cut) {
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(QPointF(x0, y0), image);
    p.restore();
    return true;
  }
  // Qt copies a picture destination-out a row a span, and hands more than
  // about a hundred rows to its pool: the copy goes in bands of whole rows.
  p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
  for (int top = 0; top < image.height(); top += kFillBandRowsPlain) {
    p.save();
    p.setClipRect(QRectF(x0, y0 + top, image.width(), kFillBandRowsPlain), Qt::IntersectClip);
    p.drawImage(QPointF(x0, y0), image);
    p.restore();
  }
  p.restore();
  return true;
}

}  // namespace quill::engine
