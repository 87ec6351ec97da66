/*
 * Calls registered listeners on a change, either at once or gathered into one later call.
 * Listeners are tracked by id, which Subscription holds so that it can withdraw its own.
 * CoalescingNotifier hands its scheduler a task that ends in notifyListeners.
 */
#include "client/core/notifier.h"

#include <algorithm>

namespace quill::client {

Notifier::ListenerId Notifier::addListener(Listener listener) {
  const ListenerId id = _nextId++;
  _listeners.emplace_back(id, std::move(listener));
  return id;
}

void Notifier::removeListener(ListenerId id) {
  std::erase_if(_listeners, [id](const auto& entry) { return entry.first == id; });
}

// Walks a copy of the ids, because a listener that adds or removes entries would invalidate
// iterators into _listeners. With ids 1, 2 and 3, if 1 removes 2, the lookup skips 2 and still
// calls 3.
void Notifier::notifyListeners() {
  std::vector<ListenerId> ids;
  ids.reserve(_listeners.size());
  for (const auto& entry : _listeners) ids.push_back(entry.first);
  for (ListenerId id : ids) {
    auto it = std::find_if(_listeners.begin(), _listeners.end(), [id](const auto& entry) { return entry.first == id; });
    if (it == _listeners.end()) continue;
    // A copy, because the listener may remove itself (and so its std::function) while it runs.
    Listener listener = it->second;
    listener();
  }
}

// Leaves the other empty, so only one of the two removes the listener.
Subscription& Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    reset();
    _notifier = std::exchange(other._notifier, nullptr);
    _id = std::exchange(other._id, 0);
  }
  return *this;
}

void Subscription::reset() {
  if (_notifier != nullptr) _notifier->removeListener(_id);
  _notifier = nullptr;
  _id = 0;
}

CoalescingNotifier::CoalescingNotifier(FrameScheduler scheduler)
    : _scheduler(std::move(scheduler)), _self(std::make_shared<CoalescingNotifier*>(this)) {}

CoalescingNotifier::~CoalescingNotifier() {
  *_self = nullptr;
}

void CoalescingNotifier::notify() {
  if (_pending) return;
  _pending = true;
  std::weak_ptr<CoalescingNotifier*> weak = _self;
  // _pending is cleared before the listeners run, so a notify() made by one of them asks for
  // another frame.
  auto deliver = [weak] {
    auto self = weak.lock();
    if (!self || *self == nullptr) return;
    (*self)->_pending = false;
    (*self)->notifyListeners();
  };
  if (_scheduler) {
    _scheduler(std::move(deliver));
  } else {
    deliver();
  }
}

}  // namespace quill::client
