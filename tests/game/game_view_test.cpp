#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <vector>

#include "client/l10n/game_locale.h"
#include "client/l10n/l10n.h"
#include "client/ui/theme.h"
#include "components/game/bridge/client_runtime.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/creatures/creature_manager.h"
#include "components/game/creatures/world_population.h"
#include "components/game/hud/action_bar_state.h"
#include "components/game/hud/chat_state.h"
#include "components/game/hud/game_ui_text.h"
#include "components/game/hud/hud_state.h"
#include "components/game/hud/hud_views.h"
#include "components/game/map/floor_map_assets.h"
#include "components/game/map/floor_runtime_pool.h"
#include "components/game/map/world_manager.h"
#include "components/game/overlays/event_overlay_states.h"
#include "components/game/panels/chest_screen.h"
#include "components/game/panels/inventory_overlay.h"
#include "components/game/panels/loot_filter_dialog.h"
#include "components/game/panels/npc_proxies.h"
#include "components/game/world/bridge_hud_handlers.h"
#include "components/game/world/game_view.h"
#include "components/game/world/party_views.h"
#include "components/game/world/world_root.h"
#include "engine/qt/game_widget.h"
#include "imports/headless_floors.h"
#include "save/active_instance_save.h"
#include "save/character_capture.h"
#include "save/character_world_state.h"
#include "sim/combat/passive_cooldowns.h"
#include "sim/items/map_chest_records.h"
#include "sim/map/floor_features.h"
#include "sim/map/floor_map.h"
#include "sim/map/instance_entrance.h"
#include "sim/map/stair_tiles.h"
#include "sim/protocol/messages_instance.h"
#include "sim/protocol/messages_party.h"
#include "sim/protocol/messages_quest.h"
#include "sim/protocol/messages_status.h"
#include "sim/server/fixed_step_accumulator.h"
#include "sim/world/dungeon_instance_service.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/monster_world_save.h"
#include "sim/world/world_instances.h"
#include "tests/game/game_test_support.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

// Runs the event loop until the view's boot has ended, either way. The world
// root stands a stage before the world shows with its screens, and a loaded
// machine can run a test's next lines in between: it waits for the showing.
void waitForBoot(const GameView& view) {
  (void)testsupport::waitFor(
      [&] { return view.bootFailed() || (view.booted() && !view.bootState().active()); });
}

TEST(FixedStepAccumulator, ReleasesAtMostOneStepPerFrameAndKeepsEveryBacklogUnlessBounded) {
  sim::FixedStepAccumulator steps;
  EXPECT_FALSE(steps.consume(0.03));
  EXPECT_TRUE(steps.consume(0.03));
  EXPECT_NEAR(steps.accumulatedSeconds(), 0.01, 1e-12);

  sim::FixedStepAccumulator tolerance;
  EXPECT_TRUE(tolerance.consume(0.0499999999));

  // A 0.2 s frame releases one step and keeps 0.15 s: three empty frames
  // release one each, the fourth none.
  sim::FixedStepAccumulator slow;
  EXPECT_TRUE(slow.consume(0.2));
  EXPECT_NEAR(slow.accumulatedSeconds(), 0.15, 1e-12);
  for (int frame = 0; frame < 3; ++frame) EXPECT_TRUE(slow.consume(0.0)) << frame;
  EXPECT_FALSE(slow.consume(0.0));

  sim::FixedStepAccumulator bad;
  EXPECT_TRUE(bad.consume(0.5));
  for (double frame : {std::nan(""), std::numeric_limits<double>::infinity(), 0.0, -1.0}) {
    const double before = bad.accumulatedSeconds();
    EXPECT_TRUE(bad.consume(frame)) << "time kept from before still releases a step";
    EXPECT_NEAR(bad.accumulatedSeconds(), before - 0.05, 1e-12);
  }

  // A 30 s stall is caught up whole, one step a frame: 600 steps.
  sim::FixedStepAccumulator stalled;
  int released = stalled.consume(30.0) ? 1 : 0;
  for (int frame = 0; frame < 1000; ++frame) released += stalled.consume(0.0) ? 1 : 0;
  EXPECT_EQ(released, 600);

  // A host that runs its backlog in one burst keeps its bound.
  sim::FixedStepAccumulator host(0.05, sim::FixedStepAccumulator::kHostBacklogSeconds);
  released = host.consume(30.0) ? 1 : 0;
  for (int frame = 0; frame < 1000; ++frame) released += host.consume(0.0) ? 1 : 0;
  EXPECT_EQ(released, 5);
}

// After a stall the solo world keeps running one step a frame until it has
// caught up on the time the stall took.
TEST(SoloWorld, AStallIsCaughtUpOneStepAFrame) {
  SoloWorld solo(dataFolder());
  solo.enterStartFloor();
  const double before = solo.elapsedSeconds();
  (void)solo.frame(2.0);
  for (int frame = 0; frame < 120; ++frame) (void)solo.frame(0.001);
  // 2.12 s passed: 42 steps of 0.05 s ran, one a frame, and a little is left.
  EXPECT_NEAR(solo.elapsedSeconds() - before, 42 * 0.05, 1e-9);
  EXPECT_NEAR(solo.accumulator().accumulatedSeconds(), 0.02, 1e-9);
}

TEST(SoloWorld, TheHeroStartsOnTheStartFloorAndWalksAtTheWorldsPace) {
  SoloWorld solo(dataFolder());
  solo.enterStartFloor();
  const sim::HeadlessActor* hero = solo.hero();
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(hero->floorId, SoloWorld::kStartFloor);
  const auto startX = hero->tileX();
  auto events =
      solo.submit(sim::MoveStartIntent{kLocalActorId, hero->floorId, hero->tileX(), hero->tileY(), 1, 0, 0, 1});
  ASSERT_FALSE(events.empty());
  EXPECT_TRUE(events.front().is<sim::MoveStartedEvent>()) << events.front().tag();
  EXPECT_EQ(hero->tileX(), startX + 1);
  // A second step at once is too fast for the world.
  EXPECT_FALSE(solo.heroReadyToStep());
  events = solo.submit(sim::MoveStartIntent{kLocalActorId, hero->floorId, hero->tileX(), hero->tileY(), 1, 0, 0, 2});
  ASSERT_FALSE(events.empty());
  EXPECT_TRUE(events.front().is<sim::MoveRejectedEvent>());
  // Frames advance the world a fixed step at a time until the hero may step again.
  for (int frame = 0; frame < 40 && !solo.heroReadyToStep(); ++frame) (void)solo.frame(1.0 / 60);
  EXPECT_TRUE(solo.heroReadyToStep());
}

TEST(GameView, TheBootSaysWhoIsEnteringAboveEachStage) {
  struct Case {
    std::optional<std::string> heroName;  // none: no start at all
    QString title;
    // As the words stand on the screen: the signs the fonts draw poorly spelled out.
    QString shown;
  };
  const Case cases[] = {
      {std::nullopt, QStringLiteral("Entering the world…"), QStringLiteral("Entering the world...")},
      {std::string(), QStringLiteral("Entering the world…"), QStringLiteral("Entering the world...")},
      {std::string("Ada Brightwell"), QStringLiteral("Entering as Ada Brightwell…"),
       QStringLiteral("Entering as Ada Brightwell...")},
  };
  for (const Case& c : cases) {
    GameView view(dataFolder(), [] {});
    if (c.heroName) {
      auto start = std::make_shared<SoloStart>();
      start->heroName = *c.heroName;
      view.setSoloStart(start);
    }
    view.boot();
    EXPECT_EQ(view.bootTitle(), c.title);
    // The loading screen's state is up from the boot on, with the stage's text.
    EXPECT_TRUE(view.bootState().active());
    EXPECT_EQ(view.bootState().detail(), "Loading catalogs…");
    const auto* label = view.findChild<QLabel*>(QStringLiteral("game-boot-text"));
    ASSERT_NE(label, nullptr);
    // The title heads the overlay; the stage's own text stands under it.
    EXPECT_EQ(label->text(), c.shown + QStringLiteral("\nLoading catalogs...")) << label->text().toStdString();
  }
}

TEST(GameView, BootsWithItsTextsThenWalksByKeysAndLeaves) {
  bool left = false;
  GameView view(dataFolder(), [&] { left = true; });
  view.resize(1280, 720);
  view.show();
  view.boot();
  waitForBoot(view);
  ASSERT_TRUE(view.booted()) << view.bootText().toStdString();
  // Ended once the world shows, a stage after its root: no detail left, the headline kept.
  EXPECT_TRUE(testsupport::waitFor([&] { return !view.bootState().active(); }));
  EXPECT_TRUE(view.bootState().detail().empty());
  EXPECT_EQ(view.bootState().headline(), "Entering the world…");
  const auto* label = view.findChild<QLabel*>(QStringLiteral("game-boot-text"));
  ASSERT_NE(label, nullptr);
  EXPECT_FALSE(label->isVisible());
  const QStringList& texts = view.bootTexts();
  ASSERT_GE(texts.size(), 4);
  EXPECT_EQ(texts[0], QStringLiteral("Loading catalogs…"));
  EXPECT_EQ(texts[1], QStringLiteral("Loading sprites…"));
  EXPECT_TRUE(texts[2].startsWith(QStringLiteral("Building "))) << texts[2].toStdString();
  EXPECT_EQ(texts[3], QStringLiteral("Lighting the world…"));

  GameWorldRoot* root = view.worldRoot();
  ASSERT_NE(root, nullptr);
  const auto before = root->solo().hero()->tileX();
  EXPECT_TRUE(root->step(1, 0));
  EXPECT_EQ(root->solo().hero()->tileX(), before + 1);
  // Keys held on the engine's widget walk the hero on the world's frames.
  engine::KeySet held{engine::LogicalKey::arrowLeft};
  root->setHeldKeys(&held);
  for (int frame = 0; frame < 120; ++frame) root->update(1.0 / 60);
  EXPECT_LT(root->solo().hero()->tileX(), before + 1);
  root->setHeldKeys(nullptr);

  auto* leave = view.findChild<QPushButton*>(QStringLiteral("game-leave-button"));
  ASSERT_NE(leave, nullptr);
  leave->click();
  EXPECT_TRUE(left);
}

// The Leave and Host co-op buttons sit in the corner where the world draws
// the hero's bars: they stand below them, at a small window as at a large
// one, and within the corner the world's panels keep clear of.
TEST(GameView, ItsButtonsStandClearOfTheHerosBars) {
  GameView view(dataFolder(), [] {});
  view.setCoopHost([] {});
  view.resize(1280, 720);
  view.show();
  view.boot();
  waitForBoot(view);
  ASSERT_TRUE(view.booted()) << view.bootText().toStdString();
  for (const QSize size : {QSize(1280, 720), QSize(480, 320)}) {
    view.resize(size);
    QApplication::processEvents();
    // The strip across the top, where the bars are drawn.
    const QRect bars(0, 0, view.width(), view.topBar()->bottom());
    for (const char* name : {"game-leave-button", "game-coop-host-button"}) {
      auto* button = view.findChild<QPushButton*>(QString::fromUtf8(name));
      ASSERT_NE(button, nullptr) << name;
      EXPECT_TRUE(button->isVisible()) << name;
      EXPECT_FALSE(button->geometry().intersects(bars)) << name << " at " << size.width() << "x" << size.height();
      EXPECT_TRUE(view.rect().contains(button->geometry())) << name << " at " << size.width() << "x" << size.height();
      // Inside the corner that panels drawn over the world keep out of.
      EXPECT_LE(button->geometry().right(), TopBarCorner::kRight) << name;
      EXPECT_LE(button->geometry().bottom(), TopBarCorner::bottom()) << name;
    }
  }
}

// A solo character's chosen rates are the world's: the experience multiplier
// once (the hero's own is its rings'), the drop multiplier and difficulty.
TEST(GameView, TheSoloWorldRunsAtTheCharactersRates) {
  GameView view(dataFolder(), [] {});
  auto start = std::make_shared<SoloStart>();
  start->restore = [](sim::HeadlessActor& hero) { hero.expMultiplier = 3; };
  start->rates = sim::WorldRates{.xpMultiplier = 3, .dropRateMultiplier = 2, .difficulty = sim::GameDifficulty::hard};
  view.setSoloStart(start);
  view.boot();
  waitForBoot(view);
  ASSERT_TRUE(view.booted()) << view.bootText().toStdString();
  const sim::HeadlessDungeonState& world = view.soloWorld()->world();
  EXPECT_EQ(world.worldRates().dropRateMultiplier, 2);
  EXPECT_EQ(world.worldRates().difficulty, sim::GameDifficulty::hard);
  EXPECT_EQ(world.expMultiplier(kLocalActorId), 3);
}

// A solo world is entered just before dawn, and the chat says how to talk.
TEST(GameView, ASoloBootStartsTheDayAtItsEarlyHourAndSaysTheChatIsReady) {
  GameView view(dataFolder(), [] {});
  view.setSoloStart(std::make_shared<SoloStart>());
  view.boot();
  waitForBoot(view);
  ASSERT_TRUE(view.booted()) << view.bootText().toStdString();
  // An in-world hour is a real minute: the boot's few seconds move it little.
  EXPECT_NEAR(view.soloWorld()->world().dayNight().inWorldHour(), 4.5, 0.25);
  ASSERT_NE(view.worldRoot(), nullptr);
  std::vector<std::string> system;
  for (const auto& line : view.worldRoot()->hudState().chat.lines()) {
    if (line.channel == ChatChannelType::system) system.push_back(line.text);
  }
  EXPECT_NE(std::find(system.begin(), system.end(), "Chat ready (solo). Enter to talk."), system.end());
  EXPECT_EQ(std::find(system.begin(), system.end(), "Chat ready. Enter to talk. /y yell, /w Name whisper."),
            system.end());
}

