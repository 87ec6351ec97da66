// The night reign's window and the Arena Master's, played through the world
// the client holds: the keys a player presses, the intents they send and the
// world's answers as the client states and the hero see them.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <string>

#include "client/core/preferences.h"
#include "client/settings/global_event_mutes.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/hud/hud_state.h"
#include "components/game/panels/arena_screen.h"
#include "components/game/panels/night_reign_screen.h"
#include "components/game/panels/npc_proxies.h"
#include "components/game/party/arena_state.h"
#include "components/game/party/night_reign_state.h"
#include "components/game/party/night_reign_widgets.h"
#include "components/game/world/world_root.h"
#include "engine/qt/qt_engine_services.h"
#include "sim/core/clock.h"
#include "sim/map/floor_ids.h"
#include "sim/npc/npc_catalog.h"
#include "sim/party/arena_authority.h"
#include "sim/party/night_reign_authority.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "support/interface_faces.h"
#include "tests/game/game_test_support.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;
using testsupport::digit;
using testsupport::press;

class EventPlay : public ::testing::Test {
 protected:
  // The world's wall clock stands a minute after a scheduled start, an hour
  // and a half from the next one, so only the windows a test opens are open.
  // On the system's clock, in the half minute before a scheduled start the
  // world reports its enlistment locked, and the window the test opens then
  // is no news to the client: it never says that enlistment is open.
  static constexpr std::int64_t kQuietHourMs = 20'000 * sim::NightReignRules::schedulePeriodMs + 60'000;

  void start(std::int64_t floorId, std::int64_t x, std::int64_t y) {
    engine::installQtEngineServices(dataFolder());
    solo = std::make_shared<SoloWorld>(dataFolder(), &clock);
    solo->enter(floorId, x, y);
    root = std::make_unique<GameWorldRoot>(solo, WorldRootHooks{});
    frames(2);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) root->update(1.0 / 20);
  }
  bool key(engine::LogicalKey k) { return root->onKeyEvent(press(k), {}) == engine::KeyEventResult::handled; }
  sim::HeadlessActor& hero() { return *solo->world().actorState(kLocalActorId); }
  [[nodiscard]] bool chatSaid(const std::string& text) const {
    for (const ChatState::Line& line : root->hudState().chat.lines()) {
      if (line.text == text) return true;
    }
    return false;
  }

  sim::ManualClock clock{sim::timestampFromMillis(kQuietHourMs)};
  std::shared_ptr<SoloWorld> solo;
  std::unique_ptr<GameWorldRoot> root;
};

TEST_F(EventPlay, AHeroEnlistsAndCancelsThroughTheNightReignWindowForItsGold) {
  start(sim::kCityFloorId, 100, 100);
  hero().gold = 5000;
  (void)sim::NightReignAuthority::scheduleAdminStart(solo->world(), 300);
  frames(4);
  NightReignState& state = nightReignState();
  ASSERT_EQ(state.phase(), sim::NightReignPhase::enlisting) << "the world's status reached the client";
  EXPECT_TRUE(chatSaid("Night Reign enlistment is open. Tap Night Reign under your status to join."));
  EXPECT_EQ(nightReignHudLabel(state), "Night Reign 5m");

  // The chip sets the flag; the window follows in the NPC panel.
  state.openPopup();
  ASSERT_TRUE(root->npcs().panelOpen());
  ASSERT_EQ(root->npcs().openPanelScreen(), &root->nightReignScreen());
  ASSERT_TRUE(key(digit(1))) << "enlist in the first tier";
  frames(2);
  EXPECT_EQ(hero().gold, 3000) << "the fee was taken";
  EXPECT_EQ(state.enlistedTier(), 0);
  EXPECT_FALSE(state.pending());
  EXPECT_TRUE(chatSaid("Enlisted in Night Reign (1\u2013100)."));
  EXPECT_EQ(state.enlistedPerTier()[0], 1) << "the count the window shows";

  ASSERT_TRUE(key(digit(2))) << "a tier out of bracket answers nothing";
  EXPECT_EQ(state.enlistedTier(), 0);
  ASSERT_TRUE(key(digit(1))) << "cancel";
  frames(2);
  EXPECT_EQ(hero().gold, 5000) << "refunded in full";
  EXPECT_EQ(state.enlistedTier(), -1);
  EXPECT_TRUE(chatSaid("Night Reign enlistment cancelled. Your gold was refunded."));

  ASSERT_TRUE(key(engine::LogicalKey::escape));
  EXPECT_FALSE(state.popupOpen()) << "Escape closes the window and its flag";
  EXPECT_FALSE(root->npcs().panelOpen());
}

TEST_F(EventPlay, APoorHeroIsRefusedAndTheWindowSaysWhy) {
  start(sim::kCityFloorId, 100, 100);
  hero().gold = 0;
  (void)sim::NightReignAuthority::scheduleAdminStart(solo->world(), 300);
  frames(4);
  root->openNightReignScreen();
  NightReignScreenState& screen = root->nightReignScreen();
  ASSERT_EQ(screen.rows()[0].action, NightReignRowAction::enlistDisabled);
  // Sent all the same (as a stale window might), the world refuses it.
  ASSERT_TRUE(screen.enlist(0));
  frames(2);
  ASSERT_EQ(nightReignState().rejectReason(), "insufficient_gold");
  EXPECT_NE(screen.model().text.find("You do not have enough gold to enlist."), std::string::npos);
}

