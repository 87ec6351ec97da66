#pragma once
// The little pictures inside skill nodes, one per skill icon, drawn in code
// in a design space from -1 to 1 that the caller centres and scales.
#include <cstdint>

#include "engine/math/vector2.h"
#include "sim/progression/skill_tree.h"

namespace quill::engine {
class Canvas;
}

namespace quill::client {

// Draws `icon` centred on `centre`, `radius` pixels from the middle to the
// edge of the design space.
void paintSkillGlyph(engine::Canvas& canvas, sim::SkillIcon icon, engine::Vector2 centre, double radius,
                     std::uint32_t argb);

}  // namespace quill::client
