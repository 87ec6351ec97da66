#pragma once
// Waits in a full world's login queue: tries to connect again whenever the
// server's suggested delay has passed, shows the new position after each
// refused attempt, and leaves the queue when the player gives up.
#include <functional>
#include <memory>

#include <QTimer>

#include "client/core/notifier.h"
#include "net/sim_session.h"

namespace quill::client {

class LoginQueueWaiter final : public Notifier {
 public:
  using ConnectAction = std::function<void(std::function<void(SimConnectResult)>)>;
  using LeaveAction = std::function<void(std::function<void()>)>;

  LoginQueueWaiter(ConnectAction connect, sim::LoginQueueStatus status, LeaveAction leave);

  // done: true when the player got in, false when the wait was cancelled; a
  // connect failure other than the queue ends the wait with that result.
  void run(std::function<void(bool admitted, const SimConnectResult& last)> done);
  void cancel();
  [[nodiscard]] bool cancelled() const { return _cancelled; }
  [[nodiscard]] const sim::LoginQueueStatus& status() const { return _status; }
  [[nodiscard]] int cycle() const { return _cycle; }
  [[nodiscard]] bool polling() const { return _polling; }

 private:
  void startCycle();
  void attempt();
  void leave();

  ConnectAction _connect;
  sim::LoginQueueStatus _status;
  LeaveAction _leave;
  std::function<void(bool, const SimConnectResult&)> _done;
  QTimer _delay;
  int _cycle = 0;
  bool _polling = false;
  bool _cancelled = false;
  SimConnectResult _last;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

 public:
  ~LoginQueueWaiter() override { *_alive = false; }
};

}  // namespace quill::client
