#include <gtest/gtest.h>

#include "tests/overlays/shots.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/hud/action_bar_state.h"
#include "components/game/hud/game_ui_text.h"
#include "components/game/hud/hud_state.h"
#include "components/game/overlays/warp_points_panel.h"
#include "components/game/world/top_overlay_view.h"
#include "components/game/world/game_view.h"
#include "components/game/world/world_root.h"
#include "sim/map/floor_features.h"
#include "sim/progression/hunter_class.h"
#include "sim/protocol/messages_movement.h"
#include "sim/spells/spell_access.h"
#include "sim/spells/spell_catalog.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using K = Acknowledgement::Kind;

TEST(AcknowledgementOrder, AClassGoesAheadOfItsSpellsAndAStoneReplacesTheStoneWaiting) {
  AcknowledgementState acks;
  acks.show({K::spellUnlock, "s", "Heal", 9001});
  acks.show({K::spellUnlock, "s", "Haste", 9002});
  acks.show({K::classUnlock, "c", "You have become a Archer!", 0, "Archer"});
  ASSERT_NE(acks.current(), nullptr);
  EXPECT_EQ(acks.current()->kind, K::classUnlock) << "the class is seen first";
  EXPECT_EQ(acks.spellsInFront(), 0u);
  EXPECT_TRUE(acks.acknowledge());
  EXPECT_EQ(acks.spellsInFront(), 2u);
  acks.show({K::teleportStoneUnlock, "t", "Mill Stone"});
  acks.show({K::teleportStoneUnlock, "t", "Harbour Stone"});
  EXPECT_EQ(acks.waiting(), 3u);
  EXPECT_TRUE(acks.acknowledge());
  EXPECT_TRUE(acks.acknowledge());
  EXPECT_EQ(acks.current()->text, "Harbour Stone");
}

// Runs the event loop until the view's boot has ended, either way. The world
// root stands a stage before the world shows with its screens, and a loaded
// machine can run a test's next lines in between: it waits for the showing.
void waitForBoot(const GameView& view) {
  (void)testsupport::waitFor(
      [&] { return view.bootFailed() || (view.booted() && !view.bootState().active()); });
}

class UnlockNotices : public ::testing::Test {
 protected:
  void SetUp() override {
    view.resize(1280, 720);
    view.show();
    start->persist = [this](const sim::HeadlessActor&) { ++saves; };
    start->spellCelebrated = [this](std::int64_t id) { celebrated.push_back(id); };
    view.setSoloStart(start);
    view.boot();
    waitForBoot(view);
    ASSERT_TRUE(view.booted()) << view.bootText().toStdString();
    card = view.findChild<QWidget*>(QStringLiteral("game-acknowledgement"));
    ASSERT_NE(card, nullptr);
  }
  QString text(const char* name) {
    auto* t = view.findChild<GameUiText*>(QString::fromLatin1(name));
    return t != nullptr && t->isVisible() ? t->source() : QString();
  }
  QPushButton* button(const char* name) { return view.findChild<QPushButton*>(QString::fromLatin1(name)); }
  void apply(std::vector<sim::SimEvent> events) { view.worldRoot()->bridge().applyEvents(std::move(events)); }

  GameView view{testsupport::dataFolder(), [] {}};
  std::shared_ptr<SoloStart> start = std::make_shared<SoloStart>();
  int saves = 0;
  std::vector<std::int64_t> celebrated;
  QWidget* card = nullptr;
};

