#include <gtest/gtest.h>

#include "tests/overlays/shots.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/hud/action_bar_state.h"
#include "components/game/hud/game_ui_text.h"
#include "components/game/hud/hud_state.h"
#include "components/game/items/altar_overlays.h"
#include "components/game/overlays/rank_reveal_overlay.h"
#include "components/game/panels/inventory_overlay.h"
#include "components/game/ship/ship_voyage_state.h"
#include "sim/quests/lore_catalog.h"
#include "components/game/overlays/warp_points_panel.h"
#include "components/game/world/game_overlay_stack.h"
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

TEST(AcknowledgementOrder, ANewerClassReplacesTheClassWaitingAndASpellIsQueuedOnce) {
  AcknowledgementState acks;
  int told = 0;
  acks.changed = [&] { ++told; };
  acks.show({K::classUnlock, "c", "You have become a Archer!", 0, "Archer"});
  acks.show({K::spellUnlock, "s", "Heal", 9001});
  acks.show({K::classUnlock, "c", "You have become a Vampire!", 0, "Vampire"});
  EXPECT_EQ(told, 3);
  EXPECT_EQ(acks.waiting(), 2u);
  EXPECT_EQ(acks.current()->label, "Vampire") << "one acknowledgement clears the class";
  acks.show({K::spellUnlock, "s", "Heal", 9001});
  EXPECT_EQ(told, 3) << "a spell already waiting is nobody's news";
  EXPECT_EQ(acks.waiting(), 2u);
  acks.show({K::spellUnlock, "s", "Haste", 9002});
  EXPECT_TRUE(acks.acknowledge());
  EXPECT_EQ(acks.spellsInFront(), 2u);
  EXPECT_EQ(acks.current()->spellId, 9001) << "the order stays";
  acks.show({K::teleportStoneUnlock, "t", "Mill Stone"});
  told = 0;
  EXPECT_TRUE(acks.clearSpells());
  EXPECT_EQ(told, 1);
  ASSERT_EQ(acks.waiting(), 1u) << "only the spells go";
  EXPECT_EQ(acks.current()->kind, K::teleportStoneUnlock);
  EXPECT_FALSE(acks.clearSpells());
  EXPECT_TRUE(acks.acknowledge());
  EXPECT_FALSE(acks.acknowledge());
  EXPECT_EQ(told, 2) << "nothing to put away tells nobody";
}

TEST(WarpPoints, TheLockLinesSayWhatHoldsTheHeroBack) {
  struct Case {
    double fight;
    double combat;
    bool targeted;
    std::vector<std::string> lines;
  };
  const std::string fight = "Fight status \u2014 warp locked";
  const std::string monster = "Monster targeting \u2014 warp locked";
  const std::string combat = "Combat status \u2014 warp locked";
  for (const Case& c : {Case{0, 0, false, {}}, Case{5, 0, false, {fight}}, Case{0, 4, false, {combat}},
                        Case{0, 4, true, {monster}}, Case{0, 0, true, {monster}}, Case{5, 4, false, {fight, combat}},
                        Case{5, 4, true, {fight, monster}}}) {
    sim::HeadlessActor hero("hero", 100, 0, 0);
    hero.fightStatusSeconds = c.fight;
    hero.combatStatusSeconds = c.combat;
    hero.engagedWithMonsters = c.targeted;
    const WarpPointsView view = warpPointsView(hero, nullptr);
    EXPECT_EQ(view.lockLines, c.lines) << c.fight << " " << c.combat << " " << c.targeted;
    EXPECT_EQ(view.locked, !c.lines.empty());
  }
}