// The save follows each floor change, but not the first floor the root shows
// while it is built, before the save's world is loaded into it.
TEST(GameView, AFloorChangeSavesTheHeroOnItsNewFloor) {
  // The view saves once more as it closes: the list it saves into outlives it.
  std::vector<std::int64_t> savedFloors;
  GameView view(dataFolder(), [] {});
  auto start = std::make_shared<SoloStart>();
  start->persist = [&](const sim::HeadlessActor& hero) { savedFloors.push_back(hero.floorId); };
  view.setSoloStart(start);
  view.boot();
  waitForBoot(view);
  ASSERT_TRUE(view.booted()) << view.bootText().toStdString();
  EXPECT_TRUE(savedFloors.empty());

  GameWorldRoot* root = view.worldRoot();
  const sim::HeadlessFloorEntry* floor = view.soloWorld()->floor(view.soloWorld()->hero()->floorId);
  ASSERT_NE(floor, nullptr);
  std::optional<sim::HeadlessStairLink> stair;
  for (const sim::HeadlessStairLink& link : floor->stairs) {
    if (view.soloWorld()->floor(link.toFloor) != nullptr && link.toFloor != floor->id) {
      stair = link;
      break;
    }
  }
  ASSERT_TRUE(stair.has_value());
  root->placeHero(stair->toFloor, stair->toX, stair->toY);
  ASSERT_EQ(savedFloors.size(), 1u);
  EXPECT_EQ(savedFloors.front(), stair->toFloor);
}

// The least doubling of experience that opens a spell for the hero, and the spells it opens.
std::pair<std::int64_t, std::vector<std::int64_t>> experienceThatOpensASpell(const sim::HeadlessActor& hero) {
  for (std::int64_t xp = 1; xp < 100'000'000; xp *= 2) {
    std::vector<std::int64_t> opened = spellsUnlockedBetween(hero.hunterClassId, hero.level(),
                                                             sim::characterLevelFromExperience(hero.experience + xp));
    if (!opened.empty()) return {xp, opened};
  }
  return {0, {}};
}

// The moments the player acknowledges are saved when acknowledged, each once.
// A party member's summons over the game: the invitation with its seconds,
// Join sends the answer to the world (the solo world holds no such offer and
// says so on the banner), and a newer offer's card replaces the older.
TEST(GameView, AnActivitySummonsWaitsOverTheGameForJoinOrDecline) {
  GameView view(dataFolder(), [] {});
  view.resize(1280, 720);
  view.show();
  view.setSoloStart(std::make_shared<SoloStart>());
  view.boot();
  waitForBoot(view);
  ASSERT_TRUE(view.booted()) << view.bootText().toStdString();
  auto* card = view.findChild<QWidget*>(QStringLiteral("game-activity-summon"));
  auto* text = view.findChild<QLabel*>(QStringLiteral("game-activity-summon-text"));
  auto* join = view.findChild<QPushButton*>(QStringLiteral("game-activity-summon-join"));
  auto* decline = view.findChild<QPushButton*>(QStringLiteral("game-activity-summon-decline"));
  auto* note = view.findChild<QLabel*>(QStringLiteral("game-activity-summon-note"));
  ASSERT_TRUE(card && text && join && decline && note);
  EXPECT_FALSE(card->isVisible());
  const auto offer = [](std::string to, std::string from, std::string title, std::int64_t seconds) {
    return sim::ActivitySummonOfferedEvent{.fromActorId = "p-2",
                                           .fromName = std::move(from),
                                           .toActorId = std::move(to),
                                           .classId = "c",
                                           .activityTitle = std::move(title),
                                           .instanceId = "i-1",
                                           .expiresInSeconds = seconds};
  };
  view.worldRoot()->bridge().applyEvents({offer("p-9", "Mira", "the Drowned Crypt", 60)});
  EXPECT_FALSE(card->isVisible()) << "an offer for another player";
  view.worldRoot()->bridge().applyEvents({offer("local", "Mira", "the Drowned Crypt", 60)});
  ASSERT_TRUE(card->isVisible());
  EXPECT_EQ(text->textFormat(), Qt::PlainText);
  EXPECT_EQ(text->text(), QStringLiteral("Mira started the Drowned Crypt. Teleport to join them?"));
  EXPECT_EQ(note->text(),
            QStringLiteral("Joining does not start your own activity cooldown.\n60 s left"));
  EXPECT_EQ(join->text(), QStringLiteral("Teleport"));
  EXPECT_EQ(card->geometry(), view.rect()) << "over the whole game";
  view.worldRoot()->bridge().applyEvents({offer("local", "Oren", "the Salt Halls", 0)});
  EXPECT_EQ(text->text(), QStringLiteral("Oren started the Salt Halls. Teleport to join them?"));
  EXPECT_EQ(note->text(), QStringLiteral("Joining does not start your own activity cooldown."));

  join->click();
  EXPECT_FALSE(card->isVisible());
  EXPECT_EQ(view.worldRoot()->hudState().banner.text(), std::optional<std::string>("No activity invite pending."));
  EXPECT_FALSE(view.worldRoot()->answerActivitySummon(false)) << "nothing is pending any more";
}

TEST(GameView, TheAuctionHouseStaysOverThePartyListWhileThePartyChanges) {
  GameView view(dataFolder(), [] {});
  view.resize(1280, 720);
  view.show();
  view.setSoloStart(std::make_shared<SoloStart>());
  view.boot();
  waitForBoot(view);
  ASSERT_TRUE(view.booted()) << view.bootText().toStdString();
  const auto party = [](std::vector<std::string> ids, const std::string& reason) {
    std::vector<sim::PartyMemberView> members;
    for (const std::string& id : ids) members.push_back(sim::PartyMemberView{id, "Name of " + id});
    return sim::PartyUpdatedEvent{"party-1", ids.front(), std::move(members), reason};
  };
  view.worldRoot()->bridge().applyEvents({party({"local", "p-2"}, "joined")});
  QApplication::processEvents();
  auto* hud = view.findChild<QWidget*>(QStringLiteral("game-party-hud"));
  ASSERT_NE(hud, nullptr);
  ASSERT_TRUE(hud->isVisible());
  const QPoint middle = hud->mapTo(&view, hud->rect().center());
  ASSERT_EQ(view.childAt(middle), hud) << "the list is seen over the world";

  view.worldRoot()->npcs().openScreen(NpcScreenRequest{.screen = NpcScreen::marketplace});
  QApplication::processEvents();
  auto* market = view.findChild<QWidget*>(QStringLiteral("marketplace-overlay"));
  ASSERT_NE(market, nullptr);
  ASSERT_TRUE(market->isVisible());
  const auto marketOnTop = [&] {
    QWidget* at = view.childAt(middle);
    return at != nullptr && (at == market || market->isAncestorOf(at));
  };
  EXPECT_TRUE(marketOnTop());
  // A member joins and another's figures change while the window is open.
  // The list is laid anew and shown at once; the next frame puts the HUD
  // aside again behind the window in front. Whether a frame ran in between
  // is the machine's pace, so the list is looked at as it is laid, before
  // any frame, and again once frames have run.
  view.worldRoot()->bridge().applyEvents({party({"local", "p-2", "p-3"}, "joined")});
  ASSERT_TRUE(hud->isVisible());
  EXPECT_TRUE(marketOnTop()) << "the party list came up over the Auction House";
  (void)testsupport::waitFor([] { return false; }, 300);
  EXPECT_TRUE(marketOnTop()) << "the party list came up over the Auction House";
  view.worldRoot()->bridge().applyEvents({party({"local", "p-3"}, "left")});
  ASSERT_TRUE(hud->isVisible());
  EXPECT_TRUE(marketOnTop()) << "the party list came up over the Auction House";
  (void)testsupport::waitFor([] { return false; }, 300);
  EXPECT_TRUE(marketOnTop()) << "the party list came up over the Auction House";
}

// The night reign's chip shows when enlistment opens, whenever that is: a
// party formed before it must not be left under it.
TEST(GameView, ThePartyListMovesUnderTheNightReignChipWhenTheChipComesAndBackWhenItGoes) {
  GameView view(dataFolder(), [] {});
  view.resize(1280, 720);
  view.show();
  view.setSoloStart(std::make_shared<SoloStart>());
  view.boot();
  waitForBoot(view);
  ASSERT_TRUE(view.booted()) << view.bootText().toStdString();
  view.worldRoot()->bridge().applyEvents(
      {sim::PartyUpdatedEvent{"party-1", "local", {{"local", "Me"}, {"p-2", "Ann"}}, "joined"}});
  QApplication::processEvents();
  auto* hud = view.findChild<QWidget*>(QStringLiteral("game-party-hud"));
  auto* chip = view.findChild<QWidget*>(QStringLiteral("night-reign-hud-button"));
  ASSERT_NE(hud, nullptr);
  ASSERT_NE(chip, nullptr);
  ASSERT_TRUE(hud->isVisible());
  chip->hide();
  QApplication::processEvents();
  const int alone = hud->y();

  chip->show();
  QApplication::processEvents();
  EXPECT_GE(hud->y(), chip->geometry().bottom()) << "the party list lies under the chip that came";
  EXPECT_FALSE(hud->geometry().intersects(chip->geometry()));

  chip->hide();
  QApplication::processEvents();
  EXPECT_EQ(hud->y(), alone) << "the list comes back up once the chip is gone";
}

TEST(GameView, AHostIsToldWhenItsCoopRoomIsLostAndWhenItIsOpenAgain) {
  GameView view(dataFolder(), [] {});
  view.resize(1280, 720);
  view.show();
  view.setSoloStart(std::make_shared<SoloStart>());
  view.boot();
  waitForBoot(view);
  ASSERT_TRUE(view.booted()) << view.bootText().toStdString();
  Notifier changes;
  GameView::CoopRoomShown room{.code = QStringLiteral("89e6db"), .online = true};
  view.watchCoopRoom(changes, [&] { return room; });
  auto* label = view.findChild<GameUiText*>(QStringLiteral("game-coop-room-code"));
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->isVisible());
  EXPECT_EQ(label->source(), QStringLiteral("Co-op room 89e6db"));
  auto& banner = view.worldRoot()->hudState().banner;
  EXPECT_FALSE(banner.text().has_value()) << "nothing to tell while the room is as it was";

  room.online = false;
  changes.notifyListeners();
  EXPECT_EQ(label->source(), QStringLiteral("Co-op room 89e6db: reopening…"));
  EXPECT_EQ(banner.text(), std::optional<std::string>(
                               "Lost the co-op relay: no one can join until it is back. The room reopens by itself."));
  banner.clear();
  changes.notifyListeners();
  EXPECT_FALSE(banner.text().has_value()) << "told once, not at every change";

  room.online = true;
  changes.notifyListeners();
  EXPECT_EQ(label->source(), QStringLiteral("Co-op room 89e6db"));
  EXPECT_EQ(banner.text(),
            std::optional<std::string>("Your co-op room is open again: friends can join with its code."));
}

