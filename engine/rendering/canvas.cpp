#include "engine/rendering/canvas.h"

#include <algorithm>
#include <cmath>

namespace quill::engine {

std::uint32_t Color::toArgb32() const {
  auto channel = [](float v) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(static_cast<double>(v), 0.0, 1.0) * 255.0));
  };
  return (channel(a) << 24) | (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

}  // namespace quill::engine