TEST_F(UnlockNotices, AClassNoticeComesFirstWaitsForContinueAndThenTheSpellsFollow) {
  AcknowledgementState& acks = view.worldRoot()->hudState().acknowledgements;
  acks.show({K::spellUnlock, "Spell unlocked", "Heal", 9001});
  acks.show({K::spellUnlock, "Spell unlocked", "Haste", 9002});
  acks.show({K::spellUnlock, "Spell unlocked", "Light", 9003});
  acks.show({K::classUnlock, "Class unlocked", "You have become a Archer!", 0, "Archer"});
  ASSERT_TRUE(card->isVisible());
  EXPECT_EQ(text("game-acknowledgement-title"), QStringLiteral("Congratulations!"));
  EXPECT_EQ(text("game-acknowledgement-lead"),
            QStringLiteral("You reached level 3.\nYour path is clear — you have become a"));
  EXPECT_EQ(text("game-acknowledgement-name"), QStringLiteral("Archer"));
  EXPECT_EQ(button("game-acknowledgement-ok")->text(), QStringLiteral("Continue"));
  EXPECT_FALSE(button("game-acknowledgement-all")->isVisible());
  view.grab().save(shotPath("class_unlock.png"));
  // Neither a key nor a tap beside the card closes a class notice.
  QTest::keyClick(&view, Qt::Key_Left);
  QTest::mouseClick(view.findChild<QWidget*>(QStringLiteral("game-acknowledgement-dim")), Qt::LeftButton, {},
                    QPoint(5, 5));
  ASSERT_EQ(acks.current()->kind, K::classUnlock);
  button("game-acknowledgement-ok")->click();
  EXPECT_EQ(saves, 1);
  // Three spells: the waiting line counts the two behind, with Next and Close All.
  EXPECT_EQ(text("game-acknowledgement-title"), QStringLiteral("New Spell Unlocked!"));
  EXPECT_EQ(text("game-acknowledgement-lead"),
            QString::fromStdString("Level " + std::to_string(sim::SpellUnlocks::unlockLevelFor(9001)) + " reached"));
  EXPECT_EQ(text("game-acknowledgement-waiting"), QStringLiteral("+ 2 more spells waiting"));
  EXPECT_EQ(button("game-acknowledgement-ok")->text(), QStringLiteral("Next"));
  EXPECT_TRUE(button("game-acknowledgement-all")->isVisible());
  const std::optional<int> slot = view.worldRoot()->actionBar().slotIndexOf(9001);
  EXPECT_EQ(text("game-acknowledgement-text"),
            slot ? QString::fromStdString("Added to hotkey " + ActionBarState::hotkeyLabel(*slot) + ".")
                 : QStringLiteral("Open the spellbook to bind it to your hotbar."));
  view.grab().save(shotPath("spell_unlock.png"));
  button("game-acknowledgement-ok")->click();
  EXPECT_EQ(text("game-acknowledgement-waiting"), QStringLiteral("+ 1 more spell waiting"));
  button("game-acknowledgement-ok")->click();
  EXPECT_TRUE(text("game-acknowledgement-waiting").isEmpty());
  EXPECT_EQ(button("game-acknowledgement-ok")->text(), QStringLiteral("Continue"));
  EXPECT_FALSE(button("game-acknowledgement-all")->isVisible());
  button("game-acknowledgement-ok")->click();
  EXPECT_FALSE(card->isVisible());
  EXPECT_EQ(celebrated, (std::vector<std::int64_t>{9001, 9002, 9003}));
}

TEST_F(UnlockNotices, CloseAllAndATapBesideTheCardPutAwayEverySpellWaiting) {
  AcknowledgementState& acks = view.worldRoot()->hudState().acknowledgements;
  acks.show({K::spellUnlock, "Spell unlocked", "Heal", 9001});
  acks.show({K::spellUnlock, "Spell unlocked", "Haste", 9002});
  button("game-acknowledgement-all")->click();
  EXPECT_FALSE(card->isVisible());
  EXPECT_EQ(celebrated, (std::vector<std::int64_t>{9001, 9002}));
  EXPECT_EQ(saves, 1) << "saved once for all";
  acks.show({K::spellUnlock, "Spell unlocked", "Heal", 9004});
  acks.show({K::spellUnlock, "Spell unlocked", "Haste", 9005});
  QTest::mouseClick(view.findChild<QWidget*>(QStringLiteral("game-acknowledgement-dim")), Qt::LeftButton, {},
                    QPoint(5, 5));
  EXPECT_FALSE(card->isVisible());
  EXPECT_EQ(acks.current(), nullptr);
}

