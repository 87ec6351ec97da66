// The hero's screen controls: the touch walk controls, the death screen,
// the vitals hold with the leech sparkles, and the altar panels, on their
// own and over the real world root.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/character/player_death_state.h"
#include "components/game/character/vitals_hold.h"
#include "components/game/creatures/world_population.h"
#include "components/game/hud/death_overlay.h"
#include "components/game/hud/hotbar_bind_popup.h"
#include "components/game/overlays/event_overlay_states.h"
#include "components/game/hud/virtual_joystick.h"
#include "components/game/panels/altar_overlays.h"
#include "components/game/world/game_view.h"
#include "components/game/world/hero_screen_controls.h"
#include "components/game/world/world_root.h"
#include "engine/qt/qt_engine_services.h"
#include "sim/appearance/character_piece_catalog.h"
#include "sim/protocol/messages_combat.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/hidden_pocket_records.h"
#include "sim/world/world_records.h"
#include "tests/game/game_test_support.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

using Dir = std::pair<int, int>;

// ---- The stick's direction.

TEST(VirtualJoystick, AStickWalksStraightUnlessHeldWithinTwoDegreesOfADiagonal) {
  // The helper turns an angle into an offset 40 long and flips y for the screen. At 45 degrees it
  // passes about (28.3, -28.3), which must read as right and up, {1, -1}.
  const auto at = [](double degrees) {
    const double r = degrees * 3.14159265358979323846 / 180.0;
    // Screen y grows downwards: "above the horizontal" is a negative y.
    return joystickDirection(std::cos(r) * 40, -std::sin(r) * 40);
  };
  // The table stands on both sides of the band: 43 and 47 are still diagonal, while 42 falls back
  // to plain right and 48 to plain up. The two edge angles go through cos and sin first, so the
  // comparison has to bear a little rounding.
  struct Case {
    double degrees;
    Dir expected;
  };
  for (const Case& c :
       {Case{43, {1, -1}}, Case{45, {1, -1}}, Case{47, {1, -1}}, Case{42, {1, 0}}, Case{48, {0, -1}}, Case{0, {1, 0}},
        Case{90, {0, -1}}, Case{180, {-1, 0}}, Case{225, {-1, 1}}, Case{270, {0, 1}}}) {
    EXPECT_EQ(at(c.degrees), c.expected) << c.degrees << " degrees";
  }
  // A zero offset has no angle and a NaN has no place in any sector. Both must come back as no
  // direction, since every other answer would set the hero walking.
  EXPECT_EQ(joystickDirection(0, 0), (Dir{0, 0}));
  EXPECT_EQ(joystickDirection(std::nan(""), 3), (Dir{0, 0}));
  EXPECT_EQ(joystickDirection(-5, 5), (Dir{-1, 1}));
}

TEST(VirtualJoystick, TheDeadZoneTheKnobsTravelAndEveryMoveReachTheHero) {
  // Declared outside the inner block so that it outlives the stick. The stick calls back once more
  // when it is destroyed, and that last call is read after the block.
  std::vector<Dir> sent;
  {
    // The stick is 200 to a side, so its centre is (100, 100). applyOffset takes points measured
    // from the control's corner, not from the centre, which is why the points below are written as
    // 100 plus something.
    VirtualJoystickState stick(200, [&](int dx, int dy) { sent.emplace_back(dx, dy); });
    EXPECT_DOUBLE_EQ(stick.deadZone(), 18.0);
    EXPECT_DOUBLE_EQ(stick.knobTravel(), 55.0);
    EXPECT_DOUBLE_EQ(stick.knobDiameter(), 84.0);
    // Exactly at the dead zone's radius the hero walks; just inside, it does not.
    stick.applyOffset(100 + 18, 100);
    EXPECT_EQ(stick.direction(), (Dir{1, 0}));
    // Falling back inside the dead zone is a move as well: it sends {0, 0}, the second call in the
    // list.
    stick.applyOffset(100 + 17.9, 100);
    EXPECT_EQ(stick.direction(), (Dir{0, 0}));
    // Dragged far outside, the knob stays on its travel circle and keeps the way.
    stick.applyOffset(100, 900);
    EXPECT_EQ(stick.direction(), (Dir{0, 1}));
    // The finger is 800 below the centre, but the knob is held at its travel of 55. Only its
    // distance is cut, the way it points is kept.
    EXPECT_NEAR(stick.knobOffset().second, 55.0, 1e-9);
    EXPECT_NEAR(stick.knobOffset().first, 0.0, 1e-9);
    EXPECT_TRUE(stick.active());
    // A move with the same direction still tells the hero.
    stick.applyOffset(100, 880);
    // The four calls are {1, 0}, {0, 0}, {0, 1} and {0, 1} again. The stick does not filter out
    // repeats, unlike the arrow pad below, which calls only on a change.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[2], sent[3]);
    // Letting go sends a stop, puts the knob back in the middle and ends the active state. Without
    // the stop the hero would keep its last direction.
    stick.reset();
    EXPECT_EQ(sent.back(), (Dir{0, 0}));
    EXPECT_EQ(stick.knobOffset(), (std::pair<double, double>{0, 0}));
    EXPECT_FALSE(stick.active());
    stick.applyOffset(150, 100);
    // A broken point lets go instead of walking anywhere.
    stick.applyOffset(std::numeric_limits<double>::infinity(), 100);
    EXPECT_EQ(stick.direction(), (Dir{0, 0}));
    // The stick is left pushed to the right on purpose. Otherwise the last call would already be
    // {0, 0} and the check after the block would prove nothing about the destructor.
    stick.applyOffset(150, 100);
  }
  EXPECT_EQ(sent.back(), (Dir{0, 0})) << "a stick taken away lets go of the walk";
}

TEST(MobileArrowPad, HeldArrowsCombineAndOnlyChangesReachTheHero) {
  std::vector<Dir> sent;
  // Stops are counted apart from directions because the pad has a second callback for them, which
  // its stop button uses.
  int stops = 0;
  MobileArrowPadState pad(
      152, [&](int dx, int dy) { sent.emplace_back(dx, dy); }, [&] { ++stops; });
  using A = MobileArrowPadState;
  pad.press(A::up);
  pad.press(A::right);
  EXPECT_EQ(pad.direction(), (Dir{1, -1}));
  // Up, right and left are now held together. The sideways parts add up to 1 - 1 = 0 and only up
  // is left, so the direction is a sum over the held arrows and not the last one pressed.
  pad.press(A::left);
  EXPECT_EQ(pad.direction(), (Dir{0, -1})) << "left and right cancel";
  pad.release(A::left);
  pad.release(A::up);
  // Right was held all along, so it counts again as soon as left is gone, without a new press.
  EXPECT_EQ(pad.direction(), (Dir{1, 0})) << "the arrow still held walks";
  EXPECT_TRUE(pad.arrowActive(A::right));
  EXPECT_FALSE(pad.arrowActive(A::up));
  // The size is taken after right is already held. Pressing it a second time leaves the direction
  // at {1, 0}, so the list must not grow.
  const std::size_t before = sent.size();
  pad.press(A::right);
  EXPECT_EQ(sent.size(), before) << "no change, no call";
  // Stop while a finger rests on an arrow: the hero stops at once, and the
  // arrow walks again only when pressed anew.
  pad.stopMovement();
  EXPECT_EQ(pad.direction(), (Dir{0, 0}));
  EXPECT_EQ(stops, 1);
  // Stopping empties the set of held arrows and does not just send a zero direction. If right
  // stayed in the set, the next press of another arrow would bring it back into the sum.
  EXPECT_TRUE(pad.held().empty());
  // The finger that was resting on the arrow lifts only now. Releasing an arrow that is no longer
  // held must be harmless.
  pad.release(A::right);
  EXPECT_EQ(pad.direction(), (Dir{0, 0}));
  pad.press(A::right);
  EXPECT_EQ(pad.direction(), (Dir{1, 0}));
}

