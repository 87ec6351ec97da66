// The shell's dialogs over a window: one at a time over a dimmed page, and no
// text cut short. Run at scale factors 1 and 2 (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>

#include "app/app_shell.h"
#include "client/core/preferences.h"
#include "client/ui/legal_pages.h"
#include "client/ui/lighting_dialog.h"
#include "client/ui/modal_host.h"
#include "client/ui/theme.h"
#include "client/ui/ui_text.h"
#include "client/ui/update_dialogs.h"
#include "components/ui/welcome/welcome_page.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

std::vector<QDialog*> visibleDialogs() {
  std::vector<QDialog*> out;
  // Qt lists hidden top-level windows too, so a dialog that is built but not open must be filtered
  // out by isVisible.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* d = qobject_cast<QDialog*>(w); d != nullptr && d->isVisible()) out.push_back(d);
  }
  return out;
}

// Each test gets its own shell and a shown welcome page whose build version and latest release are
// answered on the spot, so no test waits on a real lookup. The dialogs under test open over this
// page.
struct DialogFixture : ::testing::Test {
  std::unique_ptr<ClientShell> shell;
  std::unique_ptr<WelcomePage> page;
  void SetUp() override {
    shell = std::make_unique<ClientShell>(
        ShellOptions{.dataFolder = dataFolder(), .preferences = std::make_unique<MemoryPreferences>()});
    shell->start();
    // The services are a copy taken from the shell; two calls are replaced before the page
    // receives them.
    WelcomeServices services = shell->welcomeServices();
    // A build without a number: the check answers at once that it is off, and its dialog may close.
    services.loadBuildVersion = [](std::function<void(std::string)> done) { done("1.2.3"); };
    services.fetchLatestReleasedBuild = [](BuildCallback done) { done(99); };
    page = std::make_unique<WelcomePage>(dataFolder(), shell->settings(), shell->locale(), services);
    page->resize(1280, 720);
    page->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    // visibleDialogs returns a fresh vector, so a dialog that closes does not disturb the loop. If
    // closing one brings back another that was hidden, that one is not in this list.
    for (QDialog* d : visibleDialogs()) d->reject();
    // Objects handed to deleteLater wait for an event loop that no longer runs here, so their
    // deletion is forced while the page and shell still exist.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The page was built with the shell's settings and locale, so it goes before the shell.
    page.reset();
    shell.reset();
  }
  QDialog* dialogNamed(const char* name) {
    for (QDialog* d : visibleDialogs()) {
      if (d->objectName() == QLatin1String(name)) return d;
    }
    return nullptr;
  }
};

// Follows the scrim and the count of visible dialogs through a nested opening: none, the build
// dialog, the update dialog in its place, the build dialog again, none.
TEST_F(DialogFixture, UpdateCheckFromTheBuildDialogIsTheOnlyDialogOverADimmedPage) {
  EXPECT_EQ(modal::scrimOver(page.get()), nullptr);
  page->findChild<QAbstractButton*>(QStringLiteral("welcome-build-version-button"))->click();
  QApplication::processEvents();
  QDialog* build = dialogNamed("welcome-build-version-dialog");
  ASSERT_NE(build, nullptr);
  // An assertion, not an expectation: with more than one dialog open, the checks that follow would
  // mean nothing.
  ASSERT_EQ(visibleDialogs().size(), 1u);
  QWidget* scrim = modal::scrimOver(page.get());
  ASSERT_NE(scrim, nullptr);
  EXPECT_EQ(scrim->geometry(), page->rect());
  // Centred over the page it dims.
  const QPoint pageCentre = page->mapToGlobal(page->rect().center());
  // The distance is |dx| + |dy| in logical pixels; up to 4 is allowed for rounding of odd sizes
  // and window frames.
  EXPECT_LE((build->frameGeometry().center() - pageCentre).manhattanLength(), 4);

  build->findChild<QAbstractButton*>(QStringLiteral("welcome-check-updates-button"))->click();
  QApplication::processEvents();
  const auto open = visibleDialogs();
  ASSERT_EQ(open.size(), 1u);
  QDialog* update = open.front();
  EXPECT_EQ(update->objectName(), QStringLiteral("welcome-check-updates-dialog"));
  // The build dialog is hidden, not destroyed: the same pointer has to come back once the update
  // dialog is rejected.
  EXPECT_FALSE(build->isVisible());
  EXPECT_NE(modal::scrimOver(page.get()), nullptr);
  EXPECT_LE((update->frameGeometry().center() - pageCentre).manhattanLength(), 4);

  update->reject();
  QApplication::processEvents();
  ASSERT_EQ(visibleDialogs().size(), 1u);
  EXPECT_EQ(visibleDialogs().front(), build);
  // The page stays dimmed, because the dialog underneath is showing again.
  EXPECT_NE(modal::scrimOver(page.get()), nullptr);

  build->accept();
  QApplication::processEvents();
  EXPECT_TRUE(visibleDialogs().empty());
  EXPECT_EQ(modal::scrimOver(page.get()), nullptr);
}

