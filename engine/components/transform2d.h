#pragma once
// Position, angle, scale and offset of a component in its parent's space, and
// the matrix that maps local points into that space:
//   parent = position + R(angle) · diag(scale) · (local + offset).
// The matrix is rebuilt lazily, once after any set of changes.
#include "engine/core/change_notifier.h"
#include "engine/math/notifying_vector2.h"
#include "engine/math/vector2.h"

namespace quill::engine {

class Canvas;

class Transform2D : public ChangeNotifier {
 public:
  Transform2D();
  ~Transform2D() override;

  [[nodiscard]] double angle() const { return _angle; }
  // Stored as given, with no normalisation.
  void setAngle(double angle);
  [[nodiscard]] NotifyingVector2& position() { return _position; }
  [[nodiscard]] const NotifyingVector2& position() const { return _position; }
  void setPosition(Vector2 p) { _position.setFrom(p); }
  [[nodiscard]] float x() const { return _position.x(); }
  [[nodiscard]] float y() const { return _position.y(); }
  [[nodiscard]] NotifyingVector2& scale() { return _scale; }
  [[nodiscard]] const NotifyingVector2& scale() const { return _scale; }
  [[nodiscard]] NotifyingVector2& offset() { return _offset; }
  [[nodiscard]] const NotifyingVector2& offset() const { return _offset; }
  void setOffset(Vector2 o) { _offset.setFrom(o); }

  // The column-major 4x4 matrix; only entries 0, 1, 4, 5, 12 and 13 change.
  [[nodiscard]] const Matrix4& transformMatrix() const;
  [[nodiscard]] Affine affine() const { return affineOf(transformMatrix()); }

  [[nodiscard]] Vector2 localToGlobal(Vector2 p) const;
  // The inverse mapping; a degenerate transform maps every point to (0, 0).
  [[nodiscard]] Vector2 globalToLocal(Vector2 p) const;

  // Tests look inside through these.
  [[nodiscard]] bool needsRecalculation() const { return _recalculate; }

 private:
  void _markAsModified();

  mutable Matrix4 _matrix = identityMatrix4();
  mutable bool _recalculate = true;
  double _angle = 0;
  NotifyingVector2 _position;
  NotifyingVector2 _scale;
  NotifyingVector2 _offset;
};

// Multiplies the canvas transform by the transform's matrix, without save or restore.
void transform2D(Canvas& canvas, const Transform2D& transform);

}  // namespace quill::engine
