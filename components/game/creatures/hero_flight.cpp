#include "components/game/creatures/hero_flight.h"

#include <algorithm>
#include <cmath>

#include "sim/map/landings.h"

namespace quill::client {

void HeroFlight::startHop(engine::Vector2 at, std::function<void()> onLanded) {
  _active = true;
  _isHop = true;
  _elapsed = 0;
  _height = 0;
  _from = at;
  _to = at;
  _position = at;
  _onLanded = std::move(onLanded);
}

void HeroFlight::startLeap(engine::Vector2 from, engine::Vector2 to, std::function<void()> onLanded) {
  _active = true;
  _isHop = false;
  _elapsed = 0;
  _height = 0;
  _from = from;
  _to = to;
  _position = from;
  _onLanded = std::move(onLanded);
}

double HeroFlight::progress() const {
  // The world's own arc timing, so the drawn flight and the world's agree.
  return _isHop ? sim::LeapArcMotion::hopProgress(_elapsed) : sim::LeapArcMotion::progress(_elapsed);
}

void HeroFlight::tick(double dt, bool dead) {
  if (!_active) return;
  if (dead) {
    cancel();
    return;
  }
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  // A hop counts at most part of one frame, so a slow frame cannot skip the
  // hop the slam waits for.
  if (_isHop) dt = sim::GroundSlamPresentation::cappedTickDt(dt);
  _elapsed += dt;
  const double p = progress();
  if (_isHop) {
    _height = kHopArcFactor * p * (1 - p);
    _position = _from;
  } else {
    _height = kLeapArcFactor * p * (1 - p);
    _position = _from + (_to - _from) * p;
  }
  if (_elapsed < (_isHop ? kHopSeconds : kLeapSeconds)) return;
  // Landed: on the take-off point after a hop, on the destination after a leap.
  _active = false;
  _height = 0;
  _position = _isHop ? _from : _to;
  // Taken before it runs, so a callback that starts another flight keeps it.
  std::function<void()> landed = std::move(_onLanded);
  _onLanded = nullptr;
  if (landed) landed();
}

void HeroFlight::cancel() {
  if (!_active) return;
  _active = false;
  _height = 0;
  _position = _from;
  _onLanded = nullptr;
}

void DelayedCallback::update(double dt) {
  if (_done) return;
  if (std::isfinite(dt) && dt > 0) _elapsed += dt;
  if (_elapsed < _delay) return;
  _done = true;
  if (_callback) _callback();
}

std::optional<engine::Vector2> EnemyPullSlideEffect::update(double dt, bool creatureDead) {
  if (_done) return std::nullopt;
  if (creatureDead) {
    _done = true;
    return std::nullopt;
  }
  if (std::isfinite(dt) && dt > 0) _elapsed += dt;
  if (_elapsed < kSeconds) return _from + (_to - _from) * std::clamp(_elapsed / kSeconds, 0.0, 1.0);
  _done = true;
  return _to;
}

}  // namespace quill::client
