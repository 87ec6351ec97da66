#pragma once
// Shapes: positioned components whose outline is a polygon. They serve as
// hitboxes and are drawn only when asked to (debug drawing).
#include <optional>
#include <vector>

#include "engine/cache/value_cache.h"
#include "engine/components/has_paint.h"
#include "engine/components/position_component.h"
#include "engine/geometry/line.h"

namespace quill::engine {

class ShapeComponent : public PositionComponent, public HasPaint {
 public:
  using PositionComponent::PositionComponent;
  // Off by default: shapes are hitboxes and are not drawn.
  bool renderShape = false;
};

class PolygonComponent : public ShapeComponent {
 public:
  // The polygon's box is its vertices' bounding box unless a size is given.
  explicit PolygonComponent(std::vector<Vector2> vertices, Anchor anchor = Anchor::topLeft,
                            std::optional<Vector2> size = std::nullopt);

  // Stores the outline counter-clockwise on screen, shifted so that its
  // smallest x and y are 0. The count of vertices never changes.
  void refreshVertices(const std::vector<Vector2>& newVertices);
  [[nodiscard]] const std::vector<Vector2>& vertices() const { return _vertices; }

  [[nodiscard]] bool containsLocalPoint(Vector2 p) const override;
  // The vertices in world space; recomputed only when the absolute top-left,
  // size, scale or angle changed. Valid until the next call after a change.
  [[nodiscard]] const std::vector<Vector2>& globalVertices();
  // The shared segment i, from vertex i to the next one.
  const LineSegment& getEdge(std::size_t i, const std::vector<Vector2>& vertices);
  // The edges in world space; none for a box of zero width or height.
  [[nodiscard]] const std::vector<LineSegment>& possibleIntersectionVertices();

  void render(Canvas& canvas) override;

  [[nodiscard]] static bool isClockwise(const std::vector<Vector2>& v);
  // Whether p lies inside the outline or on it.
  [[nodiscard]] static bool containsPoint(Vector2 p, const std::vector<Vector2>& v);

 private:
  std::vector<Vector2> _vertices;
  std::vector<Vector2> _globalVertices;
  std::vector<LineSegment> _lineSegments;
  std::vector<LineSegment> _noEdges;
  ValueCache<bool, Vector2, Vector2, Vector2, double> _globalCache;
};

class RectangleComponent : public PolygonComponent {
 public:
  explicit RectangleComponent(Anchor anchor = Anchor::topLeft, Vector2 size = {});
  ~RectangleComponent() override;

  // Top-left, bottom-left, bottom-right, top-right around the anchor.
  [[nodiscard]] static std::vector<Vector2> sizeToVertices(Vector2 size, const Anchor& anchor);

 private:
  void _onSizeChanged();
};

// The intersection points of two shapes (distinct by value). Fails for a pair
// of shape kinds that no intersection system handles.
[[nodiscard]] std::vector<Vector2> intersections(ShapeComponent& a, ShapeComponent& b);

}  // namespace quill::engine
