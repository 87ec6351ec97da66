#pragma once
// Two-component vectors of single-precision floats, toolkit rectangles and the
// affine part of the engine's column-major 4x4 matrices. Arithmetic runs in
// double precision and is stored back into the float components, so a chain of
// operations rounds once per step as the engine's transforms expect.
#include <array>
#include <cmath>
#include <optional>
#include <string>

namespace quill::engine {

struct Vector2 {
  float x = 0;
  float y = 0;

  constexpr Vector2() = default;
  constexpr Vector2(double ax, double ay) : x(static_cast<float>(ax)), y(static_cast<float>(ay)) {}

  [[nodiscard]] static constexpr Vector2 zero() { return {}; }
  [[nodiscard]] static constexpr Vector2 all(double v) { return {v, v}; }
  // `fromInts`
  [[nodiscard]] static constexpr Vector2 fromInts(int a, int b) {
    return {static_cast<double>(a), static_cast<double>(b)};
  }

  [[nodiscard]] double length() const { return std::hypot(static_cast<double>(x), static_cast<double>(y)); }
  [[nodiscard]] bool isZero() const { return x == 0 && y == 0; }
  [[nodiscard]] double dot(Vector2 o) const { return static_cast<double>(x) * o.x + static_cast<double>(y) * o.y; }
  [[nodiscard]] double distanceTo(Vector2 o) const { return (o - *this).length(); }

  // Scales in place to length |len|; a zero vector stays zero.
  void scaleTo(double len);
  void translate(double a, double b);
  // Turns in place by `angle` radians, about `center` when one is given.
  void rotate(double angle, std::optional<Vector2> center = std::nullopt);

  [[nodiscard]] Vector2 operator+(Vector2 o) const {
    return {static_cast<double>(x) + o.x, static_cast<double>(y) + o.y};
  }
  [[nodiscard]] Vector2 operator-(Vector2 o) const {
    return {static_cast<double>(x) - o.x, static_cast<double>(y) - o.y};
  }
  [[nodiscard]] Vector2 operator-() const { return {-static_cast<double>(x), -static_cast<double>(y)}; }
  [[nodiscard]] Vector2 operator*(double k) const { return {x * k, y * k}; }
  [[nodiscard]] Vector2 operator/(double k) const { return {x / k, y / k}; }
  // Component by component.
  [[nodiscard]] Vector2 operator*(Vector2 o) const {
    return {static_cast<double>(x) * o.x, static_cast<double>(y) * o.y};
  }
  Vector2& operator+=(Vector2 o) { return *this = *this + o; }
  Vector2& operator-=(Vector2 o) { return *this = *this - o; }
  Vector2& operator*=(double k) { return *this = *this * k; }
  [[nodiscard]] bool operator==(const Vector2&) const = default;

  // "Vector2(x, y)" with each component cut toward zero to four decimals.
  [[nodiscard]] std::string toStringWithMaxPrecision() const;
};

[[nodiscard]] std::string toString(Vector2 v);

// An angle within -pi to pi (both ends kept as they are); others are folded
// into that range.
[[nodiscard]] double toNormalizedAngle(double angle);

// The toolkit's rectangle: left, top, right, bottom in doubles.
struct Rect {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;

  [[nodiscard]] static constexpr Rect fromLTRB(double l, double t, double r, double b) { return {l, t, r, b}; }
  [[nodiscard]] static constexpr Rect fromLTWH(double l, double t, double w, double h) { return {l, t, l + w, t + h}; }
  // The rectangle spanned by two corners, whichever way round they are.
  [[nodiscard]] static Rect fromPoints(Vector2 a, Vector2 b);

  [[nodiscard]] constexpr double width() const { return right - left; }
  [[nodiscard]] constexpr double height() const { return bottom - top; }
  [[nodiscard]] constexpr bool isEmpty() const { return !(left < right && top < bottom); }
  [[nodiscard]] Rect expandToInclude(const Rect& o) const;
  [[nodiscard]] bool overlaps(const Rect& o) const {
    return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
  [[nodiscard]] bool contains(Vector2 p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  [[nodiscard]] Rect shift(double dx, double dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  [[nodiscard]] Vector2 topLeft() const { return {left, top}; }
  [[nodiscard]] Vector2 bottomRight() const { return {right, bottom}; }
  // `toVector2` of a rectangle: its size.
  [[nodiscard]] Vector2 toVector2() const { return {width(), height()}; }
  [[nodiscard]] bool operator==(const Rect&) const = default;
};

[[nodiscard]] std::string toString(const Rect& r);

// `toRect` of a vector: (0, 0) to (x, y).
[[nodiscard]] inline Rect toRect(Vector2 v) {
  return {0, 0, v.x, v.y};
}
// `toPositionedRect`: the vector as the top-left corner of a box of `size`.
[[nodiscard]] inline Rect toPositionedRect(Vector2 position, Vector2 size) {
  return {position.x, position.y, static_cast<double>(position.x) + size.x, static_cast<double>(position.y) + size.y};
}

// The six entries of a column-major 4x4 matrix that a 2D transform writes
// (0, 1, 4, 5, 12 and 13): x' = m0·x + m4·y + m12, y' = m1·x + m5·y + m13.
struct Affine {
  double m0 = 1;
  double m1 = 0;
  double m4 = 0;
  double m5 = 1;
  double m12 = 0;
  double m13 = 0;

  [[nodiscard]] static constexpr Affine identity() { return {}; }
  [[nodiscard]] static constexpr Affine translation(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }
  [[nodiscard]] static constexpr Affine scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  [[nodiscard]] static Affine rotation(double radians);

  // this · o: `o` applies first.
  [[nodiscard]] Affine operator*(const Affine& o) const;
  [[nodiscard]] Vector2 map(Vector2 p) const { return {m0 * p.x + m4 * p.y + m12, m1 * p.x + m5 * p.y + m13}; }
  [[nodiscard]] bool isIdentity() const { return *this == Affine{}; }
  [[nodiscard]] bool operator==(const Affine&) const = default;
};

// Column-major 4x4 single-precision matrix, as the vector maths library keeps it.
using Matrix4 = std::array<float, 16>;
[[nodiscard]] constexpr Matrix4 identityMatrix4() {
  return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}
[[nodiscard]] inline Affine affineOf(const Matrix4& m) {
  return {m[0], m[1], m[4], m[5], m[12], m[13]};
}

inline constexpr double kPi = 3.14159265358979323846;

}  // namespace quill::engine
