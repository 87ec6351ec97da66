#pragma once
// A wand infused with an element glows in that element's colour: behind the
// wand in the hero's hand and behind wand icons.
#include <cstdint>

#include "components/game/creatures/creature.h"
#include "engine/math/vector2.h"

namespace quill::engine {
class Canvas;
}

namespace quill::client {

struct WandInfusion {
  // The element's glow colour (opaque) with its alpha replaced by `alpha` (0 to 1).
  [[nodiscard]] static std::uint32_t glowColor(DamageElement element, double alpha);
  // The radius of the glow in a rectangle: its shorter side times 0.92, halved.
  [[nodiscard]] static double glowRadius(const engine::Rect& rect);
  // The alpha the glow reaches at a fraction of its radius from the centre:
  // 0.65 at the centre, 0.28 half way, 0 at the rim, linear between.
  [[nodiscard]] static double glowAlphaAt(double fraction);
  // A radial glow in the rectangle, fading to nothing at its rim. The canvas
  // has no gradients: rings laid over each other make the same alphas at
  // their edges, each ring's alpha chosen so the stack composes to the
  // gradient's value there.
  static void paintGlow(engine::Canvas& canvas, const engine::Rect& rect, DamageElement element);
  static constexpr int kRings = 10;
};

}  // namespace quill::client
