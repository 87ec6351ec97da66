/*
 * Drives the manager of the HUD's panels, and the key handler in front of it, against fakes that
 * record what they were asked to do. Calls go from a key press through the key ports to the
 * manager, and from there through its own ports back into the fake game, where sounds, closed
 * sources and focus requests are counted. Giving the keyboard back goes through a frame queue that
 * a test must run by hand, so both the moment before and the moment after can be checked. The
 * trade overlay and the player menu are shared by the process, so a test has to leave them as it
 * found them. The last tests cover small HUD pieces that need no fixture: the boot text, the
 * notify throttle, the popup's offset and the banner.
 */
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "components/game/hud/hud_state.h"
#include "components/game/hud/top_overlay_keys.h"
#include "components/game/hud/top_overlay_state.h"
#include "components/game/hud/trade_overlay_state.h"
#include "components/game/party/player_action_menu.h"

namespace quill::client {
namespace {

// The game around a manager: what it was told, and a frame queue the test
// runs by hand.
struct Game {
  std::vector<std::string> sounds;
  // Tasks wait here until runFrames, so a test can look at the state between a close and the next
  // frame.
  std::deque<std::function<void()>> frames;
  bool gameFocused = true;
  // What the world answers when asked whether it can take the keyboard. It is apart from
  // gameFocused, so a test can make the world unable to take it at any moment.
  bool canFocus = true;
  int focusRequests = 0;
  int combatRefreshes = 0;
  int dollFinished = 0;
  int tradesCancelled = 0;
  int tradeOverlayCleared = 0;
  // Indexed by the panel's value and zeroed at the start. It counts closes the manager asked of
  // the state behind a panel, not panels that closed by themselves.
  std::array<int, kTopPanelCount> sourcesClosed{};
  // The world's state behind the dialogue, which tells the manager when it changes.
  bool dialogueState = false;
  // The manager is built from ports() and so cannot be known yet at that time. The fixtures set
  // this in SetUp, before a close with dialogueState set can follow the pointer.
  TopOverlayStateManager* manager = nullptr;