TEST(MobileArrowPad, TheButtonsLieInTheirCrossInsideTheMargin) {
  // Hit testing and sizes need no listener, so both callbacks may be null here.
  MobileArrowPadState pad(152, nullptr, nullptr);
  const double b = pad.buttonSide();
  // Three buttons and two gaps of 6 share the 152: (152 - 2 * 6) / 3 = 46.67. The margin of 18
  // lies outside that, so the whole control is 152 + 2 * 18 = 188 to a side.
  EXPECT_NEAR(b, 140.0 / 3, 1e-12);
  EXPECT_DOUBLE_EQ(pad.outerSide(), 188);
  using H = MobileArrowPadState::Hit;
  // The centre of the middle row or column: 18 + 46.67 + 6 + 23.33 = 94, half of 188. The first
  // button's centre is at 41.33 and the third's at 146.67, one button and one gap further each
  // time.
  const double mid = 18 + b + 6 + b / 2;
  EXPECT_EQ(pad.hitAt(mid, 18 + b / 2), H::arrowUp);
  EXPECT_EQ(pad.hitAt(18 + b / 2, mid), H::arrowLeft);
  EXPECT_EQ(pad.hitAt(mid, mid), H::stop);
  EXPECT_EQ(pad.hitAt(18 + 2 * (b + 6) + b / 2, mid), H::arrowRight);
  EXPECT_EQ(pad.hitAt(mid, 18 + 2 * (b + 6) + b / 2), H::arrowDown);
  EXPECT_EQ(pad.hitAt(5, 5), H::none) << "the margin is taken but does nothing";
  EXPECT_EQ(pad.hitAt(18 + b / 2, 18 + b / 2), H::none) << "a corner between arrows";
}

TEST(TouchWalkPlacement, TheControlSitsAtTheLowerLeftAndStaysInItsZoneWhenDragged) {
  // Each case gives a screen size, the settings and the square expected for them. Left and top are
  // the corner of the whole control, so for the arrow pad they include its margin.
  struct Case {
    double w, h;
    TouchWalkControl control;
    double left, top, side;
  };
  // Tops are written as height minus bottom gap minus side, so 720 - 36 - 132 = 552 for the
  // landscape stick. In the clamped case the right edge stops at 640, half the width, and the top
  // stops at 144, a fifth of the height. In the last case a drag of -50 would give -66, but the
  // pad stays at its default -16.
  const Case cases[] = {
      // Landscape joystick: 44 in, 6 + 16 + 14 above the bottom.
      {1280, 720, {.arrowPad = false}, 44, 720 - 36 - 132, 132},
      // Landscape arrow pad: its margin reaches 16 in.
      {1280, 720, {.arrowPad = true}, 16, 720 - 22 - 188, 188},
      // Portrait: further up, and the pad's margin hangs off the edge.
      {720, 1280, {.arrowPad = false}, 12, 1280 - 56 - 132, 132},
      {720, 1280, {.arrowPad = true}, -16, 1280 - 42 - 188, 188},
      // A larger HUD scale makes a larger stick.
      {1280, 720, {.arrowPad = false, .hudScalePercent = 120}, 44, 720 - 36 - 158.4, 158.4},
      // Dragged right and up within the zone.
      {1280, 720, {.arrowPad = false, .offsetX = 100, .offsetY = -200}, 144, 720 - 36 - 132 - 200, 132},
      // Dragged past the middle of the screen and the zone's top: held at both.
      {1280, 720, {.arrowPad = false, .offsetX = 5000, .offsetY = -5000}, 640 - 132, 144, 132},
      // The pad's default place already hangs out of the zone: it may stay, not go further.
      {720, 1280, {.arrowPad = true, .offsetX = -50}, -16, 1280 - 42 - 188, 188},
  };
  for (const Case& c : cases) {
    const TouchWalkPlacement p = placeTouchWalkControl(c.w, c.h, c.control);
    // The tolerance is for the scaled case, where 132 * 1.2 = 158.4 has no exact double.
    EXPECT_NEAR(p.left, c.left, 1e-9) << c.w << "x" << c.h;
    EXPECT_NEAR(p.top, c.top, 1e-9) << c.w << "x" << c.h;
    EXPECT_NEAR(p.side, c.side, 1e-9) << c.w << "x" << c.h;
  }
}

// ---- The death countdown.

TEST(PlayerDeathState, CountsDownInTenthsFromSixtyAndClearsOnce) {
  // The countdown starts out alive, is started by markDead, moved by advance and ended by clear.
  // Each real change notifies once through the callback, so the counter shows which calls did
  // nothing.
  PlayerDeathState death;
  int notes = 0;
  death.setChanged([&] { ++notes; });
  death.clear();
  EXPECT_EQ(notes, 0) << "clearing the living changes nothing";
  death.markDead();
  EXPECT_TRUE(death.dead());
  EXPECT_DOUBLE_EQ(death.remainingSeconds(), 60);
  EXPECT_EQ(notes, 1);
  // Time is gathered until a whole tenth is full. 0.05 s moves nothing and notifies nobody, the
  // next 0.05 s completes the tick and takes 60 to 59.9, which is the second note.
  death.advance(0.05);
  EXPECT_DOUBLE_EQ(death.remainingSeconds(), 60) << "half a tick counts nothing yet";
  death.advance(0.05);
  EXPECT_NEAR(death.remainingSeconds(), 59.9, 1e-9);
  EXPECT_EQ(notes, 2);
  // A NaN, negative or infinite step is dropped before it reaches the gathered time. A NaN let in
  // there would spoil every later tick.
  for (double bad : {std::nan(""), -1.0, std::numeric_limits<double>::infinity()}) death.advance(bad);
  EXPECT_NEAR(death.remainingSeconds(), 59.9, 1e-9);
  // More time than is left: 59.9 - 100 stops at exactly 0 and never shows a negative rest.
  // Reaching 0 does not end the death, only clear does.
  death.advance(100);
  EXPECT_EQ(death.remainingSeconds(), 0);
  // Counted after the long step, so the test does not settle how many notes that step gives, only
  // that one more tick gives one more.
  const int atZero = notes;
  death.advance(0.1);
  EXPECT_EQ(notes, atZero + 1) << "the tick goes on at 0 until cleared";
  death.markDead();
  EXPECT_DOUBLE_EQ(death.remainingSeconds(), 60) << "a second death begins again";
  death.clear();
  EXPECT_FALSE(death.dead());
  // Once cleared, neither another clear nor passing time may notify, or a living hero's screen
  // would be redrawn for nothing.
  const int cleared = notes;
  death.clear();
  death.advance(1);
  EXPECT_EQ(notes, cleared);
}

