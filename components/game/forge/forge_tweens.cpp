/*
 * Computes the forge's motions purely from the times the caller passes in, so one clock must feed
 * all calls on an object. Tweens run their progress through the cubic curve, while an entrance
 * gives plain linear progress for the caller to shape.
 */
#include "components/game/forge/forge_tweens.h"

#include <algorithm>
#include <cmath>

namespace quill::client {

double forgeEaseOutCubic(double t) {
  const double u = 1 - std::clamp(t, 0.0, 1.0);
  return 1 - u * u * u;
}

double forgeEaseOutBack(double t) {
  constexpr double kOvershoot = 1.70158;
  const double u = std::clamp(t, 0.0, 1.0) - 1;
  return 1 + (kOvershoot + 1) * u * u * u + kOvershoot * u * u;
}

// The duration is at least 1 ms because at() divides by it.
ForgeTween::ForgeTween(std::int64_t durationMs, double value)
    : _durationMs(std::max<std::int64_t>(1, durationMs)), _from(value), _to(value) {}

void ForgeTween::aim(double target, std::int64_t nowMs) {
  if (target == _to) return;
  // Must come before the two writes below, since at() still needs the old aim and start time.
  _from = at(nowMs);
  _to = target;
  _startMs = nowMs;
}

double ForgeTween::at(std::int64_t nowMs) const {
  const double t = static_cast<double>(nowMs - _startMs) / static_cast<double>(_durationMs);
  if (t >= 1) return _to;
  return _from + (_to - _from) * forgeEaseOutCubic(t);
}

bool ForgeTween::moving(std::int64_t nowMs) const {
  return nowMs - _startMs < _durationMs && at(nowMs) != _to;
}

double ForgeEntrance::show(const std::string& key, std::int64_t nowMs) {
  if (!_key) {
    // What the screen opens with is simply there.
    _key = Shown{key, nowMs - _durationMs};
  } else if (_key->key != key) {
    _key = Shown{key, nowMs};
  }
  return std::clamp(static_cast<double>(nowMs - _key->sinceMs) / static_cast<double>(_durationMs), 0.0, 1.0);
}

bool ForgeEntrance::running(std::int64_t nowMs) const {
  return _key && nowMs - _key->sinceMs < _durationMs;
}

}  // namespace quill::client
