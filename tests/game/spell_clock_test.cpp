// The hero's cooldowns as the client counts them between the world's
// reports: what it adopts, how it counts down, the offensive lockout, the
// ready chime, and that another character starts with none of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/game/spells/client_spell_clock.h"
#include "imports/spell_balance.h"
#include "sim/spells/spell_catalog.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

// Two offensive spells and one heal, so that a test can tell the lockout, which holds only
// offensive spells, from a spell's own wait.
constexpr std::int64_t kGreatFireball = 9003;
constexpr std::int64_t kGreatIceball = 9020;
constexpr std::int64_t kLightHealing = 9001;

// The callbacks hold this recorder's address, so it must stay where it was built. The clock is
// declared last, so the count and the list exist before it and outlive it.
struct Recorder {
  int notified = 0;
  std::vector<std::string> sounds;
  ClientSpellClock clock{ClientSpellClock::Ports{.notify = [this] { ++notified; },
                                                 .playUi = [this](const std::string& k) { sounds.push_back(k); }}};
};

TEST(ClientSpellClock, AnOffensiveCastLocksTheOtherOffensiveSpellsButNotItself) {
  Recorder r;
  // The arguments are the spell, its own wait and the lockout, both in seconds. One report
  // carrying both refreshes the bar once.
  r.clock.applyAuthoritativeCooldown(kGreatFireball, 4, 2);
  EXPECT_DOUBLE_EQ(r.clock.cooldownRemaining(kGreatFireball), 4) << "its own wait, not the lockout";
  EXPECT_DOUBLE_EQ(r.clock.cooldownRemaining(kGreatIceball), 2) << "the lockout holds the other ball";
  EXPECT_DOUBLE_EQ(r.clock.cooldownRemaining(kLightHealing), 0) << "a heal is no offensive spell";
  EXPECT_EQ(r.notified, 1);
  // A later, shorter lockout replaces the running one and names its spell.
  r.clock.applyAuthoritativeCooldown(kGreatIceball, 0, 1);
  EXPECT_EQ(r.clock.offensiveGroupSpellId(), kGreatIceball);
  // Above, 4 would also be the larger of wait and lockout. Here the spell has no wait of its own
  // while a lockout of 1 runs, so 0 shows that the spell named by the lockout is exempt from it.
  EXPECT_DOUBLE_EQ(r.clock.cooldownRemaining(kGreatIceball), 0);
}

TEST(ClientSpellClock, TheLockoutEndsAtZeroOnTheFrameThatPassesIt) {
  Recorder r;
  r.clock.applyAuthoritativeCooldown(kGreatFireball, 0, 0.05);
  // Drops the report's own refresh, so the count below is the tick's alone.
  r.notified = 0;
  // The step overshoots the lockout by 0.05, so what is left must stop at 0 and not read -0.05.
  r.clock.tick(0.1);
  EXPECT_DOUBLE_EQ(r.clock.offensiveGroupLeft(), 0);
  EXPECT_FALSE(r.clock.offensiveGroupSpellId());
  EXPECT_EQ(r.notified, 1) << "an ending refreshes the bar at once";
}

TEST(ClientSpellClock, ALongWaitChimesWhenItEndsAShortOneEndsSilently) {
  struct Case {
    double seconds;
    bool chimes;
  };
  // 9.9 and 10 sit on either side of the limit: a wait of exactly 10 seconds already chimes.
  for (const Case c : {Case{9.9, false}, Case{10, true}, Case{40, true}}) {
    Recorder r;
    r.clock.applyAuthoritativeCooldown(kLightHealing, c.seconds);
    // 500 steps make 50 seconds, enough for the longest wait of 40, and the bound ends the loop if
    // a wait never does. No tick follows the ending one, so the chime must ring on that tick.
    for (int i = 0; i < 500 && r.clock.isOnCooldown(kLightHealing); ++i) r.clock.tick(0.1);
    EXPECT_FALSE(r.clock.isOnCooldown(kLightHealing));
    EXPECT_EQ(r.sounds == std::vector<std::string>{"ui/hotbar_ready"}, c.chimes) << c.seconds;
  }
}

TEST(ClientSpellClock, TheBarIsRefreshedAtMostTenTimesASecondWhileWaitsRun) {
  Recorder r;
  r.clock.applyAuthoritativeCooldown(kLightHealing, 5);
  r.notified = 0;
  // Sixty steps make one second of a five-second wait, so no ending adds a refresh of its own to
  // the count.
  for (int i = 0; i < 60; ++i) r.clock.tick(1.0 / 60);
  EXPECT_GE(r.notified, 5) << "the bar follows the waits";
  EXPECT_LE(r.notified, 10);
}

