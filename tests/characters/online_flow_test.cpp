// The online screens in the running shell, offscreen, against the real
// server on loopback: register on the sign-in page, choose the world, create
// a character inside the dialog, enter the world, leave, and an expired
// session sent back to the sign-in page.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <thread>

#include "app/app_shell.h"
#include "app/online_flow.h"
#include "client/settings/game_ui_settings.h"
#include "client/ui/step_controls.h"
#include "client/ui/ui_text.h"
#include "components/game/world/game_view.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/creatures/world_population.h"
#include "components/game/hud/chat_state.h"
#include "components/game/world/world_root.h"
#include "components/ui/characters/account_pages.h"
#include "components/ui/characters/character_select_page.h"
#include "components/ui/characters/residency_picker.h"
#include "client/core/host_policy.h"
#include "net/sim_session.h"
#include "save/character_save.h"
#include "save/hotbar_local_store.h"
#include "save/save_session.h"
#include "server/password_hash.h"
#include "server/server_app.h"
#include "sim/items/hotbar_authority.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/net/qt_test_support.h"
#include "tests/server_net/live_server.h"

namespace quill::client {
namespace {

using testing::LiveServer;
using testsupport::dataFolder;
using testsupport::waitForWithDeletes;

// Walks the client's sign-in, world, character and game pages as a player would, finding widgets
// by object name and polling until an asynchronous answer has changed what is shown. The page
// tests build the same chain in the same order: shell, link, OnlineFlow on top of both, the
// openMultiplayer hook, then the root view whose welcome button starts the flow. One page leads to
// the next, so a step that fails leaves the following wait to run out. The shell's settings, save
// session and server play are state the pages share, and the tests read it to check what a click
// really did.
QUrl originOf(const LiveServer& server) {
  return QUrl(QString::fromStdString(server.httpOrigin()));
}

// Gives null both for a page that does not exist and for one that is covered or closed, so a wait
// on it means "the player sees it". It looks at the first match alone: a hidden widget of the same
// name found first hides a visible one behind it.
template <class T>
T* shown(RootView& root, const char* name) {
  auto* w = root.findChild<T*>(QString::fromUtf8(name));
  return w != nullptr && w->isVisible() ? w : nullptr;
}

// The line the list shows when the link drops names the link's failure as
// the player would read it, without the blanks a server message may carry.
TEST(OnlineFlow, TheLostLinksLineTrimsTheFailureAndLeavesOutAnEmptyOne) {
  struct Case {
    std::string_view lead;
    std::string_view failure;
    std::string_view line;
  };
  // The two blank failures must give the bare lead, with no colon left hanging. In the last row
  // the tab in front and the blank at the end go while the two blanks inside "Host  left" stay, so
  // the trim works on the ends and does not squeeze the text.
  const Case cases[] = {
      {"Disconnected from server", "", "Disconnected from server"},
      {"Disconnected from server", " \t\r\n", "Disconnected from server"},
      {"Disconnected from server", "  server is shutting down\n", "Disconnected from server: server is shutting down"},
      {"Disconnected from the co-op world", "Host left the co-op world",
       "Disconnected from the co-op world: Host left the co-op world"},
      {"Disconnected from the co-op world", "\tHost  left ", "Disconnected from the co-op world: Host  left"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(linkLostLine(c.lead, c.failure), c.line) << c.failure;
  }
}

// One long walk in which every stage uses what the stage before left behind: the account, the
// world chosen, the character, its chat acceptance. The stages cannot be reordered or run alone,
// and most checks that a later line depends on are ASSERTs, which end the test instead of going on
// with a null pointer.
TEST(OnlineFlow, RegisterChooseTheWorldCreateEnterAndLeave) {
  LiveServer server("online-flow");
  // The object needs its name: a temporary would be destroyed at the semicolon, long before the
  // game opens its link.
  const testsupport::RelayPortsForTest relay(server.relayTcp(), server.relayWs());
  // The stores in memory start empty for this shell. The walk expects the sign-in page at the
  // first click, so no session or chosen cluster may come in from another test or from the
  // machine.
  auto shell = std::make_unique<ClientShell>(ShellOptions{.dataFolder = dataFolder(),
                                                          .preferences = std::make_unique<MemoryPreferences>(),
                                                          .secureStorage = std::make_unique<MemorySecureStorage>()});
  shell->start();
  SimSession link;
  OnlineFlow online(*shell, link, originOf(server));
  // The lambda holds a reference to the flow, so the flow has to exist for as long as the welcome
  // button can be pressed.
  shell->openMultiplayer = [&online](RootView& view) { online.open(view); };
  auto root = shell->makeRootView();
  root->resize(1280, 720);
  root->show();

  root->findChild<UiButton*>(QStringLiteral("welcome-multiplayer-button"))->click();
  MultiplayerAuthPage* auth = nullptr;
  // The pointer is assigned inside the condition, so each poll looks the page up afresh and the
  // one that ends the wait leaves it set for the lines below.
  ASSERT_TRUE(waitForWithDeletes(
      [&] { return (auth = shown<MultiplayerAuthPage>(*root, "multiplayer-auth-page")) != nullptr; }));
  // The page names the server an account is made on.
  auto* serverLine = auth->findChild<QLabel*>(QStringLiteral("auth-server"));
  ASSERT_NE(serverLine, nullptr);
  EXPECT_TRUE(serverLine->isVisible());
  EXPECT_TRUE(serverLine->text().contains(originOf(server).toString())) << serverLine->text().toStdString();
  auth->state().setMode(AuthFormMode::registerAccount);
  auth->field("auth-username")->setText(QStringLiteral("brenna_h"));
  auth->field("auth-password")->setText(QStringLiteral("secret-pass"));
  auth->field("auth-email")->setText(QStringLiteral("b@example.org"));
  auth->field("auth-email-retype")->setText(QStringLiteral("B@example.org "));
  auth->attemptSubmit();

  WorldSelectionPage* worlds = nullptr;
  // Being visible is not enough, since the page can be shown while its list is still being
  // fetched. Rows are looked for only after loading has ended.
  ASSERT_TRUE(waitForWithDeletes([&] {
    worlds = shown<WorldSelectionPage>(*root, "world-selection-page");
    return worlds != nullptr && !worlds->state().loading();
  }));
  // The error is dereferenced only when the assertion fails, which is exactly when it holds a
  // value. The streamed part of a gtest macro is not evaluated on success.
  ASSERT_FALSE(worlds->state().error()) << *worlds->state().error();
  // The server has one cluster: its page chose it and gave way to its worlds.
  EXPECT_EQ(shell->preferences().getString("selected_cluster_v1"), "default");
  // Searched without regard to visibility: the cluster page must be destroyed, not merely covered
  // by the world list, so the wait has to let deferred deletes run.
  EXPECT_TRUE(waitForWithDeletes(
      [&] { return root->findChild<QWidget*>(QStringLiteral("cluster-selection-page")) == nullptr; }));
  auto* row = worlds->findChild<QAbstractButton*>(QStringLiteral("world-row"));
  ASSERT_NE(row, nullptr);
  row->click();

  CharacterSelectPage* page = nullptr;
  ASSERT_TRUE(waitForWithDeletes([&] {
    page = shown<CharacterSelectPage>(*root, "character-select-page");
    return page != nullptr && !page->state().loadingList();
  }));
  // The account was made a moment ago, so the list must come back empty. This is the base for the
  // single character expected after leaving the world.
  EXPECT_TRUE(page->state().saves().empty());
  auto* otherWorld = page->findChild<UiButton*>(QStringLiteral("character-worlds-button"));
  ASSERT_NE(otherWorld, nullptr);
  EXPECT_TRUE(otherWorld->isVisible());
  EXPECT_TRUE(otherWorld->isEnabled());
  EXPECT_EQ(otherWorld->text(), QStringLiteral("Choose another world"));
  // Called on the page directly, as is submit() below. The dialog then has to turn up under the
  // root view, which is why the search starts there and not at the page.
  page->createCharacter();
  CreateCharacterDialog* dialog = nullptr;
  ASSERT_TRUE(waitForWithDeletes([&] {
    return (dialog = root->findChild<CreateCharacterDialog*>(QStringLiteral("create-character-dialog"))) != nullptr;
  }));
  dialog->nameField()->setText(QStringLiteral("Mira"));
  dialog->submit();
  ResidencyPickerPage* picker = nullptr;
  ASSERT_TRUE(waitForWithDeletes(
      [&] { return (picker = root->findChild<ResidencyPickerPage*>(QStringLiteral("residency-picker"))) != nullptr; }));
  // Confirmed without choosing a card, so the character gets the land the picker starts with.
  picker->confirm();

  QWidget* world = nullptr;
  ASSERT_TRUE(waitForWithDeletes([&] { return (world = shown<QWidget>(*root, "online-world-view")) != nullptr; }));
  EXPECT_TRUE(link.isConnected());
  EXPECT_TRUE(shell->serverPlay().online());
  // The 20-second save of online play: the hero's hotbar goes to the device
  // (and, as an intent, to the server).
  auto* game = static_cast<GameView*>(world);
  // Waits for either ending, so a failed boot is reported by the next line at once instead of
  // after the whole timeout.
  ASSERT_TRUE(waitForWithDeletes([&] { return game->booted() || game->bootFailed(); }));
  ASSERT_TRUE(game->booted());
  // Back in front, the game has its link pinged at once: right after a
  // heartbeat's answer, the next one's ping is more than a second away.
  link.rttMs.reset();
  // This first answer only sets the clock: it places the test just after a heartbeat. Without it a
  // regular ping could fall into the measured time by chance and pass for the one sent on resume.
  ASSERT_TRUE(waitForWithDeletes([&] { return link.rttMs.has_value(); }, 5000));
  link.rttMs.reset();
  // The signal is emitted by hand, which tells its listeners that the application came to the
  // front without changing the state Qt itself reports. The value was cleared just before, so the
  // earlier answer cannot satisfy the next wait.
  Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
  QElapsedTimer sinceResume;
  sinceResume.start();
  ASSERT_TRUE(waitForWithDeletes([&] { return link.rttMs.has_value(); }, 5000));
  // The limit lies under the second and more that the regular ping still needs, so an answer
  // within 900 ms can only belong to the ping the resume caused.
  EXPECT_LT(sinceResume.elapsed(), 900) << "answered by the heartbeat's own ping, not the resume's";
  // A reference to the game's own world, not a second one. What is written to the hero here is
  // what persistHero() reads below.
  sim::HeadlessDungeonState& copy = game->soloWorld()->world();
  sim::HeadlessActor* hero = copy.actorState(kLocalActorId);
  ASSERT_NE(hero, nullptr);
  hero->hotbarItemIds = sim::HotbarAuthority::defaultSlots();
  hero->hotbarItemIds[2] = 9001;
  // Called directly so that the test need not sit through the 20 seconds between two saves.
  game->persistHero();
  // Hotbars are stored per character, under the id of the save being played. The same id is used
  // to read the snapshot back, and slot index 2, the third slot, must hold the 9001 put there.
  const std::string characterId = shell->saveSession().currentSave->id;
  const auto stored = shell->hotbars().loadSnapshot(characterId);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->slots[2], 9001);

  // The account's first chat line asks for the chat rules: declined, nothing
  // leaves and the line stays typed; accepted, the line goes in the same
  // step, the account keeps the acceptance and the rules are not asked again.
  int asked = 0;
  // Arms a poll that answers the next rules dialog with the named button. It is started before the
  // line is sent, so it works whether the dialog opens at once or later. The timer belongs to the
  // game and dies with it; until it has met a dialog it keeps looking, which the last stage of the
  // chat part relies on.
  const auto answerRules = [&](const char* button) {
    auto* poll = new QTimer(game);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, game, [&asked, poll, button, game] {
      for (auto* dialog : game->findChildren<QDialog*>(QStringLiteral("chat-terms-dialog"))) {
        // A dialog answered earlier may still be a child of the game until its deletion is carried
        // out. Skipping hidden ones keeps the second poll from pressing a button in the declined
        // dialog.
        if (!dialog->isVisible()) continue;
        auto* choice = dialog->findChild<QAbstractButton*>(QString::fromUtf8(button));
        if (choice == nullptr) continue;
        ++asked;
        // The timer is inside its own timeout here, so it is deleted later and not on the spot.
        // Counting and retiring it before the click keeps one dialog from being answered twice by
        // anything the click sets off.
        poll->deleteLater();
        choice->click();
        return;
      }
    });
    poll->start();
  };
  // Types the text only into an empty entry. After a declined dialog the line is still there, so
  // the second call sends the text the game kept and not a fresh copy. sendEvent() delivers the
  // key before it returns and does not take the event over, so the event can live on the stack.
  const auto say = [&] {
    QLineEdit* entry = game->chatEntry();
    if (!entry->isVisible()) game->findChild<QPushButton*>(QStringLiteral("game-chat-button"))->click();
    if (entry->text().isEmpty()) entry->setText(QStringLiteral("Hello from the gate"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(entry, &enter);
  };
  // Counts the lines with exactly this text, so system lines in the same log do not disturb it.
  // The callers compare against an earlier count rather than a fixed number.
  const auto logged = [&] {
    const auto& lines = game->worldRoot()->hudState().chat.lines();
    return std::count_if(lines.begin(), lines.end(),
                         [](const ChatState::Line& l) { return l.text == "Hello from the gate"; });
  };
  EXPECT_FALSE(online.account().chatTermsAccepted);
  answerRules("chat-terms-cancel");
  say();
  ASSERT_TRUE(waitForWithDeletes([&] { return asked == 1; }));
  EXPECT_TRUE(game->chatEntry()->isVisible()) << "declined: the line stays open";
  EXPECT_EQ(game->chatEntry()->text(), QStringLiteral("Hello from the gate"));
  EXPECT_EQ(logged(), 0) << "declined: nothing is said";
  answerRules("chat-terms-agree");
  say();
  // Both halves are needed: the dialog was met a second time, and the text kept from the first
  // attempt reached the log without being typed again.
  ASSERT_TRUE(waitForWithDeletes([&] { return asked == 2 && logged() >= 1; }));
  EXPECT_TRUE(online.account().chatTermsAccepted);
  EXPECT_FALSE(game->chatEntry()->isVisible());
  const auto once = logged();
  say();
  // No poll is armed at this point. If the rules came up again nobody would answer them, the line
  // would not be logged and this wait would run out.
  ASSERT_TRUE(waitForWithDeletes([&] { return logged() > once; }));
  EXPECT_EQ(asked, 2) << "accepted once, never asked again";
  // A copy that does not know of the acceptance (a start whose compliance
  // read failed) asks the service before the player: the rules stay away.
  online.account().chatTermsAccepted = false;
  // Armed as a trap. If the rules are shown after all, this poll declines them and raises the
  // count to 3, which ends the wait below early and fails the check that it is still 2.
  answerRules("chat-terms-cancel");
  const auto known = logged();
  say();
  ASSERT_TRUE(waitForWithDeletes([&] { return logged() > known || asked > 2; }));
  EXPECT_EQ(asked, 2) << "the service's record of the acceptance stands";
  // The flag was cleared by the test, so finding it set again shows that the answer of the service
  // was written back into the client's copy.
  EXPECT_TRUE(online.account().chatTermsAccepted);

  world->findChild<QPushButton*>(QStringLiteral("game-leave-button"))->click();
  // The character page stayed under the world all along, so the old pointer is still good. Its
  // list must have been read again: it was empty when the world was entered and now has to hold
  // one save.
  ASSERT_TRUE(waitForWithDeletes([&] {
    return shown<QWidget>(*root, "online-world-view") == nullptr && !page->state().loadingList() &&
           page->state().saves().size() == 1;
  }));
  EXPECT_EQ(page->state().saves()[0].name, "Mira");
  // The checkpoint's answer closes the link.
  ASSERT_TRUE(waitForWithDeletes([&] { return !link.isConnected(); }));
  // Checked after the link has closed, as the link stays up past the moment the world view
  // disappears.
  EXPECT_FALSE(shell->serverPlay().online());
  EXPECT_FALSE(page->state().actionError()) << *page->state().actionError();

  // "Choose another world" goes back to the world list; the world chosen
  // again lists the same character.
  page->findChild<UiButton*>(QStringLiteral("character-worlds-button"))->click();
  // The character page must be out of sight as well as the world list shown, so the test does not
  // act in the middle of the change. The list page is looked up again instead of trusting the
  // pointer from the first visit.
  ASSERT_TRUE(waitForWithDeletes([&] {
    worlds = shown<WorldSelectionPage>(*root, "world-selection-page");
    return worlds != nullptr && !worlds->state().loading() &&
           shown<CharacterSelectPage>(*root, "character-select-page") == nullptr;
  }));
  // The row is fetched again too, since a reloaded list may have replaced the button clicked the
  // first time.
  row = worlds->findChild<QAbstractButton*>(QStringLiteral("world-row"));
  ASSERT_NE(row, nullptr);
  row->click();
  ASSERT_TRUE(waitForWithDeletes([&] {
    page = shown<CharacterSelectPage>(*root, "character-select-page");
    return page != nullptr && !page->state().loadingList();
  }));
  ASSERT_EQ(page->state().saves().size(), 1u);
  EXPECT_EQ(page->state().saves()[0].name, "Mira");

  // A token the service no longer takes: the list sends the player back to sign in.
  online.account().token = *online.account().token + "x";
  // The token now ends in an extra "x" while everything else about the account is unchanged, so
  // the service's refusal of this one request is what has to move the player.
  page->state().reload();
  ASSERT_TRUE(waitForWithDeletes([&] {
    auth = shown<MultiplayerAuthPage>(*root, "multiplayer-auth-page");
    return auth != nullptr;
  }));
  EXPECT_EQ(auth->state().notice(), kSessionExpiredText);
  // The sign-in page and one page beneath it. Had it simply been put on top of the world list and
  // the character list, the count would be higher.
  EXPECT_EQ(root->pages()->count(), 2);
  // Destroys the widgets while the flow, the link and the shell they work on are still alive.
  root.reset();
}

// Leaving while a monster has the hero in its sights: the world refuses the
// logout, the player stays in the world and reads why once, over the world
// and once in the chat log.
// The sign-in page and the world page carry the sound mute button at the
// right of their app bars, as every page before the game does; it mutes the
// game's own settings.
TEST(OnlineFlow, TheSignInAndWorldPagesMuteTheSoundFromTheirAppBars) {
  LiveServer server("online-mute");
  const testsupport::RelayPortsForTest relay(server.relayTcp(), server.relayWs());
  auto shell = std::make_unique<ClientShell>(ShellOptions{.dataFolder = dataFolder(),
                                                          .preferences = std::make_unique<MemoryPreferences>(),
                                                          .secureStorage = std::make_unique<MemorySecureStorage>()});
  shell->start();
  SimSession link;
  OnlineFlow online(*shell, link, originOf(server));
  shell->openMultiplayer = [&online](RootView& view) { online.open(view); };
  auto root = shell->makeRootView();
  root->resize(1280, 720);
  root->show();
  root->findChild<UiButton*>(QStringLiteral("welcome-multiplayer-button"))->click();
  MultiplayerAuthPage* auth = nullptr;
  ASSERT_TRUE(waitForWithDeletes(
      [&] { return (auth = shown<MultiplayerAuthPage>(*root, "multiplayer-auth-page")) != nullptr; }));
  // Remembered rather than assumed, so the test holds whichever way the sound setting starts.
  const bool mutedAtFirst = shell->settings().audioMuted();
  // Searched by type within this page. A search from the root could find the button of another
  // page in the stack.
  auto* authMute = auth->findChild<SoundMuteButton*>();
  ASSERT_NE(authMute, nullptr) << "the sign-in page has no sound button";
  EXPECT_TRUE(authMute->isVisible());
  authMute->click();
  EXPECT_NE(shell->settings().audioMuted(), mutedAtFirst);
  auth->state().setMode(AuthFormMode::registerAccount);
  auth->field("auth-username")->setText(QStringLiteral("mira_mute"));
  auth->field("auth-password")->setText(QStringLiteral("secret-pass"));
  auth->field("auth-email")->setText(QStringLiteral("m@example.org"));
  auth->field("auth-email-retype")->setText(QStringLiteral("m@example.org"));
  auth->attemptSubmit();
  WorldSelectionPage* worlds = nullptr;
  ASSERT_TRUE(waitForWithDeletes([&] {
    worlds = shown<WorldSelectionPage>(*root, "world-selection-page");
    return worlds != nullptr && !worlds->state().loading();
  }));
  auto* worldMute = worlds->findChild<SoundMuteButton*>();
  ASSERT_NE(worldMute, nullptr) << "the world page has no sound button";
  EXPECT_TRUE(worldMute->isVisible());
  worldMute->click();
  // The second click, made on another page, must undo the first. That works only if both buttons
  // switch the one setting of the shell; a button with a state of its own would leave the sound as
  // the first click set it.
  EXPECT_EQ(shell->settings().audioMuted(), mutedAtFirst);
  root.reset();
}

// Gets a real refusal out of the server instead of faking one: an admin account moves its hero to
// a floor with fights, brings in a monster, waits until the combat status is set and then presses
// leave.
TEST(OnlineFlow, ALogoutTheWorldRefusesIsToldOnceAndThePlayerStays) {
  // The name listed here must equal the user name registered below. It is what lets the hero use
  // the chat commands that set up the fight.
  LiveServer server("online-flow-refused", server::ServerConfig{.admins = {"cora_h"}});
  const testsupport::RelayPortsForTest relay(server.relayTcp(), server.relayWs());
  auto shell = std::make_unique<ClientShell>(ShellOptions{.dataFolder = dataFolder(),
                                                          .preferences = std::make_unique<MemoryPreferences>(),
                                                          .secureStorage = std::make_unique<MemorySecureStorage>()});
  shell->start();
  SimSession link;
  OnlineFlow online(*shell, link, originOf(server));
  shell->openMultiplayer = [&online](RootView& view) { online.open(view); };
  auto root = shell->makeRootView();
  root->resize(1280, 720);
  root->show();

  root->findChild<UiButton*>(QStringLiteral("welcome-multiplayer-button"))->click();
  MultiplayerAuthPage* auth = nullptr;
  ASSERT_TRUE(waitForWithDeletes(
      [&] { return (auth = shown<MultiplayerAuthPage>(*root, "multiplayer-auth-page")) != nullptr; }));
  auth->state().setMode(AuthFormMode::registerAccount);
  auth->field("auth-username")->setText(QStringLiteral("cora_h"));
  auth->field("auth-password")->setText(QStringLiteral("secret-pass"));
  auth->field("auth-email")->setText(QStringLiteral("c@example.org"));
  auth->field("auth-email-retype")->setText(QStringLiteral("c@example.org"));
  auth->attemptSubmit();
  WorldSelectionPage* worlds = nullptr;
  ASSERT_TRUE(waitForWithDeletes([&] {
    worlds = shown<WorldSelectionPage>(*root, "world-selection-page");
    return worlds != nullptr && !worlds->state().loading();
  }));
  auto* row = worlds->findChild<QAbstractButton*>(QStringLiteral("world-row"));
  ASSERT_NE(row, nullptr);
  row->click();
  CharacterSelectPage* page = nullptr;
  ASSERT_TRUE(waitForWithDeletes([&] {
    page = shown<CharacterSelectPage>(*root, "character-select-page");
    return page != nullptr && !page->state().loadingList();
  }));
  page->createCharacter();
  CreateCharacterDialog* dialog = nullptr;
  ASSERT_TRUE(waitForWithDeletes([&] {
    return (dialog = root->findChild<CreateCharacterDialog*>(QStringLiteral("create-character-dialog"))) != nullptr;
  }));
  dialog->nameField()->setText(QStringLiteral("Cora"));
  dialog->submit();
  ResidencyPickerPage* picker = nullptr;
  ASSERT_TRUE(waitForWithDeletes(
      [&] { return (picker = root->findChild<ResidencyPickerPage*>(QStringLiteral("residency-picker"))) != nullptr; }));
  picker->confirm();
  QWidget* world = nullptr;
  ASSERT_TRUE(waitForWithDeletes([&] { return (world = shown<QWidget>(*root, "online-world-view")) != nullptr; }));
  auto* game = static_cast<GameView*>(world);
  ASSERT_TRUE(waitForWithDeletes([&] { return game->booted() || game->bootFailed(); }));
  ASSERT_TRUE(game->booted());
  // The chat rules were taken before: the commands go out at once.
  online.account().chatTermsAccepted = true;
  // Replaces whatever the entry holds, as each call sends a different command.
  const auto type = [&](const char* line) {
    QLineEdit* entry = game->chatEntry();
    if (!entry->isVisible()) game->findChild<QPushButton*>(QStringLiteral("game-chat-button"))->click();
    entry->setText(QString::fromUtf8(line));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(entry, &enter);
  };
  GameWorldRoot& rootOfWorld = *game->worldRoot();
  // Commands are typed only after the chat has announced itself. rfind() with position 0 can match
  // nowhere but at the start, so this is a test for a prefix.
  ASSERT_TRUE(waitForWithDeletes([&] {
    const auto& lines = rootOfWorld.hudState().chat.lines();
    return std::any_of(lines.begin(), lines.end(),
                       [](const ChatState::Line& l) { return l.text.rfind("Chat ready.", 0) == 0; });
  }));
  // Open grass in the Upper Ward, where fights may start, and a monster beside her.
  type("/tp 121 58 101");
  // The command gives column 121, row 58 and floor 101, and all three must be reached. The hero is
  // tested for null first because the condition is also polled while the floor is changing.
  ASSERT_TRUE(waitForWithDeletes([&] {
    const sim::HeadlessActor* hero = rootOfWorld.solo().hero();
    return rootOfWorld.floorId() == 101 && hero != nullptr && hero->tileX() == 121 && hero->tileY() == 58;
  }));
  // Sent after the arrival, so that the monster appears on the new floor beside her and not where
  // she stood before.
  type("/monster 1703");
  const auto refusals = [&] {
    const auto& lines = rootOfWorld.hudState().chat.lines();
    return std::count_if(lines.begin(), lines.end(), [](const ChatState::Line& l) {
      return l.text.rfind("Cannot log out", 0) == 0;
    });
  };
  // Once the monster has turned on her, she asks to leave.
  ASSERT_TRUE(waitForWithDeletes([&] { return rootOfWorld.population().hero().statuses().inCombat(); }, 15000));
  // Pressed only now because the refusal depends on the fight: a hero out of combat could simply
  // leave.
  auto* leave = world->findChild<QPushButton*>(QStringLiteral("game-leave-button"));
  ASSERT_NE(leave, nullptr);
  leave->click();
  // Ends on a refusal or on the world closing. A logout that wrongly goes through is thus reported
  // by the next line without waiting out the ten seconds.
  ASSERT_TRUE(waitForWithDeletes(
      [&] { return refusals() > 0 || shown<QWidget>(*root, "online-world-view") == nullptr; }, 10000));
  ASSERT_NE(shown<QWidget>(*root, "online-world-view"), nullptr) << "the refused player is still in the world";
  // Every answer that was on its way has come.
  (void)waitForWithDeletes([] { return false; }, 1000);
  // Read after the idle second above, in which a repeated refusal would have had time to arrive.
  // The count of exactly one below depends on that pause too.
  const std::optional<std::string>& banner = rootOfWorld.hudState().banner.text();
  ASSERT_TRUE(banner);
  EXPECT_EQ(banner->rfind("Cannot log out", 0), 0u) << *banner;
  EXPECT_EQ(refusals(), 1) << "one refusal, one line";
  root.reset();
}

// No server runs in this test. The sign-in page has to come up and name its address without any
// answer from the network.
TEST(OnlineFlow, WithoutAConfiguredOriginMultiplayerSignsInToTheServerOnThisMachine) {
  // The expected address is the fallback for a build without an origin of its own, so with one
  // configured there is nothing to compare.
  if (defaultClusterPublicOrigin()) GTEST_SKIP() << "this build names a public origin";
  auto shell = std::make_unique<ClientShell>(ShellOptions{.dataFolder = dataFolder(),
                                                          .preferences = std::make_unique<MemoryPreferences>(),
                                                          .secureStorage = std::make_unique<MemorySecureStorage>()});
  shell->start();
  SimSession link;
  OnlineFlow online(*shell, link, std::nullopt);
  EXPECT_EQ(online.account().base().toString(), QStringLiteral("http://127.0.0.1:8780"));
  shell->openMultiplayer = [&online](RootView& view) { online.open(view); };
  auto root = shell->makeRootView();
  root->resize(1280, 720);
  root->show();
  // The label checked below belongs to the page this click opens. Its wording says that the server
  // is on this computer, while the first test merely looks for the origin within the text.
  root->findChild<UiButton*>(QStringLiteral("welcome-multiplayer-button"))->click();
  MultiplayerAuthPage* auth = nullptr;
  ASSERT_TRUE(waitForWithDeletes(
      [&] { return (auth = shown<MultiplayerAuthPage>(*root, "multiplayer-auth-page")) != nullptr; }));
  auto* server = auth->findChild<QLabel*>(QStringLiteral("auth-server"));
  ASSERT_NE(server, nullptr);
  EXPECT_TRUE(server->isVisible());
  EXPECT_EQ(server->text(), QStringLiteral("Server on this computer: http://127.0.0.1:8780"));
  root.reset();
}

// The settings sheet of a solo game signs out through the shell's account
// access: the account goes, the game and the save it writes stay.
TEST(OnlineFlow, SigningOutDuringSoloPlayKeepsTheSaveSession) {
  auto shell = std::make_unique<ClientShell>(ShellOptions{.dataFolder = dataFolder(),
                                                          .preferences = std::make_unique<MemoryPreferences>(),
                                                          .secureStorage = std::make_unique<MemorySecureStorage>()});
  shell->start();
  SimSession link;
  // Nothing answers there: the service's answer to a sign-out is not read anyway.
  OnlineFlow online(*shell, link, QUrl(QStringLiteral("http://127.0.0.1:41799")));
  // The token is planted once the account reports that it is ready, so nothing it does while
  // getting ready can replace the values set here.
  bool loaded = false;
  online.account().ready([&](auto) { loaded = true; });
  ASSERT_TRUE(waitForWithDeletes([&] { return loaded; }));
  online.account().token = "t1";
  online.account().accountId = "acc-1";
  // Asked through the shell and not through the flow: the settings sheet knows nothing but this
  // access, so it has to see the account first.
  ASSERT_TRUE(shell->accountAccess.signedIn());
  shell->serverPlay().reset();
  // The save session is opened with a character made on the spot, and server play is reset before
  // it, so the shell holds a save while no online game is on.
  shell->saveSession().startRemote(CharacterSave::createNew("Mira", {}, {}, utcNow()));
  // A copy of the id, so the comparison after the sign-out does not lean on the save it is meant
  // to check.
  const std::string playing = shell->saveSession().currentSave->id;

  bool signedOut = false;
  shell->accountAccess.logout([&] { signedOut = true; });
  ASSERT_TRUE(waitForWithDeletes([&] { return signedOut; }));
  EXPECT_FALSE(online.account().signedIn());
  ASSERT_TRUE(shell->saveSession().hasSave());
  EXPECT_EQ(shell->saveSession().currentSave->id, playing);
}

}  // namespace
}  // namespace quill::client

// The tests build widgets, which need a QApplication to exist first, and one instance serves the
// whole run. Qt takes its own options out of the arguments before GoogleTest reads the rest.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
