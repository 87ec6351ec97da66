/*
 * Moves a projectile one step along the line to its target, by plain arithmetic when there is no
 * obstacles layer and through the simulation's ray stepping when there is one.
 */
#include "components/game/map/projectile_collision.h"

#include <algorithm>
#include <cmath>

#include "components/game/map/map_layer.h"
#include "sim/spells/projectile_geometry.h"

namespace quill::client {

std::optional<engine::Vector2> ProjectileCollision::stepToward(engine::Vector2 target, const MapLayer* obstacles,
                                                               engine::Vector2 current, double stepLength) {
  const double dx = target.x - current.x;
  const double dy = target.y - current.y;
  const double length = std::hypot(dx, dy);
  // Keeps the divisions by the length below away from zero.
  if (length < 0.001) return current;
  if (obstacles == nullptr) {
    // The step never overshoots: from (0,0) to (3,4) with a step of 10 the length is 5, so the
    // move is 5 and ends on the target.
    const double move = std::min(stepLength, length);
    return engine::Vector2(current.x + dx / length * move, current.y + dy / length * move);
  }
  const auto blocks = [obstacles](std::int64_t x, std::int64_t y) { return obstacles->blocksProjectileRay(x, y); };
  const std::optional<sim::WorldPoint> next =
      sim::stepTowardClear(sim::TileTest::of(blocks), sim::WorldPoint{target.x, target.y},
                           sim::WorldPoint{current.x, current.y}, stepLength);
  if (!next) return std::nullopt;
  return engine::Vector2(next->x, next->y);
}

}  // namespace quill::client
