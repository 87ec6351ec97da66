#pragma once
// Pointer recognizers on the engine side of the host: the host feeds them raw
// pointer events (positions in global coordinates, times in seconds) and they
// turn them into taps, long taps and drags. The host also calls advanceTime so
// that a long tap fires while the pointer is held still.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "engine/math/vector2.h"

namespace quill::engine {

enum class PointerDeviceKind { touch, mouse, stylus, invertedStylus, trackpad, unknown };

inline constexpr int kPrimaryButton = 1;
inline constexpr int kSecondaryButton = 2;
inline constexpr int kMiddleButton = 4;
// How far a pointer may move before a tap gives way to a drag, in logical pixels.
inline constexpr double kTouchSlop = 18.0;

struct PointerEventData {
  int pointer = 0;
  Vector2 position;
  PointerDeviceKind kind = PointerDeviceKind::mouse;
  int buttons = kPrimaryButton;
  double timestamp = 0;
};

struct TapDownDetails {
  Vector2 globalPosition;
  PointerDeviceKind kind = PointerDeviceKind::unknown;
};

struct TapUpDetails {
  Vector2 globalPosition;
  PointerDeviceKind kind = PointerDeviceKind::unknown;
};

struct DragStartDetails {
  Vector2 globalPosition;
  double sourceTimeStamp = 0;
  PointerDeviceKind kind = PointerDeviceKind::unknown;
};

struct DragUpdateDetails {
  Vector2 globalPosition;
  Vector2 delta;
  double sourceTimeStamp = 0;
};

struct DragEndDetails {
  Vector2 velocity;
};

class GestureRecognizer {
 public:
  virtual ~GestureRecognizer() = default;
  virtual void addPointer(const PointerEventData& down) = 0;
  virtual void handlePointerMove(const PointerEventData& move) = 0;
  virtual void handlePointerUp(const PointerEventData& up) = 0;
  virtual void handlePointerCancel(int pointer) = 0;
  virtual void advanceTime(double /*now*/) {}
  // When advanceTime next has something to do.
  [[nodiscard]] virtual std::optional<double> nextDeadline() const { return std::nullopt; }
};

class MultiTapGestureRecognizer final : public GestureRecognizer {
 public:
  // Pointers whose buttons equal this mask are taken; others are ignored.
  int allowedButtons = kPrimaryButton;
  // Seconds a pointer is held before a long tap; 0 means no long taps.
  double longTapDelay = 0;
  std::function<void(int pointer, const TapDownDetails&)> onTapDown;
  std::function<void(int pointer, const TapDownDetails&)> onLongTapDown;
  std::function<void(int pointer, const TapUpDetails&)> onTapUp;
  std::function<void(int pointer)> onTapCancel;
  std::function<void(int pointer)> onTap;

  void addPointer(const PointerEventData& down) override;
  void handlePointerMove(const PointerEventData& move) override;
  void handlePointerUp(const PointerEventData& up) override;
  void handlePointerCancel(int pointer) override;
  void advanceTime(double now) override;
  [[nodiscard]] std::optional<double> nextDeadline() const override;

 private:
  struct Tracked {
    Vector2 initial;
    double downTime = 0;
    PointerDeviceKind kind = PointerDeviceKind::unknown;
    bool longTapFired = false;
  };
  std::map<int, Tracked> _pointers;
};

// The drag object of one pointer, made when its drag starts.
class Drag {
 public:
  virtual ~Drag() = default;
  virtual void update(const DragUpdateDetails& /*details*/) {}
  virtual void end(const DragEndDetails& /*details*/) {}
  virtual void cancel() {}
};

// One drag per pointer, accepted once the pointer has moved past the slop.
class ImmediateMultiDragGestureRecognizer final : public GestureRecognizer {
 public:
  int allowedButtons = kPrimaryButton;
  // Given the position where the pointer went down; may return no drag.
  std::function<std::unique_ptr<Drag>(Vector2 position, PointerDeviceKind kind)> onStart;

  void addPointer(const PointerEventData& down) override;
  void handlePointerMove(const PointerEventData& move) override;
  void handlePointerUp(const PointerEventData& up) override;
  void handlePointerCancel(int pointer) override;

 private:
  struct Sample {
    double time;
    Vector2 position;
  };
  struct Tracked {
    Vector2 initial;
    Vector2 last;
    Vector2 pendingDelta;
    PointerDeviceKind kind = PointerDeviceKind::unknown;
    bool accepted = false;
    std::unique_ptr<Drag> drag;
    std::vector<Sample> samples;
  };
  [[nodiscard]] static Vector2 velocityOf(const Tracked& t);
  std::map<int, Tracked> _pointers;
};

}  // namespace quill::engine
