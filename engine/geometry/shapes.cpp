/*
 * Finds where outlines cross by reducing polygons to edges and edges to infinite lines, whose
 * crossing point is then checked against both segments. A polygon keeps its local vertices in one
 * fixed winding and derives world vertices and edges from them on demand, into buffers reused
 * between calls. refreshVertices drops the cached world vertices, and a rectangle calls it when
 * its size vector notifies.
 */
#include "engine/geometry/shapes.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <typeinfo>
#include <utility>

namespace quill::engine {

namespace {

void addDistinct(std::vector<Vector2>& points, Vector2 p) {
  if (std::find(points.begin(), points.end(), p) == points.end()) points.push_back(p);
}

}  // namespace

// ---- Line ----

Line Line::fromPoints(Vector2 p1, Vector2 p2) {
  const double x1 = p1.x;
  const double y1 = p1.y;
  const double x2 = p2.x;
  const double y2 = p2.y;
  return {y2 - y1, x1 - x2, y2 * x1 - y1 * x2};
}

std::vector<Vector2> Line::intersections(const Line& other) const {
  const double det = a * other.b - other.a * b;
  // Cramer's rule needs a non-zero determinant. 2x-2y=0 and -2x-2y=-4 give det=-8 and the point
  // (-8/-8, -8/-8) = (1,1).
  if (det == 0) return {};
  return {Vector2{(other.b * c - b * other.c) / det, (a * other.c - other.a * c) / det}};
}

std::string Line::toString() const {
  std::ostringstream out;
  out << a << "x";
  if (b >= 0) out << "+";
  out << b << "y=" << c;
  return out.str();
}

// ---- LineSegment ----

bool LineSegment::containsPoint(Vector2 p, double epsilon) const {
  const double dx = static_cast<double>(to.x) - from.x;
  const double dy = static_cast<double>(to.y) - from.y;
  const double px = static_cast<double>(p.x) - from.x;
  const double py = static_cast<double>(p.y) - from.y;
  const double cross = py * dx - px * dy;
  // The cross product is the distance from the line times the segment's length: at length 10 the
  // default epsilon accepts points up to 0.001 away.
  if (std::abs(cross) > epsilon) return false;
  const double dot = px * dx + py * dy;
  if (dot < 0) return false;
  return dot <= dx * dx + dy * dy;
}

std::vector<Vector2> LineSegment::intersections(const LineSegment& other) const {
  const std::vector<Vector2> points = toLine().intersections(other.toLine());
  if (!points.empty()) {
    const Vector2 p = points.front();
    if (containsPoint(p) && other.containsPoint(p)) return points;
    return {};
  }
  // Without a single crossing the lines are parallel or the same. For (0,0)-(4,0) and (0,0)-(2,0)
  // the distinct touching ends are (0,0) and (2,0), average (1,0); counting the shared end twice
  // would pull the result toward it.
  std::vector<Vector2> touching;
  if (other.containsPoint(from)) addDistinct(touching, from);
  if (other.containsPoint(to)) addDistinct(touching, to);
  if (containsPoint(other.from)) addDistinct(touching, other.from);
  if (containsPoint(other.to)) addDistinct(touching, other.to);
  if (touching.empty()) return {};
  double sx = 0;
  double sy = 0;
  for (const Vector2 t : touching) {
    sx += t.x;
    sy += t.y;
  }
  const auto n = static_cast<double>(touching.size());
  return {Vector2{sx / n, sy / n}};
}

std::string LineSegment::toString() const {
  return "[" + engine::toString(from) + ", " + engine::toString(to) + "]";
}

// ---- PolygonComponent ----

namespace {

Vector2 boxOf(const std::vector<Vector2>& vertices) {
  // The constructor calls this before it checks the vertex count, so an empty list must not reach
  // front().
  if (vertices.empty()) return {};
  float minX = vertices.front().x;
  float minY = vertices.front().y;
  float maxX = minX;
  float maxY = minY;
  for (const Vector2 v : vertices) {
    minX = std::min(minX, v.x);
    minY = std::min(minY, v.y);
    maxX = std::max(maxX, v.x);
    maxY = std::max(maxY, v.y);
  }
  return {static_cast<double>(maxX) - minX, static_cast<double>(maxY) - minY};
}

}  // namespace

PolygonComponent::PolygonComponent(std::vector<Vector2> vertices, Anchor anchor, std::optional<Vector2> size)
    : ShapeComponent(PositionArgs{.size = size.value_or(boxOf(vertices)), .anchor = anchor}),
      _vertices(vertices.size()) {
  if (vertices.size() < 3) throw std::invalid_argument("A polygon needs at least three vertices");
  // _vertices already has its final length here, because refreshVertices compares the counts.
  refreshVertices(std::move(vertices));
  _globalVertices.resize(_vertices.size());
  _lineSegments.resize(_vertices.size());
}

bool PolygonComponent::isClockwise(const std::vector<Vector2>& v) {
  // The shoelace sum is twice the signed area. With y pointing down, (0,0), (1,0), (1,1), (0,1)
  // runs clockwise and sums to 2; a zero area also counts as clockwise.
  double sum = 0;
  const std::size_t n = v.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Vector2 a = v[i];
    const Vector2 b = v[(i + 1) % n];
    sum += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
  }
  return sum >= 0;
}

void PolygonComponent::refreshVertices(std::vector<Vector2> vertices) {
  if (vertices.size() != _vertices.size()) {
    throw std::invalid_argument("A polygon keeps its number of vertices");
  }
  if (isClockwise(vertices)) std::reverse(vertices.begin(), vertices.end());
  Vector2 corner = vertices.front();
  for (const Vector2 v : vertices) {
    corner.x = std::min(corner.x, v.x);
    corner.y = std::min(corner.y, v.y);
  }
  // A 4 by 2 rectangle around its centre arrives as (-2,-1), (-2,1), (2,1), (2,-1) and is stored
  // as (0,0), (0,2), (4,2), (4,0).
  for (std::size_t i = 0; i < vertices.size(); ++i) _vertices[i] = vertices[i] - corner;
  // The key holds no vertices, so without this reset globalVertices could return the old outline.
  _globalKey.reset();
}