  // The lambdas keep a pointer to this Game, so it must stay in place and outlive the manager that
  // holds them.
  TopOverlayPorts ports() {
    TopOverlayPorts p;
    p.unfocusGame = [this] { gameFocused = false; };
    p.gameCanFocus = [this] { return canFocus; };
    p.focusGame = [this] {
      gameFocused = true;
      // Counted besides the flag, so a test can prove that no request was made at all.
      ++focusRequests;
    };
    p.afterFrame = [this](std::function<void()> task) { frames.push_back(std::move(task)); };
    p.playSound = [this](std::string_view key) { sounds.emplace_back(key); };
    p.refreshCombatDisplay = [this] { ++combatRefreshes; };
    p.finishDollTutorial = [this] { ++dollFinished; };
    p.cancelTrade = [this] { ++tradesCancelled; };
    p.clearTradeOverlay = [this] { ++tradeOverlayCleared; };
    for (std::size_t i = 0; i < kTopPanelCount; ++i) {
      // The index is captured by value because the loop variable is gone by the time a port is
      // called.
      p.closeSource[i] = [this, i] {
        ++sourcesClosed[i];
        // Only the dialogue answers back, and only while its state is open. The flag drops before
        // the nested call, so a second close would not send the notice again.
        if (static_cast<TopPanel>(i) == TopPanel::dialogue && dialogueState) {
          // The state closing tells its listener from inside the close.
          dialogueState = false;
          manager->mirror(TopPanel::dialogue, false);
        }
      };
    }
    return p;
  }
  // Runs until the queue is empty, including tasks that a running task adds.
  void runFrames() {
    while (!frames.empty()) {
      // The task is moved out and popped before it runs, so it may push further tasks without
      // disturbing the one in progress.
      auto task = std::move(frames.front());
      frames.pop_front();
      task();
    }
  }
};

struct TopOverlayFixture : ::testing::Test {
  // The game is declared before the manager because the manager's initializer calls game.ports().
  // Members are destroyed in reverse, so the manager also goes first.
  Game game;
  TopOverlayStateManager manager{game.ports()};
  void SetUp() override { game.manager = &manager; }
};

TEST_F(TopOverlayFixture, AnOpenPanelSilencesTheHotkeysAndItsCloseGivesTheWorldTheKeyboardAFrameLater) {
  // Opening takes the keyboard from the world at once, while closing only queues its return.
  manager.open(TopPanel::inventory);
  EXPECT_TRUE(manager.isOpen(TopPanel::inventory));
  EXPECT_TRUE(manager.hasOverlayOpen());
  EXPECT_FALSE(game.gameFocused);
  EXPECT_EQ(game.sounds, std::vector<std::string>{"ui/open_bag"});

  manager.close(TopPanel::inventory);
  EXPECT_FALSE(manager.hasOverlayOpen());
  EXPECT_FALSE(game.gameFocused) << "the focus returns only after the next frame";
  game.runFrames();
  EXPECT_TRUE(game.gameFocused);
  EXPECT_EQ(game.sounds, (std::vector<std::string>{"ui/open_bag", "ui/close_bag"}));
}

// The world is asked twice whether it can take the keyboard: when the panel closes and again when
// the queued task runs. Each half of the test makes one of these answers no.
TEST_F(TopOverlayFixture, ClosingWhenTheWorldCannotTakeTheKeyboardSchedulesNothing) {
  manager.open(TopPanel::spellbook);
  game.canFocus = false;
  manager.close(TopPanel::spellbook);
  EXPECT_TRUE(game.frames.empty());
  // And a focus restore that finds the world gone by then does nothing.
  game.canFocus = true;
  manager.open(TopPanel::spellbook);
  manager.close(TopPanel::spellbook);
  // The world goes away between the close and the frame, so the queued task has to find that out
  // for itself.
  game.canFocus = false;
  game.runFrames();
  EXPECT_EQ(game.focusRequests, 0);
}

TEST_F(TopOverlayFixture, CloseAnyOverlayClosesOnePanelAtATimeInItsOrder) {
  // With nothing open the result is false and no sound is played, which lets a caller use the key
  // for something else.
  EXPECT_FALSE(manager.closeAnyOverlay());
  EXPECT_TRUE(game.sounds.empty());
  manager.open(TopPanel::inventory);
  // The state is set before the mirror call, so the later close finds an open dialogue and sends
  // its notice from inside the close.
  game.dialogueState = true;
  manager.mirror(TopPanel::dialogue, true);
  EXPECT_TRUE(manager.closeAnyOverlay());
  EXPECT_FALSE(manager.isOpen(TopPanel::inventory));
  EXPECT_TRUE(manager.isOpen(TopPanel::dialogue));
  EXPECT_TRUE(manager.closeAnyOverlay());
  EXPECT_FALSE(manager.isOpen(TopPanel::dialogue));
  // The dialogue's own state was closed, and its nested notice ended there.
  EXPECT_EQ(game.sourcesClosed[TopOverlayStateManager::index(TopPanel::dialogue)], 1);
  EXPECT_FALSE(game.dialogueState);
  EXPECT_FALSE(manager.hasOverlayOpen());
  EXPECT_FALSE(manager.closeAnyOverlay());
}

TEST_F(TopOverlayFixture, EscapeOnAPlayerTradeAlsoCancelsTheTrade) {
  manager.mirror(TopPanel::playerTrade, true);
  // Showing a player trade clears the trade overlay as well, before anything is closed.
  EXPECT_EQ(game.tradeOverlayCleared, 1);
  // Repeated updates of the session notify again without a second sound.
  int told = 0;
  // Added after the first mirror call, so the count holds only the repeated one.
  const auto id = manager.addListener([&] { ++told; });
  manager.mirror(TopPanel::playerTrade, true);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(game.sounds, std::vector<std::string>{"ui/open_panel"});
  EXPECT_TRUE(manager.closeAnyOverlay());
  EXPECT_EQ(game.tradesCancelled, 1);
  // The listener refers to a local of this test, while the manager lives on in the fixture until
  // after the body ends. Left in place, it could write to a variable that is gone.
  manager.removeListener(id);
}

// The expected count grows by one before each comparison, so every open and every close must clear
// the overlay exactly once: 1 for the shop opened, 2 for it closed, 3 for the trade.
TEST_F(TopOverlayFixture, ShopsAndTradesOpenedOrClosedLeaveTheTradeOverlayShut) {
  TradeOverlayStateManager& trade = tradeOverlayStateManager();
  EXPECT_FALSE(trade.isOpen());
  int cleared = 0;
  manager.openShop(ShopVendor::ulf);
  EXPECT_EQ(game.tradeOverlayCleared, ++cleared);
  EXPECT_FALSE(trade.isOpen());
  manager.close(TopPanel::shop);
  EXPECT_EQ(game.tradeOverlayCleared, ++cleared);
  manager.mirror(TopPanel::playerTrade, true);
  EXPECT_EQ(game.tradeOverlayCleared, ++cleared);
  EXPECT_FALSE(trade.isOpen());
  // Its signal reaches a listening manager, which does nothing with it.
  trade.changes().notify();
  EXPECT_TRUE(manager.isOpen(TopPanel::playerTrade));
}

// The opening sound differs by the kind of panel, but most of these rows share one closing sound;
// of them only the chronicle has its own.
TEST_F(TopOverlayFixture, PanelSoundsFollowTheKindOfEachPanel) {
  struct Case {
    TopPanel panel;
    const char* open;
    const char* close;
  };
  const Case cases[] = {
      {TopPanel::exchange, "ui/open_shop", "ui/close_panel"},
      {TopPanel::chronicle, "ui/open_book", "ui/close_book"},
      {TopPanel::shipVoyage, "ui/open_map", "ui/close_panel"},
      {TopPanel::highForge, "ui/open_forge", "ui/close_panel"},
      {TopPanel::questBoard, "ui/open_scroll", "ui/close_panel"},
      {TopPanel::stash, "ui/open_chest", "ui/close_panel"},
      {TopPanel::character, "ui/open_panel", "ui/close_panel"},
  };
  for (const Case& c : cases) {
    // Each turn ends with its panel closed, so one manager can serve all rows, and clearing the
    // sounds keeps a row from seeing those of the row before.
    game.sounds.clear();
    manager.mirror(c.panel, true);
    manager.close(c.panel);
    EXPECT_EQ(game.sounds, (std::vector<std::string>{c.open, c.close})) << topPanelTitle(c.panel);
  }
  game.sounds.clear();
  manager.mirror(TopPanel::nightReign, true);
  // Both directions are tried, since opening and closing choose their sounds separately.
  manager.mirror(TopPanel::nightReign, false);
  EXPECT_TRUE(game.sounds.empty()) << "the night reign panel has no sound";
}

// The warp list holds the hero's keys like any panel but is no panel in
// front: the HUD stays round it until another panel opens over it.
TEST_F(TopOverlayFixture, OnlyAPanelOtherThanTheWarpListStandsInFrontOfTheHud) {
  // The list stays open through the whole loop. Opening a panel must not close it, and closing
  // that panel must bring back the state with the list alone.
  manager.open(TopPanel::warpPoints);
  EXPECT_TRUE(manager.hasOverlayOpen());
  EXPECT_FALSE(manager.hasPanelInFront());
  for (const TopPanel panel : kTopPanelCloseOrder) {
    // Opening the list over itself would put no panel in front, so it is left out of the loop.
    if (panel == TopPanel::warpPoints) continue;
    manager.open(panel);
    EXPECT_TRUE(manager.hasPanelInFront()) << topPanelTitle(panel);
    manager.close(panel);
    EXPECT_FALSE(manager.hasPanelInFront()) << topPanelTitle(panel);
    EXPECT_TRUE(manager.isOpen(TopPanel::warpPoints)) << topPanelTitle(panel) << " closed the list under it";
  }
}

TEST_F(TopOverlayFixture, TheWarpListKeyRefusesWhileAnotherPanelIsOpen) {
  manager.open(TopPanel::inventory);
  // False means the key did nothing. Below, true comes back both when the list opens and when it
  // closes.
  EXPECT_FALSE(manager.toggleWarpPointsFromHotkey());
  EXPECT_FALSE(manager.isOpen(TopPanel::warpPoints));
  manager.close(TopPanel::inventory);
  EXPECT_TRUE(manager.toggleWarpPointsFromHotkey());
  EXPECT_TRUE(manager.isOpen(TopPanel::warpPoints));
  EXPECT_TRUE(manager.toggleWarpPointsFromHotkey());
  EXPECT_FALSE(manager.isOpen(TopPanel::warpPoints));
}

TEST_F(TopOverlayFixture, ClosingTheCharacterSheetEndsTheDollTutorial) {
  manager.open(TopPanel::character);
  EXPECT_TRUE(manager.isOpen(TopPanel::character));
  // Opening alone must not end the tutorial; only the close does.
  EXPECT_EQ(game.dollFinished, 0);
  manager.close(TopPanel::character);
  EXPECT_EQ(game.dollFinished, 1);
}

TEST_F(TopOverlayFixture, AStashThatReportsClosedClearsItsFlagWithoutHandingTheKeyboardBack) {
  manager.mirror(TopPanel::stash, true);
  EXPECT_TRUE(manager.isOpen(TopPanel::stash));
  // Drains the queue first, so a task found after the next call could only come from the stash
  // reporting closed.
  game.runFrames();
  manager.mirror(TopPanel::stash, false);
  EXPECT_FALSE(manager.isOpen(TopPanel::stash));
  // Here a reported close differs from close(), which queues the keyboard's return.
  EXPECT_TRUE(game.frames.empty());
  EXPECT_FALSE(manager.hasOverlayOpen());
}

TEST_F(TopOverlayFixture, AWorldPanelThatClosedByItselfReleasesTheHotkeys) {
  // The hero walked away from the quest board: the world closed it.
  manager.mirror(TopPanel::questBoard, true);
  EXPECT_TRUE(manager.hasOverlayOpen());
  manager.mirror(TopPanel::questBoard, false);
  EXPECT_FALSE(manager.isOpen(TopPanel::questBoard));
  EXPECT_FALSE(manager.hasOverlayOpen());
  // The source has already closed itself, so the manager only drops its flag and does not ask it
  // to close again.
  EXPECT_EQ(game.sourcesClosed[TopOverlayStateManager::index(TopPanel::questBoard)], 0);
}

TEST_F(TopOverlayFixture, TheShopPaneSwitchesOnlyAtTheNpcsCounter) {
  // The personal shop has no second pane: the request to sell is ignored and plays no tab sound.
  manager.openShop(ShopVendor::personal);
  game.sounds.clear();
  manager.setShopPane(ShopPane::sell);
  EXPECT_EQ(manager.shopPane(), ShopPane::buy);
  EXPECT_TRUE(game.sounds.empty());
  manager.close(TopPanel::shop);
  // A shop reported open without naming a vendor is the NPC's counter, and the personal vendor of
  // the shop closed before does not carry over.
  manager.mirror(TopPanel::shop, true);
  EXPECT_EQ(manager.shopVendor(), ShopVendor::ulf);
  game.sounds.clear();
  manager.setShopPane(ShopPane::sell);
  EXPECT_EQ(manager.shopPane(), ShopPane::sell);
  EXPECT_EQ(game.sounds, std::vector<std::string>{"ui/tab_switch"});
  manager.close(TopPanel::shop);
  // Closing puts the pane back to buy, so the next visit does not begin on the selling side.
  EXPECT_EQ(manager.shopPane(), ShopPane::buy);
  // Two closes in this test, one for each vendor: both reach the same source.
  EXPECT_EQ(game.sourcesClosed[TopOverlayStateManager::index(TopPanel::shop)], 2);
}

TEST(SfxUi, TheFirstAddedKindWinsThenTheFirstRemoved) {
  // Both kinds are new and the spellbook is listed first, yet the bag is heard, so the order that
  // counts is not the order of the list.
  EXPECT_EQ(SfxUi::panelChange({}, {SfxPanel::spellbook, SfxPanel::inventory}), "ui/open_bag");
  EXPECT_EQ(SfxUi::panelChange({SfxPanel::inventory, SfxPanel::spellbook}, {SfxPanel::inventory}), "ui/close_book");
  EXPECT_EQ(SfxUi::panelChange({SfxPanel::inventory}, {SfxPanel::inventory}), std::nullopt);
  // One kind goes and another comes in the same change: the added one wins, so a switch gives one
  // sound and not two.
  EXPECT_EQ(SfxUi::panelChange({SfxPanel::inventory}, {SfxPanel::stash}), "ui/open_chest");
}

// The keys against a manager, with the screen around them as plain flags.
struct Screen {
  bool worldMap = false;
  bool offerAltar = false;
  bool offerSubmitting = false;
  bool typing = false;
  bool itemDetails = false;
  bool chatOpen = false;
  // The chat's text is set by the tests and is not cleared by sending, so a test that goes on must
  // set it again.
  std::string typed;
  bool settings = false;
  bool gameFocus = true;
  bool character = true;
  bool worldTakesEscape = false;
  // The log keeps the order of the actions, which the tests of the Escape chain compare as a
  // whole.
  std::vector<std::string> did;

