#pragma once
// The root of a component tree: it keeps the queue of structural changes to
// the live tree and applies them at the start of every update pass.
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/components/core/component.h"
#include "engine/core/recycled_queue.h"

namespace quill::engine {

enum class LifecycleEventKind { unknown, add, remove, move, rebalance };
enum class LifecycleEventStatus { done, block };

// One queued structural change. The event keeps the components it names
// alive until it is handled; the tree root itself is named by a plain pointer
// so that a root does not own itself through its own queue.
struct LifecycleEvent {
  LifecycleEventKind kind = LifecycleEventKind::unknown;
  std::shared_ptr<Component> child;
  Component* parent = nullptr;
  std::shared_ptr<Component> parentHold;

  void dispose() {
    kind = LifecycleEventKind::unknown;
    child.reset();
    parent = nullptr;
    parentHold.reset();
  }
  [[nodiscard]] std::string toString() const;
};

// A name under which one component is registered in its root's index.
struct ComponentKey {
  std::string name;
  [[nodiscard]] bool operator==(const ComponentKey&) const = default;
};

struct ComponentKeyHash {
  std::size_t operator()(const ComponentKey& k) const { return std::hash<std::string>{}(k.name); }
};

class ComponentTreeRoot : public Component {
 public:
  explicit ComponentTreeRoot(std::int64_t priority = 0);
  ~ComponentTreeRoot() override;

  void enqueueAdd(std::shared_ptr<Component> child, Component& parent);
  void enqueueRemove(std::shared_ptr<Component> child, Component& parent);
  void enqueueMove(std::shared_ptr<Component> child, Component& newParent);
  void enqueuePriorityChange(Component& parent, std::shared_ptr<Component> child);
  // The first queued add of `child` under `parent` becomes a no-op; throws a
  // logic error when there is none.
  void dequeueAdd(const Component& child, const Component& parent);
  // Every queued removal of `child` becomes a no-op.
  void dequeueRemove(const Component& child);
  void processLifecycleEvents();
  // The children of queued add events, in queue order.
  [[nodiscard]] std::vector<std::shared_ptr<Component>> pendingAdds(const Component* parent = nullptr);

  void handleResize(Vector2 size) override;

  void registerKey(const ComponentKey& key, const std::shared_ptr<Component>& component);
  void unregisterKey(const ComponentKey& key);
  template <class T>
  [[nodiscard]] std::shared_ptr<T> findByKey(const ComponentKey& key) const {
    const auto it = _index.find(key);
    if (it == _index.end()) return nullptr;
    return std::dynamic_pointer_cast<T>(it->second.lock());
  }

  // Tests look inside through these.
  [[nodiscard]] bool hasLifecycleEvents() const { return _queue.isNotEmpty(); }
  [[nodiscard]] int lifecycleEventCount() const { return _queue.length(); }

 private:
  LifecycleEvent& queue(LifecycleEventKind kind, std::shared_ptr<Component> child, Component& parent);
  LifecycleEventStatus handleAdd(Component& child, Component& parent);

  RecycledQueue<LifecycleEvent> _queue;
  std::unordered_set<const Component*> _blocked;
  std::unordered_map<ComponentKey, std::weak_ptr<Component>, ComponentKeyHash> _index;
};

}  // namespace quill::engine
