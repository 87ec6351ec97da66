#pragma once
// Wall time as rules see it: an injected clock, so that a test or a replay
// decides what "now" is. Simulation time (ticks, elapsed seconds) never comes
// from here; it advances only with the fixed step.
#include <cstdint>

#include "sim/core/timestamp.h"

namespace quill::sim {

class Clock {
 public:
  virtual ~Clock() = default;
  [[nodiscard]] virtual Timestamp now() const = 0;
  [[nodiscard]] std::int64_t nowMillis() const { return timestampToMillis(now()); }
};

class SystemClock : public Clock {
 public:
  [[nodiscard]] Timestamp now() const override;
};

// Stands still until told to move.
class ManualClock : public Clock {
 public:
  explicit ManualClock(Timestamp start = timestampFromMillis(0)) : _now(start) {}
  [[nodiscard]] Timestamp now() const override { return _now; }
  void set(Timestamp t) noexcept { _now = t; }

  // Tests look inside through these.
  // Tests move their clock on by hand.
  void advanceMillis(std::int64_t ms) noexcept { _now += std::chrono::milliseconds(ms); }

 private:
  Timestamp _now;
};

}  // namespace quill::sim
