/*
 * Answers what stops a straight path over the tile grid, where it stops and how long a flight
 * takes, and which tiles lie in a cone. The line tests walk the tiles from start to end and ask
 * the caller's TileTest about them. World points are in pixels, 16 to a tile, and pass through
 * floorTileOf before they meet the grid.
 */
#include "sim/spells/projectile_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "sim/core/numbers.h"

namespace quill::sim {
namespace {

// Where a step has two side tiles, both must block to stop it, even if the tile it enters is open;
// one open side lets it through.
std::optional<TileXY> stepBlocker(const SegmentStep& s, TileTest blocks, bool ownTileCounts) {
  if (s.sideA && s.sideB && blocks(s.sideA->x, s.sideA->y) && blocks(s.sideB->x, s.sideB->y)) return s.sideA;
  if (ownTileCounts && blocks(s.x, s.y)) return TileXY{s.x, s.y};
  return std::nullopt;
}

}  // namespace

std::optional<TileXY> firstSegmentBlocker(TileTest blocks, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                                          std::int64_t y1) {
  return firstSegmentBlockerWith(blocks, x0, y0, x1, y1);
}

bool obstacleCodeBlocks(std::int64_t code) noexcept {
  return !(code == 0 || code == -1 || code == -2 || code == -3);
}

bool lineClear(const std::vector<std::vector<std::int64_t>>& grid, std::int64_t x0, std::int64_t y0, std::int64_t x1,
               std::int64_t y1) {
  // A line within one tile is clear without a look at the grid, even if that tile blocks.
  if (x0 == x1 && y0 == y1) return true;
  const auto cellBlocks = [&grid](std::int64_t x, std::int64_t y) {
    // Outside the grid counts as blocked. x is checked against its own row, so rows may differ in
    // length.
    if (y < 0 || x < 0 || y >= static_cast<std::int64_t>(grid.size())) return true;
    const auto& row = grid[static_cast<std::size_t>(y)];
    if (x >= static_cast<std::int64_t>(row.size())) return true;
    return obstacleCodeBlocks(row[static_cast<std::size_t>(x)]);
  };
  return !firstSegmentBlocker(TileTest::of(cellBlocks), x0, y0, x1, y1);
}

TileXY resolveProjectileImpactTile(TileTest blocks, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                                   std::int64_t y1) {
  if (x0 == x1 && y0 == y1) return TileXY{x1, y1};
  TileXY last{x0, y0};
  SegmentWalk walk(x0, y0, x1, y1);
  while (auto s = walk.next()) {
    // The answer is the last tile before the blocker, which is the start tile when the first step
    // is stopped.
    if (stepBlocker(*s, blocks, true)) return last;
    last = TileXY{s->x, s->y};
  }
  return TileXY{x1, y1};
}

std::int64_t floorTileOf(double pixel) noexcept {
  // Floor, not truncation, so pixel -1 falls in tile -1 and not in tile 0.
  return saturatingInt(std::floor(pixel / 16.0));
}

std::optional<double> wallHitDistanceWorld(TileTest blocks, WorldPoint a, WorldPoint b) {
  if (std::hypot(b.x - a.x, b.y - a.y) < 0.001) return std::nullopt;
  const auto hit = firstSegmentBlocker(blocks, floorTileOf(a.x), floorTileOf(a.y), floorTileOf(b.x), floorTileOf(b.y));
  if (!hit) return std::nullopt;
  // Measured to the blocking tile's centre, not its edge: from (8, 8) to blocking tile (3, 0) it
  // is 48 pixels.
  const double cx = (static_cast<double>(hit->x) + 0.5) * 16.0;
  const double cy = (static_cast<double>(hit->y) + 0.5) * 16.0;
  return std::hypot(cx - a.x, cy - a.y);
}

std::optional<WorldPoint> stepTowardClear(TileTest blocks, WorldPoint target, WorldPoint p, double stepLength) {
  const double dx = target.x - p.x;
  const double dy = target.y - p.y;
  const double dist = std::hypot(dx, dy);
  if (dist < 0.001) return p;
  // Capped at the distance left, so the step never overshoots the target.
  const double step = std::min(stepLength, dist);
  const WorldPoint n{p.x + dx / dist * step, p.y + dy / dist * step};
  const std::int64_t ntx = floorTileOf(n.x), nty = floorTileOf(n.y);
  if ((ntx != floorTileOf(p.x) || nty != floorTileOf(p.y)) && blocks(ntx, nty)) return std::nullopt;
  if (const auto h = wallHitDistanceWorld(blocks, p, n); h && step >= *h) return std::nullopt;
  return n;
}

bool isInConeSector(double ux, double uy, std::int64_t ox, std::int64_t oy, std::int64_t range, std::int64_t tx,
                    std::int64_t ty) {
  const double dx = static_cast<double>(tx) - static_cast<double>(ox);
  const double dy = static_cast<double>(ty) - static_cast<double>(oy);
  if (tx == ox && ty == oy) return false;
  if (std::max(std::fabs(dx), std::fabs(dy)) > static_cast<double>(range)) return false;
  if (dx * ux + dy * uy <= 0) return false;
  const double len = std::sqrt(dx * dx + dy * dy);
  if (len < 1e-6) return false;
  // The dot product is a cosine only if (ux, uy) has length 1, so callers must pass a unit
  // direction. The tolerance keeps tiles exactly on the cone's edge.
  return (dx / len) * ux + (dy / len) * uy >= std::cos(kConeHalfAngleRadians) - 1e-9;
}

bool worldAabbOverlapsConeSector(double ux, double uy, std::int64_t ox, std::int64_t oy, std::int64_t range,
                                 double right, double bottom, double left, double top) {
  const std::int64_t x0 = floorTileOf(left);
  // The far edge is pulled in slightly, so a box from 0 to 16 covers tile 0 alone; max keeps a box
  // without width at one tile. Note that the parameters come as right, bottom, left, top.
  const std::int64_t x1 = std::max(x0, floorTileOf(right - 1e-9));
  const std::int64_t y0 = floorTileOf(top);
  const std::int64_t y1 = std::max(y0, floorTileOf(bottom - 1e-9));
  // A box is at most a few tiles; a wild box is not walked tile by tile.
  if (x1 - x0 > 64 || y1 - y0 > 64) return false;
  for (std::int64_t y = y0; y <= y1; ++y) {
    for (std::int64_t x = x0; x <= x1; ++x) {
      if (isInConeSector(ux, uy, ox, oy, range, x, y)) return true;
    }
  }
  return false;
}

double projectileFlightSeconds(WorldPoint from, double standOff, double speed, WorldPoint to) {
  if (!(speed > 0)) return 0;
  return std::max(0.0, std::hypot(to.x - from.x, to.y - from.y) - standOff) / speed;
}

double arrowFlightSeconds(WorldPoint from, WorldPoint to) {
  // An arrow over 250 pixels starts 10 pixels out and flies 240, which takes 1 second.
  return projectileFlightSeconds(from, 10.0, 240.0, to);
}

}  // namespace quill::sim