TEST_F(UnlockNotices, ADiscoveredStoneIsAnnouncedAndAnyKeyPutsItAwayWithoutASave) {
  const std::vector<sim::TeleportStone>& stones = sim::TeleportStoneCatalog::all();
  ASSERT_GE(stones.size(), 2u);
  apply({sim::TeleportStoneDiscoveredEvent{.actorId = "local", .stoneId = stones[0].id}});
  ASSERT_TRUE(card->isVisible());
  EXPECT_EQ(text("game-acknowledgement-title"), QStringLiteral("Warp point unlocked!"));
  EXPECT_EQ(text("game-acknowledgement-name"), QString::fromStdString(stones[0].name));
  EXPECT_EQ(text("game-acknowledgement-text"),
            QStringLiteral("This destination is now available in your warp points."));
  apply({sim::TeleportStoneDiscoveredEvent{.actorId = "local", .stoneId = stones[1].id}});
  EXPECT_EQ(text("game-acknowledgement-name"), QString::fromStdString(stones[1].name)) << "the newer stone replaces";
  view.grab().save(shotPath("stone_unlock.png"));
  QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &view;
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  QApplication::sendEvent(target, &down);
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
  QApplication::sendEvent(target, &up);
  QApplication::processEvents();
  EXPECT_FALSE(card->isVisible());
  EXPECT_EQ(saves, 0);
}

TEST_F(UnlockNotices, TheWarpPointsListTheStonesFoundAndATapOnOneThePurseAllowsWarpsThere) {
  sim::HeadlessActor* hero = view.worldRoot()->solo().world().actorState("local");
  ASSERT_NE(hero, nullptr);
  const sim::TeleportStone* market = sim::TeleportStoneCatalog::byId("stone_100_106_104");
  const sim::TeleportStone* ward = sim::TeleportStoneCatalog::byId("stone_101_101_107");
  ASSERT_TRUE(market != nullptr && ward != nullptr) << "the pack's town and ward stones";
  const sim::Land* land = sim::Lands::landOf(hero->floorId);
  hero->discoveredTeleportStoneIds = {ward->id, market->id};
  hero->gold = market->goldPrice - 1;
  WarpPointsView list = warpPointsView(*hero, land);
  ASSERT_EQ(list.tiles.size(), 2u);
  EXPECT_EQ(list.tiles[0].name, market->name) << "sorted by name";
  EXPECT_FALSE(list.tiles[0].enabled);
  EXPECT_EQ(list.tiles[0].line, "Need " + std::to_string(market->goldPrice) + " gold");
  EXPECT_TRUE(list.tiles[1].enabled);
  EXPECT_EQ(list.tiles[1].line, warpFloorLabel(ward->floorId) + " - " + std::to_string(ward->goldPrice) + " gold");
  EXPECT_TRUE(list.lockLines.empty());
  hero->fightStatusSeconds = 5;
  list = warpPointsView(*hero, land);
  EXPECT_EQ(list.lockLines, (std::vector<std::string>{"Fight status \u2014 warp locked"}));
  EXPECT_FALSE(list.tiles[1].enabled) << "a fight locks every stone";
  hero->fightStatusSeconds = 0;
  hero->discoveredTeleportStoneIds.clear();
  EXPECT_TRUE(warpPointsView(*hero, land).tiles.empty());

  // Played: T opens the list, the town's stone is paid for and the hero stands there.
  hero->discoveredTeleportStoneIds = {ward->id, market->id};
  hero->gold = market->goldPrice + 5;
  QWidget* game = view.findChild<QWidget*>(QStringLiteral("game-widget"));
  ASSERT_NE(game, nullptr);
  game->setFocus();
  QTest::keyClick(game, Qt::Key_T);
  QWidget* panel = nullptr;
  ASSERT_TRUE(testsupport::waitFor([&] {
    panel = view.findChild<QWidget*>(QStringLiteral("warp-points-panel"));
    return panel != nullptr && panel->isVisible();
  }));
  auto* tile = panel->findChild<QPushButton*>(QString::fromStdString("warp-destination-" + market->id));
  ASSERT_NE(tile, nullptr);
  ASSERT_TRUE(testsupport::waitFor([&] { return tile->isEnabled(); }));
  view.grab().save(shotPath("warp_points.png"));
  tile->click();
  ASSERT_TRUE(testsupport::waitFor([&] { return view.worldRoot()->solo().hero()->floorId == market->floorId; }));
  EXPECT_EQ(view.worldRoot()->solo().hero()->gold, 5) << "the stone's price was paid";
  EXPECT_FALSE(view.topOverlay()->manager().isOpen(TopPanel::warpPoints)) << "the list closes on the warp";
}

}  // namespace
}  // namespace quill::client
