#pragma once
// Where an arriving body lands: beside an aimed tile after a leap, or beside a
// stair after a stair hop. The caller's predicate says which tiles can take
// the body; the world's predicate counts occupants too, so no arrival takes
// a tile someone already stands on.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "sim/map/stair_tiles.h"
#include "sim/map/tile_key.h"

namespace quill::sim {

using StandablePredicate = std::function<bool(std::int64_t x, std::int64_t y)>;

[[nodiscard]] std::optional<TileXY> leapLandingTile(const StandablePredicate& isStandable, std::int64_t fromX,
                                                    std::int64_t fromY, std::int64_t aimX, std::int64_t aimY);
[[nodiscard]] std::optional<TileXY> resolvePaidLeapLanding(const StandablePredicate& isStandable, std::int64_t fromX,
                                                           std::int64_t fromY, std::optional<TileXY> requested,
                                                           std::int64_t aimX, std::int64_t aimY);
[[nodiscard]] bool isChebyshevAdjacent(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) noexcept;

class LeapArcMotion {
 public:
  [[nodiscard]] static double progress(double elapsedSeconds) noexcept;
  [[nodiscard]] static double hopProgress(double elapsedSeconds) noexcept;
};

class GroundSlamPresentation {
 public:
  // The frame step a ground slam hop advances by: at most 0.14 s, so the
  // 0.28 s hop always spans two frames; a negative or broken step is none.
  [[nodiscard]] static double cappedTickDt(double dt) noexcept;
};

// The arrival side, the four orthogonals N E S W, the diagonals NE SE SW NW;
// the stair tile itself when none is standable.
[[nodiscard]] TileXY stairAdjacentLanding(const StandablePredicate& isStandable, std::int64_t stairX,
                                          std::int64_t stairY, StairFacing arrival = StairFacing::east);
// The same order, but none when no candidate (the stair included) is standable.
[[nodiscard]] std::optional<TileXY> stairAdjacentFreeLanding(const StandablePredicate& isStandable, std::int64_t stairX,
                                                             std::int64_t stairY, StairFacing arrival);

[[nodiscard]] TileXY fitStairPadCenter(std::int64_t x, std::int64_t y, std::int64_t mapSize);

}  // namespace quill::sim
