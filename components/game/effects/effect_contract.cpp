#include "components/game/effects/effect_contract.h"

#include <algorithm>
#include <cmath>

#include "components/game/creatures/creature.h"
#include "sim/core/random.h"

namespace quill::client {
namespace {

constexpr EffectAnchor C = EffectAnchor::centre;
constexpr EffectAnchor T = EffectAnchor::topLeft;
constexpr std::optional<double> kGiven = std::nullopt;

constexpr std::array<EffectCatalogueEntry, 27> kCatalogue = {{
    {"SpellBurstEffect", kGiven, 45, std::nullopt, C, false},
    {"ChainLightningEffect", kGiven, 48, 0.0, T, false},
    {"MagicMissileProjectile", kGiven, 50, 10.0, C, true},
    {"HeavyMissileProjectile", kGiven, 50, 14.0, C, true},
    {"RockProjectile", kGiven, 50, 12.0, C, true},
    {"RockImpactEffect", 0.42, 46, std::nullopt, C, false},
    {"DeathWaveEffect", kGiven, 46, std::nullopt, C, false},
    {"DeathWaveImpactEffect", 0.95, 49, 51.2, C, false},
    {"DragonBreathConeEffect", 0.55, 48, std::nullopt, C, false},
    {"FrostAuraEffect", kGiven, 42, 16.0, T, true},
    {"HailstormBurstEffect", 0.85, 44, std::nullopt, C, false},
    {"IceShatterBurst", 0.45, 48, 36.96, C, false},
    {"PotionEffect", 0.75, 40, 16.0, T, true},
    {"PerseverancePulseEffect", 0.55, 38, 16.0, T, true},
    {"ExuraEffect", 0.85, 40, 16.0, T, true},
    {"ConfusionAuraEffect", kGiven, 43, 16.0, T, true},
    {"LifeDrainEffect", kGiven, 47, 0.0, T, true},
    {"BloodAuraEffect", kGiven, 41, std::nullopt, C, true},
    {"BleedingAuraEffect", kGiven, 42, 16.0, T, true},
    {"BreathOfForestEffect", kGiven, 39, 16.0, T, true},
    {"ReviveChannelEffect", kGiven, 47, 0.0, T, true},
    {"MagicShieldFootStompEffect", 0.38, 12, 16.0, C, false},
    {"DenyDeathActivateEffect", 1.05, 46, 16.0, T, true},
    {"DenyDeathProcEffect", 0.65, 48, 16.0, T, true},
    {"GreatLightEffect", 0.9, 40, 16.0, T, true},
    {"HasteEffect", 0.7, 40, 16.0, T, true},
    {"TeleportBurstEffect", 0.7, 45, 16.0, T, true},
}};

}  // namespace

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

std::span<const EffectCatalogueEntry> effectCatalogue() {
  return kCatalogue;
}

const EffectCatalogueEntry* catalogueEntry(std::string_view className) {
  const auto it = std::find_if(kCatalogue.begin(), kCatalogue.end(),
                               [&](const EffectCatalogueEntry& e) { return e.className == className; });
  return it == kCatalogue.end() ? nullptr : &*it;
}

}  // namespace quill::client