// ---- The vitals hold.

TEST(VitalsHold, HoldsAddUpInTheirWindowAndRunOut) {
  // The hold hides freshly gained points from the bars for a while. It keeps no clock of its own:
  // the caller passes the current time in, so here time is just the last argument.
  VitalsHold hold;
  EXPECT_DOUBLE_EQ(hold.holdFor(), 1.6);
  EXPECT_TRUE(hold.expired(0));
  EXPECT_EQ(hold.displayHp(80, 0), 80);
  // Held at 1.0 for 1.6 s, so this runs out at 2.6. Until then the bars show the real value less
  // the held one: 80 - 10 = 70 and 30 - 4 = 26.
  hold.hold(10, 4, 1.0);
  EXPECT_EQ(hold.displayHp(80, 1.0), 70);
  EXPECT_EQ(hold.displayMana(30, 1.0), 26);
  // 2.0 is before 2.6, so the 5 joins the 10. The -3 counts as 0 and leaves the mana at 4, because
  // a negative hold would make the bar show more than the hero has.
  hold.hold(5, -3, 2.0);
  EXPECT_EQ(hold.heldHp(), 15) << "a hold within the window adds up";
  EXPECT_EQ(hold.heldMana(), 4) << "a negative gain is none";
  EXPECT_DOUBLE_EQ(*hold.expiresAt(), 3.6) << "and pushes the expiry out";
  // The real value may drop below what is held, as when the hero is struck in the meantime: 10 -
  // 15 shows as 0.
  EXPECT_EQ(hold.displayHp(10, 3.0), 0) << "never below 0";
  // The end of the window is not part of it. At exactly 3.6 the full 80 shows again, though
  // nothing was called to end the hold.
  EXPECT_EQ(hold.displayHp(80, 3.6), 80) << "run out at its expiry";
  // By 4.0 the earlier 15 has run out, so the total is 7 and not 22. The old amount has to be
  // dropped here, since running out by itself does not need a call.
  hold.hold(7, 0, 4.0);
  EXPECT_EQ(hold.heldHp(), 7) << "a hold after the window starts afresh";
  // Releasing ends the hold before its time and clears the expiry too, so 4.0 shows all 80
  // although the window would have lasted until 5.6.
  hold.release();
  EXPECT_EQ(hold.displayHp(80, 4.0), 80);
  EXPECT_FALSE(hold.expiresAt());
  // The second hold falls within the first one's window, so the two are added. A plain sum would
  // overflow a signed 64-bit number, which is undefined in C++, so the total stays at the maximum.
  hold.hold(std::numeric_limits<std::int64_t>::max(), 0, 5.0);
  hold.hold(std::numeric_limits<std::int64_t>::max(), 0, 5.1);
  EXPECT_EQ(hold.heldHp(), std::numeric_limits<std::int64_t>::max()) << "saturates";
}

TEST(LeechSparkles, FlightsLandAfterTheirTimeAndABurstIsBounded) {
  LeechSparkles sparkles;
  // Twenty launches are more than the limit, and the surplus must not pile up. All flights start
  // at the same moment, so they also land together.
  for (int i = 0; i < 20; ++i) sparkles.launch(engine::Vector2(i, 0), i % 2 == 0);
  EXPECT_EQ(sparkles.size(), LeechSparkles::kMaxFlights);
  // tick returns how many flights landed in that step. After 0.2 s none has, the NaN step adds no
  // time, and 0.2 + 0.3 = 0.5 s brings all of them down at once.
  EXPECT_EQ(sparkles.tick(0.2), 0);
  EXPECT_EQ(sparkles.tick(std::nan("")), 0);
  EXPECT_EQ(sparkles.tick(0.3), static_cast<int>(LeechSparkles::kMaxFlights));
  EXPECT_TRUE(sparkles.empty());
}

// ---- The altar states.

TEST(AltarPanels, AnOfferingOfTwoGoesOutOnTheTapThatCompletesIt) {
  // The state never changes the bag itself. It gathers tapped slots, hands out one intent when
  // enough are chosen, and then waits for apply to bring the answer.
  std::vector<sim::OfferAltairIntent> sent;
  int notes = 0;
  OfferAltairOverlayState state;
  state.setChanged([&] { ++notes; });
  sim::OfferAltair altar;
  altar.x = 4;
  altar.y = 5;
  // The same item is asked for twice, so one stack can fill both places. A choice kept as a set of
  // slots would never get past one.
  altar.itemIds = {7, 7};
  state.open(
      altar,
      [] {
        return std::vector<AltarBagRow>{{0, 7, "Bone", 3}};
      },
      [&](const sim::OfferAltairIntent& i) { sent.push_back(i); });
  EXPECT_EQ(state.instruction(), "Select 2 items from your bag");
  // offer returns true only for the tap that sends the offering. The first of two is remembered
  // and shows in the status, but returns false.
  EXPECT_FALSE(state.offer(0));
  EXPECT_EQ(state.selection().timesSelected(0), 1);
  EXPECT_EQ(state.status(), "Select offering 1 of 2");
  EXPECT_TRUE(state.offer(0)) << "the same stack tapped again";
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].tileX, 4);
  EXPECT_EQ(sent[0].tileY, 5);
  // Slot 0 stands in the intent twice, once for each item taken from it.
  EXPECT_EQ(sent[0].inventoryIndices, (std::vector<std::int64_t>{0, 0}));
  EXPECT_TRUE(state.selection().isSubmitting());
  EXPECT_EQ(state.status(), "Offering...");
  // Taps and closing while it is on its way change nothing.
  EXPECT_FALSE(state.offer(0));
  // Still one intent: a tap while the answer is awaited must not send a second offering of the
  // same items.
  EXPECT_EQ(sent.size(), 1u);
  // A refusal starts the choice again, with its sentence.
  state.apply(sim::OfferAltairResultEvent{.actorId = "local", .success = false, .reason = "pocketFull"});
  EXPECT_FALSE(state.selection().isSubmitting());
  // The chosen slots are forgotten on a refusal, so the player starts again from none. Keeping
  // them would make the next tap count as a third.
  EXPECT_TRUE(state.selection().selectedInventoryIndices().empty());
  EXPECT_EQ(state.selection().message(), "The pocket is full. Your offering is still in your bag.");
  // Nothing was sent since the refusal, yet a success still closes the panel. The verdict alone
  // decides, not whether the state believes it is waiting.
  state.apply(sim::OfferAltairResultEvent{.actorId = "local", .success = true});
  EXPECT_FALSE(state.isOpen());
  const int closed = notes;
  state.close();
  EXPECT_EQ(notes, closed) << "closing a closed altar notifies nobody";
}

