#pragma once
// The change signal of the inventory screens: any number of notify calls
// between two frames give one notification, delivered after the next frame,
// so a batch of world answers that changes the bag ten times rebuilds the
// screens once. The frame hook is injected; Qt-free.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace quill::client {

class InventoryNotifier {
 public:
  // Runs a callback once, right after the next frame is drawn, and asks for that frame.
  using AfterFrame = std::function<void(std::function<void()>)>;

  explicit InventoryNotifier(AfterFrame afterFrame = {}) : _afterFrame(std::move(afterFrame)) {}
  InventoryNotifier(const InventoryNotifier&) = delete;
  InventoryNotifier& operator=(const InventoryNotifier&) = delete;
  void setAfterFrame(AfterFrame afterFrame) { _afterFrame = std::move(afterFrame); }

  void notify();
  [[nodiscard]] bool pending() const { return _pending; }

  using ListenerId = std::uint64_t;
  ListenerId addListener(std::function<void()> listener);
  void removeListener(ListenerId id);

 private:
  void deliver();

  AfterFrame _afterFrame;
  // A frame callback that comes after the notifier is gone finds this expired.
  std::shared_ptr<InventoryNotifier*> _self = std::make_shared<InventoryNotifier*>(this);
  bool _pending = false;
  ListenerId _next = 1;
  std::map<ListenerId, std::function<void()>> _listeners;
};

}  // namespace quill::client
