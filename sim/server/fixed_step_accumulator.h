#pragma once
// Turns frame times into fixed simulation steps: the local world advances
// 0.05 seconds at a time however fast or slow the frames come.
#include <cmath>
#include <optional>

namespace quill::sim {

class FixedStepAccumulator {
 public:
  // The bound a host that runs its whole backlog at once keeps: a stall
  // longer than this (a dragged window, a suspended laptop) is forgotten
  // beyond it, so one late timer cannot run minutes of the world in a burst.
  static constexpr double kHostBacklogSeconds = 0.25;

  // Without `maxBacklogSeconds` no time is ever dropped: a world that
  // releases one step a frame catches up on a slow patch once frames come
  // faster than steps again.
  explicit FixedStepAccumulator(double stepSeconds = 0.05, std::optional<double> maxBacklogSeconds = std::nullopt)
      : _stepSeconds(stepSeconds), _maxBacklogSeconds(maxBacklogSeconds) {}

  [[nodiscard]] double stepSeconds() const noexcept { return _stepSeconds; }

  // Adds a frame's time (zero, negative, NaN and infinite frames add nothing)
  // and releases at most one step.
  [[nodiscard]] bool consume(double frameSeconds) noexcept {
    if (std::isfinite(frameSeconds) && frameSeconds > 0) {
      _accumulatedSeconds += frameSeconds;
      if (_maxBacklogSeconds) _accumulatedSeconds = std::fmin(_accumulatedSeconds, *_maxBacklogSeconds);
    }
    if (_accumulatedSeconds + 1e-9 < _stepSeconds) return false;
    _accumulatedSeconds -= _stepSeconds;
    if (_accumulatedSeconds < 0) _accumulatedSeconds = 0;
    return true;
  }

  // Tests look inside through these.
  // Read only: tests look at the backlog through it.
  [[nodiscard]] double accumulatedSeconds() const noexcept { return _accumulatedSeconds; }

 private:
  double _stepSeconds;
  std::optional<double> _maxBacklogSeconds;
  double _accumulatedSeconds = 0;
};

}  // namespace quill::sim
