/*
 * Keeps a ring of recent durations for each frame step and turns it into the figures of the debug
 * readout. FrameProbe reads nowSeconds before and after a step and hands record the difference in
 * milliseconds. p99Ms and summary read the rings and change nothing.
 */
#include "components/game/world/frame_probe.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace quill::client {

const char* frameStepName(FrameStep step) {
  switch (step) {
    case FrameStep::update:
      return "update";
    case FrameStep::render:
      return "render";
  }
  return "?";
}

FrameTimings::FrameTimings(std::function<double()> nowSeconds) : _now(std::move(nowSeconds)) {}

double FrameTimings::nowSeconds() const {
  if (_now) return _now();
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

void FrameTimings::record(FrameStep step, double milliseconds) {
  // A clock that stepped back, or a sample that is not a number, is not a duration.
  if (!std::isfinite(milliseconds) || milliseconds < 0) milliseconds = 0;
  Step& s = _steps[index(step)];
  s.samples[s.next] = milliseconds;
  s.next = (s.next + 1) % kWindow;
  // The count grows on past the window; p99Ms caps it, and next alone picks the slot to overwrite.
  ++s.count;
  s.last = milliseconds;
}

double FrameTimings::p99Ms(FrameStep step) const {
  const Step& s = _steps[index(step)];
  const std::size_t n = std::min(s.count, kWindow);
  if (n == 0) return 0;
  std::vector<double> sorted(s.samples.begin(), s.samples.begin() + static_cast<std::ptrdiff_t>(n));
  std::sort(sorted.begin(), sorted.end());
  // Nearest rank, made zero-based: 240 samples give ceil(237.6) - 1 = 237, the third slowest, and
  // 50 give ceil(49.5) - 1 = 49, the slowest.
  const auto at = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(n))) - 1;
  return sorted[std::min(at, n - 1)];
}

std::string FrameTimings::summary() const {
  std::string out;
  for (std::size_t i = 0; i < kFrameStepCount; ++i) {
    const auto step = static_cast<FrameStep>(i);
    char line[96];
    std::snprintf(line, sizeof line, "%s%s %.1f ms (p99 %.1f)", i == 0 ? "" : " \xC2\xB7 ", frameStepName(step),
                  lastMs(step), p99Ms(step));
    out += line;
  }
  return out;
}

void FrameTimings::clear() {
  _steps = {};
}

}  // namespace quill::client
