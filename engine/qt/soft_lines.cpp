/*
 * Fills small polygons with soft edges by exact area: each edge writes signed changes of cover
 * into a grid of doubles, and a running sum along each row turns them into cover for blending
 * source-over. A thick line becomes such a polygon through band, whose four corners suit fill.
 * fill checks the points, sizes the grid to their bounds, adds each side with addEdge and then
 * paints with lay. The grid is kept between fills and has to be all zero when one starts; lay
 * restores that as it reads, so edges once added must be followed by lay.
 */
#include "engine/qt/soft_lines.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/qt/pixel_math.h"

namespace quill::engine {
namespace {

// The share of the width between `lo` and `hi` an edge crossing a row
// leaves to the left of x, summed from far left to x: the integral the
// cover of a whole cell is the difference of.
double softLineLeftArea(double x, double lo, double hi) {
  if (x <= lo) return 0;
  // Reached only when lo < x < hi, so the divisor is never zero; for lo 0 and hi 2, x = 1 gives
  // 1/4.
  if (x < hi) return (x - lo) * (x - lo) / (2 * (hi - lo));
  return (hi - lo) / 2 + (x - hi);
}

// The limit on size also keeps the later casts of floor and ceil within an int.
bool softLineFinite(QPointF p) {
  return std::isfinite(p.x()) && std::isfinite(p.y()) && std::fabs(p.x()) < 1e7 && std::fabs(p.y()) < 1e7;
}

}  // namespace

bool SoftLiner::band(QPointF a, QPointF b, double width, QPointF (&corners)[4]) {
  if (!softLineFinite(a) || !softLineFinite(b) || !std::isfinite(width) || !(width > 0) || width > 1e6) return false;
  const QPointF d = b - a;
  const double length = std::hypot(d.x(), d.y());
  if (!(length > 1e-9)) return false;
  // Half the width long, so the band also reaches half a width past both ends: (0,0) to (10,0) at
  // width 2 gives x from -1 to 11 and y from -1 to 1.
  const QPointF along = d * (width / 2 / length);
  const QPointF across(-along.y(), along.x());
  corners[0] = a - along + across;
  corners[1] = b + along + across;
  corners[2] = b + along - across;
  corners[3] = a - along - across;
  return true;
}

bool SoftLiner::fits(const QPointF* points, int count) {
  if (count < 3 || count > kMostPoints) return false;
  double minX = points[0].x();
  double maxX = minX;
  double minY = points[0].y();
  double maxY = minY;
  for (int i = 0; i < count; ++i) {
    if (!softLineFinite(points[i])) return false;
    minX = std::min(minX, points[i].x());
    maxX = std::max(maxX, points[i].x());
    minY = std::min(minY, points[i].y());
    maxY = std::max(maxY, points[i].y());
  }
  // Bounds the grid that fill allocates, whatever the clip.
  return maxX - minX <= kLargestSide && maxY - minY <= kLargestSide;
}

void SoftLiner::fill(const HardFillTarget& target, const QPointF* points, int count, std::uint32_t premultiplied) {
  if (!fits(points, count) || target.pixels == nullptr || target.clip.isEmpty() || (premultiplied >> 24) == 0) return;
  double minX = points[0].x();
  double maxX = minX;
  double minY = points[0].y();
  double maxY = minY;
  for (int i = 0; i < count; ++i) {
    minX = std::min(minX, points[i].x());
    maxX = std::max(maxX, points[i].x());
    minY = std::min(minY, points[i].y());
    maxY = std::max(maxY, points[i].y());
  }
  const QRect clip = target.clip;
  if (maxX <= clip.left() || minX >= clip.right() + 1 || maxY <= clip.top() || minY >= clip.bottom() + 1) return;
  _left = static_cast<int>(std::floor(minX));
  _top = static_cast<int>(std::floor(minY));
  // Two spare columns: an edge on the right bound starts in column _w - 2 and still writes to the
  // one after it. For x from 2.3 to 5.6, _left is 2, _w is 6 and the last write lands in column 5.
  _w = static_cast<int>(std::ceil(maxX)) - _left + 2;
  _h = static_cast<int>(std::ceil(maxY)) - _top;
  if (_h <= 0) return;
  const auto cells = static_cast<std::size_t>(_w) * static_cast<std::size_t>(_h);
  // Only ever grows, and new cells come in as zero like the old ones.
  if (_cells.size() < cells) _cells.resize(cells, 0.0);
  const QPointF origin(_left, _top);
  for (int i = 0; i < count; ++i) addEdge(points[i] - origin, points[(i + 1) % count] - origin);
  lay(target, premultiplied);
}

void SoftLiner::addEdge(QPointF p0, QPointF p1) {
  // A level edge changes no row's cover, and would divide by zero below.
  if (p0.y() == p1.y()) return;
  // Down the rows; an edge going up takes away what one going down adds.
  double dir = 1;
  if (p0.y() > p1.y()) {
    std::swap(p0, p1);
    dir = -1;
  }
  const double dxdy = (p1.x() - p0.x()) / (p1.y() - p0.y());
  const int first = std::max(0, static_cast<int>(std::floor(p0.y())));
  const int last = std::min(_h, static_cast<int>(std::ceil(p1.y())));
  const double rightmost = _w - 2;
  for (int y = first; y < last; ++y) {
    const double ya = std::max<double>(y, p0.y());
    const double yb = std::min<double>(y + 1, p1.y());
    if (!(yb > ya)) continue;
    const double xa = p0.x() + (ya - p0.y()) * dxdy;
    const double xb = p0.x() + (yb - p0.y()) * dxdy;
    // Each pixel right of the edge is covered for the part of the row the
    // edge spans; the pixels it passes through for the part right of it.
    const double share = (yb - ya) * dir;
    // Rounding may push a crossing slightly outside the bounds; the clamp keeps the writes inside
    // the row.
    const double lo = std::clamp(std::min(xa, xb), 0.0, rightmost);
    const double hi = std::clamp(std::max(xa, xb), 0.0, rightmost);
    double* row = _cells.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(_w);
    const int start = static_cast<int>(std::floor(lo));
    // Within a single column the mean crossing gives the exact area: from 3.25 to 3.75 with share
    // 1, columns 3 and 4 each get 0.5.
    if (hi - lo < 1e-9 || std::ceil(hi) <= start + 1) {
      const double middle = (lo + hi) / 2 - start;
      row[start] += share * (1 - middle);
      row[start + 1] += share * middle;
      continue;
    }
    // The running sums take the change of cover from one pixel to the next.
    const int end = static_cast<int>(std::ceil(hi));
    double before = 0;
    for (int x = start; x <= end; ++x) {
      const double cover = softLineLeftArea(x + 1, lo, hi) - softLineLeftArea(x, lo, hi);
      // For lo 0.5, hi 2.5 and share 1 the covers are 0.0625, 0.5, 0.9375 and 1, stored as 0.0625,
      // 0.4375, 0.4375 and 0.0625.
      row[x] += share * (cover - before);
      before = cover;
    }
  }
}

void SoftLiner::lay(const HardFillTarget& target, std::uint32_t premultiplied) {
  const QRect clip = target.clip;
  for (int y = 0; y < _h; ++y) {
    double* row = _cells.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(_w);
    const int at = _top + y;
    if (at < clip.top() || at > clip.bottom()) {
      // Not painted, but still cleared for the next fill.
      std::fill(row, row + _w, 0.0);
      continue;
    }
    std::uint32_t* px = target.pixels + static_cast<qsizetype>(at) * target.stride;
    double sum = 0;
    for (int i = 0; i < _w; ++i) {
      sum += row[i];
      row[i] = 0;
      const int x = _left + i;
      // Tested only after summing and clearing, since cells left of the clip carry cover into it.
      if (x < clip.left() || x > clip.right()) continue;
      // The sign depends on which way round the points run, so either order fills alike; overlaps
      // are capped at full cover.
      const double cover = std::min(std::fabs(sum), 1.0);
      const auto alpha = static_cast<std::uint32_t>(std::lround(cover * 255));
      if (alpha == 0) continue;
      const std::uint32_t s = alpha == 255 ? premultiplied : byteMul(premultiplied, alpha);
      px[x] = s + byteMul(px[x], 255 - (s >> 24));
    }
  }
}

}  // namespace quill::engine
