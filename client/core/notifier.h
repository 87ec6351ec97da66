#pragma once
// Change notifiers of the client shell. Screens and widgets subscribe to the
// stores they show and redraw when told; nothing here is on a per-frame path.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace quill::client {

class Notifier {
 public:
  using Listener = std::function<void()>;
  using ListenerId = std::uint64_t;

  Notifier() = default;
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;
  virtual ~Notifier() = default;

  ListenerId addListener(Listener listener);
  void removeListener(ListenerId id);
  // Calls each listener once, in the order they were added. A listener removed
  // while this runs is not called any more; one added is called from the next
  // notification on.
  void notifyListeners();

  // Tests look inside through these.
  [[nodiscard]] std::size_t listenerCount() const { return _listeners.size(); }

 private:
  std::vector<std::pair<ListenerId, Listener>> _listeners;
  ListenerId _nextId = 1;
};

// Removes its listener when it goes out of scope, so a destroyed widget is
// never called back.
class Subscription {
 public:
  Subscription() = default;
  Subscription(Notifier& notifier, Notifier::Listener listener)
      : _notifier(&notifier), _id(notifier.addListener(std::move(listener))) {}
  Subscription(Subscription&& other) noexcept { *this = std::move(other); }
  Subscription& operator=(Subscription&& other) noexcept;
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { reset(); }
  void reset();

 private:
  Notifier* _notifier = nullptr;
  Notifier::ListenerId _id = 0;
};

// Runs a task after the next frame has been drawn (a zero-delay timer in the
// client, a queue that the test drains in tests).
using FrameScheduler = std::function<void(std::function<void()>)>;

// Coalesces notifications: the first `notify` asks for a frame and marks one
// pending; further calls while it is pending add nothing; the listeners hear
// once, after that frame.
class CoalescingNotifier final : public Notifier {
 public:
  explicit CoalescingNotifier(FrameScheduler scheduler);
  ~CoalescingNotifier() override;
  void notify();
  [[nodiscard]] bool pending() const { return _pending; }

 private:
  FrameScheduler _scheduler;
  bool _pending = false;
  // A task that outlives the notifier must find it gone, not touch freed memory.
  std::shared_ptr<CoalescingNotifier*> _self;
};

}  // namespace quill::client
