#pragma once
// The hook around each timed step of a frame. `FrameProbe::time` runs the
// step and hands back its result; while a recorder is installed (the game's
// debug mode) it also measures the step, so a slow frame can be told apart
// into its update and its render without a profiler.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

namespace quill::client {

enum class FrameStep : std::uint8_t { update, render };
inline constexpr std::size_t kFrameStepCount = 2;
[[nodiscard]] const char* frameStepName(FrameStep step);

// The last few hundred durations of each step, in milliseconds.
class FrameTimings {
 public:
  static constexpr std::size_t kWindow = 240;

  // `nowSeconds`: a monotonic clock; none uses the steady clock.
  explicit FrameTimings(std::function<double()> nowSeconds = nullptr);

  void record(FrameStep step, double milliseconds);
  [[nodiscard]] double nowSeconds() const;
  [[nodiscard]] std::size_t count(FrameStep step) const { return _steps[index(step)].count; }
  // Tests look inside through these.
  [[nodiscard]] double lastMs(FrameStep step) const { return _steps[index(step)].last; }

  // The 99th percentile of the window (the slowest sample for fewer than 100).
  [[nodiscard]] double p99Ms(FrameStep step) const;
  // One line for the debug readout: "update 1.2 ms (p99 3.4) · render ...".
  [[nodiscard]] std::string summary() const;
  void clear();

 private:
  struct Step {
    std::array<double, kWindow> samples{};
    std::size_t next = 0;
    std::size_t count = 0;
    double last = 0;
  };
  static std::size_t index(FrameStep step) { return static_cast<std::size_t>(step); }

  std::function<double()> _now;
  std::array<Step, kFrameStepCount> _steps;
};

class FrameProbe {
 public:
  template <class F>
  static decltype(auto) time(FrameStep step, F&& run) {
    if (_recorder == nullptr) return std::forward<F>(run)();
    const Measure measure(*_recorder, step);
    return std::forward<F>(run)();
  }
  // The recorder the steps report to; none stops measuring. The caller keeps
  // it alive while installed.
  static void setRecorder(FrameTimings* recorder) { _recorder = recorder; }
  [[nodiscard]] static FrameTimings* recorder() { return _recorder; }

 private:
  class Measure {
   public:
    Measure(FrameTimings& timings, FrameStep step) : _timings(timings), _step(step), _start(timings.nowSeconds()) {}
    ~Measure() { _timings.record(_step, (_timings.nowSeconds() - _start) * 1000); }
    Measure(const Measure&) = delete;
    Measure& operator=(const Measure&) = delete;

   private:
    FrameTimings& _timings;
    FrameStep _step;
    double _start;
  };

  static inline FrameTimings* _recorder = nullptr;
};

}  // namespace quill::client
