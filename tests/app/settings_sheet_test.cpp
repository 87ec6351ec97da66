/*
 * Drives the real settings sheet, its dialogs and the link, update and chat-terms helpers through
 * their widgets, with the game around them replaced by callbacks. The fixture's services read its
 * flags at call time and record what the sheet asks for, so a test sets a flag, presses a button
 * and reads the counters, banners or diagnostics. Settings changes reach the widgets through
 * queued frame tasks, so a test drains the queue before it looks at a widget that follows a
 * setting. Widgets are found by object name, which makes those names part of what is tested. The
 * open-sheet flag, the current locale and the translation table are shared by the whole process.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>
#include <QWheelEvent>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "client/core/preferences.h"
#include "client/core/service_origins.h"
#include "client/l10n/game_locale.h"
#include "client/l10n/l10n.h"
#include "client/ui/legal_pages.h"
#include "client/ui/lighting_dialog.h"
#include "client/ui/settings_sheet.h"
#include "client/ui/step_controls.h"
#include "client/ui/theme.h"
#include "client/ui/toggle_switch.h"
#include "client/ui/update_dialogs.h"

namespace quill::client {
namespace {

// Members are destroyed in reverse order, so the settings and the locale go before the preferences
// they were built on and before the frame queue that the scheduler writes to.
struct SheetFixture : ::testing::Test {
  MemoryPreferences prefs;
  std::deque<std::function<void()>> frames;
  std::unique_ptr<GameUiSettings> settings;
  std::unique_ptr<GameLocale> locale;
  std::unique_ptr<QWidget> window;
  QWidget* game = nullptr;
  bool online = false;
  bool signedIn = false;
  std::vector<std::string> diags;
  std::vector<std::pair<std::string, int>> banners;
  int leaves = 0;
  int logoutRequests = 0;
  // Holds the sheet's answer callback, so a test decides when a logout is answered and how:
  // nullopt accepts it, a text refuses it with that reason.
  std::function<void(std::optional<std::string>)> pendingLogout;
  // Empty means that there is no combat status to report, and then nothing local stands in the way
  // of a logout.
  std::optional<CombatStatusSnapshot> combat;
  std::vector<std::string> deletions;

  void SetUp() override {
    settings = std::make_unique<GameUiSettings>(prefs, [this](std::function<void()> t) { frames.push_back(t); });
    locale = std::make_unique<GameLocale>(GameLocaleServices{.preferences = &prefs});
    GameLocale::setInstance(locale.get());
    window = std::make_unique<QWidget>();
    window->resize(1280, 720);
    // The sheet is opened from this child, not from the window itself. It exists before show(), so
    // it is shown along with its parent.
    game = new QWidget(window.get());
    window->show();
  }
  void TearDown() override {
    // Objects given to deleteLater() are destroyed here, while the window, settings and locale
    // they may use still exist. Qt handles this event type outside an event loop only when it is
    // asked for by name.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.reset();
    // The global pointer is cleared before the fixture destroys the locale it points to.
    GameLocale::setInstance(nullptr);
  }
  void drain() {
    // Each task leaves the queue before it runs, so a task may queue another one; that one runs in
    // the same drain.
    while (!frames.empty()) {
      auto t = frames.front();
      frames.pop_front();
      t();
    }
  }
  // The callbacks capture the fixture and not its values, so a flag changed after the sheet opened
  // is seen at the next call. Logout alone waits for the test; leaving and account deletion answer
  // at once, inside the call.
  SettingsSheetServices services() {
    SettingsSheetServices s;
    s.online = [this] { return online; };
    s.localCombatStatus = [this] { return combat; };
    s.requestLogout = [this](std::function<void(std::optional<std::string>)> done) {
      ++logoutRequests;
      pendingLogout = std::move(done);
    };
    s.showBanner = [this](const std::string& text, int seconds) { banners.emplace_back(text, seconds); };
    s.leaveGame = [this](std::function<void()> done) {
      ++leaves;
      done();
    };
    s.signedIn = [this] { return signedIn; };
    s.deleteAccount = [this](const std::string& password, std::function<void(std::optional<DeletionDate>)> done) {
      deletions.push_back(password);
      done(DeletionDate{2027, 1, 5});
    };
    s.diag = [this](const std::string& line) { diags.push_back(line); };
    return s;
  }
  // Gives null when a sheet is already open, so a test that opens a second one must not use the
  // result.
  SettingsSheet* open() { return openSettingsSheet(game, *settings, *locale, services()); }
  template <class T = QWidget>
  T* child(SettingsSheet* sheet, const char* name) {
    // Gives null when no descendant has both this name and this type.
    return sheet->findChild<T*>(QString::fromLatin1(name));
  }
};

// The sheet holds the language picker, so the language can change under its
// own texts: every text it shows, tooltips and placeholders too, follows.
TEST_F(SheetFixture, TextsOutsideLabelsFollowALanguageChosenWhileTheSheetIsOpen) {
  // This asset reader returns the same German table whatever name it is asked for. The assignment
  // destroys the locale that SetUp installed, so the global instance has to be set again before
  // anything asks for a text.
  locale = std::make_unique<GameLocale>(GameLocaleServices{
      .preferences = &prefs, .readTextAsset = [](const std::string&) {
        return std::string(
            R"({"Automatic": "Automatisch", "Close": "Schließen", "Larger": "Größer", "Sound on": "Ton an"})");
      }});
  GameLocale::setInstance(locale.get());
  locale->boot();
  SettingsSheet* sheet = open();
  ASSERT_NE(sheet, nullptr);
  auto* relay = child<QLineEdit>(sheet, "settings-relay-host");
  auto* close = child<QToolButton>(sheet, "settings-close");
  auto* status = child<StepperRow>(sheet, "status-scale-control");
  ASSERT_NE(relay, nullptr);
  ASSERT_NE(close, nullptr);
  ASSERT_NE(status, nullptr);
  // This button stands outside the sheet and shows that a widget with only a spoken name follows
  // the language too.
  SoundMuteButton mute(*settings);
  struct Case {
    std::optional<std::string> language;
    const char* placeholder;
    const char* closeTooltip;
    const char* largerTooltip;
    const char* spoken;
  };
  // The first row chooses nothing and checks the texts as booted. The last goes back from German
  // to English, which fails if a widget translates the text it shows instead of the original one.
  const Case cases[] = {
      {std::nullopt, "Automatic", "Close", "Larger", "Sound on"},
      {"de", "Automatisch", "Schließen", "Größer", "Ton an"},
      {"en", "Automatic", "Close", "Larger", "Sound on"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language.value_or("device"));
    if (c.language) locale->choose(c.language);
    EXPECT_EQ(relay->placeholderText(), QString::fromUtf8(c.placeholder));
    EXPECT_EQ(close->toolTip(), QString::fromUtf8(c.closeTooltip));
    EXPECT_EQ(status->increaseButton()->toolTip(), QString::fromUtf8(c.largerTooltip));
    EXPECT_EQ(mute.accessibleName(), QString::fromUtf8(c.spoken));
  }
}

TEST_F(SheetFixture, SecondOpenIsIgnoredAndTheFlagFollowsTheSheet) {
  SettingsSheet* sheet = open();
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(settingsSheetOpen());
  EXPECT_EQ(open(), nullptr);
  // Each call to open the sheet writes one diagnostic line, the ignored one included, so the
  // second line is the one that reports the open sheet.
  ASSERT_EQ(diags.size(), 2u);
  EXPECT_EQ(diags[1], "[QUILL-DIAG] openSettingsSheet ctx=QWidget alreadyOpen=true");
  sheet->closeSheet();
  // The flag falls inside closeSheet() itself; no event has been processed in between.
  EXPECT_FALSE(settingsSheetOpen());
}

TEST_F(SheetFixture, SoloPlaySavesAndExitsWithoutAskingAnybody) {
  SettingsSheet* sheet = open();
  auto* leave = child<UiButton>(sheet, "settings-leave");
  EXPECT_EQ(leave->text(), QStringLiteral("Save and Exit"));
  // isVisibleTo() asks whether the widget would show if the sheet did, so the answer doesn't
  // depend on the window being on screen.
  EXPECT_FALSE(child(sheet, "settings-exit-without-logout")->isVisibleTo(sheet));
  leave->click();
  // Offline, the button skips the logout request and goes straight to leaving, which closes the
  // sheet as well.
  EXPECT_EQ(logoutRequests, 0);
  EXPECT_EQ(leaves, 1);
  EXPECT_FALSE(settingsSheetOpen());
}

TEST_F(SheetFixture, OnlineShowsLogoutExitTheOnlineZoomHintAndOnlyDeleteWhenSignedIn) {
  online = true;
  signedIn = true;
  SettingsSheet* sheet = open();
  EXPECT_EQ(child<UiButton>(sheet, "settings-leave")->text(), QStringLiteral("Logout"));
  EXPECT_TRUE(child(sheet, "settings-exit-without-logout")->isVisibleTo(sheet));
  EXPECT_TRUE(child(sheet, "settings-delete-account")->isVisibleTo(sheet));
  // While online the account's own log-out button stays hidden although somebody is signed in, and
  // so does the sign-in button.
  EXPECT_FALSE(child(sheet, "settings-account-log-out")->isVisibleTo(sheet));
  EXPECT_FALSE(child(sheet, "settings-sign-in")->isVisibleTo(sheet));
  bool hint = false;
  // The hint is searched for by its text among all texts of the sheet; one match is enough.
  for (auto* text : sheet->findChildren<UiText*>()) {
    hint = hint || text->text().contains(QStringLiteral("online down to 60%"));
  }
  EXPECT_TRUE(hint);
}

// A logout can be refused in two places. The local combat status stops it before a request is
// made; once that is clear, the request goes out and its answer may still refuse. Both reasons
// reach the banner for 5 seconds, and neither path leaves the game.
TEST_F(SheetFixture, RefusalsKeepTheSheetOpenAndABannerSaysWhy) {
  online = true;
  combat = CombatStatusSnapshot{.combatActive = true, .targetedNow = true};
  SettingsSheet* sheet = open();
  child<UiButton>(sheet, "settings-leave")->click();
  EXPECT_EQ(logoutRequests, 0);
  ASSERT_EQ(banners.size(), 1u);
  EXPECT_EQ(banners[0], std::make_pair(std::string("Cannot log out while a monster is targeting you."), 5));
  EXPECT_TRUE(settingsSheetOpen());
  // Without a combat status the local check lets the press through, so the next refusal can only
  // come from the answer.
  combat.reset();
  child<UiButton>(sheet, "settings-leave")->click();
  ASSERT_EQ(logoutRequests, 1);
  // A text as the answer is a refusal, and the banner shows it word for word.
  pendingLogout(std::string("Wait for the boss fight to end."));
  EXPECT_EQ(banners.back(), std::make_pair(std::string("Wait for the boss fight to end."), 5));
  EXPECT_EQ(leaves, 0);
  EXPECT_TRUE(settingsSheetOpen());
}

// The game's banner is drawn under the sheet: a refusal that only went
// there looked as if the tap had done nothing.
TEST_F(SheetFixture, ARefusedLogoutIsShownOverThePanel) {
  online = true;
  combat = CombatStatusSnapshot{.combatActive = true, .combatSecondsLeft = 10};
  SettingsSheet* sheet = open();
  // The notice is checked with isVisible() below, which needs a window that is really shown.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  // The notice doesn't exist until there is something to say.
  EXPECT_EQ(child(sheet, "settings-notice"), nullptr);
  auto* leave = child<UiButton>(sheet, "settings-leave");
  QTest::mouseClick(leave, Qt::LeftButton);
  const std::string refusal = "Cannot log out yet. Wait 10s after monsters stop targeting you.";
  ASSERT_EQ(banners.size(), 1u);
  EXPECT_EQ(banners[0], std::make_pair(refusal, 5));
  auto* notice = child<QLabel>(sheet, "settings-notice");
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_EQ(notice->text().toStdString(), refusal);
  // On the panel and in front of it.
  QWidget* panel = leave->parentWidget();
  while (panel != nullptr && panel->parentWidget() != sheet) panel = panel->parentWidget();
  // The climb from the button ended at the sheet's direct child that holds it. Null would mean
  // that the button isn't inside the sheet.
  ASSERT_NE(panel, nullptr);
  // Both rectangles are relative to the sheet, since panel and notice are its direct children, so
  // they can be compared without mapping.
  EXPECT_TRUE(panel->geometry().contains(notice->geometry()));
  // Qt paints siblings in the order of the child list, so the later one lies in front. A notice
  // with another parent would have index -1 and fail here.
  EXPECT_GT(sheet->children().indexOf(notice), sheet->children().indexOf(panel));
  // The wait that follows allows 7000 ms, two seconds more than the 5 the banner is given.
  EXPECT_TRUE(settingsSheetOpen());
  // It goes with the banner's time.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !notice->isVisible(); }, 7000));
}

// Lining figures: a zero as tall as an eight, and a three that stays on the line.
bool liningFigures(const QFont& font) {
  // Rectangles from tightBoundingRect() have the baseline at y = 0 and y growing downwards, so a
  // positive bottom is the part below the line. With an eight 10 px tall, the zero must be more
  // than 9 and less than 11 px tall, and the three may reach less than 1 px below the line.
  const QFontMetricsF metrics(font);
  const QRectF zero = metrics.tightBoundingRect(QStringLiteral("0"));
  const QRectF eight = metrics.tightBoundingRect(QStringLiteral("8"));
  const QRectF three = metrics.tightBoundingRect(QStringLiteral("3"));
  return std::abs(zero.height() - eight.height()) < 0.1 * eight.height() && three.bottom() < 0.1 * eight.height();
}

TEST_F(SheetFixture, ThePercentagesAreDrawnWithLiningFigures) {
  // The application font is shared by all tests, so it is saved before it is changed.
  const QFont before = QApplication::font();
  theme::registerBundledFonts(QString());
  QApplication::setFont(theme::interfaceFont(16));
  struct Restore {
    QFont font;
    // A destructor puts the font back on every way out, the skip and a failed ASSERT included.
    ~Restore() { QApplication::setFont(font); }
  } restore{before};
  // If the plain interface font already has such figures, the checks below would pass without
  // proving anything about the steppers.
  if (liningFigures(theme::interfaceFont(16))) GTEST_SKIP() << "the interface face already draws lining figures";
  SettingsSheet* sheet = open();
  // The steppers' values ("100%", "100% (3.00x)", "Medium").
  const auto values = [sheet] {
    // Collects the texts that sit directly in a stepper row. The list is built anew at each call,
    // so texts read after a click are the current ones.
    std::vector<UiText*> out;
    for (auto* text : sheet->findChildren<UiText*>()) {
      if (dynamic_cast<StepperRow*>(text->parentWidget()) != nullptr) out.push_back(text);
    }
    return out;
  };
  // With no texts found, the loop below would pass without checking one.
  ASSERT_FALSE(values().empty());
  for (UiText* text : values()) {
    // Qt may settle a widget's final font only when it polishes the widget, which otherwise waits
    // until the widget is first shown.
    text->ensurePolished();
    EXPECT_TRUE(liningFigures(text->font())) << text->text().toStdString();
  }
  // A click on a stepper shows its new value the same way.
  auto* row = dynamic_cast<StepperRow*>(values().front()->parentWidget());
  const QString was = values().front()->text();
  // The last button in the row is pressed, and the value must differ afterwards, so the row must
  // not already stand at the end that this button moves towards.
  QTest::mouseClick(row->findChildren<UiButton*>().back(), Qt::LeftButton);
  // The row redraws its value from the settings' notification, which waits in the frame queue.
  drain();
  EXPECT_NE(values().front()->text(), was);
  EXPECT_TRUE(liningFigures(values().front()->font())) << values().front()->text().toStdString();
  sheet->closeSheet();
}

// The answer can outlive the sheet: the callback is kept in the fixture while the sheet is closed
// and destroyed. Calling it then must neither leave the game nor touch the sheet.
TEST_F(SheetFixture, ASheetClosedWhileTheLogoutIsPendingDoesNotLeave) {
  online = true;
  SettingsSheet* sheet = open();
  child<UiButton>(sheet, "settings-leave")->click();
  ASSERT_TRUE(pendingLogout);
  sheet->closeSheet();
  // Runs the deferred deletion now, so that the late answer meets a destroyed sheet and not merely
  // a closed one.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  pendingLogout(std::nullopt);
  EXPECT_EQ(leaves, 0);
}

TEST_F(SheetFixture, AcceptedLogoutClosesAndLeaves) {
  online = true;
  SettingsSheet* sheet = open();
  child<UiButton>(sheet, "settings-leave")->click();
  pendingLogout(std::nullopt);
  EXPECT_EQ(leaves, 1);
  EXPECT_FALSE(settingsSheetOpen());
  // The last diagnostic is written after the sheet has closed, and it reports that the widget the
  // sheet was opened from is still there.
  EXPECT_EQ(diags.back(), "[QUILL-DIAG] Logout after pop gameCtxMounted=true");
}

TEST_F(SheetFixture, DeleteDialogDismissedMakesNoRequestAndDeleteSchedules) {
  signedIn = true;
  SettingsSheet* sheet = open();
  {
    // The test owns the dialog it is given and deletes it by hand; it is never shown or run.
    QDialog* dialog = sheet->makeDeleteAccountDialog();
    dialog->reject();
    delete dialog;
  }
  // Dismissing the dialog must not reach the deletion service at all, not even with an empty
  // password.
  EXPECT_TRUE(deletions.empty());
  QDialog* dialog = sheet->makeDeleteAccountDialog();
  dialog->findChild<QLineEdit*>(QStringLiteral("delete-account-password"))->setText(QStringLiteral("hunter2"));
  dialog->findChild<UiButton*>(QStringLiteral("delete-account-confirm"))->click();
  delete dialog;
  EXPECT_EQ(deletions, (std::vector<std::string>{"hunter2"}));
  // The fixture answers with year 2027, month 1, day 5, and month and day are padded to two digits
  // in the text. This banner stays for 8 seconds, where the refusals get 5.
  EXPECT_EQ(banners.back(),
            std::make_pair(
                std::string("Account deletion scheduled for 2027-01-05. Sign in within 30 days to cancel it."), 8));
}

TEST_F(SheetFixture, SignInAndLogOutRedrawTheAccountActionsAndNameTheAccount) {
  // Stands for the session's account name; the sign-in and log-out callbacks change it, and the
  // sheet reads it through the username service.
  std::optional<std::string> name;
  int signIns = 0;
  bool signInSucceeds = false;
  SettingsSheetServices s = services();
  s.username = [&name] { return name; };
  s.signIn = [&, this](std::function<void(bool)> done) {
    ++signIns;
    // The session is updated before done() is called, because the sheet reads the signed-in state
    // and the name again when the answer arrives. With false, nothing has changed.
    if (signInSucceeds) {
      signedIn = true;
      name = "mira";
    }
    done(signInSucceeds);
  };
  s.logOut = [&, this](std::function<void()> done) {
    signedIn = false;
    // The name is forgotten before the sheet gets its answer, so the goodbye text works only if
    // the sheet took the name before it asked for the log-out.
    name.reset();
    done();
  };
  SettingsSheet* sheet = openSettingsSheet(game, *settings, *locale, std::move(s));
  ASSERT_NE(sheet, nullptr);
  auto* signIn = child<UiButton>(sheet, "settings-sign-in");
  auto* logOut = child<UiButton>(sheet, "settings-account-log-out");
  ASSERT_TRUE(signIn->isVisibleTo(sheet));
  ASSERT_TRUE(signIn->isEnabled());
  EXPECT_FALSE(logOut->isVisibleTo(sheet));
  // A sign-in closed without signing in changes nothing and says nothing.
  signIn->click();
  EXPECT_EQ(signIns, 1);
  EXPECT_TRUE(banners.empty());
  EXPECT_TRUE(signIn->isVisibleTo(sheet));
  signInSucceeds = true;
  signIn->click();
  ASSERT_EQ(banners.size(), 1u);
  EXPECT_EQ(banners.back().first, "Signed in as mira.");
  EXPECT_FALSE(signIn->isVisibleTo(sheet));
  ASSERT_TRUE(logOut->isVisibleTo(sheet));
  ASSERT_TRUE(logOut->isEnabled());
  // The account actions are redrawn by the answer itself; no frame is drained here.
  EXPECT_TRUE(child(sheet, "settings-delete-account")->isVisibleTo(sheet));
  // The name is the one the sheet showed, although the session forgets it.
  logOut->click();
  EXPECT_EQ(banners.back().first, "Logged out of mira.");
  EXPECT_TRUE(signIn->isVisibleTo(sheet));
  EXPECT_FALSE(logOut->isVisibleTo(sheet));
  EXPECT_FALSE(child(sheet, "settings-delete-account")->isVisibleTo(sheet));
  EXPECT_TRUE(settingsSheetOpen());
}

TEST_F(SheetFixture, ASignInOrLogOutUnderWayTakesNoSecondPress) {
  int signIns = 0;
  int logOuts = 0;
  // Keeping the callbacks unanswered holds each flow under way for as long as the test needs.
  std::function<void(bool)> signInDone;
  std::function<void()> logOutDone;
  SettingsSheetServices s = services();
  s.signIn = [&](std::function<void(bool)> done) {
    ++signIns;
    signInDone = std::move(done);
  };
  s.logOut = [&](std::function<void()> done) {
    ++logOuts;
    logOutDone = std::move(done);
  };
  SettingsSheet* sheet = openSettingsSheet(game, *settings, *locale, std::move(s));
  ASSERT_NE(sheet, nullptr);
  auto* signIn = child<UiButton>(sheet, "settings-sign-in");
  auto* logOut = child<UiButton>(sheet, "settings-account-log-out");
  QTest::mouseClick(signIn, Qt::LeftButton);
  EXPECT_FALSE(signIn->isEnabled());
  // Both a mouse press and a direct click() are tried, since they reach the button by different
  // ways; the count stays at 1.
  QTest::mouseClick(signIn, Qt::LeftButton);
  signIn->click();
  EXPECT_EQ(signIns, 1);
  ASSERT_TRUE(signInDone);
  signedIn = true;
  // The stored callback is emptied before it runs, so it can't be called twice, and one stored by
  // a later press isn't wiped afterwards. The flag is set first because the sheet reads it while
  // handling the answer.
  std::exchange(signInDone, nullptr)(true);
  ASSERT_TRUE(logOut->isVisibleTo(sheet));
  EXPECT_TRUE(logOut->isEnabled());
  QTest::mouseClick(logOut, Qt::LeftButton);
  EXPECT_FALSE(logOut->isEnabled());
  logOut->click();
  EXPECT_EQ(logOuts, 1);
  ASSERT_TRUE(logOutDone);
  signedIn = false;
  std::exchange(logOutDone, nullptr)();
  // Once the flow answered, the button takes presses again.
  ASSERT_TRUE(signIn->isVisibleTo(sheet));
  EXPECT_TRUE(signIn->isEnabled());
  // The press is taken again and its new callback is stored without an answer, so the test ends
  // with a sign-in under way.
  signIn->click();
  EXPECT_EQ(signIns, 2);
}

TEST_F(SheetFixture, AScheduledDeletionSignsOutAndTheDeleteButtonGoes) {
  signedIn = true;
  SettingsSheetServices s = services();
  s.deleteAccount = [this](const std::string& password, std::function<void(std::optional<DeletionDate>)> done) {
    deletions.push_back(password);
    // Unlike the fixture's own service, this one ends the session before it answers, which is the
    // state the sheet must pick up when it redraws the account actions.
    signedIn = false;
    done(DeletionDate{2027, 1, 5});
  };
  SettingsSheet* sheet = openSettingsSheet(game, *settings, *locale, std::move(s));
  ASSERT_TRUE(child(sheet, "settings-delete-account")->isVisibleTo(sheet));
  // Goes straight to the step behind the dialog: true stands for the confirmation, followed by the
  // password.
  sheet->flows().confirmDeleteAccount(true, "hunter2");
  EXPECT_EQ(deletions, (std::vector<std::string>{"hunter2"}));
  EXPECT_FALSE(child(sheet, "settings-delete-account")->isVisibleTo(sheet));
  EXPECT_TRUE(child(sheet, "settings-sign-in")->isVisibleTo(sheet));
}

TEST_F(SheetFixture, SchemeSwitchesTheTouchRowsAndSidePanes) {
  SettingsSheet* sheet = open();
  EXPECT_FALSE(child(sheet, "settings-arrange-hud")->isVisibleTo(sheet));
  EXPECT_TRUE(child(sheet, "settings-side-panes")->isVisibleTo(sheet));
  bool caption = false;
  // The caption is matched whole, with a plain hyphen in "1-0".
  for (auto* text : sheet->findChildren<UiText*>()) {
    caption = caption || text->text() == QStringLiteral("Desktop: WASD or arrow keys + hotkeys 1-0");
  }
  EXPECT_TRUE(caption);
  settings->setScheme(ControlScheme::mobile);
  // The sheet follows the scheme through the queued notification; until the queue is drained the
  // rows still stand as for the keyboard.
  drain();
  EXPECT_TRUE(child(sheet, "settings-arrange-hud")->isVisibleTo(sheet));
  EXPECT_FALSE(child(sheet, "settings-side-panes")->isVisibleTo(sheet));
  // The other direction needs no frame: a click on the switch changes the setting and the store
  // within the call.
  child<SwitchRow>(sheet, "settings-threat-zoom-out")->toggle()->click();
  EXPECT_TRUE(settings->threatZoomOut());
  EXPECT_EQ(prefs.getBool("ui_threat_zoom_out_v2"), true);
}

// The rows' switches are drawn as switches, not check boxes: the knob on a
// gold track at the right when on, on a dark track at the left when off, and
// a press anywhere on the switch flips it.
TEST_F(SheetFixture, TheRowsSwitchesShowOnAndOffByTheirKnobAndFlipOnAPress) {
  SettingsSheet* sheet = open();
  // Lets the pending layout run, so that the switch has its final size before it is drawn and
  // measured.
  QApplication::processEvents();
  auto* row = child<SwitchRow>(sheet, "settings-threat-zoom-out");
  auto* knob = dynamic_cast<ToggleSwitch*>(row->toggle());
  ASSERT_NE(knob, nullptr) << "a switch, not the style's check box";
  const auto picture = [&] {
    QImage image(knob->size(), QImage::Format_ARGB32_Premultiplied);
    // The picture starts out black, so pixels the switch leaves transparent have a known colour
    // instead of leftover memory.
    image.fill(Qt::black);
    knob->render(&image);
    return image;
  };
  const int mid = knob->height() / 2;
  // The knob's centre when off: 2 px to the track, 3 px to the knob, then its radius, the knob
  // being 6 px less across than the track is high. A track 24 px high would give 2 + 3 + 9 = 14.
  // The next line mirrors this from the track's right end.
  const int left = 2 + 3 + (ToggleSwitch::kTrackHeight - 6) / 2;
  const int right = 2 + ToggleSwitch::kTrackWidth - 3 - (ToggleSwitch::kTrackHeight - 6) / 2;
  // The middle of the track, read near its top at y = 3, shows the track's colour in both
  // positions.
  const int between = 2 + ToggleSwitch::kTrackWidth / 2;
  struct Case {
    bool on;
    // The colours expected at the two knob places and between them. The place the knob has left
    // must show the track, so a knob drawn at both ends fails.
    QRgb knobLeft, knobRight, track;
  };
  for (const Case c : {Case{false, ToggleSwitch::kOffKnob, ToggleSwitch::kOffTrack, ToggleSwitch::kOffTrack},
                       Case{true, ToggleSwitch::kOnTrack, ToggleSwitch::kOnKnob, ToggleSwitch::kOnTrack}}) {
    settings->setThreatZoomOut(c.on);
    // The switch takes its state from the settings, and that arrives with the queued notification.
    drain();
    ASSERT_EQ(knob->isChecked(), c.on);
    const QImage image = picture();
    EXPECT_EQ(image.pixel(left, mid), c.knobLeft) << "on " << c.on;
    EXPECT_EQ(image.pixel(right, mid), c.knobRight) << "on " << c.on;
    EXPECT_EQ(image.pixel(between, 3), c.track) << "on " << c.on;
  }
  // Pressed at its right end, far from where a check box's square stood.
  QTest::mouseClick(knob, Qt::LeftButton, {}, QPoint(knob->width() - 4, mid));
  // The last case left the setting on, so the first press turns it off and the second turns it on
  // again.
  EXPECT_FALSE(settings->threatZoomOut());
  QTest::mouseClick(knob, Qt::LeftButton, {}, QPoint(knob->width() - 4, mid));
  EXPECT_TRUE(settings->threatZoomOut());
}

TEST_F(SheetFixture, TheDialogRowsShowTheirTitleAndWhatTheyHoldAndOpenOnAPress) {
  SettingsSheet* sheet = open();
  // The heights and positions compared below are only real after the layout has run.
  QApplication::processEvents();
  struct Case {
    const char* key;
    QString title;
    QString subtitle;
  };
  for (const Case& c : {Case{"settings-lightning-options", QStringLiteral("Lightning options"),
                             QStringLiteral("Enhanced lightning and each of its effects, one by one")},
                        Case{"settings-loot-filter", QStringLiteral("Loot filter"),
                             QStringLiteral("Control which ground loot is picked up automatically")}}) {
    SCOPED_TRACE(c.key);
    auto* row = child<UiButton>(sheet, c.key);
    ASSERT_NE(row, nullptr);
    auto* title = row->findChild<UiText*>(QStringLiteral("link-row-title"));
    auto* subtitle = row->findChild<UiText*>(QStringLiteral("link-row-subtitle"));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(subtitle, nullptr);
    EXPECT_EQ(title->text(), c.title);
    EXPECT_EQ(subtitle->text(), c.subtitle);
    EXPECT_TRUE(subtitle->isVisibleTo(sheet));
    EXPECT_GE(row->height(), title->height() + subtitle->height());
    EXPECT_TRUE(row->rect().contains(title->geometry()));
    EXPECT_TRUE(row->rect().contains(subtitle->geometry())) << "the row is tall enough for both lines";
  }
  // A press on the row's texts reaches the row.
  auto* lighting = child<UiButton>(sheet, "settings-lightning-options");
  auto* subtitle = lighting->findChild<UiText*>(QStringLiteral("link-row-subtitle"));
  // The press is aimed at the middle of the subtitle, given in the row's coordinates.
  QTest::mouseClick(lighting, Qt::LeftButton, Qt::NoModifier, subtitle->geometry().center());
  QApplication::processEvents();
  // The search starts at the window, so it finds the panel whether or not it belongs to the sheet.
  auto* panel = window->findChild<QWidget*>(QStringLiteral("lighting-options-panel"));
  ASSERT_NE(panel, nullptr) << "the lighting options opened over the sheet";
  EXPECT_TRUE(settingsSheetOpen());
  // Closes the top-level window that holds the panel; the sheet below it has stayed open.
  panel->window()->close();
}

// Qt hands a wheel the widget under the pointer leaves unaccepted on to its
// parents, up to the sheet's scrolling area.
TEST_F(SheetFixture, TheWheelOverAVolumeSliderIsLeftToTheSheetWhichScrolls) {
  // 70 leaves room on both sides, so a slider that did take the wheel would show it in whichever
  // direction it moved.
  settings->setMusicVolumePercent(70);
  drain();
  SettingsSheet* sheet = open();
  QApplication::processEvents();
  auto* slider = child<QSlider>(sheet, "music_volume_slider");
  ASSERT_NE(slider, nullptr);
  QWidget* scroll = slider->parentWidget();
  while (scroll != nullptr && qobject_cast<QScrollArea*>(scroll) == nullptr) scroll = scroll->parentWidget();
  ASSERT_NE(scroll, nullptr);
  auto* area = static_cast<QScrollArea*>(scroll);
  QScrollBar* bar = area->verticalScrollBar();
  // With nothing to scroll, the last check could not tell a working wheel from an ignored one.
  ASSERT_GT(bar->maximum(), 0) << "the sheet scrolls in a 720-px window";
  const auto wheelDown = [](QWidget* over) {
    const QPointF at(over->width() / 2.0, over->height() / 2.0);
    // An angle of -120 is one notch of a common wheel, turned to scroll down. The result tells
    // whether the event was accepted.
    QWheelEvent wheel(at, over->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(over, &wheel);
    return wheel.isAccepted();
  };
  for (int notch = 0; notch < 3; ++notch) EXPECT_FALSE(wheelDown(slider)) << "the slider leaves the wheel";
  // Runs any change that was queued, so an unwanted one would be seen in the slider as well as in
  // the setting.
  drain();
  EXPECT_EQ(settings->musicVolumePercent(), 70);
  EXPECT_EQ(slider->value(), 70);
  const int before = bar->value();
  EXPECT_TRUE(wheelDown(area->viewport()));
  EXPECT_GT(bar->value(), before) << "the wheel the slider left scrolls the sheet";
}

TEST_F(SheetFixture, LightingEffectsAreLockedWhileEnhancedLightningIsOff) {
  LightingOptionsPanel panel(*settings, [] {});
  // On a fresh store the effects all start chosen, and unlocked because the master switch is on.
  for (const auto& info : kLightingEffects) {
    EXPECT_TRUE(panel.effect(info.value)->toggle()->isChecked());
    EXPECT_TRUE(panel.effect(info.value)->toggle()->isEnabled());
  }
  panel.effect(LightingEffect::fog)->toggle()->click();
  drain();
  EXPECT_EQ(prefs.getBool("ui_lighting_fog_v1"), false);
  // Water was not touched, yet its key is there: a change stores the other settings along with its
  // own.
  EXPECT_EQ(prefs.getBool("ui_lighting_water_v1"), true);
  panel.master()->toggle()->click();
  drain();
  EXPECT_FALSE(settings->enhancedLightning());
  EXPECT_FALSE(panel.effect(LightingEffect::weather)->toggle()->isEnabled());
  // Turning the master off locks the switches but leaves their positions, so the choices are still
  // there when it comes back on: fog off, weather on.
  EXPECT_FALSE(panel.effect(LightingEffect::fog)->toggle()->isChecked());
  EXPECT_TRUE(panel.effect(LightingEffect::weather)->toggle()->isChecked());
  EXPECT_EQ(panel.findChild<SwitchRow*>(QStringLiteral("settings-lighting-cave_light")),
            panel.effect(LightingEffect::caveLight));
}

TEST(LinksAndLegal, TheWikiLiesUnderTheOriginGivenOrTheProductionSite) {
  const QUrl production = productionGameOrigin();
  // Without this check an empty production address would make the first case compare two equally
  // useless texts.
  ASSERT_TRUE(production.isValid() && !production.host().isEmpty());
  struct Case {
    std::optional<QUrl> origin;
    QString expected;
  };
  // Scheme, host and port of the given origin are kept; its path, query and fragment are dropped
  // before the wiki path is added.
  const std::vector<Case> cases = {
      {std::nullopt, production.toString() + "/wiki/"},
      {QUrl(QStringLiteral("https://eu.play.example")), QStringLiteral("https://eu.play.example/wiki/")},
      {QUrl(QStringLiteral("https://eu.play.example:8443/news/today")),
       QStringLiteral("https://eu.play.example:8443/wiki/")},
      {QUrl(QStringLiteral("http://127.0.0.1:19180/a?b=1#c")), QStringLiteral("http://127.0.0.1:19180/wiki/")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(playWikiUri(c.origin).toString(), c.expected) << c.expected.toStdString();
  }
  EXPECT_EQ(discordCommunityUri().toString(), serviceOrigins().discordInvite);
  EXPECT_TRUE(discordCommunityUri().isValid());
}

TEST(LinksAndLegal, WikiLanguageAndPrivacyPolicyOrigin) {
  // A language other than English travels as the lang parameter, while English adds no query at
  // all.
  L10n::install(QStringLiteral("de"), {{QStringLiteral("x"), QStringLiteral("y")}});
  QUrl wiki = gameWikiUri();
  EXPECT_EQ(wiki.path(), QStringLiteral("/wiki/"));
  EXPECT_EQ(QUrlQuery(wiki).queryItemValue(QStringLiteral("lang")), QStringLiteral("de"));
  L10n::install(QStringLiteral("en"), {});
  EXPECT_FALSE(gameWikiUri().hasQuery());
  // Without a public origin of its own the build names its production site.
  const QString site = serviceOrigins().defaultPublicOrigin.isEmpty() ? serviceOrigins().productionOrigin
                                                                      : serviceOrigins().defaultPublicOrigin;
  EXPECT_EQ(playPrivacyPolicyUri().toString(), site + "/legal/privacy");
  // A selected cluster takes precedence over the built-in site, again with its port but without
  // its path and query.
  setSelectedClusterOrigin(QUrl(QStringLiteral("https://eu.play.example:8443/some/path?x=1")));
  EXPECT_EQ(playPrivacyPolicyUri().toString(), QStringLiteral("https://eu.play.example:8443/legal/privacy"));
  // The selection is shared by the process, so it is cleared before anything else builds an
  // address.
  setSelectedClusterOrigin(std::nullopt);
  QWidget window;
  std::vector<QUrl> opened;
  showPlayPrivacyPolicy(&window, [&](const QUrl& url) {
    opened.push_back(url);
    // False reports that the address could not be opened, which is what brings up the notice with
    // the address in it.
    return false;
  });
  ASSERT_EQ(opened.size(), 1u);
  auto* notice = window.findChild<QLabel*>(QStringLiteral("snack-bar"));
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->text(), QStringLiteral("Could not open ") + opened[0].toString());
}

TEST(UpdateDialogs, MessagesButtonsAndNotes) {
  // rfind(text, 0) can match only at the start, so a result of 0 means "starts with". An empty
  // version gives the wording that names no version.
  EXPECT_EQ(releaseMismatchMessage(WorldReleaseMatch::newer, "").rfind("This world runs another version", 0), 0u);
  EXPECT_EQ(releaseMismatchMessage(WorldReleaseMatch::newer, "1.8.0").rfind("This world runs version 1.8.0", 0), 0u);
  const std::string older = releaseMismatchMessage(WorldReleaseMatch::older, "1.6.0");
  EXPECT_TRUE(older.ends_with("Choose a world on your version, or join anyway.")) << older;
  // One slot serves both dialogs, so the first request has to be answered before the second
  // dialog's click overwrites it.
  std::function<void(StoreUpdateStatus)> pending;
  UpdateRequester requester = [&](std::function<void(StoreUpdateStatus)> done) { pending = std::move(done); };
  // The dialogs have no parent to delete them, so the unique pointers own them. With the same
  // release there is nothing to update, and the button is left out.
  std::unique_ptr<QDialog> same(makeReleaseMismatchDialog(nullptr, WorldReleaseMatch::same, "1.7.27", requester));
  EXPECT_EQ(same->findChild<UiButton*>(QStringLiteral("update-dialog-update")), nullptr);
  std::unique_ptr<QDialog> newer(makeReleaseMismatchDialog(nullptr, WorldReleaseMatch::newer, "1.8.0", requester));
  auto* update = newer->findChild<UiButton*>(QStringLiteral("update-dialog-update"));
  auto* join = newer->findChild<UiButton*>(QStringLiteral("update-dialog-join"));
  ASSERT_NE(update, nullptr);
  update->click();
  // Joining is blocked while the update request is open and is possible again once any answer has
  // come.
  EXPECT_FALSE(join->isEnabled());
  pending(StoreUpdateStatus::openedListing);
  EXPECT_TRUE(join->isEnabled());
  // Opening the listing counts as success, so no note appears; the declined update below does show
  // one.
  EXPECT_FALSE(newer->findChild<UiText*>(QStringLiteral("update-dialog-note"))->isVisibleTo(newer.get()));
  std::unique_ptr<QDialog> required(makeClientUpdateRequiredDialog(nullptr, requester));
  required->findChild<UiButton*>(QStringLiteral("update-dialog-update"))->click();
  EXPECT_TRUE(required->findChild<UiButton*>(QStringLiteral("update-dialog-update"))->busy());
  pending(StoreUpdateStatus::declined);
  EXPECT_EQ(required->findChild<UiText*>(QStringLiteral("update-dialog-note"))->text(),
            QStringLiteral("The update was canceled. Tap Update to try again."));
  // The newer dialog was left open after its update request, and joining from it still accepts.
  join->click();
  EXPECT_EQ(newer->result(), QDialog::Accepted);
  same->reject();
  EXPECT_EQ(same->result(), QDialog::Rejected);
}

TEST(ChatTerms, OnlyIAgreeAccepts) {
  std::unique_ptr<QDialog> dialog(makeChatTermsDialog(nullptr));
  // An empty line in the text shows that the terms are set as separate paragraphs.
  EXPECT_TRUE(dialog->findChild<UiText*>(QStringLiteral("chat-terms-body"))->text().contains(QStringLiteral("\n\n")));
  dialog->findChild<UiButton*>(QStringLiteral("chat-terms-agree"))->click();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

}  // namespace
}  // namespace quill::client
