// The settings sheet reached as a player reaches it: the title's settings
// button, the game's button and Escape in the game; what it changes is kept
// in the INI file and found again by the next start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app_shell.h"
#include "client/core/diagnostics.h"
#include "client/core/preferences.h"
#include "client/core/secure_storage.h"
#include "client/ui/lighting_dialog.h"
#include "client/ui/settings_sheet.h"
#include "client/ui/theme.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/world/game_view.h"
#include "sim/world/headless_actor.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

// Takes ownership of the preferences, so a test picks between memory and an INI file. Secrets stay
// in memory and never touch the system's store.
std::unique_ptr<ClientShell> startShell(std::unique_ptr<Preferences> preferences) {
  auto shell = std::make_unique<ClientShell>(ShellOptions{.dataFolder = dataFolder(),
                                                          .preferences = std::move(preferences),
                                                          .secureStorage = std::make_unique<MemorySecureStorage>()});
  shell->start();
  return shell;
}

// Searches from the top-level window, so any widget inside it will do as the starting point. A
// sheet that exists but is hidden counts as closed.
SettingsSheet* openSheet(QWidget& over) {
  auto* sheet = over.window()->findChild<SettingsSheet*>(QStringLiteral("settings-sheet"));
  return sheet != nullptr && sheet->isVisible() ? sheet : nullptr;
}

// processEvents alone does not carry out deleteLater here, as no event loop is running. Deferred
// deletions are therefore sent explicitly, and the last pass handles events that those deletions
// cause.
void settle() {
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
}

TEST(SettingsEntry, TheTitlesSettingsButtonOpensTheSheetAndAChangeOutlivesARestart) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string ini = dir.filePath(QStringLiteral("quillmoor.ini")).toStdString();
  {
    // The shell lives in an inner scope so that it is destroyed before a second one opens the same
    // file; the final check can then rest only on what was written there.
    auto shell = startShell(std::make_unique<QSettingsPreferences>(ini));
    ASSERT_FALSE(shell->settings().showFps());
    auto root = shell->makeRootView();
    root->resize(1280, 720);
    root->show();
    settle();
    auto* button = root->findChild<UiIconButton*>(QStringLiteral("welcome-settings-button"));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    SettingsSheet* sheet = openSheet(*root);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(settingsSheetOpen());
    // From the title there is no game to leave.
    EXPECT_FALSE(sheet->findChild<QWidget*>(QStringLiteral("settings-leave"))->isVisibleTo(sheet));
    // isVisibleTo asks whether the button would show whenever the sheet does, so the answer does
    // not depend on the window's own state.
    EXPECT_FALSE(sheet->findChild<QWidget*>(QStringLiteral("settings-exit-without-logout"))->isVisibleTo(sheet));
    auto* fps = sheet->findChild<SwitchRow*>(QStringLiteral("settings-show-fps"));
    ASSERT_NE(fps, nullptr);
    EXPECT_FALSE(fps->toggle()->isChecked());
    QTest::mouseClick(fps->toggle(), Qt::LeftButton);
    EXPECT_TRUE(shell->settings().showFps());
    settle();
    EXPECT_TRUE(fps->toggle()->isChecked());
    QTest::keyClick(sheet, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(settingsSheetOpen());
    EXPECT_EQ(openSheet(*root), nullptr);
    // A second click opens it again, showing the stored choice.
    QTest::mouseClick(button, Qt::LeftButton);
    sheet = openSheet(*root);
    ASSERT_NE(sheet, nullptr);
    // The row is looked up afresh, because fps belongs to the sheet that was closed above.
    EXPECT_TRUE(sheet->findChild<SwitchRow*>(QStringLiteral("settings-show-fps"))->toggle()->isChecked());
    sheet->closeSheet();
    settle();
  }
  auto again = startShell(std::make_unique<QSettingsPreferences>(ini));
  EXPECT_TRUE(again->settings().showFps());
}

