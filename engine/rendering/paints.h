#pragma once
// The plain paints every view draws with: a solid colour, optionally faded,
// filled or stroked. Colours come as 0xAARRGGBB words.
#include <cstdint>

#include "engine/rendering/canvas.h"

namespace quill::engine {

[[nodiscard]] inline Paint fillOf(std::uint32_t argb, double alpha = 1) {
  Paint p;
  p.color = Color::fromArgb32(argb).withAlpha(alpha);
  return p;
}

[[nodiscard]] inline Paint strokeOf(std::uint32_t argb, double width, double alpha = 1) {
  Paint p = fillOf(argb, alpha);
  p.style = PaintingStyle::stroke;
  p.strokeWidth = width;
  return p;
}

}  // namespace quill::engine