TEST_F(EventPlay, TheArenaMastersWindowStartsAMatchWhoseClockTheClientShows) {
  const sim::NpcCatalogEntry* master = sim::NpcCatalog::byId("arena_master");
  ASSERT_NE(master, nullptr);
  start(master->floorId, master->spawnTileX(), master->spawnTileY() + 2);
  ASSERT_TRUE(key(engine::LogicalKey::keyE)) << "the Arena Master is in reach";
  if (root->npcs().dialogue().isOpen()) {
    ASSERT_TRUE(key(digit(1))) << "its service";
  }
  ArenaScreenState& screen = root->arenaScreen();
  ASSERT_TRUE(screen.isOpen());
  ASSERT_EQ(root->npcs().openPanelScreen(), &screen);
  EXPECT_EQ(screen.model().options.front(), "[Enter the Arena]");
  const std::int64_t floorBefore = hero().floorId;
  ASSERT_TRUE(key(digit(1)));
  frames(2);
  EXPECT_FALSE(screen.isOpen()) << "starting closes the window";
  ASSERT_TRUE(arenaTimerState().remainingSeconds().has_value()) << "the match started";
  EXPECT_GT(*arenaTimerState().remainingSeconds(), 90);
  EXPECT_NE(hero().floorId, floorBefore) << "the hero is in the arena";

  // A second start from inside is refused, and the refusal is kept for the window.
  ASSERT_TRUE(screen.openFor(NpcScreenRequest{.screen = NpcScreen::arena}));
  ASSERT_TRUE(screen.startMatch());
  frames(2);
  ASSERT_TRUE(arenaOverlayStateManager().rejectReason().has_value());
  EXPECT_FALSE(arenaOverlayStateManager().isOpen());
}

// A save made during a match or a night reign run holds the hero on the
// arena's sand or the event's grounds; the match or run ended with the world
// that held it, so the hero comes back at the city's arena exit.
TEST(EventGrounds, AHeroSavedInTheArenaOrOnTheNightReignsGroundsComesBackAtTheArenaExit) {
  engine::installQtEngineServices(dataFolder());
  struct Case {
    std::int64_t floorId, x, y;
    bool moved;
  };
  const Case cases[] = {
      {sim::ArenaConstants::kArenaFloorId, 90, 98, true},   // on the sand
      {sim::ArenaConstants::kArenaFloorId, 77, 87, true},   // its first corner
      {sim::ArenaConstants::kArenaFloorId, 108, 109, true}, // its last corner
      {sim::NightReignRules::eventFloorId, 20, 30, true},   // the first quarter
      {sim::NightReignRules::eventFloorId, 150, 160, true}, // the last quarter
      {sim::ArenaConstants::kCityFloorId, 96, 104, false},  // the city stays the city
  };
  for (const Case& c : cases) {
    auto solo = std::make_shared<SoloWorld>(dataFolder());
    solo->enterStartFloor();
    solo->enterHero(sim::HeadlessActor(kLocalActorId, c.floorId, static_cast<double>(c.x) * 16.0,
                                       static_cast<double>(c.y) * 16.0));
    const sim::HeadlessActor& hero = *solo->world().actorState(kLocalActorId);
    SCOPED_TRACE(std::to_string(c.floorId) + " " + std::to_string(c.x) + "," + std::to_string(c.y));
    if (c.moved) {
      EXPECT_EQ(hero.floorId, sim::ArenaConstants::kCityFloorId);
      EXPECT_EQ(hero.tileX(), sim::ArenaConstants::kCityExitTile.x);
      EXPECT_EQ(hero.tileY(), sim::ArenaConstants::kCityExitTile.y);
    } else {
      EXPECT_EQ(hero.floorId, c.floorId);
      EXPECT_EQ(hero.tileX(), c.x);
      EXPECT_EQ(hero.tileY(), c.y);
    }
  }
}