TEST(AltarPanels, AnOfferingNoOneAnswersCountsAsRefusedSoThePanelCanClose) {
  OfferAltairOverlayState offer;
  sim::OfferAltair altar;
  altar.itemIds = {7};
  // There is no bag provider and the callback throws the intent away, so no answer ever comes.
  // Only the timeout can end the submission.
  offer.open(altar, nullptr, [](const sim::OfferAltairIntent&) {});
  // A timer may fire late, after the answer has come. When nothing is being submitted, the call
  // must leave no message behind.
  offer.submissionTimedOut();
  EXPECT_FALSE(offer.selection().message()) << "nothing on its way, nothing happens";
  // One item is asked for, so the first tap completes the offering. With no provider there are no
  // rows to check the slot against, and the tap counts all the same.
  ASSERT_TRUE(offer.offer(0));
  ASSERT_TRUE(offer.selection().isSubmitting());
  offer.submissionTimedOut();
  EXPECT_FALSE(offer.selection().isSubmitting());
  EXPECT_EQ(offer.selection().message(), "The offering was not accepted.");
  SummonAltairOverlayState summon;
  sim::SummonAltair stone;
  stone.itemIds = {7};
  summon.open(stone, nullptr, [](const sim::SummonAltairIntent&) {});
  // The summon altar goes through the same steps with its own sentence: sent, unanswered, timed
  // out, open to a new choice.
  ASSERT_TRUE(summon.summon(1));
  summon.submissionTimedOut();
  EXPECT_FALSE(summon.selection().isSubmitting());
  EXPECT_EQ(summon.selection().message(), "The summoning was not accepted.");
}

TEST(AltarPanels, AKeyOnlyAltarIsAskedAtOnceAndItsRefusalReadsCold) {
  std::vector<sim::OfferAltairIntent> sent;
  OfferAltairOverlayState state;
  sim::OfferAltair altar;
  // Only key items and no offered ones make an altar key-only: there is nothing to choose, so the
  // question goes out without a tap.
  altar.keyItemIds = {10401};
  EXPECT_FALSE(state.submitKeyOnly()) << "no altar open";
  state.open(altar, nullptr, [&](const sim::OfferAltairIntent& i) { sent.push_back(i); });
  EXPECT_EQ(state.instruction(), "The altar reads what you carry...");
  EXPECT_TRUE(state.submitKeyOnly());
  ASSERT_EQ(sent.size(), 1u);
  // No slots are named in a key-only question. Finding the key is left to the side that answers.
  EXPECT_TRUE(sent[0].inventoryIndices.empty());
  state.apply(sim::OfferAltairResultEvent{.actorId = "local", .success = false, .reason = "missingKey"});
  EXPECT_EQ(state.selection().message(), "The altar stays cold. It wants something you do not carry.");
  EXPECT_EQ(state.status(), "Select the highlighted items above");
  EXPECT_TRUE(state.bagRows().empty()) << "no provider, an empty bag";
  // An altar that takes items is not key-only.
  altar.itemIds = {1};
  // The key is still listed, but one offered item is enough to make the altar wait for a choice.
  state.open(altar, nullptr, [&](const sim::OfferAltairIntent& i) { sent.push_back(i); });
  EXPECT_FALSE(state.submitKeyOnly());
}

TEST(AltarPanels, RefusalSentencesOfBothAltars) {
  // One code can read differently at the two altars. A code that only one of them knows, such as
  // spawnBlocked or badIndex, gets the general refusal at the other, and so does an empty code.
  struct Case {
    const char* code;
    const char* offer;
    const char* summon;
  };
  for (const Case& c : {
           Case{"notAdjacent", "Too far from the Offer Altair.", "Too far from the Summon Altair."},
           Case{"wrongItem", "That is not the offering this altar accepts.",
                "That is not the offering this altar accepts."},
           Case{"inCombat", "You cannot offer while in combat.", "You cannot summon while in combat."},
           Case{"badIndex", "That item is no longer in your bag.", "The summoning was not accepted."},
           Case{"destinationBlocked", "The destination is blocked.", "The summoning was not accepted."},
           Case{"destinationClosed", "That destination is full.", "The summoning was not accepted."},
           Case{"spawnBlocked", "The offering was not accepted.", "There is no room beside the altar."},
           Case{"invalidCreature", "The offering was not accepted.",
                "This altar has an invalid monster configuration."},
           Case{"", "The offering was not accepted.", "The summoning was not accepted."},
       }) {
    EXPECT_EQ(offerAltairRejectionText(c.code), c.offer) << c.code;
    EXPECT_EQ(summonAltairRejectionText(c.code), c.summon) << c.code;
  }
}

TEST(AltarPanels, APrivateSummonCarriesItsFlagAndIsFixedWhileSubmitting) {
  std::vector<sim::SummonAltairIntent> sent;
  int notes = 0;
  SummonAltairOverlayState state;
  state.setChanged([&] { ++notes; });
  sim::SummonAltair altar;
  altar.x = 9;
  altar.y = 3;
  altar.itemIds = {11};
  state.open(altar, nullptr, [&](const sim::SummonAltairIntent& i) { sent.push_back(i); });
  // Opening may notify by itself, so the count is taken afterwards and only the flag's own notes
  // are compared.
  const int opened = notes;
  state.setPrivateSummon(false);
  EXPECT_EQ(notes, opened) << "setting the flag it has does not notify";
  // The flag has to be set before the tap. The altar asks for one item, so summon(2) sends at once
  // and the intent carries the flag as it stands then.
  state.setPrivateSummon(true);
  EXPECT_TRUE(state.summon(2));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].private_);
  EXPECT_EQ(sent[0].inventoryIndices, (std::vector<std::int64_t>{2}));
  // If the flag could still change here, the panel would show something other than what was sent.
  state.setPrivateSummon(false);
  EXPECT_TRUE(state.privateSummon()) << "no change while the summon is on its way";
  state.apply(sim::SummonAltairResultEvent{.actorId = "local", .success = false, .reason = "badIndex"});
  EXPECT_EQ(state.selection().message(), "The summoning was not accepted.");
  // Opening again resets the flag; a count of 0 still reads as a count.
  altar.itemIds.clear();
  // The flag is still true from the first visit, so only a reset in open can make it false.
  // Otherwise a choice made at one altar would quietly carry over to the next.
  state.open(altar, nullptr, [&](const sim::SummonAltairIntent& i) { sent.push_back(i); });
  EXPECT_FALSE(state.privateSummon());
  EXPECT_EQ(state.instruction(), "Select 0 items from your bag");
}

// ---- Over the real world root.

