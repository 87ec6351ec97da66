/*
 * Alternates between a one-shot delay and a connect attempt until an outcome other than the queue
 * arrives or the player cancels. Both ways out end in the callback given to `run`. Cancelling sets
 * a flag that each step reads, so an attempt under way is left to finish first.
 */
#include "net/login_queue_waiter.h"

namespace quill::client {

LoginQueueWaiter::LoginQueueWaiter(ConnectAction connect, sim::LoginQueueStatus status, LeaveAction leave)
    : _connect(std::move(connect)), _status(status), _leave(std::move(leave)) {
  _delay.setSingleShot(true);
  QObject::connect(&_delay, &QTimer::timeout, [this] { attempt(); });
}

void LoginQueueWaiter::run(std::function<void(bool, const SimConnectResult&)> done) {
  _done = std::move(done);
  startCycle();
}

void LoginQueueWaiter::startCycle() {
  ++_cycle;
  _polling = false;
  notifyListeners();
  if (_cancelled) {
    leave();
    return;
  }
  _delay.start(static_cast<int>(_status.retryAfterMs));
}

void LoginQueueWaiter::attempt() {
  if (_cancelled) {
    leave();
    return;
  }
  _polling = true;
  notifyListeners();
  // The copied flag outlives the waiter, so an answer that comes after its destruction returns
  // before touching any member.
  _connect([this, alive = _alive](SimConnectResult r) {
    if (!*alive) return;
    _last = r;
    if (r.outcome == SimConnectOutcome::loginQueued) {
      // Without a queue in the answer the previous delay is used again.
      if (r.queue) _status = *r.queue;
      startCycle();
      return;
    }
    if (r.ok() && !_cancelled) {
      if (_done) _done(true, r);
      return;
    }
    if (r.ok()) {
      // Admitted after the player gave up: leaving undoes the login.
      leave();
      return;
    }
    if (_done) _done(false, r);
  });
}

void LoginQueueWaiter::leave() {
  _leave([this, alive = _alive] {
    if (!*alive) return;
    if (_done) _done(false, _last);
  });
}

void LoginQueueWaiter::cancel() {
  if (_cancelled) return;
  _cancelled = true;
  // Waiting: leave at once; polling: after the running attempt.
  if (!_polling && _delay.isActive()) {
    _delay.stop();
    leave();
  }
}

}  // namespace quill::client
