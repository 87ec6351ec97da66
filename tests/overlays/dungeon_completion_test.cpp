/*
 * Follows the end of a dungeon run from the world's event to the player's click: the event becomes
 * a reward value, the reward becomes chat lines, and a state object hands it to an overlay that
 * builds its card from it. Showing a reward publishes it and claiming clears it, so widget tests
 * let events run after a show before they look up children by object name. Item tests need the
 * imported catalogue and widget tests need an application first. The countdown's text and the
 * confetti's motion are checked too.
 */
#include <gtest/gtest.h>

#include "tests/overlays/shots.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVariantAnimation>
#include <cmath>
#include <random>

#include "client/ui/theme.h"
#include "components/game/hud/dungeon_timer_text.h"
#include "components/game/hud/game_ui_text.h"
#include "components/game/overlays/celebration_confetti.h"
#include "components/game/overlays/dungeon_completion.h"
#include "components/game/overlays/dungeon_completion_overlay.h"
#include "imports/item_catalog.h"
#include "imports/item_display.h"
#include "sim/protocol/messages_instance.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

void ensureApplication() {
  // QApplication keeps a reference to argc and uses argv all its life, so both are static. The
  // object itself is created on the first call at most and never deleted.
  static int argc = 1;
  static char name[] = "overlays_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = QApplication::instance() == nullptr ? new QApplication(argc, argv) : nullptr;
  (void)app;
}

// Returns the address of the catalogue's first entry of this kind that passes the extra test, or
// null when there is none, so callers check it before use.
const sim::ItemData* firstOf(sim::ItemKind kind, const std::function<bool(const sim::ItemData&)>& also = {}) {
  for (const auto& [id, item] : sim::ItemImport::importedItems()) {
    // An empty function means no extra test and must be asked about first, since calling an empty
    // std::function throws.
    if (item.kind == kind && (!also || also(item))) return &item;
  }
  return nullptr;
}

// Loads the catalogue once before the suite's first test, as firstOf searches it. Tests that need
// no items use plain TEST.
class DungeonReward : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sim::ItemImport::load(); }
};

