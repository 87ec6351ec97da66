#pragma once
// Shapes: positioned components whose outline is a polygon. They serve as
// hitboxes for collision detection and are not drawn.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/components/has_paint.h"
#include "engine/components/position_component.h"

namespace quill::engine {

// The line a·x + b·y = c.
struct Line {
  double a = 0;
  double b = 0;
  double c = 0;

  [[nodiscard]] static Line fromPoints(Vector2 p1, Vector2 p2);
  // None for parallel or identical lines, else the one crossing point.
  [[nodiscard]] std::vector<Vector2> intersections(const Line& other) const;
  [[nodiscard]] std::string toString() const;
};

struct LineSegment {
  Vector2 from;
  Vector2 to;

  [[nodiscard]] static LineSegment zero() { return {}; }
  [[nodiscard]] Line toLine() const { return Line::fromPoints(from, to); }
  // The tolerance bounds the cross product, not a distance, so it grows with
  // the segment's length.
  [[nodiscard]] bool containsPoint(Vector2 p, double epsilon = 0.01) const;
  // Zero or one point; collinear overlapping segments give the average of the
  // ends that lie on the other segment.
  [[nodiscard]] std::vector<Vector2> intersections(const LineSegment& other) const;
  [[nodiscard]] std::string toString() const;
};

class ShapeComponent : public PositionComponent, public HasPaint {
 public:
  using PositionComponent::PositionComponent;
};

class PolygonComponent : public ShapeComponent {
 public:
  // Without a size the polygon takes the box of its vertices.
  PolygonComponent(std::vector<Vector2> vertices, Anchor anchor = Anchor::topLeft,
                   std::optional<Vector2> size = std::nullopt);

  // The local vertices: counter-clockwise on screen, shifted so that their
  // smallest x and y are 0.
  [[nodiscard]] const std::vector<Vector2>& vertices() const { return _vertices; }
  // The new outline must have as many vertices as the polygon.
  void refreshVertices(std::vector<Vector2> vertices);

  [[nodiscard]] bool containsLocalPoint(Vector2 p) const override;
  // The world-space vertices; the list is reused and valid until the next
  // call after a change.
  const std::vector<Vector2>& globalVertices();
  // The segment from vertex i to the next one; the same object every time.
  const LineSegment& getEdge(std::size_t i, const std::vector<Vector2>& vertices);
  // The edges in world space; none while the width or height is 0.
  const std::vector<LineSegment>& possibleIntersectionVertices();

  // Crossing count along the ray towards smaller x; a point on the outline is inside.
  [[nodiscard]] static bool containsPoint(Vector2 p, const std::vector<Vector2>& vertices);
  [[nodiscard]] static bool isClockwise(const std::vector<Vector2>& vertices);

 private:
  struct GlobalKey {
    Vector2 origin;
    Vector2 size;
    Vector2 scale;
    double angle = 0;
    bool operator==(const GlobalKey&) const = default;
  };

  std::vector<Vector2> _vertices;
  std::vector<Vector2> _globalVertices;
  std::vector<LineSegment> _lineSegments;
  std::optional<GlobalKey> _globalKey;
};

class RectangleComponent : public PolygonComponent {
 public:
  explicit RectangleComponent(Vector2 size = {}, Anchor anchor = Anchor::topLeft);
  ~RectangleComponent() override;

  // Top-left, bottom-left, bottom-right, top-right around the anchor.
  [[nodiscard]] static std::vector<Vector2> sizeToVertices(Vector2 size, const Anchor& anchor);

 private:
  void _onSizeChanged();
};

// The crossing points of two shapes' outlines, distinct by value. A shape lying
// wholly inside the other, with no crossing edges, gives none.
[[nodiscard]] std::vector<Vector2> intersections(ShapeComponent& a, ShapeComponent& b);

}  // namespace quill::engine
