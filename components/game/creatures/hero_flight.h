#pragma once
// The hero thrown into the air by an accepted cast: ground slam hops it in
// place before the slam lands, leap carries it in an arc to its destination.
// While a flight is in the air the hero takes no walk, tap or cast input and
// its body is drawn raised by the arc's height.
#include <cstdint>
#include <functional>
#include <optional>

#include "engine/math/vector2.h"

namespace quill::client {

inline constexpr std::int64_t kGroundSlamSpellId = 9050;
inline constexpr std::int64_t kLeapSpellId = 9049;

class HeroFlight {
 public:
  static constexpr double kHopSeconds = 0.28;
  static constexpr double kLeapSeconds = 0.45;
  // Height = factor × p × (1 − p): peaks of 19.2 and 48 pixels at half way.
  static constexpr double kHopArcFactor = 76.8;
  static constexpr double kLeapArcFactor = 192;

  // Both replace a flight in the air.
  void startHop(engine::Vector2 at, std::function<void()> onLanded = {});
  void startLeap(engine::Vector2 from, engine::Vector2 to, std::function<void()> onLanded = {});
  // Advances the flight; a dead hero's flight is cancelled. Lands (running
  // the callback once) at the end of the flight's duration.
  void tick(double dt, bool dead);
  // Ends the flight without landing: the callback is dropped and the hero
  // belongs back where it took off (`position` gives that point).
  void cancel();

  [[nodiscard]] bool active() const { return _active; }
  [[nodiscard]] bool isHop() const { return _isHop; }
  [[nodiscard]] double height() const { return _height; }
  [[nodiscard]] double elapsed() const { return _elapsed; }
  // Where the hero stands on the ground now: the take-off point for a hop
  // or a cancelled leap, the arc's ground point in a leap, the destination
  // once a leap has landed. None before any flight.
  [[nodiscard]] std::optional<engine::Vector2> position() const { return _position; }
  [[nodiscard]] double progress() const;

 private:
  bool _active = false;
  bool _isHop = false;
  double _elapsed = 0;
  double _height = 0;
  engine::Vector2 _from;
  engine::Vector2 _to;
  std::optional<engine::Vector2> _position;
  std::function<void()> _onLanded;
};

// Runs a callback once, a fixed time after it was made (a dual wielder's
// second burst). Done once it has run.
class DelayedCallback {
 public:
  static constexpr double kDelaySeconds = 0.2;
  explicit DelayedCallback(std::function<void()> callback, double delaySeconds = kDelaySeconds)
      : _delay(delaySeconds), _callback(std::move(callback)) {}
  void update(double dt);
  [[nodiscard]] bool done() const { return _done; }

 private:
  double _elapsed = 0;
  double _delay;
  std::function<void()> _callback;
  bool _done = false;
};

// The slide of a pulled creature from where it stood to where the pull put
// it, over 0.35 s. A creature that dies on the way stays where it got to.
class EnemyPullSlideEffect {
 public:
  static constexpr double kSeconds = 0.35;
  EnemyPullSlideEffect(engine::Vector2 from, engine::Vector2 to) : _from(from), _to(to) {}
  // The point for this frame, none once the creature is dead (at 0 health
  // or below); done from the end of the slide or the creature's death.
  std::optional<engine::Vector2> update(double dt, bool creatureDead);
  [[nodiscard]] bool done() const { return _done; }

 private:
  engine::Vector2 _from;
  engine::Vector2 _to;
  double _elapsed = 0;
  bool _done = false;
};

}  // namespace quill::client
