#pragma once
// A vector that tells its listeners about every change made through its own
// setters, also when the value stays the same. Positions, sizes and scales of
// positioned components are such vectors; their transform listens to them.
#include "engine/core/change_notifier.h"
#include "engine/math/vector2.h"

namespace quill::engine {

class NotifyingVector2 : public ChangeNotifier {
 public:
  NotifyingVector2() = default;
  explicit NotifyingVector2(Vector2 v) : _value(v) {}

  [[nodiscard]] float x() const { return _value.x; }
  [[nodiscard]] float y() const { return _value.y; }
  [[nodiscard]] Vector2 value() const { return _value; }
  // The vector as a plain value, for arithmetic.
  operator Vector2() const { return _value; }  // NOLINT(google-explicit-constructor)

  void setX(double x);
  void setY(double y);
  void setValues(double x, double y);
  void setFrom(Vector2 v) { setValues(v.x, v.y); }
  void setZero() { setValues(0, 0); }
  void splat(double v) { setValues(v, v); }
  // In place, notifying once at the end.
  void rotate(double angle, std::optional<Vector2> center = std::nullopt);
  void add(Vector2 d) { setFrom(_value + d); }

  NotifyingVector2& operator=(Vector2 v) {
    setFrom(v);
    return *this;
  }

 private:
  Vector2 _value;
};

}  // namespace quill::engine
