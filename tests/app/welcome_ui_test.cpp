/*
 * Drives the welcome screen, its dialogs and the settings controls as real widgets, and checks the
 * title scene, its clock and the update dialog's state by number. Tests on ShellFixture get a
 * started client shell over preferences kept in memory; those on ControlsFixture get a settings
 * store whose deferred work they must drain themselves. Widget tests keep one order: build, size,
 * show, let events run, and only then measure or grab, because Qt lays out and paints through
 * events. The main function creates the application and registers the fonts before any test runs.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRawFont>
#include <QSet>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextLayout>
#include <cmath>
#include <deque>

#include "app/app_shell.h"
#include "client/core/preferences.h"
#include "client/l10n/l10n.h"
#include "client/ui/language_picker.h"
#include "client/ui/modal_host.h"
#include "client/ui/step_controls.h"
#include "client/ui/interface_family.h"
#include "client/ui/theme.h"
#include "components/ui/title_scene/title_scene.h"
#include "components/ui/title_scene/welcome_background.h"
#include "components/ui/welcome/welcome_page.h"
#include "engine/qt/qt_engine_services.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

// The table entry of a language, read from the shipped file.
QString tableEntry(const char* code, const char* key) {
  // A file that does not open fails the test but does not stop it. That case and a missing key
  // both end as an empty text, so a caller should rule out empty before comparing.
  QFile file(QString::fromStdString(dataFolder()) + "/assets/l10n/" + code + ".json");
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << code;
  return QJsonDocument::fromJson(file.readAll()).object().value(QString::fromUtf8(key)).toString();
}

int distinctColours(const QImage& image) {
  QSet<QRgb> colours;
  // Looks at every seventh pixel each way, about 18,800 samples of a 1280x720 picture, so the
  // result is a lower bound on the colours present.
  for (int y = 0; y < image.height(); y += 7) {
    for (int x = 0; x < image.width(); x += 7) colours.insert(image.pixel(x, y));
  }
  return static_cast<int>(colours.size());
}

// The shell owns the preferences and prefs only looks into them, so it is valid until the shell is
// reset. Views made in a test body are locals and are gone before TearDown destroys the shell
// under them.
struct ShellFixture : ::testing::Test {
  std::unique_ptr<ClientShell> shell;
  MemoryPreferences* prefs = nullptr;
  void SetUp() override {
    auto p = std::make_unique<MemoryPreferences>();
    // The pointer has to be taken before the move on the next line, which leaves p empty.
    prefs = p.get();
    shell = std::make_unique<ClientShell>(ShellOptions{.dataFolder = dataFolder(), .preferences = std::move(p)});
    shell->start();
  }
  void TearDown() override {
    // Texts are rendered through static L10n calls, so a language left chosen could leak into the
    // next test. The locale belongs to the shell and must be set back before the reset.
    shell->locale().choose("en");
    shell.reset();
  }
};

TEST_F(ShellFixture, WelcomePageRendersWithTranslatedTitleAndButtons) {
  auto root = shell->makeRootView();
  root->resize(RootView::kInitialWidth, RootView::kInitialHeight);
  root->show();
  QApplication::processEvents();
  auto* page = root->findChild<WelcomePage*>(QStringLiteral("welcome-page"));
  ASSERT_NE(page, nullptr);
  auto* title = root->findChild<QuillmoorTitle*>(QStringLiteral("welcome-title"));
  auto* solo = root->findChild<UiButton*>(QStringLiteral("welcome-solo-button"));
  auto* multi = root->findChild<UiButton*>(QStringLiteral("welcome-multiplayer-button"));
  ASSERT_NE(title, nullptr);
  ASSERT_NE(solo, nullptr);
  ASSERT_NE(multi, nullptr);
  EXPECT_TRUE(title->isVisible());
  // Qt reads a single ampersand in a button text as the mark of a shortcut key; the doubled one is
  // drawn as one "&".
  EXPECT_EQ(solo->text(), QStringLiteral("Solo && Co-op play"));
  EXPECT_EQ(multi->text(), QStringLiteral("Multiplayer"));
  EXPECT_TRUE(page->background()->hasScene());
  EXPECT_TRUE(page->background()->animating());

  // Kept as the baseline that each translated picture below must differ from. A grab is in device
  // pixels, so the exact size also relies on a pixel ratio of 1.
  const QImage english = root->grab().toImage();
  EXPECT_EQ(english.size(), QSize(1280, 720));
  // A blank or flatly filled window would have only a handful of colours; a painted scene has
  // hundreds.
  EXPECT_GT(distinctColours(english), 200);

  for (const char* code : {"ja", "th", "hi"}) {
    // The view is not rebuilt: the same button pointers must pick up the new language by
    // themselves.
    shell->locale().choose(code);
    QApplication::processEvents();
    const QString expected = tableEntry(code, "Multiplayer");
    ASSERT_FALSE(expected.isEmpty()) << code;
    // Without this, an entry left in English would pass the comparison below even if the button
    // never changed.
    EXPECT_NE(expected, QStringLiteral("Multiplayer"));
    EXPECT_EQ(multi->text(), expected) << code;
    EXPECT_EQ(solo->text(), tableEntry(code, "Solo & Co-op play").replace(u'&', QStringLiteral("&&"))) << code;
    const QImage translated = root->grab().toImage();
    EXPECT_GT(distinctColours(translated), 200) << code;
    EXPECT_NE(translated, english) << code;
  }
  // Japanese was chosen first, so its font must still be listed after the two later languages.
  EXPECT_EQ(GameLocale::loadedFonts().count("NotoSansJP"), 1u);
}

TEST_F(ShellFixture, WindowKeepsTheWelcomeLayoutWhole) {
  auto root = shell->makeRootView();
  // Smaller than the window allows: the size checked below is the minimum, not what was asked for.
  root->resize(300, 200);
  root->show();
  QApplication::processEvents();
  EXPECT_EQ(root->size(), QSize(RootView::kMinimumWidth, RootView::kMinimumHeight));
  auto* title = root->findChild<QuillmoorTitle*>(QStringLiteral("welcome-title"));
  auto* solo = root->findChild<UiButton*>(QStringLiteral("welcome-solo-button"));
  auto* multi = root->findChild<UiButton*>(QStringLiteral("welcome-multiplayer-button"));
  ASSERT_TRUE(title != nullptr && solo != nullptr && multi != nullptr);
  // A widget's own geometry is relative to its parent. Mapping each one to the root puts them in
  // one coordinate system, where they can be compared.
  const auto inWindow = [&](QWidget* w) { return QRect(w->mapTo(root.get(), QPoint(0, 0)), w->size()); };
  const QRect window = root->rect();
  for (QWidget* w : {static_cast<QWidget*>(title), static_cast<QWidget*>(solo), static_cast<QWidget*>(multi)}) {
    EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
    EXPECT_TRUE(window.contains(inWindow(w))) << w->objectName().toStdString();
  }
  EXPECT_FALSE(inWindow(solo).intersects(inWindow(multi)));
  EXPECT_FALSE(inWindow(solo).intersects(inWindow(title)));
}

TEST_F(ShellFixture, TheTitlesButtonsStayApartAndInsideTheWindowAtEverySize) {
  auto root = shell->makeRootView();
  root->show();
  for (const QSize size : {QSize(700, 400), QSize(1280, 720), QSize(1920, 1080)}) {
    root->resize(size);
    QApplication::processEvents();
    // Everything below is judged against this size, so a window that was held to another one must
    // stop the test here.
    ASSERT_EQ(root->size(), size);
    std::vector<QWidget*> buttons;
    for (const char* name : {"welcome-solo-button", "welcome-multiplayer-button", "welcome-discord-button"}) {
      // A name that is not found puts a null in the list; the loop below asserts on it before the
      // pointer is used.
      buttons.push_back(root->findChild<UiButton*>(QString::fromLatin1(name)));
    }
    // The settings, language, sound and build buttons of the corners.
    for (UiIconButton* b : root->findChildren<UiIconButton*>()) buttons.push_back(b);
    // Three named buttons and at least four icon buttons. A smaller list would let the overlap
    // checks pass with something missing.
    ASSERT_GE(buttons.size(), 7u);
    ASSERT_NE(root->findChild<UiIconButton*>(QStringLiteral("welcome-settings-button")), nullptr);
    const auto inWindow = [&](QWidget* w) { return QRect(w->mapTo(root.get(), QPoint(0, 0)), w->size()); };
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      ASSERT_NE(buttons[i], nullptr) << i;
      const std::string name = buttons[i]->objectName().toStdString();
      EXPECT_TRUE(buttons[i]->isVisible()) << name;
      EXPECT_TRUE(root->rect().contains(inWindow(buttons[i]))) << name << " at " << size.width();
      // Compares each pair once: seven buttons make 21 pairs. Those before i have already passed
      // the null check in an earlier round.
      for (std::size_t j = 0; j < i; ++j) {
        EXPECT_FALSE(inWindow(buttons[i]).intersects(inWindow(buttons[j])))
            << name << " covers " << buttons[j]->objectName().toStdString() << " at " << size.width() << "x"
            << size.height();
      }
    }
  }
}

// The face each sign of a text is drawn in.
std::vector<std::pair<QString, QString>> facesOf(const QString& text, const QFont& font) {
  std::vector<std::pair<QString, QString>> out;
  // Goes by UTF-16 units, so it suits texts without surrogate pairs. Spaces are left out: "Level
  // 12" gives seven entries.
  for (const QChar c : text) {
    if (c.isSpace()) continue;
    QTextLayout layout(QString(c), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    // The glyph runs name the face that really draws the sign after font fallback, which may not
    // be the one the font asks for. No run at all gives an empty name.
    const QList<QGlyphRun> runs = layout.glyphRuns();
    out.emplace_back(QString(c), runs.isEmpty() ? QString() : runs.front().rawFont().familyName());
  }
  return out;
}

// Figures that stand on the line: each as tall as "8" and none hanging
// below it (within a pixel of rounding at small sizes).
bool welcomeLiningFigures(const QFont& font) {
  const QFontMetricsF metrics(font);
  // The rectangle is relative to the baseline with y growing downwards, so a positive bottom means
  // ink below the line.
  const QRectF eight = metrics.tightBoundingRect(QStringLiteral("8"));
  // A figure 13 px tall allows 1.3 px of difference; at 8 px a tenth would be 0.8, so the floor of
  // 1 px applies.
  const double slack = std::max(1.0, 0.1 * eight.height());
  for (const QChar digit : QStringLiteral("0123456789")) {
    const QRectF box = metrics.tightBoundingRect(QString(digit));
    if (std::abs(box.height() - eight.height()) > slack || box.bottom() > slack) return false;
  }
  return true;
}

TEST_F(ShellFixture, BundledFontsAnswerToTheThemeFamilies) {
  theme::registerBundledFonts(QString::fromStdString(dataFolder()));
  // Letters in the interface face, digits in its lining figures.
  for (const auto& [part, face] : facesOf(QStringLiteral("Level 12"), theme::interfaceFont(20))) {
    EXPECT_EQ(face,
              part[0].isDigit() ? QString::fromLatin1(theme::kLiningFiguresFamily) : QStringLiteral("EB Garamond"))
        << part.toStdString();
  }
  // Asks the face itself whether it has the sign, since fallback to another font could hide a
  // missing icon.
  EXPECT_TRUE(QFontMetrics(theme::iconFont(20)).inFontUcs4(theme::icon::language));
}

// The one name the canvas's panels set their texts in stands for the whole
// list: letters in the interface face, digits in its lining figures, and
// lines as high as the widgets' are.
TEST_F(ShellFixture, TheCanvasNameOfTheInterfaceFaceSetsTextsAsTheWidgetsDo) {
  theme::registerBundledFonts(QString::fromStdString(dataFolder()));
  for (const int weight : {QFont::Normal, QFont::Bold}) {
    SCOPED_TRACE(weight);
    // As the engine's text layout makes its font of a style's one family.
    QFont canvas(QString::fromLatin1(theme::kCanvasInterfaceFamily));
    canvas.setPixelSize(20);
    canvas.setWeight(static_cast<QFont::Weight>(weight));
    const QFont widgets = theme::interfaceFont(20, weight);
    // The toolkit names a face reached through a substitute in small letters.
    const auto lowered = [](std::vector<std::pair<QString, QString>> faces) {
      for (auto& [part, face] : faces) face = face.toLower();
      return faces;
    };
    const auto shown = lowered(facesOf(QStringLiteral("Level 12"), canvas));
    EXPECT_EQ(shown, lowered(facesOf(QStringLiteral("Level 12"), widgets)));
    // The comparison above would also hold if both fonts were wrong in the same way, so the faces
    // are checked by name as well.
    for (const auto& [part, face] : shown) {
      EXPECT_EQ(face, (part[0].isDigit() ? QString::fromLatin1(theme::kLiningFiguresFamily) : QStringLiteral("EB Garamond"))
                          .toLower())
          << part.toStdString();
    }
    // The height of a line comes from the font's metrics, so a different value would space the
    // canvas's lines unlike the widgets'.
    EXPECT_DOUBLE_EQ(QFontMetricsF(canvas).height(), QFontMetricsF(widgets).height());
  }
}

// Whether a picture holds colour: a pixel whose channels differ widely, as a
// white pen on black never makes.
bool holdsColour(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Greys have equal channels and a spread of 0, whatever their brightness. An orange of 255,
      // 200, 60 has a spread of 195 and counts.
      if (std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 80) return true;
    }
  }
  return false;
}

// An emoji a player types is drawn in colour, in the interface's texts and in
// the world's (names, bubbles, the HUD's chat), where the colour face is installed.
TEST_F(ShellFixture, EmojiAreDrawnInColourInTheInterfaceAndTheWorld) {
  theme::registerBundledFonts(QString::fromStdString(dataFolder()));
  if (!QFontDatabase::families().contains(QString::fromLatin1(theme::kEmojiFamily))) {
    GTEST_SKIP() << "no colour emoji face on this system (scripts/install-deps installs fonts-noto-color-emoji)";
  }
  // Unicode shows U+2764 as plain text by default, and here it comes without a variation selector,
  // so a plain face could claim it and draw it in the pen's white.
  for (const QString& emoji : {QStringLiteral("\U0001F600"), QStringLiteral("\u2764"), QStringLiteral("\U0001F525")}) {
    SCOPED_TRACE(emoji.toStdString());
    QImage widgetText(64, 64, QImage::Format_ARGB32);
    widgetText.fill(Qt::black);
    {
      // The inner block ends the painter before the picture is read.
      QPainter p(&widgetText);
      p.setFont(theme::interfaceFont(32));
      p.setPen(Qt::white);
      // The letter in front makes one text need two faces: the interface face for "a" and the
      // colour face for the emoji.
      p.drawText(widgetText.rect(), Qt::AlignCenter, QStringLiteral("a") + emoji);
    }
    EXPECT_TRUE(holdsColour(widgetText)) << "in the interface face";
    QImage worldText(64, 64, QImage::Format_ARGB32);
    worldText.fill(Qt::black);
    {
      QPainter p(&worldText);
      engine::TextStyle style;
      style.fontFamily = "Noto Sans";
      style.fontSize = 32;
      style.color = engine::Color::fromArgb32(0xFFFFFFFF);
      // The world's texts go through the engine's own layout and not through a widget font, so
      // they need their own check. The style is white, so colour can only come from the emoji.
      engine::QtTextLayout layout("a" + emoji.toStdString(), style, engine::TextDirection::ltr);
      layout.draw(p, QPointF(4, 8));
    }
    EXPECT_TRUE(holdsColour(worldText)) << "in the world's text";
  }
}

// Numbers set inside texts read evenly, and nothing else about the
// interface face changes: the same line height, the same letters.
TEST_F(ShellFixture, NumbersInTheInterfaceFaceAreLiningFiguresAndItsLettersAndLinesStayAsTheyWere) {
  theme::registerBundledFonts(QString::fromStdString(dataFolder()));
  ASSERT_TRUE(QFontDatabase::families().contains(QString::fromLatin1(theme::kLiningFiguresFamily)))
      << "the build makes the figures' face (tools/figures_font)";
  QFont plain(QStringLiteral("EB Garamond"));
  // A check on the check: if the bare face already passed as lining, the passes below would prove
  // nothing about the added figures' face.
  ASSERT_FALSE(welcomeLiningFigures([&] {
    QFont f = plain;
    f.setPixelSize(20);
    return f;
  }()))
      << "the interface face itself draws old-style figures";
  for (const int weight : {QFont::Normal, QFont::Bold}) {
    for (const int size : {12, 16, 22}) {
      SCOPED_TRACE(std::to_string(size) + " px, weight " + std::to_string(weight));
      const QFont font = theme::interfaceFont(size, weight);
      EXPECT_TRUE(welcomeLiningFigures(font));
      // The interface face as it was before the figures' face led its list.
      QFont original(theme::interfaceFamilies()[1]);
      // Drops the first family, the figures' face, and keeps the rest of the list in its order.
      original.setFamilies(theme::interfaceFamilies().mid(1));
      original.setPixelSize(size);
      original.setWeight(static_cast<QFont::Weight>(weight));
      const QFontMetricsF now(font);
      const QFontMetricsF before(original);
      EXPECT_DOUBLE_EQ(now.ascent(), before.ascent());
      EXPECT_DOUBLE_EQ(now.descent(), before.descent());
      EXPECT_DOUBLE_EQ(now.height(), before.height());
      // The sample has no digits on purpose. Digits come from the other face and may well have
      // other widths.
      EXPECT_DOUBLE_EQ(now.horizontalAdvance(QStringLiteral("Quillmoor Watch")),
                       before.horizontalAdvance(QStringLiteral("Quillmoor Watch")));
    }
  }
}

TEST_F(ShellFixture, BuildDialogShowsTheManifestVersion) {
  WelcomePage page(dataFolder(), shell->settings(), shell->locale(), shell->welcomeServices());
  // Declared after the page, so it is destroyed first. If the page is its parent and went first,
  // the dialog would be deleted twice.
  std::unique_ptr<QDialog> dialog(page.makeBuildVersionDialog());
  auto* text = dialog->findChild<UiText*>(QStringLiteral("welcome-build-version-text"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text().toStdString(), "Version " + shell->loadBuildVersion());
  // Both sides of the comparison above come from loadBuildVersion, so it would also hold for
  // "Unknown"; this rules that out.
  EXPECT_NE(shell->loadBuildVersion(), "Unknown");
  EXPECT_NE(dialog->findChild<UiButton*>(QStringLiteral("welcome-check-updates-button")), nullptr);
}

TEST_F(ShellFixture, UpdateDialogReportsChecksOffWithoutABuildNumber) {
  WelcomeServices services = shell->welcomeServices();
  // A version without a plus has no build number, which is what turns the checks off.
  services.loadBuildVersion = [](std::function<void(std::string)> done) { done("1.2.3"); };
  int fetched = 0;
  services.fetchLatestReleasedBuild = [&](BuildCallback done) {
    ++fetched;
    done(99);
  };
  WelcomePage page(dataFolder(), shell->settings(), shell->locale(), services);
  std::unique_ptr<QDialog> dialog(page.makeUpdateCheckDialog());
  auto* status = dialog->findChild<UiText*>(QStringLiteral("welcome-check-updates-status"));
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->text(), QStringLiteral("Update checks are off in development builds."));
  // The source would have answered 99, so the count shows the dialog stopped before asking and did
  // not merely ignore the answer.
  EXPECT_EQ(fetched, 0);
  // The dialog is never shown, so isVisible() would be false for any child. isVisibleTo asks
  // whether the button would appear if the dialog did.
  EXPECT_FALSE(
      dialog->findChild<UiButton*>(QStringLiteral("welcome-check-updates-primary"))->isVisibleTo(dialog.get()));
}

// The update dialog opens while it checks, with one short line and no Update
// button; the answer brings a longer text and the button. Both buttons must
// then have at least the room their labels ask for, inside the dialog, in a
// long language and in one of another script, over a small window too.
TEST_F(ShellFixture, UpdateDialogButtonsKeepTheirSizeOnceANewVersionIsAnnounced) {
  for (const char* code : {"en", "de", "ja"}) {
    for (const QSize window : {QSize(1280, 720), QSize(700, 400)}) {
      SCOPED_TRACE(std::string(code) + " at " + std::to_string(window.width()) + "x" + std::to_string(window.height()));
      shell->locale().choose(code);
      WelcomeServices services = shell->welcomeServices();
      services.loadBuildVersion = [](std::function<void(std::string)> done) { done("1.7.27+75"); };
      // Holds the answer back so that the dialog opens in its checking state. Calling it later
      // with 80, above the running 75, brings the longer text and the button into a layout that
      // already stands.
      BuildCallback answer;
      services.fetchLatestReleasedBuild = [&](BuildCallback done) { answer = std::move(done); };
      services.webSiteHost = "updates.example.org";
      WelcomePage page(dataFolder(), shell->settings(), shell->locale(), services);
      page.resize(window);
      page.show();
      auto* dialog = page.makeUpdateCheckDialog();
      // Qt deletes the dialog after close(), so no unique_ptr may own it here, unlike in the tests
      // above.
      dialog->setAttribute(Qt::WA_DeleteOnClose);
      modal::open(dialog);
      QCoreApplication::processEvents();
      // The dialog must have asked by now. Calling an empty std::function would throw instead of
      // failing with a clear message.
      ASSERT_TRUE(answer);
      answer(80);
      // The new text and the button change the layout, which settles through events; measuring
      // earlier would see the old sizes.
      QCoreApplication::processEvents();

      auto* status = dialog->findChild<UiText*>(QStringLiteral("welcome-check-updates-status"));
      auto* primary = dialog->findChild<UiButton*>(QStringLiteral("welcome-check-updates-primary"));
      ASSERT_NE(status, nullptr);
      ASSERT_NE(primary, nullptr);
      ASSERT_TRUE(primary->isVisible());
      EXPECT_EQ(primary->text(), L10n::render(QStringLiteral("Update")));
      EXPECT_TRUE(status->text().contains(QStringLiteral("updates.example.org")));
      // The whole text is shown: the label has the height its wrapped lines need.
      EXPECT_GE(status->height(), status->heightForWidth(status->width()));
      const QRect inside = dialog->rect();
      int buttons = 0;
      for (UiButton* button : dialog->findChildren<UiButton*>()) {
        // findChildren returns hidden buttons too, and those need not have a settled size.
        if (!button->isVisible()) continue;
        ++buttons;
        SCOPED_TRACE(button->text().toStdString());
        const QSize hint = button->sizeHint();
        EXPECT_GE(button->width(), hint.width());
        EXPECT_GE(button->height(), hint.height());
        EXPECT_TRUE(inside.contains(QRect(button->mapTo(dialog, QPoint(0, 0)), button->size())));
      }
      EXPECT_EQ(buttons, 2);
      // And the dialog stands inside the window it covers.
      const QRect area(page.mapToGlobal(QPoint(0, 0)), page.size());
      // The dialog may be a window with coordinates of its own, so both rectangles are taken in
      // global ones.
      EXPECT_TRUE(area.contains(QRect(dialog->mapToGlobal(QPoint(0, 0)), dialog->size())));
      dialog->close();
      QCoreApplication::processEvents();
    }
  }
}

TEST(UpdateCheckDialogState, UpdateBusyNoteRetryAndStaleAnswers) {
  // The test keeps both callbacks and calls them when it likes, which makes it possible to look at
  // the state between a question and its answer.
  std::function<void(UpdateCheckResult)> pendingCheck;
  std::function<void(StoreUpdateStatus)> pendingUpdate;
  auto state = std::make_shared<UpdateCheckDialogState>(
      [&](std::function<void(UpdateCheckResult)> done) { pendingCheck = std::move(done); },
      [&](std::function<void(StoreUpdateStatus)> done) { pendingUpdate = std::move(done); });
  // An empty status means a check is under way; the message for it is the "Checking" line.
  state->runCheck();
  EXPECT_FALSE(state->status().has_value());
  EXPECT_EQ(updateCheckStatusMessage(state->status(), "play.example"), "Checking for updates…");
  pendingCheck({UpdateCheckStatus::checkFailed, std::nullopt});
  EXPECT_EQ(state->primaryLabel(), "Try again");
  // What the main button does follows its label. After a failure it starts a new check, which
  // clears the status and replaces pendingCheck.
  state->pressPrimary();
  EXPECT_FALSE(state->status().has_value());
  pendingCheck({UpdateCheckStatus::updateAvailable, 80});
  EXPECT_EQ(state->primaryLabel(), "Update");
  EXPECT_EQ(updateCheckStatusMessage(state->status(), "play.example"),
            "A new version of Quillmoor is available. Update opens play.example to get it.");
  state->pressPrimary();
  // While the store request is out the dialog is busy and cannot be closed; the answer releases
  // it.
  EXPECT_TRUE(state->busy());
  EXPECT_FALSE(state->closeEnabled());
  pendingUpdate(StoreUpdateStatus::openedListing);
  EXPECT_FALSE(state->busy());
  EXPECT_FALSE(state->note().has_value());
  // The same button can be pressed again after a finished request. This time the store fails to
  // open, which leaves a note for the player.
  state->pressPrimary();
  pendingUpdate(StoreUpdateStatus::couldNotOpen);
  EXPECT_EQ(state->note(), "Could not open the store. Try again.");
  // This check is still open when the dialog closes. runCheck cleared the status, so it stays
  // empty only if the late answer is dropped.
  state->runCheck();
  state->close();
  pendingCheck({UpdateCheckStatus::upToDate, std::nullopt});
  EXPECT_FALSE(state->status().has_value());
}

TEST(TitleSceneGeometry, CoverFitAroundTheFocusPoint) {
  EXPECT_EQ(TitleSceneGeometry::artRectFor(1280, 720), (ArtRect{0, 0, 1280, 720}));
  EXPECT_EQ(TitleSceneGeometry::coverAlignmentFor(1280, 720), std::make_pair(0.0, 0.0));
  // Covering 2560x720 with 1280x720 art needs scale 2, giving 2560x1440 and 720 px too much
  // height. Of that, 436 px are cut at the top. The offsets here and in the tall case fit one
  // focus point in the art: 360 - 2 * 398 = -436 and 640 - 2 * 864 = -1088.
  EXPECT_EQ(TitleSceneGeometry::artRectFor(2560, 720), (ArtRect{0, -436, 2560, 1440}));
  const auto [ax, ay] = TitleSceneGeometry::coverAlignmentFor(2560, 720);
  EXPECT_DOUBLE_EQ(ax, 0);
  // Turns the share cut at the top into an alignment from -1 to 1: 436 of 720 gives about 0.21, a
  // little below the middle. The width fits exactly, so the other axis stays at 0.
  EXPECT_NEAR(ay, 436.0 / 720 * 2 - 1, 1e-12);
  EXPECT_EQ(TitleSceneGeometry::artRectFor(1280, 1440), (ArtRect{-1088, 0, 2560, 1440}));
  // A window without width must give an empty rectangle, not a scale worked out from zero.
  EXPECT_TRUE(TitleSceneGeometry::artRectFor(0, 720).empty());
}

TEST(TitleSceneMotion, CloudsWrapAndTheDragonBreathes) {
  EXPECT_DOUBLE_EQ(TitleSceneMotion::cloudShift(0), 0);
  // At 7 units a second the clouds travel 1280 units in about 182.9 s and start over. Rounding may
  // leave the shift just under 1280 instead of at 0; adding 1 before the fmod and taking it off
  // after makes both read as nearly 0.
  EXPECT_NEAR(std::fmod(TitleSceneMotion::cloudShift(1280.0 / 7) + 1, 1280.0) - 1, 0, 1e-6);
  EXPECT_NEAR(TitleSceneMotion::cloudShift(10), 70, 1e-9);
  EXPECT_EQ(TitleSceneMotion::dragonScale(0), std::make_pair(1.0, 1.0));
  const auto [sx, sy] = TitleSceneMotion::dragonScale(2.1);
  // The dragon grows more in height than in width: 1.6 per cent against 0.6 at this moment.
  EXPECT_NEAR(sx, 1.006, 1e-12);
  EXPECT_NEAR(sy, 1.016, 1e-12);
  for (double t : {0.0, 1.3, 77.7}) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_GE(TitleSceneMotion::quillShimmer(k, t), 0);
      EXPECT_LE(TitleSceneMotion::quillShimmer(k, t), 0.42);
    }
  }
}

TEST(TitleSceneParts, TinyTorchDrawsOnlyItsGlowAndSparksStayInTheirBox) {
  const TorchFire tiny = titleTorchFire({100, 100, 0.3, 4, 0}, 0);
  EXPECT_TRUE(tiny.spans.empty());
  // Even without a single flame span the torch must still give light.
  EXPECT_GT(tiny.glowOpacity, 0);
  const TorchFire fire = titleTorchFire(kTitleTorches[0], 0);
  EXPECT_FALSE(fire.spans.empty());
  EXPECT_EQ(fire.spans.front().rgb, 0xD9561Au);
  for (int i = 0; i < kTitleSparkCount; ++i) {
    // The late time shows that sparks start over within the box and do not drift out of it as the
    // clock runs on.
    for (double t : {0.0, 2.5, 1000.0}) {
      const TitleSpark s = titleSparkAt(i, t);
      EXPECT_GE(s.x, 920);
      EXPECT_LE(s.x, 1125);
      EXPECT_LE(s.y, 690);
      EXPECT_GE(s.y, 420);
      EXPECT_TRUE(s.size == 1 || s.size == 2);
    }
  }
}

TEST(WelcomeBackground, ClockGateDecodeWidthAndGlow) {
  TitleClock clock;
  clock.start();
  // The first tick after a start sets the reference and adds no time. Ticks are in microseconds.
  EXPECT_TRUE(clock.onTick(0));
  // 16 ms after the last accepted tick is too soon, so there is no frame. The time is not lost:
  // the tick at 34 ms counts from 0 and brings the clock to 0.034 s.
  EXPECT_FALSE(clock.onTick(16'000));
  EXPECT_TRUE(clock.onTick(34'000));
  EXPECT_DOUBLE_EQ(clock.seconds(), 0.034);
  clock.start();
  EXPECT_TRUE(clock.onTick(0));
  EXPECT_TRUE(clock.onTick(40'000));
  // Starting again keeps the time already run: 0.034 s plus the 40 ms since the new reference
  // tick.
  EXPECT_DOUBLE_EQ(clock.seconds(), 0.074);
  // Width times pixel ratio, held between 1 and 1536: 1920 at ratio 1 meets the upper limit, at
  // 0.5 it passes as 960, and a width of 0 is raised to 1.
  EXPECT_EQ(stillPictureDecodeWidth(1920, 1), 1536);
  EXPECT_EQ(stillPictureDecodeWidth(1920, 0.5), 960);
  EXPECT_EQ(stillPictureDecodeWidth(0, 1), 1);
  EXPECT_DOUBLE_EQ(QuillmoorTitle::glowShadowAt(0).opacity, 0.35);
  EXPECT_DOUBLE_EQ(QuillmoorTitle::glowShadowAt(0).blur, 10);
  EXPECT_DOUBLE_EQ(QuillmoorTitle::glowShadowAt(1).opacity, 0.7);
  EXPECT_DOUBLE_EQ(QuillmoorTitle::glowShadowAt(1).blur, 24);
}

// The widget repaints only the moving box between cloud steps, so every pixel
// that changes between two frames with the clouds at one offset must lie in it.
TEST(TitleScenePainter, FramesDifferOnlyInsideTheMovingBounds) {
  std::string error;
  const auto assets = TitleSceneAssets::loadFromImages(dataFolder() + "/assets/images", &error);
  ASSERT_NE(assets, nullptr) << error;
  // The last size is wider than the art: scale 1.5 makes it 1080 px high for a window of 800, so
  // the bounds are also tried on a cropped scene.
  for (const QSize size : {QSize(1280, 720), QSize(640, 360), QSize(1920, 800)}) {
    auto frame = [&](double t) {
      QImage image(size, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::black);
      QPainter p(&image);
      // The cloud offset is fixed at 30 whatever the time, so two frames can differ only through
      // the moving parts.
      TitleScenePainter::paintBackdrop(p, QSizeF(size), *assets, 30);
      TitleScenePainter::paintMoving(p, QSizeF(size), *assets, t);
      return image;
    };
    // toAlignedRect rounds outwards, so a pixel the bounds cover only in part counts as inside.
    const QRect bounds = TitleScenePainter::movingBounds(QSizeF(size), *assets).toAlignedRect();
    int changed = 0;
    int outside = 0;
    for (double t : {0.4, 1.7, 2.9}) {
      const QImage a = frame(t);
      const QImage b = frame(t + 0.9);
      for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
          if (a.pixel(x, y) == b.pixel(x, y)) continue;
          ++changed;
          if (!bounds.contains(x, y)) ++outside;
        }
      }
    }
    // If nothing moved at all, no pixel could lie outside either, and the check below would be
    // empty.
    EXPECT_GT(changed, 0) << size.width();
    EXPECT_EQ(outside, 0) << size.width();
    // And the split draws what the whole scene draws.
    QImage whole(size, QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::black);
    {
      QPainter p(&whole);
      // At 7 units a second, 30 / 7 s puts the clouds at exactly the offset of 30 that the split
      // frames use, so the two pictures can be compared pixel by pixel.
      TitleScenePainter::paint(p, QSizeF(size), *assets, 30.0 / 7);
    }
    EXPECT_EQ(whole, frame(30.0 / 7)) << size.width();
  }
}

TEST(WelcomeBackground, AHiddenPageLetsItsSceneRestUntilItShowsAgain) {
  // A page left for another (the game) is hidden with its backdrop: its
  // ticker would otherwise go on waking the client behind the world.
  QStackedWidget pages;
  auto* page = new QWidget;
  auto* background = new WelcomeScreenBackground(dataFolder(), page);
  auto* game = new QWidget;
  // The stack takes over the page, and the page is the parent of the background, so nothing here
  // is deleted by hand.
  pages.addWidget(page);
  pages.addWidget(game);
  pages.resize(640, 360);
  pages.show();
  QApplication::processEvents();
  ASSERT_TRUE(background->hasScene());
  EXPECT_TRUE(background->animating());
  pages.setCurrentWidget(game);
  QApplication::processEvents();
  EXPECT_FALSE(background->animating());
  pages.setCurrentWidget(page);
  QApplication::processEvents();
  EXPECT_TRUE(background->animating());
  // Stillness asked for holds over a showing.
  background->setAnimationsAllowed(false);
  pages.setCurrentWidget(game);
  pages.setCurrentWidget(page);
  QApplication::processEvents();
  // The page was hidden and shown again in between. Without the stored permission, that showing
  // would have started the scene as it did above.
  EXPECT_FALSE(background->animating());
}

TEST(WelcomeBackground, AnimationsOffStandsStillAndFailedLayersShowTheStill) {
  WelcomeScreenBackground background(dataFolder());
  ASSERT_TRUE(background.hasScene());
  background.setAnimationsAllowed(false);
  EXPECT_FALSE(background.animating());
  background.setAnimationsAllowed(true);
  // This background is never shown, yet it counts as animating: a hide puts the scene to rest, not
  // the lack of a first show.
  EXPECT_TRUE(background.animating());
  // Lets go of layers held from earlier loads; with them still at hand, the background with the
  // wrong folder could come up with a scene after all.
  TitleSceneAssets::forgetForTests();
  WelcomeScreenBackground broken("/nonexistent");
  EXPECT_FALSE(broken.hasScene());
  EXPECT_FALSE(broken.animating());
  broken.resize(640, 360);
  // Grabbing paints the widget without showing it.
  const QImage image = broken.grab().toImage();
  EXPECT_EQ(image.pixelColor(10, 10), QColor(0x0A, 0x08, 0x06));
}

TEST(TitleSceneAssets, CommittedLayersHaveTheirSizes) {
  std::string error;
  auto assets = TitleSceneAssets::loadFromImages(dataFolder() + "/assets/images", &error);
  ASSERT_TRUE(assets) << error;
  EXPECT_EQ(assets->sky.size(), QSize(1280, 720));
  // The same length at which the cloud shift starts over. A strip of another width would jump at
  // each wrap.
  EXPECT_EQ(assets->clouds.width(), 1280);
  EXPECT_EQ(assets->ridge.size(), QSize(1280, 560));
  EXPECT_EQ(assets->dragon.size(), QSize(118, 106));
  EXPECT_FALSE(assets->cinders.isNull());
}

// The settings store hands its deferred work to the callback, which queues it in frames until a
// test drains it. The store refers to prefs and, through the callback, to the queue, so it is
// declared last and destroyed first.
struct ControlsFixture : ::testing::Test {
  MemoryPreferences prefs;
  std::deque<std::function<void()>> frames;
  std::unique_ptr<GameUiSettings> settings;
  void SetUp() override {
    settings = std::make_unique<GameUiSettings>(prefs, [this](std::function<void()> t) { frames.push_back(t); });
  }
  void drain() {
    while (!frames.empty()) {
      // Copied and removed before it runs, because a task may queue more; the loop runs those too
      // and ends only when the queue is empty.
      auto t = frames.front();
      frames.pop_front();
      t();
    }
  }
};

TEST_F(ControlsFixture, ViewZoomStepperFollowsTheStore) {
  settings->setViewZoomPercent(25);
  drain();
  std::unique_ptr<StepperRow> zoom(makeViewZoomControl(*settings, false));
  // 25 is the lowest zoom, so there is nothing to decrease to. One press goes up by 5 to 30, the
  // second position, which the dots count from 0 as 1.
  EXPECT_FALSE(zoom->decreaseButton()->isEnabled());
  EXPECT_EQ(zoom->label()->text(), QStringLiteral("25% (0.75x)"));
  zoom->increaseButton()->click();
  drain();
  EXPECT_EQ(settings->viewZoomPercent(), 30);
  EXPECT_TRUE(zoom->decreaseButton()->isEnabled());
  EXPECT_EQ(zoom->dots()->spec().current, 1);
}

TEST_F(ControlsFixture, VolumeDragStoresOnceAtTheEnd) {
  settings->setMusicVolumePercent(50);
  drain();
  std::unique_ptr<AudioVolumeControl> music(makeMusicVolumeControl(*settings));
  EXPECT_EQ(music->slider()->objectName(), QStringLiteral("music_volume_slider"));
  // Read after the drain, so it holds what the store wrote for 50. The drags must leave it alone
  // while the live setting already follows them.
  const auto stored = prefs.getInt("audio_music_volume_v1");
  music->dragTo(55.4);
  music->dragTo(60);
  EXPECT_EQ(settings->musicVolumePercent(), 60);
  EXPECT_EQ(prefs.getInt("audio_music_volume_v1"), stored);
  music->endDrag(65);
  // The end of the drag writes straight away, with no drain in between.
  EXPECT_EQ(prefs.getInt("audio_music_volume_v1"), 65);
  settings->setMusicVolumePercent(0);
  drain();
  EXPECT_EQ(music->icon(), SpeakerIcon::muted);
  // Volume 0 shows the muted icon, but the mute flag is a separate setting and stays off.
  EXPECT_FALSE(settings->audioMuted());
}

// Where a press on the slider's track lands on a value, as the style maps it.
QPoint trackPointOf(QSlider* slider, int value) {
  // The style works out groove and handle from these options, so they have to describe the slider
  // as it stands now. Build the point anew for each press.
  QStyleOptionSlider option;
  option.initFrom(slider);
  option.orientation = slider->orientation();
  option.minimum = slider->minimum();
  option.maximum = slider->maximum();
  option.sliderPosition = slider->sliderPosition();
  option.sliderValue = slider->value();
  option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
  const QRect groove = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider);
  const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
  // The handle's centre can travel only the groove's width less its own. With a groove of 200 px,
  // a handle of 20 and the value 50 of 0 to 100, that is 10 + 90 = 100 px from the groove's left
  // edge.
  const int x =
      groove.x() + handle.width() / 2 +
      QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(), value, groove.width() - handle.width());
  return {x, groove.center().y()};
}

TEST_F(ControlsFixture, APressOnTheVolumeTrackPutsTheKnobThereInStepsOfFive) {
  settings->setMusicVolumePercent(50);
  drain();
  std::unique_ptr<AudioVolumeControl> music(makeMusicVolumeControl(*settings));
  music->resize(420, 48);
  music->show();
  QSlider* slider = music->slider();
  struct Case {
    int pressedAt;
    int stored;
  };
  // Presses land on the nearest multiple of 5: 97 is closer to 95 than to 100, and 64 goes up to
  // 65. Each press starts with the knob where the last one left it.
  for (const Case c : {Case{80, 80}, Case{21, 20}, Case{97, 95}, Case{0, 0}, Case{64, 65}}) {
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, trackPointOf(slider, c.pressedAt));
    drain();
    EXPECT_EQ(settings->musicVolumePercent(), c.stored) << "pressed at " << c.pressedAt;
    EXPECT_EQ(prefs.getInt("audio_music_volume_v1"), c.stored) << "stored once the press ends";
    EXPECT_EQ(music->valueText(), QString::number(c.stored) + QStringLiteral("%"));
  }
  // A drag lands on the steps too.
  music->dragTo(57.4);
  EXPECT_EQ(settings->musicVolumePercent(), 55);
  // The value given at the end decides, not the last one dragged to: 63 becomes 65 although the
  // knob stood at 55.
  music->endDrag(63);
  EXPECT_EQ(settings->musicVolumePercent(), 65);
}

TEST_F(ControlsFixture, MuteButtonToggles) {
  SoundMuteButton button(*settings);
  EXPECT_EQ(button.toolTip(), QStringLiteral("Mute sound"));
  button.click();
  drain();
  EXPECT_TRUE(settings->audioMuted());
  // The tooltip names what a press will do, the accessible name the state the sound is in, so
  // after muting they read differently.
  EXPECT_EQ(button.toolTip(), QStringLiteral("Unmute sound"));
  EXPECT_EQ(button.accessibleName(), QStringLiteral("Sound off"));
}

TEST_F(ShellFixture, LanguageControlsShowTheDeviceRowAndChoose) {
  LanguageButton button(shell->locale());
  std::unique_ptr<QMenu> menu(button.buildMenu());
  ASSERT_EQ(menu->actions().size(), 17);
  // No language has been stored yet, so the device row at the top is the one checked.
  EXPECT_TRUE(menu->actions()[0]->isChecked());
  menu->actions()[8]->trigger();  // Deutsch
  EXPECT_EQ(shell->locale().language().code, "de");
  EXPECT_EQ(prefs->getString(GameLocale::kPreferenceKey), "de");
  LanguagePicker picker(shell->locale());
  EXPECT_EQ(picker.currentData().toString(), QStringLiteral("de"));
  // Both sides are rendered in the language now chosen, German, while the name in it stays that of
  // the device's language.
  EXPECT_EQ(
      picker.itemText(0),
      L10n::trf(QStringLiteral("Device language ({name})"),
                {{QStringLiteral("name"), QString::fromUtf8(shell->locale().deviceLanguage().nativeName.data())}}));
  // The signal is sent by hand because a QComboBox emits it for a user's choice, not when code
  // sets the index.
  Q_EMIT picker.activated(0);
  // Going back to the device's language removes the stored key; it does not write the device's
  // code in its place.
  EXPECT_FALSE(prefs->containsKey(GameLocale::kPreferenceKey));
}

}  // namespace
}  // namespace quill::client

int main(int argc, char** argv) {
  // Must exist before any widget or font. It also takes Qt's own options out of the arguments
  // before GoogleTest reads them.
  QApplication app(argc, argv);
  // Done once here so that tests without ShellFixture have the bundled fonts as well.
  quill::client::theme::registerBundledFonts(QString::fromStdString(quill::client::dataFolder()));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