class HeroScreen : public ::testing::Test {
 protected:
  // Runs before each test, so each one gets a fresh world on its start floor and no wounds or
  // items pass from one to the next. Root, view and controls come later, in makeControls, because
  // some tests change the world first.
  void SetUp() override {
    engine::installQtEngineServices(dataFolder());
    solo = std::make_shared<SoloWorld>(dataFolder());
    solo->enterStartFloor();
  }
  // Builds root, view and controls over the world that already stands. The walk setting is copied
  // into the callback and stays fixed. A test that changes it later has to build its controls
  // itself with a reference.
  void makeControls(std::optional<TouchWalkControl> walk = std::nullopt) {
    root = std::make_shared<GameWorldRoot>(solo, WorldRootHooks{});
    view = std::make_unique<QWidget>();
    view->resize(1280, 720);
    // Qt calls a child widget visible only when its parents are shown too, so without this every
    // isVisible check on the controls would be false.
    view->show();
    controls = new HeroScreenControls(root, view.get(), [walk](bool) { return walk; });
  }
  // Steps the game by sixtieths of a second without waiting for real time: 60 frames are one
  // second of play. It does not run Qt's event loop, so a test that needs that calls processEvents
  // as well.
  void frames(int n) {
    for (int i = 0; i < n; ++i) root->update(1.0 / 60);
  }
  [[nodiscard]] sim::TileXY heroTile() const { return {solo->hero()->tileX(), solo->hero()->tileY()}; }
  // Finds the first free neighbour in the order right, left, down, up, so the walking tests do not
  // depend on how the start floor is laid out. Only one tile is checked, which says nothing about
  // the one after it.
  [[nodiscard]] std::optional<Dir> openWay() const {
    const sim::TileXY start = heroTile();
    for (const auto& [dx, dy] : {Dir{1, 0}, Dir{-1, 0}, Dir{0, 1}, Dir{0, -1}}) {
      // The hero itself is left out of the check, so its own body cannot make a tile count as
      // taken.
      if (solo->world().canWalkTile(solo->hero()->floorId, start.x + dx, start.y + dy,
                                    {.exceptActorId = kLocalActorId})) {
        return Dir{dx, dy};
      }
    }
    // Hemmed in on all four sides there is no way to give. The callers assert on the result, so
    // they stop here and do not push the stick nowhere.
    return std::nullopt;
  }

  // Members are destroyed from the last to the first: the view with its child widgets goes before
  // the root, and the root before this hold on the world.
  std::shared_ptr<SoloWorld> solo;
  std::shared_ptr<GameWorldRoot> root;
  std::unique_ptr<QWidget> view;
  // A plain pointer that the fixture never deletes. A test that builds a second set over a new
  // view has to delete the first one itself.
  HeroScreenControls* controls = nullptr;
};

// Another player targeted shows, in the attack button's portrait, the
// weapon in its hand as well as its look and health.
TEST_F(HeroScreen, AnotherPlayersPortraitHoldsTheWeaponInItsHand) {
  constexpr std::int64_t kBow = 435;
  const sim::HeadlessActor& self = *solo->hero();
  // Tiles are 16 wide, so 32 less puts the other player two tiles to the left on the hero's own
  // floor.
  sim::HeadlessActor& bram = solo->world().addActor(sim::HeadlessActor("chr-bram", self.floorId, self.x - 32, self.y));
  bram.name = "Bram";
  bram.ready = true;
  bram.maxHp = 200;
  bram.hp = 150;
  bram.appearance = sim::CharacterPieceCatalog::appearanceFor("ranger_outfit");
  makeControls();
  // The look is read from the client's side, not from the world's actor, so frames have to pass
  // before the new player is known there.
  frames(2);
  std::optional<RemotePlayerLook> look = remotePlayerLookOf(*root, "chr-bram");
  ASSERT_TRUE(look.has_value());
  EXPECT_EQ(look->weaponItemId, std::nullopt) << "empty hands";
  EXPECT_EQ(look->appearance, bram.appearance);
  EXPECT_EQ(look->hp, 150);
  EXPECT_EQ(look->maxHp, 200);
  sim::HeadlessInventoryEntry bow;
  bow.itemClassId = kBow;
  bow.count = 1;
  // The look takes its weapon from equipment slot 1. An item in the bag alone would not show.
  bram.equipment[1] = bow;
  frames(1);
  // The look is a snapshot of its moment. It has to be fetched again after the change, as the
  // earlier one still says empty hands.
  look = remotePlayerLookOf(*root, "chr-bram");
  ASSERT_TRUE(look.has_value());
  EXPECT_EQ(look->weaponItemId, std::optional<std::int64_t>(kBow));
  // An unknown id gives no look at all, not an empty one with 0 health, so the caller can tell a
  // player who is gone from one who is dead.
  EXPECT_FALSE(remotePlayerLookOf(*root, "chr-nobody").has_value());
}

TEST_F(HeroScreen, TheTouchStickWalksTheHeroAndLettingGoStopsIt) {
  makeControls(TouchWalkControl{.arrowPad = false});
  frames(5);
  VirtualJoystick* stick = controls->joystick();
  ASSERT_NE(stick, nullptr);
  EXPECT_EQ(controls->arrowPad(), nullptr);
  // The same place the placement test expects for a 1280 x 720 screen: left 44, top 552, side 132.
  EXPECT_EQ(stick->geometry(), QRect(44, 720 - 36 - 132, 132, 132));
  const auto way = openWay();
  ASSERT_TRUE(way);
  const sim::TileXY start = heroTile();
  // A finger down pushes the knob the open way, as far as it travels.
  const QPoint centre(66, 66);
  // The middle of a 132 stick is 66. A push of 60 is well past the dead zone and still inside the
  // widget, since 66 + 60 = 126 is less than 132.
  const QPoint pushed = centre + QPoint(way->first * 60, way->second * 60);
  // The test owns the device it makes (deleting it takes it off the window system's list).
  const std::unique_ptr<QPointingDevice> screen(QTest::createTouchDevice());
  // QTest gathers touch points in a temporary and sends them when it is destroyed, at the end of
  // this statement. The next line may therefore already look at the result.
  QTest::touchEvent(stick, screen.get()).press(0, pushed);
  // No frame has run yet: the direction reaches the root straight from the touch, and frames are
  // needed only for the walking itself.
  EXPECT_EQ(root->joystickDirection(), *way);
  frames(20);
  EXPECT_NE(heroTile(), start);
  QTest::touchEvent(stick, screen.get()).release(0, pushed);
  EXPECT_EQ(root->joystickDirection(), (Dir{0, 0}));
  // A step already begun may still be finished, so half a second passes before the tile is noted.
  // The second after that must not move the hero at all.
  frames(30);
  const sim::TileXY stopped = heroTile();
  frames(60);
  EXPECT_EQ(heroTile(), stopped) << "let go, the hero stands";
  // The mouse is a finger too.
  QTest::mousePress(stick, Qt::LeftButton, {}, pushed);
  EXPECT_EQ(root->joystickDirection(), *way);
  QTest::mouseRelease(stick, Qt::LeftButton, {}, pushed);
  EXPECT_EQ(root->joystickDirection(), (Dir{0, 0}));
}

