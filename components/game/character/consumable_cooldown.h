#pragma once
// The wait the hero keeps between two potions, counted on the client from
// the moment the world says one was drunk: the bar shows it on every potion
// and the keys do not ask the world for a drink it would refuse.
#include <algorithm>
#include <cmath>

namespace quill::client {

class ConsumableCooldown {
 public:
  // As long as the world's own wait between two drinks.
  static constexpr double kSeconds = 2.0;

  void start() { _remaining = kSeconds; }
  void clear() { _remaining = 0; }
  // A frame's time; a bad one (negative, not a number) leaves the wait as it is.
  void tick(double dt) {
    if (!(dt > 0) || !std::isfinite(dt)) return;
    _remaining = std::max(0.0, _remaining - dt);
  }
  [[nodiscard]] bool running() const { return _remaining > 0; }
  [[nodiscard]] double remaining() const { return _remaining; }
  // The share of the wait still to run: 1 just after a drink, 0 when idle.
  [[nodiscard]] double progress() const { return _remaining > 0 ? std::clamp(_remaining / kSeconds, 0.0, 1.0) : 0.0; }

 private:
  double _remaining = 0;
};

}  // namespace quill::client
