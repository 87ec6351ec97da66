#pragma once
// The small measures the spell effects' drawing shares: a fraction held to
// 0..1, a distance, a point's check, a creature's centre and a value a peer
// or a hurried caller hands over held to its range. Their names are the
// effects' own, so they stand beside other files' helpers in one unit.
#include <algorithm>
#include <cmath>

#include "components/game/creatures/creature.h"
#include "engine/math/vector2.h"

namespace quill::client {

inline double effectClamp01(double v) {
  return std::clamp(v, 0.0, 1.0);
}

inline double effectDistance(engine::Vector2 a, engine::Vector2 b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

inline bool effectFinitePoint(engine::Vector2 v) {
  return std::isfinite(v.x) && std::isfinite(v.y);
}

inline engine::Vector2 effectCentreOf(const Creature& c) {
  return c.position() + engine::Vector2(kTileSize / 2, kTileSize / 2);
}

// Seconds and sizes a peer's record or a hurried caller may hand over:
// never a negative or endless one.
inline double effectSane(double v, double lo, double hi, double fallback) {
  return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

}  // namespace quill::client
