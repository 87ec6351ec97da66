/*
 * Keeps listeners in registration order and lets them change the list while it is being notified.
 */
#include "engine/core/change_notifier.h"

#include <algorithm>

namespace quill::engine {

void ChangeNotifier::addListener(Callback callback, void* context) {
  _listeners.push_back({callback, context});
}

void ChangeNotifier::removeListener(Callback callback, void* context) {
  for (auto& entry : _listeners) {
    if (entry.callback == callback && entry.context == context) {
      if (_notifying > 0) {
        // The notification loop walks by index; a tombstone keeps indices stable.
        entry.callback = nullptr;
        _needsCompaction = true;
      } else {
        _listeners.erase(_listeners.begin() + (&entry - _listeners.data()));
      }
      return;
    }
  }
}

void ChangeNotifier::notifyListeners() {
  if (_listeners.empty()) return;
  ++_notifying;
  const std::size_t count = _listeners.size();
  for (std::size_t i = 0; i < count && i < _listeners.size(); ++i) {
    // A copy, because a listener that adds another may reallocate the vector during the call.
    const Entry entry = _listeners[i];
    if (entry.callback != nullptr) entry.callback(entry.context);
  }
  // Notifications can nest; only the outermost one erases tombstones, since the outer loops still
  // hold indices into the list.
  if (--_notifying == 0 && _needsCompaction) {
    std::erase_if(_listeners, [](const Entry& e) { return e.callback == nullptr; });
    _needsCompaction = false;
  }
}

}  // namespace quill::engine
