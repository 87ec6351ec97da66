/*
 * Builds and caches the matrix of a 2D transform and maps points through it in both directions.
 * Changes to angle, position, scale or offset all end in _markAsModified, which only flags the
 * matrix. The next read through transformMatrix rebuilds it.
 */
#include "engine/components/transform2d.h"

#include <cmath>

#include "engine/rendering/canvas.h"

namespace quill::engine {

Transform2D::Transform2D() {
  _scale.splat(1);
  // Callers can write through the references that position(), scale() and offset() return, so
  // these listeners are what marks the matrix stale.
  _position.addListener<&Transform2D::_markAsModified>(this);
  _scale.addListener<&Transform2D::_markAsModified>(this);
  _offset.addListener<&Transform2D::_markAsModified>(this);
}

Transform2D::~Transform2D() = default;

void Transform2D::setAngle(double angle) {
  _angle = angle;
  _markAsModified();
}

void Transform2D::_markAsModified() {
  // Set before notifying, so a listener that reads the matrix gets the new one.
  _recalculate = true;
  notifyListeners();
}

const Matrix4& Transform2D::transformMatrix() const {
  if (_recalculate) {
    const double c = std::cos(_angle);
    const double s = std::sin(_angle);
    _matrix[0] = static_cast<float>(_scale.x() * c);
    _matrix[1] = static_cast<float>(_scale.x() * s);
    _matrix[4] = static_cast<float>(-(_scale.y() * s));
    _matrix[5] = static_cast<float>(_scale.y() * c);
    // From the stored single-precision entries.
    const double m0 = _matrix[0];
    const double m1 = _matrix[1];
    const double m4 = _matrix[4];
    const double m5 = _matrix[5];
    // The offset passes through rotation and scale first: position 10, scale 2, angle 0 and offset
    // -5 give 10 + 2 * -5 = 0.
    _matrix[12] = static_cast<float>(_position.x() + m0 * _offset.x() + m4 * _offset.y());
    _matrix[13] = static_cast<float>(_position.y() + m1 * _offset.x() + m5 * _offset.y());
    _recalculate = false;
  }
  return _matrix;
}

Vector2 Transform2D::localToGlobal(Vector2 p) const {
  const Matrix4& m = transformMatrix();
  return {static_cast<double>(m[0]) * p.x + static_cast<double>(m[4]) * p.y + m[12],
          static_cast<double>(m[1]) * p.x + static_cast<double>(m[5]) * p.y + m[13]};
}

Vector2 Transform2D::globalToLocal(Vector2 p) const {
  const Matrix4& m = transformMatrix();
  const double m0 = m[0];
  const double m1 = m[1];
  const double m4 = m[4];
  const double m5 = m[5];
  const double d = m0 * m5 - m1 * m4;
  // A zero determinant has no inverse; k = 0 avoids the division.
  const double k = d != 0 ? 1 / d : 0;
  const double dx = p.x - static_cast<double>(m[12]);
  const double dy = p.y - static_cast<double>(m[13]);
  return {(m5 * dx - m4 * dy) * k, (dy * m0 - dx * m1) * k};
}

void transform2D(Canvas& canvas, const Transform2D& transform) {
  canvas.transform(transform.affine());
}

}  // namespace quill::engine
