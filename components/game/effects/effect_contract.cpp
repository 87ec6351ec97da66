#include "components/game/effects/effect_contract.h"

#include <algorithm>
#include <cmath>

#include "components/game/creatures/creature.h"
#include "sim/core/random.h"

namespace quill::client {
EffectRandom EffectRandom::unseeded() {
  // Through the default source, so a test that fixed the seeds replays.
  sim::DefaultRandom source;
  return EffectRandom(source.nextU64());
}

std::uint64_t EffectRandom::nextBits() {
  std::uint64_t z = (_state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

double EffectRandom::nextDouble() {
  // The top 53 bits make every double in [0, 1) equally likely.
  return static_cast<double>(nextBits() >> 11) * 0x1.0p-53;
}

std::uint64_t effectIdentityOf(const Creature& creature) {
  // A net id is fixed for a creature's life and differs between creatures
  // shown together; mixed, so nearby ids do not give nearby layouts.
  EffectRandom mix(static_cast<std::uint64_t>(creature.netId()));
  return mix.nextBits();
}

bool creatureGone(const Creature* creature) {
  if (creature == nullptr) return true;
  return followedGone(FollowedState{.dying = !creature->alive(), .hp = creature->hp()});
}

double dragKept(double k, double dt) {
  return std::pow(k, dt);
}

EffectStep EffectClock::step(double dt, bool followsSomething, bool followedIsGone) {
  if (dt > 0) elapsed += dt;
  if (followsSomething && followedIsGone) return EffectStep::followedGone;
  if (elapsed >= duration) return EffectStep::expired;
  return EffectStep::running;
}

double EffectClock::progress() const {
  return duration > 0 ? std::clamp(elapsed / duration, 0.0, 1.0) : 1.0;
}

}  // namespace quill::client
