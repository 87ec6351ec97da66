/*
 * Implements how controllers consume time. Each advance returns the part of dt it did not need,
 * and a sequence hands that remainder to its next child, so no time is lost between children.
 */
#include "engine/effects/effect_controllers.h"

#include <limits>
#include <stdexcept>

#include "engine/effects/effect.h"

namespace quill::engine {

double DurationEffectController::advance(double dt) {
  _timer += dt;
  if (_timer > _duration) {
    const double excess = _timer - _duration;
    // Clamped to the exact duration, which the equality tests in completed() and progress() rely
    // on. With duration 2, timer 1.5 and dt 0.75, the timer becomes 2 and 0.25 is returned.
    _timer = _duration;
    return excess;
  }
  return 0;
}

double LinearEffectController::progress() const {
  // Also covers a zero duration, where the division would be 0 / 0.
  if (timer() == duration()) return 1;
  return timer() / duration();
}

SpeedEffectController::SpeedEffectController(std::unique_ptr<LinearEffectController> child, double speed)
    : _child(std::move(child)), _speed(speed) {
  if (!_child) throw std::invalid_argument("SpeedEffectController needs a child");
}

double SpeedEffectController::duration() const {
  if (_initialized) return _child->duration();
  if (_effect == nullptr) return std::numeric_limits<double>::quiet_NaN();
  return _effect->measure() / _speed;
}

double SpeedEffectController::advance(double dt) {
  if (!_initialized) {
    // Fixed once at the first advance, so later changes of the measure have no effect. A measure
    // of 50 at speed 100 gives 0.5 seconds.
    _child->setDuration(duration());
    _initialized = true;
  }
  return _child->advance(dt);
}

SequenceEffectController::SequenceEffectController(std::vector<std::unique_ptr<EffectController>> children)
    : _children(std::move(children)) {
  if (_children.empty()) throw std::invalid_argument("SequenceEffectController needs at least one child");
}

double SequenceEffectController::advance(double dt) {
  double left = _children[_current]->advance(dt);
  // A child that ends exactly on time returns 0 and stays current until the next advance.
  while (left > 0 && _current + 1 < _children.size()) {
    ++_current;
    left = _children[_current]->advance(left);
  }
  return left;
}

bool SequenceEffectController::completed() const {
  return _current + 1 == _children.size() && _children[_current]->completed();
}

void SequenceEffectController::onMount(Effect& effect) {
  for (auto& c : _children) c->onMount(effect);
}

DelayedEffectController::DelayedEffectController(std::unique_ptr<EffectController> child, double delay)
    : _child(std::move(child)), _remaining(delay) {
  if (!_child) throw std::invalid_argument("DelayedEffectController needs a child");
}

double DelayedEffectController::advance(double dt) {
  if (_remaining > 0) {
    if (dt < _remaining) {
      _remaining -= dt;
      return 0;
    }
    dt -= _remaining;
    // Set to exactly 0, which started() tests for. A delay of 1 and a dt of 1.5 leave 0.5 for the
    // child.
    _remaining = 0;
  }
  return _child->advance(dt);
}

}  // namespace quill::engine
