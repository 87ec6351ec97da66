#pragma once
// Turns frame times into fixed simulation steps: the local world advances
// 0.05 seconds at a time however fast or slow the frames come.
#include <cmath>

namespace quill::sim {

class FixedStepAccumulator {
 public:
  // A stall longer than this (a dragged window, a suspended laptop) is
  // forgotten beyond it, so the world never fast-forwards through a backlog
  // of steps when frames resume: at most this many seconds are caught up.
  static constexpr double kMaxBacklogSeconds = 0.25;

  explicit FixedStepAccumulator(double stepSeconds = 0.05) : _stepSeconds(stepSeconds) {}

  [[nodiscard]] double stepSeconds() const noexcept { return _stepSeconds; }
  [[nodiscard]] double accumulatedSeconds() const noexcept { return _accumulatedSeconds; }

  // Adds a frame's time (zero, negative, NaN and infinite frames add nothing)
  // and releases at most one step.
  [[nodiscard]] bool consume(double frameSeconds) noexcept {
    if (std::isfinite(frameSeconds) && frameSeconds > 0) {
      _accumulatedSeconds = std::fmin(_accumulatedSeconds + frameSeconds, kMaxBacklogSeconds);
    }
    if (_accumulatedSeconds + 1e-9 < _stepSeconds) return false;
    _accumulatedSeconds -= _stepSeconds;
    if (_accumulatedSeconds < 0) _accumulatedSeconds = 0;
    return true;
  }

 private:
  double _stepSeconds;
  double _accumulatedSeconds = 0;
};

}  // namespace quill::sim