TEST_F(DialogFixture, ExecWaitsForTheDialogAndGivesItsResult) {
  QDialog* dialog = makeChatTermsDialog(page.get());
  // The click is queued before exec is called, since exec does not return until the dialog is
  // done; its event loop then delivers the click. Queued after exec, the click would never come
  // and the test would hang.
  QMetaObject::invokeMethod(
      dialog,
      [dialog] {
        EXPECT_NE(modal::scrimOver(dialog), nullptr);
        dialog->findChild<QAbstractButton*>(QStringLiteral("chat-terms-agree"))->click();
      },
      Qt::QueuedConnection);
  EXPECT_EQ(modal::exec(dialog), QDialog::Accepted);
  EXPECT_EQ(modal::scrimOver(page.get()), nullptr);
  // The dialog is still alive after exec returns, so the test deletes it.
  delete dialog;
}

// Every label and button shown in the dialog has at least the room its text asks for.
void expectNoTextCut(QDialog* dialog) {
  const std::string name = dialog->objectName().toStdString();
  for (QLabel* label : dialog->findChildren<QLabel*>()) {
    // Visibility is asked relative to the dialog, so a label hidden on purpose inside it is passed
    // over.
    if (!label->isVisibleTo(dialog) || label->text().isEmpty()) continue;
    const std::string what = name + " / " + label->text().left(30).toStdString();
    if (label->wordWrap()) {
      // A wrapped label may be narrower than its hint, so only its height is checked, against what
      // its text needs at the width it was given.
      EXPECT_GE(label->height(), label->heightForWidth(label->width())) << what;
    } else {
      EXPECT_GE(label->width(), label->sizeHint().width()) << what;
      EXPECT_GE(label->height(), label->sizeHint().height()) << what;
    }
  }
  for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
    if (!button->isVisibleTo(dialog) || button->text().isEmpty()) continue;
    const std::string what = name + " / " + button->text().toStdString();
    // The letters themselves fit inside the button's face, tops and tails included.
    const QFontMetrics metrics(button->font());
    EXPECT_GE(button->height(), metrics.height()) << what;
    EXPECT_GE(button->width(), metrics.horizontalAdvance(button->text())) << what;
    // A round icon button has a fixed face for its one glyph; a text button needs its whole hint.
    if (dynamic_cast<UiIconButton*>(button) != nullptr) continue;
    EXPECT_GE(button->width(), button->sizeHint().width()) << what;
    EXPECT_GE(button->height(), button->sizeHint().height()) << what;
  }
}

// Opens each dialog by itself, measures its texts once laid out, and closes it before the next, so
// that the count of one visible dialog holds every time round.
TEST_F(DialogFixture, NoDialogCutsItsText) {
  std::vector<QDialog*> dialogs{
      page->makeBuildVersionDialog(),
      page->makeUpdateCheckDialog(),
      makeClientUpdateRequiredDialog(page.get(), [](std::function<void(StoreUpdateStatus)>) {}),
      makeReleaseMismatchDialog(page.get(), WorldReleaseMatch::newer, "1.8.0",
                                [](std::function<void(StoreUpdateStatus)>) {}),
      makeChatTermsDialog(page.get()),
      makeLightingOptionsDialog(page.get(), shell->settings()),
  };
  for (QDialog* dialog : dialogs) {
    modal::open(dialog);
    // Layout and show events must run first; before that the labels do not have their final sizes.
    QApplication::processEvents();
    ASSERT_EQ(visibleDialogs().size(), 1u) << dialog->objectName().toStdString();
    expectNoTextCut(dialog);
    const QImage shot = dialog->grab().toImage();
    // The grabbed picture must carry the page's scale, so a run at factor 2 is really drawn at 2.
    EXPECT_EQ(shot.devicePixelRatio(), page->devicePixelRatioF());
    dialog->reject();
    QApplication::processEvents();
  }
  for (QDialog* dialog : dialogs) delete dialog;
}

}  // namespace
}  // namespace quill::client

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Fonts are registered before the theme is applied and before any widget measures its text,
  // since size hints follow the font in use. QApplication has to exist before either.
  quill::client::theme::registerBundledFonts(QString::fromStdString(quill::client::dataFolder()));
  quill::client::theme::applyTheme(app);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