// German chosen after the view was built: the co-op chip and the death
// screen's button speak it, as the game's own table words them.
TEST(GameView, TextsShownBeforeGermanWasChosenSpeakItOnceItIs) {
  struct English {
    ~English() { L10n::install(QStringLiteral("en"), {}); }
  } english;
  GameView view(dataFolder(), [] {});
  view.resize(1280, 720);
  view.show();
  view.setSoloStart(std::make_shared<SoloStart>());
  view.boot();
  waitForBoot(view);
  ASSERT_TRUE(view.booted()) << view.bootText().toStdString();
  Notifier changes;
  GameView::CoopRoomShown room{.code = QStringLiteral("CANF"), .online = true};
  view.watchCoopRoom(changes, [&] { return room; });
  QFile file(QString::fromStdString(dataFolder()) + QStringLiteral("/assets/l10n/de.json"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QJsonObject words = QJsonDocument::fromJson(file.readAll()).object();
  L10nTable table;
  for (auto it = words.begin(); it != words.end(); ++it) table.emplace_back(it.key(), it.value().toString());
  L10n::install(QStringLiteral("de"), table);
  view.soloWorld()->world().actorState(kLocalActorId)->hp = 0;
  view.worldRoot()->bridge().applyEvents({sim::ActorDamagedEvent{.actorId = kLocalActorId, .hp = 0, .maxHp = 50}});
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  auto* chip = view.findChild<GameUiText*>(QStringLiteral("game-coop-room-code"));
  auto* startOver = view.findChild<QPushButton*>(QStringLiteral("death-overlay-start-over"));
  ASSERT_NE(chip, nullptr);
  ASSERT_NE(startOver, nullptr);
  ASSERT_TRUE(startOver->isVisible());
  chip->repaint();
  struct Case {
    const char* what;
    QString shown;
    const char* german;
  };
  for (const Case& c : {Case{"co-op chip", chip->text(), "Koop-Raum CANF"},
                        Case{"death screen", startOver->text(), "Neu beginnen"},
                        Case{"party row level", partyRowLevelText(3), "St. 3"}}) {
    EXPECT_EQ(c.shown, QString::fromUtf8(c.german)) << c.what;
  }
}

// The social panel's subtitles, the party card's hint and its Invite button
// are worded in every shipped language, not left in English.
TEST(ShippedLanguages, WordTheSocialPanelsSubtitlesAndThePartyCard) {
  const char* const texts[] = {"Friends - MMO", "Friends - Co-op", "Friends - Co-op - O", "Leaderboard - MMO", "Invite",
                               "Invite a player on this shard. Nearby members on the same floor share 50% XP."};
  for (const char* code : {"de", "es", "fr", "hi", "id", "it", "ja", "ko", "pl", "pt", "ru", "th", "tr", "vi", "zh"}) {
    testsupport::ShippedLanguage language(dataFolder(), code);
    for (const char* text : texts) {
      const QString shown = L10n::render(QString::fromUtf8(text));
      EXPECT_NE(shown, QString::fromUtf8(text)) << code << ": " << text;
      EXPECT_FALSE(shown.isEmpty()) << code << ": " << text;
    }
  }
}

TEST(GameView, AGuestSeesTheRoomItJoinedAndIsNotToldWhatTheHostIsTold) {
  GameView view(dataFolder(), [] {});
  view.resize(1280, 720);
  view.show();
  view.setSoloStart(std::make_shared<SoloStart>());
  view.boot();
  waitForBoot(view);
  ASSERT_TRUE(view.booted()) << view.bootText().toStdString();
  Notifier changes;
  GameView::CoopRoomShown room{.code = QStringLiteral("KX4P"), .online = true, .guest = true};
  view.watchCoopRoom(changes, [&] { return room; });
  auto* label = view.findChild<GameUiText*>(QStringLiteral("game-coop-room-code"));
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->isVisible());
  EXPECT_EQ(label->source(), QStringLiteral("Joined KX4P"));
  // Beside Leave, on its row.
  auto* leave = view.findChild<QPushButton*>(QStringLiteral("game-leave-button"));
  ASSERT_NE(leave, nullptr);
  EXPECT_GT(label->x(), leave->x());
  auto& banner = view.worldRoot()->hudState().banner;
  room.online = false;
  changes.notifyListeners();
  EXPECT_EQ(label->source(), QStringLiteral("Room KX4P offline"));
  EXPECT_FALSE(banner.text().has_value()) << "the lines about friends joining are the host's";
  room.online = true;
  changes.notifyListeners();
  EXPECT_EQ(label->source(), QStringLiteral("Joined KX4P"));
  EXPECT_FALSE(banner.text().has_value());
}

TEST(GameView, AcknowledgingAQuestOrArenaWinSavesTheHero) {
  GameView view(dataFolder(), [] {});
  view.resize(1280, 720);
  view.show();
  auto start = std::make_shared<SoloStart>();
  int saves = 0;
  start->persist = [&](const sim::HeadlessActor&) { ++saves; };
  view.setSoloStart(start);
  view.boot();
  waitForBoot(view);
  ASSERT_TRUE(view.booted()) << view.bootText().toStdString();
  auto* panel = view.findChild<QWidget*>(QStringLiteral("game-acknowledgement"));
  auto* title = view.findChild<QLabel*>(QStringLiteral("game-acknowledgement-title"));
  auto* text = view.findChild<QLabel*>(QStringLiteral("game-acknowledgement-text"));
  auto* ok = view.findChild<QPushButton*>(QStringLiteral("game-acknowledgement-ok"));
  auto* quest = view.findChild<QWidget*>(QStringLiteral("quest-complete-overlay"));
  ASSERT_TRUE(panel && title && text && ok && quest);
  EXPECT_FALSE(panel->isVisible());
  EXPECT_FALSE(quest->isVisible());

  view.worldRoot()->bridge().applyEvents(
      {sim::QuestRewardEvent{.actorId = "local", .questId = "rat_trouble", .gainedExperience = 25},
       sim::ArenaVictoryEvent{.actorId = "local", .botClassId = "b", .gainedExperience = 0, .goldGained = 9}});
  // The arena win's own card lies over the quest's; each goes with its button and saves.
  auto* victory = view.findChild<QWidget*>(QStringLiteral("arena-victory-overlay"));
  ASSERT_NE(victory, nullptr);
  ASSERT_TRUE(victory->isVisible());
  EXPECT_EQ(victory->geometry(), view.rect());
  EXPECT_EQ(victory->findChild<QLabel*>(QStringLiteral("arena-victory-gold"))->text(), QStringLiteral("+9 gold"));
  EXPECT_EQ(victory->findChild<QLabel*>(QStringLiteral("arena-victory-experience"))->text(), QStringLiteral("+0 XP"));
  victory->findChild<QPushButton*>(QStringLiteral("arena-victory-continue"))->click();
  EXPECT_FALSE(victory->isVisible());
  EXPECT_EQ(saves, 1);
  EXPECT_FALSE(panel->isVisible()) << "the win is not told twice";
  ASSERT_TRUE(quest->isVisible());
  EXPECT_EQ(quest->geometry(), view.rect());
  EXPECT_EQ(quest->findChild<QLabel*>(QStringLiteral("quest-complete-title"))->text(),
            QStringLiteral("Rats in the Moss"));
  EXPECT_EQ(quest->findChild<QLabel*>(QStringLiteral("quest-complete-experience"))->text(), QStringLiteral("+25 XP"));
  EXPECT_EQ(saves, 1);  // the quest card shown, not yet acknowledged
  quest->findChild<QPushButton*>(QStringLiteral("quest-complete-continue"))->click();
  EXPECT_FALSE(quest->isVisible());
  EXPECT_EQ(saves, 2);
  EXPECT_FALSE(panel->isVisible());

  // A level that opens spells: each waits for its OK, which the save keeps.
  sim::HeadlessActor* hero = view.soloWorld()->world().actorState(kLocalActorId);
  ASSERT_NE(hero, nullptr);
  const auto [gained, opened] = experienceThatOpensASpell(*hero);
  ASSERT_FALSE(opened.empty());
  hero->experience += gained;
  view.worldRoot()->bridge().applyEvents(
      {sim::ExperienceGrantedEvent{.actorId = "local", .baseExperience = gained, .gainedExperience = gained}});
  ASSERT_TRUE(panel->isVisible());
  EXPECT_EQ(title->text(), QStringLiteral("New Spell Unlocked!"));
  std::vector<std::int64_t> celebrated;
  start->spellCelebrated = [&](std::int64_t id) { celebrated.push_back(id); };
  while (panel->isVisible()) ok->click();
  EXPECT_EQ(celebrated, opened);
  EXPECT_EQ(saves, 2 + static_cast<int>(opened.size()));
}

TEST(GameView, ANoticeLeftUpInAnotherWorldIsNotShownInTheNext) {
  // What a world left told and never acknowledged: its hero's class, a
  // spell, a stone and a travel under way.
  const std::vector<const sim::SpellDef*> spells = sim::Spells::all();
  ASSERT_FALSE(spells.empty());
  classUnlockState().show(sim::HunterClass::archer);
  spellUnlockState().enqueue(*spells.front());
  teleportStoneUnlockState().show("A stone of another world");
  travelState().begin("Elsewhere");

  GameView view(dataFolder(), [] {});
  view.resize(1280, 720);
  view.show();
  view.setSoloStart(std::make_shared<SoloStart>());
  view.boot();
  waitForBoot(view);
  ASSERT_TRUE(view.booted()) << view.bootText().toStdString();
  auto* panel = view.findChild<QWidget*>(QStringLiteral("game-acknowledgement"));
  auto* title = view.findChild<QLabel*>(QStringLiteral("game-acknowledgement-title"));
  ASSERT_TRUE(panel && title);
  EXPECT_FALSE(panel->isVisible()) << title->text().toStdString();
  EXPECT_FALSE(classUnlockState().pendingClass().has_value());
  EXPECT_EQ(spellUnlockState().pending(), nullptr);
  EXPECT_FALSE(teleportStoneUnlockState().stoneName().has_value());
  EXPECT_FALSE(travelState().active());

  // A stone found in this world is told as ever.
  const std::vector<sim::TeleportStone>& stones = sim::TeleportStoneCatalog::all();
  ASSERT_FALSE(stones.empty());
  view.worldRoot()->bridge().applyEvents({sim::TeleportStoneDiscoveredEvent{.actorId = "local", .stoneId = stones[0].id}});
  ASSERT_TRUE(panel->isVisible());
  EXPECT_EQ(title->text(), QStringLiteral("Warp point unlocked!"));
}

// The reward card thanks the one the quest was handed in to: Ratatosk for his
// boars, Sigrid for the squirrel's news carried to her, Dezodu for his own
// work and for a quest the catalog does not know; in the player's language too.
TEST(GameView, TheQuestRewardCardNamesTheOneTheQuestWasHandedInTo) {
  GameView view(dataFolder(), [] {});
  view.resize(1280, 720);
  view.show();
  view.setSoloStart(std::make_shared<SoloStart>());
  view.boot();
  waitForBoot(view);
  ASSERT_TRUE(view.booted()) << view.bootText().toStdString();
  auto* quest = view.findChild<QWidget*>(QStringLiteral("quest-complete-overlay"));
  ASSERT_NE(quest, nullptr);
  auto* receiver = quest->findChild<QLabel*>(QStringLiteral("quest-complete-receiver"));
  auto* next = quest->findChild<QPushButton*>(QStringLiteral("quest-complete-continue"));
  ASSERT_TRUE(receiver && next);
  const auto readAsset = [](const std::string& path) {
    std::ifstream in(std::filesystem::path(dataFolder()) / path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  struct English {
    ~English() { L10n::install(QStringLiteral("en"), {}); }
  } english;
  struct Case {
    const char* questId;
    const char* language;
    QString text;
  };
  const std::vector<Case> cases = {
      {"qm_ratatosk_hornbacks_tusk", "en", QStringLiteral("Ratatosk acknowledges your work.")},
      {"qm_ratatosk_gossip_of_the_roots", "en", QStringLiteral("Ratatosk acknowledges your work.")},
      {"qm_ratatosk_tell_the_volva", "en", QStringLiteral("Sigrid acknowledges your work.")},
      {"rat_trouble", "en", QStringLiteral("Dezodu acknowledges your work.")},
      {"no_such_quest", "en", QStringLiteral("Dezodu acknowledges your work.")},
      {"qm_ratatosk_hornbacks_tusk", "de", QStringLiteral("Ratatosk w\u00fcrdigt deine Arbeit.")},
  };
  for (const Case& c : cases) {
    L10n::install(QString::fromLatin1(c.language),
                  std::string(c.language) == "en" ? L10nTable{} : GameLocale::loadTable(readAsset, c.language));
    view.worldRoot()->bridge().applyEvents(
        {sim::QuestRewardEvent{.actorId = "local", .questId = c.questId, .gainedExperience = 25}});
    ASSERT_TRUE(quest->isVisible()) << c.questId;
    EXPECT_EQ(receiver->text(), c.text) << c.questId << " in " << c.language;
    next->click();
    EXPECT_FALSE(quest->isVisible()) << c.questId;
  }
}

// New spells are a celebration that any key puts away, all of them at once,
// and the key still acts in the game; a finished quest waits for its Continue.
TEST(GameView, AnyKeyPutsAwayASpellCelebrationAndTheKeyStillActs) {
  GameView view(dataFolder(), [] {});
  view.resize(1280, 720);
  view.show();
  auto start = std::make_shared<SoloStart>();
  std::vector<std::int64_t> celebrated;
  start->spellCelebrated = [&](std::int64_t id) { celebrated.push_back(id); };
  view.setSoloStart(start);
  view.boot();
  waitForBoot(view);
  ASSERT_TRUE(view.booted()) << view.bootText().toStdString();
  auto* panel = view.findChild<QWidget*>(QStringLiteral("game-acknowledgement"));
  auto* title = view.findChild<QLabel*>(QStringLiteral("game-acknowledgement-title"));
  // The world's widget comes with the boot's last stage, a frame after the
  // world itself.
  QWidget* world = nullptr;
  ASSERT_TRUE(testsupport::waitFor([&] { return (world = view.findChild<QWidget*>(QStringLiteral("game-widget"))); }));
  ASSERT_TRUE(panel && title);
  world->setFocus();
  const auto press = [&](Qt::Key key) {
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : world;
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &up);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  };
  auto* quest = view.findChild<QWidget*>(QStringLiteral("quest-complete-overlay"));
  ASSERT_NE(quest, nullptr);
  view.worldRoot()->bridge().applyEvents(
      {sim::QuestRewardEvent{.actorId = "local", .questId = "rat_trouble", .gainedExperience = 25}});
  ASSERT_TRUE(quest->isVisible());
  press(Qt::Key_Left);
  EXPECT_TRUE(quest->isVisible()) << "a finished quest waits for its Continue";
  quest->findChild<QPushButton*>(QStringLiteral("quest-complete-continue"))->click();
  ASSERT_FALSE(quest->isVisible());

  sim::HeadlessActor* hero = view.soloWorld()->world().actorState(kLocalActorId);
  ASSERT_NE(hero, nullptr);
  const auto [gained, opened] = experienceThatOpensASpell(*hero);
  ASSERT_FALSE(opened.empty());
  hero->experience += gained;
  view.worldRoot()->bridge().applyEvents(
      {sim::ExperienceGrantedEvent{.actorId = "local", .baseExperience = gained, .gainedExperience = gained}});
  ASSERT_TRUE(panel->isVisible());
  ASSERT_EQ(title->text(), QStringLiteral("New Spell Unlocked!"));
  world->setFocus();
  press(Qt::Key_I);
  EXPECT_EQ(celebrated, opened) << "one key puts away every spell waiting";
  EXPECT_FALSE(panel->isVisible());
  EXPECT_TRUE(view.inventoryOverlay()->isScreenOpen()) << "the key still opened the bag";
}

// A booted solo world root on the start floor, driven without a display.
struct SoloRoot {
  std::shared_ptr<SoloWorld> solo = std::make_shared<SoloWorld>(dataFolder());
  std::shared_ptr<GameWorldRoot> root;
  SoloRoot() {
    solo->enterStartFloor();
    root = std::make_shared<GameWorldRoot>(solo, WorldRootHooks{});
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) root->update(1.0 / 60);
  }
};

TEST(GameWorldRoot, AClickWalksTheHeroThereOneValidatedStepAtATime) {
  SoloRoot s;
  const sim::HeadlessActor* hero = s.solo->hero();
  const std::int64_t x0 = hero->tileX();
  const std::int64_t y0 = hero->tileY();
  // Find a walkable tile a few steps away.
  std::optional<sim::TileXY> goal;
  for (std::int64_t d = 4; d >= 2 && !goal; --d) {
    for (auto [dx, dy] : {std::pair{d, 0L}, {-d, 0}, {0, d}, {0, -d}}) {
      if (s.solo->world().canWalkTile(hero->floorId, x0 + dx, y0 + dy)) {
        goal = sim::TileXY{x0 + dx, y0 + dy};
        break;
      }
    }
  }
  ASSERT_TRUE(goal.has_value());
  ASSERT_TRUE(s.root->walkTo(goal->x, goal->y));
  EXPECT_TRUE(s.root->walkingRoute());
  s.frames(240);
  EXPECT_EQ(hero->tileX(), goal->x);
  EXPECT_EQ(hero->tileY(), goal->y);
  EXPECT_FALSE(s.root->walkingRoute());
  // A click on a tile no path reaches starts nothing.
  EXPECT_FALSE(s.root->walkTo(-50, -50));
}

TEST(GameWorldRoot, ATapOnTheWorldStartsARouteToTheTappedTile) {
  SoloRoot s;
  const sim::HeadlessActor* hero = s.solo->hero();
  const auto target =
      engine::Vector2((static_cast<double>(hero->tileX()) + 2.5) * 16, (static_cast<double>(hero->tileY()) + 0.5) * 16);
  if (!s.solo->world().canWalkTile(hero->floorId, hero->tileX() + 2, hero->tileY()))
    GTEST_SKIP() << "start tile boxed in";
  s.root->tapWorld(target);
  ASSERT_TRUE(s.root->walkingRoute());
  EXPECT_EQ(s.root->routePath().back(), (sim::TileXY{hero->tileX() + 2, hero->tileY()}));
}

// A step the world refuses for coming before the last one could end never
// moved the hero: the drawn hero glides on to the world's tile, not cut short.
TEST(GameWorldRoot, AStepRefusedForComingEarlyLeavesTheHeroGlidingToTheWorldsTile) {
  std::vector<std::string> reasons;
  SoloRoot s;
  s.root->bridge().on<sim::MoveRejectedEvent>([&reasons](const sim::MoveRejectedEvent& e) {
    reasons.push_back(e.reason);
  });
  const sim::HeadlessActor* hero = s.solo->hero();
  int dx = 0;
  int dy = 0;
  for (const auto& [x, y] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
    if (s.root->step(x, y)) {
      dx = x;
      dy = y;
      break;
    }
  }
  ASSERT_TRUE(dx != 0 || dy != 0);
  reasons.clear();
  const std::int64_t tileX = hero->tileX();
  const std::int64_t tileY = hero->tileY();
  s.frames(2);
  const engine::Vector2 drawn = s.root->heroDrawnPosition();
  ASSERT_GT(std::abs(drawn.x - hero->x) + std::abs(drawn.y - hero->y), 1.0);
  // At once again, back the way it came: too early for the world, refused.
  EXPECT_FALSE(s.root->step(-dx, -dy));
  ASSERT_EQ(reasons, std::vector<std::string>{"step_cooldown"});
  EXPECT_EQ(hero->tileX(), tileX);
  EXPECT_EQ(hero->tileY(), tileY);
  EXPECT_EQ(s.root->heroDrawnPosition().x, drawn.x);
  EXPECT_EQ(s.root->heroDrawnPosition().y, drawn.y);
  s.frames(30);
  EXPECT_EQ(s.root->heroDrawnPosition().x, hero->x);
  EXPECT_EQ(s.root->heroDrawnPosition().y, hero->y);
}

TEST(GameWorldRoot, SteppingOntoAStairChangesTheFloorTheClientShows) {
  SoloRoot s;
  const sim::HeadlessActor* hero = s.solo->hero();
  const sim::HeadlessFloorEntry* floor = s.solo->floor(hero->floorId);
  ASSERT_NE(floor, nullptr);
  // Walk to the nearest stair the way a click does.
  std::optional<sim::HeadlessStairLink> target;
  for (const sim::HeadlessStairLink& link : floor->stairs) {
    if (s.solo->floor(link.toFloor) != nullptr && s.root->walkTo(link.x, link.y)) {
      target = link;
      break;
    }
  }
  ASSERT_TRUE(target.has_value());
  const std::int64_t from = hero->floorId;
  for (int frame = 0; frame < 60 * 60 && s.root->floorId() == from; ++frame) s.root->update(1.0 / 60);
  EXPECT_EQ(s.root->floorId(), target->toFloor);
  EXPECT_EQ(hero->floorId, target->toFloor);
  EXPECT_EQ(s.root->heroDrawnPosition().x, hero->x);
}

// A stair taken down, up and down again takes the hero each time, from
// whichever side the hero steps onto it.
TEST(GameWorldRoot, AStairTakesTheHeroDownUpAndDownAgain) {
  SoloRoot s;
  // Placed anew, the hero is a new record of the world: it is looked up each
  // time, never held across a placing (the old one is freed).
  const auto hero = [&s] { return s.solo->hero(); };
  const std::int64_t home = hero()->floorId;
  const sim::HeadlessFloorEntry* floor = s.solo->floor(home);
  ASSERT_NE(floor, nullptr);
  // A plain stair down whose far end leads back here.
  std::optional<sim::HeadlessStairLink> down;
  std::optional<sim::HeadlessStairLink> back;
  for (const sim::HeadlessStairLink& link : floor->stairs) {
    if (link.opensInstance || link.isTeleport() || link.dir != "down") continue;
    const sim::HeadlessFloorEntry* far = s.solo->floor(link.toFloor);
    const sim::HeadlessStairLink* up = far != nullptr ? far->stairAt(link.toX, link.toY) : nullptr;
    if (up != nullptr && up->toFloor == home && up->toX == link.x && up->toY == link.y) {
      down = link;
      back = *up;
      break;
    }
  }
  ASSERT_TRUE(down.has_value());
  const auto stepOnto = [&](const sim::HeadlessStairLink& stair, std::int64_t floorId) {
    // One step onto the stair from the tile the hero stands on beside it.
    const std::int64_t dx = stair.x - hero()->tileX();
    const std::int64_t dy = stair.y - hero()->tileY();
    EXPECT_LE(std::max(std::abs(dx), std::abs(dy)), 1) << "the hero does not stand beside the stair";
    bool stepped = false;
    for (int frame = 0; frame < 120 && !stepped; ++frame) {
      stepped = s.root->step(static_cast<int>(dx), static_cast<int>(dy));
      if (!stepped) s.root->update(1.0 / 60);
    }
    EXPECT_TRUE(stepped);
    for (int frame = 0; frame < 60 * 10 && s.root->floorId() == floorId; ++frame) s.root->update(1.0 / 60);
    s.frames(120);
  };
  // Down from the north, then up, then down again from the south.
  s.root->placeHero(home, down->x, down->y - 1);
  stepOnto(*down, home);
  ASSERT_EQ(hero()->floorId, down->toFloor);
  stepOnto(*back, down->toFloor);
  ASSERT_EQ(hero()->floorId, home);
  stepOnto(*down, home);
  EXPECT_EQ(hero()->floorId, down->toFloor);
  EXPECT_EQ(s.root->floorId(), down->toFloor);
  // A fresh hero in the same program, after the other one travelled, takes
  // the same stair from the south.
  SoloRoot fresh;
  const auto other = [&fresh] { return fresh.solo->hero(); };
  fresh.root->placeHero(home, down->x, down->y + 1);
  const std::int64_t dy = down->y - other()->tileY();
  bool stepped = false;
  for (int frame = 0; frame < 120 && !stepped; ++frame) {
    stepped = fresh.root->step(0, static_cast<int>(dy));
    if (!stepped) fresh.root->update(1.0 / 60);
  }
  ASSERT_TRUE(stepped);
  for (int frame = 0; frame < 60 * 10 && fresh.root->floorId() == home; ++frame) fresh.root->update(1.0 / 60);
  EXPECT_EQ(other()->floorId, down->toFloor);
  EXPECT_EQ(fresh.root->floorId(), down->toFloor);
}

// The key that walked the hero onto a stair, still held as the hero arrives,
// walks nowhere until the travel's veil is gone: it used to walk the hero
// from the landing straight back onto the stair it came by.
TEST(GameWorldRoot, AKeyHeldThroughAStairWalksNoFurtherWhileTheTravelIsVeiled) {
  SoloRoot s;
  const sim::HeadlessActor* hero = s.solo->hero();
  const std::int64_t home = hero->floorId;
  const sim::HeadlessFloorEntry* floor = s.solo->floor(home);
  ASSERT_NE(floor, nullptr);
  std::optional<sim::HeadlessStairLink> down;
  for (const sim::HeadlessStairLink& link : floor->stairs) {
    if (link.opensInstance || link.isTeleport() || link.dir != "down" || s.solo->floor(link.toFloor) == nullptr) continue;
    if (!s.solo->world().canWalkTile(home, link.x, link.y - 1)) continue;
    down = link;
    break;
  }
  ASSERT_TRUE(down.has_value());
  s.root->placeHero(home, down->x, down->y - 1);
  engine::KeySet held{engine::LogicalKey::arrowDown};
  s.root->setHeldKeys(&held);
  int frame = 0;
  for (; frame < 60 * 5 && hero->floorId == home; ++frame) s.root->update(1.0 / 60);
  ASSERT_EQ(hero->floorId, down->toFloor) << "the held key never took the stair";
  const std::int64_t landedX = hero->tileX();
  const std::int64_t landedY = hero->tileY();
  // Still held for a moment shorter than the veil.
  for (int i = 0; i < 12; ++i) s.root->update(1.0 / 60);
  s.root->setHeldKeys(nullptr);
  s.frames(120);
  EXPECT_EQ(hero->floorId, down->toFloor) << "the held key took the hero back up";
  EXPECT_EQ(hero->tileX(), landedX);
  EXPECT_EQ(hero->tileY(), landedY);
}

// A stair whose far end lands the hero on the side it walks towards: the
// key that took the stair, held on for seconds, walks the hero nowhere near
// the stair it arrived by; let go and pressed again, it takes that stair.
TEST(GameWorldRoot, AKeyHeldOnAfterAStairDoesNotWalkTheHeroBackOntoTheStairItCameBy) {
  SoloRoot s;
  const sim::HeadlessActor* hero = s.solo->hero();
  // A plain stair down whose landing lies on the side the hero walks
  // towards: stepping south onto it lands the hero north of the far stair.
  std::optional<sim::HeadlessStairLink> down;
  std::int64_t home = 0;
  for (const std::int64_t floorId : {std::int64_t{101}, hero->floorId}) {
    const sim::HeadlessFloorEntry* floor = s.solo->floor(floorId);
    if (floor == nullptr) continue;
    for (const sim::HeadlessStairLink& link : floor->stairs) {
      if (link.opensInstance || link.isTeleport() || s.solo->floor(link.toFloor) == nullptr) continue;
      const sim::HeadlessStairLink* back = s.solo->floor(link.toFloor)->stairAt(link.toX, link.toY);
      if (back == nullptr || back->toFloor != floorId || !s.solo->world().canWalkTile(floorId, link.x, link.y - 1)) {
        continue;
      }
      if (sim::stairArrivalSide(link.dir == "up", back->facing, link.facing) != sim::StairFacing::north) continue;
      down = link;
      home = floorId;
      break;
    }
    if (down) break;
  }
  ASSERT_TRUE(down.has_value()) << "no stair lands the hero north of its far end";
  s.root->placeHero(home, down->x, down->y - 1);
  engine::KeySet held{engine::LogicalKey::keyS};
  s.root->setHeldKeys(&held);
  for (int frame = 0; frame < 60 * 5 && hero->floorId == home; ++frame) s.root->update(1.0 / 60);
  ASSERT_EQ(hero->floorId, down->toFloor) << "the held key never took the stair";
  ASSERT_EQ(hero->tileX(), down->toX);
  ASSERT_EQ(hero->tileY(), down->toY - 1) << "the hero did not land north of the far stair";
  // Held on well past the veil.
  for (int frame = 0; frame < 60 * 3; ++frame) s.root->update(1.0 / 60);
  EXPECT_EQ(hero->floorId, down->toFloor) << "the held key took the hero back by the stair it came by";
  EXPECT_EQ(s.root->floorId(), down->toFloor);
  // Let go and pressed again, the key is the player's new wish: the stair takes the hero back.
  s.root->setHeldKeys(nullptr);
  s.frames(2);
  s.root->setHeldKeys(&held);
  for (int frame = 0; frame < 60 * 5 && hero->floorId != home; ++frame) s.root->update(1.0 / 60);
  s.root->setHeldKeys(nullptr);
  EXPECT_EQ(hero->floorId, home) << "a fresh press of the key did not take the stair";
}

// A click beyond a stair walks round it: stepping onto a stair the route
// does not end on would take the hero off the floor.
TEST(GameWorldRoot, AClickRouteWalksRoundAStairItDoesNotEndOn) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  const std::int64_t floorId = solo->hero()->floorId;
  const sim::HeadlessFloorEntry* floor = solo->floor(floorId);
  ASSERT_NE(floor, nullptr);
  const auto open = [&](std::int64_t x, std::int64_t y) {
    return solo->world().canWalkTile(floorId, x, y) && floor->stairAt(x, y) == nullptr;
  };
  // A stair with open ground west, east and along the row above.
  std::optional<sim::HeadlessStairLink> stair;
  for (const sim::HeadlessStairLink& s : floor->stairs) {
    if (open(s.x - 1, s.y) && open(s.x + 1, s.y) && open(s.x - 1, s.y - 1) && open(s.x, s.y - 1) &&
        open(s.x + 1, s.y - 1)) {
      stair = s;
      break;
    }
  }
  ASSERT_TRUE(stair.has_value()) << "no stair of the start floor stands in the open";
  solo->enter(floorId, stair->x - 1, stair->y);
  auto root = std::make_shared<GameWorldRoot>(solo, WorldRootHooks{});
  root->update(1.0 / 60);
  ASSERT_TRUE(root->walkTo(stair->x + 1, stair->y));
  for (const sim::TileXY& t : root->routePath()) {
    EXPECT_FALSE(t.x == stair->x && t.y == stair->y) << "the route crosses the stair";
  }
  for (int frame = 0; frame < 60 * 10 && root->walkingRoute(); ++frame) root->update(1.0 / 60);
  const sim::HeadlessActor* hero = solo->hero();
  EXPECT_EQ(hero->floorId, floorId);
  EXPECT_EQ(hero->tileX(), stair->x + 1);
  EXPECT_EQ(hero->tileY(), stair->y);
}

