#pragma once
// The breath of the forest as the client sees it: the world says when the
// breath is laid on someone and when they fall, not each of its pulses, so
// the client keeps each breathed body's time itself from those words. While
// it runs the green motes circle the body and each pulse blooms as a heal.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "components/game/creatures/creature_manager.h"
#include "engine/components/core/component.h"

namespace quill::client {

class GameWorldSimBridge;

// Each breathed body's time left and the time to its next pulse.
class BreathOfForestClock {
 public:
  // More bodies than this at once (a stream of casts from a host) keep the
  // ones that have longest left.
  static constexpr std::size_t kMaxBreathed = 64;
  struct Breath {
    double remaining = 0;
    double toPulse = 0;
  };
  // The breath laid on (or laid again on) a body: its full time from now.
  void applied(const std::string& actorId, double seconds, double pulseSeconds);
  void ended(const std::string& actorId);
  void clear() { _breaths.clear(); }
  // One frame; `pulsed` hears each body whose pulse fell in it. A frame
  // time that is not a number or negative is none.
  void step(double dt, const std::function<void(const std::string& actorId)>& pulsed);
  [[nodiscard]] double remaining(const std::string& actorId) const;
  [[nodiscard]] std::size_t size() const { return _breaths.size(); }

 private:
  double _pulseSeconds = 1;
  std::map<std::string, Breath> _breaths;
};

// Seconds between two pulses of the breath: the spell's own interval, else
// the world's, else one.
[[nodiscard]] double breathOfForestPulseSeconds();

// Hears the world's words on the bridge and shows the breath on the bodies
// shown; stepped as a component of the world's overlay.
class BreathOfForestTimers final : public engine::Component {
 public:
  struct Ports {
    std::function<CreatureHandle(const std::string& actorId)> figureOf;
    // Hands an effect to the world's effect layer.
    std::function<void(std::shared_ptr<engine::Component>)> play;
  };
  explicit BreathOfForestTimers(Ports ports);
  void wire(GameWorldSimBridge& bridge);
  void update(double dt) override;
  [[nodiscard]] const BreathOfForestClock& clock() const { return *_clock; }

 private:
  // Shows the motes on a breathed body that has none (they went with a
  // floor change, or the body was not shown when the breath came).
  void showAura(const std::string& actorId);

  Ports _ports;
  std::shared_ptr<BreathOfForestClock> _clock = std::make_shared<BreathOfForestClock>();
  std::map<std::string, std::weak_ptr<engine::Component>> _auras;
};

}  // namespace quill::client
