#pragma once
// The engine's pointer events and the mixins through which components take
// them. A receiver sets continueDelivery to let an event go on to the next
// component under the pointer.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/components/core/component.h"
#include "engine/events/recognizers.h"

namespace quill::engine {

class QuarryGame;

class Event {
 public:
  virtual ~Event() = default;
  bool continueDelivery = false;
};

// Events at one point.
class PositionEvent : public Event {
 public:
  PositionEvent(QuarryGame& game, Vector2 devicePosition) : _game(&game), _devicePosition(devicePosition) {}

  [[nodiscard]] Vector2 devicePosition() const { return _devicePosition; }
  // The game's conversion of the device position, made on first use.
  [[nodiscard]] Vector2 canvasPosition() const;
  // The location at every level of the current delivery, its receiver's last.
  [[nodiscard]] std::vector<HitLocation>& renderingTrace() { return _trace; }
  [[nodiscard]] Vector2 localPosition() const { return _trace.empty() ? canvasPosition() : _trace.back().start; }

  // Delivers to the components of type T at the event's point, deepest and
  // topmost first; without deliverToAll the first receiver keeps it unless it
  // sets continueDelivery.
  template <class T, class H>
  void deliverAtPoint(Component& root, H&& handler, bool deliverToAll = false);

 private:
  QuarryGame* _game;
  Vector2 _devicePosition;
  mutable std::optional<Vector2> _canvasPosition;
  std::vector<HitLocation> _trace;
};

class TapDownEvent final : public PositionEvent {
 public:
  TapDownEvent(int pointerId, QuarryGame& game, const TapDownDetails& details)
      : PositionEvent(game, details.globalPosition), pointerId(pointerId), deviceKind(details.kind) {}
  int pointerId;
  PointerDeviceKind deviceKind;
  [[nodiscard]] std::string toString() const;
};

class TapCancelEvent final : public Event {
 public:
  explicit TapCancelEvent(int pointerId) : pointerId(pointerId) {}
  int pointerId;
  [[nodiscard]] std::string toString() const;
};

class TapUpEvent final : public PositionEvent {
 public:
  TapUpEvent(int pointerId, QuarryGame& game, const TapUpDetails& details)
      : PositionEvent(game, details.globalPosition), pointerId(pointerId), deviceKind(details.kind) {}
  int pointerId;
  PointerDeviceKind deviceKind;
  [[nodiscard]] TapCancelEvent toTapCancel() const { return TapCancelEvent(pointerId); }
  [[nodiscard]] std::string toString() const;
};

class DragStartEvent final : public PositionEvent {
 public:
  DragStartEvent(int pointerId, QuarryGame& game, const DragStartDetails& details)
      : PositionEvent(game, details.globalPosition), pointerId(pointerId), deviceKind(details.kind) {}
  int pointerId;
  PointerDeviceKind deviceKind;
  [[nodiscard]] std::string toString() const;
};

// Events that move from one point to another.
class DisplacementEvent : public Event {
 public:
  DisplacementEvent(QuarryGame& game, Vector2 deviceStart, Vector2 deviceEnd)
      : _game(&game), _deviceStart(deviceStart), _deviceEnd(deviceEnd) {}

  [[nodiscard]] Vector2 deviceStartPosition() const { return _deviceStart; }
  [[nodiscard]] Vector2 canvasStartPosition() const;
  [[nodiscard]] Vector2 canvasEndPosition() const;
  [[nodiscard]] std::vector<HitLocation>& renderingTrace() { return _trace; }
  [[nodiscard]] Vector2 localStartPosition() const {
    return _trace.empty() ? canvasStartPosition() : _trace.back().start;
  }
  [[nodiscard]] Vector2 localEndPosition() const { return _trace.empty() ? canvasEndPosition() : _trace.back().end; }
  [[nodiscard]] Vector2 localDelta() const { return localEndPosition() - localStartPosition(); }

  // Delivers to every component of type T that the transforms let through,
  // wherever the pointer is.
  template <class T, class H>
  void deliverAtPoint(Component& root, H&& handler, bool deliverToAll = false);

 private:
  QuarryGame* _game;
  Vector2 _deviceStart;
  Vector2 _deviceEnd;
  mutable std::optional<Vector2> _canvasStart;
  mutable std::optional<Vector2> _canvasEnd;
  std::vector<HitLocation> _trace;
};

class DragUpdateEvent final : public DisplacementEvent {
 public:
  DragUpdateEvent(int pointerId, QuarryGame& game, const DragUpdateDetails& details)
      : DisplacementEvent(game, details.globalPosition, details.globalPosition + details.delta),
        pointerId(pointerId),
        timestamp(details.sourceTimeStamp) {}
  int pointerId;
  double timestamp;
  [[nodiscard]] std::string toString() const;
};

class DragEndEvent final : public Event {
 public:
  DragEndEvent(int pointerId, const DragEndDetails& details) : pointerId(pointerId), velocity(details.velocity) {}
  int pointerId;
  Vector2 velocity;
  [[nodiscard]] std::string toString() const;
};

class DragCancelEvent final : public Event {
 public:
  explicit DragCancelEvent(int pointerId) : pointerId(pointerId) {}
  int pointerId;
  [[nodiscard]] DragEndEvent toDragEnd() const { return DragEndEvent(pointerId, DragEndDetails{}); }
  [[nodiscard]] std::string toString() const;
};

[[nodiscard]] const char* toString(PointerDeviceKind kind);

// Mixed into components that take taps.
class TapCallbacks {
 public:
  virtual ~TapCallbacks() = default;
  virtual void onTapDown(TapDownEvent& /*event*/) {}
  virtual void onLongTapDown(TapDownEvent& /*event*/) {}
  virtual void onTapUp(TapUpEvent& /*event*/) {}
  virtual void onTapCancel(TapCancelEvent& /*event*/) {}
};

// Mixed into components that take drags.
class DragCallbacks {
 public:
  virtual ~DragCallbacks() = default;
  virtual void onDragStart(DragStartEvent& /*event*/) {}
  virtual void onDragUpdate(DragUpdateEvent& /*event*/) {}
  virtual void onDragEnd(DragEndEvent& /*event*/) {}
  // By default a drag that ends without a release velocity.
  virtual void onDragCancel(DragCancelEvent& event) {
    DragEndEvent end = event.toDragEnd();
    onDragEnd(end);
  }
};

template <class T, class H>
void PositionEvent::deliverAtPoint(Component& root, H&& handler, bool deliverToAll) {
  _trace.clear();
  root.componentsAtPoint(canvasPosition(), _trace, [&](Component& c) {
    auto* receiver = dynamic_cast<T*>(&c);
    if (receiver == nullptr) return true;
    continueDelivery = deliverToAll;
    handler(*receiver, c);
    return continueDelivery;
  });
}

template <class T, class H>
void DisplacementEvent::deliverAtPoint(Component& root, H&& handler, bool deliverToAll) {
  _trace.clear();
  root.componentsAtLocation({canvasStartPosition(), canvasEndPosition()}, _trace, &Component::displacementTransform,
                            &Component::alwaysContains, [&](Component& c) {
                              auto* receiver = dynamic_cast<T*>(&c);
                              if (receiver == nullptr) return true;
                              continueDelivery = deliverToAll;
                              handler(*receiver, c);
                              return continueDelivery;
                            });
}

}  // namespace quill::engine