// Inside a house the tile slantwise from its shut door is one step from it
// as a search counts, but a door opens only to a straight step: a click
// outside from there left the hero standing in the house for good.
TEST(GameWorldRoot, AClickRouteOutOfAHouseFromBesideItsDoorGoesByTheDoorstep) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  const std::int64_t floorId = sim::kCityFloorId;
  const sim::HeadlessFloorEntry* city = solo->floor(floorId);
  ASSERT_TRUE(city != nullptr && !city->stairs.empty());
  solo->enter(floorId, city->stairs.front().x, city->stairs.front().y - 1);
  auto root = std::make_shared<GameWorldRoot>(solo, WorldRootHooks{});
  root->update(1.0 / 60);
  ASSERT_EQ(root->floorId(), floorId);
  const MapLayer* layer = root->pathFinder().layer();
  ASSERT_NE(layer, nullptr);
  const auto open = [&](std::int64_t x, std::int64_t y) { return solo->world().canWalkTile(floorId, x, y); };
  // A shut door in a wall running east and west, the house above it, the
  // street below: stand up and to one side of it, where the wall is below.
  struct Corner {
    sim::TileXY start, goal;
  };
  std::optional<Corner> corner;
  for (std::int64_t y = 1; y + 2 < layer->height() && !corner; ++y) {
    for (std::int64_t x = 1; x + 1 < layer->width() && !corner; ++x) {
      if (!layer->isClosedDoorAt(x, y) || !open(x, y - 1) || !open(x, y + 1) || !open(x, y + 2)) continue;
      for (const std::int64_t side : {-1, 1}) {
        if (open(x + side, y - 1) && !open(x + side, y) && !layer->isClosedDoorAt(x + side, y)) {
          corner = Corner{.start = {x + side, y - 1}, .goal = {x, y + 2}};
          break;
        }
      }
    }
  }
  ASSERT_TRUE(corner.has_value()) << "no shut door of the city has a house corner beside it";
  root->placeHero(floorId, corner->start.x, corner->start.y);
  root->update(1.0 / 60);
  ASSERT_TRUE(root->walkTo(corner->goal.x, corner->goal.y));
  for (int frame = 0; frame < 60 * 10 && root->walkingRoute(); ++frame) root->update(1.0 / 60);
  const sim::HeadlessActor* hero = solo->hero();
  EXPECT_EQ(hero->floorId, floorId);
  EXPECT_EQ(hero->tileX(), corner->goal.x);
  EXPECT_EQ(hero->tileY(), corner->goal.y);
  EXPECT_FALSE(root->walkingRoute());
}

