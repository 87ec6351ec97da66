#include "components/game/spells/breath_of_forest_timers.h"

#include <algorithm>
#include <cmath>

#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/effects/body_spark_bursts.h"
#include "components/game/effects/status_auras.h"
#include "components/game/spells/spell_hit_rules.h"
#include "imports/spell_balance.h"
#include "sim/protocol/messages_combat.h"
#include "sim/spells/spell_catalog.h"

namespace quill::client {

double breathOfForestPulseSeconds() {
  const sim::SpellBalanceEntry* entry = sim::SpellBalanceData::entryFor(sim::spell_ids::breathOfForest);
  if (entry != nullptr && entry->tickIntervalSeconds > 0) return entry->tickIntervalSeconds;
  const double global = sim::SpellBalanceData::global().breathOfForestTickSeconds;
  return global > 0 ? global : 1.0;
}

void BreathOfForestClock::applied(const std::string& actorId, double seconds, double pulseSeconds) {
  if (!(seconds > 0) || !std::isfinite(seconds)) return;
  if (pulseSeconds > 0 && std::isfinite(pulseSeconds)) _pulseSeconds = pulseSeconds;
  // The world starts the pulse count anew with each breath laid.
  _breaths[actorId] = Breath{.remaining = std::min(seconds, 600.0), .toPulse = _pulseSeconds};
  while (_breaths.size() > kMaxBreathed) {
    const auto shortest = std::min_element(_breaths.begin(), _breaths.end(), [](const auto& a, const auto& b) {
      return a.second.remaining < b.second.remaining;
    });
    _breaths.erase(shortest);
  }
}

void BreathOfForestClock::ended(const std::string& actorId) {
  _breaths.erase(actorId);
}

void BreathOfForestClock::step(double dt, const std::function<void(const std::string& actorId)>& pulsed) {
  if (!(dt > 0) || !std::isfinite(dt)) return;
  for (auto it = _breaths.begin(); it != _breaths.end();) {
    Breath& b = it->second;
    b.toPulse -= dt;
    // The world pulses and counts the breath down by whole intervals, so
    // the last pulse falls as the time runs out.
    bool pulse = false;
    while (b.toPulse <= 0 && b.remaining > 0) {
      b.toPulse += _pulseSeconds;
      b.remaining -= _pulseSeconds;
      pulse = true;
    }
    if (pulse && pulsed) pulsed(it->first);
    if (b.remaining <= 1e-9) {
      it = _breaths.erase(it);
    } else {
      ++it;
    }
  }
}

double BreathOfForestClock::remaining(const std::string& actorId) const {
  const auto it = _breaths.find(actorId);
  if (it == _breaths.end()) return 0;
  // Between pulses the breath still holds what the next pulse will take.
  return it->second.remaining;
}

BreathOfForestTimers::BreathOfForestTimers(Ports ports) : engine::Component(0), _ports(std::move(ports)) {}

void BreathOfForestTimers::wire(GameWorldSimBridge& bridge) {
  bridge.on<sim::ActorHealedEvent>([this](const sim::ActorHealedEvent& e) {
    if (e.spellId != sim::spell_ids::breathOfForest || e.itemClassId) return;
    if (e.hp <= 0) return;
    _clock->applied(e.actorId, ClientSpellFormulas::breathOfForestDurationSeconds(), breathOfForestPulseSeconds());
    // Kept even while the body is not shown, so it gets its motes once it is.
    (void)_auras.try_emplace(e.actorId);
    showAura(e.actorId);
  });
  // A fall takes the breath with it, as the world clears it.
  bridge.on<sim::ActorDamagedEvent>([this](const sim::ActorDamagedEvent& e) {
    if (e.hp <= 0) _clock->ended(e.actorId);
  });
  bridge.on<sim::ActorRevivedEvent>([this](const sim::ActorRevivedEvent& e) { _clock->ended(e.actorId); });
}

void BreathOfForestTimers::showAura(const std::string& actorId) {
  if (_clock->remaining(actorId) <= 0 || !_ports.figureOf || !_ports.play) return;
  if (const auto it = _auras.find(actorId); it != _auras.end() && !it->second.expired()) return;
  CreatureHandle figure = _ports.figureOf(actorId);
  if (!figure) return;
  const std::weak_ptr<BreathOfForestClock> clock = _clock;
  auto aura = std::make_shared<BreathOfForestEffect>(std::move(figure), [clock, actorId] {
    const std::shared_ptr<BreathOfForestClock> held = clock.lock();
    return held != nullptr ? held->remaining(actorId) : 0.0;
  });
  _auras[actorId] = aura;
  _ports.play(std::move(aura));
}

void BreathOfForestTimers::update(double dt) {
  _clock->step(dt, [this](const std::string& actorId) {
    if (!_ports.figureOf || !_ports.play) return;
    // Each pulse blooms as a heal on the body it heals.
    if (CreatureHandle figure = _ports.figureOf(actorId)) _ports.play(std::make_shared<ExuraEffect>(std::move(figure)));
  });
  std::erase_if(_auras, [this](const auto& entry) {
    return entry.second.expired() && _clock->remaining(entry.first) <= 0;
  });
  // A body still breathed whose motes went (a floor change, a body that was
  // not shown) gets them again.
  for (const auto& [id, kept] : _auras) {
    if (kept.expired()) showAura(id);
  }
}

}  // namespace quill::client
