/*
 * Drives the key handling behind the hero's actions without a world: the lookups from key to slot
 * or potion, HotbarAutoCast's repeat of a held spell, and LootFilterHoldHandler's choice between a
 * tap and a long hold. Callbacks go to small fakes that count or record them. Time passes only
 * through update calls, mostly in ticks of 0.05 s, so results depend on the number of ticks and
 * not on the machine.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "components/game/spells/hero_action_keys.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

using engine::LogicalKey;

TEST(HeroActionKeys, DigitsAreTheTenSlotsAndRAndEThePotions) {
  EXPECT_EQ(hotbarSlotForKey(LogicalKey::digit1), 0);
  EXPECT_EQ(hotbarSlotForKey(LogicalKey::digit9), 8);
  // Digit 0 is the last slot, as on the keyboard's row, not the first.
  EXPECT_EQ(hotbarSlotForKey(LogicalKey::digit0), 9);
  EXPECT_FALSE(hotbarSlotForKey(LogicalKey::keyA));
  EXPECT_EQ(potionKindForKey(LogicalKey::keyR), sim::PotionCarryKind::health);
  EXPECT_EQ(potionKindForKey(LogicalKey::keyE), sim::PotionCarryKind::mana);
  EXPECT_FALSE(potionKindForKey(LogicalKey::keyQ));
  EXPECT_TRUE(isPullLootKey(LogicalKey::keyQ));
  EXPECT_TRUE(isLootNearbyKey(LogicalKey::keyL));
  // Both ends of the spell id range count as spells; 288 stands for an ordinary item id.
  EXPECT_TRUE(isHotbarSpellId(9000) && isHotbarSpellId(9999));
  EXPECT_FALSE(isHotbarSpellId(288));
}

// A hotbar whose slot 2 holds a spell the world casts when it is ready.
struct FakeBar {
  int activations = 0;
  int autoCasts = 0;
  bool cooling = false;
  bool engaged = false;
  bool spellInSlot = true;
  bool held = true;

  HotbarAutoCast make() {
    // The callbacks capture this, so the bar must outlive the HotbarAutoCast, and a field changed
    // in the middle of a test takes effect at the next tick.
    return HotbarAutoCast({.isSpellSlot = [this](int) { return spellInSlot; },
                           .isSpellEngaged = [this](int) { return engaged; },
                           .activate = [this](int) { return ++activations, true; },
                           .autoCast = [this](int) { return cooling ? false : (++autoCasts, true); },
                           .isCoolingDown = [this](int) { return cooling; }});
  }
};

TEST(HotbarAutoCast, APressCastsAtOnceThenWaitsForTheCooldownBeforeTryingAgain) {
  FakeBar bar;
  HotbarAutoCast cast = bar.make();
  cast.pressKey(2, [&] { return bar.held; });
  EXPECT_EQ(bar.activations, 1);
  EXPECT_TRUE(cast.isHolding(2));
  // castWait holds a tick count while a cast waits for its cooldown to start: 0 right after the
  // cast, and empty once the wait is over.
  EXPECT_EQ(cast.castWait(2), 0);
  // The cooldown starts: the wait ends, and nothing is cast while it runs.
  bar.cooling = true;
  cast.update(0.05);
  EXPECT_FALSE(cast.castWait(2));
  cast.update(0.5);
  EXPECT_EQ(bar.autoCasts, 0);
  // Ready again: the next tick casts.
  bar.cooling = false;
  cast.update(0.05);
  EXPECT_EQ(bar.autoCasts, 1);
  EXPECT_EQ(cast.castWait(2), 0);
}

TEST(HotbarAutoCast, ACooldownThatNeverStartsIsWaitedForOneSecondAtMost) {
  FakeBar bar;
  HotbarAutoCast cast = bar.make();
  cast.pressKey(2, [&] { return bar.held; });
  // Twenty ticks of 0.05 s make up the one second of waiting. The twentieth gives up without
  // casting, and the cast comes with the next tick.
  for (int i = 0; i < 20; ++i) cast.update(0.05);
  EXPECT_EQ(bar.autoCasts, 0);
  EXPECT_FALSE(cast.castWait(2)) << "given up after twenty ticks";
  cast.update(0.05);
  EXPECT_EQ(bar.autoCasts, 1);
}

TEST(HotbarAutoCast, ReleasingTheKeyOrLosingTheSpellEndsTheHold) {
  FakeBar bar;
  HotbarAutoCast cast = bar.make();
  cast.pressKey(2, [&] { return bar.held; });
  // The release is not reported as an event; the next tick finds it by asking the callback given
  // to pressKey.
  bar.held = false;
  cast.update(0.05);
  EXPECT_FALSE(cast.isHolding(2));

  bar.held = true;
  cast.pressKey(3, [&] { return bar.held; });
  bar.spellInSlot = false;
  cast.update(0.05);
  EXPECT_FALSE(cast.isHolding(3));
  cast.pressKey(4, {});
  EXPECT_FALSE(cast.isHolding(4)) << "an item slot is used once, never held";
  // One activation for each of the three presses, on slots 2, 3 and 4: a press uses its slot at
  // once, whether or not a hold follows.
  EXPECT_EQ(bar.activations, 3);
}

TEST(HotbarAutoCast, AnEngagedSpellIsPassedOnOnceAndNeverRepeated) {
  FakeBar bar;
  bar.engaged = true;
  HotbarAutoCast cast = bar.make();
  cast.pressKey(1, [&] { return true; });
  EXPECT_EQ(bar.activations, 1);
  EXPECT_FALSE(cast.isHolding(1));
}

TEST(HotbarAutoCast, ALongFrameRunsAtMostASecondOfTicks) {
  FakeBar bar;
  HotbarAutoCast cast = bar.make();
  cast.begin(5, [] { return true; });
  bar.cooling = false;
  int casts = 0;
  // Each tick casts (no wait entry after each cast is cleared by cooling).
  cast.update(30);
  casts = bar.autoCasts;
  // Thirty seconds would be 600 ticks of 0.05 s. At most 20 may run, so a stalled frame cannot let
  // loose a burst of casts.
  EXPECT_GE(casts, 1);
  EXPECT_LE(casts, 20);
}

}  // namespace
}  // namespace quill::client

namespace quill::client {
namespace {

// The pull-loot key's handler with what it ran, in order.
struct HoldRecord {
  std::vector<std::string> ran;
  // Both callbacks point at this record, so a copy of it would go on writing to the original's
  // list.
  LootFilterHoldHandler hold{[this] { ran.emplace_back("pull"); }, [this] { ran.emplace_back("filter"); }};
};

TEST(LootFilterHold, AShortPressPullsOnReleaseAndASecondsHoldOpensTheFilter) {
  struct Case {
    const char* name;
    double heldSeconds;
    bool repeats;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a tap", 0.1, false, {"pull"}},
      {"just under a second", 0.95, false, {"pull"}},
      {"a second by the clock", 1.05, false, {"filter"}},
      {"key repeats under a second", 0.95, true, {"pull"}},
      {"key repeats past a second", 1.05, true, {"filter"}},
  };
  for (const Case& c : cases) {
    HoldRecord r;
    r.hold.onPressDown();
    EXPECT_TRUE(r.ran.empty()) << c.name << ": nothing runs on the press itself";
    // Adding 0.5 rounds to the nearest step, as the division may land just under a whole number.
    // The cases give 2, 19 or 21 steps; 20 is avoided because summed steps of 0.05 may fall on
    // either side of one second.
    const int steps = static_cast<int>(c.heldSeconds / 0.05 + 0.5);
    for (int i = 0; i < steps; ++i) {
      r.hold.update(0.05);
      // Key repeats come on top of the clock and must not count as held time: the 0.95 s case with
      // repeats still pulls.
      if (c.repeats) r.hold.onPressHeld();
    }
    r.hold.onPressUp();
    EXPECT_EQ(r.ran, c.expected) << c.name;
    EXPECT_FALSE(r.hold.pressed()) << c.name;
  }
}

TEST(LootFilterHold, APressDuringALongHoldSwallowsTheReleaseAndPressesRightAfter) {
  HoldRecord r;
  r.hold.onPressDown();
  r.hold.update(0.5);
  r.hold.onPressDown();  // a second press while the first is held
  r.hold.update(0.6);
  // 0.5 + 0.6 = 1.1 s since the first press opens the filter. Had the second press restarted the
  // count, only 0.6 s would have passed.
  ASSERT_EQ(r.ran, std::vector<std::string>{"filter"});
  EXPECT_TRUE(r.hold.quiet());
  r.hold.onPressUp();  // swallowed
  EXPECT_FALSE(r.hold.quiet());
  EXPECT_EQ(r.ran.size(), 1u);

  // Quiet again: a press within 0.6 s is swallowed and restarts the wait.
  HoldRecord q;
  q.hold.onPressDown();
  q.hold.onPressDown();
  q.hold.update(1.0);
  ASSERT_TRUE(q.hold.quiet());
  q.hold.update(0.5);
  q.hold.onPressDown();
  EXPECT_FALSE(q.hold.pressed());
  // By now 1.0 s has passed since the filter opened, more than the 0.6 s of quiet, so the press
  // below is swallowed only because the one before it restarted the wait.
  q.hold.update(0.5);
  q.hold.onPressDown();
  EXPECT_FALSE(q.hold.pressed()) << "0.5 s after the last swallowed press is still quiet";
  q.hold.update(0.7);
  q.hold.onPressDown();
  EXPECT_TRUE(q.hold.pressed());
  q.hold.onPressUp();
  EXPECT_EQ(q.ran, (std::vector<std::string>{"filter", "pull"}));
}

TEST(HeroActionKeys, ASpellSlotIsEngagedWhileItsDrainRuns) {
  struct Case {
    const char* name;
    std::int64_t spell;
    bool lifeDrain, consumeSoul;
    bool engaged;
  };
  const Case cases[] = {
      {"nothing runs", kLifeDrainSpellId, false, false, false},
      {"life drain holds its own slot", kLifeDrainSpellId, true, false, true},
      {"life drain holds no other slot", 9001, true, false, false},
      {"consume soul holds every spell slot", 9001, false, true, true},
      {"an item slot is never engaged", 288, true, true, false},
  };
  for (const Case& c : cases) {
    sim::HeadlessActor a("hero", 100, 0, 0);
    // A drain needs both a target and time left on its channel to hold a slot; the actor at the
    // end of the test has the target alone.
    if (c.lifeDrain) {
      a.lifeDrainTargetEntityId = 7;
      a.lifeDrainChannelSeconds = 2;
    }
    if (c.consumeSoul) {
      a.consumeSoulTargetEntityId = 7;
      a.consumeSoulChannelSeconds = 2;
    }
    EXPECT_EQ(spellSlotEngaged(c.spell, a), c.engaged) << c.name;
  }
  // A drain whose time ran out holds nothing.
  sim::HeadlessActor spent("hero", 100, 0, 0);
  spent.lifeDrainTargetEntityId = 7;
  EXPECT_FALSE(spellSlotEngaged(kLifeDrainSpellId, spent));
}

TEST(LootFilterHold, ACancelledOrDisposedPressRunsNothing) {
  HoldRecord r;
  r.hold.onPressDown();
  r.hold.cancel();
  // Two seconds would have opened the filter had the press still been counted.
  r.hold.update(2.0);
  r.hold.onPressUp();
  r.hold.onPressDown();
  // The second press would make the handler go quiet after a long hold; dispose has to clear that
  // along with the press.
  r.hold.onPressDown();
  r.hold.dispose();
  r.hold.update(2.0);
  r.hold.onPressUp();
  EXPECT_TRUE(r.ran.empty());
  EXPECT_FALSE(r.hold.quiet());
  // Time that is not a time is ignored.
  r.hold.onPressDown();
  // A NaN added to the held time would stay there, since a sum with NaN is NaN. The pull on
  // release shows that the press is still counted as a short one.
  r.hold.update(std::numeric_limits<double>::quiet_NaN());
  r.hold.update(-5);
  r.hold.onPressUp();
  EXPECT_EQ(r.ran, std::vector<std::string>{"pull"});
}

}  // namespace
}  // namespace quill::client
