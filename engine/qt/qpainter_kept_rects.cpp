// The canvas's smoothed solid rectangles that stand where they stood: the
// coverage the painter gives each pixel, kept, and the colour laid with it.
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <list>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/qt/pixel_math.h"
#include "engine/qt/qpainter_canvas.h"

namespace quill::engine {

namespace {

// A smoothed rectangle, as the painter is asked for it: its corners where
// the canvas gives them and the transform the painter maps them with, so
// two alike give the painter the very same numbers.
struct RectKey {
  double left, top, right, bottom;
  double m11, m22, dx, dy;
  // How far the pixels it may change reach.
  int deviceWidth, deviceHeight;
  bool operator==(const RectKey&) const = default;
};

struct RectKeyHash {
  std::size_t operator()(const RectKey& k) const noexcept {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (const double v : {k.left, k.top, k.right, k.bottom, k.m11, k.m22, k.dx, k.dy}) {
      std::uint64_t bits = 0;
      std::memcpy(&bits, &v, sizeof bits);
      h = (h ^ bits) * 0x100000001B3ull;
      h ^= h >> 29;
    }
    h = (h ^ static_cast<std::uint32_t>(k.deviceWidth)) * 0x100000001B3ull;
    h = (h ^ static_cast<std::uint32_t>(k.deviceHeight)) * 0x100000001B3ull;
    return static_cast<std::size_t>(h ^ (h >> 31));
  }
};

// The coverage of each device pixel of `box`, a byte each; for each row the
// run of pixels covered whole, which the colour is laid over as a hard fill.
struct Coverage {
  QRect box;
  std::vector<std::uint8_t> cover;
  std::vector<std::array<int, 2>> fullRuns;
  bool usable = false;
};

struct KeptRect {
  RectKey key;
  // None until the rectangle is asked for a second time: one drawn once
  // (under a moving view) costs only its key.
  std::optional<Coverage> coverage;
};

// The HUD's slots, strips and bars are a few dozen of these a frame.
constexpr std::size_t kKeptRectBytes = 8u << 20;
constexpr std::size_t kMostKeptRects = 2048;
// A larger rectangle is the painter's: its coverage would cost more to keep than it saves.
constexpr qint64 kLargestKeptRectPixels = 1 << 20;

// The byte a coverage leaves in the alpha of opaque white laid over clear
// pixels, back to that coverage; -1 where two coverages leave one byte.
std::array<int, 256> coverageOfWhite() {
  std::array<int, 256> back{};
  back.fill(-1);
  for (std::uint32_t c = 0; c < 256; ++c) {
    const std::uint32_t a = c == 255 ? 255 : byteMul(0xFFFFFFFFu, c) >> 24;
    back[a] = back[a] == -1 ? static_cast<int>(c) : -2;
  }
  return back;
}

class KeptRects {
 public:
  KeptRect* find(const RectKey& key) {
    const auto it = _index.find(key);
    if (it == _index.end()) {
      _order.push_front(KeptRect{key, std::nullopt});
      _index.emplace(key, _order.begin());
      trim();
      return nullptr;
    }
    _order.splice(_order.begin(), _order, it->second);
    return &*it->second;
  }
  void holds(const Coverage& c) {
    _bytes += c.cover.size() + c.fullRuns.size() * sizeof(c.fullRuns[0]);
    trim();
  }
  QImage& scratch(int w, int h) {
    if (_scratch.width() < w || _scratch.height() < h) {
      _scratch = QImage(std::max(w, _scratch.width()), std::max(h, _scratch.height()),
                        QImage::Format_ARGB32_Premultiplied);
      _scratch.fill(Qt::transparent);
    }
    return _scratch;
  }