// A click of the mouse on a stair someone stands on for a moment still takes
// the hero up it: the walk waits beside the stair for it to be free rather
// than ending there. A click on an ordinary tile someone stands on ends the
// walk beside it at once, so a body on a goal never holds the hero still.
// The body is the hero's own summon: a click on a foe is a click to fight it.
TEST(GameView, AClickedStairABodyHoldsForAMomentIsTakenAndAnOrdinaryHeldTileIsNotWaitedFor) {
  GameView view(dataFolder(), [] {});
  view.resize(1280, 720);
  view.show();
  view.boot();
  waitForBoot(view);
  ASSERT_TRUE(view.booted()) << view.bootText().toStdString();
  engine::GameWidget* widget = nullptr;
  ASSERT_TRUE(
      testsupport::waitFor([&] { return (widget = view.findChild<engine::GameWidget*>(QStringLiteral("game-widget"))); }));
  GameWorldRoot& root = *view.worldRoot();
  sim::HeadlessDungeonState& world = view.soloWorld()->world();
  const sim::HeadlessActor* hero = view.soloWorld()->hero();
  ASSERT_NE(hero, nullptr);
  const std::int64_t floorId = hero->floorId;
  const sim::HeadlessFloorEntry* floor = view.soloWorld()->floor(floorId);
  ASSERT_NE(floor, nullptr);
  // A tile three steps straight from the goal, the way there open.
  const auto approachTo = [&](sim::TileXY goal) -> std::optional<sim::TileXY> {
    for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
      bool open = true;
      for (int k = 1; k <= 3; ++k) {
        open = open && world._isStaticWalkable(floorId, goal.x + dx * k, goal.y + dy * k) &&
               floor->stairAt(goal.x + dx * k, goal.y + dy * k) == nullptr;
      }
      if (open) return sim::TileXY{goal.x + dx * 3, goal.y + dy * 3};
    }
    return std::nullopt;
  };
  std::int64_t nextRat = 900101;
  // A rat of the hero's own, held where it stands on the goal.
  const auto ratOn = [&](sim::TileXY goal) {
    sim::HeadlessMonsterSnapshot rat;
    rat.disposition.ownerActorId = hero->id;
    rat.disposition.summonId = "creature_1128";
    rat.entityId = nextRat;
    rat.creatureId = rat.spriteId = 1128;
    rat.floorId = floorId;
    rat.x = static_cast<double>(goal.x) * 16;
    rat.y = static_cast<double>(goal.y) * 16;
    rat.hp = rat.maxHp = 20;
    rat.alive = true;
    rat.name = "Moss Rat";
    (void)world.spawnMonster(std::move(rat));
    world.monster(nextRat)->stunRemainingSeconds = 600;
    return nextRat++;
  };
  const auto clickTile = [&](sim::TileXY tile) {
    const engine::Vector2 middle(static_cast<double>(tile.x) * 16 + 8, static_cast<double>(tile.y) * 16 + 8);
    const engine::Vector2 screen =
        root.camera().viewfinder().transform().localToGlobal(middle) + root.camera().viewport().position();
    const std::optional<engine::Vector2> back = root.worldPointAtScreen(screen);
    ASSERT_TRUE(back.has_value()) << "nothing of the HUD lies over the tile";
    ASSERT_EQ(static_cast<std::int64_t>(std::floor(back->x / 16)), tile.x);
    ASSERT_EQ(static_cast<std::int64_t>(std::floor(back->y / 16)), tile.y);
    const QPointF at(screen.x, screen.y);
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
  };
  const auto placeAt = [&](sim::TileXY tile) {
    root.placeHero(floorId, tile.x, tile.y);
    // The camera settles on the hero before the click is aimed.
    ASSERT_TRUE(testsupport::waitFor([&] { return hero->tileX() == tile.x && hero->tileY() == tile.y; }));
    (void)testsupport::waitFor([] { return false; }, 300);
  };

  // An ordinary tile with the rat on it: the walk ends beside it.
  std::optional<sim::TileXY> ordinary;
  std::optional<sim::TileXY> ordinaryFrom;
  for (std::int64_t dy = -12; dy <= 12 && !ordinary; ++dy) {
    for (std::int64_t dx = -12; dx <= 12 && !ordinary; ++dx) {
      const sim::TileXY goal{hero->tileX() + dx, hero->tileY() + dy};
      if (floor->stairAt(goal.x, goal.y) != nullptr || !world.canWalkTile(floorId, goal.x, goal.y)) continue;
      if (const auto from = approachTo(goal)) {
        ordinary = goal;
        ordinaryFrom = from;
      }
    }
  }
  ASSERT_TRUE(ordinary.has_value());
  placeAt(*ordinaryFrom);
  const std::int64_t guard = ratOn(*ordinary);
  // Clicked once the view shows it, as a player sees what is clicked.
  (void)testsupport::waitFor([] { return false; }, 300);
  clickTile(*ordinary);
  ASSERT_TRUE(testsupport::waitFor([&] { return !root.walkingRoute(); }, 4000)) << "the walk waited on a held tile";
  EXPECT_LE(sim::tileChebyshev(hero->tileX(), hero->tileY(), ordinary->x, ordinary->y), 1) << "it ended beside it";
  EXPECT_EQ(world.monster(guard)->tileX(), ordinary->x) << "the rat held the tile throughout";

  // A stair with the rat on it: the walk waits beside it, then takes it.
  std::optional<sim::HeadlessStairLink> stair;
  std::optional<sim::TileXY> stairFrom;
  for (const sim::HeadlessStairLink& link : floor->stairs) {
    if (stair || view.soloWorld()->floor(link.toFloor) == nullptr || link.opensInstance) continue;
    if (const auto from = approachTo({link.x, link.y})) {
      stair = link;
      stairFrom = from;
    }
  }
  ASSERT_TRUE(stair.has_value());
  placeAt(*stairFrom);
  const std::int64_t sitter = ratOn({stair->x, stair->y});
  (void)testsupport::waitFor([] { return false; }, 300);
  clickTile({stair->x, stair->y});
  (void)testsupport::waitFor([] { return false; }, 1500);
  ASSERT_EQ(root.floorId(), floorId) << "the stair was held";
  EXPECT_TRUE(root.walkingRoute()) << "the walk waits for the stair instead of ending beside it";
  EXPECT_LE(sim::tileChebyshev(hero->tileX(), hero->tileY(), stair->x, stair->y), 1);
  // The rat steps off the far side of the stair.
  bool off = false;
  for (const auto& [dx, dy] : {std::pair{1, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
    if (!off && sim::tileChebyshev(stair->x + dx, stair->y + dy, hero->tileX(), hero->tileY()) > 1) {
      off = world.tryMoveMonsterToTile(sitter, stair->x + dx, stair->y + dy);
    }
  }
  ASSERT_TRUE(off);
  EXPECT_TRUE(testsupport::waitFor([&] { return root.floorId() == stair->toFloor; }, 8000))
      << "hero at " << hero->tileX() << "," << hero->tileY();
}

// The creatures of a floor left behind are parked in the world, not on the
// stage: the client shows the viewed floor's monsters only, built again from
// the world's when the floor is shown, so a monster that died while the hero
// was away is not shown again and one dying as it left does not linger.
TEST(GameWorldRoot, AFloorShownAgainShowsItsLivingMonstersOnly) {
  SoloRoot s;
  const sim::HeadlessActor* hero = s.solo->hero();
  const std::int64_t home = hero->floorId;
  const sim::TileXY at{hero->tileX(), hero->tileY()};
  const sim::HeadlessFloorEntry* floor = s.solo->floor(home);
  ASSERT_NE(floor, nullptr);
  std::optional<std::int64_t> away;
  for (const sim::HeadlessStairLink& link : floor->stairs) {
    if (link.toFloor != home && s.solo->floor(link.toFloor) != nullptr) away = link.toFloor;
  }
  ASSERT_TRUE(away);
  sim::HeadlessDungeonState& world = s.solo->world();
  const auto spawn = [&](std::int64_t id) {
    sim::HeadlessMonsterSnapshot m;
    m.entityId = id;
    m.creatureId = m.spriteId = 1128;
    m.floorId = home;
    m.x = static_cast<double>(at.x + 3) * 16;
    m.y = static_cast<double>(at.y) * 16;
    m.hp = m.maxHp = 20;
    m.alive = true;
    m.name = "Moss Rat";
    (void)world.spawnMonster(std::move(m));
  };
  for (const std::int64_t id : {900001, 900002, 900003}) spawn(id);
  s.frames(1);
  CreatureManager& shown = s.root->population().creatures();
  for (const std::int64_t id : {900001, 900002, 900003}) ASSERT_NE(shown.find(id), nullptr) << id;
  // One starts dying as the hero leaves.
  world.monster(900003)->alive = false;
  shown.markKilled(900003);

  s.root->placeHero(*away, s.solo->floor(*away)->stairs.front().x, s.solo->floor(*away)->stairs.front().y);
  s.frames(2);
  for (const std::int64_t id : {900001, 900002, 900003}) EXPECT_EQ(shown.find(id), nullptr) << id;
  // While the hero is away one of them dies.
  world.monster(900002)->alive = false;
  world.monster(900002)->hp = 0;

  s.root->placeHero(home, at.x, at.y);
  s.frames(2);
  EXPECT_NE(shown.find(900001), nullptr);
  EXPECT_EQ(shown.find(900002), nullptr);
  EXPECT_EQ(shown.find(900003), nullptr);
}

TEST(GameWorldRoot, AStepBesideAWaystoneNotYetFoundMarksItFound) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  const sim::TeleportStone* stone = sim::TeleportStoneCatalog::byId("stone_100_106_104");
  ASSERT_NE(stone, nullptr);
  // Two tiles from the stone, with a walkable tile between.
  std::optional<std::pair<sim::TileXY, sim::TileXY>> approach;
  for (auto [dx, dy] : {std::pair{-2, 0}, {2, 0}, {0, -2}, {0, 3}, {-2, 1}, {2, 1}}) {
    const sim::TileXY from{stone->x + dx, stone->y + dy};
    const sim::TileXY to{from.x - (dx > 0 ? 1 : dx < 0 ? -1 : 0), from.y - (dy > 1 ? 1 : dy < 0 ? -1 : 0)};
    if (solo->world().canWalkTile(stone->floorId, from.x, from.y) &&
        solo->world().canWalkTile(stone->floorId, to.x, to.y)) {
      approach = std::pair{from, to};
      break;
    }
  }
  ASSERT_TRUE(approach.has_value());
  solo->enter(stone->floorId, approach->first.x, approach->first.y);
  auto root = std::make_shared<GameWorldRoot>(solo, WorldRootHooks{});
  const sim::HeadlessActor* hero = solo->hero();
  const auto found = [&] {
    return std::find(hero->discoveredTeleportStoneIds.begin(), hero->discoveredTeleportStoneIds.end(), stone->id) !=
           hero->discoveredTeleportStoneIds.end();
  };
  ASSERT_FALSE(found());
  ASSERT_TRUE(root->step(static_cast<int>(approach->second.x - approach->first.x),
                         static_cast<int>(approach->second.y - approach->first.y)));
  EXPECT_TRUE(found());
}

// The ward's portal to the Mossy Crypt and the walkable tile beside it that
// the hero starts from.
struct CryptDoor {
  const sim::HeadlessStairLink* portal = nullptr;
  sim::TileXY beside{};
  [[nodiscard]] int dx() const { return static_cast<int>(portal->x - beside.x); }
  [[nodiscard]] int dy() const { return static_cast<int>(portal->y - beside.y); }
};

// Puts the hero beside the crypt's portal; at level 12 when `levelled`, past
// the portal's level gate. None when the ward has no such portal.
std::optional<CryptDoor> standBesideTheCrypt(SoloWorld& solo, bool levelled) {
  const sim::HeadlessFloorEntry* ward = solo.floor(101);
  if (ward == nullptr) return std::nullopt;
  CryptDoor door;
  for (const sim::HeadlessStairLink& s : ward->stairs) {
    if (s.opensInstance && *s.opensInstance == "mossy_crypt") door.portal = &s;
  }
  if (door.portal == nullptr) return std::nullopt;
  std::optional<sim::TileXY> beside;
  for (auto [dx, dy] : {std::pair{0, -1}, {-1, 0}, {1, 0}, {0, 1}}) {
    if (solo.world().canWalkTile(101, door.portal->x + dx, door.portal->y + dy))
      beside = sim::TileXY{door.portal->x + dx, door.portal->y + dy};
  }
  if (!beside) return std::nullopt;
  door.beside = *beside;
  solo.enter(101, beside->x, beside->y);
  if (levelled) solo.world().actorState(kLocalActorId)->experience = sim::characterExperienceForLevel(12);
  return door;
}

// Steps from beside the portal onto it and runs frames until the client
// shows the crypt's first floor; false when the step or the opening failed.
bool stepIntoTheCrypt(GameWorldRoot& root, const CryptDoor& door) {
  if (!root.step(door.dx(), door.dy())) return false;
  for (int frame = 0; frame < 120 && (!root.activeInstance() || root.floorId() == 101); ++frame) {
    root.update(1.0 / 60);
  }
  return root.activeInstance().has_value() && root.floorId() != 101;
}

