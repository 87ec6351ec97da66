#pragma once
// What every short animation in the world shares: a clock that runs in
// seconds, an end when what it follows is gone, a grace time before an aura
// may drop for its status, per-second motion laws, and a random source drawn
// from only while its particles are made. The catalogue lists each effect
// with its life, draw priority and box, so creators and tests read one table.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quill::client {

class Creature;

// A small fast generator: splitmix64. Unseeded it starts from the default
// random source, so two casts of one spell look different; seeded, one
// layout comes back every time.
class EffectRandom {
 public:
  explicit EffectRandom(std::uint64_t seed) : _state(seed) {}
  [[nodiscard]] static EffectRandom unseeded();
  // A uniform draw in [0, 1).
  [[nodiscard]] double nextDouble();
  [[nodiscard]] std::uint64_t nextBits();

 private:
  std::uint64_t _state;
};

// Auras that follow a creature seed their particles from its identity,
// so an aura made again on the same creature draws the same layout.
inline constexpr std::uint64_t kFrostSeedSalt = 0xF6057;
inline constexpr std::uint64_t kConfusionSeedSalt = 0xC07F;
inline constexpr std::uint64_t kBleedingSeedSalt = 0xB1EED;
[[nodiscard]] constexpr std::uint64_t auraSeed(std::uint64_t identity, std::uint64_t salt) {
  return identity ^ salt;
}
// A creature's identity for seeding: the same for the creature object's life.
[[nodiscard]] std::uint64_t effectIdentityOf(const Creature& creature);

// An aura made in the frame its status starts may not see the status yet;
// it keeps going this long before the status's absence ends it (the grace's
// last instant still counts as within it).
inline constexpr double kConfusionGraceSeconds = 0.12;
inline constexpr double kBleedingGraceSeconds = 0.12;
inline constexpr double kFrostGraceSeconds = 0.15;
[[nodiscard]] constexpr bool statusAuraEnded(double elapsed, double grace, bool statusShown) {
  return !statusShown && elapsed > grace;
}

// What an effect knows of the thing it follows.
struct FollowedState {
  bool mounted = true;
  bool hasParent = true;
  // A creature's: its death has begun, its hit points.
  bool dying = false;
  std::optional<std::int64_t> hp;
};
[[nodiscard]] constexpr bool followedGone(const FollowedState& s) {
  return !s.mounted || !s.hasParent || s.dying || (s.hp && *s.hp < 1);
}
// A creature is gone for its effects once it is no longer held, its death
// has begun or its hit points are below one.
[[nodiscard]] bool creatureGone(const Creature* creature);

// Per-second motion: a drag k keeps k of a speed after one second.
[[nodiscard]] double dragKept(double k, double dt);

// The shared order of a timed effect's update: time first, then whether
// what it follows is gone, then whether its life is over. `running` means
// the effect follows and moves its particles this frame.
enum class EffectStep { running, followedGone, expired };
struct EffectClock {
  double elapsed = 0;
  double duration = 0;
  // A frame time that is not a number or negative counts as no time.
  EffectStep step(double dt, bool followsSomething, bool followedIsGone);
  [[nodiscard]] double progress() const;
};

enum class EffectAnchor { centre, topLeft };

}  // namespace quill::client
