#include "engine/geometry/shapes.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <typeinfo>

#include "engine/rendering/canvas.h"

namespace quill::engine {

namespace {

Vector2 boundingSize(const std::vector<Vector2>& v) {
  Vector2 size;
  for (const Vector2 p : v) size = {std::max(size.x, p.x), std::max(size.y, p.y)};
  return size;
}

std::vector<Vector2> normalised(std::vector<Vector2> v) {
  if (PolygonComponent::isClockwise(v)) std::reverse(v.begin(), v.end());
  if (v.empty()) return v;
  Vector2 corner = v.front();
  for (const Vector2 p : v) corner = {std::min(corner.x, p.x), std::min(corner.y, p.y)};
  for (Vector2& p : v) p = p - corner;
  return v;
}

}  // namespace

PolygonComponent::PolygonComponent(std::vector<Vector2> vertices, Anchor anchor, std::optional<Vector2> size)
    : ShapeComponent({.size = size.value_or(boundingSize(normalised(vertices))), .anchor = anchor}) {
  if (vertices.size() < 3) throw std::invalid_argument("PolygonComponent needs at least three vertices");
  _vertices.resize(vertices.size());
  refreshVertices(vertices);
  _globalVertices.resize(_vertices.size());
  _lineSegments.resize(_vertices.size());
}

bool PolygonComponent::isClockwise(const std::vector<Vector2>& v) {
  double sum = 0;
  const std::size_t n = v.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Vector2 a = v[i];
    const Vector2 b = v[(i + 1) % n];
    sum += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
  }
  return sum >= 0;
}

void PolygonComponent::refreshVertices(const std::vector<Vector2>& newVertices) {
  if (newVertices.size() != _vertices.size()) {
    throw std::invalid_argument("refreshVertices: a polygon keeps its number of vertices");
  }
  _vertices = normalised(newVertices);
}

bool PolygonComponent::containsLocalPoint(Vector2 p) const {
  if (width() == 0 || height() == 0) return false;
  return containsPoint(p, _vertices);
}

bool PolygonComponent::containsPoint(Vector2 p, const std::vector<Vector2>& v) {
  const std::size_t n = v.size();
  const double px = p.x;
  const double py = p.y;
  // On the outline first: any point of an edge counts as inside.
  for (std::size_t i = 0; i < n; ++i) {
    const double ax = v[i].x;
    const double ay = v[i].y;
    const double bx = v[(i + 1) % n].x;
    const double by = v[(i + 1) % n].y;
    const double cross = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    if (cross == 0 && px >= std::min(ax, bx) && px <= std::max(ax, bx) && py >= std::min(ay, by) &&
        py <= std::max(ay, by)) {
      return true;
    }
  }
  // Crossings of the ray towards smaller x, each edge taken as half-open in y
  // so that a vertex at the height of p is counted once and a horizontal edge
  // never, whatever lies beyond the outline's ends.
  bool inside = false;
  for (std::size_t i = 0; i < n; ++i) {
    const double ax = v[i].x;
    const double ay = v[i].y;
    const double bx = v[(i + 1) % n].x;
    const double by = v[(i + 1) % n].y;
    if ((ay > py) == (by > py)) continue;
    const double xCross = ax + (py - ay) * (bx - ax) / (by - ay);
    if (xCross < px) inside = !inside;
  }
  return inside;
}

const std::vector<Vector2>& PolygonComponent::globalVertices() {
  const Vector2 scale = absoluteScale();
  const double angle = absoluteAngleWithoutReflection();
  const Vector2 origin = absolutePositionOfAnchor(Anchor::topLeft);
  const Vector2 size = sizeVector().value();
  if (_globalCache.isCacheValid(origin, size, scale, angle)) return _globalVertices;
  for (std::size_t i = 0; i < _vertices.size(); ++i) {
    Vector2 g = _vertices[i] * scale + origin;
    g.rotate(angle, origin);
    _globalVertices[i] = g;
  }
  // A mirrored polygon keeps its winding.
  if (std::signbit(scale.x) != std::signbit(scale.y)) std::reverse(_globalVertices.begin(), _globalVertices.end());
  _globalCache.updateCache(true, origin, size, scale, angle);
  return _globalVertices;
}

const LineSegment& PolygonComponent::getEdge(std::size_t i, const std::vector<Vector2>& vertices) {
  const std::size_t n = vertices.size();
  LineSegment& edge = _lineSegments[i % _lineSegments.size()];
  edge.from = vertices[i % n];
  edge.to = vertices[(i + 1) % n];
  return edge;
}

const std::vector<LineSegment>& PolygonComponent::possibleIntersectionVertices() {
  if (width() == 0 || height() == 0) return _noEdges;
  const std::vector<Vector2>& world = globalVertices();
  for (std::size_t i = 0; i < world.size(); ++i) (void)getEdge(i, world);
  return _lineSegments;
}

void PolygonComponent::render(Canvas& canvas) {
  if (renderShape) canvas.drawPolygon(_vertices, paint());
}

RectangleComponent::RectangleComponent(Anchor anchor, Vector2 size)
    : PolygonComponent(sizeToVertices(size, anchor), anchor, size) {
  sizeVector().addListener<&RectangleComponent::_onSizeChanged>(this);
}

RectangleComponent::~RectangleComponent() {
  sizeVector().removeListener<&RectangleComponent::_onSizeChanged>(this);
}

void RectangleComponent::_onSizeChanged() {
  refreshVertices(sizeToVertices(sizeVector().value(), anchor()));
}

std::vector<Vector2> RectangleComponent::sizeToVertices(Vector2 size, const Anchor& anchor) {
  const double w = size.x;
  const double h = size.y;
  const double ax = anchor.x;
  const double ay = anchor.y;
  return {Vector2(-w * ax, -h * ay), Vector2(-w * ax, h - h * ay), Vector2(w - w * ax, h - h * ay),
          Vector2(w - w * ax, -h * ay)};
}

namespace {

void polygonIntersections(PolygonComponent& a, PolygonComponent& b, std::vector<Vector2>& out) {
  const std::vector<LineSegment>& edgesA = a.possibleIntersectionVertices();
  const std::vector<LineSegment>& edgesB = b.possibleIntersectionVertices();
  for (const LineSegment& ea : edgesA) {
    for (const LineSegment& eb : edgesB) {
      for (const Vector2 p : ea.intersections(eb)) {
        if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
      }
    }
  }
}

}  // namespace

std::vector<Vector2> intersections(ShapeComponent& a, ShapeComponent& b) {
  auto* pa = dynamic_cast<PolygonComponent*>(&a);
  auto* pb = dynamic_cast<PolygonComponent*>(&b);
  if (pa == nullptr || pb == nullptr) {
    throw std::invalid_argument(std::string("Unsupported intersection detected between: ") + typeid(a).name() +
                                " and " + typeid(b).name());
  }
  std::vector<Vector2> out;
  polygonIntersections(*pa, *pb, out);
  return out;
}

}  // namespace quill::engine
