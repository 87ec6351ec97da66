#include "components/game/character/player_death_state.h"

#include <algorithm>
#include <cmath>

#include "sim/combat/death_consequences.h"

namespace quill::client {

void PlayerDeathState::markDead() {
  _dead = true;
  _remaining = std::clamp(kRevivalSeconds, 0.0, kRevivalSeconds);
  _tickClock = 0;
  _ticking = true;
  notify();
}

void PlayerDeathState::clear() {
  _ticking = false;
  _tickClock = 0;
  if (!_dead && _remaining == 0) return;
  _dead = false;
  _remaining = 0;
  notify();
}

void PlayerDeathState::advance(double dt) {
  // A broken frame time neither stalls nor races the countdown.
  if (!_ticking || !std::isfinite(dt) || dt <= 0) return;
  _tickClock += dt;
  while (_tickClock >= kTickSeconds) {
    _tickClock -= kTickSeconds;
    _remaining = sim::tickDeathRevivalRemaining(_remaining, kTickSeconds);
    // The tick goes on at 0 until the death is cleared.
    notify();
  }
}

void PlayerDeathState::notify() const {
  if (_changed) _changed();
}

}  // namespace quill::client