// A level-12 hero walked from the ward into the Mossy Crypt: the root on its
// first floor, or null when it did not open.
std::shared_ptr<GameWorldRoot> enterTheCrypt(const std::shared_ptr<SoloWorld>& solo) {
  const auto door = standBesideTheCrypt(*solo, true);
  if (!door) return nullptr;
  auto root = std::make_shared<GameWorldRoot>(solo, WorldRootHooks{});
  return stepIntoTheCrypt(*root, *door) ? root : nullptr;
}

// The banner over a new floor named a generated level by its number
// ("Floor -1000"): it names the level as the instance's own list does.
TEST(GameView, TheBannerOverADungeonsLevelNamesTheLevel) {
  GameView view(dataFolder(), [] {});
  view.resize(1280, 720);
  view.show();
  view.boot();
  waitForBoot(view);
  ASSERT_TRUE(view.booted()) << view.bootText().toStdString();
  GameWorldRoot* root = view.worldRoot();
  ASSERT_NE(root, nullptr);
  const auto door = standBesideTheCrypt(root->solo(), false);
  ASSERT_TRUE(door.has_value());
  root->travelTo(101, door->beside.x, door->beside.y);
  ASSERT_TRUE(testsupport::waitFor([&] { return root->floorId() == 101 && root->solo().hero()->floorId == 101; }));
  root->solo().world().actorState(root->solo().hero()->id)->experience = sim::characterExperienceForLevel(12);
  ASSERT_TRUE(testsupport::waitFor([&] { return stepIntoTheCrypt(*root, *door); }));
  const std::int64_t first = root->activeInstance()->floorIds.front();
  auto* banner = view.findChild<QLabel*>(QStringLiteral("game-message"));
  ASSERT_NE(banner, nullptr);
  ASSERT_TRUE(testsupport::waitFor([&] { return banner->isVisible() && root->floorId() == first; }));
  EXPECT_EQ(banner->text().toStdString(), root->floorNameOf(first));
  EXPECT_EQ(banner->text().toStdString(), "Mossy Crypt I");
}

// L takes what lies on the hero's tile and on the eight around it, the
// diagonal ones as much as those straight beside it; a pile two tiles off stays.
TEST(GameWorldRoot, LPicksUpThePilesOnEveryTileAroundTheHeroDiagonalsToo) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  auto root = std::make_shared<GameWorldRoot>(solo, WorldRootHooks{});
  (void)testsupport::renderRoot(*root);
  sim::HeadlessActor* hero = solo->world().actorState(kLocalActorId);
  ASSERT_NE(hero, nullptr);
  const std::int64_t floor = hero->floorId;
  const std::int64_t x = hero->tileX();
  const std::int64_t y = hero->tileY();
  std::vector<sim::SimEvent> spawned;
  for (const auto& [dx, dy] : {std::pair{1, 1}, {-1, -1}, {1, -1}, {-1, 1}, {0, 1}, {2, 0}}) {
    const auto events = solo->world().spawnGroundLootFromStack(
        floor, x + dx, y + dy, sim::HeadlessInventoryEntry{.itemClassId = 290, .count = 1});
    spawned.insert(spawned.end(), events.begin(), events.end());
  }
  root->bridge().applyEvents(spawned);
  ASSERT_EQ(solo->world().lootOnFloor(floor).size(), 6u);
  EXPECT_EQ(root->onKeyEvent(testsupport::press(engine::LogicalKey::keyL), {}), engine::KeyEventResult::handled);
  for (int frame = 0; frame < 5; ++frame) root->update(1.0 / 60);
  EXPECT_EQ(ActionBarState::countInInventory(*solo->hero(), 290), 5) << "the four diagonal piles and the one below";
  const auto left = solo->world().lootOnFloor(floor);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left.front()->tileX, x + 2);
}

// The city's paid portal: stepping onto it with less gold than its price is
// refused and the hero says why; with the price in the purse the world takes
// it and the shallow cave opens under the hero.
TEST(GameWorldRoot, ThePaidPortalSaysWhatItCostsAndOpensTheCaveOnceItIsPaid) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  const std::int64_t x = sim::InstanceEntranceAuthority::kPaidPortalX;
  const std::int64_t y = sim::InstanceEntranceAuthority::kPaidPortalY;
  ASSERT_TRUE(solo->world().canWalkTile(sim::kCityFloorId, x, y + 1));
  solo->enter(sim::kCityFloorId, x, y + 1);
  sim::HeadlessActor* hero = solo->world().actorState(kLocalActorId);
  ASSERT_NE(hero, nullptr);
  hero->experience = sim::characterExperienceForLevel(20);
  hero->gold = 499;
  std::vector<std::string> shown;
  auto root = std::make_shared<GameWorldRoot>(
      solo, WorldRootHooks{.showMessage = [&](const std::string& text) { shown.push_back(text); }});
  const auto frames = [&] {
    for (int frame = 0; frame < 120 && (!root->activeInstance() || root->floorId() == sim::kCityFloorId); ++frame) {
      root->update(1.0 / 60);
    }
  };
  ASSERT_TRUE(root->step(0, -1));
  frames();
  EXPECT_EQ(shown, (std::vector<std::string>{"You need 500 gold to open the entrance."}));
  EXPECT_EQ(root->floorId(), sim::kCityFloorId);
  EXPECT_FALSE(root->activeInstance().has_value());
  EXPECT_EQ(hero->gold, 499);

  // Off and on again with the price.
  ASSERT_TRUE(root->step(0, 1));
  frames();
  hero->gold = 650;
  shown.clear();
  ASSERT_TRUE(root->step(0, -1));
  frames();
  ASSERT_TRUE(root->activeInstance().has_value());
  EXPECT_EQ(root->activeInstance()->classId, "shallow_cave");
  EXPECT_NE(root->floorId(), sim::kCityFloorId);
  EXPECT_EQ(solo->hero()->gold, 150);
  EXPECT_TRUE(shown.empty());
}

// A new hero may come onto the paid portal from any side: each step onto
// it is the portal's, which names its price to an empty purse and leaves
// the hero in the city with its gold.
TEST(GameWorldRoot, ANewHeroOnThePaidPortalFromAnySideIsToldItsPrice) {
  const std::int64_t x = sim::InstanceEntranceAuthority::kPaidPortalX;
  const std::int64_t y = sim::InstanceEntranceAuthority::kPaidPortalY;
  const std::pair<int, int> sides[] = {{0, 1}, {-1, 0}, {1, 0}, {0, -1}};
  for (const auto& [dx, dy] : sides) {
    SCOPED_TRACE(testing::Message() << "from " << dx << "," << dy);
    auto solo = std::make_shared<SoloWorld>(dataFolder());
    ASSERT_TRUE(solo->world().canWalkTile(sim::kCityFloorId, x + dx, y + dy));
    solo->enter(sim::kCityFloorId, x + dx, y + dy);
    ASSERT_EQ(solo->hero()->level(), 1);
    ASSERT_EQ(solo->hero()->gold, 0);
    std::vector<std::string> shown;
    auto root = std::make_shared<GameWorldRoot>(
        solo, WorldRootHooks{.showMessage = [&](const std::string& text) { shown.push_back(text); }});
    ASSERT_TRUE(root->step(-dx, -dy));
    for (int frame = 0; frame < 120; ++frame) root->update(1.0 / 60);
    EXPECT_EQ((std::pair{solo->hero()->tileX(), solo->hero()->tileY()}), (std::pair{x, y}));
    EXPECT_EQ(shown, (std::vector<std::string>{"You need 500 gold to open the entrance."}));
    EXPECT_EQ(root->floorId(), sim::kCityFloorId);
    EXPECT_FALSE(root->activeInstance().has_value());
  }
}

TEST(GameWorldRoot, ADungeonPortalOpensTheInstanceAndTheClientShowsItsFirstFloor) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  // Stand beside the portal, then step onto it.
  const auto door = standBesideTheCrypt(*solo, false);
  ASSERT_TRUE(door.has_value());
  const sim::HeadlessStairLink* portal = door->portal;
  std::vector<std::string> shown;
  auto root = std::make_shared<GameWorldRoot>(
      solo, WorldRootHooks{.showMessage = [&](const std::string& text) { shown.push_back(text); }});
  // The portal's tile asks for level 8: refused and said so.
  EXPECT_FALSE(root->step(door->dx(), door->dy()));
  EXPECT_EQ(shown, (std::vector<std::string>{"Level 8 required"}));
  // A click on it walks there and stops at the gate, said once: the route
  // retried the step every frame, and the hero stood frozen beside it.
  shown.clear();
  ASSERT_TRUE(root->walkTo(portal->x, portal->y));
  for (int frame = 0; frame < 120; ++frame) root->update(1.0 / 60);
  EXPECT_FALSE(root->walkingRoute());
  EXPECT_EQ(shown, (std::vector<std::string>{"Level 8 required"}));
  EXPECT_EQ(solo->hero()->tileX(), door->beside.x);
  EXPECT_EQ(solo->hero()->tileY(), door->beside.y);
  solo->world().actorState(kLocalActorId)->experience = sim::characterExperienceForLevel(12);
  ASSERT_TRUE(stepIntoTheCrypt(*root, *door));
  ASSERT_FALSE(root->activeInstance()->floorIds.empty());
  const std::int64_t first = root->activeInstance()->floorIds.front();
  EXPECT_LE(first, -1000);
  EXPECT_EQ(root->floorId(), first);
  EXPECT_EQ(solo->hero()->floorId, first);
  const sim::CachedFloorMap* map = solo->floorMap(first);
  ASSERT_NE(map, nullptr);
  EXPECT_GT(map->width, 0);
  EXPECT_NE(solo->floor(first), nullptr);
  EXPECT_GT(solo->instanceFloorsHeld(), 0u);
  // The run's map cache holds the generated floor under its runtime's name.
  const std::string generatedName = floorRuntimeKeyFor(first).mapPath;
  EXPECT_EQ(FloorMapAssets::find(generatedName).get(), map);

  // Closing the instance drops what the client built of its floors.
  root->runtime().submitIntent(sim::CloseInstanceIntent{kLocalActorId, *root->activeInstance()->instanceId});
  for (int frame = 0; frame < 120 && root->activeInstance().has_value(); ++frame) root->update(1.0 / 60);
  EXPECT_FALSE(root->activeInstance().has_value());
  EXPECT_EQ(solo->instanceFloorsHeld(), 0u);
  EXPECT_EQ(solo->floorMap(first), nullptr);
  EXPECT_EQ(FloorMapAssets::find(generatedName), nullptr);
}

TEST(GameWorldRoot, TheBossEngagingSealsTheWayBackOnceAndItsDeathOpensTheExit) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  const auto root = enterTheCrypt(solo);
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(root->activeInstance()->instanceId.has_value());
  const std::string id = *root->activeInstance()->instanceId;
  const auto* slot = solo->world().instanceShards.get(id);
  ASSERT_NE(slot, nullptr);
  const sim::WorldInstanceShard& shard = **slot;
  if (!shard.state.bossCreatureId) GTEST_SKIP() << "the crypt has no boss";
  const std::int64_t bossId = *shard.state.bossCreatureId;
  const std::int64_t deepest = shard.generated.deepestFloorId();
  sim::HeadlessMonsterSnapshot boss;
  boss.entityId = 990001;
  boss.creatureId = boss.spriteId = bossId;
  boss.floorId = deepest;
  boss.x = static_cast<double>(shard.generated.floors.back().data.downX) * 16;
  boss.y = static_cast<double>(shard.generated.floors.back().data.downY) * 16;
  boss.hp = boss.maxHp = 500;
  boss.alive = true;
  boss.targetActorId = kLocalActorId;
  // Stunned, it holds its target but throws nobody about: a push or pull
  // onto the exit would take the hero out and close the instance.
  boss.stunRemainingSeconds = 600;
  (void)solo->world().spawnMonster(std::move(boss));
  // The hero on the boss floor beside the boss: it goes for the hero.
  const auto& bossFloor = shard.generated.floors.back().data;
  std::optional<sim::TileXY> near;
  for (auto [dx, dy] : {std::pair{0, -1}, {-1, 0}, {1, 0}, {0, 1}, {2, 0}, {-2, 0}, {0, 2}, {0, -2}}) {
    if (!near && solo->world().canWalkTile(deepest, bossFloor.downX + dx, bossFloor.downY + dy))
      near = sim::TileXY{bossFloor.downX + dx, bossFloor.downY + dy};
  }
  ASSERT_TRUE(near);
  // The hero outlasts the boss's first blows, or a quick death would empty
  // the instance and close it before the seal is seen.
  sim::HeadlessActor* tough = solo->world().actorState(kLocalActorId);
  tough->maxHp = tough->hp = 1'000'000;
  root->placeHero(deepest, near->x, near->y);
  // The crypt is new each run and its last floor may be crowded: a hero the
  // crowd could fell before the first tick has nobody left for the boss to
  // engage, so this one outlasts the fight's opening.
  sim::HeadlessActor& hero = *solo->world().actorState(kLocalActorId);
  hero.hp = hero.maxHp = 1'000'000;
  root->hudState().banner.clear();
  for (int frame = 0; frame < 60 && !root->hudState().banner.text(); ++frame) root->update(1.0 / 60);
  EXPECT_TRUE(solo->world().instanceBossFightStarted(id));
  ASSERT_TRUE(root->hudState().banner.text());
  EXPECT_EQ(*root->hudState().banner.text(), "The way back is sealed!");
  const sim::DungeonInstance* copy = root->instanceService().activeInstance();
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->bossFightStarted);
  // Away from the boss, on the stair up: it leads nowhere while the fight runs.
  ASSERT_TRUE(bossFloor.upX && bossFloor.upY);
  // The floor's cached map lost the stair too, so nothing built from it anew shows one.
  const std::string bossMapName = floorRuntimeKeyFor(deepest).mapPath;
  const auto cachedStair = [&] {
    const auto map = FloorMapAssets::find(bossMapName);
    const sim::TileMatrix* items = map != nullptr ? map->layer("items") : nullptr;
    return items != nullptr
               ? (*items)[static_cast<std::size_t>(*bossFloor.upY)][static_cast<std::size_t>(*bossFloor.upX)]
               : -1;
  };
  EXPECT_EQ(cachedStair(), 0);
  root->placeHero(deepest, *bossFloor.upX, *bossFloor.upY);
  solo->world().actorState(kLocalActorId)->hp = solo->world().actorState(kLocalActorId)->maxHp;
  EXPECT_FALSE(root->takeStairHere());
  EXPECT_EQ(root->floorId(), deepest);
  // Said once however long the fight runs.
  root->hudState().banner.clear();
  for (int frame = 0; frame < 30; ++frame) root->update(1.0 / 60);
  EXPECT_FALSE(root->hudState().banner.text()) << *root->hudState().banner.text();
  ASSERT_TRUE(root->activeInstance());

  root->bridge().applyEvents({sim::InstanceBossKilledEvent{bossId, id}});
  ASSERT_TRUE(root->hudState().banner.text());
  EXPECT_EQ(*root->hudState().banner.text(), "The exit portal has opened!");
  EXPECT_TRUE(copy->exitRevealed);
  EXPECT_FALSE(copy->removedBossStair);
  const bool pads = copy->classDef != nullptr && copy->classDef->usesFloorTeleports();
  EXPECT_EQ(cachedStair(), pads ? 0 : sim::DungeonInstanceService::kStairUpGid)
      << "the stair is back in the cached map";
}

