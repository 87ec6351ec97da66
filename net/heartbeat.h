#pragma once
// Liveness of the simulation link: a ping every 1.5 s, frozen after 2 s of
// silence, recovery after 8 s, dead after 30 s. A gap of 3 s between checks
// means the program itself was paused, which restarts the 8 s window; a gap
// of 30 s means the link is dead. The clock is injected; the owner calls
// sendPing and evaluate from its timers.
#include <cstdint>
#include <functional>
#include <optional>

namespace quill::client {

class SimHeartbeatMonitor {
 public:
  using Clock = std::function<std::int64_t()>;  // milliseconds
  struct Callbacks {
    std::function<void()> onPing;
    std::function<void(bool)> onFrozenChanged;
    std::function<void()> onDead;
    std::function<void()> onRecover;
    std::function<void(std::int64_t)> onRtt;
  };
  static constexpr std::int64_t kPingIntervalMs = 1500;
  static constexpr std::int64_t kCheckIntervalMs = 250;
  static constexpr std::int64_t kFrozenMs = 2000;
  static constexpr std::int64_t kRecoverMs = 8000;
  static constexpr std::int64_t kDeadMs = 30000;
  static constexpr std::int64_t kPauseMs = 3000;

  SimHeartbeatMonitor(Callbacks callbacks, Clock clock);

  void start();
  void stop();
  void sendPing();
  void evaluate();
  void checkNow();
  void recordAlive();
  void recordAck();

  [[nodiscard]] bool running() const { return _lastAliveAt.has_value(); }
  [[nodiscard]] bool frozen() const { return _frozen; }
  [[nodiscard]] bool dead() const { return _dead; }

 private:
  bool checkSuspended();
  void declareDead();
  void setFrozen(bool frozen);

  Callbacks _cb;
  Clock _clock;
  bool _frozen = false;
  std::optional<std::int64_t> _smoothedRttMs;
  std::optional<std::int64_t> _lastAliveAt;
  std::optional<std::int64_t> _pingSentAt;
  bool _dead = false;
  bool _recoveryRequested = false;
  std::optional<std::int64_t> _recoveryAnchor;
  std::optional<std::int64_t> _lastCheckAt;
};

}  // namespace quill::client
