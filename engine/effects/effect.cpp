/*
 * Drives an effect from its controller and moves a target by the progress made since the last
 * update. Each update starts the effect if it is due, advances the controller, applies the
 * progress and finally removes a completed effect.
 */
#include "engine/effects/effect.h"

#include <stdexcept>

namespace quill::engine {

Effect::Effect(std::unique_ptr<EffectController> controller) : _controller(std::move(controller)) {
  if (!_controller) throw std::invalid_argument("Effect needs a controller");
  _controller->onMount(*this);
}

void Effect::update(double dt) {
  if (_finished) return;
  if (!_started && _controller->started()) {
    _started = true;
    // Runs before the advance, so a speed controller that starts at once measures the offset
    // refreshed by onStart.
    onStart();
  }
  _controller->advance(dt);
  if (_started) {
    const double progress = _controller->progress();
    apply(progress);
    _previousProgress = progress;
  }
  if (!_finished && _controller->completed()) {
    _finished = true;
    removeFromParent();
  }
}

void MoveEffect::onMount() {
  if (_target != nullptr && !_targetHold.expired()) return;
  for (Component* a = parent(); a != nullptr; a = a->parent()) {
    // Enclosing effects are skipped; the first other ancestor must be the provider, or mounting
    // throws.
    if (dynamic_cast<Effect*>(a) != nullptr) continue;
    auto* provider = dynamic_cast<PositionProvider*>(a);
    if (provider == nullptr) break;
    _target = provider;
    _targetHold = a->weak_from_this();
    return;
  }
  throw std::logic_error("Can only apply this effect to PositionProvider");
}

MoveToEffect::MoveToEffect(Vector2 destination, std::unique_ptr<EffectController> controller)
    : MoveEffect(std::move(controller)), _destination(destination) {}

void MoveToEffect::onMount() {
  MoveEffect::onMount();
  _offset = _destination - _target->providedPosition();
}

void MoveToEffect::onStart() {
  if (PositionProvider* t = target()) _offset = _destination - t->providedPosition();
}

void MoveToEffect::apply(double progress) {
  PositionProvider* t = target();
  if (t == nullptr) return;
  // Adds only the step, so other movers of the target are kept: offset 100 and progress 0.25 to
  // 0.5 add 25.
  t->setProvidedPosition(t->providedPosition() + _offset * (progress - previousProgress()));
}

}  // namespace quill::engine
