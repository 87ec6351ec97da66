#include "components/game/hud/inventory_notifier.h"

#include <vector>

namespace quill::client {

void InventoryNotifier::notify() {
  if (_pending) return;
  _pending = true;
  if (_afterFrame) {
    _afterFrame([self = std::weak_ptr<InventoryNotifier*>(_self)] {
      if (const auto alive = self.lock()) (*alive)->deliver();
    });
  } else {
    // Without a frame hook (no window) the notification comes at once.
    deliver();
  }
}

void InventoryNotifier::deliver() {
  _pending = false;
  // A listener may subscribe or leave while it is told: it is told from a copy.
  std::vector<std::function<void()>> listeners;
  listeners.reserve(_listeners.size());
  for (const auto& [id, listener] : _listeners) listeners.push_back(listener);
  for (const auto& listener : listeners) listener();
}

InventoryNotifier::ListenerId InventoryNotifier::addListener(std::function<void()> listener) {
  const ListenerId id = _next++;
  _listeners.emplace(id, std::move(listener));
  return id;
}

void InventoryNotifier::removeListener(ListenerId id) {
  _listeners.erase(id);
}

}  // namespace quill::client
