/*
 * Drives the character screens through real Qt widgets: signing in, listing, creating, deleting
 * and playing characters, and choosing a town or a cluster. A test either builds one page or
 * dialog by itself with stub services, or starts a whole client with CharacterProgram and walks
 * from the welcome screen to the page it needs. Widgets are found by object name and driven by
 * clicks, keys or direct calls; results are read from the page's state, the labels and, for
 * colours and frames, grabbed pixels. Work that finishes later is polled with waitForWithDeletes
 * before anything is checked. The QApplication made in main is shared by the tests, and so are its
 * theme, clipboard and focus.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "app/app_shell.h"
#include "client/core/secure_storage.h"
#include "client/ui/theme.h"
#include "client/ui/ui_text.h"
#include "components/game/world/boot_backdrop.h"
#include "components/game/world/game_view.h"
#include "components/game/bridge/solo_world.h"
#include "components/ui/characters/account_pages.h"
#include "components/ui/characters/appearance_color_picker.h"
#include "components/ui/characters/character_select_page.h"
#include "components/ui/characters/create_form_rows.h"
#include "components/ui/characters/layered_character_preview.h"
#include "components/ui/characters/leaderboard_view.h"
#include "components/ui/characters/residency_picker.h"
#include "components/ui/title_scene/welcome_background.h"
#include "components/ui/welcome/welcome_page.h"
#include "engine/cache/images.h"
#include "engine/game/quarry.h"
#include "engine/qt/qt_engine_services.h"
#include "save/hotbar_local_store.h"
#include "save/save_repository.h"
#include "sim/items/hotbar_authority.h"
#include "sim/progression/progress_curves.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/monster_world_save.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;
using testsupport::waitForWithDeletes;

// One run of the program over stores that outlive it, as files do.
struct CharacterProgram {
  // The root view is made by the shell, so the shell has to outlive it; the member order and the
  // destructor both keep to that.
  std::unique_ptr<ClientShell> shell;
  std::unique_ptr<RootView> root;

  // Preferences and keys are the two files placed in `folder`, while the game data comes from
  // dataFolder(). Two programs built one after the other on the same folder therefore open the
  // same files, which is how a test plays a restart.
  CharacterProgram(const QString& folder) {
    shell = std::make_unique<ClientShell>(
        ShellOptions{.dataFolder = dataFolder(),
                     .preferences = std::make_unique<QSettingsPreferences>((folder + "/quillmoor.ini").toStdString()),
                     .secureStorage = std::make_unique<FileSecureStorage>((folder + "/keys.json").toStdString())});
    shell->start();
    root = shell->makeRootView();
    root->resize(1280, 720);
    root->show();
  }
  // The view goes first, while the shell it was made from still stands.
  ~CharacterProgram() {
    root.reset();
    shell.reset();
  }

  // Gets from the welcome screen to the solo character list and returns the page once its list has
  // loaded. The result is null when no page turned up before the wait gave up, so callers assert
  // on it before use.
  CharacterSelectPage* openSolo() {
    root->findChild<UiButton*>(QStringLiteral("welcome-solo-button"))->click();
    CharacterSelectPage* page = nullptr;
    // The page is looked up afresh on each poll, since the click need not have built it yet.
    // Waiting for loadingList() to clear as well lets callers read saves() straight away.
    waitForWithDeletes([&] {
      page = root->findChild<CharacterSelectPage*>(QStringLiteral("character-select-page"));
      return page != nullptr && !page->state().loadingList();
    });
    return page;
  }
};

// With the game's theme the sign-in page's "Remember login" box shows
// whether it is ticked or not: a player has to see there is a choice.
TEST(CharacterPages, TheRememberLoginBoxShowsTickedOrNot) {
  auto& app = *qobject_cast<QApplication*>(QCoreApplication::instance());
  // Font, palette and style sheet belong to the whole process, so the theme applied below would
  // leak into later tests. The members copy the current values when `restore` is built, and the
  // destructor puts them back even if an ASSERT leaves the test early.
  struct Restore {
    QFont font = QApplication::font();
    QPalette palette = QApplication::palette();
    QString sheet = qApp->styleSheet();
    ~Restore() {
      qApp->setStyleSheet(sheet);
      QApplication::setPalette(palette);
      QApplication::setFont(font);
    }
  } restore;
  theme::applyTheme(app);
  // The services are left empty: nothing here signs in, the page is only drawn.
  MultiplayerAuthPage page(AuthPageServices{}, [] {}, [] {});
  page.resize(1280, 720);
  page.show();
  auto* box = page.findChild<QCheckBox*>(QStringLiteral("remember-login"));
  ASSERT_NE(box, nullptr);
  // The spread of brightness over the box's indicator as drawn on the page:
  // a box lost against the page has next to none.
  const auto spread = [&] {
    // Lets the repaint caused by a changed tick happen before the page is grabbed.
    QApplication::processEvents();
    const QImage shot = page.grab().toImage();
    QStyleOptionButton option;
    // initFrom copies the box's rectangle and state into the option, from which the style works
    // out where the indicator lies.
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    // The style answers in the box's own coordinates, but the grab is of the page, so the corner
    // is mapped up. The result is used directly as image pixels, which presumes one image pixel
    // for each widget unit.
    const QRect onPage(box->mapTo(&page, indicator.topLeft()), indicator.size());
    // Starting from the opposite ends makes the first pixel set both bounds. An empty indicator
    // rectangle would leave 0 - 255 = -255, which fails the threshold instead of passing
    // unnoticed.
    int low = 255;
    int high = 0;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence the
    // inclusive comparisons.
    for (int y = onPage.top(); y <= onPage.bottom(); ++y) {
      for (int x = onPage.left(); x <= onPage.right(); ++x) {
        const int grey = qGray(shot.pixel(x, y));
        low = std::min(low, grey);
        high = std::max(high, grey);
      }
    }
    return high - low;
  };
  // Both states are measured, since a box may show well when ticked and still vanish when empty,
  // or the other way round.
  for (const bool ticked : {false, true}) {
    SCOPED_TRACE(ticked);
    box->setChecked(ticked);
    EXPECT_EQ(box->isChecked(), ticked);
    EXPECT_GE(spread(), 60) << "the remember box is lost against the page";
  }
}

// The residency page fades in as it comes up, and a town name too long for
// its card is cut with an ellipsis rather than widening the card.
TEST(ResidencyPage, ItFadesInAndCutsALongTownName) {
  ResidencyPickerPage page([](std::optional<std::string>) {});
  page.resize(900, 600);
  page.show();
  // The fade is a graphics effect set on the page itself. The page drops it when the fade ends, so
  // `fade` must not be used after the wait below.
  auto* fade = qobject_cast<QGraphicsOpacityEffect*>(page.graphicsEffect());
  ASSERT_NE(fade, nullptr) << "the page comes up fading in";
  // Read straight after show(), before the event loop has been given the time to run the fade to
  // its end.
  EXPECT_LT(fade->opacity(), 1.0);
  EXPECT_TRUE(waitForWithDeletes([&] { return page.graphicsEffect() == nullptr; })) << "and ends fully shown";
  ElidedLabel* title = nullptr;
  // Any card will do for this check; with several matches the last one found is kept.
  for (ElidedLabel* label : page.findChildren<ElidedLabel*>()) {
    if (label->objectName().startsWith(QStringLiteral("residency-title-"))) title = label;
  }
  ASSERT_NE(title, nullptr) << "each card's town name is a label that cuts itself short";
  const QString whole = title->text();
  ASSERT_FALSE(whole.isEmpty());
  EXPECT_EQ(title->shownText(), whole) << "at the card's width the name is whole";
  // text() keeps the whole name while shownText() gives what fits, so the cut is read from
  // shownText() after the label has been given more text and less room.
  title->setText(whole + QStringLiteral(" of the Endless Northern Marches"));
  title->setFixedWidth(90);
  // 0x2026 is the single ellipsis character, not three full stops.
  EXPECT_TRUE(title->shownText().endsWith(QChar(0x2026))) << title->shownText().toStdString();
  // A minimum width of 0 lets a layout squeeze the label; a minimum that followed the text would
  // push the card wider instead.
  EXPECT_EQ(title->minimumSizeHint().width(), 0) << "a long name asks for no width of its own";
}

// Runs two programs in turn over one folder. The first creates a character, takes a step and
// leaves; it is destroyed at the end of the inner block, and the second must then find the same
// name, tile and look with nothing carried over in memory but the two coordinates.
TEST(CharacterPages, ACreatedCharacterIsPlayedLeftAndFoundAgainAfterARestart) {
  QTemporaryDir folder;
  // Declared outside the block so that the tile noted by the first program can be compared with
  // what the second one loads.
  std::int64_t leftAtX = 0;
  std::int64_t leftAtY = 0;
  {
    CharacterProgram program(folder.path());
    CharacterSelectPage* page = program.openSolo();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->state().saves().empty());
    // The streamed message is evaluated only when the expectation fails, which is when there is an
    // error to dereference.
    EXPECT_FALSE(page->state().listError()) << *page->state().listError();
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("character-worlds-button")), nullptr)
        << "solo play has no world to change";

    page->createCharacter();
    CreateCharacterDialog* dialog = nullptr;
    ASSERT_TRUE(waitForWithDeletes([&] {
      return (dialog = program.root->findChild<CreateCharacterDialog*>(QStringLiteral("create-character-dialog"))) !=
             nullptr;
    }));
    // Typing keeps the name within the rules.
    dialog->nameField()->setText(QString());
    // The text goes in one character at a time with textEdited sent after each, so that the
    // field's cleaning works on every step of the name as it does for a player, and not once on
    // the finished string.
    for (const QChar c : QStringLiteral("mira  vale9")) {
      dialog->nameField()->setFocus();
      dialog->nameField()->insert(QString(c));
      Q_EMIT dialog->nameField()->textEdited(dialog->nameField()->text());
    }
    // From "mira  vale9" the second space and the digit are dropped and each word gets its
    // capital.
    EXPECT_EQ(dialog->nameField()->text(), QStringLiteral("Mira Vale"));
    dialog->submit();
    // The new character chooses where it lives: Waset, in Kemet.
    ResidencyPickerPage* picker = nullptr;
    ASSERT_TRUE(waitForWithDeletes([&] {
      return (picker = program.root->findChild<ResidencyPickerPage*>(QStringLiteral("residency-picker"))) != nullptr;
    }));
    // The town at index 1 puts the hero on floor 200 at tile (100, 100), which is checked once the
    // game has booted.
    picker->select(1);
    picker->confirm();

    GameView* game = nullptr;
    ASSERT_TRUE(waitForWithDeletes([&] {
      game = program.root->findChild<GameView*>(QStringLiteral("game-view"));
      // A failed boot ends the wait too, so the assertion after it can print the boot text at once
      // instead of running into the timeout.
      return game != nullptr && (game->booted() || game->bootFailed());
    }));
    ASSERT_TRUE(game->booted()) << game->bootText().toStdString();
    SoloWorld* solo = game->soloWorld();
    // The actor belongs to the solo world, so this pointer is good only while the game view
    // exists. It is read live: its tile after the move is the new one.
    const sim::HeadlessActor* hero = solo->hero();
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->name, "Mira Vale");
    EXPECT_EQ(hero->floorId, 200);
    EXPECT_EQ(hero->tileX(), 100);
    EXPECT_EQ(hero->tileY(), 100);
    // Asks for a step of one tile in x, so that a save holding just the spawn tile could be told
    // from one holding where the hero was left.
    const auto events =
        solo->submit(sim::MoveStartIntent{kLocalActorId, hero->floorId, hero->tileX(), hero->tileY(), 1, 0, 0, 1});
    ASSERT_FALSE(events.empty());
    // The tile is taken from the actor rather than worked out from the step, so the test does not
    // depend on when the move takes effect.
    leftAtX = hero->tileX();
    leftAtY = hero->tileY();
    program.root->findChild<QPushButton*>(QStringLiteral("game-leave-button"))->click();
    // Leaving saves the character and reloads the list. Both the view's end and the finished list
    // are awaited, or the saves read next could still be those from before the game.
    ASSERT_TRUE(waitForWithDeletes([&] {
      return program.root->findChild<GameView*>(QStringLiteral("game-view")) == nullptr && !page->state().loadingList();
    }));
    ASSERT_EQ(page->state().saves().size(), 1u);
    EXPECT_EQ(page->state().saves()[0].world.gridX, leftAtX);
  }
  // The key file and the store hold no readable name.
  QFile ini(folder.path() + "/quillmoor.ini");
  // The first program has gone with its block by now, so the file is read as it was left behind.
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  EXPECT_FALSE(ini.readAll().contains("Mira"));

  CharacterProgram again(folder.path());
  CharacterSelectPage* page = again.openSolo();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->state().saves().size(), 1u);
  // A reference into the page's own list, usable as long as that list is not reloaded. It is last
  // read before the tap that starts the game.
  const CharacterSave& save = page->state().saves()[0];
  EXPECT_EQ(save.name, "Mira Vale");
  EXPECT_EQ(save.world.gridX, leftAtX);
  EXPECT_EQ(save.world.gridY, leftAtY);
  auto* card = page->findChild<QLabel*>(QStringLiteral("character-card-name"));
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->text(), QStringLiteral("Mira Vale"));
  // A card added to a page already shown is shown with it.
  EXPECT_TRUE(card->isVisibleTo(page));
  // The card draws the character, still, in its saved look.
  auto* figure = page->findChild<LayeredCharacterPreview*>(QStringLiteral("character-card-preview"));
  ASSERT_NE(figure, nullptr);
  EXPECT_TRUE(figure->isVisible());
  // The preview's layers arrive asynchronously, so readiness is polled for.
  EXPECT_TRUE(waitForWithDeletes([&] { return figure->state().ready(); }));
  EXPECT_FALSE(figure->playing());
  EXPECT_EQ(figure->state().fields().appearance, save.appearance);
  // It stands at the bottom centre of a 56 by 64 box.
  QWidget* box = figure->parentWidget();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->objectName(), QStringLiteral("character-card-figure-box"));
  EXPECT_EQ(box->size(), QSize(56, 64));
  // The figure is a child of the box, so its geometry() and the box's rect() are in the same
  // coordinates and can be compared directly.
  EXPECT_EQ(figure->geometry().bottom(), box->rect().bottom());
  // One pixel is allowed because a figure and a box of unlike parity cannot share an exact centre
  // in whole pixels.
  EXPECT_LE(std::abs(figure->geometry().center().x() - box->rect().center().x()), 1);

  // The bin says what it does.
  auto* bin = page->findChild<QToolButton*>(QStringLiteral("character-card-delete"));
  ASSERT_NE(bin, nullptr);
  EXPECT_EQ(bin->toolTip(), QStringLiteral("Delete"));
  // A tap on the card beside its buttons enters, as "Enter" does, and puts
  // the hero where it was left.
  const QPointF at(card->width() / 2.0, card->height() / 2.0);
  // The press is sent to the name label. Qt hands a mouse event that a widget does not accept on
  // to its parent, which is how a tap on the label can reach the card behind it.
  QMouseEvent down(QEvent::MouseButtonPress, at, card->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(card, &down);
  // The buttons argument holds what is still down after the event: the left button for the press,
  // none for the release.
  QMouseEvent up(QEvent::MouseButtonRelease, at, card->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(card, &up);
  GameView* game = nullptr;
  ASSERT_TRUE(waitForWithDeletes([&] {
    game = again.root->findChild<GameView*>(QStringLiteral("game-view"));
    return game != nullptr && (game->booted() || game->bootFailed());
  }));
  ASSERT_TRUE(game->booted());
  // The new world puts the hero on the saved tile, not on the town's spawn tile.
  EXPECT_EQ(game->soloWorld()->hero()->tileX(), leftAtX);
  EXPECT_EQ(game->soloWorld()->hero()->tileY(), leftAtY);
}

// What the player gives the name field through the keyboard: typed keys, a
// character committed by an input method (how an emoji picker delivers),
// or a paste.
// The rules under the name field, or why the last thing typed was not taken.
UiText* hintOf(const CreateCharacterDialog& dialog) {
  // UiText has no meta-object of its own, so the type does not narrow this search; the object name
  // is what picks out the right label.
  return dialog.findChild<UiText*>(QStringLiteral("create-name-hint"));
}

// Delivers `text` by the way named in `how`: "keys" for one key event, "input method" for a
// commit, and any other word for a paste. Pasting overwrites the clipboard, which the tests share.
void typeIntoName(QLineEdit* field, const QString& text, const char* how) {
  field->setFocus();
  if (std::string_view(how) == "keys") {
    // The whole text travels in one key event without a key code of its own. U+1F600 takes two
    // UTF-16 units, and sent one by one they would reach the field as two halves.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(field, &press);
  } else if (std::string_view(how) == "input method") {
    // A commit without preceding composition text, so the field receives the string in one go.
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(field, &commit);
  } else {
    QApplication::clipboard()->setText(text);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
  }
}

// Each row starts a fresh dialog, types `before`, delivers `typed` and checks both the text left
// in the field and the line under it. Refused input must leave the name alone and give its reason,
// while accepted input must leave the rules standing there.
TEST(CharacterPages, TheNameFieldSaysWhyWhatWasTypedWasNotTaken) {
  // `how` is passed on to typeIntoName; `after` is the field's text and `said` the hint once the
  // input has been handled.
  struct Case {
    const char* before;
    QString typed;
    const char* how;
    const char* after;
    const char* said;
  };
  const char* const kRules = "1–3 words, 3+ letters each, max 16 characters";
  // The long paste shows the cut: "Mira" and the 15 pasted characters make 19, the last three go,
  // and "Mira Valentinaxy" is exactly 16. What fits is kept, but the hint still names the limit
  // because something was lost.
  const Case cases[] = {
      {"Mira", QStringLiteral("\U0001F600"), "keys", "Mira", "Letters only. No numbers or symbols."},
      {"Mira", QStringLiteral("\u2764\uFE0F"), "input method", "Mira", "Letters only. No numbers or symbols."},
      {"Mira", QStringLiteral("7"), "keys", "Mira", "Letters only. No numbers or symbols."},
      {"Abcdefghijklmnop", QStringLiteral("q"), "keys", "Abcdefghijklmnop", "Name must be at most 16 characters."},
      {"Mira", QStringLiteral(" valentinaxyzwq"), "paste", "Mira Valentinaxy", "Name must be at most 16 characters."},
      {"Mira", QStringLiteral(" vale"), "paste", "Mira Vale", kRules},
      {"Mi", QStringLiteral("r"), "keys", "Mir", kRules},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString() + " by " + c.how);
    // A new dialog for each case keeps one case's refusal from standing under the next one's
    // field.
    CreateCharacterDialog dialog(false, nullptr);
    dialog.show();
    QLineEdit* field = dialog.nameField();
    QTest::keyClicks(field, QString::fromUtf8(c.before));
    // Asserted so that a start that already went wrong is not mistaken for a fault in how `typed`
    // was handled.
    ASSERT_EQ(field->text(), QString::fromUtf8(c.before));
    EXPECT_EQ(hintOf(dialog)->source(), QString::fromUtf8(kRules));
    typeIntoName(field, c.typed, c.how);
    EXPECT_EQ(field->text(), QString::fromUtf8(c.after));
    EXPECT_EQ(hintOf(dialog)->source(), QString::fromUtf8(c.said));
  }
}

// The refusal describes the last thing typed and must not linger: one accepted letter brings the
// rules back, and the refused emoji leaves no trace in the name.
TEST(CharacterPages, ARefusedKeyIsForgivenOnceTheNextOneIsTaken) {
  CreateCharacterDialog dialog(false, nullptr);
  dialog.show();
  QLineEdit* field = dialog.nameField();
  QTest::keyClicks(field, QStringLiteral("Mira"));
  typeIntoName(field, QStringLiteral("\U0001F600"), "keys");
  ASSERT_EQ(hintOf(dialog)->text(), QStringLiteral("Letters only. No numbers or symbols."));
  QTest::keyClicks(field, QStringLiteral("n"));
  EXPECT_EQ(field->text(), QStringLiteral("Miran"));
  EXPECT_EQ(hintOf(dialog)->source(), QStringLiteral("1–3 words, 3+ letters each, max 16 characters"));
}

// The colour dialog a row has open (shown, not yet closed), or null.
AppearanceColorDialog* openColorDialogOf(QWidget* row) {
  // A dismissed dialog may still be among the row's children until it is deleted, so finding one
  // by name is not enough; only a visible one counts as open.
  for (auto* dialog : row->findChildren<AppearanceColorDialog*>(QStringLiteral("appearance-color-dialog"))) {
    if (dialog->isVisible()) return dialog;
  }
  return nullptr;
}

TEST(CharacterPages, TheCreateDialogKeepsItsButtonsOnA720PixelWindow) {
  QWidget window;
  window.resize(1280, 720);
  window.show();
  // The flag asks for the solo form, which has the rates and the difficulty on top of what the
  // multiplayer form shows. That makes it the taller one, and the harder to fit.
  CreateCharacterDialog dialog(true, nullptr, &window);
  dialog.show();
  QApplication::processEvents();
  // The dialog may take 92 % of the window's height; in whole numbers 720 * 92 / 100 is 662.
  EXPECT_LE(dialog.height(), 720 * 92 / 100);
  auto* create = dialog.findChild<QPushButton*>(QStringLiteral("create-submit"));
  ASSERT_NE(create, nullptr);
  EXPECT_TRUE(create->isVisible());
  // isVisible() says nothing about being cut off at the edge, so the button's rectangle is mapped
  // into the dialog and must lie wholly inside it.
  EXPECT_TRUE(dialog.rect().contains(QRect(create->mapTo(&dialog, QPoint(0, 0)), create->size())));
  // Each colour region has its row; a tap on one opens its dialog, which
  // starts at pure red for a region without a colour and applies it.
  for (const char* region : {"hair", "eyes", "skin", "robe", "decal", "shoes"}) {
    EXPECT_NE(dialog.findChild<AppearanceColorPickerRow*>(QStringLiteral("create-color-") + QString::fromUtf8(region)),
              nullptr)
        << region;
  }
  auto* hair = dialog.findChild<AppearanceColorPickerRow*>(QStringLiteral("create-color-hair"));
  ASSERT_NE(hair, nullptr);
  // The click returns with the colour dialog still open, so the dialog does not hold the caller in
  // a loop of its own and the test can go on to work it.
  QTest::mouseClick(hair, Qt::LeftButton, {}, hair->rect().center());
  ASSERT_NE(openColorDialogOf(hair), nullptr);
  auto* apply = openColorDialogOf(hair)->findChild<QPushButton*>(QStringLiteral("outfit-hsv-apply"));
  ASSERT_NE(apply, nullptr);
  // Applied without touching a slider, so what ends up in the state is the starting colour itself.
  apply->click();
  EXPECT_EQ(dialog.state().appearance().hairColor, std::optional<std::int64_t>(0xFF0000));
}
// A refusal of the form lies over the whole dialog on 80 % black: a press
// beside its card reaches nothing under it, and "OK" gives back the form as
// it was.
TEST(CharacterPages, TheCreateDialogsRefusalCoversTheFormUntilOk) {
  QWidget window;
  window.resize(1280, 720);
  window.show();
  CreateCharacterDialog dialog(true, nullptr, &window);
  dialog.show();
  QApplication::processEvents();
  // The layer is there from the start and merely hidden, so its pointer serves for the whole test.
  auto* layer = dialog.findChild<QWidget*>(QStringLiteral("create-error-layer"));
  ASSERT_NE(layer, nullptr);
  EXPECT_FALSE(layer->isVisible());
  // Two letters are one short of the minimum for a word, which gives the refusal a known text.
  QTest::keyClicks(dialog.nameField(), QStringLiteral("Al"));
  dialog.findChild<QPushButton*>(QStringLiteral("create-submit"))->click();
  QApplication::processEvents();
  ASSERT_TRUE(layer->isVisible());
  // The layer's geometry is in the dialog's coordinates, so being equal to the dialog's rect()
  // means that it covers the dialog edge to edge.
  EXPECT_EQ(layer->geometry(), dialog.rect());
  auto* card = dialog.findChild<QWidget*>(QStringLiteral("create-error-card"));
  ASSERT_NE(card, nullptr);
  EXPECT_LE(card->width(), 420);
  // The card's centre is mapped through its parents to the dialog, since its own geometry is
  // relative to whatever holds it.
  const QPoint cardCentre = card->mapTo(&dialog, card->rect().center());
  EXPECT_LE(std::abs(cardCentre.x() - dialog.width() / 2), 2);
  EXPECT_LE(std::abs(cardCentre.y() - dialog.height() / 2), 2);
  auto* popup = dialog.findChild<QLabel*>(QStringLiteral("create-error-popup"));
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->text(), QStringLiteral("Invalid name\nEach word needs at least 3 letters."));
  // Over the dialog's own 0x1F1814 the layer leaves a fifth of it.
  const QImage shot = dialog.grab().toImage();
  // The corner is well away from the centred card, so the pixel shows the layer over the plain
  // background.
  const QColor corner = shot.pixelColor(4, 4);
  // 0x1F is 31, and a fifth of it is 6 in whole numbers; for green 0x18 is 24, which gives 4. A
  // step or two is left for rounding in the blend.
  EXPECT_LE(std::abs(corner.red() - 0x1F / 5), 2) << corner.name().toStdString();
  EXPECT_LE(std::abs(corner.green() - 0x18 / 5), 2) << corner.name().toStdString();
  // The name field lies under the layer: a press there reaches the layer only.
  QLineEdit* name = dialog.nameField();
  const QPoint at = name->mapTo(&dialog, name->rect().center());
  // The point has to lie beside the card, or the press would test the card and not the layer.
  ASSERT_FALSE(card->geometry().contains(at));
  // This line is what proves that the layer shields the field: the simulated click below goes
  // straight to the widget it is given, without asking which one lies on top.
  EXPECT_EQ(dialog.childAt(at), layer);
  QTest::mouseClick(layer, Qt::LeftButton, {}, layer->mapFrom(&dialog, at));
  EXPECT_FALSE(name->hasFocus());
  dialog.findChild<QPushButton*>(QStringLiteral("create-error-ok"))->click();
  QApplication::processEvents();
  EXPECT_FALSE(layer->isVisible());
  EXPECT_EQ(dialog.nameField()->text(), QStringLiteral("Al"));
  EXPECT_TRUE(dialog.isVisible());
  // Enter in the name field refuses the same way and the refusal stays up;
  // a second Enter is a press of "OK".
  dialog.activateWindow();
  dialog.nameField()->setFocus();
  QTest::keyClick(dialog.nameField(), Qt::Key_Return);
  QApplication::processEvents();
  // One press of Enter must only open the refusal. If the same key also reached the "OK" button
  // that takes the focus, the refusal would be gone before it was seen.
  EXPECT_TRUE(layer->isVisible());
  QWidget* focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused->objectName(), QStringLiteral("create-error-ok"));
  QTest::keyClick(focused, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_FALSE(layer->isVisible());
  EXPECT_TRUE(dialog.isVisible());
}
// The colour rows' labels are capitals of the interface face, and each of
// them stands as high as the others: none ("TROUSERS", "SHIRT") reads as if
// one letter were set larger.
TEST(CharacterPages, TheColourRowsLabelsSetEveryCapitalAtOneHeight) {
  // The bundled faces are registered first so that the labels and the letters drawn here use them
  // and not a substitute from the system.
  theme::registerBundledFonts(QString::fromStdString(dataFolder()));
  QWidget window;
  window.resize(1280, 720);
  window.show();
  CreateCharacterDialog dialog(true, nullptr, &window);
  dialog.show();
  QApplication::processEvents();
  // The first row of a letter's ink, drawn alone in the label's font.
  const auto inkTop = [](const QFont& font, QChar letter) {
    // The image is far larger than an 11-pixel letter, so no part of one is cut off.
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      painter.setFont(font);
      painter.setPen(Qt::black);
      // The y given to drawText is the baseline. With it fixed at 36, a taller letter starts in a
      // higher row and so gives a smaller result.
      painter.drawText(8, 36, QString(letter));
    }
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        // The cut at half brightness skips the faint grey that smoothing leaves above a letter's
        // real edge.
        if (qGray(image.pixel(x, y)) < 128) return y;
      }
    }
    return -1;
  };
  for (const char* region : {"hair", "eyes", "skin", "robe", "decal", "shoes"}) {
    SCOPED_TRACE(region);
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("create-color-label-") + QString::fromUtf8(region));
    ASSERT_NE(label, nullptr);
    const QFont font = label->font();
    EXPECT_EQ(font.families(), theme::interfaceFamilies());
    EXPECT_EQ(font.pixelSize(), 11);
    EXPECT_EQ(font.weight(), QFont::Bold);
    const QString text = label->text();
    // The comparison with its own upper case makes sure that the label holds no small letters,
    // whose tops would differ for good reason.
    ASSERT_EQ(text, text.toUpper());
    // The capitals whose tops are flat; round ones rise a little past them by design.
    std::map<int, QString> tops;
    for (const QChar letter : text) {
      if (QStringLiteral("BDEFHIKLMNPRTUVWXYZ").contains(letter)) tops[inkTop(font, letter)] += letter;
    }
    EXPECT_EQ(tops.size(), 1u) << text.toStdString() << ": " << tops.size() << " heights";
  }
}

// The room code field of the solo page hints in the interface face and
// draws a typed code in the face of figures, back to the first once cleared.
TEST(CharacterPages, TheRoomCodeFieldHintsInTheInterfaceFaceAndDrawsACodeInTheFiguresFace) {
  CharacterSelectPageServices services;
  // The list request is never answered: the join field does not need any saves to be drawn and
  // typed into.
  services.state.list = [](auto) {};
  services.state.joinCoop = [](const CharacterSave&, const std::string&, auto) {};
  CharacterSelectPage page(CharacterSelectMode::solo, std::move(services));
  page.resize(1280, 720);
  page.show();
  QApplication::processEvents();
  auto* code = page.findChild<QLineEdit*>(QStringLiteral("coop-join-code"));
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->placeholderText().toStdString(), "Room code");
  EXPECT_EQ(code->font().families(), theme::interfaceFamilies());
  QTest::keyClicks(code, QStringLiteral("ab12"));
  // The families form a list of fallbacks, of which the first is the face meant to be used.
  EXPECT_EQ(code->font().families().value(0), QString::fromLatin1(theme::kFiguresFamily));
  EXPECT_EQ(code->font().pixelSize(), 16);
  // clear() changes the text without counting as an edit by the user, so the face has to follow
  // any change of the text, not just typing.
  code->clear();
  EXPECT_EQ(code->font().families(), theme::interfaceFamilies());
  EXPECT_EQ(code->font().pixelSize(), 16);
}

TEST(CharacterPages, TheCreateFormRunsNameAppearanceSexColoursCountsTheNameAndMarksTheChosenColour) {
  QWidget window;
  // Taller than the window of the size test, so that the whole form has room and its parts can be
  // compared by their place.
  window.resize(1280, 1000);
  window.show();
  CreateCharacterDialog dialog(false, nullptr, &window);
  dialog.show();
  QApplication::processEvents();
  // Gives the height at which a text stands in the dialog. A missing text is reported and returns
  // -1, so the test carries on and shows the other places as well.
  const auto textAt = [&](const QString& source) -> int {
    // UiText has no meta-object of its own: every label is found, and only
    // the interface texts among them are read.
    for (auto* label : dialog.findChildren<QLabel*>()) {
      const auto* text = dynamic_cast<const UiText*>(label);
      if (text != nullptr && text->source() == source) return text->mapTo(&dialog, QPoint(0, 0)).y();
    }
    ADD_FAILURE() << source.toStdString() << " is not on the form";
    return -1;
  };
  // Heights are mapped to the dialog because the parts sit in different containers, whose own y
  // values cannot be compared.
  const auto at = [&](const QWidget* w) { return w->mapTo(&dialog, QPoint(0, 0)).y(); };
  const int name = at(dialog.nameField());
  const int appearance = textAt(QStringLiteral("APPEARANCE"));
  const int preview = at(dialog.preview());
  const int sex = textAt(QStringLiteral("SEX"));
  const int colours = textAt(QStringLiteral("COLORS"));
  // The shoes are the last of the colour rows, so this one stands for the end of the group.
  const int shoes = at(dialog.findChild<QWidget*>(QStringLiteral("create-color-shoes")));
  const int later =
      textAt(QStringLiteral("You can change these colors later in the Appearance tab of the Character panel."));
  const int weapon = textAt(QStringLiteral("STARTING WEAPON"));
  EXPECT_LT(name, appearance);
  EXPECT_LT(appearance, preview);
  EXPECT_LT(preview, sex);
  EXPECT_LT(sex, colours);
  EXPECT_LT(shoes, later);
  EXPECT_LT(later, weapon);

  auto* counter = dialog.findChild<QLabel*>(QStringLiteral("create-name-counter"));
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter->text(), QStringLiteral("0/16"));
  QTest::keyClicks(dialog.nameField(), QStringLiteral("mira vale"));
  // The space counts: four letters, a space and four letters make 9.
  EXPECT_EQ(counter->text(), QStringLiteral("9/16"));

  // A colour row reads "Original" beside an unframed swatch until a colour
  // is chosen in its dialog: a palette swatch taken and applied is the
  // region's colour, read as hue, saturation and value beside a white-framed
  // swatch; a dismissed dialog changes nothing; "Use original" clears it.
  auto* hair = dialog.findChild<AppearanceColorPickerRow*>(QStringLiteral("create-color-hair"));
  auto* eyes = dialog.findChild<AppearanceColorPickerRow*>(QStringLiteral("create-color-eyes"));
  ASSERT_NE(hair, nullptr);
  ASSERT_NE(eyes, nullptr);
  // Builds the value label's name from the row's: "create-color-hair" loses its prefix, and "hair"
  // gives "create-color-value-hair".
  const auto shownValue = [](AppearanceColorPickerRow* row) {
    return row->findChild<QLabel*>(QStringLiteral("create-color-value-") +
                                   row->objectName().mid(QStringLiteral("create-color-").size()))
        ->text();
  };
  EXPECT_EQ(shownValue(hair), QStringLiteral("Original"));
  EXPECT_FALSE(hair->swatch()->highlighted());
  EXPECT_FALSE(hair->swatch()->color().has_value());
  // Clicks near the row's right end, 14 pixels in, and returns the dialog that opens. Being a
  // lambda with a result it cannot use ASSERT, so it reports a missing dialog and returns null for
  // the caller to assert on.
  const auto open = [&](AppearanceColorPickerRow* row) -> AppearanceColorDialog* {
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 14, row->height() / 2));
    AppearanceColorDialog* opened = openColorDialogOf(row);
    EXPECT_NE(opened, nullptr) << row->objectName().toStdString();
    if (opened != nullptr) QApplication::processEvents();
    return opened;
  };
  // Reads the palette as pairs of colour and whether it is lit. The swatches are found by a name
  // pattern and come in the order in which they were added.
  const auto presetsOf = [](AppearanceColorDialog* dialogOf) {
    std::vector<std::pair<std::int64_t, bool>> out;
    for (auto* swatch : dialogOf->findChildren<AppearanceColorSwatch*>(
             QRegularExpression(QStringLiteral("^appearance-preset-")))) {
      // A preset's name ends in its colour as a decimal number, so 0x4A2F1B is found as
      // "appearance-preset-4861723".
      EXPECT_EQ(swatch->objectName(), QStringLiteral("appearance-preset-") + QString::number(*swatch->color()));
      out.emplace_back(*swatch->color(), swatch->highlighted());
    }
    return out;
  };
  AppearanceColorDialog* picker = open(hair);
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->findChild<UiText*>(QStringLiteral("outfit-hsv-title"))->source(), QStringLiteral("Hair color"));
  auto* previewBar = picker->findChild<QWidget*>(QStringLiteral("outfit-hsv-preview"));
  ASSERT_NE(previewBar, nullptr);
  EXPECT_EQ(previewBar->height(), 64);
  EXPECT_GE(picker->width(), 320);
  EXPECT_LE(picker->width(), 380);
  std::vector<std::pair<std::int64_t, bool>> presets = presetsOf(picker);
  ASSERT_EQ(presets.size(), 10U) << "the hair palette";
  EXPECT_EQ(presets.front().first, 0x1C1612);
  EXPECT_TRUE(std::none_of(presets.begin(), presets.end(), [](const auto& p) { return p.second; }))
      << "pure red, where the dialog starts, is no hair preset";
  QTest::mouseClick(picker->findChild<AppearanceColorSwatch*>(QStringLiteral("appearance-preset-") +
                                                               QString::number(0x4A2F1B)),
                    Qt::LeftButton);
  presets = presetsOf(picker);
  // Checked both ways round: the chosen preset must be lit and the others must not.
  for (const auto& [rgb, lit] : presets) EXPECT_EQ(lit, rgb == 0x4A2F1B) << rgb;
  // The sliders stand at the preset's hue, saturation and value.
  EXPECT_EQ(picker->findChild<QSlider*>(QStringLiteral("outfit-hsv-hue"))->value(), 26);
  picker->findChild<QPushButton*>(QStringLiteral("outfit-hsv-apply"))->click();
  EXPECT_EQ(openColorDialogOf(hair), nullptr);
  EXPECT_EQ(dialog.state().appearance().hairColor, std::optional<std::int64_t>(0x4A2F1B));
  // Region 0 is the hair; both ways of asking the state must agree.
  EXPECT_EQ(dialog.state().regionColor(0), dialog.state().appearance().hairColor);
  // (74, 47, 27): value 74/255, saturation 47/74, hue 60 × 20/47 degrees.
  EXPECT_EQ(shownValue(hair), QStringLiteral("H 26 deg  S 64%  V 29%"));
  EXPECT_TRUE(hair->swatch()->highlighted());
  EXPECT_EQ(hair->swatch()->color(), std::optional<std::int64_t>(0x4A2F1B));
  EXPECT_EQ(shownValue(eyes), QStringLiteral("Original")) << "another region stays as it was";

  // Opened again at that colour its preset is lit; a slider moved away puts
  // it out; Escape dismisses the dialog and the colour stays.
  picker = open(hair);
  ASSERT_NE(picker, nullptr);
  presets = presetsOf(picker);
  for (const auto& [rgb, lit] : presets) EXPECT_EQ(lit, rgb == 0x4A2F1B) << rgb;
  // 200 degrees is far from the preset's brown, so no swatch matches the colour now held in the
  // dialog. The caption follows at once, while the character's own colour must wait for an apply
  // that never comes.
  picker->findChild<QSlider*>(QStringLiteral("outfit-hsv-hue"))->setValue(200);
  presets = presetsOf(picker);
  EXPECT_TRUE(std::none_of(presets.begin(), presets.end(), [](const auto& p) { return p.second; }));
  EXPECT_EQ(picker->findChild<UiText*>(QStringLiteral("outfit-hsv-caption-0"))->source(), QStringLiteral("Hue: 200 deg"));
  QTest::keyClick(picker, Qt::Key_Escape);
  EXPECT_EQ(openColorDialogOf(hair), nullptr);
  EXPECT_EQ(dialog.state().appearance().hairColor, std::optional<std::int64_t>(0x4A2F1B));

  // The eyes have a palette of their own; shirt, trousers and shoes share one.
  picker = open(eyes);
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(presetsOf(picker).size(), 8U);
  QTest::keyClick(picker, Qt::Key_Escape);
  // Collects the palettes of the three clothing regions, so that they can be compared entry by
  // entry and in order.
  std::vector<std::vector<std::int64_t>> cloth;
  for (const char* region : {"robe", "decal", "shoes"}) {
    picker = open(dialog.findChild<AppearanceColorPickerRow*>(QStringLiteral("create-color-") + QString::fromUtf8(region)));
    ASSERT_NE(picker, nullptr) << region;
    std::vector<std::int64_t> entries;
    for (const auto& [rgb, lit] : presetsOf(picker)) entries.push_back(rgb);
    cloth.push_back(entries);
    QTest::keyClick(picker, Qt::Key_Escape);
  }
  EXPECT_EQ(cloth[0].size(), 10U);
  EXPECT_EQ(cloth[0], cloth[1]);
  EXPECT_EQ(cloth[0], cloth[2]);

  // "Use original" gives the region back its piece's own colour.
  picker = open(hair);
  ASSERT_NE(picker, nullptr);
  picker->findChild<QPushButton*>(QStringLiteral("outfit-hsv-original"))->click();
  // The region goes back to having no colour at all. An empty value is not the same as black or as
  // the colour last shown.
  EXPECT_FALSE(dialog.state().appearance().hairColor.has_value());
  EXPECT_EQ(shownValue(hair), QStringLiteral("Original"));
  EXPECT_FALSE(hair->swatch()->highlighted());
}


// Opaque, so it can be compared directly with a grabbed pixel. createFormOverBackground uses the
// same value as the lower layer of its blend.
constexpr QRgb kCreateFormBackground = 0xFF1F1814;

// The pixel `x` from the left edge of a control as its window shows it,
// halfway down, where a frame runs straight.
QRgb createFormFrameAt(QWidget* control, int x) {
  // The window is grabbed rather than the control, so a half-transparent frame or tint shows
  // already blended with what lies behind it. Each call takes a new picture and so sees the latest
  // state, and the conversion gives pixel() a known format.
  const QImage shot = control->window()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const QPoint at = control->mapTo(control->window(), QPoint(x, control->height() / 2));
  return shot.pixel(at);
}

// `colour` laid at `alpha` over the dialog's background.
QRgb createFormOverBackground(QRgb colour, double alpha) {
  // Blends one channel and rounds it. Gold 0xD4A84B at 0.14 gives 212 * 0.14 + 31 * 0.86 = 56 for
  // red, and by the same sum 44 for green and 28 for blue.
  const auto mix = [alpha](int top, int under) { return static_cast<int>(std::lround(top * alpha + under * (1 - alpha))); };
  return qRgb(mix(qRed(colour), qRed(kCreateFormBackground)), mix(qGreen(colour), qGreen(kCreateFormBackground)),
              mix(qBlue(colour), qBlue(kCreateFormBackground)));
}

// Colours read off a picture match within a step or two of rounding.
bool createFormNear(QRgb got, QRgb want) {
  // Each channel may be off by 3. Alpha is not looked at, so a wanted colour may be written
  // without it, as in 0x6B5340.
  return std::abs(qRed(got) - qRed(want)) <= 3 && std::abs(qGreen(got) - qGreen(want)) <= 3 &&
         std::abs(qBlue(got) - qBlue(want)) <= 3;
}

FormOption* createFormOption(QWidget& dialog, const QString& key) {
  // Searched as a plain widget by name and then cast, so a widget of another class under that name
  // also gives null. The failure is only recorded here, and callers assert before they use the
  // pointer.
  auto* option = dynamic_cast<FormOption*>(dialog.findChild<QWidget*>(key));
  EXPECT_NE(option, nullptr) << key.toStdString();
  return option;
}

TEST(CharacterPages, TheCreateFormsSexOptionsCarryTheirSymbolsAndMarkTheChosenOneInGold) {
  QWidget window;
  window.resize(1280, 1000);
  window.show();
  CreateCharacterDialog dialog(false, nullptr, &window);
  dialog.show();
  QApplication::processEvents();
  FormOption* male = createFormOption(dialog, QStringLiteral("create-sex-male"));
  FormOption* female = createFormOption(dialog, QStringLiteral("create-sex-female"));
  ASSERT_NE(male, nullptr);
  ASSERT_NE(female, nullptr);
  EXPECT_EQ(male->source(), QStringLiteral("Male"));
  EXPECT_EQ(female->source(), QStringLiteral("Female"));
  EXPECT_EQ(male->symbol(), kMaleSymbol);
  EXPECT_EQ(female->symbol(), kFemaleSymbol);
  EXPECT_EQ(male->width(), female->width()) << "two equal options";
  EXPECT_EQ(male->y(), female->y()) << "side by side";

  const QColor gold = QColor::fromRgba(0xFFD4A84B);
  // Checks an option twice, by the look it reports and by the pixels it draws, since a correct
  // look could still be painted wrongly.
  const auto expectChosen = [&](FormOption* option) {
    const FormOptionLook look = option->look();
    EXPECT_TRUE(option->isChecked());
    EXPECT_EQ(look.borderWidth, 2);
    EXPECT_EQ(look.border, gold);
    EXPECT_EQ(look.icon, gold);
    // rgb() leaves the alpha out, so the tint's colour and its strength are checked apart.
    EXPECT_EQ(look.fill.rgb(), gold.rgb());
    // An alpha is stored in steps, so 0.14 does not come back exactly; the tolerance covers that.
    EXPECT_NEAR(look.fill.alphaF(), 0.14, 0.005);
    // The two-pixel frame is drawn in gold, the tint lies inside it.
    EXPECT_TRUE(createFormNear(createFormFrameAt(option, 0), gold.rgb())) << std::hex << createFormFrameAt(option, 0);
    EXPECT_TRUE(createFormNear(createFormFrameAt(option, 1), gold.rgb())) << std::hex << createFormFrameAt(option, 1);
    // Eight pixels in is past the two-pixel frame, where the tint lies over the dialog's
    // background.
    EXPECT_TRUE(createFormNear(createFormFrameAt(option, 8), createFormOverBackground(gold.rgb(), 0.14)))
        << "the tint " << std::hex << createFormFrameAt(option, 8);
  };
  // The counterpart for the option that is not chosen: a thin brown frame, no fill, and a symbol
  // that is not gold. Run on both options after each change, the pair shows that choosing one also
  // lets go of the other.
  const auto expectOther = [&](FormOption* option) {
    const FormOptionLook look = option->look();
    EXPECT_FALSE(option->isChecked());
    EXPECT_EQ(look.borderWidth, 1);
    EXPECT_EQ(look.border, QColor::fromRgba(0xFF6B5340));
    EXPECT_EQ(look.fill.alpha(), 0);
    EXPECT_NE(look.icon, gold);
    EXPECT_TRUE(createFormNear(createFormFrameAt(option, 0), 0x6B5340)) << std::hex << createFormFrameAt(option, 0);
    EXPECT_TRUE(createFormNear(createFormFrameAt(option, 8), kCreateFormBackground)) << "no tint";
  };
  EXPECT_EQ(dialog.state().sex(), CharacterSex::male);
  expectChosen(male);
  expectOther(female);
  QTest::mouseClick(female, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(dialog.state().sex(), CharacterSex::female);
  expectChosen(female);
  expectOther(male);
  // The two options act as a group in which one stays chosen; a plain checkable button would
  // untick itself here.
  QTest::mouseClick(female, Qt::LeftButton);
  EXPECT_TRUE(female->isChecked()) << "a second tap keeps the choice";
  QTest::mouseClick(male, Qt::LeftButton);
  EXPECT_EQ(dialog.state().sex(), CharacterSex::male);
  expectChosen(male);
  expectOther(female);
}

TEST(CharacterPages, TheCreateFormsWeaponRowShowsTheWeaponsIconAndCutsALongName) {
  // The weapon pictures come through the engine's image cache, which needs these services before
  // the dialog asks for a picture.
  engine::installQtEngineServices(dataFolder());
  QWidget window;
  window.resize(1280, 1000);
  window.show();
  CreateCharacterDialog dialog(false, nullptr, &window);
  dialog.show();
  QApplication::processEvents();
  auto* icon = dynamic_cast<StartingWeaponIcon*>(dialog.findChild<QWidget*>(QStringLiteral("create-weapon-icon")));
  auto* name = dynamic_cast<ElidedLabel*>(dialog.findChild<QLabel*>(QStringLiteral("create-weapon-name")));
  auto* previous = dialog.findChild<QPushButton*>(QStringLiteral("create-weapon-previous"));
  auto* next = dialog.findChild<QPushButton*>(QStringLiteral("create-weapon-next"));
  ASSERT_NE(icon, nullptr);
  ASSERT_NE(name, nullptr);
  ASSERT_NE(previous, nullptr);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(icon->size(), QSize(28, 28));
  const auto x = [&](const QWidget* w) { return w->mapTo(&dialog, QPoint(0, 0)).x(); };
  EXPECT_LT(x(previous), x(icon));
  EXPECT_LT(x(icon), x(name));
  EXPECT_LT(x(name), x(next));
  EXPECT_EQ(name->text(), QStringLiteral("Bow"));
  // Compares pointers: the icon has to hold the very image that is cached under that path. The
  // null check keeps an icon without a picture from matching a cache that has nothing yet.
  const auto shows = [&](const char* picture) {
    return icon->picture() != nullptr && icon->picture() == engine::Quarry::images().fromCache(picture);
  };
  EXPECT_TRUE(waitForWithDeletes([&] { return shows("items/435.png"); }));
  // Kept to show at the end that the wand really is painted, not just set as the icon's picture.
  const QImage bow = icon->grab().toImage();

  // Each step shows the weapon's own picture; stepping back past the bow wraps to the last wand.
  struct Step {
    QPushButton* button;
    const char* label;
    const char* picture;
  };
  // The steps build on one another: forward to the knife, back to the bow at the start of the
  // list, and back once more round to its end.
  for (const Step& step : {Step{next, "Knife", "items/8712.png"}, Step{previous, "Bow", "items/435.png"},
                           Step{previous, "Beginner Death Wand", "items/8715.png"}}) {
    step.button->click();
    QApplication::processEvents();
    EXPECT_EQ(name->text(), QString::fromUtf8(step.label));
    // A picture may still be loading after the click, while the name changes at once; only the
    // picture is waited for.
    EXPECT_TRUE(waitForWithDeletes([&] { return shows(step.picture); })) << step.label;
  }
  EXPECT_NE(icon->grab().toImage(), bow) << "the wand is drawn, not the bow";

  // "Rusty Woodsman's Axe" in a narrow row ends in an ellipsis, and never widens the row.
  dialog.state().stepWeapon(5);
  QApplication::processEvents();
  EXPECT_EQ(name->text(), QStringLiteral("Rusty Woodsman's Axe"));
  EXPECT_EQ(name->minimumSizeHint().width(), 0);
  name->setFixedWidth(70);
  EXPECT_TRUE(name->shownText().endsWith(QChar(0x2026))) << name->shownText().toStdString();
}

// A weapon's picture fills the square it is shown in, the bow as the
// blades and wands do: stood upright in its cell, the bow read as a sliver.
TEST(CharacterPages, EveryStartingWeaponsPictureSpansItsCell) {
  for (int index = 0; index < StartingWeapon::kCount; ++index) {
    const StartingWeapon& weapon = StartingWeapon::byIndex(index);
    // Read straight from the data folder by item id, so the picture file itself is measured and
    // not how the icon scales it.
    const QImage picture(QString::fromStdString(dataFolder() + "/assets/images/items/" +
                                                std::to_string(weapon.itemId) + ".png"));
    ASSERT_FALSE(picture.isNull()) << weapon.label;
    // The bounds start inside out. A fully transparent picture leaves them so, and right - left +
    // 1 comes to minus the width, which fails the check below.
    int left = picture.width(), right = -1, top = picture.height(), bottom = -1;
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        // Any pixel that is not fully transparent counts as part of the weapon, faint edges
        // included.
        if (qAlpha(picture.pixel(x, y)) == 0) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    // At least two thirds of the cell in whole numbers: a picture 32 pixels wide would have to
    // span 21 of them.
    EXPECT_GE(right - left + 1, picture.width() * 2 / 3) << weapon.label;
    EXPECT_GE(bottom - top + 1, picture.height() * 2 / 3) << weapon.label;
  }
}

// The wands are one item with one picture: each glows in its element's
// colour behind it, so no two wands of the list look alike.
TEST(CharacterPages, EachWandOfTheCreateFormGlowsInItsOwnElement) {
  engine::installQtEngineServices(dataFolder());
  QWidget window;
  window.resize(1280, 1000);
  window.show();
  CreateCharacterDialog dialog(false, nullptr, &window);
  dialog.show();
  QApplication::processEvents();
  auto* icon = dynamic_cast<StartingWeaponIcon*>(dialog.findChild<QWidget*>(QStringLiteral("create-weapon-icon")));
  ASSERT_NE(icon, nullptr);
  std::vector<QImage> seen;
  for (int index = 0; index < StartingWeapon::kCount; ++index) {
    const StartingWeapon& weapon = StartingWeapon::byIndex(index);
    // Weapons without an element have pictures of their own and are not the subject here.
    if (!weapon.element) continue;
    // stepWeapon moves relative to the current weapon, so the difference of the two indices lands
    // exactly on `index` without going round the list.
    dialog.state().stepWeapon(static_cast<int>(index - dialog.state().weaponIndex()));
    QApplication::processEvents();
    ASSERT_EQ(dialog.state().weaponIndex(), index);
    // All the wands share this picture, so the wait tells only that it is loaded; the glow is what
    // the grabs have to tell apart.
    ASSERT_TRUE(waitForWithDeletes(
        [&] { return icon->picture() != nullptr && icon->picture() == engine::Quarry::images().fromCache("items/8715.png"); }));
    const QImage shown = icon->grab().toImage();
    for (const QImage& other : seen) EXPECT_NE(shown, other) << weapon.label << " looks like another wand";
    seen.push_back(shown);
  }
  // Guards the loop itself: with no elements in the list it would skip everything and pass without
  // having compared anything.
  EXPECT_GE(seen.size(), 4u);
}

TEST(CharacterPages, TheCreateFormsRateRowsAreFramedWithTheirValueInGoldAndSlidersLinedUp) {
  QWidget window;
  window.resize(1280, 1000);
  window.show();
  CreateCharacterDialog solo(true, nullptr, &window);
  solo.show();
  QApplication::processEvents();
  // Brings a row into view and hands it back, so the call can be nested in a pixel check. A row
  // scrolled out of the area would not be in the grabbed window.
  const auto scrolled = [&](QWidget* row) {
    auto* scroll = solo.findChild<QScrollArea*>();
    if (scroll != nullptr) scroll->ensureWidgetVisible(row, 0, 0);
    QApplication::processEvents();
    return row;
  };
  auto* xp = dynamic_cast<RateSliderRow*>(solo.findChild<QFrame*>(QStringLiteral("world-rate-xp")));
  auto* drop = dynamic_cast<RateSliderRow*>(solo.findChild<QFrame*>(QStringLiteral("world-rate-drop")));
  ASSERT_NE(xp, nullptr);
  ASSERT_NE(drop, nullptr);
  EXPECT_EQ(xp->valueText(), solo.findChild<QLabel*>(QStringLiteral("XP RATE-value")));
  EXPECT_EQ(drop->valueText(), solo.findChild<QLabel*>(QStringLiteral("DROP RATE-value")));
  // Lists the row's fixed labels with their places. At the start the value reads "1x" just like
  // the label at the slider's low end, so it is left out by its pointer and the search by text
  // finds the right one.
  const auto rowTexts = [](RateSliderRow* row) {
    std::vector<std::pair<QString, QPoint>> texts;
    // The value's own "1x" aside: its place is read on its own.
    for (QLabel* label : row->findChildren<QLabel*>()) {
      if (label != row->valueText()) texts.emplace_back(label->text(), label->mapTo(row, QPoint(0, 0)));
    }
    return texts;
  };
  for (RateSliderRow* row : {xp, drop}) {
    EXPECT_TRUE(createFormNear(createFormFrameAt(scrolled(row), 0), 0x3A2E24)) << "a framed box";
    QSlider* slider = row->slider();
    EXPECT_EQ(slider->minimum(), 1);
    EXPECT_EQ(slider->maximum(), 10);
    EXPECT_EQ(slider->singleStep(), 1);
    EXPECT_EQ(slider->value(), 1);
    EXPECT_EQ(row->valueText()->text(), QStringLiteral("1x"));
    EXPECT_TRUE(row->valueText()->styleSheet().contains(QStringLiteral("#D4A84B")));
    // The label left and the value right on the first line; "1x", the slider and "10x" under them.
    const auto texts = rowTexts(row);
    // Like textAt above, it reports a missing text and goes on, here with a null point.
    const auto find = [&](const QString& text) -> QPoint {
      for (const auto& [shown, at] : texts) {
        if (shown == text) return at;
      }
      ADD_FAILURE() << text.toStdString() << " is not in the row";
      return {};
    };
    const QPoint label = find(row == xp ? QStringLiteral("XP RATE") : QStringLiteral("DROP RATE"));
    const QPoint value = row->valueText()->mapTo(row, QPoint(0, 0));
    const QPoint low = find(QStringLiteral("1x"));
    const QPoint high = find(QStringLiteral("10x"));
    const QPoint bar = slider->mapTo(row, QPoint(0, 0));
    EXPECT_LT(label.x(), value.x());
    // Measured at the value's right edge, because its left edge moves with the length of the text.
    EXPECT_GT(value.x() + row->valueText()->width(), row->width() * 3 / 4) << "the value stands on the right";
    EXPECT_LT(label.y() + 4, low.y()) << "the slider's line is the second";
    EXPECT_LT(low.x(), bar.x());
    // The added 1 allows the slider to end exactly where the "10x" label begins.
    EXPECT_LT(bar.x() + slider->width(), high.x() + 1);
  }
  // The captions "XP RATE" and "DROP RATE" differ in length, which must not shift one slider
  // against the other.
  EXPECT_EQ(xp->slider()->mapTo(&solo, QPoint(0, 0)).x(), drop->slider()->mapTo(&solo, QPoint(0, 0)).x())
      << "both sliders start at one x";
  EXPECT_EQ(xp->slider()->width(), drop->slider()->width());

  // A move of the slider is the state's rate and the row's gold value; the
  // other rate stays.
  xp->slider()->setValue(7);
  EXPECT_EQ(solo.state().xpRate(), 7);
  EXPECT_EQ(xp->valueText()->text(), QStringLiteral("7x"));
  EXPECT_EQ(solo.state().dropRate(), 1);
  // End jumps to the slider's maximum, so the keyboard is seen to reach the state as well.
  QTest::keyClick(drop->slider(), Qt::Key_End);
  EXPECT_EQ(solo.state().dropRate(), 10);
  EXPECT_EQ(drop->valueText()->text(), QStringLiteral("10x"));
  // The other direction: a rate set in the state has to move the slider and the text, not only the
  // reverse.
  solo.state().setXpRate(3);
  EXPECT_EQ(xp->slider()->value(), 3) << "the slider follows the state";
  EXPECT_EQ(xp->valueText()->text(), QStringLiteral("3x"));

  // In multiplayer there are no rates and no difficulty.
  CreateCharacterDialog online(false, nullptr, &window);
  EXPECT_EQ(online.findChild<QFrame*>(QStringLiteral("world-rate-xp")), nullptr);
  EXPECT_EQ(online.findChild<QWidget*>(QStringLiteral("create-difficulty-normal")), nullptr);
  EXPECT_EQ(online.findChild<QWidget*>(QStringLiteral("create-difficulty-hint")), nullptr);
}

TEST(CharacterPages, TheCreateFormsDifficultyOptionsShowTheirOwnColoursAndTheHintOfTheChosenOne) {
  QWidget window;
  window.resize(1280, 1000);
  window.show();
  CreateCharacterDialog dialog(true, nullptr, &window);
  dialog.show();
  QApplication::processEvents();
  // One row for each difficulty: the option's name, its caption, its own colour and the hint shown
  // while it is chosen.
  struct Difficulty {
    GameDifficulty difficulty;
    const char* key;
    const char* label;
    QRgb colour;
    const char* hint;
  };
  const Difficulty all[] = {
      {GameDifficulty::easy, "create-difficulty-easy", "Easy", 0xFF7FCB8A, "4x faster health and mana regeneration."},
      {GameDifficulty::normal, "create-difficulty-normal", "Normal", 0xFFD4A84B, "Standard health and mana regeneration."},
      {GameDifficulty::hard, "create-difficulty-hard", "Hard", 0xFFC45C5C, "4x slower health and mana regeneration."},
  };
  auto* hint = dialog.findChild<QLabel*>(QStringLiteral("create-difficulty-hint"));
  ASSERT_NE(hint, nullptr);
  // Filled in the order of the table, so options[i] belongs to all[i] in the loops below.
  std::vector<FormOption*> options;
  for (const Difficulty& d : all) {
    options.push_back(createFormOption(dialog, QString::fromUtf8(d.key)));
    ASSERT_NE(options.back(), nullptr);
    EXPECT_EQ(options.back()->source(), QString::fromUtf8(d.label));
  }
  EXPECT_EQ(options[0]->width(), options[2]->width()) << "three equal options";
  EXPECT_EQ(options[0]->y(), options[2]->y());
  EXPECT_GT(hint->y(), options[0]->y()) << "the hint stands below the options";
  // The pixel checks need the options on screen; the hint just below them is scrolled into view to
  // bring them along.
  if (auto* scroll = dialog.findChild<QScrollArea*>()) scroll->ensureWidgetVisible(hint, 0, 0);
  QApplication::processEvents();

  // Whichever is chosen, each option is drawn by the table: the chosen one a
  // two-pixel frame and its text in its colour on a 14 % tint; an unchosen
  // easy or hard a one-pixel frame in its colour at half strength; an
  // unchosen normal the neutral frame and text.
  EXPECT_EQ(dialog.state().difficulty(), GameDifficulty::normal);
  for (const Difficulty& chosen : all) {
    // `chosen` refers into the table, so the distance from its start is its index.
    const std::size_t at = static_cast<std::size_t>(&chosen - all);
    QTest::mouseClick(options[at], Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(dialog.state().difficulty(), chosen.difficulty);
    EXPECT_EQ(hint->text(), QString::fromUtf8(chosen.hint));
    // Looks at all three options after each choice, which makes nine combinations and also catches
    // an option that keeps the chosen look after losing the choice.
    for (std::size_t i = 0; i < std::size(all); ++i) {
      const Difficulty& d = all[i];
      const FormOptionLook look = options[i]->look();
      const QColor own = QColor::fromRgba(d.colour);
      SCOPED_TRACE(std::string(chosen.key) + " chosen, looking at " + d.key);
      EXPECT_EQ(options[i]->isChecked(), &d == &chosen);
      if (&d == &chosen) {
        EXPECT_EQ(look.borderWidth, 2);
        EXPECT_EQ(look.border, own);
        EXPECT_EQ(look.text, own);
        EXPECT_EQ(look.fill.rgb(), own.rgb());
        EXPECT_NEAR(look.fill.alphaF(), 0.14, 0.005);
        // Pixel 1 is the second one of the frame, so a frame only one pixel wide would fail here.
        EXPECT_TRUE(createFormNear(createFormFrameAt(options[i], 1), d.colour));
      } else if (d.difficulty == GameDifficulty::normal) {
        EXPECT_EQ(look.borderWidth, 1);
        EXPECT_EQ(look.border, QColor::fromRgba(0xFF6B5340));
        EXPECT_EQ(look.text, QColor::fromRgba(0xFFC4B49A));
        EXPECT_EQ(look.fill.alpha(), 0);
        EXPECT_TRUE(createFormNear(createFormFrameAt(options[i], 0), 0x6B5340));
      } else {
        EXPECT_EQ(look.borderWidth, 1);
        EXPECT_EQ(look.border.rgb(), own.rgb());
        // Half strength is not an exact step of an 8-bit alpha: 128 / 255 is 0.502, within the
        // tolerance.
        EXPECT_NEAR(look.border.alphaF(), 0.5, 0.005);
        EXPECT_EQ(look.text, own);
        EXPECT_EQ(look.fill.alpha(), 0);
        const QRgb frame = createFormFrameAt(options[i], 0);
        // For the red of "Hard" the blend is (196 + 31) / 2, rounded to 114, with 58 for green and
        // 56 for blue.
        EXPECT_TRUE(createFormNear(frame, createFormOverBackground(d.colour, 0.5))) << std::hex << frame;
      }
    }
  }
}

TEST(CharacterPages, DeletingNeedsTheTypedNameAndRefusesAPaste) {
  DeleteCharacterDialog dialog("Mira");
  QLineEdit* field = dialog.field();
  // The whole name arriving in a single edit stands for a paste. The field must come out empty,
  // not merely unmatched, or the pasted letters could be kept and finished by hand.
  field->setText(QStringLiteral("Mira"));
  Q_EMIT field->textEdited(field->text());
  EXPECT_FALSE(dialog.matches());
  EXPECT_TRUE(field->text().isEmpty());
  // The same letters one edit at a time are typing and are accepted.
  for (const QChar c : QStringLiteral("Mira")) {
    field->insert(QString(c));
    Q_EMIT field->textEdited(field->text());
  }
  EXPECT_TRUE(dialog.matches());
}

// Enter in the field before the name matches leaves the dialog open and
// deletes nothing; once it matches, Enter confirms.
TEST(CharacterPages, EnterInTheDeleteFieldWaitsForTheTypedName) {
  DeleteCharacterDialog dialog("Mira");
  dialog.show();
  QApplication::processEvents();
  // The small m makes the name wrong by case alone, so the match has to be exact.
  QTest::keyClicks(dialog.field(), QStringLiteral("mira"));
  ASSERT_FALSE(dialog.matches());
  QTest::keyClick(dialog.field(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_TRUE(dialog.isVisible()) << "Enter closed the dialog before the name matched";
  // Rejected is also what a dialog reports before it is closed, so the visibility check above is
  // what shows that Enter did nothing.
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  dialog.field()->clear();
  QTest::keyClicks(dialog.field(), QStringLiteral("Mira"));
  ASSERT_TRUE(dialog.matches());
  // This is the Enter of the number pad, while the earlier press used Return; between them both
  // keys are covered.
  QTest::keyClick(dialog.field(), Qt::Key_Enter);
  QApplication::processEvents();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// "Delete" is a filled red button once the name is typed and grey before it.
TEST(CharacterPages, TheDeleteButtonIsRedOnlyOnceTheNameMatches) {
  DeleteCharacterDialog dialog("Mira");
  dialog.show();
  QApplication::processEvents();
  auto* button = dialog.findChild<QPushButton*>(QStringLiteral("delete-character-submit"));
  ASSERT_NE(button, nullptr);
  // The button's fill: the colour most of its pixels have.
  const auto fill = [&] {
    const QImage shot = button->grab().toImage();
    // Counts the pixels of each colour with the alpha masked off. The caption and smoothed edges
    // make up many small counts, so the largest one is the fill.
    std::map<QRgb, int> counts;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) ++counts[shot.pixel(x, y) & 0xFFFFFF];
    return QColor(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                    return a.second < b.second;
                  })->first);
  };
  const QColor before = fill();
  EXPECT_FALSE(button->isEnabled());
  // Grey is judged by low saturation on a scale to 255, not by one exact colour, so small changes
  // of the theme pass.
  EXPECT_LT(before.hsvSaturation(), 90) << before.name().toStdString();
  QTest::keyClicks(dialog.field(), QStringLiteral("Mira"));
  ASSERT_TRUE(button->isEnabled());
  const QColor after = fill();
  EXPECT_GT(after.red(), 0xA0) << after.name().toStdString();
  // Strong red alone would also fit white; the distance to green is what makes the colour red.
  EXPECT_GT(after.red() - after.green(), 0x40) << after.name().toStdString();
}

// Both fields that must be typed refuse a paste over a selection as well as
// into an empty field: what the paste replaced counts toward what it put in.
TEST(CharacterPages, TypedOnlyFieldsRefuseAPasteOverASelection) {
  DeleteCharacterDialog dialog("Mira");
  dialog.show();
  MultiplayerAuthPage auth(
      AuthPageServices{}, [] {}, [] {});
  auth.show();
  // The field for repeating the email belongs to the registration form, so the page is switched
  // there first.
  auth.findChild<UiButton*>(QStringLiteral("auth-to-register"))->click();
  QApplication::processEvents();
  struct Case {
    const char* what;
    QLineEdit* field;
    QString typedFirst;
    QString pasted;
  };
  // The lengths matter. "Mira" over the selected "Mir" adds one character, just as a typed key
  // does, and over "Mixx" it adds none. Judged by the change in length alone, both would pass for
  // typing.
  const Case cases[] = {
      {"delete name", dialog.field(), QStringLiteral("Mir"), QStringLiteral("Mira")},
      {"delete name, same length", dialog.field(), QStringLiteral("Mixx"), QStringLiteral("Mira")},
      {"retype email", auth.field("auth-email-retype"), QStringLiteral("b@example.or"),
       QStringLiteral("b@example.org")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QLineEdit* field = c.field;
    ASSERT_NE(field, nullptr);
    // The fields sit in two separate windows, so the right one is made active before the field
    // takes the focus.
    field->window()->activateWindow();
    field->setFocus();
    // Emptied through the keyboard, as a player would do it; the delete field is used by two cases
    // and still holds the first one's text.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    ASSERT_TRUE(field->text().isEmpty());
    QTest::keyClicks(field, c.typedFirst);
    ASSERT_EQ(field->text(), c.typedFirst) << "typed letter by letter";
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(field->hasSelectedText());
    QApplication::clipboard()->setText(c.pasted);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), c.typedFirst) << "the paste is refused";
    EXPECT_FALSE(dialog.matches());
    // Two letters selected and one typed over them is typing.
    field->setSelection(1, 2);
    QTest::keyClick(field, Qt::Key_Z);
    EXPECT_EQ(field->text(), c.typedFirst.left(1) + QStringLiteral("z") + c.typedFirst.mid(3));
  }
  // Typing the name itself still enables the deletion.
  dialog.field()->clear();
  QTest::keyClicks(dialog.field(), QStringLiteral("Mira"));
  EXPECT_TRUE(dialog.matches());
}

TEST(CharacterPages, TheSoloPageSignsInAndOutAndRanksTheDevicesCharacters) {
  QTemporaryDir folder;
  CharacterProgram program(folder.path());
  bool signedIn = false;
  int logouts = 0;
  program.shell->accountAccess =
      AccountAccess{.ready = [](std::function<void()> done) { done(); },
                    .signedIn = [&] { return signedIn; },
                    .logout =
                        [&](std::function<void()> done) {
                          ++logouts;
                          signedIn = false;
                          done();
                        },
                    .authServices = [] { return AuthPageServices{}; },
                    .rememberedUsername = [] { return std::optional<std::string>("brenna_h"); },
                    .rememberLogin = [] { return true; }};
  bool stored = false;
  // Written straight to the store before the page is opened, so the device's leaderboard has one
  // character to rank.
  program.shell->saves().createSave(CreateCharacterDraft{.name = "Mira"},
                                    [&](std::optional<CharacterSave> save, auto) { stored = save.has_value(); });
  ASSERT_TRUE(waitForWithDeletes([&] { return stored; }));
  CharacterSelectPage* page = program.openSolo();
  ASSERT_NE(page, nullptr);
  auto* login = page->findChild<UiButton*>(QStringLiteral("solo-login"));
  ASSERT_NE(login, nullptr);
  login->click();
  MultiplayerAuthPage* auth = nullptr;
  ASSERT_TRUE(waitForWithDeletes([&] {
    return (auth = program.root->findChild<MultiplayerAuthPage*>(QStringLiteral("multiplayer-auth-page"))) != nullptr;
  }));
  // The page fills in the remembered name.
  EXPECT_EQ(auth->field("auth-username")->text(), QStringLiteral("brenna_h"));
  // Flipped while the sign-in page is open: on the way back the solo page must ask again instead
  // of relying on what it knew before.
  signedIn = true;
  auth->findChild<UiButton*>(QStringLiteral("auth-back-button"))->click();
  ASSERT_TRUE(waitForWithDeletes([&] { return page->findChild<UiButton*>(QStringLiteral("solo-logout")) != nullptr; }));
  page->findChild<UiButton*>(QStringLiteral("solo-logout"))->click();
  // logout calls `done` directly, so the count and the exchanged button can be checked without a
  // wait.
  EXPECT_EQ(logouts, 1);
  EXPECT_NE(page->findChild<UiButton*>(QStringLiteral("solo-login")), nullptr);

  page->findChild<UiButton*>(QStringLiteral("character-leaderboard-button"))->click();
  LeaderboardPage* board = nullptr;
  ASSERT_TRUE(waitForWithDeletes([&] {
    board = program.root->findChild<LeaderboardPage*>(QStringLiteral("leaderboard-page"));
    return board != nullptr && !board->view().service().loading();
  }));
  EXPECT_EQ(board->view().service().source(), LeaderboardSource::device);
  ASSERT_EQ(board->view().service().entries().size(), 1u);
  EXPECT_EQ(board->view().service().entries()[0].name, "Mira");
  EXPECT_TRUE(board->view().service().entries()[0].mine);
  // Signed out, the page offers the sign-in and the global board asks for it.
  EXPECT_TRUE(board->findChild<UiButton*>(QStringLiteral("settings-sign-in"))->isVisibleTo(board));
  EXPECT_FALSE(board->findChild<UiButton*>(QStringLiteral("settings-account-log-out"))->isVisibleTo(board));
  board->view().service().setSource(LeaderboardSource::global);
  EXPECT_TRUE(board->view().service().needsSignIn());
  board->findChild<UiButton*>(QStringLiteral("leaderboard-back-button"))->click();
  EXPECT_TRUE(waitForWithDeletes(
      [&] { return program.root->findChild<QWidget*>(QStringLiteral("leaderboard-page")) == nullptr; }));
}

// The character list carries the sound switch at the right of its bar, as
// the title screen does: pressed there it mutes the game and says so.
TEST(CharacterPages, TheSoloListsBarEndsInTheSoundSwitch) {
  QTemporaryDir folder;
  CharacterProgram program(folder.path());
  CharacterSelectPage* page = program.openSolo();
  ASSERT_NE(page, nullptr);
  auto* mute = page->findChild<QToolButton*>(QStringLiteral("sound-mute-button"));
  ASSERT_NE(mute, nullptr) << "the list's bar has no sound switch";
  auto* board = page->findChild<UiButton*>(QStringLiteral("character-leaderboard-button"));
  ASSERT_NE(board, nullptr);
  EXPECT_GT(mute->mapTo(page, QPoint(0, 0)).x(), board->mapTo(page, QPoint(0, 0)).x()) << "the switch ends the bar";
  // Read before the click, so the test checks that the switch flips whatever state it starts in.
  const bool muted = program.shell->settings().audioMuted();
  mute->click();
  EXPECT_NE(program.shell->settings().audioMuted(), muted);
}

// The sign-in says what it is for under its heading; "Forgot password?" turns
// it into a recovery form that first says what proves the account.
TEST(CharacterPages, TheRecoveryFormSaysWhatProvesTheAccountBeforeItsFields) {
  MultiplayerAuthPage auth(
      AuthPageServices{}, [] {}, [] {});
  auth.resize(1280, 720);
  auth.show();
  QApplication::processEvents();
  const auto label = [&](const char* name) { return auth.findChild<QLabel*>(QString::fromUtf8(name)); };
  // Checked together up front, since the label lambda's results are dereferenced without a test
  // from here on.
  for (const char* name : {"auth-lede", "auth-recovery-caption", "auth-recovery-line"})
    ASSERT_NE(label(name), nullptr) << name;
  EXPECT_EQ(label("auth-lede")->text(), QStringLiteral("Sign in to manage server-bound characters."));
  EXPECT_FALSE(label("auth-recovery-caption")->isVisibleTo(&auth));
  EXPECT_FALSE(label("auth-recovery-line")->isVisibleTo(&auth));
  auto* toReset = auth.findChild<UiButton*>(QStringLiteral("auth-to-reset"));
  ASSERT_NE(toReset, nullptr);
  toReset->click();
  QApplication::processEvents();
  EXPECT_EQ(label("auth-lede")->text(), QStringLiteral("Recover access to a server-bound account."));
  ASSERT_TRUE(label("auth-recovery-caption")->isVisibleTo(&auth));
  ASSERT_TRUE(label("auth-recovery-line")->isVisibleTo(&auth));
  EXPECT_EQ(label("auth-recovery-caption")->text(), QStringLiteral("ACCOUNT RECOVERY"));
  EXPECT_EQ(label("auth-recovery-line")->text(),
            QStringLiteral("Use the username and email on the account to choose a new password."));
  // Both stand above the first field of the form.
  EXPECT_LT(label("auth-recovery-line")->geometry().bottom(), auth.field("auth-username")->geometry().top());
  auth.findChild<UiButton*>(QStringLiteral("auth-to-login"))->click();
  QApplication::processEvents();
  EXPECT_FALSE(label("auth-recovery-caption")->isVisibleTo(&auth)) << "back at the sign-in";
}

// The privacy policy is one press away on the sign-in page, before any
// account exists and while a sign-in is still under way.
TEST(CharacterPages, TheSignInPageOpensThePrivacyPolicyEvenWhileARequestRuns) {
  std::vector<QUrl> opened;
  AuthPageServices services;
  services.login = [](const std::string&, const std::string&, AuthPageServices::Done) {};  // never answers
  // Records the address instead of handing it to a browser, and reports success.
  services.openUrl = [&opened](const QUrl& url) {
    opened.push_back(url);
    return true;
  };
  MultiplayerAuthPage auth(std::move(services), [] {}, [] {});
  auth.resize(1280, 720);
  auth.show();
  QApplication::processEvents();
  auto* privacy = auth.findChild<UiButton*>(QStringLiteral("auth-privacy-policy"));
  ASSERT_NE(privacy, nullptr);
  EXPECT_TRUE(privacy->isVisibleTo(&auth));
  EXPECT_EQ(privacy->text(), QStringLiteral("Privacy policy"));
  // Both fields are filled so that the press on submit starts a request.
  auth.field("auth-username")->setText(QStringLiteral("brenna_h"));
  auth.field("auth-password")->setText(QStringLiteral("correct horse"));
  auto* submit = auth.findChild<UiButton*>(QStringLiteral("auth-submit"));
  ASSERT_NE(submit, nullptr);
  submit->click();
  QApplication::processEvents();
  // The disabled button is the sign that the request is pending; without it the privacy check
  // would only repeat the idle case.
  ASSERT_FALSE(submit->isEnabled()) << "the sign-in is running";
  EXPECT_TRUE(privacy->isEnabled());
  privacy->click();
  QApplication::processEvents();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].path(), QStringLiteral("/legal/privacy"));
}

// The reset form carries the code the service issued for the reset, and a
// reset that went through empties it with the new passwords.
TEST(CharacterPages, TheResetFormSendsTheIssuedCodeWithTheNewPassword) {
  std::vector<std::string> codes;
  // Keeps the page's callback, so the test decides when the service answers and can look at the
  // sent code before that.
  AuthPageServices::Done answer;
  AuthPageServices services;
  services.resetPassword = [&](const std::string&, const std::string&, const std::string&, const std::string& code,
                               AuthPageServices::Done done) {
    codes.push_back(code);
    answer = std::move(done);
  };
  MultiplayerAuthPage auth(
      std::move(services), [] {}, [] {});
  auth.resize(1280, 720);
  auth.show();
  auth.findChild<UiButton*>(QStringLiteral("auth-to-reset"))->click();
  QApplication::processEvents();
  QLineEdit* code = auth.field("auth-reset-code");
  ASSERT_NE(code, nullptr);
  EXPECT_TRUE(code->isVisibleTo(&auth));
  auth.field("auth-username")->setText(QStringLiteral("brenna_h"));
  auth.field("auth-email")->setText(QStringLiteral("b@example.org"));
  auth.field("auth-new-password")->setText(QStringLiteral("fresh-pass"));
  auth.field("auth-confirm-password")->setText(QStringLiteral("fresh-pass"));
  code->setText(QStringLiteral("K7QX-22MD"));
  auth.findChild<UiButton*>(QStringLiteral("auth-submit"))->click();
  // Comparing the whole list checks the code and also that the service was called exactly once.
  ASSERT_EQ(codes, std::vector<std::string>{"K7QX-22MD"});
  ASSERT_TRUE(answer);
  // No error in the answer means that the reset went through.
  answer(std::nullopt);
  QApplication::processEvents();
  EXPECT_TRUE(code->text().isEmpty());
  EXPECT_FALSE(code->isVisibleTo(&auth)) << "back at the sign-in";
  EXPECT_EQ(auth.findChild<QLabel*>(QStringLiteral("auth-notice"))->text(),
            QStringLiteral("Password updated. You can log in now."));
}

// The game's name stands at each screen's own size: large on the welcome
// and character pages, smaller on the sign-in and the lists, largest over
// the loading world. The size and the letter spacing both set the title's
// extent, so each is measured against a title made at the expected pair.
TEST(CharacterPages, EachScreensTitleStandsAtItsOwnSizeAndSpacing) {
  QTemporaryDir folder;
  CharacterProgram program(folder.path());
  program.shell->accountAccess = AccountAccess{.ready = [](std::function<void()> done) { done(); },
                                               .signedIn = [] { return false; },
                                               .logout = [](std::function<void()> done) { done(); },
                                               .authServices = [] { return AuthPageServices{}; },
                                               .rememberedUsername = [] { return std::optional<std::string>(); },
                                               .rememberLogin = [] { return false; }};
  struct Expected {
    double size;
    double spacing;
  };
  // Takes any widget and casts it, so a missing title and a widget of another class both end in
  // null. The ASSERT leaves only this lambda, and the screens after it are still checked.
  const auto check = [](QWidget* shown, Expected e, const char* where) {
    // Found by its name or place: the title class carries no meta-object of
    // its own, so a search by type alone finds any widget.
    const auto* title = dynamic_cast<const QuillmoorTitle*>(shown);
    ASSERT_NE(title, nullptr) << where;
    const QuillmoorTitle reference(e.size, e.spacing, false);
    EXPECT_EQ(title->sizeHint(), reference.sizeHint()) << where;
    // Two neighbouring pairs differ from it, so the check tells them apart.
    EXPECT_NE(title->sizeHint(), QuillmoorTitle(e.size, e.spacing + 2, false).sizeHint()) << where;
    EXPECT_NE(title->sizeHint(), QuillmoorTitle(e.size - 4, e.spacing, false).sizeHint()) << where;
  };
  check(program.root->findChild<QuillmoorTitle*>(QStringLiteral("welcome-title")), {72, 12}, "welcome");
  CharacterSelectPage* page = program.openSolo();
  ASSERT_NE(page, nullptr);
  check(page->findChild<QuillmoorTitle*>(QStringLiteral("character-select-title")), {72, 12}, "character list");
  page->findChild<UiButton*>(QStringLiteral("solo-login"))->click();
  MultiplayerAuthPage* auth = nullptr;
  ASSERT_TRUE(waitForWithDeletes([&] {
    return (auth = program.root->findChild<MultiplayerAuthPage*>(QStringLiteral("multiplayer-auth-page"))) != nullptr;
  }));
  check(auth->findChild<QuillmoorTitle*>(QStringLiteral("auth-title-art")), {56, 10}, "sign-in");

  // The list request is answered with no clusters and no error, which is enough for the page to
  // have its title.
  ClusterSelectionPage clusters([](auto done) { done({}, std::nullopt); }, [](const ClusterRow&) {},
                                [](const ClusterRow&) {}, nullptr);
  check(clusters.findChild<QuillmoorTitle*>(QStringLiteral("clusters-title-art")), {56, 10}, "cluster list");

  // The view is not booted here. lendBootScenery gives it the backdrop that stands over a loading
  // world, and the title is reached through that.
  GameView loading(dataFolder(), [] {});
  lendBootScenery(loading, dataFolder());
  ASSERT_NE(loading.bootBackdrop(), nullptr);
  check(dynamic_cast<QuillmoorTitle*>(loading.bootBackdrop()->title()), {118, 16}, "loading");
}

TEST(CharacterPages, TheClusterPageListsClustersAndExplainsAnOfflineOne) {
  // Listed in the opposite order to the one expected on screen, so the sorting has something to
  // do; the default cluster is also the offline one.
  std::vector<ClusterRow> listed = {{.id = "hard-1", .name = "Deep", .isDefault = false},
                                    {.id = "default", .name = "Classic", .online = false}};
  std::vector<std::string> chosen;
  bool skipped = false;
  // The list is delivered as soon as it is asked for, so the rows can be read right after show().
  // The middle callback only notes whether the page went past the choice.
  ClusterSelectionPage page([&](auto done) { done(listed, std::nullopt); }, [&](const ClusterRow&) { skipped = true; },
                            [&](const ClusterRow& c) { chosen.push_back(c.id); }, nullptr);
  page.resize(800, 600);
  page.show();
  ASSERT_FALSE(skipped);
  const auto rows = page.findChildren<QWidget*>(QStringLiteral("cluster-row"));
  ASSERT_EQ(rows.size(), 2);
  // The default normal cluster comes before the hard one.
  EXPECT_EQ(rows[0]->property("clusterId").toString(), QStringLiteral("default"));
  // Choosing the offline cluster must open the explanation and must not reach the `chosen`
  // callback.
  page.select(page.state().clusters()[0]);
  EXPECT_TRUE(chosen.empty());
  auto* dialog = page.findChild<QDialog*>(QStringLiteral("cluster-offline-dialog"));
  ASSERT_NE(dialog, nullptr);
  dialog->findChild<UiButton*>(QStringLiteral("cluster-offline-close"))->click();
  // With the dialog closed, a click on the online cluster goes through, and its id is the only one
  // recorded.
  qobject_cast<QAbstractButton*>(rows[1])->click();
  EXPECT_EQ(chosen, (std::vector<std::string>{"hard-1"}));
}

// Prepares a save with experience but no class, plays it through the solo page and leaves again.
// Booting has to fill in the class and the hotbar, and leaving has to write the class and the
// monsters back to the save.
TEST(CharacterPages, ARestoredSoloWorldStartsAtDawnGivesTheClassAndSavesItsMonsters) {
  QTemporaryDir folder;
  CharacterProgram program(folder.path());
  std::optional<CharacterSave> created;
  // Created through the repository first, so that the record has an id; the fields are then
  // changed and the same record is stored again.
  program.shell->saves().createSave(CreateCharacterDraft{.name = "Veteran"},
                                    [&](std::optional<CharacterSave> save, auto) { created = save; });
  ASSERT_TRUE(waitForWithDeletes([&] { return created.has_value(); }));
  // A level-6 character of an older build: no class yet, and the old default hotbar.
  created->world.experience = sim::CharacterProgress::experienceForLevel(6);
  created->world.hunterClassId.reset();
  // Ten empty slots with a single item in the first one.
  created->world.hotbarItemIds = sim::HotbarSlots(10);
  created->world.hotbarItemIds[0] = 288;
  bool stored = false;
  // `stored` turns true only if the write reported no error, so a failed write ends in the wait's
  // assertion.
  program.shell->saves().upsertSave(*created, [&](SaveError error) { stored = !error; });
  ASSERT_TRUE(waitForWithDeletes([&] { return stored; }));
  // The hotbar is also kept apart under the character's id. Removing that entry leaves the slots
  // in the save as the ones to go by.
  program.shell->hotbars().remove(created->id);

  CharacterSelectPage* page = program.openSolo();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->state().saves().size(), 1u);
  page->state().play(page->state().saves()[0]);
  GameView* game = nullptr;
  ASSERT_TRUE(waitForWithDeletes([&] {
    game = program.root->findChild<GameView*>(QStringLiteral("game-view"));
    return game != nullptr && (game->booted() || game->bootFailed());
  }));
  ASSERT_TRUE(game->booted()) << game->bootText().toStdString();
  sim::HeadlessDungeonState& world = game->soloWorld()->world();
  // 4.5 is half past four; the margin of 0.05 hours is three minutes of the world's time, for what
  // passes between the boot and this line.
  EXPECT_NEAR(world.dayNight().inWorldHour(), 4.5, 0.05);
  const sim::HeadlessActor* hero = game->soloWorld()->hero();
  ASSERT_NE(hero, nullptr);
  ASSERT_TRUE(hero->hunterClassId.has_value());
  EXPECT_NE(*hero->hunterClassId, "none");
  EXPECT_EQ(hero->hotbarItemIds, sim::HotbarAuthority::defaultSlots());
  // Copied, because the actor goes away with the game view while the class is still to be compared
  // with the save.
  const std::string hunterClass = *hero->hunterClassId;
  program.root->findChild<QPushButton*>(QStringLiteral("game-leave-button"))->click();
  // The saves are read without a further check below, so the wait also asks for the list to hold
  // something.
  ASSERT_TRUE(waitForWithDeletes([&] {
    return program.root->findChild<GameView*>(QStringLiteral("game-view")) == nullptr && !page->state().loadingList() &&
           !page->state().saves().empty();
  }));
  const CharacterWorldState& left = page->state().saves()[0].world;
  EXPECT_EQ(left.hunterClassId, hunterClass);
  ASSERT_TRUE(left.monsterWorld.has_value());
  // Read back through the game's own parser: the saved text has to be well formed for the
  // compatibility check to mean anything.
  const auto monsters = sim::SavedMonsterWorld::fromJson(*left.monsterWorld);
  EXPECT_TRUE(sim::isSavedMonsterWorldCompatible(monsters));
  EXPECT_TRUE(monsters.savedAtEpochMs.has_value());
}

}  // namespace
}  // namespace quill::client

int main(int argc, char** argv) {
  // Widgets, fonts and the clipboard need the application object, so it is made before any test
  // runs and outlives them all. It also takes its own arguments out of argv before the test
  // library reads the rest.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
