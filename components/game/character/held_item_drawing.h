#pragma once
// What a figure's hand holds, drawn on the figure as the hero's own are: the
// item's sheet art (its icon when it has none), an infused wand's glow
// behind it, a unique weapon's crackle and an enhanced weapon's glow over it.
#include <cstdint>
#include <optional>

#include "components/game/effects/floating_texts.h"
#include "engine/rendering/canvas.h"

namespace quill::client {

struct HeldItemLook {
  std::int64_t itemClassId = 0;
  bool unique = false;
  std::int64_t enhanceLevel = 0;
  std::optional<DamageElement> wandElement;
};

struct HeldItemDrawing {
  // `origin` is the body frame's top-left corner, `mirror` a left-facing
  // body. Returns false while the item's picture is still loading (it is
  // asked for then) and nothing is drawn. The crackling of a unique weapon
  // runs on `clockSeconds`, the enhancement glow on `glowPhase`.
  static bool paint(engine::Canvas& canvas, engine::Vector2 origin, bool mirror, int frame, const HeldItemLook& look,
                    bool secondHand, double clockSeconds, double glowPhase);
  // How fast the enhancement glow of worn and held gear runs, in phase a
  // second: a shimmer sweeps across a piece every few seconds.
  static constexpr double kGlowPhasePerSecond = 5.5;
};

}  // namespace quill::client
