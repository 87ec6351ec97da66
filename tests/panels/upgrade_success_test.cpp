// The celebration of an upgrade: what its card says for each kind of item
// and level, and the queue's order, cap and acknowledgement.
#include <gtest/gtest.h>

#include <QDir>
#include <QEvent>
#include <QImage>
#include <QObject>
#include <QtTest/QTest>

#include "components/game/forge/upgrade_success.h"
#include "components/game/forge/upgrade_success_overlay.h"
#include "components/game/items/item_sprites.h"
#include "tests/net/qt_test_support.h"
#include "tests/support/painted_text.h"
#include "imports/catalog_bootstrap.h"
#include "imports/item_catalog.h"
#include "imports/item_display.h"
#include "sim/items/crafted_item_data.h"
#include "sim/protocol/messages_forge.h"

namespace quill::client {
namespace {

// Walks the imported catalog in its own order and returns the first id of that kind that is
// neither unused nor retired, or 0 when there is none. The catalog must be loaded first, and
// callers assert on the 0 before they use it as an item id.
std::int64_t firstOf(sim::ItemKind kind) {
  for (const auto& [id, item] : sim::ItemImport::importedItems()) {
    if (item.kind == kind && !item.unused && !item.retired) return id;
  }
  return 0;
}

TEST(UpgradeSuccess, TheCardSaysWhatRoseAndByHowMuch) {
  sim::CatalogBootstrap::ensureLoaded();
  const std::int64_t vest = 601;
  const std::int64_t weapon = firstOf(sim::ItemKind::weapon);
  ASSERT_NE(weapon, 0);
  // The last row keeps the level at 3 on both sides: its message still names +3, while the level
  // line must be absent.
  const struct {
    const char* what;
    std::int64_t item;
    std::int64_t before;
    std::int64_t after;
    UpgradeSuccessKind kind;
    const char* verb;
  } cases[] = {
      {"a tempered vest", vest, 9, 10, UpgradeSuccessKind::forge, " forged to +10!"},
      {"a weapon by a gem", weapon, 2, 3, UpgradeSuccessKind::enhance, " upgraded to +3!"},
      {"a level that did not move", weapon, 3, 3, UpgradeSuccessKind::enhance, " upgraded to +3!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto card = UpgradeSuccessCelebration::fromLevels(nullptr, c.after, c.before, c.item, c.kind, 0);
    EXPECT_EQ(card.title, "Congratulations!");
    // Each verb begins with a space, so the expected text is the plain display name followed
    // directly by the verb.
    EXPECT_EQ(card.message, sim::ItemDisplay::nameForId(c.item) + c.verb);
    EXPECT_EQ(card.enhanceLevel, c.after);
    EXPECT_EQ(card.levelLine().has_value(), c.before != c.after);
    // The level line is an optional and may be read only when the level moved. The vest row gives
    // "+9", two spaces, the arrow, two spaces, "+10".
    if (c.before != c.after) {
      EXPECT_EQ(*card.levelLine(), "+" + std::to_string(c.before) + "  \u2192  +" + std::to_string(c.after));
    }
    // The expected stats come from the same display lookup at both levels. One positive value is
    // enough for a label, so an item that gains its first stat from the upgrade still shows a
    // line.
    const std::int64_t statBefore = sim::ItemDisplay::combatStatValueForId(c.item, nullptr, c.before);
    const std::int64_t statAfter = sim::ItemDisplay::combatStatValueForId(c.item, nullptr, c.after);
    EXPECT_EQ(card.statLabel.has_value(), statBefore > 0 || statAfter > 0);
    if (card.statLabel) {
      EXPECT_EQ(*card.statLine(), std::to_string(statBefore) + "  \u2192  " + std::to_string(statAfter));
      // The delta is a double while the looked-up stats are whole numbers: 40 rising to 44 would
      // read as 4.0.
      EXPECT_EQ(*card.statDelta(), static_cast<double>(statAfter - statBefore));
    }
  }
  // A crafted piece shows its own name and its look's picture, its stats from its class.
  sim::CraftedItemData crafted;
  crafted.name = "Mirel's Edge";
  crafted.look = vest;
  const auto craftedCard =
      UpgradeSuccessCelebration::fromLevels(&crafted, 5, 4, weapon, UpgradeSuccessKind::enhance, 2);
  EXPECT_EQ(craftedCard.message, "Mirel's Edge upgraded to +5!");
  EXPECT_EQ(craftedCard.itemClassId, vest);
  EXPECT_EQ(craftedCard.materialTier, 2);
  // A percent keeps its short form.
  UpgradeSuccessCelebration regen;
  regen.statSuffix = "%";
  EXPECT_EQ(regen.formatStat(1.5), "1.5%");
  EXPECT_EQ(regen.formatStat(2.0), "2%");
}

TEST(UpgradeSuccess, TheQueueShowsTheOldestFirstAndEachAcknowledgementTakesOne) {
  sim::CatalogBootstrap::ensureLoaded();
  UpgradeSuccessState state;
  sim::ItemEnhancedEvent failed;
  failed.success = false;
  failed.itemClassId = 601;
  state.showFromEvent(failed, nullptr);
  EXPECT_EQ(state.pending(), nullptr) << "a failure is not celebrated";
  sim::ItemEnhancedEvent first{.actorId = "local", .gemKind = "high_forge", .success = true, .itemClassId = 601,
                               .enhanceLevelBefore = 9, .enhanceLevelAfter = 10};
  // The second event differs in its gem kind and levels, and the gem kind alone turns the wording
  // from "forged" to "upgraded".
  sim::ItemEnhancedEvent second = first;
  second.gemKind = "soul";
  second.enhanceLevelBefore = 1;
  second.enhanceLevelAfter = 2;
  state.showFromEvent(first, nullptr);
  state.showFromEvent(second, nullptr);
  ASSERT_NE(state.pending(), nullptr);
  EXPECT_TRUE(state.pending()->message.ends_with(" forged to +10!"));
  // The line counts what stands behind the card on show: two queued, one shown, one waiting.
  EXPECT_EQ(state.waitingLine(), std::optional<std::string>("+ 1 more waiting"));
  EXPECT_EQ(state.buttonLabel(), "Next");
  state.dismiss();
  EXPECT_TRUE(state.pending()->message.ends_with(" upgraded to +2!"));
  EXPECT_FALSE(state.waitingLine().has_value());
  EXPECT_EQ(state.buttonLabel(), "Continue");
  state.dismiss();
  EXPECT_EQ(state.pending(), nullptr);
  // Read once the queue is empty, so an equal value afterwards shows that the extra dismissal did
  // not touch the revision.
  const std::uint64_t quiet = state.revision();
  state.dismiss();
  EXPECT_EQ(state.revision(), quiet) << "nothing to dismiss changes nothing";
  // Offers ten more than the cap; the size must stop at the cap instead of growing with each
  // event.
  for (std::size_t i = 0; i < UpgradeSuccessState::kMaxQueued + 10; ++i) state.showFromEvent(first, nullptr);
  EXPECT_EQ(state.size(), UpgradeSuccessState::kMaxQueued);
}

// The enhancement pulse turns 8π over each 4,570 ms of a screen's clock.
TEST(UpgradeSuccess, ThePulseTurnsFourTimesOverEachCycle) {
  const double turn = 8 * 3.14159265358979323846;
  const struct {
    std::int64_t ms;
    double phase;
  } cases[] = {{0, 0}, {2285, turn / 2}, {4570, 0}, {4570 + 1142, turn * 1142 / 4570}, {-2285, turn / 2}};
  for (const auto& c : cases) EXPECT_NEAR(ItemSprites::pulsePhase(c.ms), c.phase, 1e-9) << c.ms;
}

// The card's enhanced item keeps breathing once the card has scaled in: the
// card is painted again and again, and each painting is a later moment of
// the glow.
TEST(UpgradeSuccess, TheCelebratedItemsGlowBreathesWhileTheCardIsUp) {
  sim::CatalogBootstrap::ensureLoaded();
  ItemSprites::setDataFolder(testsupport::dataFolder());
  const std::int64_t weapon = firstOf(sim::ItemKind::weapon);
  ASSERT_NE(weapon, 0);
  UpgradeSuccessState state;
  QWidget host;
  host.resize(800, 600);
  // Declared after its parent, so it is destroyed first; a parent widget destroyed earlier would
  // try to delete this stack object as its child.
  UpgradeSuccessOverlay overlay(state, &host);
  host.show();
  state.enqueue(UpgradeSuccessCelebration::fromLevels(nullptr, 7, 6, weapon, UpgradeSuccessKind::enhance, 0));
  overlay.sync();
  // Qt calls a child visible only while its ancestors are shown too, so the host has to be shown
  // before this check.
  ASSERT_TRUE(overlay.isVisible());
  // Without this wait the two pictures below could differ because of the scale-in, and would prove
  // nothing about the glow.
  QTest::qWait(700);  // past the scale-in
  struct Counter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++paints;
      // Returning false lets the event go on to the overlay; true would swallow the painting that
      // is being counted.
      return false;
    }
  } counter;
  overlay.installEventFilter(&counter);
  const QImage before = overlay.grab().toImage();
  // grab() renders the widget and so delivers a paint event itself; the count restarts here to
  // leave that one out.
  counter.paints = 0;
  QTest::qWait(500);
  EXPECT_GE(counter.paints, 3) << "the card is painted while its item glows";
  const QImage after = overlay.grab().toImage();
  // By the cycle checked above, 500 ms moves the pulse about 2.75 radians, less than half a turn,
  // so the two moments do not fall on the same phase.
  EXPECT_NE(before, after) << "a later painting shows a later moment of the pulse";
}

// "SUCCESS!" stands in gold with a glow: faint gold copies of the word
// around the word itself.
TEST(UpgradeSuccess, TheCardsSuccessGlows) {
  sim::CatalogBootstrap::ensureLoaded();
  UpgradeSuccessState state;
  QWidget host;
  host.resize(800, 600);
  UpgradeSuccessOverlay overlay(state, &host);
  host.show();
  state.enqueue(UpgradeSuccessCelebration::fromLevels(nullptr, 2, 1, 601, UpgradeSuccessKind::enhance, 0));
  overlay.sync();
  int solid = 0;
  int faint = 0;
  for (const quill::testing::PaintedText& t : quill::testing::paintedTexts(overlay)) {
    if (t.text != QStringLiteral("SUCCESS!")) continue;
    // Opaque copies are the word itself; copies under half opacity are its glow. An alpha of 0 is
    // invisible and counts as neither.
    if (t.colour.alpha() == 255) ++solid;
    if (t.colour.alpha() > 0 && t.colour.alpha() < 128) ++faint;
  }
  EXPECT_EQ(solid, 1);
  EXPECT_GE(faint, 4);
  const QByteArray dir = qgetenv("QUILL_PANELS_SHOTS");
  // The picture is written only when the environment names a folder. An unset variable reads as
  // empty, and a failed save fails the test.
  if (!dir.isEmpty()) {
    QDir().mkpath(QString::fromUtf8(dir));
    EXPECT_TRUE(overlay.grab().save(QString::fromUtf8(dir) + QStringLiteral("/upgrade-success.png")));
  }
}

}  // namespace
}  // namespace quill::client