TEST(SettingsEntry, TheGamesButtonAndEscapeOpenTheSheetAndItsWayOutLeavesTheGame) {
  auto shell = startShell(std::make_unique<MemoryPreferences>());
  // Declared after the shell and so destroyed before it: the game view, a child of this window,
  // goes while the settings it was connected to still exist.
  QWidget window;
  window.resize(1280, 720);
  int left = 0;
  auto* game = new GameView(dataFolder(), nullptr, &window);
  // The window has no layout, so the child does not take on its size by itself.
  game->resize(window.size());
  shell->installGameSettings(*game, [&left] { ++left; });
  window.show();
  game->boot();
  // Booting finishes later, while events are processed. Waiting for failure as well ends the wait
  // at once when the boot goes wrong, and the next check tells the two outcomes apart.
  ASSERT_TRUE(testsupport::waitFor([&] { return game->booted() || game->bootFailed(); }));
  ASSERT_TRUE(game->booted());
  settle();
  QPushButton* button = game->settingsButton();
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isVisible());
  QTest::mouseClick(button, Qt::LeftButton);
  SettingsSheet* sheet = openSheet(window);
  ASSERT_NE(sheet, nullptr);
  auto* leave = sheet->findChild<UiButton*>(QStringLiteral("settings-leave"));
  ASSERT_NE(leave, nullptr);
  EXPECT_TRUE(leave->isVisibleTo(sheet));
  EXPECT_EQ(leave->text(), QStringLiteral("Save and Exit"));
  QTest::keyClick(sheet, Qt::Key_Escape);
  settle();
  EXPECT_FALSE(settingsSheetOpen());
  // Escape only closes the sheet; the way out runs from the leave button alone.
  EXPECT_EQ(left, 0);

  // Escape in the world, with nothing open there, opens the sheet.
  auto* world = game->findChild<QWidget*>(QStringLiteral("game-widget"));
  ASSERT_NE(world, nullptr);
  // The key goes straight to the world's widget, so the test does not depend on which widget has
  // the focus.
  QTest::keyClick(world, Qt::Key_Escape);
  sheet = openSheet(window);
  ASSERT_NE(sheet, nullptr);
  QTest::mouseClick(sheet->findChild<UiButton*>(QStringLiteral("settings-leave")), Qt::LeftButton);
  settle();
  // Exactly one call: the button must not report leaving a second time while the sheet closes.
  EXPECT_EQ(left, 1);
  EXPECT_FALSE(settingsSheetOpen());
}

TEST(SettingsEntry, ThePvpSwitchTellsTheWorldWhichThenDecidesWhetherTheHeroStrikesPlayers) {
  auto shell = startShell(std::make_unique<MemoryPreferences>());
  QWidget window;
  window.resize(1280, 720);
  auto* game = new GameView(dataFolder(), nullptr, &window);
  game->resize(window.size());
  // The callback does nothing because this test never leaves the game.
  shell->installGameSettings(*game, [] {});
  window.show();
  game->boot();
  ASSERT_TRUE(testsupport::waitFor([&] { return game->booted() || game->bootFailed(); }));
  ASSERT_TRUE(game->booted());
  settle();
  ASSERT_NE(game->soloWorld(), nullptr);
  const sim::HeadlessActor* hero = game->soloWorld()->hero();
  ASSERT_NE(hero, nullptr);
  // Off is the stored default; the world starts every character with PvP on.
  ASSERT_FALSE(shell->settings().pvpEnabled);
  QTest::mouseClick(game->settingsButton(), Qt::LeftButton);
  SettingsSheet* sheet = openSheet(window);
  ASSERT_NE(sheet, nullptr);
  auto* pvp = sheet->findChild<SwitchRow*>(QStringLiteral("settings-pvp"));
  ASSERT_NE(pvp, nullptr);
  QTest::mouseClick(pvp->toggle(), Qt::LeftButton);
  settle();
  EXPECT_TRUE(shell->settings().pvpEnabled);
  // On its own this would not show that the switch reached the world, where PvP starts on.
  // Switching off again does, since the hero's flag has to change.
  EXPECT_TRUE(game->soloWorld()->hero()->pvpEnabled);
  QTest::mouseClick(pvp->toggle(), Qt::LeftButton);
  settle();
  EXPECT_FALSE(shell->settings().pvpEnabled);
  // The world took the word: the hero no longer counts as fighting players.
  EXPECT_FALSE(game->soloWorld()->hero()->pvpEnabled);
  sheet->closeSheet();
  settle();
}