TEST(WarpPoints, TheDropdownStandsBesideTheButtonAndFitsTheRoomBelowIt) {
  EXPECT_EQ(WarpDropdownPlacement::topLeft(QRect(1000, 200, 30, 24)), QPoint(1000 - 6 - 210, 200));
  struct Case {
    std::optional<QRect> trigger;
    int screen;
    int inset;
    int height;
  };
  for (const Case& c : {Case{std::nullopt, 720, 0, 420}, Case{QRect(1000, 100, 30, 24), 720, 0, 420},
                        Case{QRect(1000, 500, 30, 24), 720, 0, 208}, Case{QRect(1000, 500, 30, 24), 720, 40, 168},
                        Case{QRect(1000, 650, 30, 24), 720, 0, 120}}) {
    EXPECT_EQ(WarpDropdownPlacement::maxHeight(c.trigger, c.screen, c.inset), c.height)
        << (c.trigger ? c.trigger->top() : -1) << " " << c.inset;
  }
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

TEST_F(UnlockNotices, TheHudsButtonDropsTheListBesideItAndATapOnTheVeilClosesItWithoutAWarp) {
  sim::HeadlessActor* hero = view.worldRoot()->solo().world().actorState("local");
  ASSERT_NE(hero, nullptr);
  const sim::TeleportStone* market = sim::TeleportStoneCatalog::byId("stone_100_106_104");
  ASSERT_NE(market, nullptr);
  hero->discoveredTeleportStoneIds = {market->id};
  hero->gold = market->goldPrice + 5;
  const std::int64_t floor = hero->floorId;
  auto* trigger = view.findChild<WarpPointsButton*>(QStringLiteral("warp-points-button"));
  ASSERT_NE(trigger, nullptr);
  ASSERT_TRUE(testsupport::waitFor([&] { return trigger->isVisible(); }));
  EXPECT_EQ(trigger->toolTip(), QStringLiteral("Warp points (T)"));
  EXPECT_EQ(trigger->look()[0], WarpPointsButton::kClosedFill);
  EXPECT_TRUE(view.rect().contains(trigger->geometry())) << "the button lies in the window";
  QTest::mouseClick(trigger, Qt::LeftButton);
  ASSERT_TRUE(view.topOverlay()->manager().isOpen(TopPanel::warpPoints));
  EXPECT_EQ(trigger->look()[0], WarpPointsButton::kOpenFill) << "the button shows the list is open";
  QWidget* layer = nullptr;
  ASSERT_TRUE(testsupport::waitFor([&] {
    layer = view.findChild<QWidget*>(QStringLiteral("warp-points-layer"));
    return layer != nullptr && layer->isVisible();
  }));
  EXPECT_EQ(layer->geometry(), view.rect()) << "the veil covers the game";
  auto* list = static_cast<WarpPointsPanel*>(layer)->dropdown();
  ASSERT_TRUE(testsupport::waitFor([&] {
    return list->geometry().right() + 1 == trigger->geometry().left() - WarpDropdownPlacement::kGap;
  })) << "top-right corner 6 px left of the button";
  EXPECT_EQ(list->width(), WarpDropdownPlacement::kWidth);
  EXPECT_EQ(list->y(), trigger->y());
  EXPECT_LE(list->height(), WarpDropdownPlacement::kMaxHeight);
  view.grab().save(shotPath("warp_points_dropdown.png"));
  // A tap on the veil, away from the list: closed, and the hero has not moved.
  QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(20, view.height() / 2));
  EXPECT_FALSE(view.topOverlay()->manager().isOpen(TopPanel::warpPoints));
  EXPECT_EQ(trigger->look()[0], WarpPointsButton::kClosedFill);
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  EXPECT_EQ(view.worldRoot()->solo().hero()->floorId, floor);
  EXPECT_EQ(view.worldRoot()->solo().hero()->gold, market->goldPrice + 5);
  // A second tap on the button closes what the first opened.
  QTest::mouseClick(trigger, Qt::LeftButton);
  EXPECT_TRUE(view.topOverlay()->manager().isOpen(TopPanel::warpPoints));
  QTest::mouseClick(trigger, Qt::LeftButton);
  EXPECT_FALSE(view.topOverlay()->manager().isOpen(TopPanel::warpPoints));
}

