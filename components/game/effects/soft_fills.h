#pragma once
// A radial fall-off drawn as a few hard-edged discs (the canvas has no
// gradients): each disc is laid so the stack under it reaches the
// fall-off's strength at its edge's middle, from the rim inwards.
#include <cstdint>
#include <vector>

#include "engine/rendering/canvas.h"

namespace quill::client::fxdraw {

struct RadialStop {
  double at = 0;            // 0 at the centre, 1 at the rim
  std::uint32_t rgb = 0;    // 0xRRGGBB (an alpha byte is ignored)
  double alpha = 0;         // 0 .. 1
};

// The colour and strength between the stops at `s` (0 .. 1); past the last
// stop its own.
[[nodiscard]] RadialStop radialAt(const std::vector<RadialStop>& stops, double s);

// Discs about `c` of radius `radius` down to its `steps`-th part.
void fillRadialSteps(engine::Canvas& canvas, engine::Vector2 c, double radius, const std::vector<RadialStop>& stops,
                     int steps, std::vector<engine::Vector2>& scratch);

}  // namespace quill::client::fxdraw
