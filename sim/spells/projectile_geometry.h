#pragma once
// Tile geometry of shots, shared by the simulation and the client: the walk of
// the tiles a straight shot crosses, where walls stop it, a projectile's next
// step, the cone of a volley and the flight time of a projectile. Everything
// is pure: the caller passes the blocking test.
#include <cstdint>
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
// the first wall without walking the rest of the line.
class SegmentWalk {
 public:
  SegmentWalk(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1);
  // The next step, or none once the end tile was reached.
  [[nodiscard]] std::optional<SegmentStep> next();

 private:
  std::int64_t _x, _y, _x1, _y1;
  std::int64_t _stepX = 1, _stepY = 1;
  double _tMaxX = 0, _tMaxY = 0, _tDeltaX = 0, _tDeltaY = 0;
  bool _done = false;
};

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
