/*
 * Checks how the game screen is divided between world, docked panes, hotbar and chat, then the
 * small decisions the HUD makes about keys, refreshes, banners and leaving a game. The layout
 * tests pass a screen size and options to a resolver and compare the returned rectangles with
 * pixel values worked out by hand, and the result also feeds the pane and hotbar helpers. The
 * throttle takes its time as an argument, so no test waits. Leaving is a chain of callbacks, and a
 * test finishes a step by calling the one it kept, which makes the order of calls part of what is
 * tested.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "components/game/hud/game_screen_layout.h"
#include "components/game/hud/hud_input.h"
#include "components/game/hud/right_pane_metrics.h"
#include "components/game/world/leave_game_scope.h"

namespace quill::client {
namespace {

using engine::Rect;

// Compares edge by edge with a tolerance, since the rectangles come from divisions and scale
// factors. The checks are EXPECTs, so a wrong rectangle reports each edge that is off. A failure
// points at this helper and not at the caller, so what has to name the case.
void expectRect(const Rect& actual, const Rect& expected, const std::string& what) {
  EXPECT_NEAR(actual.left, expected.left, 1e-6) << what;
  EXPECT_NEAR(actual.top, expected.top, 1e-6) << what;
  EXPECT_NEAR(actual.right, expected.right, 1e-6) << what;
  EXPECT_NEAR(actual.bottom, expected.bottom, 1e-6) << what;
}

// The scale does not drop below 1 here: 1280 x 720 keeps scale 1 and shows a smaller stage. At
// 2560 x 1000 the scale follows the width, 2560 / 1920; the 1080 reference height would then need
// 1440, and the stage stops at the screen's 1000.
TEST(GameScreenLayout, TheStageIsTheReferenceCanvasFittedToTheScreen) {
  struct Case {
    HudSize screen;
    Rect stage;
    double scale;
  };
  const Case cases[] = {
      {{1920, 1080}, Rect::fromLTWH(0, 0, 1920, 1080), 1},
      {{3840, 2160}, Rect::fromLTWH(0, 0, 3840, 2160), 2},
      {{1280, 720}, Rect::fromLTWH(0, 0, 1280, 720), 1},
      {{2560, 1000}, Rect::fromLTWH(0, 0, 2560, 1000), 2560.0 / 1920},
      // Wider than the reference at more than its size: centred, letterboxed.
      {{4000, 2160}, Rect::fromLTWH(80, 0, 3840, 2160), 2},
  };
  for (const Case& c : cases) {
    const GameScreenLayout l = resolveGameScreenLayout(c.screen, 0, {}, 0);
    const std::string what = std::to_string(c.screen.width) + "x" + std::to_string(c.screen.height);
    expectRect(l.stageRect, c.stage, what);
    EXPECT_NEAR(l.scale, c.scale, 1e-6) << what;
  }
  const GameScreenLayout wide = resolveGameScreenLayout({4000, 2160}, 0, {}, 0);
  // At scale 2 the stage is 3840 wide, which leaves 4000 - 3840 = 160, or 80 on each side. There
  // is no spare height, so two margins come back and not four.
  const auto margins = gameWorldLetterboxRects(wide.screenSize, wide.stageRect);
  ASSERT_EQ(margins.size(), 2U);
  expectRect(margins[0], Rect::fromLTRB(0, 0, 80, 2160), "left margin");
  expectRect(margins[1], Rect::fromLTRB(3920, 0, 4000, 2160), "right margin");
}

// The stage ends at 1074, six pixels short of the screen, and 360 + 1200 + 360 fills the 1920. The
// top bar moves the top of the docks and leaves the stage where it is. 594 is the tallest bar that
// still leaves a dock its 480 pixels.
TEST(GameScreenLayout, SoloPlayWithSidePanesDocksThreeHundredSixtyBesideTheWorld) {
  for (const double topBar : {0.0, 64.0, 594.0}) {
    const GameScreenLayout on = resolveGameScreenLayout({1920, 1080}, 0, {.sidePanes = true}, topBar);
    const std::string what = "top bar " + std::to_string(topBar);
    expectRect(on.stageRect, Rect::fromLTRB(360, 0, 1560, 1074), what);
    EXPECT_DOUBLE_EQ(on.scale, 1) << what;
    expectRect(on.worldWindow, on.stageRect, what);
    // An ASSERT, because the next lines dereference both docks, and reading an empty optional is
    // undefined.
    ASSERT_TRUE(on.leftDock && on.rightDock) << what;
    expectRect(*on.leftDock, Rect::fromLTRB(0, topBar, 360, 1074), what);
    expectRect(*on.rightDock, Rect::fromLTRB(1560, topBar, 1920, 1074), what);
    EXPECT_DOUBLE_EQ(on.hudRightInset(), 360) << what;
    EXPECT_FALSE(on.stageLifted) << what;
  }
  // Without panes the stage gets back the six pixels at the bottom as well as the sides, so it
  // covers the screen and no letterbox is left.
  const GameScreenLayout off = resolveGameScreenLayout({1920, 1080}, 0, {.sidePanes = false}, 0);
  expectRect(off.stageRect, Rect::fromLTRB(0, 0, 1920, 1080), "side panes off");
  EXPECT_DOUBLE_EQ(off.scale, 1);
  EXPECT_FALSE(off.leftDock || off.rightDock);
  EXPECT_TRUE(gameWorldLetterboxRects(off.screenSize, off.stageRect).empty());
  EXPECT_DOUBLE_EQ(off.hudRightInset(), 0);
}

// The square's side is the usable height, 1080 - 6 = 1074, and the scale is that side over 576.
// Centred, it starts at (1920 - 1074) / 2 = 423 and ends at 1497. Docks in server play take the
// whole 423 on each side, where solo play stops at 360.
TEST(GameScreenLayout, ServerPlayShowsASquareFillingTheShorterSide) {
  const GameScreenLayout l = resolveGameScreenLayout({1920, 1080}, 0, {.serverPlay = true}, 0);
  EXPECT_TRUE(l.serverPlay);
  EXPECT_NEAR(l.scale, 1074.0 / 576, 1e-12);
  expectRect(l.worldWindow, Rect::fromLTWH(423, 0, 1074, 1074), "server play");
  EXPECT_FALSE(l.leftDock || l.rightDock);

  const GameScreenLayout docked = resolveGameScreenLayout({1920, 1080}, 0, {.serverPlay = true, .sidePanes = true}, 50);
  ASSERT_TRUE(docked.leftDock && docked.rightDock);
  expectRect(*docked.leftDock, Rect::fromLTRB(0, 50, 423, 1074), "left dock");
  expectRect(*docked.rightDock, Rect::fromLTRB(1497, 50, 1920, 1074), "right dock");

  // 40 % zoom online behaves as 60 %.
  const GameScreenLayout low = resolveGameScreenLayout({1920, 1080}, 0, {.serverPlay = true, .viewZoomPercent = 40}, 0);
  const GameScreenLayout floor =
      resolveGameScreenLayout({1920, 1080}, 0, {.serverPlay = true, .viewZoomPercent = 60}, 0);
  EXPECT_EQ(low, floor);
}

// Both limits are tried from each side, and the two docks come and go together. The usable height
// is the screen's less six, so 720 gives a world 714 wide for the width sum: (1100 - 714) / 2 =
// 193 misses the 200. At 640 x 360 both limits fail, with 143 beside the world and 354 of height.
TEST(GameScreenLayout, ADockNeedsTwoHundredPixelsBesideTheWorldAndFourHundredEightyUnderTheTopBar) {
  struct Case {
    HudSize screen;
    double topBar;
    bool docks;
  };
  const Case cases[] = {
      {{1920, 1080}, 594, true},   // 1074 - 594 = 480
      {{1920, 1080}, 595, false},  // 479 under the top bar
      {{1280, 720}, 0, true},      // (1280 - 714) / 2 = 283 beside the world
      {{1100, 720}, 0, false},     // 193: too narrow for a pane
      {{640, 360}, 0, false},      // a window this small keeps the whole world
  };
  for (const Case& c : cases) {
    const GameScreenLayout l = resolveGameScreenLayout(c.screen, 0, {.sidePanes = true}, c.topBar);
    const std::string what =
        std::to_string(c.screen.width) + "x" + std::to_string(c.screen.height) + " top " + std::to_string(c.topBar);
    EXPECT_EQ(l.leftDock.has_value(), c.docks) << what;
    EXPECT_EQ(l.rightDock.has_value(), c.docks) << what;
    // Guarded and not asserted, since rows without docks are valid cases and must not be
    // dereferenced.
    if (l.leftDock) {
      EXPECT_GE(l.leftDock->width(), 200) << what;
    }
    if (l.rightDock) {
      EXPECT_GE(l.rightDock->height(), 480) << what;
    }
  }
}

// Touch wins over the request for side panes: no docks, and the stage keeps the full 1080 instead
// of 1074. A screen without area must give an empty stage and no docks.
TEST(GameScreenLayout, TheTouchSchemeAndDegenerateScreensKeepTheCanvasAsItIs) {
  const GameScreenLayout touch = resolveGameScreenLayout({1920, 1080}, 0, {.touch = true, .sidePanes = true}, 0);
  expectRect(touch.stageRect, Rect::fromLTRB(0, 0, 1920, 1080), "touch");
  EXPECT_FALSE(touch.leftDock || touch.rightDock || touch.serverPlay);
  const GameScreenLayout none = resolveGameScreenLayout({0, 0}, 0, {.sidePanes = true}, 0);
  EXPECT_TRUE(none.stageRect.isEmpty());
  EXPECT_FALSE(none.leftDock || none.rightDock);
  // A width of zero gives back the area unchanged, so the window is still a finite rectangle that
  // callers can use.
  expectRect(resolveGameWorldWindow({0, 100}, true, 1, 3), Rect::fromLTWH(0, 0, 0, 100), "no width");
}

// The canvas is lifted when the spare height can hold both the top bar and the hotbar reserve.
// Here 60 + 146.8 = 206.8 fits in 1400 - 1080 = 320. The stage is centred in the band from 60 to
// 1253.2, so its middle is 656.6, its top 116.6 and its bottom 1196.6. At 1080 there is nothing to
// spare and it stays put.
TEST(GameScreenLayout, AStageSmallerThanTheRoomIsLiftedBetweenTheTopBarAndTheHotbar) {
  // A tall screen draws the canvas at scale 1 with 320 pixels to spare.
  const GameScreenLayout tall = GameScreenLayout::resolve(
      {.size = {1920, 1400}, .hotbarReserve = hotbarReserveFor(1, 0), .bottomInset = 6, .topBarHeight = 60});
  EXPECT_TRUE(tall.stageLifted);
  // The reserve is 146.8: the free 320 leaves room for the 60 of the top bar.
  const double centre = (60 + (1400 - hotbarReserveFor(1, 0))) / 2;
  expectRect(tall.stageRect, Rect::fromLTWH(0, centre - 540, 1920, 1080), "lifted");
  EXPECT_LE(tall.stageRect.bottom, 1400 - hotbarReserveFor(1, 0) + 1e-9);
  const GameScreenLayout full = GameScreenLayout::resolve(
      {.size = {1920, 1080}, .hotbarReserve = hotbarReserveFor(1, 0), .bottomInset = 6, .topBarHeight = 60});
  EXPECT_FALSE(full.stageLifted);
}

// Each new height is measured against the last one accepted, not the last one offered: 63.5 is a
// whole pixel from 64.5 but half a pixel from 64, so it is refused. 63.4 is 0.6 away and passes.
// The listener hears the accepted reports alone, hence two calls.
TEST(ReportedHeight, AChangeOfHalfAPixelOrLessIsNotReported) {
  ReportedHeight height;
  int told = 0;
  const auto id = height.addListener([&] { ++told; });
  EXPECT_TRUE(height.report(64));
  EXPECT_FALSE(height.report(64.5));
  EXPECT_FALSE(height.report(63.5));
  EXPECT_TRUE(height.report(63.4));
  EXPECT_DOUBLE_EQ(height.value(), 63.4);
  EXPECT_EQ(told, 2);
  height.removeListener(id);
}

// The inner width is the pane's less 14, and four columns with three gaps of 4 give (186 - 12) / 4
// = 43.5 a slot. The gear is three slots plus 22 wide, 130.5 + 22 = 152.5, and four slots plus 26
// high, 174 + 26 = 200. At width zero the slot is clamped to 0, not negative, which leaves the
// fixed 22 and 26.
TEST(RightPaneMetrics, TheSlotsGearAndSpellGridFollowThePaneWidth) {
  const RightPaneMetrics zero{0, 0};
  EXPECT_EQ(zero.columns(), 4);
  EXPECT_DOUBLE_EQ(zero.slotSize(), 0);
  EXPECT_DOUBLE_EQ(zero.gearWidth(), 22);
  EXPECT_DOUBLE_EQ(zero.gearHeight(), 26);
  EXPECT_DOUBLE_EQ(zero.mapBlockHeight(), 33);

  const RightPaneMetrics m{200, 900};
  EXPECT_DOUBLE_EQ(m.inner(), 186);
  EXPECT_EQ(m.columns(), 4);
  EXPECT_DOUBLE_EQ(m.slotSize(), 43.5);
  EXPECT_DOUBLE_EQ(m.gearWidth(), 152.5);
  EXPECT_DOUBLE_EQ(m.gearHeight(), 200);
  EXPECT_DOUBLE_EQ(m.spellsHeight(), 152.5);

  struct Slots {
    double width;
    int columns;
    double slot;
  };
  // A further column appears once every slot can be 44 wide with gaps of 4: 188 holds four, since
  // 4 * 44 + 12 = 188, and 236 holds five. Below that the count stays at four and the slots
  // shrink, so 44 gives (44 - 12) / 4 = 8. What is left over widens the slots: (500 - 36) / 10 =
  // 46.4.
  for (const Slots& s : {Slots{0, 4, 0}, Slots{44, 4, 8}, Slots{188, 4, 44}, Slots{236, 5, 44}, Slots{500, 10, 46.4}}) {
    EXPECT_EQ(DockSlots::columnsFor(s.width), s.columns) << s.width;
    EXPECT_NEAR(DockSlots::slotSize(s.width), s.slot, 1e-9) << s.width;
  }
}

// The base size is the smaller of 0.66 of the width less 9 and half the height. For 348 x 1000
// that is min(220.68, 500) = 220.68, and growth stops at 345. For the height of 300 the half, 150,
// is the smaller and nothing is added.
TEST(RightPaneMetrics, TheMinimapGrowsIntoTheSpareHeightUpToThePaneWidth) {
  const RightPaneMetrics m{348, 1000};
  const double base = std::min(0.66 * 348 - 9, 500.0);
  EXPECT_GE(m.paneMapSize(false), base);
  EXPECT_LE(m.paneMapSize(false), 348 - 3);
  EXPECT_LE(m.paneMapSize(true), m.paneMapSize(false));
  // A short pane keeps the base size.
  const RightPaneMetrics shortPane{348, 300};
  EXPECT_DOUBLE_EQ(shortPane.paneMapSize(true), std::max(std::min(0.66 * 348 - 9, 150.0), 0.0));
}

TEST(RightPaneMetrics, TheSpellGridFitsOnlyATallEnoughPane) {
  // The docked pane of a 1920 x 1080 screen has room for the grid.
  EXPECT_TRUE(rightPaneFitsSpells({360, 1074}));
  // The metrics take the width inside the pane, 348 for a pane of 360. Height 0 keeps the map
  // block at its smallest, so the need read here is a lower bound for the real edge.
  const RightPaneMetrics inner{348, 0};
  const double need = inner.heightWithSpells();
  // heightWithSpells depends on the height through the map block; find the edge.
  double lo = 0;
  double hi = 4000;
  // Halves the range around the height where the answer flips. This relies on the answer changing
  // once, from no to yes, as the pane grows. lo keeps heights that fail and hi heights that fit,
  // and sixty halvings of 4000 bring them together to the precision of a double.
  for (int i = 0; i < 60; ++i) {
    const double mid = (lo + hi) / 2;
    (rightPaneFitsSpells({360, mid}) ? hi : lo) = mid;
  }
  EXPECT_GT(hi, need);
  EXPECT_FALSE(rightPaneFitsSpells({360, hi - 1}));
  EXPECT_TRUE(rightPaneFitsSpells({360, hi + 1}));

  // With a top bar of 50 the dock is 1074 - 50 = 1024 high. No layout, or one without a right
  // dock, gives nullopt and not false, so a caller can tell a missing pane from one that is too
  // short. In the covered case the pane keeps 1024 - (1024 - hi + 2) = hi - 2, just under the
  // edge.
  const GameScreenLayout l = resolveGameScreenLayout({1920, 1080}, 0, {.sidePanes = true}, 50);
  EXPECT_EQ(rightPaneHasRoomForSpells(nullptr, 50, 120), std::nullopt);
  EXPECT_EQ(rightPaneHasRoomForSpells(&l, 50, 0), rightPaneFitsSpells({360, 1024}));
  // The expanded top bar covers the difference of its two heights.
  EXPECT_EQ(rightPaneHasRoomForSpells(&l, 50, 50 + 1024 - hi + 2), false);
  const GameScreenLayout noDock = resolveGameScreenLayout({1920, 1080}, 0, {.sidePanes = false}, 50);
  EXPECT_EQ(rightPaneHasRoomForSpells(&noDock, 50, 0), std::nullopt);
}

// Beside docks of 360 the hotbar keeps 4 more pixels, which makes 364; with no layout or no docks
// it falls back to 10. In the chat's lift the 128 grows with the scale and the 12.8 does not:
// 140.8 at scale 1 and 192 at 1.4.
TEST(HudPlacement, TheHotbarAndTheChatKeepClearOfTheDocks) {
  EXPECT_EQ(hotbarInsetsOverWorld(nullptr), std::make_pair(10.0, 10.0));
  const GameScreenLayout full = resolveGameScreenLayout({1920, 1080}, 0, {.sidePanes = false}, 0);
  EXPECT_EQ(hotbarInsetsOverWorld(&full), std::make_pair(10.0, 10.0));
  const GameScreenLayout docked = resolveGameScreenLayout({1920, 1080}, 0, {.sidePanes = true}, 0);
  EXPECT_EQ(hotbarInsetsOverWorld(&docked), std::make_pair(364.0, 364.0));

  EXPECT_NEAR(dockedChatLift(300, 1, 1920), 140.8, 1e-9);
  EXPECT_DOUBLE_EQ(dockedChatLift(200, 1, 1920), 0);
  EXPECT_DOUBLE_EQ(dockedChatLift(0, 1, 1920), 0);
  EXPECT_NEAR(dockedChatLift(300, 1.4, 1920), 128 * 1.4 + 12.8, 1e-9);
  // The lift is the hotbar's whole reserve less its safe-area part.
  EXPECT_NEAR(dockedChatLift(300, 1, 1920), hotbarReserveFor(1, 0) - 6, 1e-9);
}

TEST(GearStatusRow, TheStatusCardSitsBesideTheGearWhenItFitsElseBelowIt) {
  // Stands in for measuring the card: the layout asks for a height at some width and gets a fixed
  // one. The inner lambda copies cardHeight because it outlives the call that made it; a reference
  // would dangle.
  const auto card = [](double cardHeight) { return [cardHeight](double) { return cardHeight; }; };
  // The gear sits at the right, 250 - 154 = 96, and the card gets what is left after a gap of 6,
  // so 90. A card of 200.5 is within the half pixel allowed and is drawn at the gear's 200.
  const GearStatusRowLayout beside = layoutGearStatusRow(250, {154, 200}, card(200.5));
  EXPECT_TRUE(beside.sideBySide);
  expectRect(beside.gear, Rect::fromLTWH(96, 0, 154, 200), "gear beside");
  expectRect(beside.status, Rect::fromLTWH(0, 0, 90, 200), "status beside");
  EXPECT_EQ(beside.size, (HudSize{250, 200}));

  // A card taller than the gear by more than half a pixel goes below.
  const GearStatusRowLayout tall = layoutGearStatusRow(250, {154, 200}, card(201));
  EXPECT_FALSE(tall.sideBySide);

  // The card of 80 is short enough, so it is the width that fails here: 220 - 154 - 6 = 60 is too
  // narrow for it. Stacked, the card takes the full 220 and starts at 200 + 6 = 206, which makes
  // the row 286 high.
  const GearStatusRowLayout narrow = layoutGearStatusRow(220, {154, 200}, card(80));
  EXPECT_FALSE(narrow.sideBySide);
  expectRect(narrow.gear, Rect::fromLTWH(66, 0, 154, 200), "gear stacked");
  expectRect(narrow.status, Rect::fromLTWH(0, 206, 220, 80), "status stacked");
  EXPECT_EQ(narrow.size, (HudSize{220, 286}));
}

// The interval includes its end: 12 is exactly two seconds after the request that was let through
// at 10. The refusal at 11.9 does not restart the wait.
TEST(CombatRefreshThrottle, TwoGearChangesWithinTwoSecondsSendOneRefresh) {
  CombatRefreshThrottle throttle;
  EXPECT_TRUE(throttle.request(10));
  EXPECT_FALSE(throttle.request(11.9));
  EXPECT_TRUE(throttle.request(12));
  EXPECT_FALSE(throttle.request(13));
}

// A refused request is remembered, and due lets it out later. The wait runs from the request sent
// at 20, not from the last refusal at 21, so 22 is the first moment. due also clears the pending
// mark when it answers true, so a caller must act on that answer; asking again gives false.
TEST(CombatRefreshThrottle, AChangeHeldBackIsAskedForOnceTheTwoSecondsHavePassed) {
  CombatRefreshThrottle throttle;
  EXPECT_FALSE(throttle.due(0)) << "nothing was asked";
  EXPECT_TRUE(throttle.request(10));
  EXPECT_FALSE(throttle.due(15)) << "the first request went out at once";
  EXPECT_TRUE(throttle.request(20));
  EXPECT_FALSE(throttle.request(20.5));
  EXPECT_FALSE(throttle.request(21));
  EXPECT_TRUE(throttle.pending());
  EXPECT_FALSE(throttle.due(21.9));
  EXPECT_TRUE(throttle.due(22));
  EXPECT_FALSE(throttle.pending());
  EXPECT_FALSE(throttle.due(30)) << "the two held-back changes went out as one";
}

// With the chat closed, Enter opens it whatever text is left in the field. With it open, text of
// nothing but spaces and tabs counts as empty and closes it, so a blank message is not sent.
TEST(HudKeys, EnterOpensSendsOrClosesTheChat) {
  struct Case {
    bool open;
    std::string typed;
    ChatEnterAction action;
  };
  for (const Case& c : {Case{false, "", ChatEnterAction::open}, Case{false, "hi", ChatEnterAction::open},
                        Case{true, "", ChatEnterAction::close}, Case{true, " \t ", ChatEnterAction::close},
                        Case{true, " hi ", ChatEnterAction::send}}) {
    EXPECT_EQ(chatEnterAction(c.open, c.typed), c.action) << c.open << " '" << c.typed << "'";
  }
}

// Each row leaves set some of the things that lie behind the one expected, so a changed order of
// the checks shows up as a wrong action. One press deals with one layer, and the settings open
// when nothing else is in front.
TEST(HudKeys, EscapeTakesTheFirstThingInFront) {
  struct Case {
    EscapeContext context;
    EscapeHotkeyAction action;
  };
  const Case cases[] = {
      {{.typing = true, .itemDetailsOpen = true, .chatOpen = true, .panelOpen = true, .settingsOpen = true},
       EscapeHotkeyAction::unfocusChat},
      {{.itemDetailsOpen = true, .chatOpen = true, .panelOpen = true}, EscapeHotkeyAction::closeItemDetails},
      {{.chatOpen = true, .panelOpen = true}, EscapeHotkeyAction::closeChat},
      {{.panelOpen = true, .settingsOpen = true}, EscapeHotkeyAction::closeOverlay},
      {{.settingsOpen = true}, EscapeHotkeyAction::dismissSettings},
      {{}, EscapeHotkeyAction::openSettings},
  };
  for (const Case& c : cases) EXPECT_EQ(escapeHotkeyAction(c.context), c.action) << toString(c.action);
  EXPECT_EQ(toString(EscapeHotkeyAction::closeOverlay), "EscapeHotkeyAction.closeOverlay");
}

// A leave whose steps each finish when the test says so, as a save and a
// logout finish when the disk and the server answer.
struct LeaveRun {
  std::vector<std::string> lines;
  std::vector<std::string> steps;
  // The scope's own callback, kept here until the test calls it to finish the save. It is empty
  // until leave has reached that step, and calling an empty std::function throws.
  LeaveGameScope::Done pendingPersist;
  LeaveGameScope::Done pendingDisconnect;
  bool there = true;
  bool failPersist = false;
  // Two layers tell two things apart: the outer is empty while close has not been called, the
  // inner is empty when close was called without a result.
  std::optional<std::optional<std::string>> closedWith;
  // The callbacks capture this, so a LeaveRun must stay where it was built; a copy would still
  // write into the first one. Declared last, the scope is built after the members its callbacks
  // use and destroyed before them.
  LeaveGameScope scope{{.persist =
                            [this](const LeaveGameScope::Done& done) {
                              steps.push_back("persist");
                              // Thrown after the step is noted and before the callback is kept, so
                              // a failed save still counts as an attempt but leaves nothing new to
                              // finish.
                              if (failPersist) throw std::runtime_error("disk full");
                              pendingPersist = done;
                            },
                        .disconnect =
                            [this](const LeaveGameScope::Done& done) {
                              steps.push_back("disconnect");
                              pendingDisconnect = done;
                            },
                        .afterFrame =
                            [this](const LeaveGameScope::Done& task) {
                              steps.push_back("frame");
                              // Runs the task at once instead of a frame later. The close
                              // therefore happens inside pendingDisconnect(), and the noted step
                              // proves that it went through afterFrame.
                              task();
                            },
                        .close = [this](const std::optional<std::string>& result) { closedWith = result; },
                        .mounted = [this] { return there; },
                        .diag = [this](const std::string& line) { lines.push_back(line); }}};
};

// Nothing moves on by itself: leave starts the save and returns, and each later step waits for the
// callback of the one before. mayClose stays false through the save and turns true once the link
// is let go, before which the view must not close.
TEST(LeaveGameScope, SavesThenLetsTheLinkGoThenClosesAFrameLaterWithItsResult) {
  LeaveRun run;
  run.scope.leave("sim_disconnected");
  EXPECT_TRUE(run.scope.leaving());
  EXPECT_EQ(run.steps, std::vector<std::string>{"persist"});
  run.pendingPersist();
  EXPECT_EQ(run.steps, (std::vector<std::string>{"persist", "disconnect"}));
  EXPECT_FALSE(run.scope.mayClose());
  run.pendingDisconnect();
  EXPECT_TRUE(run.scope.mayClose());
  EXPECT_EQ(run.steps, (std::vector<std::string>{"persist", "disconnect", "frame"}));
  ASSERT_TRUE(run.closedWith.has_value());
  EXPECT_EQ(*run.closedWith, std::optional<std::string>("sim_disconnected"));
  EXPECT_EQ(run.lines, (std::vector<std::string>{
                           "[QUILL-DIAG] leave: persist start", "[QUILL-DIAG] leave: persist done mounted=true",
                           "[QUILL-DIAG] leave: disconnect start", "[QUILL-DIAG] leave: disconnect done mounted=true",
                           "[QUILL-DIAG] leave: post-frame pop mounted=true"}));
}

TEST(LeaveGameScope, ASecondRequestWhileOneRunsIsRefusedAndSavesNothingMore) {
  LeaveRun run;
  run.scope.leave();
  run.scope.leave();
  EXPECT_EQ(run.steps, std::vector<std::string>{"persist"});
  EXPECT_EQ(run.lines.back(), "[QUILL-DIAG] leave ignored: already leaving");
}

// The view is asked for again after the save, because it can vanish while the disk works. Without
// it the chain stops before the disconnect, and leaving stays true, so the ended leave is not open
// to a new request.
TEST(LeaveGameScope, AViewGoneDuringTheSaveEndsTheLeaveThereStillLeaving) {
  LeaveRun run;
  run.scope.leave();
  run.there = false;
  run.pendingPersist();
  EXPECT_EQ(run.steps, std::vector<std::string>{"persist"});
  EXPECT_EQ(run.lines.back(), "[QUILL-DIAG] leave: persist done mounted=false");
  EXPECT_FALSE(run.closedWith.has_value());
  EXPECT_TRUE(run.scope.leaving());
}

// The error is logged and still reaches the caller of leave, so whoever calls it must be ready for
// the throw. The leaving mark is cleared on the way out; otherwise the second attempt would be
// ignored as already leaving.
TEST(LeaveGameScope, AFailedSaveSaysSoAndTheLeaveMayBeAskedAgain) {
  LeaveRun run;
  run.failPersist = true;
  EXPECT_THROW(run.scope.leave(), std::runtime_error);
  EXPECT_EQ(run.lines.back(), "[QUILL-DIAG] leave FAILED: disk full");
  EXPECT_FALSE(run.scope.leaving());
  run.failPersist = false;
  run.scope.leave();
  EXPECT_EQ(run.steps, (std::vector<std::string>{"persist", "persist"}));
}

// refused clears the leaving mark while the first save is still unanswered, and the next leave
// starts again from the save, not from where the first one stopped.
TEST(LeaveGameScope, ARefusedWayOutLetsThePlayerAskAgain) {
  LeaveRun run;
  run.scope.leave();
  run.scope.refused();
  EXPECT_FALSE(run.scope.leaving());
  run.scope.leave();
  EXPECT_EQ(run.steps, (std::vector<std::string>{"persist", "persist"}));
}

// A leave asked from outside the view says what it found: a view gone, a
// view at rest (which then leaves), a view already leaving (which refuses).
TEST(LeaveGameScope, ALeaveAskedFromOutsideSaysWhatItFound) {
  std::vector<std::string> asked;
  const auto diag = [&](const std::string& line) { asked.push_back(line); };
  // A null scope is allowed: it is reported with leaving=null and nothing else happens.
  LeaveGameScope::leave(nullptr, false, diag);
  LeaveRun run;
  LeaveGameScope::leave(&run.scope, true, diag, "sim_disconnected");
  EXPECT_TRUE(run.scope.leaving());
  // The state is logged before the request is passed on, so the second call reads leaving=false
  // and this one true. The finding goes to the diag given here, while the refusal goes to the
  // scope's own lines. This call carries no result, and the one from the first request must
  // survive it.
  LeaveGameScope::leave(&run.scope, true, diag);
  EXPECT_EQ(asked, (std::vector<std::string>{
                       "[QUILL-DIAG] LeaveGameScope.leave ctxMounted=false stateFound=false leaving=null",
                       "[QUILL-DIAG] LeaveGameScope.leave ctxMounted=true stateFound=true leaving=false",
                       "[QUILL-DIAG] LeaveGameScope.leave ctxMounted=true stateFound=true leaving=true"}));
  EXPECT_EQ(run.steps, std::vector<std::string>{"persist"});
  EXPECT_EQ(run.lines.back(), "[QUILL-DIAG] leave ignored: already leaving");
  run.pendingPersist();
  run.pendingDisconnect();
  ASSERT_TRUE(run.closedWith.has_value());
  EXPECT_EQ(*run.closedWith, std::optional<std::string>("sim_disconnected"));
}

// The server's text is shown unchanged, with the seconds it stays up. The inactivity warning is
// matched with its time, in minutes or seconds; the opening words alone give no banner, and
// neither do an error code or an empty text.
TEST(NonFatalErrorBanner, ShowsARefusedLogoutFiveSecondsTheInactivityWarningTenAndNothingElse) {
  struct Case {
    std::string text;
    std::optional<NonFatalBanner> banner;
  };
  const std::vector<Case> cases = {
      {"Cannot log out while fight status is active.",
       NonFatalBanner{"Cannot log out while fight status is active.", 5}},
      {"Cannot log out yet. You are still in combat.",
       NonFatalBanner{"Cannot log out yet. You are still in combat.", 5}},
      {"You will be kicked for inactivity in 1 minute unless you move.",
       NonFatalBanner{"You will be kicked for inactivity in 1 minute unless you move.", 10}},
      // A shorter limit is warned of with the seconds it leaves.
      {"You will be kicked for inactivity in 45 seconds unless you move.",
       NonFatalBanner{"You will be kicked for inactivity in 45 seconds unless you move.", 10}},
      {"You will be kicked for inactivity in", std::nullopt},
      {"invalid_channel", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(nonFatalErrorBanner(c.text), c.banner) << c.text;
}

}  // namespace
}  // namespace quill::client
