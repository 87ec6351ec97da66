#pragma once
// Tile geometry of shots, shared by the simulation and the client: the walk of
// the tiles a straight shot crosses, where walls stop it, a projectile's next
// step, the cone of a volley and the flight time of a projectile. Everything
// is pure: the caller passes the blocking test.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "sim/map/tile_key.h"

namespace quill::sim {

// A test over tiles without std::function on the per-shot path: a plain
// function pointer with the caller's context.
struct TileTest {
  bool (*fn)(const void* context, std::int64_t x, std::int64_t y) = nullptr;
  const void* context = nullptr;

  [[nodiscard]] bool operator()(std::int64_t x, std::int64_t y) const { return fn(context, x, y); }

  // Wraps a callable that outlives the test.
  template <class F>
  [[nodiscard]] static TileTest of(const F& f) {
    return TileTest{[](const void* c, std::int64_t x, std::int64_t y) { return (*static_cast<const F*>(c))(x, y); },
                    &f};
  }
};

// One step of a walk: the tile entered and, on a diagonal step through an
// exact corner, the tile reached by the horizontal move alone (sideA) and by
// the vertical move alone (sideB).
struct SegmentStep {
  std::optional<TileXY> sideA;
  std::optional<TileXY> sideB;
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool operator==(const SegmentStep&) const = default;
};

// The walk from one tile centre to another, one step at a time, the start
// tile excluded and the end tile included. Lazy: a blocker search stops at
// the first wall without walking the rest of the line. In the header: the
// monster step walks thousands of these lines a tick.
class SegmentWalk {
 public:
  [[gnu::always_inline]] SegmentWalk(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1)
      : _x(x0), _y(y0), _x1(x1), _y1(y1) {
    if (x0 == x1 && y0 == y1) {
      _done = true;
      return;
    }
    const double dx = static_cast<double>(x1) - static_cast<double>(x0);
    const double dy = static_cast<double>(y1) - static_cast<double>(y0);
    if (std::fabs(dx) < kTiny && std::fabs(dy) < kTiny) {
      _done = true;
      return;
    }
    _stepX = dx >= 0 ? 1 : -1;
    _stepY = dy >= 0 ? 1 : -1;
    _tDeltaX = std::fabs(dx) >= kTiny ? 1.0 / std::fabs(dx) : kInf;
    _tDeltaY = std::fabs(dy) >= kTiny ? 1.0 / std::fabs(dy) : kInf;
    _tMaxX = std::fabs(dx) >= kTiny ? 0.5 / std::fabs(dx) : _tDeltaX;
    _tMaxY = std::fabs(dy) >= kTiny ? 0.5 / std::fabs(dy) : _tDeltaY;
  }
  // The next step, or none once the end tile was reached.
  [[nodiscard, gnu::always_inline]] std::optional<SegmentStep> next() {
    if (_done || (_x == _x1 && _y == _y1)) {
      _done = true;
      return std::nullopt;
    }
    SegmentStep s;
    if (_tMaxX < _tMaxY - kCornerTolerance) {
      _x += _stepX;
      _tMaxX += _tDeltaX;
    } else if (_tMaxY < _tMaxX - kCornerTolerance) {
      _y += _stepY;
      _tMaxY += _tDeltaY;
    } else {
      s.sideA = TileXY{_x + _stepX, _y};
      s.sideB = TileXY{_x, _y + _stepY};
      _x += _stepX;
      _y += _stepY;
      _tMaxX += _tDeltaX;
      _tMaxY += _tDeltaY;
    }
    s.x = _x;
    s.y = _y;
    return s;
  }

 private:
  static constexpr double kTiny = 1e-12;
  static constexpr double kCornerTolerance = 1e-9;
  static constexpr double kInf = std::numeric_limits<double>::infinity();
  std::int64_t _x, _y, _x1, _y1;
  std::int64_t _stepX = 1, _stepY = 1;
  double _tMaxX = 0, _tMaxY = 0, _tDeltaX = 0, _tDeltaY = 0;
  bool _done = false;
};

// The blocker search over any callable test, in the header so a hot caller's
// test is inlined into the walk instead of called through a pointer per tile.
// The end tile itself never blocks, but squeezing diagonally between two
// blocking tiles does, also on the last step.
template <class Blocks>
[[nodiscard]] std::optional<TileXY> firstSegmentBlockerWith(const Blocks& blocks, std::int64_t x0, std::int64_t y0,
                                                            std::int64_t x1, std::int64_t y1) {
  SegmentWalk walk(x0, y0, x1, y1);
  while (const auto s = walk.next()) {
    if (s->sideA && s->sideB && blocks(s->sideA->x, s->sideA->y) && blocks(s->sideB->x, s->sideB->y)) return s->sideA;
    const bool last = s->x == x1 && s->y == y1;
    if (!last && blocks(s->x, s->y)) return TileXY{s->x, s->y};
  }
  return std::nullopt;
}

// The first tile that stops the shot, or none. The end tile itself never
// blocks, but squeezing diagonally between two blocking tiles does, also on
// the last step.
[[nodiscard]] std::optional<TileXY> firstSegmentBlocker(TileTest blocks, std::int64_t x0, std::int64_t y0,
                                                        std::int64_t x1, std::int64_t y1);
// The open codes of an obstacle grid: 0, -1, -2 and -3; outside the grid blocks.
[[nodiscard]] bool obstacleCodeBlocks(std::int64_t code) noexcept;
// Over a grid of rows of tile codes (row index y).
[[nodiscard]] bool lineClear(const std::vector<std::vector<std::int64_t>>& grid, std::int64_t x0, std::int64_t y0,
                             std::int64_t x1, std::int64_t y1);
// Where a projectile thrown from the first tile toward the second comes to rest.
[[nodiscard]] TileXY resolveProjectileImpactTile(TileTest blocks, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                                                 std::int64_t y1);

struct WorldPoint {
  double x = 0;
  double y = 0;
  bool operator==(const WorldPoint&) const = default;
};

// Pixels from `from` to the centre of the first blocking tile between the two
// positions, or none.
[[nodiscard]] std::optional<double> wallHitDistanceWorld(TileTest blocks, WorldPoint from, WorldPoint to);
// The next position of a projectile flying toward `target`, or none when a
// wall stops it.
[[nodiscard]] std::optional<WorldPoint> stepTowardClear(TileTest blocks, WorldPoint target, WorldPoint current,
                                                        double stepLength);

inline constexpr double kConeHalfAngleRadians = 0.96;

// Tiles ahead of the origin within `range` (Chebyshev) and within the cone's
// half angle of the unit direction; never the origin itself.
[[nodiscard]] bool isInConeSector(double dirX, double dirY, std::int64_t originX, std::int64_t originY,
                                  std::int64_t range, std::int64_t tileX, std::int64_t tileY);
// Whether any tile a world-pixel box covers lies in the cone.
[[nodiscard]] bool worldAabbOverlapsConeSector(double dirX, double dirY, std::int64_t originX, std::int64_t originY,
                                               std::int64_t range, double right, double bottom, double left,
                                               double top);

[[nodiscard]] double projectileFlightSeconds(WorldPoint from, double standOff, double speed, WorldPoint to);
// An arrow: 240 pixels a second, landing 10 pixels short of the target's centre.
[[nodiscard]] double arrowFlightSeconds(WorldPoint from, WorldPoint to);

// The tile of a world position for the shot rules: floor(pixel / 16), with
// the double saturated so a wild position cannot overflow.
[[nodiscard]] std::int64_t floorTileOf(double pixel) noexcept;

}  // namespace quill::sim
