#pragma once
// Bodies standing by water are seen mirrored in it below their feet: dim,
// blue-tinted and fading with the distance from the feet, only over water
// tiles. All reflections of a frame share one layer, so their cost does
// not grow with the number of bodies beyond their own drawing.
#include <cstdint>
#include <vector>

#include "dungeon/tile_matrix.h"
#include "engine/math/vector2.h"

namespace quill::engine {
class Canvas;
class Component;
}  // namespace quill::engine

namespace quill::client {

struct ReflectedBody {
  // The body's box in world pixels; its bottom edge is the mirror line.
  engine::Rect body;
  // Draws the body where it stands, in world coordinates.
  engine::Component* component = nullptr;
};

namespace WaterReflections {
// The water tiles under a body's mirror image: the columns one tile out on
// both sides, the rows from the feet down the body's height and one more.
[[nodiscard]] std::vector<std::pair<std::int32_t, std::int32_t>> waterTilesUnder(const engine::Rect& body,
                                                                                 const sim::TileMatrix& water);
// Draws the reflections; returns how many bodies were reflected.
int render(engine::Canvas& canvas, const std::vector<ReflectedBody>& bodies, const sim::TileMatrix* water);
}  // namespace WaterReflections

}  // namespace quill::client