  // The ports keep references to this Screen and to the manager, so both must outlive them.
  TopOverlayKeyPorts ports(TopOverlayStateManager& manager) {
    TopOverlayKeyPorts p;
    // Makes a port that only writes its name to the log. The name is kept as a pointer, which is
    // fine for the literals passed here but not for a temporary string.
    const auto log = [this](const char* what) { return [this, what] { did.emplace_back(what); }; };
    p.worldMapOpen = [this] { return worldMap; };
    p.openWorldMap = [this] {
      worldMap = true;
      did.emplace_back("open map");
    };
    p.closeWorldMap = [this] {
      worldMap = false;
      did.emplace_back("close map");
    };
    p.offerAltarShowing = [this] { return offerAltar; };
    p.offerAltarSubmitting = [this] { return offerSubmitting; };
    p.closeOfferAltar = [this] {
      offerAltar = false;
      did.emplace_back("close altar");
    };
    p.typing = [this] { return typing; };
    p.itemDetailsOpen = [this] { return itemDetails; };
    p.dismissItemDetails = [this] {
      itemDetails = false;
      did.emplace_back("close details");
      // True says that a card was really dismissed.
      return true;
    };
    p.chatOpen = [this] { return chatOpen; };
    p.chatTyped = [this] { return typed; };
    // Focusing opens the chat and starts typing, while the two ports after it undo one half each.
    // That split is what lets Escape take two steps to close the chat.
    p.focusChatInput = [this] {
      chatOpen = true;
      typing = true;
      did.emplace_back("focus chat");
    };
    p.unfocusChat = [this] {
      typing = false;
      did.emplace_back("unfocus chat");
    };
    p.closeChat = [this] {
      chatOpen = false;
      did.emplace_back("close chat");
    };
    p.submitChat = log("send chat");
    p.settingsOpen = [this] { return settings; };
    p.openSettings = [this] {
      settings = true;
      did.emplace_back("open settings");
    };
    p.dismissSettings = [this] {
      settings = false;
      did.emplace_back("close settings");
    };
    p.worldTakesEscape = [this] { return worldTakesEscape; };
    // Goes to the process-wide player menu and not to a flag of this Screen, so a menu left open
    // would reach the next test.
    p.dismissPlayerMenu = [] { return playerActionMenuState().dismiss(); };
    p.gameHasPrimaryFocus = [this] { return gameFocus; };
    // Hotkeys are held back exactly while the manager has something open, so the tests need no
    // flag of their own for it.
    p.hotkeysSuppressed = [&manager] { return manager.hasOverlayOpen(); };
    p.hasCharacter = [this] { return character; };
    p.spaceAction = log("space");
    // The sheets are reported to the manager as open, as a screen of their own would do, and so
    // count as panels for the keys that follow.
    p.openCharacter = [&manager] { manager.mirror(TopPanel::character, true); };
    p.openSpellbook = [&manager] { manager.mirror(TopPanel::spellbook, true); };
    p.openChronicle = [&manager] { manager.mirror(TopPanel::chronicle, true); };
    return p;
  }
};

struct TopOverlayKeysFixture : ::testing::Test {
  Game game;
  TopOverlayStateManager manager{game.ports()};
  Screen screen;
  // Built last because it needs both the screen and the manager above it; reordering these members
  // would hand it objects that do not exist yet.
  TopOverlayKeyPorts ports = screen.ports(manager);
  void SetUp() override { game.manager = &manager; }
  // True means the key was used up here, and false leaves it to whoever comes next, such as the
  // world or a focused button.
  bool press(HudKey key) { return handleTopOverlayKey(manager, ports, key); }
};

TEST_F(TopOverlayKeysFixture, EachPanelLetterOpensItsPanelAndClosesIt) {
  // Walks the hotkey table itself, so a row added there is tested too. Each row must end with
  // nothing open, or the next letter would be refused.
  for (const PanelHotkey& row : kPanelHotkeys) {
    EXPECT_TRUE(press(row.key)) << topPanelTitle(row.panel);
    EXPECT_TRUE(manager.isOpen(row.panel)) << topPanelTitle(row.panel);
    EXPECT_TRUE(press(row.key)) << topPanelTitle(row.panel);
    EXPECT_FALSE(manager.hasOverlayOpen()) << topPanelTitle(row.panel);
  }
  EXPECT_FALSE(press(HudKey::other));
}

// The sheets are screens of their own: a letter whose screen is not there
// opens nothing in its place, and the other letters still work.
TEST_F(TopOverlayKeysFixture, ASheetsLetterWithoutItsScreenOpensNoPanel) {
  // An empty port stands for a screen that is not there.
  ports.openCharacter = nullptr;
  ports.openSpellbook = nullptr;
  ports.openChronicle = nullptr;
  for (HudKey key : {HudKey::c, HudKey::p, HudKey::j}) {
    press(key);
    // What press returned is left unchecked on purpose of the rule here: only the absence of a
    // panel counts.
    EXPECT_FALSE(manager.hasOverlayOpen()) << topPanelTitle(*panelForHotkey(key));
  }
  EXPECT_TRUE(press(HudKey::o));
  EXPECT_TRUE(manager.isOpen(TopPanel::social));
}

TEST_F(TopOverlayKeysFixture, AnotherPanelsLetterIsNotHandledWhileAPanelIsOpen) {
  ASSERT_TRUE(press(HudKey::p));
  EXPECT_FALSE(press(HudKey::i));
  EXPECT_FALSE(manager.isOpen(TopPanel::inventory));
  EXPECT_FALSE(press(HudKey::enter)) << "Enter with a panel open does not open the chat";
  EXPECT_FALSE(screen.chatOpen);
  EXPECT_FALSE(press(HudKey::m));
  // K closes the NPC's counter too.
  ASSERT_TRUE(press(HudKey::p));
  manager.mirror(TopPanel::shop, true);
  EXPECT_TRUE(press(HudKey::k));
  EXPECT_FALSE(manager.isOpen(TopPanel::shop));
}

// The settings sheet in front keeps every letter: none opens the map or a
// panel beneath it. Enter and Space are left to the sheet's focused button.
TEST_F(TopOverlayKeysFixture, TheSettingsInFrontTakeTheLettersAndLeaveEnterAndSpace) {
  screen.settings = true;
  screen.gameFocus = false;
  for (HudKey key : {HudKey::m, HudKey::i, HudKey::p, HudKey::c, HudKey::o, HudKey::j, HudKey::k, HudKey::t}) {
    // The letters are swallowed: true comes back though nothing opened, so the key does not travel
    // on.
    EXPECT_TRUE(press(key)) << "a letter went on beneath the settings";
    EXPECT_FALSE(manager.hasOverlayOpen());
    EXPECT_FALSE(screen.worldMap);
  }
  EXPECT_FALSE(press(HudKey::enter));
  EXPECT_FALSE(press(HudKey::space));
  EXPECT_FALSE(screen.chatOpen);
  // The message is built only when the check fails, so front() is not called on an empty log.
  EXPECT_TRUE(screen.did.empty()) << screen.did.front();
  EXPECT_TRUE(press(HudKey::escape));
  EXPECT_FALSE(screen.settings);
  EXPECT_TRUE(press(HudKey::m)) << "M opens the map once the settings are gone";
  EXPECT_TRUE(screen.worldMap);
}

TEST_F(TopOverlayKeysFixture, EscapeClosesTheWorldMapBeforeAnythingElse) {
  screen.worldMap = true;
  screen.chatOpen = true;
  manager.open(TopPanel::inventory);
  EXPECT_TRUE(press(HudKey::escape));
  // The whole log is compared, so one press must do one thing and leave the chat and the bag
  // alone.
  EXPECT_EQ(screen.did, std::vector<std::string>{"close map"});
  EXPECT_TRUE(manager.isOpen(TopPanel::inventory));
  EXPECT_TRUE(screen.chatOpen);
}

TEST_F(TopOverlayKeysFixture, EscapeWalksTheChainFromTheChatToTheSettings) {
  screen.chatOpen = true;
  screen.typing = true;
  // Four presses walk four steps: leave the input, close the chat, open the settings, close them.
  // Each step relies on the flags the one before it changed.
  EXPECT_TRUE(press(HudKey::escape));
  EXPECT_TRUE(screen.chatOpen) << "the first Escape only takes the keyboard from the chat";
  EXPECT_TRUE(press(HudKey::escape));
  EXPECT_FALSE(screen.chatOpen);
  EXPECT_TRUE(press(HudKey::escape));
  EXPECT_TRUE(screen.settings);
  EXPECT_TRUE(press(HudKey::escape));
  EXPECT_FALSE(screen.settings);
  EXPECT_EQ(screen.did, (std::vector<std::string>{"unfocus chat", "close chat", "open settings", "close settings"}));
}

TEST_F(TopOverlayKeysFixture, EscapeClosesAnItemCardBeforeTheBagAndASubmittingAltarNotAtAll) {
  manager.open(TopPanel::inventory);
  screen.itemDetails = true;
  EXPECT_TRUE(press(HudKey::escape));
  EXPECT_TRUE(manager.isOpen(TopPanel::inventory));
  EXPECT_TRUE(press(HudKey::escape));
  EXPECT_FALSE(manager.isOpen(TopPanel::inventory));

  screen.offerAltar = true;
  screen.offerSubmitting = true;
  // While the altar is submitting the key is still taken, though nothing closes. Were it passed
  // on, the settings would open over the altar.
  EXPECT_TRUE(press(HudKey::escape));
  EXPECT_TRUE(screen.offerAltar);
  EXPECT_FALSE(screen.settings);
  screen.offerSubmitting = false;
  EXPECT_TRUE(press(HudKey::escape));
  EXPECT_FALSE(screen.offerAltar);
}

TEST_F(TopOverlayKeysFixture, EscapeWithOnlyTheWarpListOpenClosesIt) {
  ASSERT_TRUE(press(HudKey::t));
  EXPECT_TRUE(press(HudKey::escape));
  EXPECT_FALSE(manager.isOpen(TopPanel::warpPoints));
  EXPECT_FALSE(screen.settings);
}

TEST_F(TopOverlayKeysFixture, EscapeIsTheWorldsWhileItHasATargetToLetGo) {
  screen.worldTakesEscape = true;
  // False hands the key to the world, and the settings stay shut because the key was meant for the
  // target.
  EXPECT_FALSE(press(HudKey::escape));
  EXPECT_FALSE(screen.settings);
  // An open panel is closed before the world sees the key.
  manager.open(TopPanel::social);
  EXPECT_TRUE(press(HudKey::escape));
  EXPECT_FALSE(manager.hasOverlayOpen());
}

// The menu of what to do with another player closes at Escape, before a
// target is let go and before the settings open over it; the chat and a
// panel still close first, and the settings sheet on top closes before it.
TEST_F(TopOverlayKeysFixture, EscapeClosesThePlayerMenuBeforeTheSettingsOpen) {
  // Opens the real shared menu. The test ends with it dismissed, so the next one starts without a
  // target.
  const auto openMenu = [] { playerActionMenuState().openFor(PlayerActionTarget{.actorId = "p7", .name = "Brin"}); };
  openMenu();
  // Menu and target are both there, so the first press shows which goes first, and the second
  // shows that the world then gets the key.
  screen.worldTakesEscape = true;
  EXPECT_TRUE(press(HudKey::escape));
  EXPECT_FALSE(playerActionMenuState().target().has_value());
  EXPECT_FALSE(screen.settings);
  EXPECT_FALSE(press(HudKey::escape)) << "then the world lets its target go";
  screen.worldTakesEscape = false;
  EXPECT_TRUE(press(HudKey::escape));
  EXPECT_TRUE(screen.settings) << "with nothing open the settings open";

  // The settings sheet over the menu closes first.
  openMenu();
  EXPECT_TRUE(press(HudKey::escape));
  EXPECT_FALSE(screen.settings);
  EXPECT_TRUE(playerActionMenuState().target().has_value());
  // An open chat closes before the menu.
  screen.chatOpen = true;
  EXPECT_TRUE(press(HudKey::escape));
  EXPECT_FALSE(screen.chatOpen);
  EXPECT_TRUE(playerActionMenuState().target().has_value());
  EXPECT_TRUE(press(HudKey::escape));
  EXPECT_FALSE(playerActionMenuState().target().has_value());
  EXPECT_FALSE(screen.settings);
}

TEST_F(TopOverlayKeysFixture, EnterOpensTheChatAndTypingKeepsEveryOtherKey) {
  EXPECT_TRUE(press(HudKey::enter));
  EXPECT_TRUE(screen.chatOpen);
  EXPECT_TRUE(screen.typing);
  EXPECT_FALSE(press(HudKey::i)) << "I typed in the chat is a letter";
  EXPECT_FALSE(manager.hasOverlayOpen());
  // The chat stays open with text in it but without the keyboard; Enter then sends the text
  // instead of focusing the input.
  screen.typing = false;
  screen.typed = "hello";
  EXPECT_TRUE(press(HudKey::enter));
  // Spaces alone count as nothing typed, so Enter closes the chat and the log shows no second
  // send.
  screen.typed = "   ";
  EXPECT_TRUE(press(HudKey::enter));
  EXPECT_FALSE(screen.chatOpen);
  EXPECT_EQ(screen.did, (std::vector<std::string>{"focus chat", "send chat", "close chat"}));
}

TEST_F(TopOverlayKeysFixture, SpaceActsOnlyWhenTheWorldHasLostTheKeyboard) {
  // With the keyboard already in the world the key is left to the world, or one press could act
  // twice.
  EXPECT_FALSE(press(HudKey::space));
  screen.gameFocus = false;
  EXPECT_TRUE(press(HudKey::space));
  EXPECT_EQ(screen.did, std::vector<std::string>{"space"});
  EXPECT_EQ(game.frames.size(), 1U) << "the world gets the keyboard back";
  // The world still lacks the focus here, so the open panel alone makes the key refuse, and below
  // the missing character does.
  manager.open(TopPanel::inventory);
  EXPECT_FALSE(press(HudKey::space));
  manager.close(TopPanel::inventory);
  screen.character = false;
  EXPECT_FALSE(press(HudKey::space));
}

TEST_F(TopOverlayKeysFixture, MOpensTheWorldMapOverTheWorldOnly) {
  EXPECT_TRUE(press(HudKey::m));
  EXPECT_TRUE(screen.worldMap);
  // The open map is not a panel of the manager, so the same letter still reaches it and closes it.
  EXPECT_TRUE(press(HudKey::m));
  EXPECT_FALSE(screen.worldMap);
}

TEST(GameBootState, BeginsWithWhoIsEnteringAndEndsKeepingTheHeadline) {
  GameBootState boot;
  int told = 0;
  boot.changed = [&] { ++told; };
  // Before begin there is nothing to describe: the detail is dropped and no change is told.
  boot.setDetail("Loading…");
  EXPECT_EQ(boot.detail(), "");
  EXPECT_EQ(told, 0);
  boot.begin("Ada");
  EXPECT_TRUE(boot.active());
  EXPECT_EQ(boot.headline(), "Entering as Ada…");
  EXPECT_EQ(boot.detail(), "Preparing…");
  boot.setDetail("Preparing…");
  // Still 1, from begin alone, because setting the same detail again is no change.
  EXPECT_EQ(told, 1);
  boot.setDetail("Building the floor…");
  boot.end();
  EXPECT_FALSE(boot.active());
  EXPECT_EQ(boot.detail(), "");
  EXPECT_EQ(boot.headline(), "Entering as Ada…");
  boot.end();
  // Three in all: begin, the new detail and the first end. Ending twice tells nothing more.
  EXPECT_EQ(told, 3);
  // Without a name the headline falls back to a general one and replaces the one kept from Ada.
  boot.begin();
  EXPECT_EQ(boot.headline(), "Entering the world…");
}

TEST(HudNotifyThrottle, TellsAtMostTenTimesASecondAndAtOnceWhenForced) {
  HudNotifyThrottle throttle;
  // The elapsed times add up until they reach a tenth of a second: 0.04 and 0.08 are refused and
  // 0.12 is let through. The sum then starts again, so the next 0.04 is refused.
  EXPECT_FALSE(throttle.allow(false, 0.04));
  EXPECT_FALSE(throttle.allow(false, 0.04));
  EXPECT_TRUE(throttle.allow(false, 0.04));
  EXPECT_FALSE(throttle.allow(false, 0.04));
  EXPECT_TRUE(throttle.allow(true, 0));
  EXPECT_FALSE(throttle.allow(false, 0.04)) << "a forced call resets the sum";
}

TEST(HudInfoPopup, SitsAboveTheHotbarOrTheWalkControl) {
  // The expected sums are spelled out part by part. With defaults they give 154.8, and at a scale
  // of 1.4 only the 128 grows, to 179.2, which gives 206.
  EXPECT_NEAR(hudInfoPopupBottomOffset({}), 6 + 128 + 12.8 + 8, 1e-9);
  EXPECT_NEAR(hudInfoPopupBottomOffset({.hudScale = 1.4}), 6 + 128 * 1.4 + 12.8 + 8, 1e-9);
  // An upward walk offset is negative and pushes the popup up by the same amount: -10 adds 10, for
  // 186 in all.
  EXPECT_NEAR(hudInfoPopupBottomOffset({.touch = true, .walkOffsetY = -10}), 16 + 6 + 14 + 10 + 132 + 8, 1e-9);
  EXPECT_NEAR(hudInfoPopupBottomOffset({.touch = true, .portrait = true, .walkArrows = true}), 36 + 6 + 152 + 36 + 8,
              1e-9);
  // The hotbar's spells in the right pane leave the foot to the popup.
  EXPECT_NEAR(hudInfoPopupBottomOffset({.hotbarDocked = true, .bottomPadding = 4, .hudScale = 1.4}), 4 + 6 + 6, 1e-9);
}

TEST(GameBannerState, ANewerBannerIsNotCutShortByTheOlderOnesTime) {
  // The banner keeps a pointer to the chat, so the chat is declared first and is destroyed last.
  ChatState chat;
  GameBannerState banner(&chat);
  banner.show("first");
  banner.update(1);
  banner.show("second");
  // By now 3.5 have passed since the first banner but only 2.5 since the second. The text is still
  // there, so showing a banner starts its time afresh.
  banner.update(2.5);
  ASSERT_TRUE(banner.text());
  EXPECT_EQ(*banner.text(), "second");
  banner.update(0.6);
  // At 3.1 the second banner has run out, which puts its time somewhere between 2.5 and 3.1.
  EXPECT_FALSE(banner.text());
  // Each banner also leaves a line in the chat, and those lines stay after the banner is gone.
  ASSERT_EQ(chat.lines().size(), 2U);
  EXPECT_EQ(chat.lines().back().text, "second");
}

}  // namespace
}  // namespace quill::client
