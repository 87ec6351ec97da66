#pragma once

// The plane geometry the critters' files share.

#include <cmath>

#include "engine/math/vector2.h"

namespace quill::client::critter_geometry {

inline double lengthOf(double x, double y) {
  return std::sqrt(x * x + y * y);
}

inline engine::Vector2 centreOf(const engine::Rect& r) {
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

}  // namespace quill::client::critter_geometry