TEST_F(HeroScreen, TheWalkControlFollowsTheSettingsAndARemovedOneLetsGo) {
  std::optional<TouchWalkControl> walk = TouchWalkControl{.arrowPad = true};
  root = std::make_shared<GameWorldRoot>(solo, WorldRootHooks{});
  view = std::make_unique<QWidget>();
  view->resize(1280, 720);
  // The setting is captured by reference, so changing the local variable changes what the controls
  // read next. makeControls copies it and could not show this.
  controls = new HeroScreenControls(root, view.get(), [&walk](bool) { return walk; });
  frames(5);
  ASSERT_NE(controls->arrowPad(), nullptr);
  EXPECT_EQ(controls->joystick(), nullptr);
  EXPECT_EQ(controls->arrowPad()->geometry(), QRect(16, 720 - 22 - 188, 188, 188));
  const auto way = openWay();
  ASSERT_TRUE(way);
  // Turns the free direction into the matching arrow. openWay never gives a diagonal, so one arrow
  // is enough.
  MobileArrowPadState::Arrow arrow = way->first > 0    ? MobileArrowPadState::right
                                     : way->first < 0  ? MobileArrowPadState::left
                                     : way->second > 0 ? MobileArrowPadState::down
                                                       : MobileArrowPadState::up;
  // The press goes to the pad's state directly, past touch and mouse, because this test is about
  // the settings and not the input.
  controls->arrowPad()->state().press(arrow);
  EXPECT_EQ(root->joystickDirection(), *way);
  // The player picks the stick: the pad goes, letting go of the walk.
  walk = TouchWalkControl{.arrowPad = false, .hudScalePercent = 80};
  // The settings are read again only on a call like this one. The arrow is still held at this
  // moment, so the pad must send its stop as it goes, or the hero would walk on with nothing left
  // to release.
  controls->refreshTouchWalk();
  EXPECT_EQ(controls->arrowPad(), nullptr);
  ASSERT_NE(controls->joystick(), nullptr);
  EXPECT_EQ(root->joystickDirection(), (Dir{0, 0}));
  // 132 * 0.8 = 105.6, rounded to whole pixels for the widget.
  EXPECT_EQ(controls->joystick()->width(), 106) << "132 at 80 %";
  // Back to the keyboard: no control at all.
  walk.reset();
  controls->refreshTouchWalk();
  EXPECT_EQ(controls->joystick(), nullptr);
}

// The bind card is modal: the touch controls, widgets above the canvas it is
// drawn on, go while it stands (letting go of a held walk) and come back
// when it closes.
TEST_F(HeroScreen, TheTouchControlsGoWhileTheBindCardStandsAndComeBackWhenItCloses) {
  constexpr std::int64_t kBow = 435;
  // Both kinds of walk control run through the same steps, each with a new root and view over the
  // same world.
  for (const bool pad : {false, true}) {
    SCOPED_TRACE(pad ? "arrow pad" : "stick");
    makeControls(TouchWalkControl{.arrowPad = pad});
    frames(2);
    QWidget* walk = pad ? static_cast<QWidget*>(controls->arrowPad()) : static_cast<QWidget*>(controls->joystick());
    ASSERT_NE(walk, nullptr);
    ASSERT_NE(controls->actionArc(), nullptr);
    EXPECT_TRUE(walk->isVisible());
    EXPECT_TRUE(controls->actionArc()->isVisible());
    // A walk held when the card comes up.
    if (pad) {
      controls->arrowPad()->state().press(MobileArrowPadState::right);
    } else {
      // 60 to the right of the stick's middle at (66, 66), which gives the same {1, 0} as the
      // pad's right arrow, so the check below fits both.
      controls->joystick()->state().applyOffset(66 + 60, 66);
    }
    ASSERT_EQ(root->joystickDirection(), (Dir{1, 0}));
    root->openHotbarBindPopup(kBow, "Bow");
    ASSERT_TRUE(root->hotbarBindPopup().isOpen());
    // Checked with no frame in between: opening the card hides the controls at once, so not even
    // one frame shows them over it.
    EXPECT_FALSE(walk->isVisible()) << "the walk control stands over the card";
    EXPECT_FALSE(controls->actionArc()->isVisible()) << "the action buttons stand over the card";
    EXPECT_EQ(root->joystickDirection(), (Dir{0, 0})) << "the hidden control still walks the hero";
    // The settings poll does not bring them back while the card stands.
    controls->refreshTouchWalk();
    // Placing the controls and showing them are separate matters. A resize while the card stands
    // must not make them visible again as a side effect.
    controls->layout();
    EXPECT_FALSE(walk->isVisible());
    // Escape closes the card; the controls return.
    EXPECT_TRUE(root->hotbarBindPopup().onKey(testsupport::press(engine::LogicalKey::escape)));
    EXPECT_FALSE(root->hotbarBindPopup().isOpen());
    EXPECT_TRUE(walk->isVisible());
    EXPECT_TRUE(controls->actionArc()->isVisible());
    // A card closed by a tap outside it, told on the next frame at the latest.
    root->openHotbarBindPopup(kBow, "Bow");
    EXPECT_FALSE(walk->isVisible());
    // This closes the inner popup and not the card's own state, as a tap outside does. The state
    // learns of it in its next update, which is called by hand here.
    root->hotbarBindPopup().popup()->close();
    root->hotbarBindPopup().update(1.0 / 60);
    EXPECT_TRUE(walk->isVisible());
    // The controls go before the next round replaces the root and view they were built on. The
    // pointer is cleared so that nothing can reach the old ones.
    delete controls;
    controls = nullptr;
  }
}

// Over a world whose labels are all bright green, the death words stand on a
// dark plate of their own while the rest of the world is only dimmed.
TEST(DeathScreen, TheWordsStandOnTheirOwnPlateOverTheWorldsLabels) {
  QWidget world;
  // A plain widget paints its palette's window colour only with this set. Without it there would
  // be no green to shine through and the test would pass for the wrong reason.
  world.setAutoFillBackground(true);
  QPalette green = world.palette();
  green.setColor(QPalette::Window, QColor(0, 255, 0));
  world.setPalette(green);
  world.resize(900, 560);
  auto* overlay = new DeathOverlay([] {}, &world);
  world.show();
  PlayerDeathState state;
  state.markDead();
  overlay->follow(state, false);
  ASSERT_TRUE(overlay->isVisible());
  // Lets Qt settle the layout before the title's place is read, as the geometry could otherwise be
  // one from before the overlay got its size.
  QApplication::processEvents();
  auto* title = overlay->findChild<QLabel*>(QStringLiteral("death-overlay-title"));
  ASSERT_NE(title, nullptr);
  const QImage shot = world.grab().toImage();
  const QRect words = title->geometry();
  ASSERT_FALSE(words.isEmpty());
  // Just outside the words on each side, where no letter is drawn.
  const int gap = DeathOverlay::kTitlePlateMargin / 2;
  for (const QPoint at : {QPoint(words.left() - gap, words.center().y()), QPoint(words.right() + gap, words.center().y()),
                          QPoint(words.center().x(), words.top() - 3), QPoint(words.center().x(), words.bottom() + 3)}) {
    const QColor c = shot.pixelColor(at);
    // The world behind is pure green at 255. Under 40 means the plate covers it almost fully.
    EXPECT_LT(c.green(), 40) << "the label shows through the words at " << at.x() << "," << at.y();
  }
  // A point near the corner, far from the title. A value between 70 and 200 shows both that the
  // veil is there and that the world is still seen through it.
  const QColor dimmed = shot.pixelColor(5, 5);
  EXPECT_GT(dimmed.green(), 70) << "the world away from the words is dimmed, not hidden";
  EXPECT_LT(dimmed.green(), 200);
}

