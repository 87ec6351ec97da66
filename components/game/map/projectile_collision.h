#pragma once
// One step of a flying projectile toward its target, stopped by the tiles
// and walls that block projectile rays.
#include <optional>

#include "engine/math/vector2.h"

namespace quill::client {

class MapLayer;

namespace ProjectileCollision {
// The next position, the current one itself when the target is reached
// (within 0.001 pixels), or none when a blocking tile or wall stops it.
[[nodiscard]] std::optional<engine::Vector2> stepToward(engine::Vector2 target, const MapLayer* obstacles,
                                                        engine::Vector2 current, double stepLength);
}  // namespace ProjectileCollision

}  // namespace quill::client