bool PolygonComponent::containsPoint(Vector2 p, const std::vector<Vector2>& v) {
  int count = 0;
  const std::size_t n = v.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Vector2 s = v[i];
    const Vector2 e = v[(i + 1) % n];
    if (s.x > p.x && e.x > p.x) continue;
    const float lowY = std::min(s.y, e.y);
    const float highY = std::max(s.y, e.y);
    if (lowY > p.y || highY < p.y) continue;
    const bool horizontal = s.y == e.y;
    // Interpolates the edge's x at the height of p: from (0,0) to (4,2) with p.y = 1 gives 2. A
    // horizontal edge would divide by zero, so its smaller x stands in.
    const double xCross = horizontal ? std::min(s.x, e.x)
                                     : s.x + (static_cast<double>(p.y) - s.y) * (static_cast<double>(e.x) - s.x) /
                                                 (static_cast<double>(e.y) - s.y);
    if (xCross == p.x) return true;
    if (xCross < p.x && ((s.y != p.y && e.y != p.y) || horizontal || p.y == highY)) ++count;
  }
  return count % 2 == 1;
}

bool PolygonComponent::containsLocalPoint(Vector2 p) const {
  if (width() == 0 || height() == 0) return false;
  return containsPoint(p, _vertices);
}

const std::vector<Vector2>& PolygonComponent::globalVertices() {
  const Vector2 scale = absoluteScale();
  const double angle = absoluteAngleWithoutReflection();
  const Vector2 origin = absolutePositionOfAnchor(Anchor::topLeft);
  const GlobalKey key{origin, sizeVector().value(), scale, angle};
  if (_globalKey == key) return _globalVertices;
  for (std::size_t i = 0; i < _vertices.size(); ++i) {
    Vector2 g = _vertices[i] * scale + origin;
    g.rotate(angle, origin);
    _globalVertices[i] = g;
  }
  // Mirroring on one axis flips the winding, so the order is reversed to restore it; mirroring on
  // both is a half turn and keeps it. The loop above rewrites every entry, so reversals do not add
  // up.
  if (std::signbit(scale.x) != std::signbit(scale.y)) {
    std::reverse(_globalVertices.begin(), _globalVertices.end());
  }
  _globalKey = key;
  return _globalVertices;
}

// Overwrites a stored edge, so a reference from an earlier call for the same index changes with
// it. Indexes wrap: edge 3 of 4 runs from vertex 3 to vertex 0.
const LineSegment& PolygonComponent::getEdge(std::size_t i, const std::vector<Vector2>& vertices) {
  const std::size_t n = vertices.size();
  LineSegment& edge = _lineSegments[i % _lineSegments.size()];
  edge.from = vertices[i % n];
  edge.to = vertices[(i + 1) % n];
  return edge;
}

const std::vector<LineSegment>& PolygonComponent::possibleIntersectionVertices() {
  static const std::vector<LineSegment> none;
  if (width() == 0 || height() == 0) return none;
  const std::vector<Vector2>& global = globalVertices();
  for (std::size_t i = 0; i < global.size(); ++i) (void)getEdge(i, global);
  return _lineSegments;
}

// ---- RectangleComponent ----

RectangleComponent::RectangleComponent(Vector2 size, Anchor anchor)
    : PolygonComponent(sizeToVertices(size, anchor), anchor, size) {
  // Registered after the base constructor has set up the vertices; the destructor removes the same
  // method and object, so a later size notification cannot reach a destroyed rectangle.
  sizeVector().addListener<&RectangleComponent::_onSizeChanged>(this);
}

RectangleComponent::~RectangleComponent() {
  sizeVector().removeListener<&RectangleComponent::_onSizeChanged>(this);
}

std::vector<Vector2> RectangleComponent::sizeToVertices(Vector2 size, const Anchor& anchor) {
  const double w = size.x;
  const double h = size.y;
  const double ax = anchor.x;
  const double ay = anchor.y;
  return {Vector2{-w * ax, -h * ay}, Vector2{-w * ax, h - h * ay}, Vector2{w - w * ax, h - h * ay},
          Vector2{w - w * ax, -h * ay}};
}

void RectangleComponent::_onSizeChanged() {
  refreshVertices(sizeToVertices(sizeVector().value(), anchor()));
}

// ---- shape pairs ----

std::vector<Vector2> intersections(ShapeComponent& a, ShapeComponent& b) {
  auto* pa = dynamic_cast<PolygonComponent*>(&a);
  auto* pb = dynamic_cast<PolygonComponent*>(&b);
  if (pa == nullptr || pb == nullptr) {
    throw std::invalid_argument(std::string("Unsupported intersection detected between: ") + typeid(a).name() +
                                " and " + typeid(b).name());
  }
  std::vector<Vector2> points;
  // The edge lists are reused by each polygon; b's is taken afresh for every
  // edge of a, which stays valid because a's list is a different object.
  const std::vector<LineSegment>& edgesA = pa->possibleIntersectionVertices();
  const std::vector<LineSegment>& edgesB = pb->possibleIntersectionVertices();
  for (const LineSegment& ea : edgesA) {
    for (const LineSegment& eb : edgesB) {
      // Neighbouring edges share an end, so a crossing at a corner can be found more than once.
      for (const Vector2 p : ea.intersections(eb)) addDistinct(points, p);
    }
  }
  return points;
}

}  // namespace quill::engine
