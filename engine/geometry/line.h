#pragma once
// Lines and line segments with the intersection rules of the shapes.
#include <string>
#include <vector>

#include "engine/math/vector2.h"

namespace quill::engine {

// The line a·x + b·y = c.
struct Line {
  double a = 0;
  double b = 0;
  double c = 0;

  [[nodiscard]] static Line fromPoints(Vector2 p1, Vector2 p2);
  // No point for parallel or identical lines, else the one crossing point.
  [[nodiscard]] std::vector<Vector2> intersections(const Line& other) const;
  [[nodiscard]] std::string toString() const;
};

struct LineSegment {
  Vector2 from;
  Vector2 to;

  [[nodiscard]] static LineSegment zero() { return {}; }
  [[nodiscard]] Line toLine() const { return Line::fromPoints(from, to); }
  // The tolerance applies to the cross product, so it grows with the length.
  [[nodiscard]] bool containsPoint(Vector2 p, double epsilon = 0.01) const;
  // Zero or one point; overlapping collinear segments give the average of
  // the end points that lie on the other segment.
  [[nodiscard]] std::vector<Vector2> intersections(const LineSegment& other) const;
  [[nodiscard]] std::string toString() const;
};

}  // namespace quill::engine