TEST_F(DungeonReward, TheChatTellsTheRunAndEachItemThatReachedTheBag) {
  const sim::ItemData* sword = firstOf(sim::ItemKind::weapon);
  ASSERT_NE(sword, nullptr);
  // One id from the catalogue and one it lacks: the first is told by name, the second still gets a
  // line, as "an item", and is not dropped.
  const sim::DungeonRewardGrantedEvent event{"local", "crypt", 120, {sword->id, 999'999}};
  const DungeonCompletionReward reward = dungeonCompletionRewardFrom(event, "The Crypt");
  EXPECT_EQ(reward.received, (std::vector<std::int64_t>{sword->id, 999'999}));
  EXPECT_EQ(dungeonCompletionChatLines(reward),
            (std::vector<std::string>{"Completed The Crypt! +120 bonus experience.", "You received " + sword->name + ".",
                                      "You received an item."}));
  // Without experience the bonus sentence goes away whole. The overlay's pill differs: it does
  // show +0.
  const DungeonCompletionReward none = dungeonCompletionRewardFrom({"local", "crypt", 0, {}}, "The Crypt");
  EXPECT_EQ(dungeonCompletionChatLines(none), (std::vector<std::string>{"Completed The Crypt!"}));
  // A peer's experience below zero is shown as none.
  EXPECT_EQ(dungeonCompletionRewardFrom({"local", "crypt", -5, {}}, "X").gainedExperience, 0);
}

// A full bag: the reward lies on the ground. The player was told nothing of
// it, and the card showed a run without a reward.
TEST_F(DungeonReward, WhatTheFullBagLeftOnTheGroundIsToldAsLyingThereNeverAsReceived) {
  const sim::ItemData* sword = firstOf(sim::ItemKind::weapon);
  const sim::ItemData* ring = firstOf(sim::ItemKind::ring);
  ASSERT_NE(sword, nullptr);
  ASSERT_NE(ring, nullptr);
  // The event's fourth field holds what reached the bag, the fifth what stayed on the ground. They
  // must stay apart, as each has its own sentence.
  const DungeonCompletionReward reward =
      dungeonCompletionRewardFrom({"local", "crypt", 600, {sword->id}, {ring->id, 999'999}}, "Mossy Crypt");
  EXPECT_EQ(reward.received, (std::vector<std::int64_t>{sword->id}));
  EXPECT_EQ(reward.laid, (std::vector<std::int64_t>{ring->id, 999'999}));
  EXPECT_EQ(dungeonCompletionChatLines(reward),
            (std::vector<std::string>{"Completed Mossy Crypt! +600 bonus experience.", "You received " + sword->name + ".",
                                      "Your bag was full: " + ring->name + " lies at your feet.",
                                      "Your bag was full: an item lies at your feet."}));

  ensureApplication();
  QWidget host;
  host.resize(1000, 700);
  DungeonCompletionState state;
  auto* overlay = new DungeonCompletionOverlay(state, &host);
  host.show();
  // Nothing reached the bag: no reward heading, no card, and the line says where it lies.
  state.show(dungeonCompletionRewardFrom({"local", "crypt", 600, {}, {ring->id}}, "Mossy Crypt"));
  QApplication::processEvents();
  // findChild returns hidden widgets too, so null means that the heading does not exist, not
  // merely that it cannot be seen.
  EXPECT_EQ(overlay->findChild<GameUiText*>(QStringLiteral("dungeon-completion-reward-heading")), nullptr);
  EXPECT_TRUE(overlay->findChildren<QWidget*>(QStringLiteral("dungeon-reward-card")).isEmpty());
  const auto laid = overlay->findChildren<GameUiText*>(QStringLiteral("dungeon-reward-laid"));
  ASSERT_EQ(laid.size(), 1);
  EXPECT_EQ(laid[0]->source(), QString::fromStdString("Your bag was full: " + ring->name + " lies at your feet."));
  // Longer than the card's entrance of 180 ms, so the saved picture shows it opaque and at full
  // size.
  QTest::qWait(250);
  overlay->grab().toImage().save(shotPath("dungeon_completion_bag_full.png"));
  state.claim();
}

// Each block below runs only if the catalogue holds a fitting item; item data without, say, a rune
// passes over that block without a failure.
TEST_F(DungeonReward, EachKindHasItsSubtitle) {
  EXPECT_EQ(dungeonRewardName(999'999), "Item 999999");
  using Parts = std::vector<std::string>;
  EXPECT_TRUE(dungeonRewardSubtitleParts(999'999).empty());
  if (const sim::ItemData* w = firstOf(sim::ItemKind::weapon, [](const auto& i) { return i.twoHanded; })) {
    Parts expected{"Atk " + std::to_string(w->damage), "2H"};
    if (w->usesAmmo) expected.emplace_back("Bow");
    EXPECT_EQ(dungeonRewardSubtitleParts(w->id), expected);
  }
  if (const sim::ItemData* a = firstOf(sim::ItemKind::armor, [](const auto& i) { return i.armor > 0; })) {
    EXPECT_EQ(dungeonRewardSubtitleParts(a->id), Parts{"Armor " + std::to_string(a->armor)});
  }
  if (const sim::ItemData* r = firstOf(sim::ItemKind::rune)) {
    EXPECT_EQ(dungeonRewardSubtitleParts(r->id), Parts{"Heavy missile - no mana"});
  }
  if (const sim::ItemData* h = firstOf(sim::ItemKind::healing)) {
    const std::vector<std::string> labels = sim::potionRestoreLabels(*h);
    EXPECT_EQ(dungeonRewardSubtitleParts(h->id).empty(), labels.empty());
  }
  if (const sim::ItemData* g = firstOf(sim::ItemKind::gold)) {
    EXPECT_TRUE(dungeonRewardSubtitleParts(g->id).empty());
  }
}

// The listener count runs like this: a claim with nothing shown tells nobody (0), two shows tell
// once each (2), the first claim tells (3), and the second finds nothing and stays silent (still
// 3).
TEST_F(DungeonReward, TheStateReplacesAndClaimTellsOnlyWhenACardShows) {
  DungeonCompletionState state;
  int told = 0;
  const auto id = state.addListener([&] { ++told; });
  state.claim();
  EXPECT_EQ(told, 0);
  state.show({"A", 1, {}});
  // A second show replaces the first reward and does not queue behind it, so one claim empties the
  // state.
  state.show({"B", 2, {}});
  EXPECT_EQ(state.shown()->className, "B");
  state.claim();
  state.claim();
  EXPECT_EQ(told, 3);
  state.removeListener(id);
}

TEST_F(DungeonReward, TheCardShowsThePillAlwaysAndCardsOnlyForItemsAndOnlyClaimClosesIt) {
  ensureApplication();
  QWidget host;
  host.resize(1000, 700);
  DungeonCompletionState state;
  auto* overlay = new DungeonCompletionOverlay(state, &host);
  host.show();
  const sim::ItemData* sword = firstOf(sim::ItemKind::weapon);
  ASSERT_NE(sword, nullptr);
  state.show({"The Crypt", 0, {sword->id}});
  QApplication::processEvents();
  ASSERT_TRUE(overlay->isVisible());
  EXPECT_EQ(overlay->accessibleName(), QStringLiteral("Dungeon complete")) << "the veil names what it holds";
  EXPECT_EQ(overlay->findChild<GameUiText*>(QStringLiteral("dungeon-completion-experience"))->source(),
            QStringLiteral("Bonus experience: +0"));
  EXPECT_EQ(overlay->findChild<GameUiText*>(QStringLiteral("dungeon-completion-cleared"))->source(),
            QStringLiteral("You cleared The Crypt."));
  EXPECT_EQ(overlay->findChildren<QWidget*>(QStringLiteral("dungeon-reward-card")).size(), 1);
  EXPECT_EQ(overlay->card()->width(), 520);
  QTest::qWait(250);
  overlay->grab().toImage().save(shotPath("dungeon_completion.png"));
  // A click beside the card and a key do not close it.
  QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::keyClick(overlay, Qt::Key_Escape);
  EXPECT_TRUE(state.shown().has_value());
  bool claimed = false;
  overlay->claimed = [&] { claimed = true; };
  QTest::mouseClick(overlay->findChild<QPushButton*>(QStringLiteral("dungeon-completion-claim")), Qt::LeftButton);
  EXPECT_TRUE(claimed);
  EXPECT_FALSE(state.shown().has_value());
  EXPECT_FALSE(overlay->isVisible());
  // Experience only: no heading and no cards.
  state.show({"The Crypt", 50, {}});
  QApplication::processEvents();
  EXPECT_EQ(overlay->findChild<GameUiText*>(QStringLiteral("dungeon-completion-reward-heading")), nullptr);
  // The same overlay showed an item card a moment ago. As findChildren also sees hidden widgets,
  // an empty list means that the old card was taken out, not just hidden.
  EXPECT_TRUE(overlay->findChildren<QWidget*>(QStringLiteral("dungeon-reward-card")).isEmpty());
  state.claim();
}

// The card enters over 180 ms on an ease-out cubic curve: it fades in and
// grows from 96 % of its size to its own about its centre.
TEST_F(DungeonReward, TheCardFadesInAndGrowsToItsSizeOnAnEaseOut) {
  ensureApplication();
  QWidget host;
  host.resize(1000, 700);
  DungeonCompletionState state;
  auto* overlay = new DungeonCompletionOverlay(state, &host);
  host.show();
  state.show({"The Crypt", 40, {}});
  QApplication::processEvents();
  QVariantAnimation* entrance = overlay->entrance();
  ASSERT_NE(entrance, nullptr);
  auto* grow = dynamic_cast<FadeGrowEffect*>(overlay->card()->graphicsEffect());
  ASSERT_NE(grow, nullptr);
  EXPECT_EQ(entrance->duration(), 180);
  // Pausing takes the animation off the clock, so setCurrentTime alone decides where it stands and
  // a slow machine cannot shift the values.
  entrance->pause();
  // Half way, at 90 ms, t is 0.5 and the result is 1 - 0.125 = 0.875, which makes the scale 0.96 +
  // 0.035 = 0.995.
  const auto eased = [](double t) { return 1 - std::pow(1 - t, 3); };
  for (const int ms : {0, 18, 90, 180}) {
    SCOPED_TRACE(ms);
    entrance->setCurrentTime(ms);
    const double e = eased(ms / 180.0);
    EXPECT_NEAR(grow->opacity(), e, 1e-6);
    EXPECT_NEAR(grow->scale(), 0.96 + 0.04 * e, 1e-6);
  }
  // Early on the card stands inside its own bounds, its edge still bare
  // veil (7 px in at this moment); at the end it fills them. The confetti is
  // put aside so that only the card is looked at.
  overlay->confetti()->hide();
  const QRect at = overlay->card()->geometry();
  // At 18 ms t is 0.1, the curve gives 0.271 and the scale is about 0.971. A card 520 wide is then
  // drawn about 505 wide, some 7.6 pixels bare on each side: a point 3 in lies on the veil, a
  // point 14 in on the card.
  const QPoint beside(at.left() - 3, at.center().y());
  const QPoint edge(at.left() + 3, at.center().y());
  const QPoint inside(at.left() + 14, at.center().y());
  const QColor body(0x1F, 0x18, 0x14);
  entrance->setCurrentTime(18);
  const QImage early = overlay->grab().toImage();
  entrance->setCurrentTime(180);
  const QImage full = overlay->grab().toImage();
  EXPECT_EQ(early.pixelColor(edge).rgb(), early.pixelColor(beside).rgb()) << "the edge is still veil";
  EXPECT_NE(early.pixelColor(inside).rgb(), early.pixelColor(beside).rgb()) << "the card shows within";
  EXPECT_EQ(full.pixelColor(edge).rgb(), body.rgb()) << full.pixelColor(edge).name().toStdString();
  state.claim();
}

// In the game's own face the pill was laid out narrower than its words: it
// broke after "Bonus experience:" and the amount was cut off below.
TEST_F(DungeonReward, ThePillShowsItsWholeAmountInTheGamesOwnFace) {
  ensureApplication();
  // The faces must be registered before interfaceFont is used, or the widths below would be
  // measured in a substitute font.
  theme::registerBundledFonts(QString::fromStdString(testsupport::dataFolder()));
  for (const std::int64_t xp : {0L, 600L, 1800L, 123456L}) {
    // One width on either side of 520, so both ways of laying out the card are measured.
    for (const int width : {1280, 400}) {
      QWidget host;
      host.setFont(theme::interfaceFont(16));
      host.resize(width, 720);
      DungeonCompletionState state;
      auto* overlay = new DungeonCompletionOverlay(state, &host);
      host.show();
      state.show({"Mossy Crypt", xp, {}});
      QApplication::processEvents();
      auto* pill = overlay->findChild<GameUiText*>(QStringLiteral("dungeon-completion-experience"));
      ASSERT_NE(pill, nullptr);
      const QString words = QStringLiteral("Bonus experience: +%1").arg(xp);
      ASSERT_EQ(pill->text(), words);
      // One line, all of it inside the pill.
      const QFontMetrics metrics(pill->font());
      const QRect room = pill->contentsRect();
      EXPECT_LE(metrics.horizontalAdvance(words), room.width()) << xp << " at " << width;
      EXPECT_GE(room.height(), metrics.height()) << xp << " at " << width;
      // Room for one line but not for two, which shows that the words did not wrap.
      EXPECT_LT(room.height(), 2 * metrics.lineSpacing()) << xp << " at " << width;
      state.claim();
    }
  }
}

// At 519 the card is 519 - 32 = 487 wide and the second number is 487 - 48 = 439. At 520 the fixed
// pair applies, so the limit itself counts as wide.
TEST(DungeonCompletionLayout, NarrowerThan520TheCardFillsTheScreen) {
  EXPECT_EQ(DungeonCompletionOverlay::widthsFor(519), std::make_pair(487, 439));
  EXPECT_EQ(DungeonCompletionOverlay::widthsFor(520), std::make_pair(520, 200));
}

// A started second counts whole: 0.3 reads 1, while 11.0 stays 11. Urgency sets in with the shown
// 10, so 10.2 reads 11 and is calm while 10.0 is urgent. Huge values stop at 999999, which bounds
// the text's length.
TEST(DungeonTimerPlate, WholeSecondsRoundedUpRedForTheLastTen) {
  struct Case {
    double seconds;
    std::int64_t shown;
    bool urgent;
  };
  for (const Case& c : {Case{10.2, 11, false}, Case{10.0, 10, true}, Case{0.3, 1, true}, Case{11.0, 11, false},
                        Case{1e9, 999'999, false}, Case{125, 125, false}}) {
    const DungeonTimerLine line = dungeonTimerLine(c.seconds);
    EXPECT_EQ(line.seconds, c.shown) << c.seconds;
    EXPECT_EQ(line.urgent, c.urgent) << c.seconds;
    EXPECT_EQ(line.text, "Dungeon closes in " + std::to_string(c.shown));
  }
}

// The fixed seed gives each run the same sequence, so a failure can be repeated. The returned
// function captures this and draws from the engine here, so the struct must outlive it.
struct SeqRandom {
  std::mt19937 engine{7};
  ConfettiRandom fn() {
    return [this] { return std::uniform_real_distribution<double>(0, 1)(engine); };
  }
};

TEST(CelebrationConfetti, PiecesLaunchInTheirRanges) {
  SeqRandom r;
  const ConfettiRandom rand = r.fn();
  for (int i = 0; i < 200; ++i) {
    const auto rain = CelebrationConfettiPiece::launch(800, 600, CelebrationConfettiKind::rain, rand);
    EXPECT_GE(rain.y, -72);
    EXPECT_LE(rain.y, -16);
    EXPECT_GE(rain.vy, 80);
    EXPECT_LE(rain.vy, 250);
    EXPECT_EQ(rain.age, 0);
    const auto within = CelebrationConfettiPiece::launch(800, 600, CelebrationConfettiKind::rain, rand, 0, true);
    EXPECT_GE(within.y, 0);
    EXPECT_LE(within.y, 600);
    EXPECT_EQ(within.age, 1);
    const auto burst = CelebrationConfettiPiece::launch(800, 600, CelebrationConfettiKind::burst, rand, 0.5);
    // The burst point is the middle of the width and 36 % of the height, 800 / 2 = 400 and 0.36 *
    // 600 = 216, with a small scatter.
    EXPECT_NEAR(burst.x, 400, 14);
    EXPECT_NEAR(burst.y, 216, 6);
    EXPECT_LT(burst.vy, 0) << "thrown up";
    EXPECT_EQ(burst.delay, 0.5);
    const double alpha = (burst.color >> 24) / 255.0;
    EXPECT_GE(alpha, 0.79);
    if (burst.round) {
      EXPECT_EQ(burst.width, burst.height);
    }
  }
}

TEST(CelebrationConfetti, PiecesWaitMoveAndStartAgainOffScreen) {
  SeqRandom r;
  const ConfettiRandom rand = r.fn();
  auto waiting = CelebrationConfettiPiece::launch(800, 600, CelebrationConfettiKind::burst, rand, 0.05);
  const double y0 = waiting.y;
  // The whole step goes into the delay, 0.05 - 0.03 = 0.02, so neither place nor age changes yet.
  waiting.advance(800, 600, rand, 0.03);
  EXPECT_EQ(waiting.y, y0);
  EXPECT_NEAR(waiting.delay, 0.02, 1e-12);
  EXPECT_EQ(waiting.age, 0);
  auto piece = CelebrationConfettiPiece::launch(800, 600, CelebrationConfettiKind::rain, rand, 0, true);
  piece.y = 100;
  const double vy = piece.vy;
  piece.advance(800, 600, rand, 0.01);
  // A gain of 2.2 in 0.01 s is a downward pull of 220 per second squared.
  EXPECT_NEAR(piece.vy, vy + 2.2, 1e-9);
  EXPECT_GT(piece.y, 100);
  piece.y = 629;
  piece.advance(800, 600, rand, 0.01);
  EXPECT_LT(piece.y, 0) << "relaunched above the top";
  EXPECT_EQ(piece.age, 0);
  auto old = CelebrationConfettiPiece::launch(800, 600, CelebrationConfettiKind::burst, rand);
  old.age = 4.3;
  // The middle of the view, so only the age can be what restarts the piece.
  old.x = 400;
  old.y = 300;
  old.advance(800, 600, rand, 0.01);
  EXPECT_NEAR(old.y, 216, 6) << "a burst piece past 4.2 s starts again at the burst point";
  EXPECT_EQ(old.age, 0);
}

TEST(CelebrationConfetti, AStalledFrameMovesNothingAndTheNextOneDoes) {
  ensureApplication();
  CelebrationConfetti confetti;
  confetti.resize(800, 600);
  ASSERT_EQ(confetti.pieces().size(), static_cast<std::size_t>(kConfettiRainPieces + kConfettiBurstPieces));
  const auto before = confetti.pieces();
  // Half a second counts as a stall and is skipped whole, so the pieces do not leap.
  confetti.step(0.5);
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(confetti.pieces()[i].y, before[i].y);
  confetti.step(0.016);
  int moved = 0;
  for (std::size_t i = 0; i < before.size(); ++i) moved += confetti.pieces()[i].y != before[i].y ? 1 : 0;
  // Only the rain is sure to move in one short frame, since burst pieces may still be waiting out
  // their delay; hence a lower bound and not the full count.
  EXPECT_GE(moved, kConfettiRainPieces);
  // A new height keeps the pieces; a new width starts over with the same number.
  const auto stepped = confetti.pieces();
  confetti.resize(800, 500);
  EXPECT_EQ(confetti.pieces()[0].x, stepped[0].x);
  confetti.resize(600, 500);
  EXPECT_EQ(confetti.pieces().size(), before.size());
}

}  // namespace
}  // namespace quill::client
