#include <gtest/gtest.h>

#include <vector>

#include "components/game/character/hero_action_keys.h"

namespace quill::client {
namespace {

using engine::LogicalKey;

TEST(HeroActionKeys, DigitsAreTheTenSlotsAndRAndEThePotions) {
  EXPECT_EQ(hotbarSlotForKey(LogicalKey::digit1), 0);
  EXPECT_EQ(hotbarSlotForKey(LogicalKey::digit9), 8);
  EXPECT_EQ(hotbarSlotForKey(LogicalKey::digit0), 9);
  EXPECT_FALSE(hotbarSlotForKey(LogicalKey::keyA));
  EXPECT_EQ(potionKindForKey(LogicalKey::keyR), sim::PotionCarryKind::health);
  EXPECT_EQ(potionKindForKey(LogicalKey::keyE), sim::PotionCarryKind::mana);
  EXPECT_FALSE(potionKindForKey(LogicalKey::keyQ));
  EXPECT_TRUE(isPullLootKey(LogicalKey::keyQ));
  EXPECT_TRUE(isLootNearbyKey(LogicalKey::keyL));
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
  EXPECT_GE(casts, 1);
  EXPECT_LE(casts, 20);
}

}  // namespace
}  // namespace quill::client