TEST_F(UnlockNotices, TheRankRevealsLayerStandsEmptyAndLetsEveryTapThrough) {
  auto* rank = view.findChild<RankRevealOverlay*>(QStringLiteral("rank-reveal-overlay"));
  ASSERT_NE(rank, nullptr);
  EXPECT_FALSE(rankRevealState().rank().has_value());
  rankRevealState().notifyListeners();
  EXPECT_FALSE(rank->isVisible());
  EXPECT_TRUE(rank->testAttribute(Qt::WA_TransparentForMouseEvents));
  const std::vector<GameLayer> shown = view.overlayStack().shownLayers();
  EXPECT_EQ(std::find(shown.begin(), shown.end(), GameLayer::rankReveal), shown.end());
}

TEST_F(UnlockNotices, AChartReadFromTheOpenBagTakesTheScreenAndTheBagMakesWay) {
  const std::vector<sim::HeartbornEntry>& hunt = sim::HeartbornCatalog::entries();
  ASSERT_FALSE(hunt.empty());
  InventoryOverlay* bag = view.inventoryOverlay();
  ASSERT_NE(bag, nullptr);
  bag->openBag();
  ASSERT_TRUE(bag->isScreenOpen());
  shipVoyageOverlayState().close();
  apply({sim::ChartReadEvent{kLocalActorId, hunt.front().chartItemId, true, {}}});
  ASSERT_TRUE(shipVoyageOverlayState().isOpen());
  ASSERT_TRUE(shipVoyageOverlayState().reading().has_value());
  EXPECT_TRUE(view.topOverlay()->manager().isOpen(TopPanel::shipVoyage));
  EXPECT_FALSE(bag->isScreenOpen()) << "no bag is left behind the chart without its keys";
  shipVoyageOverlayState().close();
  EXPECT_FALSE(view.topOverlay()->manager().hasOverlayOpen());
}

class AltarOverlays : public UnlockNotices {
 protected:
  void pressEscape() {
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &view;
    QTest::keyClick(target, Qt::Key_Escape);
    QApplication::processEvents();
  }
  // The panel's own text of that name, as shown.
  static QString in(QWidget* panel, const char* name) {
    auto* t = panel->findChild<GameUiText*>(QString::fromLatin1(name));
    return t != nullptr && t->isVisible() ? t->source() : QString();
  }
  static std::vector<AltarBagRow> bag() { return {{0, 10401, "Scarab Key", 3}, {1, 10402, "Dusty Bone", 1}}; }
};

