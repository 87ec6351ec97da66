#pragma once
// A point of a size box given as fractions of its width and height.
#include <cstddef>
#include <string>

#include "engine/math/vector2.h"

namespace quill::engine {

struct Anchor {
  double x = 0;
  double y = 0;

  static const Anchor topLeft;
  static const Anchor topCenter;
  static const Anchor topRight;
  static const Anchor centerLeft;
  static const Anchor center;
  static const Anchor centerRight;
  static const Anchor bottomLeft;
  static const Anchor bottomCenter;
  static const Anchor bottomRight;

  [[nodiscard]] Vector2 toVector2() const { return {x, y}; }
  [[nodiscard]] bool operator==(const Anchor&) const = default;
  [[nodiscard]] std::size_t hash() const;
  // The constant's name ("center"), or "Anchor(x, y)" for any other value.
  [[nodiscard]] std::string toString() const;
};

inline constexpr Anchor Anchor::topLeft{0, 0};
inline constexpr Anchor Anchor::topCenter{0.5, 0};
inline constexpr Anchor Anchor::topRight{1, 0};
inline constexpr Anchor Anchor::centerLeft{0, 0.5};
inline constexpr Anchor Anchor::center{0.5, 0.5};
inline constexpr Anchor Anchor::centerRight{1, 0.5};
inline constexpr Anchor Anchor::bottomLeft{0, 1};
inline constexpr Anchor Anchor::bottomCenter{0.5, 1};
inline constexpr Anchor Anchor::bottomRight{1, 1};

}  // namespace quill::engine
