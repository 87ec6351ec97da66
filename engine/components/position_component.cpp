/*
 * Maps between a component's local space and its parent's through one transform, whose offset is
 * kept in step with size and anchor by a listener on the size. Absolute positions, scales and
 * angles are built by combining the values of the ancestors, with nothing cached, so each call
 * costs a walk up to the root. Drawing goes through the decorator, which applies the same
 * transform around the whole subtree.
 */
#include "engine/components/position_component.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <sstream>
#include <typeinfo>
#include <vector>

#include "engine/camera/camera_component.h"
#include "engine/rendering/canvas.h"

namespace quill::engine {

PositionComponent::PositionComponent(const PositionArgs& args)
    : Component(args.priority), _anchor(args.anchor), _size(args.size.value_or(Vector2{})), _decorator(_transform) {
  if (args.position) _transform.position().setFrom(*args.position);
  _transform.setAngle(0);
  // The constructor calls the handler itself as well, since the size was set before the listener
  // was attached.
  _size.addListener<&PositionComponent::_onModifiedSizeOrAnchor>(this);
  _onModifiedSizeOrAnchor();
}

PositionComponent::~PositionComponent() = default;

void PositionComponent::_onModifiedSizeOrAnchor() {
  // Shifts local space so that the anchor point lands on the position: a 100 by 40 box anchored at
  // its centre (0.5, 0.5) gets the offset (-50, -20).
  _transform.offset().setValues(-_anchor.x * _size.x(), -_anchor.y * _size.y());
}

Vector2 PositionComponent::positionOfAnchor(const Anchor& a) {
  if (a == _anchor) return position();
  const Vector2 s = size();
  return positionOf({a.x * s.x, a.y * s.y});
}

Vector2 PositionComponent::absolutePositionOf(Vector2 p) const {
  Vector2 out = positionOf(p);
  // The point is in parent space after the first step, so the ancestors must be applied from the
  // nearest outwards.
  for (const Component* a = parent(); a != nullptr; a = a->parent()) {
    if (const auto* pc = dynamic_cast<const PositionComponent*>(a)) out = pc->positionOf(out);
  }
  return out;
}

Vector2 PositionComponent::absolutePositionOfAnchor(const Anchor& a) {
  const Vector2 s = size();
  return absolutePositionOf({a.x * s.x, a.y * s.y});
}

namespace {

// The scale and angle a node hands down to its descendants, when it is one of
// the two kinds that do.
struct ScaleAndAngle {
  Vector2 scale;
  double angle;
};

std::optional<ScaleAndAngle> scaleAndAngleOf(const Component& node) {
  if (const auto* pc = dynamic_cast<const PositionComponent*>(&node)) {
    return ScaleAndAngle{pc->scale().value(), pc->angle()};
  }
  if (const auto* vf = dynamic_cast<const Viewfinder*>(&node)) {
    return ScaleAndAngle{vf->transform().scale().value(), vf->angle()};
  }
  return std::nullopt;
}

}  // namespace

Vector2 PositionComponent::absoluteScale() const {
  Vector2 out = scale().value();
  for (const Component* a = parent(); a != nullptr; a = a->parent()) {
    if (const auto sa = scaleAndAngleOf(*a)) out = out * sa->scale;
  }
  return out;
}

Vector2 PositionComponent::absoluteScaledSize() const {
  const Vector2 s = absoluteScale();
  // Mirroring gives a negative scale, but a size stays positive: width 10 at scale -2 gives 20.
  return {static_cast<double>(_size.x()) * std::abs(static_cast<double>(s.x)),
          static_cast<double>(_size.y()) * std::abs(static_cast<double>(s.y))};
}

double PositionComponent::absoluteAngle(bool reflect) const {
  std::vector<const Component*> chain;
  // Collected upwards and then walked in reverse, because a mirrored scale affects the angles
  // below it.
  for (const Component* c = this; c != nullptr; c = c->parent()) chain.push_back(c);
  double sum = 0;
  double sx = 1;
  double sy = 1;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const auto sa = scaleAndAngleOf(**it);
    if (!sa) continue;
    if (std::signbit(sa->scale.x)) sum = -sum;
    if (std::signbit(sa->scale.y) && reflect) sum = 2 * sum - std::numbers::pi;
    sx *= sa->scale.x;
    sy *= sa->scale.y;
    double angle = sa->angle;
    // The products carry the mirroring from the root down to this node. If exactly one axis is
    // flipped, turns run the other way: under an unrotated parent with scale (-1, 1), an unscaled
    // child at 0.5 adds -0.5.
    if ((sx < 0) != (sy < 0)) angle = -angle;
    sum += angle;
  }
  return toNormalizedAngle(sum);
}

bool PositionComponent::containsLocalPoint(Vector2 p) const {
  // The right and bottom edges are excluded, so two boxes side by side do not both claim their
  // shared edge, and a box of zero size contains no point.
  return p.x >= 0 && p.x < _size.x() && p.y >= 0 && p.y < _size.y();
}

template <class CornerOf>
Rect PositionComponent::_toRectImpl(CornerOf cornerOf) {
  const Vector2 tl = cornerOf(Anchor::topLeft);
  const Vector2 br = cornerOf(Anchor::bottomRight);
  // A turned box needs all four corners: for a square at 45 degrees, the top-left and bottom-right
  // corners line up along one axis and would alone give a rectangle with no thickness.
  if (angle() != 0) {
    const Vector2 tr = cornerOf(Anchor::topRight);
    const Vector2 bl = cornerOf(Anchor::bottomLeft);
    return Rect::fromLTRB(std::min({tl.x, br.x, tr.x, bl.x}), std::min({tl.y, br.y, tr.y, bl.y}),
                          std::max({tl.x, br.x, tr.x, bl.x}), std::max({tl.y, br.y, tr.y, bl.y}));
  }
  return Rect::fromPoints(tl, br);
}

Rect PositionComponent::toRect() {
  return _toRectImpl([this](const Anchor& a) { return positionOfAnchor(a); });
}

void PositionComponent::renderTree(Canvas& canvas) {
  // The callback runs the base rendering; calling the virtual renderTree here would recurse.
  _decorator.apply([this](Canvas& c) { renderTreeWithoutDecorator(c); }, canvas);
}

std::string PositionComponent::toString() const {
  std::ostringstream out;
  // The type name is implementation-defined and may be mangled, so it suits debugging output, not
  // parsing.
  out << typeid(*this).name() << "\n"
      << "  position: " << position().value().toStringWithMaxPrecision() << "\n"
      << "  size: " << _size.value().toStringWithMaxPrecision() << "\n"
      << "  angle: " << angle() << "\n"
      << "  scale: " << scale().value().toStringWithMaxPrecision();
  return out.str();
}

}  // namespace quill::engine
