#pragma once

// The small painting helpers the atmosphere layers' files share.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "engine/rendering/canvas.h"

namespace quill::client::atmosphere_paint {

inline constexpr double kPi = 3.141592653589793;

inline engine::Paint fill(std::uint32_t argb, double opacity, engine::BlendMode mode = engine::BlendMode::srcOver) {
  engine::Paint p;
  p.color = engine::Color::fromArgb32(argb).withAlpha(std::clamp(opacity, 0.0, 1.0));
  p.blendMode = mode;
  p.isAntiAlias = false;
  return p;
}

inline std::array<std::int32_t, 4> tileWindow(const engine::Rect& view, std::int32_t margin) {
  return {static_cast<std::int32_t>(std::floor(view.left / 16)) - margin,
          static_cast<std::int32_t>(std::floor(view.top / 16)) - margin,
          static_cast<std::int32_t>(std::ceil(view.right / 16)) + margin,
          static_cast<std::int32_t>(std::ceil(view.bottom / 16)) + margin};
}

// Whether a solid wash over the view moves any pixel by at least half a level.
inline bool changesPixels(const engine::Paint& p) {
  const engine::Color& c = p.color;
  const double a = c.a;
  switch (p.blendMode) {
    case engine::BlendMode::plus:
      return a * 255 * std::max({c.r, c.g, c.b}) >= 0.5;
    case engine::BlendMode::multiply:
      return a * 255 * (1 - std::min({c.r, c.g, c.b})) >= 0.5;
    default:
      return a * 255 >= 0.5;
  }
}

}  // namespace quill::client::atmosphere_paint
