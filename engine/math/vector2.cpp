/*
 * Carries out vector, rectangle and matrix arithmetic in doubles; vector results are rounded to
 * float when stored.
 */
#include "engine/math/vector2.h"

#include <algorithm>
#include <sstream>

namespace quill::engine {

void Vector2::scaleTo(double len) {
  const double current = length();
  if (current == 0) return;
  // The sign of len is dropped: (3,4) scaled to -10 gets k = 2 and becomes (6,8).
  const double k = std::abs(len) / current;
  *this = {x * k, y * k};
}

void Vector2::translate(double a, double b) {
  *this = {x + a, y + b};
}

void Vector2::rotate(double angle, std::optional<Vector2> center) {
  if (angle == 0) return;
  // Turning the zero vector about the origin is the zero vector; about any other
  // centre it moves, so the shortcut is taken only without a centre.
  if (!center && isZero()) return;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  const double cx = center ? center->x : 0.0;
  const double cy = center ? center->y : 0.0;
  // Works on the offset from the centre and adds the centre back: (2,1) turned a quarter about
  // (1,1) has offset (1,0), which becomes (0,1) and ends at (1,2).
  const double dx = x - cx;
  const double dy = y - cy;
  *this = {c * dx - s * dy + cx, s * dx + c * dy + cy};
}

std::string Vector2::toStringWithMaxPrecision() const {
  auto cut = [](float v) { return std::trunc(static_cast<double>(v) * 10000.0) / 10000.0; };
  std::ostringstream out;
  out << "Vector2(" << cut(x) << ", " << cut(y) << ")";
  return out.str();
}

std::string toString(Vector2 v) {
  std::ostringstream out;
  out << '[' << v.x << ',' << v.y << ']';
  return out.str();
}

Rect Rect::fromPoints(Vector2 a, Vector2 b) {
  return {std::min<double>(a.x, b.x), std::min<double>(a.y, b.y), std::max<double>(a.x, b.x),
          std::max<double>(a.y, b.y)};
}

Rect Rect::expandToInclude(const Rect& o) const {
  return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
}

std::string toString(const Rect& r) {
  std::ostringstream out;
  out << "Rect.fromLTRB(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
  return out.str();
}

Affine Affine::rotation(double radians) {
  const double c = std::cos(radians);
  const double s = std::sin(radians);
  return {c, s, -s, c, 0, 0};
}

Affine Affine::operator*(const Affine& o) const {
  // The translation of o passes through this matrix's linear part: scaling by 2 times a move of 3
  // in x gives m12 = 6.
  return {m0 * o.m0 + m4 * o.m1, m1 * o.m0 + m5 * o.m1,         m0 * o.m4 + m4 * o.m5,
          m1 * o.m4 + m5 * o.m5, m0 * o.m12 + m4 * o.m13 + m12, m1 * o.m12 + m5 * o.m13 + m13};
}

double toNormalizedAngle(double angle) {
  constexpr double pi = 3.14159265358979323846;
  if (angle >= -pi && angle <= pi) return angle;
  // fmod keeps the sign of the angle: -4 becomes about 2.28 once a full turn is added, and 4
  // becomes about -2.28 in the last step.
  double r = std::fmod(angle, 2 * pi);
  if (r < 0) r += 2 * pi;
  return r > pi ? r - 2 * pi : r;
}

}  // namespace quill::engine
