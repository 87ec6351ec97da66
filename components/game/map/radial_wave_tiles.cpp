/*
 * Walks a ray outward from the middle of its start tile, each time crossing whichever tile border
 * lies nearer along the ray; the start tile itself is not listed.
 */
#include "components/game/map/radial_wave_tiles.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace quill::client {

std::vector<GridPosition> RadialWaveTiles::tilesAlongAngle(std::int32_t x0, std::int32_t y0, double angle) {
  std::vector<GridPosition> out;
  const double dx = std::cos(angle);
  const double dy = std::sin(angle);
  // An infinite or NaN angle has no direction and yields an empty list.
  if (!std::isfinite(dx) || !std::isfinite(dy) || (std::abs(dx) < 1e-12 && std::abs(dy) < 1e-12)) return out;
  const int stepX = dx >= 0 ? 1 : -1;
  const int stepY = dy >= 0 ? 1 : -1;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double deltaX = std::abs(dx) >= 1e-12 ? 1 / std::abs(dx) : kInf;
  const double deltaY = std::abs(dy) >= 1e-12 ? 1 / std::abs(dy) : kInf;
  // The first border is half a tile away on each axis, later ones a full tile. At angle 0 crossX
  // starts at 0.5 and crossY is infinite, so only x advances.
  double crossX = std::abs(dx) >= 1e-12 ? 0.5 / std::abs(dx) : kInf;
  double crossY = std::abs(dy) >= 1e-12 ? 0.5 / std::abs(dy) : kInf;
  const auto inRange = [&](std::int32_t x, std::int32_t y) {
    return std::max(std::abs(x - x0), std::abs(y - y0)) <= kRange;
  };
  std::int32_t x = x0;
  std::int32_t y = y0;
  constexpr double kEps = 1e-9;
  // Each step moves at least one tile out, so the range ends the walk.
  for (;;) {
    if (crossX < crossY - kEps) {
      if (!inRange(x + stepX, y)) break;
      x += stepX;
      crossX += deltaX;
    } else if (crossY < crossX - kEps) {
      if (!inRange(x, y + stepY)) break;
      y += stepY;
      crossY += deltaY;
    } else {
      // At 45 degrees from (0,0) both crossings tie at about 0.707, giving (1,0), (0,1), then
      // (1,1).
      if (inRange(x + stepX, y)) out.push_back({x + stepX, y});
      if (inRange(x, y + stepY)) out.push_back({x, y + stepY});
      if (!inRange(x + stepX, y + stepY)) break;
      x += stepX;
      y += stepY;
      crossX += deltaX;
      crossY += deltaY;
    }
    out.push_back({x, y});
  }
  return out;
}

}  // namespace quill::client