TEST_F(AltarOverlays, AnOfferingIsChosenByTapsAndNothingClosesThePanelWhileItIsOnItsWay) {
  OfferAltairOverlayState& offer = view.heroControls()->offerAltar();
  std::vector<sim::OfferAltairIntent> sent;
  sim::OfferAltair altar;
  altar.x = 3;
  altar.y = 4;
  altar.itemIds = {10401, 10401};
  offer.open(altar, [] { return bag(); }, [&](const sim::OfferAltairIntent& i) { sent.push_back(i); });
  auto* panel = view.findChild<QWidget*>(QStringLiteral("offer-altar-overlay"));
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->geometry(), view.rect()) << "the veil covers the game";
  auto* frame = panel->findChild<QWidget*>(QStringLiteral("altar-frame"));
  EXPECT_EQ(frame->size(), QSize(920, 600));
  EXPECT_EQ(in(panel, "altar-title"), QStringLiteral("Offer Altair"));
  EXPECT_EQ(in(panel, "altar-subtitle"), QStringLiteral("Select item(s) from your bag"));
  EXPECT_EQ(in(panel, "altar-instruction"), QStringLiteral("Select 2 items from your bag"));
  EXPECT_EQ(in(panel, "altar-status"), QStringLiteral("Select offering 0 of 2"));
  const std::vector<GameLayer> layers = view.overlayStack().shownLayers();
  EXPECT_NE(std::find(layers.begin(), layers.end(), GameLayer::offerAltar), layers.end());
  const auto tile = [&](int slot) {
    return panel->findChild<AltarSelectionTile*>(QStringLiteral("altar-tile-%1").arg(slot));
  };
  ASSERT_NE(tile(0), nullptr);
  ASSERT_NE(tile(1), nullptr);
  QTest::mouseClick(tile(0), Qt::LeftButton);
  ASSERT_TRUE(testsupport::waitFor([&] { return tile(0) != nullptr && tile(0)->timesOffered() == 1; }));
  EXPECT_EQ(in(panel, "altar-status"), QStringLiteral("Select offering 1 of 2"));
  view.grab().save(shotPath("offer_altar.png"));
  QTest::mouseClick(tile(0), Qt::LeftButton);
  ASSERT_EQ(sent.size(), 1u) << "the tap that completes the offering sends it";
  EXPECT_EQ(sent[0].inventoryIndices, (std::vector<std::int64_t>{0, 0}));
  EXPECT_EQ(in(panel, "altar-subtitle"), QStringLiteral("Offering selected items..."));
  EXPECT_EQ(in(panel, "altar-status"), QStringLiteral("Offering..."));
  EXPECT_NE(panel->findChild<QWidget*>(QStringLiteral("altar-spinner")), nullptr);
  EXPECT_FALSE(panel->findChild<QPushButton*>(QStringLiteral("altar-close"))->isEnabled());
  // Escape, the veil and the taps wait while it is on its way.
  pressEscape();
  QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(4, 4));
  ASSERT_TRUE(testsupport::waitFor([&] { return tile(1) != nullptr; }));
  QTest::mouseClick(tile(1), Qt::LeftButton);
  EXPECT_TRUE(offer.isOpen());
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(sent.size(), 1u);
  offer.apply(sim::OfferAltairResultEvent{.actorId = "local", .success = false, .reason = "wrongItem"});
  EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("altar-message"))->text(),
            QStringLiteral("That is not the offering this altar accepts."));
  EXPECT_EQ(in(panel, "altar-status"), QStringLiteral("Select offering 0 of 2")) << "the choice starts again";
  pressEscape();
  EXPECT_FALSE(offer.isOpen()) << "Escape closes it once nothing is on its way";
  EXPECT_FALSE(panel->isVisible());
  // The veil closes it as well.
  offer.open(altar, [] { return bag(); }, [&](const sim::OfferAltairIntent& i) { sent.push_back(i); });
  ASSERT_TRUE(panel->isVisible());
  QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_FALSE(offer.isOpen());
}

TEST_F(AltarOverlays, ASummonsPanelCarriesThePrivateChoiceIntoItsIntent) {
  SummonAltairOverlayState& summon = view.heroControls()->summonAltar();
  std::vector<sim::SummonAltairIntent> sent;
  sim::SummonAltair altar;
  altar.itemIds = {10402};
  summon.open(altar, [] { return bag(); }, [&](const sim::SummonAltairIntent& i) { sent.push_back(i); });
  auto* panel = view.findChild<QWidget*>(QStringLiteral("summon-altar-overlay"));
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->isVisible());
  EXPECT_FALSE(view.findChild<QWidget*>(QStringLiteral("offer-altar-overlay"))->isVisible());
  EXPECT_EQ(in(panel, "altar-title"), QStringLiteral("Summon Altair"));
  EXPECT_EQ(in(panel, "altar-instruction"), QStringLiteral("Select 1 item from your bag"));
  auto* box = panel->findChild<QCheckBox*>(QStringLiteral("altar-private-summon"));
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->isChecked());
  box->click();
  EXPECT_TRUE(summon.privateSummon());
  view.grab().save(shotPath("summon_altar.png"));
  auto* tile = panel->findChild<AltarSelectionTile*>(QStringLiteral("altar-tile-1"));
  ASSERT_NE(tile, nullptr);
  QTest::mouseClick(tile, Qt::LeftButton);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].private_);
  EXPECT_EQ(in(panel, "altar-subtitle"), QStringLiteral("Summoning the configured monster..."));
  EXPECT_EQ(in(panel, "altar-status"), QStringLiteral("Summoning..."));
  EXPECT_FALSE(box->isEnabled()) << "the choice is fixed while it is on its way";
  summon.apply(sim::SummonAltairResultEvent{.actorId = "local", .success = true});
  EXPECT_FALSE(panel->isVisible()) << "a summon that worked closes the panel";
}

}  // namespace
}  // namespace quill::client