TEST_F(HeroScreen, TheDeathScreenShowsWhileTheHeroLiesDeadAndStartOverRespawnsIt) {
  makeControls();
  frames(5);
  DeathOverlay* overlay = controls->deathOverlay();
  ASSERT_NE(overlay, nullptr);
  EXPECT_FALSE(overlay->isVisible());
  Character& hero = root->population().hero();
  // The blow comes from a monster the client shows: it is the killer.
  sim::HeadlessMonsterSnapshot wolf;
  wolf.entityId = 880001;
  wolf.creatureId = wolf.spriteId = 1;
  wolf.floorId = solo->hero()->floorId;
  // One tile to the right of the hero.
  wolf.x = solo->hero()->x + 16;
  wolf.y = solo->hero()->y;
  wolf.hp = wolf.maxHp = 50;
  wolf.alive = true;
  (void)solo->world().spawnMonster(std::move(wolf));
  // The client needs a frame to take the new monster in. The blow names its source only by id, so
  // the creature has to be known before the event arrives or there is no killer to point at.
  frames(1);
  ASSERT_NE(root->population().creatures().find(880001), nullptr);
  // Both sides have to agree: this sets the world's own health, and the event below tells the
  // client. With only the event the hero would be dead on the screen and alive in the world.
  solo->world().actorState(kLocalActorId)->hp = 0;
  sim::ActorDamagedEvent blow{.actorId = kLocalActorId, .hp = 0, .maxHp = 50};
  blow.sourceEntityId = 880001;
  root->bridge().applyEvents({blow});
  ASSERT_TRUE(hero.dead());
  ASSERT_NE(hero.killer(), nullptr);
  EXPECT_EQ(hero.killer()->netId(), 880001);
  EXPECT_TRUE(hero.deathState().dead());
  EXPECT_TRUE(overlay->isVisible());
  // The screen has to cover the whole view, not just its words, so that the world behind it is
  // dimmed everywhere.
  EXPECT_EQ(overlay->geometry(), view->rect());
  auto* title = overlay->findChild<QLabel*>(QStringLiteral("death-overlay-title"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), QStringLiteral("You are dead."));
  frames(60);
  // 60 - 1 = 59. The countdown moves in tenths and sixty steps of 1/60 may add up to a hair less
  // than 1, so one tick of difference is allowed.
  EXPECT_NEAR(hero.deathState().remainingSeconds(), 59.0, 0.11) << "a second of frames counts a second down";
  auto* startOver = overlay->findChild<QPushButton*>(QStringLiteral("death-overlay-start-over"));
  ASSERT_NE(startOver, nullptr);
  EXPECT_EQ(startOver->text(), QStringLiteral("Start over"));
  startOver->click();
  EXPECT_FALSE(hero.dead());
  EXPECT_EQ(hero.killer(), nullptr) << "risen, the hero forgets its killer";
  // The world's actor is alive again as well, so the button does more than hide the screen.
  EXPECT_GT(solo->hero()->hp, 0);
  EXPECT_FALSE(hero.deathState().dead());
  EXPECT_FALSE(overlay->isVisible());
}

// A body carried home dead (a closing instance) travels under the veil: the
// death screen lies under it, never over it, and is back on arrival, where
// "Start over" still raises the hero.
TEST_F(HeroScreen, TheDeathScreenWaitsUnderTheTravelVeilAndReturnsOnArrival) {
  makeControls();
  frames(5);
  DeathOverlay* overlay = controls->deathOverlay();
  ASSERT_NE(overlay, nullptr);
  Character& hero = root->population().hero();
  solo->world().actorState(kLocalActorId)->hp = 0;
  // This blow names no source, so the hero dies without a killer. The death screen does not depend
  // on one.
  root->bridge().applyEvents({sim::ActorDamagedEvent{.actorId = kLocalActorId, .hp = 0, .maxHp = 50}});
  ASSERT_TRUE(hero.dead());
  ASSERT_TRUE(overlay->isVisible());
  const std::int64_t from = solo->hero()->floorId;
  // Whichever of floors 100 and 101 the hero starts on, it travels to the other one, so the
  // journey always changes floors. The arrival tile is picked to match: (101, 107) on 101 and (60,
  // 112) on 100.
  const std::int64_t home = from == 101 ? 100 : 101;
  const std::int64_t toX = home == 101 ? 101 : 60;
  const std::int64_t toY = home == 101 ? 107 : 112;
  // As a closing instance carries its dead: the world moves the body and
  // tells the client with a travel.
  sim::HeadlessActor* body = solo->world().actorState(kLocalActorId);
  // The body is moved before the client hears of it, so the client finds it in place on arrival.
  // Positions are in pixels, hence 16 to a tile, while the event speaks in tiles.
  body->floorId = home;
  body->x = static_cast<double>(toX) * 16;
  body->y = static_cast<double>(toY) * 16;
  root->bridge().applyEvents({sim::TravelEvent{.actorId = kLocalActorId, .floorId = home, .toX = toX, .toY = toY,
                                               .hp = 0, .maxHp = body->maxHp}});
  ASSERT_TRUE(travelState().active()) << "the journey is veiled";
  EXPECT_FALSE(overlay->isVisible()) << "the death screen shows through the travel veil";
  // A limit of 2000 frames, so a veil that never lifts fails the test at the check after the loop
  // and does not hang it.
  int guard = 0;
  while (travelState().active() && guard++ < 2000) {
    frames(1);
    // The frames drive the game and this drives Qt. Both run on each turn, and the check after it
    // looks for a moment when screen and veil are up together.
    QApplication::processEvents();
    EXPECT_FALSE(overlay->isVisible() && travelState().active());
  }
  ASSERT_FALSE(travelState().active()) << "the veil lifts";
  EXPECT_EQ(solo->hero()->floorId, home);
  // Travelling does not heal: the event carried 0 health, so the hero arrives as dead as it left.
  EXPECT_TRUE(hero.dead());
  EXPECT_TRUE(overlay->isVisible()) << "arrived dead, the hero is shown the death screen again";
  EXPECT_EQ(overlay->geometry(), view->rect());
  auto* startOver = overlay->findChild<QPushButton*>(QStringLiteral("death-overlay-start-over"));
  ASSERT_NE(startOver, nullptr);
  startOver->click();
  EXPECT_FALSE(hero.dead());
  EXPECT_FALSE(overlay->isVisible());
}

