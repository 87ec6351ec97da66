#pragma once
// A component with a place, size, angle, scale and anchor in its parent's
// space, drawing itself and its children inside that transform.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/components/core/component.h"
#include "engine/components/transform2d.h"
#include "engine/math/anchor.h"
#include "engine/math/notifying_vector2.h"
#include "engine/rendering/canvas.h"

namespace quill::engine {

// Objects with a readable and writable position that effects and the camera's
// follow behaviour move.
class PositionProvider {
 public:
  virtual ~PositionProvider() = default;
  [[nodiscard]] virtual Vector2 providedPosition() const = 0;
  virtual void setProvidedPosition(Vector2 position) = 0;
};

struct PositionArgs {
  std::optional<Vector2> position = std::nullopt;
  std::optional<Vector2> size = std::nullopt;
  Anchor anchor = Anchor::topLeft;
  std::int64_t priority = 0;
};

// Draws a subtree under one transform: save, multiply, draw, restore.
class Transform2DDecorator {
 public:
  explicit Transform2DDecorator(const Transform2D& transform) : _transform(transform) {}
  template <class Draw>
  void apply(Draw&& draw, Canvas& canvas) const;

 private:
  const Transform2D& _transform;
};

class PositionComponent : public Component, public PositionProvider {
 public:
  explicit PositionComponent(const PositionArgs& args = {});
  ~PositionComponent() override;

  [[nodiscard]] Transform2D& transform() { return _transform; }
  [[nodiscard]] const Transform2D& transform() const { return _transform; }
  [[nodiscard]] const Transform2DDecorator& decorator() const { return _decorator; }

  [[nodiscard]] NotifyingVector2& position() { return _transform.position(); }
  [[nodiscard]] const NotifyingVector2& position() const { return _transform.position(); }
  void setPosition(Vector2 p) { _transform.position().setFrom(p); }
  [[nodiscard]] float x() const { return _transform.x(); }
  [[nodiscard]] float y() const { return _transform.y(); }
  void setX(double x) { _transform.position().setX(x); }
  void setY(double y) { _transform.position().setY(y); }

  // The size box in local units. Subclasses may report another size here
  // (anchor positions read it); the box itself stays in sizeVector().
  [[nodiscard]] virtual const NotifyingVector2& size() { return _size; }
  [[nodiscard]] NotifyingVector2& sizeVector() { return _size; }
  [[nodiscard]] const NotifyingVector2& sizeVector() const { return _size; }
  void setSize(Vector2 s) { _size.setFrom(s); }
  [[nodiscard]] float width() const { return _size.x(); }
  [[nodiscard]] float height() const { return _size.y(); }
  void setWidth(double w) { _size.setX(w); }

  [[nodiscard]] double angle() const { return _transform.angle(); }
  [[nodiscard]] NotifyingVector2& scale() { return _transform.scale(); }
  [[nodiscard]] const NotifyingVector2& scale() const { return _transform.scale(); }
  [[nodiscard]] const Anchor& anchor() const { return _anchor; }

  // Local point to parent space.
  [[nodiscard]] Vector2 positionOf(Vector2 p) const { return _transform.localToGlobal(p); }
  [[nodiscard]] Vector2 positionOfAnchor(const Anchor& a);
  [[nodiscard]] Vector2 toLocal(Vector2 p) const { return _transform.globalToLocal(p); }
  [[nodiscard]] Rect toRect();

  // Absolute coordinates apply the transforms of every positioned ancestor and
  // pass over all other ancestors; for world components they are world points.
  [[nodiscard]] Vector2 absolutePositionOf(Vector2 p) const;
  [[nodiscard]] Vector2 absolutePositionOfAnchor(const Anchor& a);
  [[nodiscard]] Vector2 absoluteCenter() { return absolutePositionOfAnchor(Anchor::center); }
  // The own scale times the scale of every ancestor that provides one
  // (positioned components and the camera's viewfinder).
  [[nodiscard]] Vector2 absoluteScale() const;
  [[nodiscard]] Vector2 absoluteScaledSize() const;
  // The sum of the angles from the root down, turned by mirrored scales;
  // `reflect` also folds in a mirrored y scale.
  [[nodiscard]] double absoluteAngle(bool reflect = true) const;
  [[nodiscard]] double absoluteAngleWithoutReflection() const { return absoluteAngle(false); }

  [[nodiscard]] bool containsLocalPoint(Vector2 p) const override;
  [[nodiscard]] bool isCoordinateTransform() const override { return true; }
  [[nodiscard]] std::optional<Vector2> parentToLocal(Vector2 p) const override { return toLocal(p); }

  void renderTree(Canvas& canvas) override;
  // The plain component rendering, without this component's transform.
  void renderTreeWithoutDecorator(Canvas& canvas) { Component::renderTree(canvas); }

  [[nodiscard]] Vector2 providedPosition() const override { return position(); }
  void setProvidedPosition(Vector2 p) override { setPosition(p); }

  [[nodiscard]] std::string toString() const;

 protected:

 private:
  void _onModifiedSizeOrAnchor();
  template <class CornerOf>
  [[nodiscard]] Rect _toRectImpl(CornerOf cornerOf);

  Transform2D _transform;
  Anchor _anchor;
  NotifyingVector2 _size;
  Transform2DDecorator _decorator;
};

template <class Draw>
void Transform2DDecorator::apply(Draw&& draw, Canvas& canvas) const {
  CanvasSave save(canvas);
  transform2D(canvas, _transform);
  draw(canvas);
}

}  // namespace quill::engine
