#pragma once
// Whether the local hero lies dead, with the revival countdown: 60 seconds
// counted down in 100 ms ticks from the frames the hero hands it. The death
// screen follows it.
#include <functional>

namespace quill::client {

class PlayerDeathState {
 public:
  static constexpr double kRevivalSeconds = 60;
  static constexpr double kTickSeconds = 0.1;

  // Begins (or begins again) the death with a full countdown.
  void markDead();
  // The hero revived or respawned, or a world is loading.
  void clear();
  // Counts the countdown down by a tick for each full 100 ms of frames.
  void advance(double dt);

  [[nodiscard]] bool dead() const { return _dead; }
  [[nodiscard]] double remainingSeconds() const { return _remaining; }
  // Told of every change: death, clearing and each tick.
  void setChanged(std::function<void()> changed) { _changed = std::move(changed); }

 private:
  void notify() const;

  bool _dead = false;
  double _remaining = 0;
  double _tickClock = 0;
  bool _ticking = false;
  std::function<void()> _changed;
};

}  // namespace quill::client
