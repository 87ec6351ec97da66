/*
 * Stores the new components before notifying, so listeners read the changed value.
 */
#include "engine/math/notifying_vector2.h"

namespace quill::engine {

void NotifyingVector2::setX(double x) {
  _value.x = static_cast<float>(x);
  notifyListeners();
}

void NotifyingVector2::setY(double y) {
  _value.y = static_cast<float>(y);
  notifyListeners();
}

void NotifyingVector2::setValues(double x, double y) {
  _value = {x, y};
  notifyListeners();
}

void NotifyingVector2::rotate(double angle, std::optional<Vector2> center) {
  // Turning a copy leaves the notification to setFrom, which stores the finished result.
  Vector2 v = _value;
  v.rotate(angle, center);
  setFrom(v);
}

}  // namespace quill::engine