TEST(GameWorldSimBridge, SavesTheMonsterWorld) {
  SoloRoot s;
  GameWorldSimBridge& bridge = s.root->bridge();
  EXPECT_FALSE(bridge.activeDungeonTimeoutRemainingSeconds().has_value());

  s.frames(30);
  const std::size_t monsters = s.solo->world().monsters.size();
  ASSERT_GT(monsters, 0u);
  const sim::SavedMonsterWorld saved = bridge.captureMonsterWorld(1'700'000'000'000);
  // Restoring into the live world replaces its monsters; twice changes nothing.
  bridge.restoreMonsterWorld(saved);
  bridge.restoreMonsterWorld(saved);
  EXPECT_EQ(s.solo->world().monsters.size(), monsters);
}

// The saved monsters replaced every monster of the floors the save covered,
// a dungeon's generated floors among them, whose own monsters the save does
// not keep: a dungeon resumed from a save stood empty, its boss gone.
TEST(GameWorldSimBridge, RestoringTheSavedMonstersKeepsTheOpenDungeonsOwn) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  const auto root = enterTheCrypt(solo);
  ASSERT_NE(root, nullptr);
  const std::vector<std::int64_t> floors = root->activeInstance()->floorIds;
  sim::HeadlessDungeonState& world = solo->world();
  const auto census = [&] {
    std::size_t n = 0;
    for (const std::int64_t f : floors) n += world.monstersOnFloor(f).size();
    return n;
  };
  const std::size_t inside = census();
  ASSERT_GT(inside, 0u);
  const std::size_t outside = world.monstersOnFloor(101).size();
  const sim::SavedMonsterWorld saved = root->bridge().captureMonsterWorld(1'700'000'000'000);
  root->bridge().restoreMonsterWorld(saved);
  EXPECT_EQ(census(), inside);
  EXPECT_EQ(world.monstersOnFloor(101).size(), outside);
  std::size_t bosses = 0;
  for (const sim::HeadlessMonsterSnapshot* m : world.monstersOnFloor(floors.back()))
    bosses += world.bossEntityIds.contains(m->entityId) ? 1 : 0;
  EXPECT_EQ(bosses, 1u);
}

// The world's living monsters of the hero's floor that the client does not
// hold as a living monster it can target, by entity id.
std::vector<std::int64_t> untargetable(GameWorldRoot& root) {
  std::vector<std::int64_t> missing;
  const sim::HeadlessActor* hero = root.solo().hero();
  CreatureManager& shown = root.population().creatures();
  for (const sim::HeadlessMonsterSnapshot* m : root.solo().world().monstersOnFloor(hero->floorId)) {
    if (m->hp < 1) continue;
    const Creature* c = shown.handle(m->entityId).get();
    if (c == nullptr || c->kind() != CreatureKind::monster || std::llabs(c->tileX() - m->tileX()) > 1 ||
        std::llabs(c->tileY() - m->tileY()) > 1 || c->floorId() != m->floorId)
      missing.push_back(m->entityId);
  }
  return missing;
}

TEST(GameWorldRoot, TheClientHoldsEveryLivingMonsterOfTheHerosDungeonFloor) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  const auto door = standBesideTheCrypt(*solo, true);
  ASSERT_TRUE(door.has_value());
  auto root = std::make_shared<GameWorldRoot>(solo, WorldRootHooks{});
  const auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) root->update(1.0 / 60);
  };
  frames(2);
  EXPECT_EQ(untargetable(*root), std::vector<std::int64_t>{}) << "on the ward";
  ASSERT_TRUE(stepIntoTheCrypt(*root, *door));
  const std::vector<std::int64_t> floors = root->activeInstance()->floorIds;
  frames(2);
  ASSERT_EQ(solo->hero()->floorId, floors.front());
  EXPECT_FALSE(solo->world().monstersOnFloor(floors.front()).empty());
  EXPECT_EQ(untargetable(*root), std::vector<std::int64_t>{}) << "on the first floor";
  // Resumed from a save of this floor.
  root->bridge().restoreMonsterWorld(root->bridge().captureMonsterWorld(1'700'000'000'000));
  frames(2);
  EXPECT_EQ(untargetable(*root), std::vector<std::int64_t>{}) << "after a restore";
  const sim::HeadlessFloorEntry* last = solo->floor(floors.back());
  ASSERT_NE(last, nullptr);
  ASSERT_FALSE(last->stairs.empty());
  root->placeHero(floors.back(), last->stairs.front().x, last->stairs.front().y);
  frames(2);
  ASSERT_EQ(solo->hero()->floorId, floors.back());
  EXPECT_EQ(untargetable(*root), std::vector<std::int64_t>{}) << "on the boss floor";
  for (int second = 0; second < 20; ++second) frames(60);
  EXPECT_EQ(untargetable(*root), std::vector<std::int64_t>{}) << "twenty seconds on";
}

TEST(GameWorldRoot, TheClientHoldsEveryLivingMonsterOfADungeonResumedFromASave) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  auto root = enterTheCrypt(solo);
  ASSERT_NE(root, nullptr);
  for (int frame = 0; frame < 4; ++frame) root->update(1.0 / 60);
  const sim::HeadlessActor* hero = solo->hero();
  CharacterWorldState sheet = CharacterWorldState::fresh();
  sheet.floorId = hero->floorId;
  sheet.gridX = hero->tileX();
  sheet.gridY = hero->tileY();
  const std::optional<SheetJson> record = captureActiveInstanceOpen(solo->world(), std::nullopt);
  ASSERT_TRUE(record);
  sheet.activeInstance = *record;
  const sim::SavedMonsterWorld saved = root->bridge().captureMonsterWorld(1'700'000'000'000);
  root.reset();

  // The boot's order: the start floor, the dungeon rebuilt, the hero placed,
  // the root made, the saved monsters loaded into it.
  auto again = std::make_shared<SoloWorld>(dataFolder());
  again->enterStartFloor();
  ASSERT_FALSE(restoreActiveInstance(again->world(), sheet));
  sim::HeadlessActor placed = *again->hero();
  placed.floorId = sheet.floorId;
  placed.x = static_cast<double>(sheet.gridX) * 16;
  placed.y = static_cast<double>(sheet.gridY) * 16;
  again->enterHero(std::move(placed));
  auto resumed = std::make_shared<GameWorldRoot>(again, WorldRootHooks{});
  resumed->bridge().restoreMonsterWorld(saved);
  settleRestoredWorld(again->world(), kLocalActorId, {.online = false});
  for (int frame = 0; frame < 4; ++frame) resumed->update(1.0 / 60);
  ASSERT_TRUE(sim::isInstanceFloorId(again->hero()->floorId));
  EXPECT_FALSE(again->world().monstersOnFloor(again->hero()->floorId).empty());
  EXPECT_EQ(untargetable(*resumed), std::vector<std::int64_t>{}) << "resumed";
  // The hero is kept on its feet, as the playtest kept it, while it waits.
  const auto waitSeconds = [&](int seconds) {
    for (int frame = 0; frame < 60 * seconds; ++frame) {
      sim::HeadlessActor* me = again->world().actorState(kLocalActorId);
      if (me->hp > 0 && me->hp * 2 < me->maxHp) me->hp = me->maxHp;
      resumed->update(1.0 / 60);
    }
  };
  waitSeconds(20);
  EXPECT_EQ(untargetable(*resumed), std::vector<std::int64_t>{}) << "twenty seconds on";
  // On to the boss's floor of the rebuilt dungeon.
  const std::vector<std::int64_t> rebuilt = sim::NetInstanceOpen::fromJson(*sheet.activeInstance).floorIds;
  ASSERT_FALSE(rebuilt.empty());
  const sim::HeadlessFloorEntry* deepest = again->floor(rebuilt.back());
  ASSERT_NE(deepest, nullptr);
  ASSERT_FALSE(deepest->stairs.empty());
  resumed->placeHero(rebuilt.back(), deepest->stairs.front().x, deepest->stairs.front().y);
  for (int frame = 0; frame < 4; ++frame) resumed->update(1.0 / 60);
  ASSERT_EQ(again->hero()->floorId, rebuilt.back());
  EXPECT_FALSE(again->world().monstersOnFloor(rebuilt.back()).empty());
  EXPECT_EQ(untargetable(*resumed), std::vector<std::int64_t>{}) << "on the boss floor";
  waitSeconds(20);
  EXPECT_EQ(untargetable(*resumed), std::vector<std::int64_t>{}) << "on the boss floor, twenty seconds on";
}

TEST(LootFilterDialogState, KeepsTheFilterWithinItsBoundsAndSendsOnlyAChange) {
  std::vector<sim::SetLootFilterIntent> sent;
  sim::LootFilterConfig current;
  current.excludedWandElements = {"fire"};
  LootFilterDialogState state(current, [&](const sim::SetLootFilterIntent& i) { sent.push_back(i); });
  EXPECT_FALSE(state.save()) << "nothing changed, nothing sent";
  struct Case {
    std::int64_t group, tier, wantGroup, wantTier;
  };
  for (const Case c : {Case{-3, -1, 0, 0}, Case{4, 3, 4, 3},
                       Case{99, 99, sim::LootFilterConfig::kMaxMinGroup, sim::LootFilterConfig::kMaxMinMaterialTier}}) {
    state.setMinGroup(c.group);
    state.setMinMaterialTier(c.tier);
    EXPECT_EQ(state.edited().minGroup, c.wantGroup);
    EXPECT_EQ(state.edited().minMaterialTier, c.wantTier);
  }
  // A name no wand has is not kept; a known one is kept once.
  state.setWandElementExcluded("plasma", true);
  state.setWandElementExcluded("fire", true);
  state.setWandElementExcluded("ice", true);
  EXPECT_EQ(state.edited().excludedWandElements, (std::vector<std::string>{"fire", "ice"}));
  state.setWandElementExcluded("fire", false);
  state.setPickGold(false);
  ASSERT_TRUE(state.save());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].actorId, kLocalActorId);
  EXPECT_FALSE(sent[0].filter.pickGold);
  EXPECT_EQ(sent[0].filter.excludedWandElements, std::vector<std::string>{"ice"});
  EXPECT_FALSE(state.save()) << "saved once, the same filter is not sent again";
}

// A click as the mouse makes it, amid a place of a widget.
void clickAt(QWidget* widget, const QRectF& place) {
  ASSERT_FALSE(place.isEmpty()) << "nothing is shown there";
  const QPointF at = place.center();
  QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QApplication::sendEvent(widget, &release);
}

TEST(GameView, EBesideAChestOpensItsScreenAndEachTapPassesAnItemThroughTheWorld) {
  GameView view(dataFolder(), [] {});
  view.resize(1280, 720);
  view.show();
  view.boot();
  waitForBoot(view);
  ASSERT_TRUE(view.booted());
  SoloWorld* solo = view.soloWorld();
  GameWorldRoot* root = view.worldRoot();
  // A chest of the ward and a tile a step from it that the hero can stand on.
  constexpr std::int64_t kWard = 101;
  const std::vector<sim::MapChest>* chests = solo->world().mapChestsByFloor.get(kWard);
  ASSERT_NE(chests, nullptr);
  std::optional<std::pair<sim::MapChest, sim::TileXY>> spot;
  for (const sim::MapChest& c : *chests) {
    for (auto [dx, dy] : {std::pair{-1, 1}, {0, 1}, {1, 0}, {-1, 0}, {0, -1}, {1, 1}}) {
      if (!spot && solo->world().canWalkTile(kWard, c.x + dx, c.y + dy)) {
        spot = std::pair{c, sim::TileXY{c.x + dx, c.y + dy}};
      }
    }
  }
  ASSERT_TRUE(spot.has_value());
  const auto& [chest, beside] = *spot;
  root->placeHero(kWard, beside.x, beside.y);
  // Once the ward is shown with its chest.
  ASSERT_TRUE(testsupport::waitFor([&] {
    return solo->hero()->floorId == kWard && solo->hero()->tileX() == beside.x &&
           root->worldManager().getItem(static_cast<std::int32_t>(chest.x), static_cast<std::int32_t>(chest.y)) !=
               nullptr;
  }));
  InventoryOverlay* overlay = view.inventoryOverlay();
  ASSERT_FALSE(overlay->isScreenOpen());

  (void)root->onKeyEvent(engine::KeyEvent{engine::KeyEventType::down, engine::LogicalKey::keyE, {}}, {});
  (void)root->onKeyEvent(engine::KeyEvent{engine::KeyEventType::up, engine::LogicalKey::keyE, {}}, {});
  ASSERT_TRUE(testsupport::waitFor([&] { return overlay->isScreenOpen(); })) << "the world's answer opens the screen";
  EXPECT_EQ(overlay->mode(), InventoryOverlay::Mode::chest);
  // The panel bears the chest's name, as its card does, over the line "Loot".
  EXPECT_EQ(overlay->headerTitle(), QStringLiteral("Chest"));
  EXPECT_EQ(overlay->headerSubtitle(), QStringLiteral("Loot"));
  ChestScreenState& screen = root->chestScreen();
  ASSERT_EQ(screen.rows().size(), chest.items.size()) << "the floor's rows, none taken yet";
  EXPECT_EQ(screen.capacity(), 25);
  const sim::HeadlessActor* hero = solo->hero();
  const std::int64_t firstClass = screen.rows().front().itemClassId;
  const std::int64_t firstCount = screen.rows().front().count;
  const auto bagHolds = [&](std::int64_t itemClassId) {
    std::int64_t n = 0;
    for (const sim::HeadlessInventoryEntry& e : hero->inventory) n += e.itemClassId == itemClassId ? e.count : 0;
    return n;
  };
  const std::int64_t before = bagHolds(firstClass);

  // A tap on the chest's first cell takes its row into the bag.
  overlay->relayout();
  clickAt(overlay, overlay->cellRect(InventorySource::transfer, 0));
  ASSERT_TRUE(testsupport::waitFor([&] { return screen.rows().size() + 1 == chest.items.size() && !screen.busy(); }));
  EXPECT_EQ(bagHolds(firstClass), before + firstCount);
  EXPECT_EQ(screen.rows().front().itemClassId, chest.items.back().itemClassId) << "the rest stays in the chest";

  // A tap on that bag row puts it back, the whole stack it joined.
  std::int64_t bagRow = -1;
  for (std::size_t i = 0; i < hero->inventory.size(); ++i) {
    if (hero->inventory[i].itemClassId == firstClass) bagRow = static_cast<std::int64_t>(i);
  }
  ASSERT_GE(bagRow, 0);
  overlay->relayout();
  clickAt(overlay, overlay->cellRect(InventorySource::inventory, bagRow));
  ASSERT_TRUE(testsupport::waitFor([&] { return screen.rows().size() == chest.items.size() && !screen.busy(); }));
  EXPECT_EQ(bagHolds(firstClass), 0);

  // Take all empties the chest into the bag.
  overlay->relayout();
  clickAt(overlay, overlay->takeAllRect());
  ASSERT_TRUE(testsupport::waitFor([&] { return screen.rows().empty() && !screen.busy(); }));
  EXPECT_EQ(bagHolds(firstClass), before + firstCount);

  // Walking off closes it.
  root->placeHero(kWard, beside.x, beside.y + 6);
  EXPECT_TRUE(testsupport::waitFor([&] { return !overlay->isScreenOpen(); }));
}

