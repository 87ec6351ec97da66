/*
 * Turns a rounded rectangle of tiles into a closed band of glyphs and tells whether a monster may
 * stand on a tile or be thrown between two. insideShape judges tile centres, build classifies the
 * whole rectangle from it, and builtFor keeps that grid per ring, so at and cells only read it.
 * The blocking checks go through at, while perimeter and pointAt work from the ring's dimensions
 * and never touch the grid.
 */
#include "sim/npc/ward_glyphs.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace quill::sim {
namespace {

constexpr double kPi = 3.141592653589793;

struct Built {
  std::vector<std::uint8_t> grid;
  std::vector<std::pair<std::int64_t, std::int64_t>> cells;
};

Built build(const WardRing& ring) {
  Built b;
  const std::int64_t w = ring.width();
  const std::int64_t h = ring.height();
  b.grid.assign(static_cast<std::size_t>(w * h), 0);
  const auto inShape = [&](std::int64_t x, std::int64_t y) {
    return x >= ring.left && x <= ring.right && y >= ring.top && y <= ring.bottom &&
           ring.insideShape(static_cast<double>(x) + 0.5, static_cast<double>(y) + 0.5);
  };
  for (std::int64_t y = ring.top; y <= ring.bottom; ++y) {
    for (std::int64_t x = ring.left; x <= ring.right; ++x) {
      if (!inShape(x, y)) continue;
      bool edge = false;
      // A shape tile with a neighbour outside the shape, diagonals included, becomes a glyph. An
      // inside tile therefore never touches an outside one, not even corner to corner.
      for (int dy = -1; dy <= 1 && !edge; ++dy) {
        for (int dx = -1; dx <= 1 && !edge; ++dx) edge = !inShape(x + dx, y + dy);
      }
      b.grid[static_cast<std::size_t>((y - ring.top) * w + (x - ring.left))] = edge ? 2 : 1;
      if (edge) b.cells.emplace_back(x, y);
    }
  }
  return b;
}

const Built& builtFor(const WardRing& ring) {
  // The rings are the fixed ones of `all`, so their addresses are their keys.
  static std::mutex mutex;
  // A std::map does not move its entries and none is erased here, so the returned reference stays
  // valid after the lock is released. A ring must not change after its first lookup, because its
  // grid is not built again.
  static std::map<const WardRing*, Built> built;
  const std::lock_guard lock(mutex);
  auto it = built.find(&ring);
  if (it == built.end()) it = built.emplace(&ring, build(ring)).first;
  return it->second;
}

}  // namespace

bool WardRing::insideShape(double px, double py) const {
  const double l = static_cast<double>(left);
  const double t = static_cast<double>(top);
  const double r = static_cast<double>(right) + 1;
  const double b = static_cast<double>(bottom) + 1;
  const double rad = static_cast<double>(radius);
  if (px < l || px > r || py < t || py > b) return false;
  // The nearest point of the rectangle shrunk by the radius. With left 134, top 84 and radius 5,
  // tile (134, 84) measures 4.5 both ways to (139, 89); 40.5 exceeds 25, so the corner is cut.
  // Tile (135, 85) gives 24.5 and belongs to the shape.
  const double cx = std::clamp(px, l + rad, r - rad);
  const double cy = std::clamp(py, t + rad, b - rad);
  return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= rad * rad;
}

int WardRing::at(std::int64_t x, std::int64_t y) const {
  if (x < left || x > right || y < top || y > bottom) return 0;
  return builtFor(*this).grid[static_cast<std::size_t>((y - top) * width() + (x - left))];
}

const std::vector<std::pair<std::int64_t, std::int64_t>>& WardRing::cells() const {
  return builtFor(*this).cells;
}

double WardRing::perimeter() const {
  const double straightX = static_cast<double>(width() - 2 * radius);
  const double straightY = static_cast<double>(height() - 2 * radius);
  // The centre line runs half a tile inside the border, hence the radius less 0.5. A 43 by 43 ring
  // of radius 5 has four straights of 33 and about 28.27 of arc, 160.27 in all.
  return 2 * straightX + 2 * straightY + 4 * (kPi / 2) * (static_cast<double>(radius) - 0.5);
}

std::pair<double, double> WardRing::pointAt(double s) const {
  const double per = perimeter();
  if (!std::isfinite(s) || !(per > 0)) s = 0;
  s = std::fmod(s, per);
  // fmod keeps the sign, so -1 becomes one tile short of a full lap.
  if (s < 0) s += per;
  const double arc = static_cast<double>(radius) - 0.5;
  const double arcLen = kPi / 2 * arc;
  const double x0 = static_cast<double>(left + radius);
  const double x1 = static_cast<double>(right + 1 - radius);
  const double y0 = static_cast<double>(top + radius);
  const double y1 = static_cast<double>(bottom + 1 - radius);
  const double sx = x1 - x0;
  const double sy = y1 - y0;
  const auto onArc = [&](double cx, double cy, double angle) {
    return std::pair<double, double>(cx + arc * std::cos(angle), cy + arc * std::sin(angle));
  };
  // The walk starts after the top left corner and goes right, down, left and up, taking each
  // piece's length off `s`. The last arc has no test, so a rounding remainder still lands on it,
  // next to the start.
  if (s < sx) return {x0 + s, static_cast<double>(top) + 0.5};
  s -= sx;
  if (s < arcLen) return onArc(x1, y0, -kPi / 2 + s / arc);
  s -= arcLen;
  if (s < sy) return {static_cast<double>(right) + 0.5, y0 + s};
  s -= sy;
  if (s < arcLen) return onArc(x1, y1, s / arc);
  s -= arcLen;
  if (s < sx) return {x1 - s, static_cast<double>(bottom) + 0.5};
  s -= sx;
  if (s < arcLen) return onArc(x0, y1, kPi / 2 + s / arc);
  s -= arcLen;
  if (s < sy) return {static_cast<double>(left) + 0.5, y1 - s};
  s -= sy;
  return onArc(x0, y0, kPi + s / arc);
}

const std::vector<WardRing>& WardGlyphs::all() {
  // Lanternfall's ring on the haunted land's surface floor.
  static const std::vector<WardRing> rings{
      WardRing{.floorId = 400, .left = 134, .top = 84, .right = 176, .bottom = 126, .radius = 5}};
  return rings;
}

// The pointers lead into the static list of `all`, so they outlive the returned vector.
std::vector<const WardRing*> WardGlyphs::onFloor(std::int64_t floorId) {
  std::vector<const WardRing*> out;
  for (const WardRing& r : all()) {
    if (r.floorId == floorId) out.push_back(&r);
  }
  return out;
}

bool WardGlyphs::blocksMonster(std::int64_t floorId, std::int64_t x, std::int64_t y) {
  for (const WardRing& r : all()) {
    if (r.floorId == floorId && r.at(x, y) == 2) return true;
  }
  return false;
}

bool WardGlyphs::blocksMonsterJump(std::int64_t floorId, std::int64_t fromX, std::int64_t fromY, std::int64_t toX,
                                   std::int64_t toY) {
  // Only the two end tiles count, not the path. A monster already on a glyph may be moved outside
  // (2 to 0) but not inside (2 to 1).
  for (const WardRing& r : all()) {
    if (r.floorId != floorId) continue;
    const int to = r.at(toX, toY);
    if (to == 2) return true;
    // A jump may not carry a monster over the band, into the ring or out of it.
    if ((r.at(fromX, fromY) == 1) != (to == 1)) return true;
  }
  return false;
}

}  // namespace quill::sim
