// The canvas's smoothed solid rectangles that stand where they stood: the
// coverage the painter gives each pixel, kept, and the colour laid with it.
#include <QImage>
#include <QPaintEngine>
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

// A run of pixels of one row that the rectangle covers alike.
struct CoverRun {
  int row;    // from the box's top
  int start;  // from the box's left
  int length;
  std::uint32_t cover;
};

// The coverage of the device pixels of `box` as runs of alike pixels, row by
// row, the clear ones left out: a row is mostly one run covered whole with
// a pixel of its edges either side, and an edge row one run alike all along.
struct Coverage {
  QRect box;
  std::vector<CoverRun> runs;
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
// A run this long is laid as a span; a shorter one pixel by pixel.
constexpr int kShortRun = 8;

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
    _bytes += c.runs.size() * sizeof(CoverRun);
    trim();
  }
  QImage& scratch(int w, int h) {
    if (_scratch.width() != w || _scratch.height() != h) {
      _scratch = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
      _scratch.fill(Qt::transparent);
    }
    return _scratch;
  }

 private:
  void trim() {
    // The newest stays, however large.
    while ((_bytes > kKeptRectBytes || _order.size() > kMostKeptRects) && _order.size() > 1) {
      const KeptRect& gone = _order.back();
      if (gone.coverage) _bytes -= gone.coverage->runs.size() * sizeof(CoverRun);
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
  RectKey key{rect.left, rect.top, rect.right, rect.bottom, d.m11(), d.m22(), d.dx(), d.dy(), 0, 0};
  const double l = std::min(rect.left, rect.right) * d.m11() + d.dx();
  const double r = std::max(rect.left, rect.right) * d.m11() + d.dx();
  const double t = std::min(rect.top, rect.bottom) * d.m22() + d.dy();
  const double b = std::max(rect.top, rect.bottom) * d.m22() + d.dy();
  if (!(std::fabs(l) < 1e6 && std::fabs(r) < 1e6 && std::fabs(t) < 1e6 && std::fabs(b) < 1e6)) return false;
  // Two pixels round the rectangle, which its smoothing never reaches:
  // all of it must lie where the painter may draw, so no clip of the
  // window's cuts the painter's own working of its edges. Only the picture's
  // own edges may cut it (a strip across the top of the view), and then
  // only where nothing else clips: the coverage is read from a picture of
  // the same size, which cuts it there alike.
  QRect box(QPoint(static_cast<int>(std::floor(l)) - 2, static_cast<int>(std::floor(t)) - 2),
            QPoint(static_cast<int>(std::ceil(r)) + 1, static_cast<int>(std::ceil(b)) + 1));
  QPaintEngine* engine = p.paintEngine();
  QPaintDevice* drawn = engine != nullptr ? engine->paintDevice() : nullptr;
  if (engine == nullptr || engine->type() != QPaintEngine::Raster || drawn == nullptr ||
      drawn->devType() != QInternal::Image)
    return false;
  const QRect whole = static_cast<const QImage*>(drawn)->rect();
  if (!target->clip.contains(box)) {
    if (target->clip != whole) return false;
    box &= whole;
    if (box.isEmpty()) return false;
  }
  if (static_cast<qint64>(box.width()) * box.height() > kLargestKeptRectPixels) return false;
  key.deviceWidth = whole.width();
  key.deviceHeight = whole.height();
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
    // As large as the target's picture, in its own pixels, as the transform maps.
    QImage& scratch = kept.scratch(whole.width(), whole.height());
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
    bool readable = true;
    for (int y = 0; y < box.height(); ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(scratch.scanLine(box.top() + y)) + box.left();
      for (int x = 0; x < box.width();) {
        const std::uint32_t px = row[x];
        const int a = back[px >> 24];
        // White laid over clear pixels leaves each channel as its alpha;
        // the box's own rim stays clear.
        const bool edge = (y == 0 && box.top() > whole.top()) || (x == 0 && box.left() > whole.left()) ||
                          (y == box.height() - 1 && box.bottom() < whole.bottom()) ||
                          (x == box.width() - 1 && box.right() < whole.right());
        if (a < 0 || px != (px >> 24) * 0x01010101u || (edge && px != 0)) readable = false;
        int end = x + 1;
        while (end < box.width() && row[end] == px) ++end;
        if (a > 0) c.runs.push_back(CoverRun{y, x, end - x, static_cast<std::uint32_t>(a)});
        x = end;
      }
      std::fill(row, row + box.width(), 0u);
    }
    c.usable = readable;
    kept.holds(c);
    found->coverage = std::move(c);
  }
  const Coverage& c = *found->coverage;
  if (!c.usable || !target->clip.contains(c.box)) return false;
  // Each pixel takes the colour at its coverage with the painter's own
  // source-over, a run of alike pixels at a time: the colour taken to the
  // run's coverage is laid over as a hard fill lays a colour.
  std::uint32_t* const corner = target->pixels + static_cast<qsizetype>(c.box.top()) * target->stride + c.box.left();
  for (const CoverRun& run : c.runs) {
    const std::uint32_t s = run.cover == 255 ? colour : byteMul(colour, run.cover);
    std::uint32_t* px = corner + static_cast<qsizetype>(run.row) * target->stride + run.start;
    if (run.length >= kShortRun) {
      blendSolidSpan(px, run.length, s);
      continue;
    }
    const std::uint32_t rest = 255 - (s >> 24);
    for (int i = 0; i < run.length; ++i) px[i] = s + byteMul(px[i], rest);
  }
  return true;
}

}  // namespace quill::engine
