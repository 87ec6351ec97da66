/*
 * Pins the rules that effects share: when one ends, how its random layout is seeded and how drag
 * slows its parts. The clock adds up frame time and reports whether the effect runs on, lost what
 * it follows or used up its life, while separate functions decide when a followed thing counts as
 * gone and when a status aura ends. Most rules are tested as tables of plain values, which also
 * cover the exact limits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "components/game/creatures/creature.h"
#include "components/game/effects/effect_contract.h"

namespace quill::client {
namespace {

TEST(EffectClock, TimeFirstThenTheFollowedThingThenTheLife) {
  struct Case {
    const char* name;
    double duration;
    double dt;
    bool follows;
    bool gone;
    EffectStep expected;
  };
  // The gone flag counts only when the effect follows something, as the fixed point shows.
  // Reaching the duration exactly already ends the life: 0.7 s of 0.7 s is expired.
  const Case cases[] = {
      {"runs", 0.7, 1 / 60.0, true, false, EffectStep::running},
      {"its creature is gone, whatever time is left", 5, 1 / 60.0, true, true, EffectStep::followedGone},
      {"a fixed point has nothing to lose", 0.7, 1 / 60.0, false, true, EffectStep::running},
      {"a frame longer than its life ends it at once", 0.7, 0.8, true, false, EffectStep::expired},
      {"a frame of exactly its life ends it", 0.7, 0.7, false, false, EffectStep::expired},
  };
  for (const Case& c : cases) {
    EffectClock clock{.duration = c.duration};
    EXPECT_EQ(clock.step(c.dt, c.follows, c.gone), c.expected) << c.name;
    // The time is added whatever the step reports, even when the effect is expired or has lost its
    // creature.
    EXPECT_DOUBLE_EQ(clock.elapsed, c.dt) << c.name;
  }
  // Negative and NaN frame times must add nothing. A single NaN added to the sum would make every
  // later elapsed time NaN as well.
  EffectClock clock{.duration = 1};
  (void)clock.step(-1, false, false);
  (void)clock.step(std::nan(""), false, false);
  EXPECT_EQ(clock.elapsed, 0) << "a broken frame time is no time";
  (void)clock.step(0.25, false, false);
  EXPECT_DOUBLE_EQ(clock.progress(), 0.25);
}

TEST(EffectContract, AFollowedThingIsGoneWhenUnmountedOrphanedDyingOrOutOfHealth) {
  struct Case {
    const char* name;
    FollowedState state;
    bool gone;
  };
  // Each case changes one field of a default state that counts as well, so each field is shown to
  // be enough on its own. The default sets no hit points, and that must not be read as 0.
  const Case cases[] = {
      {"mounted and well", {}, false},
      {"unmounted", {.mounted = false}, true},
      {"without a parent", {.hasParent = false}, true},
      {"its death has begun", {.dying = true}, true},
      {"a creature at 0 hit points", {.hp = 0}, true},
      {"a creature at 1 hit point", {.hp = 1}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(followedGone(c.state), c.gone) << c.name;

  Creature monster(CreatureSnapshot{.netId = 7, .hp = 10, .maxHp = 10});
  EXPECT_FALSE(creatureGone(&monster));
  monster.beginDeath();
  EXPECT_TRUE(creatureGone(&monster));
  // A null creature counts as gone, so callers can pass on a failed lookup directly.
  EXPECT_TRUE(creatureGone(nullptr));
}

TEST(EffectContract, AnAuraOutlivesAnUnseenStatusOnlyForItsGraceTime) {
  struct Case {
    const char* name;
    double grace;
    double elapsed;
    bool shown;
    bool ended;
  };
  // The grace includes its last instant: confusion unseen at 0.12 s still stands and ends at 0.121
  // s. While the status is shown the time does not matter, as bleeding at 3 s shows.
  const Case cases[] = {
      {"confusion not yet seen, in its grace", kConfusionGraceSeconds, 0.1, false, false},
      {"confusion unseen at the end of its grace", kConfusionGraceSeconds, 0.12, false, false},
      {"confusion still unseen after its grace", kConfusionGraceSeconds, 0.121, false, true},
      {"bleeding shown", kBleedingGraceSeconds, 3, true, false},
      {"frost keeps a longer grace", kFrostGraceSeconds, 0.14, false, false},
      {"frost unseen at the end of its grace", kFrostGraceSeconds, 0.15, false, false},
      {"frost after its grace", kFrostGraceSeconds, 0.151, false, true},
  };
  for (const Case& c : cases) EXPECT_EQ(statusAuraEnded(c.elapsed, c.grace, c.shown), c.ended) << c.name;
}

TEST(EffectRandom, ASeedGivesOneLayoutAndFreshGeneratorsDiffer) {
  const Creature a(CreatureSnapshot{.netId = 41});
  const Creature b(CreatureSnapshot{.netId = 42});
  // The seed joins the creature's identity with a salt for the kind of effect. The same pair
  // repeats its layout, while another creature or another salt changes it.
  EffectRandom first(auraSeed(effectIdentityOf(a), kFrostSeedSalt));
  EffectRandom again(auraSeed(effectIdentityOf(a), kFrostSeedSalt));
  EffectRandom other(auraSeed(effectIdentityOf(b), kFrostSeedSalt));
  EffectRandom otherKind(auraSeed(effectIdentityOf(a), kConfusionSeedSalt));
  bool differsFromOther = false;
  bool differsFromKind = false;
  for (int i = 0; i < 7; ++i) {
    const double x = first.nextDouble();
    EXPECT_EQ(x, again.nextDouble());
    EXPECT_GE(x, 0);
    EXPECT_LT(x, 1);
    // The |= evaluates its right side every time, where || would stop drawing once a difference
    // was found. All the generators therefore stay at the same position in their sequences.
    differsFromOther |= x != other.nextDouble();
    differsFromKind |= x != otherKind.nextDouble();
  }
  EXPECT_TRUE(differsFromOther);
  EXPECT_TRUE(differsFromKind);
  EffectRandom u = EffectRandom::unseeded();
  EffectRandom v = EffectRandom::unseeded();
  EXPECT_NE(u.nextBits(), v.nextBits()) << "two casts of one spell look different";
}

TEST(EffectContract, DragKeepsItsShareOfASpeedPerSecondWhateverTheSteps) {
  double fine = 100;
  // The share kept has to be a power of the step's length for this to hold: a step of 1/30 s keeps
  // 0.08^(1/30), about 0.919, and thirty of them multiply back to 0.08. A share that fell linearly
  // with dt would give different speeds at different frame rates.
  for (int i = 0; i < 144; ++i) fine *= dragKept(0.08, 1 / 144.0);
  double coarse = 100;
  for (int i = 0; i < 30; ++i) coarse *= dragKept(0.08, 1 / 30.0);
  EXPECT_NEAR(fine, 8, 1e-9);
  EXPECT_NEAR(coarse, 8, 1e-9);
}

}  // namespace
}  // namespace quill::client