TEST_F(HeroScreen, ATappedAltarOpensItsPanelAndTheWorldsVerdictReachesIt) {
  // The hero is put on the altar's floor before the controls exist, so root and view are built
  // there from the start.
  solo->enter(-101, 32, 52);
  makeControls();
  frames(5);
  Character& hero = root->population().hero();
  // The middle of tile (20, 48) in world pixels: 20 * 16 + 8 = 328 and 48 * 16 + 8 = 776. The half
  // tile keeps the tap clear of the tile's edges.
  root->tapWorld(engine::Vector2(20 * 16 + 8, 48 * 16 + 8));
  // The tap only sets a goal, and the hero has to walk to the altar first. It gets at most 1200
  // frames, or 20 seconds of play, and the loop ends as soon as the goal is dealt with.
  for (int i = 0; i < 60 * 20 && hero.pendingInteraction(); ++i) frames(1);
  ASSERT_FALSE(hero.pendingInteraction());
  OfferAltairOverlayState& offer = controls->offerAltar();
  ASSERT_TRUE(offer.isOpen());
  OfferAltairOverlay* panel = controls->offerAltarOverlay();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_FALSE(controls->summonAltarOverlay()->isVisible()) << "the other altar's panel stays shut";
  EXPECT_EQ(offer.instruction(), "Select 1 item from your bag");
  // Offered something else, the world says no and the choice begins again.
  solo->world().grantItemToActor(kLocalActorId, 10402, 1);
  // The item went straight into the world's bag, so the panel has to read its rows again before
  // there is a tile to click.
  panel->refresh();
  const std::vector<AltarBagRow> rows = offer.bagRows();
  ASSERT_FALSE(rows.empty());
  const auto wrong = std::find_if(rows.begin(), rows.end(), [](const AltarBagRow& r) { return r.itemId != 10401; });
  ASSERT_NE(wrong, rows.end());
  // Tiles are named by bag slot, not by their place in the row. A slot number stays right even if
  // the bag holds gaps.
  auto* wrongTile = panel->findChild<QPushButton*>(QStringLiteral("altar-tile-%1").arg(wrong->slotIndex));
  ASSERT_NE(wrongTile, nullptr);
  // The altar wants one item, so this click sends. The world answers within the click, which is
  // why the next line already finds the submission over.
  wrongTile->click();
  EXPECT_FALSE(offer.selection().isSubmitting());
  ASSERT_TRUE(offer.selection().message());
  EXPECT_EQ(*offer.selection().message(), "That is not the offering this altar accepts.");
  auto* message = panel->findChild<QLabel*>(QStringLiteral("altar-message"));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text(), QStringLiteral("That is not the offering this altar accepts."));
  // The key given, its tile sends the hero into the nook and closes the panel.
  solo->world().grantItemToActor(kLocalActorId, 10401, 1);
  panel->refresh();
  std::int64_t keySlot = -1;
  for (const AltarBagRow& r : offer.bagRows()) {
    // The key may land in any free slot, so it is looked up by its item id. If it is not there, -1
    // stays and the assert below stops the test.
    if (r.itemId == 10401) keySlot = r.slotIndex;
  }
  ASSERT_GE(keySlot, 0);
  auto* keyTile = panel->findChild<QPushButton*>(QStringLiteral("altar-tile-%1").arg(keySlot));
  ASSERT_NE(keyTile, nullptr);
  keyTile->click();
  EXPECT_FALSE(offer.isOpen());
  EXPECT_FALSE(panel->isVisible());
  frames(10);
  const sim::HiddenPocket* nook = solo->world().hiddenPocketById(-101, "scarab_nook");
  // The nook is looked up by floor and id, and the hero only has to be somewhere inside it, so the
  // test does not hang on the exact arrival tile.
  ASSERT_NE(nook, nullptr);
  EXPECT_TRUE(nook->contains(heroTile().x, heroTile().y));
}

TEST_F(HeroScreen, AHeroThatLeechesHoldsTheGainOffItsBarsUntilTheSparklesLand) {
  makeControls();
  frames(5);
  Character& hero = root->population().hero();
  sim::HeadlessActor* a = solo->world().actorState(kLocalActorId);
  // Half health and no mana leave room for the gains. At full health the 6 points would have
  // nowhere to go.
  a->hp = a->maxHp / 2;
  a->mana = 0;
  // A frame lets the client take in the lowered values before the gain is made.
  frames(1);
  const std::int64_t hpBefore = a->hp;
  a->hp += 6;
  a->mana += 4;
  sim::ActorHealedEvent leech;
  leech.actorId = kLocalActorId;
  // The event carries the new totals and not the gain. The 6 and 4 held below are what the totals
  // rose by.
  leech.hp = a->hp;
  leech.maxHp = a->maxHp;
  leech.mana = a->mana;
  leech.maxMana = a->maxMana;
  leech.sourceActorId = kLocalActorId;
  root->bridge().applyEvents({leech});
  EXPECT_EQ(hero.vitalsHold().heldHp(), 6);
  EXPECT_EQ(hero.vitalsHold().heldMana(), 4);
  // The real value less the held one: (hpBefore + 6) - 6. The bar does not move until the sparkles
  // arrive.
  EXPECT_EQ(hero.displayHp(a->hp), hpBefore);
  EXPECT_EQ(hero.displayMana(a->mana), 0);
  EXPECT_FALSE(hero.leechSparkles().empty());
  // The sparkles land within half a second and the bars fill.
  frames(30);
  // 30 frames are half a second, the flight time of a sparkle. A hold lasts 1.6 s by default, so
  // it is the landing that frees the bars here and not the hold running out.
  EXPECT_TRUE(hero.leechSparkles().empty());
  EXPECT_EQ(hero.displayHp(a->hp), a->hp);
  EXPECT_EQ(hero.displayMana(a->mana), a->mana);
  // A potion's heal is no leech.
  sim::ActorHealedEvent potion = leech;
  potion.hp = a->hp + 3;
  potion.itemClassId = 1;
  root->bridge().applyEvents({potion});
  EXPECT_EQ(hero.vitalsHold().heldHp(), 0);
}

TEST(GameViewControls, TheRunningGameLaysTheTouchStickAndTheDeathScreenOverTheWorld) {
  engine::installQtEngineServices(dataFolder());
  GameView view(dataFolder(), [] {});
  // Set before the boot, since the controls ask for the walk setting when they are made.
  view.setTouchWalkSource([](bool) { return std::optional<TouchWalkControl>(TouchWalkControl{.arrowPad = false}); });
  view.resize(1280, 720);
  view.show();
  view.boot();
  (void)testsupport::waitFor([&] { return view.booted() || view.bootFailed(); });
  // The wait may also end with a failed boot or by running out of time, so the boot is checked
  // before anything in the view is used.
  ASSERT_TRUE(view.booted());
  // The controls come with the world's widget, on the boot's last turn.
  (void)testsupport::waitFor([&] { return view.heroControls() != nullptr; });
  HeroScreenControls* controls = view.heroControls();
  ASSERT_NE(controls, nullptr);
  // Looked up by object name through the whole view, which also proves that the stick is really
  // part of the view's widget tree.
  auto* stick = view.findChild<VirtualJoystick*>(QStringLiteral("touch-joystick"));
  ASSERT_NE(stick, nullptr);
  EXPECT_TRUE(stick->isVisible());
  EXPECT_EQ(stick->geometry(), QRect(44, 720 - 36 - 132, 132, 132));
  view.resize(1000, 600);
  // 600 - 36 - 132 = 432. The gap to the bottom stays the same, so the stick moves up with the
  // lower edge.
  EXPECT_EQ(stick->geometry().top(), 600 - 36 - 132) << "laid out again with the view";
  auto* death = view.findChild<DeathOverlay*>(QStringLiteral("death-overlay"));
  ASSERT_NE(death, nullptr);
  // The hero falls in the running game: the screen goes dim over the world.
  GameWorldRoot* root = view.worldRoot();
  root->solo().world().actorState(kLocalActorId)->hp = 0;
  root->bridge().applyEvents({sim::ActorDamagedEvent{.actorId = kLocalActorId, .hp = 0, .maxHp = 50}});
  EXPECT_TRUE(death->isVisible());
  // The view is 1000 x 600 by now, so the death screen has to follow the new size and not the one
  // it was made with.
  EXPECT_EQ(death->geometry(), view.rect());
  // A picture of the screen for a person to look at, when asked for.
  if (const char* dir = std::getenv("QUILL_SCREENSHOT_DIR")) {
    (void)view.grab().save(QString::fromUtf8(dir) + QStringLiteral("/hero_screen_controls.png"));
  }
}

}  // namespace
}  // namespace quill::client