// The chip, the final countdown and the arena clock as widgets over a view.
TEST(EventWidgets, TheChipOpensTheWindowAndTheCountdownShowsTheLastSecondsToTheEnlisted) {
  double now = 0;
  NightReignState state([&] { return now; });
  QWidget view;
  view.resize(800, 600);
  std::vector<std::string> sounds;
  NightReignHudButton chip(
      state, [] { return nullptr; }, [&](std::string_view k) { sounds.emplace_back(k); }, &view);
  NightReignCountdownOverlay countdown(
      state, [] { return nullptr; }, &view);
  EXPECT_TRUE(chip.isHidden()) << "idle: no chip";
  state.applyStatus({0, 0, 0, 0}, "enlisting", 45);
  EXPECT_FALSE(chip.isHidden());
  EXPECT_TRUE(chip.text().contains(QStringLiteral("Night Reign 45s"))) << chip.text().toStdString();
  chip.click();
  EXPECT_TRUE(state.popupOpen());
  EXPECT_EQ(sounds, std::vector<std::string>{"ui/click"});

  EXPECT_EQ(countdown.shownMark(), std::nullopt);
  state.applyEnlistment("", 0);
  EXPECT_TRUE(chip.text().contains(QStringLiteral("\u2714"))) << "the enlisted check";
  EXPECT_EQ(testing::signsNoInterfaceFaceHolds(chip.text()), QString())
      << "the moon and the check are signs the game's faces draw: " << chip.text().toStdString();
  now = 16;
  countdown.sync();
  EXPECT_EQ(countdown.shownMark(), 29);
  EXPECT_FALSE(countdown.isHidden());
  EXPECT_TRUE(countdown.testAttribute(Qt::WA_TransparentForMouseEvents)) << "it never takes a click";
  // The number stands on its own, keyed, under it the words; neither takes a click.
  const auto* number = countdown.findChild<QLabel*>(QStringLiteral("night-reign-countdown-mark"));
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(number->text(), QStringLiteral("29"));
  for (const QWidget* part : countdown.findChildren<QWidget*>()) {
    EXPECT_TRUE(part->testAttribute(Qt::WA_TransparentForMouseEvents)) << part->objectName().toStdString();
  }
  now = 25;
  countdown.sync();
  EXPECT_EQ(number->text(), QStringLiteral("20")) << "the number follows the mark";
  state.applyEnlistment("", -1);
  EXPECT_EQ(countdown.shownMark(), std::nullopt) << "cancelled: gone";
  EXPECT_TRUE(countdown.isHidden());
}

TEST(EventWidgets, AMuteOrUnmuteShowsOrHidesTheChipAndTheCountdownAtOnce) {
  double now = 0;
  NightReignState state([&] { return now; });
  MemoryPreferences prefs;
  GlobalEventMutes mutes(prefs);
  QWidget view;
  view.resize(800, 600);
  NightReignHudButton chip(
      state, [&] { return &mutes; }, [](std::string_view) {}, &view);
  NightReignCountdownOverlay countdown(
      state, [&] { return &mutes; }, &view);
  state.applyStatus({1, 0, 0, 0}, "locked", 20);
  state.applyEnlistment("", 0);
  ASSERT_FALSE(chip.isHidden());
  ASSERT_EQ(countdown.shownMark(), 20);
  // Muted from elsewhere (the Events tab): neither the chip's second nor the
  // countdown's poll has come, and both are already gone.
  mutes.setMuteFutureEvents(true);
  EXPECT_TRUE(chip.isHidden()) << "a muted occurrence shows no chip";
  EXPECT_EQ(countdown.shownMark(), std::nullopt);
  EXPECT_TRUE(countdown.isHidden());
  mutes.setMuteFutureEvents(false);
  EXPECT_FALSE(chip.isHidden()) << "unmuted: the chip is back";
  EXPECT_EQ(countdown.shownMark(), 20);
  EXPECT_FALSE(countdown.isHidden());
}

TEST(EventWidgets, ThePanelOpenOverTheHudStaysOverTheChipAsTheChipRefreshes) {
  double now = 0;
  NightReignState state([&] { return now; });
  QWidget view;
  view.resize(800, 600);
  NightReignHudButton chip(
      state, [] { return nullptr; }, [](std::string_view) {}, &view);
  state.applyStatus({0, 0, 0, 0}, "enlisting", 45);
  ASSERT_FALSE(chip.isHidden());
  // A panel shown over the HUD (the Auction House raises itself as it opens).
  QWidget panel(&view);
  panel.setGeometry(view.rect());
  panel.show();
  panel.raise();
  const auto above = [&] { return view.children().indexOf(&panel) > view.children().indexOf(&chip); };
  ASSERT_TRUE(above());
  for (int s = 44; s > 40; --s) {
    now += 1;
    state.applyStatus({0, 0, 0, 0}, "enlisting", s);
    chip.refresh();
    EXPECT_TRUE(above()) << "after the chip showed " << s << "s";
  }
  EXPECT_TRUE(chip.text().contains(QStringLiteral("41s"))) << chip.text().toStdString();
}

TEST(EventWidgets, TheArenaClockShowsWhileAMatchRuns) {
  ArenaTimerState timer;
  QWidget view;
  view.resize(800, 600);
  ArenaTimerHud hud(timer, &view);
  EXPECT_TRUE(hud.isHidden());
  timer.start(100);
  EXPECT_FALSE(hud.isHidden());
  EXPECT_EQ(hud.text(), QStringLiteral("Arena: 100s"));
  timer.tick(9.5);
  EXPECT_EQ(hud.text(), QStringLiteral("Arena: 10s"));
  EXPECT_TRUE(hud.styleSheet().contains(QStringLiteral("#ff4a4a"))) << "red from 10 down";
  timer.clear();
  EXPECT_TRUE(hud.isHidden());
}

}  // namespace
}  // namespace quill::client

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
