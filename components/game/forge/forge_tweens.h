#pragma once
// The Holy Forge's small motions, driven by the screen's own clock in
// milliseconds: the curves, a value that glides to each new aim, and the
// entrance of a card that replaces another.
#include <cstdint>
#include <optional>
#include <string>

namespace quill::client {

// 0 to 1 over t in 0 to 1: fast, then settling.
[[nodiscard]] double forgeEaseOutCubic(double t);
// The same with an overshoot of about 10 % before it settles at 1.
[[nodiscard]] double forgeEaseOutBack(double t);

// A value that moves to each new aim over a fixed time, from wherever it
// stands when the aim changes; aiming again at the same value changes nothing.
class ForgeTween {
 public:
  explicit ForgeTween(std::int64_t durationMs, double value = 0);
  void aim(double target, std::int64_t nowMs);
  [[nodiscard]] double at(std::int64_t nowMs) const;
  [[nodiscard]] bool moving(std::int64_t nowMs) const;
  [[nodiscard]] double target() const { return _to; }

 private:
  std::int64_t _durationMs;
  double _from;
  double _to;
  std::int64_t _startMs = 0;
};

// How far the card shown under a key has come in: 0 the moment a new key
// appears, 1 once the entrance is over; the first key shown is already in.
class ForgeEntrance {
 public:
  explicit ForgeEntrance(std::int64_t durationMs) : _durationMs(durationMs) {}
  [[nodiscard]] double show(const std::string& key, std::int64_t nowMs);
  [[nodiscard]] bool running(std::int64_t nowMs) const;
  void reset() { _key.reset(); }

 private:
  std::int64_t _durationMs;
  struct Shown {
    std::string key;
    std::int64_t sinceMs;
  };
  std::optional<Shown> _key;
};

}  // namespace quill::client
