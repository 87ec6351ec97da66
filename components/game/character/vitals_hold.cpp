/*
 * Hides recent gains from the shown vitals: health and mana are held as two amounts under one
 * shared expiry, and the display calls subtract them until it passes. Expiry itself clears
 * nothing; the old amounts are ignored, and the next hold zeroes them before adding.
 */
#include "components/game/character/vitals_hold.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quill::client {
namespace {

std::int64_t addSaturating(std::int64_t a, std::int64_t b) {
  // Tested before the sum, because signed overflow is undefined.
  if (b > 0 && a > std::numeric_limits<std::int64_t>::max() - b) return std::numeric_limits<std::int64_t>::max();
  return a + b;
}

std::int64_t shown(std::int64_t real, std::int64_t held) {
  if (real <= 0) return std::max<std::int64_t>(real, 0);
  // Real 100 with 30 held shows 70; real 20 with 30 held shows 0.
  return std::clamp<std::int64_t>(real - std::min(held, real), 0, real);
}

}  // namespace

bool VitalsHold::expired(double now) const {
  // The negated comparison makes a NaN time count as expired.
  return !_expiresAt || !(now < *_expiresAt);
}

void VitalsHold::hold(std::int64_t hpGain, std::int64_t manaGain, double now) {
  if (!std::isfinite(now)) return;
  if (expired(now)) {
    _heldHp = 0;
    _heldMana = 0;
  }
  _heldHp = addSaturating(_heldHp, std::max<std::int64_t>(hpGain, 0));
  _heldMana = addSaturating(_heldMana, std::max<std::int64_t>(manaGain, 0));
  _expiresAt = now + _holdFor;
}

void VitalsHold::release() {
  _heldHp = 0;
  _heldMana = 0;
  _expiresAt.reset();
}

std::int64_t VitalsHold::displayHp(std::int64_t realHp, double now) const {
  return expired(now) ? realHp : shown(realHp, _heldHp);
}

std::int64_t VitalsHold::displayMana(std::int64_t realMana, double now) const {
  return expired(now) ? realMana : shown(realMana, _heldMana);
}

}  // namespace quill::client
