#pragma once
// An effect changes a property of its parent over time and removes itself
// when its controller completes.
#include <memory>

#include "engine/components/core/component.h"
#include "engine/components/position_component.h"
#include "engine/effects/effect_controllers.h"

namespace quill::engine {

class Effect : public Component {
 public:
  explicit Effect(std::unique_ptr<EffectController> controller);

  void update(double dt) override;
  virtual void onStart() {}
  virtual void apply(double progress) = 0;
  // The size of the change, for speed controllers.
  [[nodiscard]] virtual double measure() const { return 0; }

  [[nodiscard]] EffectController& controller() const { return *_controller; }

  // Tests look inside through these.
  [[nodiscard]] bool isStarted() const { return _started; }
  [[nodiscard]] bool isFinished() const { return _finished; }

 protected:
  [[nodiscard]] double previousProgress() const { return _previousProgress; }

 private:
  std::unique_ptr<EffectController> _controller;
  bool _started = false;
  bool _finished = false;
  double _previousProgress = 0;
};

// Effects that move a position provider.
class MoveEffect : public Effect {
 public:
  using Effect::Effect;
  void onMount() override;
  [[nodiscard]] PositionProvider* target() const { return _targetHold.expired() ? nullptr : _target; }

 protected:
  PositionProvider* _target = nullptr;
  std::weak_ptr<Component> _targetHold;
};

class MoveToEffect final : public MoveEffect {
 public:
  MoveToEffect(Vector2 destination, std::unique_ptr<EffectController> controller);

  void onMount() override;
  void onStart() override;
  void apply(double progress) override;
  [[nodiscard]] double measure() const override { return _offset.length(); }
  [[nodiscard]] Vector2 destination() const { return _destination; }

 private:
  Vector2 _destination;
  Vector2 _offset;
};

}  // namespace quill::engine