 private:
  void trim() {
    // The newest stays, however large.
    while ((_bytes > kKeptRectBytes || _order.size() > kMostKeptRects) && _order.size() > 1) {
      const KeptRect& gone = _order.back();
      if (gone.coverage) _bytes -= gone.coverage->cover.size() + gone.coverage->fullRuns.size() * sizeof(gone.coverage->fullRuns[0]);
      _index.erase(gone.key);
      _order.pop_back();
    }
  }
  std::list<KeptRect> _order;
  std::unordered_map<RectKey, std::list<KeptRect>::iterator, RectKeyHash> _index;
  std::size_t _bytes = 0;
  // Clear but where a coverage is being read from it.
  QImage _scratch;
};

KeptRects& keptRects() {
  // Pictures may be drawn on pooled threads: each keeps its own.
  thread_local KeptRects kept;
  return kept;
}

}  // namespace

bool QPainterCanvas::drawKeptSmoothedRect(const Rect& rect, const Paint& paint) {
  if (paint.style != PaintingStyle::fill || !paint.isAntiAlias || paint.blendMode != BlendMode::srcOver) return false;
  Paint hard = paint;
  hard.isAntiAlias = false;
  std::uint32_t colour = 0;
  const std::optional<HardFillTarget> target = hardFillTarget(hard, colour);
  if (!target) return false;
  QPainter& p = painter();
  const QTransform d = p.deviceTransform();
  const RectKey key{rect.left, rect.top, rect.right, rect.bottom, d.m11(), d.m22(), d.dx(), d.dy(),
                    target->clip.right() + 1, target->clip.bottom() + 1};
  const double l = std::min(rect.left, rect.right) * d.m11() + d.dx();
  const double r = std::max(rect.left, rect.right) * d.m11() + d.dx();
  const double t = std::min(rect.top, rect.bottom) * d.m22() + d.dy();
  const double b = std::max(rect.top, rect.bottom) * d.m22() + d.dy();
  if (!(std::fabs(l) < 1e6 && std::fabs(r) < 1e6 && std::fabs(t) < 1e6 && std::fabs(b) < 1e6)) return false;
  // Two pixels round the rectangle, which its smoothing never reaches:
  // all of it must lie where the painter may draw, so no clip of the
  // window's cuts the painter's own working of its edges.
  const QRect box(QPoint(static_cast<int>(std::floor(l)) - 2, static_cast<int>(std::floor(t)) - 2),
                  QPoint(static_cast<int>(std::ceil(r)) + 1, static_cast<int>(std::ceil(b)) + 1));
  if (!target->clip.contains(box) || static_cast<qint64>(box.width()) * box.height() > kLargestKeptRectPixels)
    return false;
  KeptRects& kept = keptRects();
  KeptRect* found = kept.find(key);
  if (found == nullptr) return false;
  if (!found->coverage) {
    // The second time: the painter fills it once more, in opaque white over
    // clear pixels of a picture as large as the device, through the very
    // steps the canvas takes (its transform, its bands), and what it covers
    // of each pixel is read back from the alpha.
    static const std::array<int, 256> back = coverageOfWhite();
    Coverage c;
    c.box = box;
    // The box lies within the target's clip, so a picture reaching as far
    // holds it; it is in the target's own pixels, as the transform maps.
    QImage& scratch = kept.scratch(target->clip.right() + 1, target->clip.bottom() + 1);
    if (scratch.isNull()) return false;
    {
      QPainter mask(&scratch);
      mask.setRenderHint(QPainter::Antialiasing, true);
      mask.setPen(Qt::NoPen);
      mask.setBrush(Qt::white);
      mask.setWorldTransform(d);
      _painters.push_back(&mask);
      fillInBands(QRectF(rect.left, rect.top, rect.width(), rect.height()), true);
      _painters.pop_back();
    }
    c.cover.resize(static_cast<std::size_t>(box.width()) * static_cast<std::size_t>(box.height()));
    c.fullRuns.resize(static_cast<std::size_t>(box.height()), {0, 0});
    bool readable = true;
    for (int y = 0; y < box.height(); ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(scratch.scanLine(box.top() + y)) + box.left();
      std::uint8_t* cover = c.cover.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(box.width());
      int runStart = -1;
      int bestStart = 0;
      int bestEnd = 0;
      for (int x = 0; x < box.width(); ++x) {
        const std::uint32_t px = row[x];
        const int a = back[px >> 24];
        // White laid over clear pixels leaves each channel as its alpha;
        // the box's own rim stays clear.
        const bool edge = y == 0 || x == 0 || y == box.height() - 1 || x == box.width() - 1;
        if (a < 0 || px != (px >> 24) * 0x01010101u || (edge && px != 0)) readable = false;
        cover[x] = static_cast<std::uint8_t>(std::max(a, 0));
        if (a == 255) {
          if (runStart < 0) runStart = x;
          if (x + 1 - runStart > bestEnd - bestStart) {
            bestStart = runStart;
            bestEnd = x + 1;
          }
        } else {
          runStart = -1;
        }
      }
      c.fullRuns[static_cast<std::size_t>(y)] = {bestStart, bestEnd};
      std::fill(row, row + box.width(), 0u);
    }
    c.usable = readable;
    kept.holds(c);
    found->coverage = std::move(c);
  }
  const Coverage& c = *found->coverage;
  if (!c.usable) return false;
  // Each pixel takes the colour at its coverage with the painter's own
  // source-over; the pixels covered whole, as a hard fill lays them.
  const int w = c.box.width();
  for (int y = 0; y < c.box.height(); ++y) {
    std::uint32_t* px = target->pixels + static_cast<qsizetype>(c.box.top() + y) * target->stride + c.box.left();
    const std::uint8_t* cover = c.cover.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    const auto [runStart, runEnd] = c.fullRuns[static_cast<std::size_t>(y)];
    const auto blendOne = [&](int x) {
      const std::uint32_t a = cover[x];
      if (a == 0) return;
      const std::uint32_t s = a == 255 ? colour : byteMul(colour, a);
      px[x] = s + byteMul(px[x], 255 - (s >> 24));
    };
    for (int x = 0; x < runStart; ++x) blendOne(x);
    if (runEnd > runStart) blendSolidSpan(px + runStart, runEnd - runStart, colour);
    for (int x = std::max(runEnd, runStart); x < w; ++x) blendOne(x);
  }
  return true;
}

}  // namespace quill::engine