// Escape with the loot filter open closes the filter alone: the settings
// it opens over the bare world wait for a second press.
TEST(GameView, EscapeClosesTheLootFilterWithoutOpeningTheSettingsBehindIt) {
  GameView view(dataFolder(), [] {});
  int settingsOpened = 0;
  view.setSettingsOpener([&] { ++settingsOpened; });
  view.resize(1280, 720);
  view.show();
  view.boot();
  waitForBoot(view);
  ASSERT_TRUE(view.booted());
  QWidget* world = nullptr;
  ASSERT_TRUE(testsupport::waitFor([&] { return (world = view.findChild<QWidget*>(QStringLiteral("game-widget"))); }));
  world->setFocus();
  const auto escape = [&] {
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : world;
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(target, &up);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  };
  view.openLootFilter();
  const QPointer<QDialog> dialog(view.lootFilterDialog());
  ASSERT_FALSE(dialog.isNull());
  escape();
  EXPECT_TRUE(dialog.isNull() || !dialog->isVisible()) << "Escape closes the filter";
  EXPECT_EQ(settingsOpened, 0) << "and opens nothing behind it";
  escape();
  EXPECT_EQ(settingsOpened, 1) << "over the bare world Escape opens the settings";
}

TEST(GameView, TheLootFilterDialogSavesTheHerosFilterInTheWorld) {
  GameView view(dataFolder(), [] {});
  view.resize(1280, 720);
  view.show();
  view.boot();
  waitForBoot(view);
  ASSERT_TRUE(view.booted());
  ASSERT_TRUE(view.soloWorld()->hero()->lootFilter.pickGold);
  // The Q hold reaches the view's dialog through the opener it installed.
  GameWorldRoot* root = view.worldRoot();
  (void)root->onKeyEvent(engine::KeyEvent{engine::KeyEventType::down, engine::LogicalKey::keyQ, {}}, {});
  for (int frame = 0; frame < 70; ++frame) {
    root->update(1.0 / 60);
    (void)root->onKeyEvent(engine::KeyEvent{engine::KeyEventType::repeat, engine::LogicalKey::keyQ, {}}, {});
  }
  QDialog* dialog = view.lootFilterDialog();
  ASSERT_NE(dialog, nullptr);
  view.openLootFilter();
  EXPECT_EQ(view.lootFilterDialog(), dialog) << "one dialog at a time";
  auto* panel = dynamic_cast<LootFilterDialog*>(dialog);
  ASSERT_NE(panel, nullptr);
  panel->relayout();
  // A click as the mouse makes it, on the control's place in the painted panel.
  const auto click = [&](const char* key) {
    SCOPED_TRACE(key);
    clickAt(panel, panel->controlRect(QString::fromLatin1(key)));
  };
  // Every change is the hero's filter at once, with no save step.
  const sim::LootFilterConfig& saved = view.soloWorld()->hero()->lootFilter;
  click("loot-filter-gold");
  EXPECT_FALSE(saved.pickGold);
  click("loot-filter-group-3");
  EXPECT_EQ(saved.minGroup, 3);
  click("loot-filter-wand-fire");
  EXPECT_EQ(saved.excludedWandElements, std::vector<std::string>{"fire"});
  click("loot-filter-tier-5");
  EXPECT_EQ(saved.minMaterialTier, 5);
  // Reset picks up everything again, then the chosen filter is set once more.
  click("loot-filter-reset");
  EXPECT_EQ(saved, sim::LootFilterConfig{});
  click("loot-filter-gold");
  click("loot-filter-group-3");
  const QPointer<QDialog> shown(dialog);
  click("loot-filter-done");
  EXPECT_TRUE(shown.isNull() || !shown->isVisible()) << "Done closes the panel";
  EXPECT_FALSE(saved.pickGold);
  EXPECT_EQ(saved.minGroup, 3);
}

TEST(GameView, TheLootFilterBackdropLetsTheWorldShowThroughDimmed) {
  // Under the game's own theme, whose window colour would fill a dialog's
  // background, as the running program has it.
  const QPalette keptPalette = QApplication::palette();
  const QString keptSheet = qApp->styleSheet();
  const QFont keptFont = QApplication::font();
  quill::client::theme::applyTheme(*qApp);
  struct Restore {
    QPalette palette;
    QString sheet;
    QFont font;
    ~Restore() {
      qApp->setStyleSheet(sheet);
      QApplication::setPalette(palette);
      QApplication::setFont(font);
    }
  } restore{keptPalette, keptSheet, keptFont};
  GameView view(dataFolder(), [] {});
  view.resize(1280, 720);
  view.show();
  view.boot();
  waitForBoot(view);
  ASSERT_TRUE(view.booted());
  QApplication::processEvents();
  const QImage before = view.grab().toImage();
  view.openLootFilter();
  auto* panel = dynamic_cast<LootFilterDialog*>(view.lootFilterDialog());
  ASSERT_NE(panel, nullptr);
  panel->relayout();
  QApplication::processEvents();
  const QImage after = view.grab().toImage();
  ASSERT_EQ(before.size(), after.size());
  // Sampled outside the panel: each pixel is the backdrop's near-black at
  // 80 % over what was there, so the world and the hotbar stay in sight.
  const QColor backdrop(0x0C, 0x09, 0x08);
  int sampled = 0;
  int blended = 0;
  int distinct = 0;
  QRgb first = 0;
  for (int y = 8; y < after.height(); y += 37) {
    for (int x = 8; x < after.width(); x += 41) {
      if (panel->panelRect().adjusted(-4, -4, 4, 4).contains(panel->mapFrom(&view, QPoint(x, y)).toPointF())) continue;
      const QColor was = before.pixelColor(x, y);
      const QColor is = after.pixelColor(x, y);
      const auto mix = [](int under, int over) { return static_cast<int>(std::lround(0.2 * under + 0.8 * over)); };
      const bool near = std::abs(is.red() - mix(was.red(), backdrop.red())) <= 3 &&
                        std::abs(is.green() - mix(was.green(), backdrop.green())) <= 3 &&
                        std::abs(is.blue() - mix(was.blue(), backdrop.blue())) <= 3;
      ++sampled;
      if (near) ++blended;
      if (sampled == 1) first = is.rgb();
      if (is.rgb() != first) ++distinct;
    }
  }
  ASSERT_GT(sampled, 50);
  EXPECT_GT(blended, sampled * 9 / 10) << blended << " of " << sampled << " pixels are the dimmed world";
  EXPECT_GT(distinct, 0) << "the backdrop is one flat colour: nothing shows through";
}

TEST(LootFilterPanel, ItsWordsFollowTheFilter) {
  EXPECT_EQ(lootFilterGroupSummary(0), "Every group is picked up");
  EXPECT_EQ(lootFilterGroupSummary(3), "Group 3 and higher");
  EXPECT_EQ(lootFilterTierSummary(0), "Every material is picked up");
  EXPECT_EQ(lootFilterTierSummary(3), "Steel and better");
  sim::LootFilterConfig filter;
  EXPECT_EQ(lootFilterWandsSummary(filter), "6 / 6 picked up");
  filter.excludedWandElements = sim::wandElementNames();
  EXPECT_EQ(lootFilterWandsSummary(filter), "0 / 6 picked up");
  EXPECT_EQ(lootFilterSkipKnownLine(false), "Known recipes still go to your bag");
  EXPECT_EQ(lootFilterSkipKnownLine(true), "Known recipes stay on the ground");
  // With step 3 chosen, "Any", 1 and 2 are struck through and the rest stay in.
  for (const auto& [step, look] : {std::pair{0, LadderStepLook::excluded}, std::pair{2, LadderStepLook::excluded},
                                   std::pair{3, LadderStepLook::chosen}, std::pair{4, LadderStepLook::included},
                                   std::pair{10, LadderStepLook::included}}) {
    EXPECT_EQ(ladderStepLook(step, 3), look) << step;
  }
  EXPECT_EQ(ladderStepLook(5, 0), LadderStepLook::included);
  LootFilterDialogState state(sim::LootFilterConfig{}, nullptr);
  EXPECT_FALSE(state.canReset()) << "the default filter has nothing to reset";
  state.setPickUniques(false);
  EXPECT_TRUE(state.canReset());
  state.reset();
  EXPECT_FALSE(state.canReset());
}

TEST(GameView, ABootThatFailsSaysWhatAndOffersTheWayBack) {
  bool left = false;
  GameView view("/nonexistent-data", [&] { left = true; });
  view.resize(1280, 720);
  view.show();
  view.boot();
  waitForBoot(view);
  EXPECT_TRUE(view.bootFailed());
  EXPECT_FALSE(view.booted());
  EXPECT_FALSE(view.bootState().active()) << "a failed load ends the loading screen too";
  EXPECT_TRUE(view.bootText().startsWith(QStringLiteral("The world could not be loaded")))
      << view.bootText().toStdString();
  // The scene stays behind the failure; the ring no longer turns.
  EXPECT_FALSE(view.bootBackdrop()->isHidden());
  EXPECT_FALSE(view.bootBackdrop()->ring()->turning());
  // The way back is read whole: its button grew with its longer words.
  const auto* back = view.findChild<QPushButton*>(QStringLiteral("game-leave-button"));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->text(), QStringLiteral("Back to the title"));
  EXPECT_TRUE(back->isVisible());
  EXPECT_GE(back->width(), back->sizeHint().width());
}

TEST(GameView, TheBootShowsTheTitleSceneBehindItsWordsWithARingTurningUntilTheWorldShows) {
  GameView view(dataFolder(), [] {});
  int scenes = 0;
  view.setBootScenery({.backdrop = [&](QWidget* parent) -> QWidget* {
                         ++scenes;
                         return new QWidget(parent);
                       },
                       .title = [](QWidget* parent) -> QWidget* {
                         auto* mark = new QLabel(QStringLiteral("QUILLMOOR"), parent);
                         mark->setStyleSheet(QStringLiteral("font-size: 40px;"));
                         return mark;
                       }});
  EXPECT_EQ(scenes, 1);
  view.resize(1280, 720);
  view.show();
  view.boot();
  BootBackdrop* backdrop = view.bootBackdrop();
  ASSERT_TRUE(backdrop->isVisible());
  EXPECT_EQ(backdrop->geometry(), view.rect());
  EXPECT_EQ(backdrop->backdrop()->geometry(), backdrop->rect()) << "the scene fills the view";
  EXPECT_TRUE(backdrop->ring()->turning());
  // Over the scene the words, the title mark above them and the ring below.
  const auto* words = view.findChild<QLabel*>(QStringLiteral("game-boot-text"));
  ASSERT_NE(words, nullptr);
  const int middle = words->geometry().center().y();
  EXPECT_LT(backdrop->title()->geometry().bottom(), middle);
  EXPECT_GT(backdrop->ring()->geometry().top(), middle);
  EXPECT_EQ(backdrop->title()->geometry().center().x(), view.rect().center().x());
  const double first = backdrop->ring()->angle();
  EXPECT_TRUE(testsupport::waitFor([&] { return backdrop->ring()->angle() != first; }, 10000)) << "the ring stands";
  waitForBoot(view);
  ASSERT_TRUE(view.booted()) << view.bootText().toStdString();
  EXPECT_FALSE(backdrop->isVisible()) << "the world shows, not the loading scene";
  EXPECT_FALSE(backdrop->ring()->turning());
}

TEST(SoloRestore, APassiveSavedRestingRestsOnInTheSoloWorld) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  sim::HeadlessActor* hero = solo->world().actorState(kLocalActorId);
  ASSERT_NE(hero, nullptr);
  hero->passiveCooldownReadyAt.insert_or_assign("last_stand", solo->world().clock().now() + std::chrono::seconds(30));
  settleRestoredWorld(solo->world(), kLocalActorId, {.online = false});
  EXPECT_NEAR(sim::UniquePassiveCooldowns::remainingFor(solo->world(), *hero, sim::UniquePassiveCooldown::lastStand),
              30, 0.5);
}

}  // namespace
}  // namespace quill::client

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

