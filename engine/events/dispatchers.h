#pragma once
// The dispatchers that turn recognizer callbacks into engine events. They find
// receivers with the hit-test walk and remember, per pointer, which components
// took the start of a gesture, so that its end or cancellation reaches the same
// components even when the pointer has moved off them. A record holds its
// component, so a component removed mid-gesture still gets its end hook and is
// never touched after it is freed.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/components/core/component.h"
#include "engine/components/core/component_tree_root.h"
#include "engine/events/pointer_events.h"

namespace quill::engine {

inline const ComponentKey MultiTapDispatcherKey{"MultiTapDispatcherKey"};
inline const ComponentKey MultiDragDispatcherKey{"MultiDragDispatcherKey"};

struct TapConfig {
  static constexpr double longTapDelay = 0.3;
};

template <class Receiver>
struct TaggedComponent {
  int pointerId;
  std::shared_ptr<Component> component;
  Receiver* receiver;

  [[nodiscard]] bool operator==(const TaggedComponent& o) const {
    return pointerId == o.pointerId && component == o.component;
  }
};

class MultiTapDispatcher final : public Component {
 public:
  void onMount() override;
  void onRemove() override;

  void handleTapDown(int pointerId, const TapDownDetails& details);
  void handleTapUp(int pointerId, const TapUpDetails& details);
  void handleLongTapDown(int pointerId, const TapDownDetails& details);
  void handleTapCancel(int pointerId);

  [[nodiscard]] const std::vector<TaggedComponent<TapCallbacks>>& records() const { return _records; }

 private:
  [[nodiscard]] QuarryGame& game();
  std::vector<TaggedComponent<TapCallbacks>> _records;
};

class MultiDragDispatcher final : public Component {
 public:
  void onMount() override;
  void onRemove() override;

  void handleDragStart(int dragId, const DragStartDetails& details);
  void handleDragUpdate(int dragId, const DragUpdateDetails& details);
  void handleDragEnd(int dragId, const DragEndDetails& details);
  void handleDragCancel(int dragId);

  [[nodiscard]] const std::vector<TaggedComponent<DragCallbacks>>& records() const { return _records; }

 private:
  [[nodiscard]] QuarryGame& game();
  std::vector<TaggedComponent<DragCallbacks>> _records;
};

// The drag object of one pointer for the drag recognizer.
class QuarryDragAdapter final : public Drag {
 public:
  explicit QuarryDragAdapter(std::weak_ptr<MultiDragDispatcher> dispatcher) : _dispatcher(std::move(dispatcher)) {}
  // Takes the next drag id; ids increase by one with every drag of the process.
  void start(Vector2 globalPosition, PointerDeviceKind kind = PointerDeviceKind::unknown);
  void update(const DragUpdateDetails& details) override;
  void end(const DragEndDetails& details) override;
  void cancel() override;
  [[nodiscard]] int dragId() const { return _dragId; }

 private:
  std::weak_ptr<MultiDragDispatcher> _dispatcher;
  int _dragId = -1;
};

namespace detail {
// Run when a component mounts: tap and drag receivers make their dispatcher on
// the root game when it has none.
void registerInputDispatchers(Component& component);
}  // namespace detail

}  // namespace quill::engine
