/*
 * Computes where lines and segments meet. A line is held as ax + by = c; segments are first tested
 * through that form and fall back to their endpoints when the lines have no single crossing.
 */
#include "engine/geometry/line.h"

#include <cmath>
#include <sstream>

namespace quill::engine {

// The points (1, 0) and (3, 4) give 4x-2y=4. Two equal points give zeros throughout, a line that
// intersects nothing.
Line Line::fromPoints(Vector2 p1, Vector2 p2) {
  return {static_cast<double>(p2.y) - p1.y, static_cast<double>(p1.x) - p2.x,
          static_cast<double>(p2.y) * p1.x - static_cast<double>(p1.y) * p2.x};
}

std::vector<Vector2> Line::intersections(const Line& o) const {
  const double det = a * o.b - o.a * b;
  // Parallel lines and identical lines both end here with no point.
  if (det == 0) return {};
  return {Vector2((o.b * c - b * o.c) / det, (a * o.c - o.a * c) / det)};
}

std::string Line::toString() const {
  std::ostringstream out;
  out << a << "x" << (b >= 0 ? "+" : "") << b << "y=" << c;
  return out.str();
}

bool LineSegment::containsPoint(Vector2 p, double epsilon) const {
  const double dx = static_cast<double>(to.x) - from.x;
  const double dy = static_cast<double>(to.y) - from.y;
  const double px = static_cast<double>(p.x) - from.x;
  const double py = static_cast<double>(p.y) - from.y;
  // The cross product is the distance from the line times the segment's length, so epsilon bounds
  // that product and not the distance.
  const double cross = py * dx - px * dy;
  if (std::abs(cross) > epsilon) return false;
  const double dot = px * dx + py * dy;
  if (dot < 0) return false;
  return dot <= dx * dx + dy * dy;
}

std::vector<Vector2> LineSegment::intersections(const LineSegment& other) const {
  const std::vector<Vector2> points = toLine().intersections(other.toLine());
  if (!points.empty()) {
    const Vector2 p = points.front();
    if (containsPoint(p) && other.containsPoint(p)) return {p};
    return {};
  }
  std::vector<Vector2> touching;
  // Duplicates would pull the average: (0, 0)-(4, 0) and (0, 0)-(2, 0) touch at (0, 0) and (2, 0),
  // giving (1, 0), but counting the common start twice would give about (0.67, 0).
  auto addDistinct = [&](Vector2 v) {
    for (const Vector2 t : touching) {
      if (t == v) return;
    }
    touching.push_back(v);
  };
  if (other.containsPoint(from)) addDistinct(from);
  if (other.containsPoint(to)) addDistinct(to);
  if (containsPoint(other.from)) addDistinct(other.from);
  if (containsPoint(other.to)) addDistinct(other.to);
  if (touching.empty()) return {};
  double sx = 0;
  double sy = 0;
  for (const Vector2 t : touching) {
    sx += t.x;
    sy += t.y;
  }
  const double n = static_cast<double>(touching.size());
  return {Vector2(sx / n, sy / n)};
}

std::string LineSegment::toString() const {
  std::ostringstream out;
  out << '[' << engine::toString(from) << ", " << engine::toString(to) << ']';
  return out.str();
}

}  // namespace quill::engine
