/*
 * Checks the short texts that float up in the game: damage and heal numbers, experience, coin and
 * gem pickups, and level-ups. The damage tests build single numbers directly or queue them in a
 * list that stacks them, caps them and can hand them over whole. The hero tests drive three kinds
 * of text through one owner, which ages them together. Time enters as seconds passed to the update
 * calls, so no real clock is involved and a whole life can be replayed at several frame rates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "components/game/effects/floating_texts.h"

namespace quill::client {
namespace {

// Colour is chosen in order: an explicit override, then gold for a crit, then the element's own
// colour. Empty options give the physical red, so physical is the default element.
TEST(DamageAnimation, TakesItsColourFromTheOverrideTheCritOrItsElement) {
  struct Case {
    const char* name;
    DamageAnimation::Options options;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"physical", {}, 0xFFD32F45},
      {"blood", {.element = DamageElement::blood}, 0xFFFF1744},
      {"fire", {.element = DamageElement::fire}, 0xFFFF6A20},
      {"ice", {.element = DamageElement::ice}, 0xFF7AD8FF},
      {"lightning", {.element = DamageElement::lightning}, 0xFFFFE066},
      {"earth", {.element = DamageElement::earth}, 0xFFA8D060},
      {"death", {.element = DamageElement::death}, 0xFFB0006A},
      {"a crit is gold whatever its element", {.crit = true, .element = DamageElement::ice}, 0xFFFFD54A},
      {"an override wins over a crit", {.colorOverride = 0xFF2A5098, .crit = true}, 0xFF2A5098},
  };
  for (const Case& c : cases) {
    const DamageAnimation a = DamageAnimation::make(12, 0, c.options);
    EXPECT_EQ(a.color, c.expected) << c.name;
    // The crit flag must survive the colour choice: the last case shows the override's blue and is
    // still marked as a crit.
    EXPECT_EQ(a.crit, c.options.crit) << c.name;
  }
}

TEST(DamageAnimation, ElementNamesAreReadExactlyAndAnythingElseIsPhysical) {
  struct Case {
    const char* name;
    DamageElement expected;
  };
  // Names are neither trimmed nor case-folded: "Fire" with a capital and "lightning" with a
  // trailing space both fall back to physical, as does the empty string.
  const Case cases[] = {{"fire", DamageElement::fire},   {"death", DamageElement::death},
                        {"Fire", DamageElement::physical}, {"", DamageElement::physical},
                        {"lightning ", DamageElement::physical}, {"blood", DamageElement::blood}};
  for (const Case& c : cases) EXPECT_EQ(damageElementFromName(c.name), c.expected) << '"' << c.name << '"';
}

TEST(DamageAnimation, NumbersOfTheLastFifteenHundredthsStackUpwards) {
  DamageNumbers list;
  std::vector<double> ys;
  for (int i = 0; i < 3; ++i) {
    // The index is read before the add, so a number does not count itself. The three calls see 0,
    // 1 and 2 recent numbers, and each place lifts the start by 6.3: -4.2, then -10.5, then -16.8.
    list.add(DamageAnimation::make(5, list.stackIndex()));
    ys.push_back(list.numbers().back().position.y);
  }
  ASSERT_EQ(ys.size(), 3u);
  EXPECT_NEAR(ys[0], -4.2, 1e-5);
  EXPECT_NEAR(ys[1], -10.5, 1e-5);
  EXPECT_NEAR(ys[2], -16.8, 1e-5);
  EXPECT_NEAR(list.numbers().front().position.x, 5.25, 1e-6);
  // Older than the window, they no longer lift a new number.
  list.update(0.16);
  EXPECT_EQ(list.stackIndex(), 0);
  list.add(DamageAnimation::make(5, list.stackIndex()));
  EXPECT_NEAR(list.numbers().back().position.y, -4.2, 1e-5);
  // A finished one does not count either, however young.
  std::deque<DamageAnimation> raw{DamageAnimation::make(1, 0)};
  // Its elapsed time is still zero, well inside the window, so the finished flag alone must keep
  // it out of the count.
  raw.front().finished = true;
  EXPECT_EQ(damageStackIndex(raw), 0);
}

TEST(DamageAnimation, RisesAndFadesOverTwoSecondsWhateverTheFrameRate) {
  struct Case {
    const char* name;
    double fps;
  };
  const Case cases[] = {{"30 Hz", 30}, {"60 Hz", 60}, {"144 Hz", 144}};
  for (const Case& c : cases) {
    DamageAnimation a = DamageAnimation::make(9, 0);
    int frames = 0;
    double yAtOneSecond = 0;
    int opacityAtOneSecond = 0;
    // The frame limit makes an animation that never finishes fail the checks below instead of
    // hanging the run.
    while (!a.finished && frames < 10000) {
      a.animateFrame(1 / c.fps);
      ++frames;
      // After as many frames as the rate, one second has passed. Half the life is then gone, so
      // the number has risen 4.2 of its 8.4 and its opacity is about half of 255.
      if (frames == static_cast<int>(std::lround(c.fps))) {
        yAtOneSecond = a.position.y;
        opacityAtOneSecond = a.opacity;
      }
    }
    // Summed frame times may land just short of two seconds and need one more frame, so the end
    // may be off by one and a half frames: 0.05 s at 30 Hz.
    EXPECT_NEAR(frames / c.fps, 2.0, 1.5 / c.fps) << c.name;
    EXPECT_NEAR(yAtOneSecond, -4.2 - 4.2, 0.05) << c.name;
    EXPECT_NEAR(opacityAtOneSecond, 128, 1) << c.name;
    EXPECT_NEAR(a.position.y, -4.2 - 8.4, 1e-4) << c.name;
    EXPECT_EQ(a.opacity, 0) << c.name;
  }
}

TEST(DamageAnimation, ALongFrameEndsItAtTheTopAndNoTimeMovesNothing) {
  DamageAnimation a = DamageAnimation::make(3, 1);
  // Zero, negative and NaN steps must all be ignored. A NaN that got into the elapsed time would
  // stay there, and no later comparison with the life would hold.
  a.animateFrame(0);
  a.animateFrame(-1);
  a.animateFrame(std::nan(""));
  EXPECT_EQ(a.elapsed, 0);
  EXPECT_EQ(a.opacity, 255);
  EXPECT_NEAR(a.position.y, -10.5, 1e-5);
  a.animateFrame(3);
  EXPECT_TRUE(a.finished);
  // Elapsed time is clamped to the life, so a three-second frame cannot carry the number past its
  // full rise: from -10.5 it stops at -18.9.
  EXPECT_DOUBLE_EQ(a.elapsed, 2);
  EXPECT_EQ(a.opacity, 0);
  EXPECT_NEAR(a.position.y, -10.5 - 8.4, 1e-4);
}

TEST(DamageAnimation, HealsAndWordsReadAsTheyShow) {
  EXPECT_EQ(DamageAnimation::heal(14, 0).text(), "+14");
  EXPECT_EQ(DamageAnimation::heal(14, 0).color, DamageAnimation::kHealArgb);
  EXPECT_TRUE(DamageAnimation::heal(14, 0).isHeal());
  // A label replaces the digits altogether, so a value of zero is not shown beside the word.
  EXPECT_EQ(DamageAnimation::make(0, 0, {.label = "miss"}).text(), "miss");
  EXPECT_EQ(DamageAnimation::make(250, 0).text(), "250");
}

TEST(DamageNumbers, AFloodOfHitsKeepsOnlyTheNewest) {
  DamageNumbers list;
  for (int i = 0; i < 100; ++i) list.add(DamageAnimation::make(i, 0));
  ASSERT_EQ(list.size(), DamageNumbers::kMaxNumbers);
  EXPECT_EQ(list.numbers().back().value, 99);
  // The oldest entries are dropped from the front, so the values left are consecutive and end at
  // 99.
  EXPECT_EQ(list.numbers().front().value, 100 - static_cast<int>(DamageNumbers::kMaxNumbers));
}

TEST(DetachedDamageHud, TakesTheNumbersAndLeavesTheListEmpty) {
  DamageNumbers list;
  list.add(DamageAnimation::make(4, 0));
  list.add(DamageAnimation::make(6, 1));
  list.update(0.5);
  // The numbers are moved out with their state. Both had flown for half a second, and the new
  // owner must continue from there while the source list is left empty.
  const DetachedDamageHud hud = DetachedDamageHud::takeFrom(engine::Vector2(32, 48), list);
  EXPECT_TRUE(list.empty());
  ASSERT_EQ(hud.numbers.size(), 2u);
  EXPECT_EQ(hud.origin, engine::Vector2(32, 48));
  EXPECT_DOUBLE_EQ(hud.numbers.numbers().front().elapsed, 0.5) << "their flight goes on, not again";
}

TEST(CurrencyPickupHudColors, MetalsHaveFixedSetsAndGemsDeepenOverNine) {
  EXPECT_EQ(CurrencyPickupHudColors::forMetal(sim::CurrencyMetal::gold),
            (CurrencyPickupHudColors{{32, 20, 0}, {255, 230, 120}, {255, 210, 64}}));
  EXPECT_EQ(CurrencyPickupHudColors::forMetal(sim::CurrencyMetal::platinum).fill, (Rgb{210, 228, 255}));
  EXPECT_EQ(CurrencyPickupHudColors::forMetal(sim::CurrencyMetal::crystal).outline, (Rgb{16, 48, 72}));
  struct Case {
    const char* name;
    std::int64_t item;
    std::int64_t count;
    std::optional<CurrencyPickupHudColors> expected;
  };
  // The shade runs evenly from one gem to nine, so five gems sit at (5 - 1) / (9 - 1) = 0.5. Above
  // nine the count is clamped. A count of zero or an item that is no known gem gives no colours at
  // all.
  const Case cases[] = {
      {"one blessed gem: the lightest", 8504, 1,
       CurrencyPickupHudColors{{40, 16, 64}, {230, 200, 255}, {200, 160, 255}}},
      {"five blessed gems: half way", 8504, 5,
       CurrencyPickupHudColors{{32, 12, 56}, {205, 150, 255}, {160, 100, 228}}},
      {"nine soul gems: the deepest", 8505, 9,
       CurrencyPickupHudColors{{48, 8, 32}, {255, 140, 190}, {255, 80, 160}}},
      {"forty soul gems stay at the deepest", 8505, 40,
       CurrencyPickupHudColors{{48, 8, 32}, {255, 140, 190}, {255, 80, 160}}},
      {"no gems", 8504, 0, std::nullopt},
      {"another item", 288, 3, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(CurrencyPickupHudColors::forJewel(c.item, c.count), c.expected) << c.name;
}

// The hero's texts step by a 60 Hz frame's worth of motion for each sixtieth
// of a second, so their life is the same at any frame rate.
TEST(HeroFloatingTexts, LiveAsLongAtThirtyAsAtAHundredAndFortyFourFramesASecond) {
  struct Case {
    const char* name;
    double fps;
  };
  const Case cases[] = {{"30 Hz", 30}, {"60 Hz", 60}, {"144 Hz", 144}};
  struct Life {
    double experience = 0;
    double currency = 0;
    double level = 0;
  };
  for (const Case& c : cases) {
    HeroFloatingTexts texts;
    texts.addExperience(12);
    texts.addLevelUp();
    texts.addCurrency(GoldGainAnimation(engine::Vector2(100, 100), 40, sim::CurrencyMetal::gold));
    Life life;
    double t = 0;
    // The 20-second limit ends the loop if a text never goes away. Its recorded life then stays
    // zero and fails the comparison.
    while (!texts.empty() && t < 20) {
      texts.update(1 / c.fps);
      t += 1 / c.fps;
      // Zero means not yet recorded. Time has already been advanced here, so a recorded life is
      // above zero and later frames cannot overwrite it.
      if (life.experience == 0 && texts.experience().empty()) life.experience = t;
      if (life.currency == 0 && texts.currency().empty()) life.currency = t;
      if (life.level == 0 && texts.levelUps().empty()) life.level = t;
    }
    // About 220, 310 and 289 steps of a 60 Hz frame.
    EXPECT_NEAR(life.experience, 221 / 60.0, 2.5 / c.fps + 0.02) << c.name;
    // The tolerance grows with the frame length, because an end can only be noticed on a frame:
    // about 0.10 s at 30 Hz, but under 0.04 s at 144 Hz.
    EXPECT_NEAR(life.currency, 310 / 60.0, 2.5 / c.fps + 0.02) << c.name;
    EXPECT_NEAR(life.level, 290 / 60.0, 2.5 / c.fps + 0.02) << c.name;
  }
}

TEST(HeroFloatingTexts, EachTextStartsWhereItsOwnerSaysAndFadesToNothing) {
  HeroFloatingTexts texts;
  // Gains of zero are dropped on entry, for experience and currency alike.
  texts.addExperience(0);
  texts.addCurrency(GoldGainAnimation(engine::Vector2(50, 60), 0, sim::CurrencyMetal::gold));
  EXPECT_TRUE(texts.empty()) << "nothing gained, nothing shown";
  texts.addExperience(7);
  texts.addCurrency(GoldGainAnimation(engine::Vector2(50, 60), 3, sim::CurrencyMetal::crystal));
  texts.addLevelUp();
  EXPECT_EQ(texts.experience().front().position, engine::Vector2(8, -3));
  EXPECT_EQ(texts.levelUps().front().position, engine::Vector2(8, -7));
  // A pickup starts three pixels above the point it was given, so 60 becomes 57.
  EXPECT_EQ(texts.currency().front().position, engine::Vector2(50, 57));
  EXPECT_EQ(texts.texts(), (std::vector<std::string>{"+7 XP", "+3", "Level Up!"}));
  // These 256 steps fall short of the roughly 310 a pickup lives, so it is still listed though
  // fully faded. The opacity must hold at zero and not wrap round or go negative.
  for (int i = 0; i < 256; ++i) texts.update(1 / 60.0);
  ASSERT_FALSE(texts.currency().empty());
  EXPECT_EQ(texts.currency().front().opacity, 0) << "the opacity stops at zero";
  const auto gem = GoldGainAnimation::jewel(engine::Vector2(0, 0), 2, 8505);
  ASSERT_TRUE(gem.has_value());
  EXPECT_EQ(gem->text(), "+2");
  EXPECT_FALSE(GoldGainAnimation::jewel(engine::Vector2(0, 0), 2, 77).has_value());
}

TEST(HeroFloatingTexts, AStreamOfPickupsKeepsOnlyTheNewest) {
  HeroFloatingTexts texts;
  // Counting starts at 1 because a gain of zero would not be added.
  for (int i = 1; i <= 200; ++i) texts.addCurrency(GoldGainAnimation(engine::Vector2(0, 0), i, sim::CurrencyMetal::gold));
  EXPECT_EQ(texts.currency().size(), HeroFloatingTexts::kMaxEach);
  EXPECT_EQ(texts.currency().back().value, 200);
}

}  // namespace
}  // namespace quill::client
