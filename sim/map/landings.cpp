/*
 * Chooses landing tiles by putting a few neighbours to the caller's predicate. A leap scores every
 * standable tile around its aim and takes the best, while a stair takes the first standable one,
 * so there the order of the list is itself the rule. The timing and pad helpers only clamp
 * numbers, and nothing is remembered between calls.
 */
#include "sim/map/landings.h"

#include <algorithm>
#include <cmath>

namespace quill::sim {
namespace {

// Clockwise from north, without the aimed tile itself. The order matters, as it settles ties in
// leapLandingTile.
constexpr TileXY kLeapRing[] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
constexpr TileXY kOrthogonals[] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
constexpr TileXY kDiagonals[] = {{1, -1}, {1, 1}, {-1, 1}, {-1, -1}};

std::vector<TileXY> stairCandidates(std::int64_t x, std::int64_t y, StairFacing arrival) {
  const StairFacingInfo& info = stairFacingInfo(arrival);
  // The arrival side leads so that it wins whenever it is standable. The same tile may turn up
  // again below, which only repeats the question.
  std::vector<TileXY> out{{x + info.dx, y + info.dy}};
  for (const TileXY& d : kOrthogonals) out.push_back({x + d.x, y + d.y});
  for (const TileXY& d : kDiagonals) out.push_back({x + d.x, y + d.y});
  return out;
}

}  // namespace

std::optional<TileXY> leapLandingTile(const StandablePredicate& isStandable, std::int64_t fromX, std::int64_t fromY,
                                      std::int64_t aimX, std::int64_t aimY) {
  struct Candidate {
    TileXY tile;
    std::uint64_t chebyshev;
    double euclid;
    double bias;
  };
  std::vector<Candidate> candidates;
  const double ax = static_cast<double>(aimX - fromX);
  const double ay = static_cast<double>(aimY - fromY);
  const double len = std::hypot(ax, ay);
  for (const TileXY& d : kLeapRing) {
    const TileXY t{aimX + d.x, aimY + d.y};
    if (!isStandable(t.x, t.y)) continue;
    const double cx = static_cast<double>(t.x - fromX);
    const double cy = static_cast<double>(t.y - fromY);
    // The negated distance along the leap's direction, so a tile further forward sorts earlier. A
    // leap aimed at its own start has no direction, and the zero avoids a division by zero.
    const double bias = len == 0 ? 0.0 : -((cx * ax + cy * ay) / len);
    candidates.push_back({t, safeChebyshev(t.x, t.y, fromX, fromY), std::hypot(cx, cy), bias});
  }
  if (candidates.empty()) return std::nullopt;
  // Nearest to the start wins, and full ties keep ring order. From (0, 0) aiming at (3, 0), tile
  // (2, 0) comes first; if it is blocked, (2, 1) and (2, -1) tie on all three values and (2, 1)
  // wins.
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.chebyshev != b.chebyshev) return a.chebyshev < b.chebyshev;
    if (a.euclid != b.euclid) return a.euclid < b.euclid;
    return a.bias < b.bias;
  });
  return candidates.front().tile;
}

bool isChebyshevAdjacent(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) noexcept {
  // A tile is not adjacent to itself, so a requested landing on the aimed tile is turned down.
  return safeChebyshev(ax, ay, bx, by) == 1;
}

std::optional<TileXY> resolvePaidLeapLanding(const StandablePredicate& isStandable, std::int64_t fromX,
                                             std::int64_t fromY, std::optional<TileXY> requested, std::int64_t aimX,
                                             std::int64_t aimY) {
  // An unsuitable request is not an error; the search below picks a tile instead.
  if (requested && isStandable(requested->x, requested->y) &&
      isChebyshevAdjacent(requested->x, requested->y, aimX, aimY)) {
    return requested;
  }
  return leapLandingTile(isStandable, fromX, fromY, aimX, aimY);
}

double LeapArcMotion::progress(double elapsed) noexcept {
  return std::clamp(elapsed / 0.45, 0.0, 1.0);
}
double LeapArcMotion::hopProgress(double elapsed) noexcept {
  return std::clamp(elapsed / 0.28, 0.0, 1.0);
}

double GroundSlamPresentation::cappedTickDt(double dt) noexcept {
  // Written as a negation so that NaN, which fails every comparison, also ends as 0.
  if (!(dt > 0)) return 0;
  return std::min(dt, 0.14);
}

TileXY stairAdjacentLanding(const StandablePredicate& isStandable, std::int64_t x, std::int64_t y,
                            StairFacing arrival) {
  for (const TileXY& t : stairCandidates(x, y, arrival)) {
    if (isStandable(t.x, t.y)) return t;
  }
  return TileXY{x, y};
}

std::optional<TileXY> stairAdjacentFreeLanding(const StandablePredicate& isStandable, std::int64_t x, std::int64_t y,
                                               StairFacing arrival) {
  const TileXY landing = stairAdjacentLanding(isStandable, x, y, arrival);
  // The fallback stair tile comes back untested, so the result has to be asked about once more.
  if (isStandable(landing.x, landing.y)) return landing;
  return std::nullopt;
}

TileXY fitStairPadCenter(std::int64_t x, std::int64_t y, std::int64_t mapSize) {
  // Keeps 9 tiles free on each side: a size of 50 gives the range 9 to 40. On maps smaller than 19
  // the max holds hi at 9, because std::clamp needs a low bound no greater than the high one.
  const std::int64_t hi = std::max<std::int64_t>(9, mapSize - 10);
  return TileXY{std::clamp<std::int64_t>(x, 9, hi), std::clamp<std::int64_t>(y, 9, hi)};
}

}  // namespace quill::sim
