/*
 * Judges the link by the time since the last sign of life. `start` sets the marks and sends the
 * first ping; the owner's timers then drive `sendPing` and `evaluate`, while incoming traffic
 * reports through `recordAlive` and `recordAck`. These all pass through `checkSuspended` first,
 * which looks for gaps between the calls themselves.
 */
#include "net/heartbeat.h"

#include <cmath>

namespace quill::client {

SimHeartbeatMonitor::SimHeartbeatMonitor(Callbacks callbacks, Clock clock)
    : _cb(std::move(callbacks)), _clock(std::move(clock)) {}

bool SimHeartbeatMonitor::checkSuspended() {
  if (_dead) return true;
  if (!_lastCheckAt) return false;
  const std::int64_t now = _clock();
  const std::int64_t gap = now - *_lastCheckAt;
  if (gap >= kDeadMs) {
    declareDead();
    return true;
  }
  // A gap of 5000 ms restarts the recovery window, but `_lastAliveAt` stays, so the silence goes
  // on counting.
  if (gap >= kPauseMs) _recoveryAnchor = now;
  _lastCheckAt = now;
  return false;
}

void SimHeartbeatMonitor::start() {
  stop();
  const std::int64_t now = _clock();
  _lastAliveAt = _recoveryAnchor = _lastCheckAt = now;
  _dead = _recoveryRequested = _frozen = false;
  _smoothedRttMs.reset();
  sendPing();
}

void SimHeartbeatMonitor::stop() {
  _lastAliveAt.reset();
  _recoveryAnchor.reset();
  _lastCheckAt.reset();
  _pingSentAt.reset();
  _smoothedRttMs.reset();
  setFrozen(false);
}

void SimHeartbeatMonitor::sendPing() {
  if (!_lastAliveAt || _dead || checkSuspended()) return;
  _pingSentAt = _clock();
  if (_cb.onPing) _cb.onPing();
}

void SimHeartbeatMonitor::evaluate() {
  if (!_lastAliveAt || checkSuspended()) return;
  const std::int64_t now = _clock();
  const std::int64_t silence = now - *_lastAliveAt;
  if (silence >= kDeadMs) {
    declareDead();
    return;
  }
  setFrozen(silence >= kFrozenMs);
  if (_recoveryRequested) return;
  if (now - _recoveryAnchor.value_or(*_lastAliveAt) >= kRecoverMs) {
    // Set before the callback and cleared only by `start`, so recovery is requested once per run.
    _recoveryRequested = true;
    if (_cb.onRecover) _cb.onRecover();
  }
}

void SimHeartbeatMonitor::checkNow() {
  evaluate();
  if (!_dead) sendPing();
}

void SimHeartbeatMonitor::declareDead() {
  setFrozen(true);
  if (_dead) return;
  // Set before the callback, so a call back into the monitor cannot report death twice.
  _dead = true;
  if (_cb.onDead) _cb.onDead();
}

void SimHeartbeatMonitor::setFrozen(bool frozen) {
  if (frozen == _frozen) return;
  _frozen = frozen;
  if (_cb.onFrozenChanged) _cb.onFrozenChanged(frozen);
}

void SimHeartbeatMonitor::recordAlive() {
  if (checkSuspended()) return;
  _lastAliveAt = _recoveryAnchor = _clock();
  setFrozen(false);
}

void SimHeartbeatMonitor::recordAck() {
  if (checkSuspended()) return;
  if (_pingSentAt) {
    std::int64_t sample = _clock() - *_pingSentAt;
    _pingSentAt.reset();
    // The old value weighs three parts in four: 100 ms held and 200 ms measured give 125.
    if (_smoothedRttMs) sample = std::llround((static_cast<double>(sample) + 3.0 * *_smoothedRttMs) / 4.0);
    _smoothedRttMs = sample;
    if (_cb.onRtt) _cb.onRtt(sample);
  }
  recordAlive();
}

}  // namespace quill::client