TEST(ClientSpellClock, NothingReportedChangesNothing) {
  Recorder r;
  r.clock.applyAuthoritativeCooldown(kLightHealing, 0, 0);
  r.clock.applyAuthoritativeCooldown(kLightHealing, -3, -1);
  EXPECT_EQ(r.notified, 0);
  EXPECT_FALSE(r.clock.isOnCooldown(kLightHealing));
  // A report that is no number is none, and one of years is held to a day.
  r.clock.applyAuthoritativeCooldown(kLightHealing, std::numeric_limits<double>::quiet_NaN());
  // NaN compares false with every number, so a check for "zero or less" alone would let it
  // through.
  EXPECT_FALSE(r.clock.isOnCooldown(kLightHealing));
  r.clock.applyAuthoritativeCooldown(kLightHealing, 1e12);
  EXPECT_DOUBLE_EQ(r.clock.cooldownRemaining(kLightHealing), ClientSpellClock::kMaxSeconds);
}

TEST(ClientSpellClock, ATravelLockRaisesEverySpellToItButShortensNone) {
  Recorder r;
  r.clock.applyAuthoritativeCooldown(kGreatFireball, 5);
  // Each spell keeps the larger of its wait and the lock: 5 stays 5 against 3, while the heal goes
  // from 0 to 3.
  r.clock.applyAuthoritativeAllSpellCooldown(3);
  EXPECT_DOUBLE_EQ(r.clock.cooldownRemaining(kGreatFireball), 5);
  EXPECT_DOUBLE_EQ(r.clock.cooldownRemaining(kLightHealing), 3);
  EXPECT_FALSE(r.clock.chimesWhenReady(kLightHealing));
}

TEST(ClientSpellClock, AnotherCharacterStartsWithNoWaitNoLockoutAndNoChime) {
  Recorder r;
  r.clock.enterCharacter("Ashe");
  r.clock.applyAuthoritativeCooldown(kGreatFireball, 30, 2);
  // Without a chime armed here, finding none after the change of character would prove nothing.
  ASSERT_TRUE(r.clock.chimesWhenReady(kGreatFireball));
  r.clock.enterCharacter("Ashe");
  EXPECT_TRUE(r.clock.isOnCooldown(kGreatFireball)) << "the same character keeps its waits";
  r.clock.enterCharacter("Bram");
  EXPECT_FALSE(r.clock.isOnCooldown(kGreatFireball));
  // This spell was held by the lockout alone, so it is free only if the lockout went too.
  EXPECT_FALSE(r.clock.isOnCooldown(kGreatIceball));
  EXPECT_DOUBLE_EQ(r.clock.offensiveGroupLeft(), 0);
  EXPECT_FALSE(r.clock.offensiveGroupSpellId());
  EXPECT_FALSE(r.clock.chimesWhenReady(kGreatFireball));
  // 400 steps make 40 seconds, past the 30 of the old wait, so a chime left behind would have rung
  // by then.
  for (int i = 0; i < 400; ++i) r.clock.tick(0.1);
  EXPECT_TRUE(r.sounds.empty()) << "no chime rings for the last character's wait";
}

TEST(ClientSpellClock, AResetTakesEveryWaitTheLockoutAndTheChimes) {
  Recorder r;
  r.clock.applyAuthoritativeCooldown(kGreatFireball, 30, 2);
  r.clock.reset();
  // Only the lockout held this spell, while the chime checked below belonged to the other spell's
  // own wait.
  EXPECT_FALSE(r.clock.isOnCooldown(kGreatIceball));
  EXPECT_FALSE(r.clock.offensiveGroupSpellId());
  EXPECT_FALSE(r.clock.chimesWhenReady(kGreatFireball));
}

TEST(ClientSpellClock, TheSweepDividesByTheLockoutWhileThatIsWhatTheSpellWaitsFor) {
  sim::HeadlessActor hero("local", 101, 0, 0);
  // This clock gets no callbacks, so it must take the report below without them.
  ClientSpellClock clock;
  EXPECT_DOUBLE_EQ(clock.cooldownTotal(123456, hero), 0) << "no such spell";
  const sim::SpellDef* ice = sim::Spells::def(kGreatIceball);
  ASSERT_NE(ice, nullptr);
  EXPECT_DOUBLE_EQ(clock.cooldownTotal(kGreatIceball, hero), ClientSpellClock::effectiveCooldownSeconds(hero, *ice));
  // The fireball gets no wait of its own, only the lockout, which now holds the iceball. The
  // iceball's total therefore changes from its own cooldown to the lockout length worked out for
  // this hero.
  clock.applyAuthoritativeCooldown(kGreatFireball, 0, 2);
  EXPECT_DOUBLE_EQ(clock.cooldownTotal(kGreatIceball, hero), ClientSpellClock::effectiveOffensiveGroupCooldown(hero));
}

}  // namespace
}  // namespace quill::client