// A Qt message handler is a plain function and cannot capture anything, so the lines it collects
// live in a function-local static.
std::vector<std::string>& debugLines() {
  static std::vector<std::string> lines;
  return lines;
}

// Messages of other kinds are dropped while this handler is installed.
void keepDebugLine(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtDebugMsg) debugLines().push_back(text.toStdString());
}

// Counts by prefix, so unrelated debug output does not disturb the result.
std::size_t diagLines() {
  std::size_t count = 0;
  for (const std::string& line : debugLines()) count += line.starts_with("[QUILL-DIAG]") ? 1 : 0;
  return count;
}

// The settings sheet's and the way out's diagnostic trail is written only
// when QUILLMOOR_DIAG asks for it: a normal run printed it on every visit.
TEST(SettingsEntry, TheSheetsDiagnosticLinesAreWrittenOnlyWhenAskedFor) {
  ::unsetenv(kDiagnosticsVariable);
  auto shell = startShell(std::make_unique<MemoryPreferences>());
  QWidget window;
  window.resize(1280, 720);
  auto* game = new GameView(dataFolder(), nullptr, &window);
  game->resize(window.size());
  shell->installGameSettings(*game, [] {});
  window.show();
  game->boot();
  ASSERT_TRUE(testsupport::waitFor([&] { return game->booted() || game->bootFailed(); }));
  ASSERT_TRUE(game->booted());
  settle();
  auto* world = game->findChild<QWidget*>(QStringLiteral("game-widget"));
  ASSERT_NE(world, nullptr);
  debugLines().clear();
  // Installed after the boot, so the list holds only what opening and closing the sheet writes.
  const QtMessageHandler before = qInstallMessageHandler(keepDebugLine);
  // Undoes the handler and the variable in its destructor. A failed ASSERT returns from the test
  // early, and later tests would otherwise run with both still in place.
  struct Restore {
    QtMessageHandler handler;
    ~Restore() {
      qInstallMessageHandler(handler);
      ::unsetenv(kDiagnosticsVariable);
    }
  } restore{before};

  // The empty entry means the variable stays unset in the first pass; "0" is set but must count as
  // off too.
  for (const char* value : {"", "0"}) {
    if (*value != '\0') ::setenv(kDiagnosticsVariable, value, 1);
    QTest::keyClick(world, Qt::Key_Escape);
    SettingsSheet* sheet = openSheet(window);
    ASSERT_NE(sheet, nullptr);
    QTest::keyClick(sheet, Qt::Key_Escape);
    settle();
    ASSERT_FALSE(settingsSheetOpen());
    EXPECT_EQ(diagLines(), 0u) << "QUILLMOOR_DIAG=" << value;
  }
  ::setenv(kDiagnosticsVariable, "1", 1);
  QTest::keyClick(world, Qt::Key_Escape);
  SettingsSheet* sheet = openSheet(window);
  ASSERT_NE(sheet, nullptr);
  // The shell was started with the variable unset, so a line now shows that the variable is
  // consulted after the start rather than remembered from it.
  EXPECT_EQ(diagLines(), 1u);
  // alreadyOpen is false because the loop closed its sheet each time.
  EXPECT_EQ(debugLines().back(), "[QUILL-DIAG] openSettingsSheet ctx=QWidget alreadyOpen=false");
  QTest::keyClick(sheet, Qt::Key_Escape);
  settle();
}

}  // namespace
}  // namespace quill::client

int main(int argc, char** argv) {
  // Must exist before any font or widget is created, and Qt allows one application object at a
  // time, so all tests share this one.
  QApplication app(argc, argv);
  // Registered once up front, so that widgets in all tests are measured with the bundled fonts.
  quill::client::theme::registerBundledFonts(QString::fromStdString(quill::client::testsupport::dataFolder()));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
