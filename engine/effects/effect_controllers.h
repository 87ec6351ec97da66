/*
 * Controllers form a tree that an effect owns through its root: the duration-based ones count
 * time, while the others wrap children and forward calls to them. An effect announces itself once
 * through onMount, then on each update asks started(), calls advance() and reads progress() and
 * completed().
 */
#pragma once
// Effect controllers decide how far an effect has progressed (0 to 1) after
// each update.
#include <memory>
#include <vector>

namespace quill::engine {

// Only declared, because effect.h includes this header.
class Effect;

class EffectController {
 public:
  // Controllers are owned and deleted through pointers to this base.
  virtual ~EffectController() = default;
  // Advances by dt seconds; returns the time left over past the end.
  virtual double advance(double dt) = 0;
  [[nodiscard]] virtual double progress() const = 0;
  [[nodiscard]] virtual bool completed() const = 0;
  [[nodiscard]] virtual bool started() const { return true; }
  // Called from the Effect constructor, when the derived effect does not exist yet; an override
  // may keep the address but must leave measure() for later.
  virtual void onMount(Effect& /*effect*/) {}
};

class DurationEffectController : public EffectController {
 public:
  explicit DurationEffectController(double duration) : _duration(duration) {}
  double advance(double dt) override;
  // Exact comparison works because advance() clamps the timer to the duration.
  [[nodiscard]] bool completed() const override { return _timer == _duration; }
  [[nodiscard]] virtual double duration() const { return _duration; }
  void setDuration(double d) { _duration = d; }
  [[nodiscard]] double timer() const { return _timer; }

 private:
  double _duration;
  double _timer = 0;
};

class LinearEffectController : public DurationEffectController {
 public:
  using DurationEffectController::DurationEffectController;
  [[nodiscard]] double progress() const override;
};

// Holds one progress value for its whole duration, for example between two moves of a sequence.
class PauseEffectController : public DurationEffectController {
 public:
  PauseEffectController(double duration, double progress) : DurationEffectController(duration), _progress(progress) {}
  [[nodiscard]] double progress() const override { return _progress; }

 private:
  double _progress;
};

// Runs its child for the effect's measure divided by the speed.
class SpeedEffectController : public EffectController {
 public:
  // The child must be duration-based, since its duration is overwritten at the first advance.
  SpeedEffectController(std::unique_ptr<LinearEffectController> child, double speed);
  double advance(double dt) override;
  [[nodiscard]] double progress() const override { return _child->progress(); }
  [[nodiscard]] bool completed() const override { return _child->completed(); }
  // Before the first advance: the measure over the speed (NaN without an effect).
  [[nodiscard]] double duration() const;
  void onMount(Effect& effect) override { _effect = &effect; }

 private:
  std::unique_ptr<LinearEffectController> _child;
  double _speed;
  Effect* _effect = nullptr;
  bool _initialized = false;
};

class SequenceEffectController : public EffectController {
 public:
  explicit SequenceEffectController(std::vector<std::unique_ptr<EffectController>> children);
  double advance(double dt) override;
  [[nodiscard]] double progress() const override { return _children[_current]->progress(); }
  // Reaching the last child is not enough; that child must have completed too.
  [[nodiscard]] bool completed() const override;
  void onMount(Effect& effect) override;

  // Tests look inside through these.
  [[nodiscard]] std::size_t currentIndex() const { return _current; }

 private:
  std::vector<std::unique_ptr<EffectController>> _children;
  // Stays a valid index: the constructor rejects an empty list and advance() stops at the last
  // child.
  std::size_t _current = 0;
};

class DelayedEffectController : public EffectController {
 public:
  explicit DelayedEffectController(std::unique_ptr<EffectController> child, double delay = 0);
  double advance(double dt) override;
  [[nodiscard]] double progress() const override { return started() ? _child->progress() : 0; }
  [[nodiscard]] bool completed() const override { return started() && _child->completed(); }
  // While this is false, Effect::update neither calls onStart nor applies progress.
  [[nodiscard]] bool started() const override { return _remaining == 0; }
  void onMount(Effect& effect) override { _child->onMount(effect); }

 private:
  std::unique_ptr<EffectController> _child;
  // Seconds of delay still to wait, counted down by advance().
  double _remaining;
};

}  // namespace quill::engine
