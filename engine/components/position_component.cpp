#include "engine/components/position_component.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <typeinfo>
#include <vector>

#include "engine/rendering/canvas.h"

namespace quill::engine {

PositionComponent::PositionComponent(const PositionArgs& args)
    : Component(args.priority), _anchor(args.anchor), _size(args.size.value_or(Vector2{})), _decorator(_transform) {
  if (args.position) _transform.position().setFrom(*args.position);
  _transform.setAngle(0);
  _size.addListener<&PositionComponent::_onModifiedSizeOrAnchor>(this);
  _onModifiedSizeOrAnchor();
}

PositionComponent::~PositionComponent() = default;

void PositionComponent::_onModifiedSizeOrAnchor() {
  _transform.offset().setValues(-_anchor.x * _size.x(), -_anchor.y * _size.y());
}

Vector2 PositionComponent::positionOfAnchor(const Anchor& a) {
  if (a == _anchor) return position();
  const Vector2 s = size();
  return positionOf({a.x * s.x, a.y * s.y});
}

bool PositionComponent::containsLocalPoint(Vector2 p) const {
  return p.x >= 0 && p.x < _size.x() && p.y >= 0 && p.y < _size.y();
}

template <class CornerOf>
Rect PositionComponent::_toRectImpl(CornerOf cornerOf) {
  const Vector2 tl = cornerOf(Anchor::topLeft);
  const Vector2 br = cornerOf(Anchor::bottomRight);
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
  _decorator.apply([this](Canvas& c) { renderTreeWithoutDecorator(c); }, canvas);
}

std::string PositionComponent::toString() const {
  std::ostringstream out;
  out << typeid(*this).name() << "\n"
      << "  position: " << position().value().toStringWithMaxPrecision() << "\n"
      << "  size: " << _size.value().toStringWithMaxPrecision() << "\n"
      << "  angle: " << angle() << "\n"
      << "  scale: " << scale().value().toStringWithMaxPrecision();
  return out.str();
}

}  // namespace quill::engine
