// The world page: titles and release tags of its rows, the toggle that shows
// worlds of older releases, and the dialogs a world of another release or
// one that needs a newer client opens before (or instead of) entering it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>

#include "client/core/preferences.h"
#include "client/l10n/game_locale.h"
#include "client/ui/ui_text.h"
#include "components/ui/characters/account_pages.h"
#include "components/ui/characters/character_select_page.h"
#include "components/ui/characters/selection_list_page.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

// Fills in only what the release rules look at. Player counts and the update flag keep their
// defaults unless a test sets them on the returned row.
WorldRow world(std::string shardId, std::string version, std::int64_t build = 0) {
  return WorldRow{.shardId = std::move(shardId), .appVersion = std::move(version), .appBuild = build};
}

// Keeps the order of the rows, so comparing the result checks the order as well as the choice.
std::vector<std::string> idsOf(const std::vector<WorldRow>& rows) {
  std::vector<std::string> ids;
  for (const WorldRow& r : rows) ids.push_back(r.shardId);
  return ids;
}

// Only a lowercase "world-" followed by nothing but digits, with a value of at least 1, becomes a
// title. The other rows keep their shard id as it is, including the one whose twenty digits are
// too large for a 64-bit number.
TEST(WorldPage, AWorldIsTitledByItsIndexWhenItsShardIdHasOne) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"world-12", "World 12"}, {"world-1", "World 1"},
      {"world-0", "world-0"},   {"world-", "world-"},
      {"world-1a", "world-1a"}, {"eu-3", "eu-3"},
      {"WORLD-4", "WORLD-4"},   {"world-99999999999999999999", "world-99999999999999999999"},
  };
  for (const auto& [shard, title] : cases) EXPECT_EQ(worldTitle(world(shard, "")), title) << shard;
  EXPECT_EQ(worldReleaseLabel(world("world-1", "1.7.27")), "v1.7.27");
  // A world without a version gets no label at all, rather than a lone "v".
  EXPECT_FALSE(worldReleaseLabel(world("world-1", "")));
}

TEST(WorldPage, AWorldsReleaseIsComparedByMajorAndMinorElseByBuild) {
  struct Case {
    std::string version;
    std::int64_t build;
    WorldReleaseMatch match;
  };
  // The version decides when it can be read: "1.6.40" is older although its build 75 alone would
  // count as the same, and "v1.7" is the same in spite of build 10. Patch numbers and suffixes do
  // not matter. Without a readable version the build decides, so "nightly" with 80 is newer and an
  // empty version with 60 older. With neither, the answer is unknown.
  const std::vector<Case> cases = {
      {"1.7.27", 0, WorldReleaseMatch::same},    {"v1.7", 10, WorldReleaseMatch::same},
      {"1.7.3+9", 0, WorldReleaseMatch::same},   {"1.6.40", 75, WorldReleaseMatch::older},
      {"0.9", 0, WorldReleaseMatch::older},      {"1.8.0-beta", 0, WorldReleaseMatch::newer},
      {"2.0", 0, WorldReleaseMatch::newer},      {"", 75, WorldReleaseMatch::same},
      {"nightly", 80, WorldReleaseMatch::newer}, {"", 60, WorldReleaseMatch::older},
      {"", 0, WorldReleaseMatch::unknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(worldReleaseMatch(world("w", c.version, c.build)), c.match) << c.version << " " << c.build;
  }
}

TEST(WorldPage, OlderReleasesAreHiddenUnlessShownOrNothingElseIsLeft) {
  // Only "a" is of an older release. The newer "c" and the unknown "d" stay in the list even with
  // the toggle off.
  const std::vector<WorldRow> mixed = {world("a", "1.6"), world("b", "1.7"), world("c", "1.9"), world("d", "")};
  EXPECT_EQ(idsOf(availableWorlds(mixed, false)), (std::vector<std::string>{"b", "c", "d"}));
  EXPECT_EQ(idsOf(availableWorlds(mixed, true)), (std::vector<std::string>{"a", "b", "c", "d"}));
  // Hiding both would leave the player with an empty page, so they are shown although the toggle
  // is off.
  const std::vector<WorldRow> allOlder = {world("a", "1.6"), world("b", "1.2")};
  EXPECT_EQ(idsOf(availableWorlds(allOlder, false)), (std::vector<std::string>{"a", "b"}));
}

TEST(WorldPage, ChoosingAWorldAsksWhatItsReleaseAndClientVersionNeed) {
  // The update flag wins over the release: this world has the client's own 1.7 and still cannot be
  // entered. Without the flag, older and newer worlds ask first, while the same release and an
  // unknown one are entered directly.
  WorldRow needsUpdate = world("a", "1.7");
  needsUpdate.requiresUpdate = true;
  EXPECT_EQ(worldChoiceFor(needsUpdate), WorldChoice::updateRequired);
  EXPECT_EQ(worldChoiceFor(world("b", "1.5")), WorldChoice::confirmRelease);
  EXPECT_EQ(worldChoiceFor(world("c", "1.9")), WorldChoice::confirmRelease);
  EXPECT_EQ(worldChoiceFor(world("d", "1.7.1")), WorldChoice::enter);
  EXPECT_EQ(worldChoiceFor(world("e", "")), WorldChoice::enter);
}

// A closed dialog can remain a child of the page until it is deleted, so only a visible one
// counts. Null means that none is open.
QDialog* openDialog(QWidget& page, const char* name) {
  for (QDialog* d : page.findChildren<QDialog*>(QString::fromLatin1(name))) {
    if (d->isVisible()) return d;
  }
  return nullptr;
}

void settle() {
  // processEvents alone does not carry out deleteLater, so those deletions are sent by hand
  // afterwards. Without this step findChildren could still find rows and dialogs that were already
  // replaced or closed.
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(WorldPage, TheToggleShowsOtherVersionsAndAnotherReleaseIsEnteredOnlyOnceConfirmed) {
  WorldRow needsUpdate = world("world-4", "1.7");
  needsUpdate.requiresUpdate = true;
  // One world of each kind, used by index further down: 0 is older, 1 the client's release, 2
  // newer, and 3 needs an update.
  const std::vector<WorldRow> listed = {world("world-1", "1.6.2"), world("world-2", "1.7.27"),
                                        world("world-3", "1.9.0"), needsUpdate};
  std::vector<std::string> chosen;
  // The listing answers within the call itself, so no waiting is needed before the rows are read.
  // Entered worlds are collected in chosen, which shows both what was entered and in which order.
  WorldSelectionPage page([&](auto done) { done(listed, std::nullopt); },
                          [&](const WorldRow& w) { chosen.push_back(w.shardId); }, nullptr);
  page.resize(800, 600);
  page.show();
  settle();
  // Reads the rows out of the widgets and not from the page's state, so it tests what was really
  // built.
  const auto shownIds = [&] {
    std::vector<std::string> ids;
    for (auto* row : page.findChildren<SelectionCard*>(QStringLiteral("world-row"))) {
      ids.push_back(row->property("shardId").toString().toStdString());
    }
    return ids;
  };
  EXPECT_EQ(shownIds(), (std::vector<std::string>{"world-2", "world-3", "world-4"}));
  auto* toggle = page.findChild<UiButton*>(QStringLiteral("show-other-releases"));
  ASSERT_NE(toggle, nullptr);
  EXPECT_FALSE(toggle->isChecked());
  toggle->click();
  // The list is rebuilt by the toggle. Settling first keeps old rows from being counted beside the
  // new ones.
  settle();
  EXPECT_TRUE(page.state().showOtherReleases());
  EXPECT_TRUE(toggle->isChecked());
  EXPECT_EQ(shownIds(), (std::vector<std::string>{"world-1", "world-2", "world-3", "world-4"}));
  // Taken after the toggle, so index 0 is now the older world-1 and index 1 is world-2. rows[1] is
  // clicked much later, which works because the dialogs in between do not rebuild the list.
  const auto rows = page.findChildren<SelectionCard*>(QStringLiteral("world-row"));
  EXPECT_EQ(rows[0]->property("releaseTag").toString(), QStringLiteral("v1.6.2"));
  EXPECT_TRUE(rows[0]->property("otherRelease").toBool());
  EXPECT_FALSE(rows[1]->property("otherRelease").toBool());
  EXPECT_EQ(rows[0]->fields().title, "World 1");
  EXPECT_EQ(rows[0]->fields().cornerTag, "v1.6.2");
  // The row was given no player numbers, so this is the status of the default values.
  EXPECT_EQ(rows[1]->fields().status, "0/70");
  EXPECT_EQ(rows[1]->fields().statusCaption, "capacity");

  // A newer world: the dialog offers another world, the update and joining.
  page.select(listed[2]);
  QDialog* dialog = openDialog(page, "release-mismatch-dialog");
  ASSERT_NE(dialog, nullptr);
  // The update button is there only because the world is newer; the older world further down must
  // not have it.
  EXPECT_NE(dialog->findChild<UiButton*>(QStringLiteral("update-dialog-update")), nullptr);
  dialog->findChild<UiButton*>(QStringLiteral("update-dialog-other-world"))->click();
  settle();
  // Going for another world closes the dialog and enters nothing.
  EXPECT_TRUE(chosen.empty());
  EXPECT_EQ(openDialog(page, "release-mismatch-dialog"), nullptr);
  // Asking for the same world again opens the dialog again: the earlier answer is not remembered.
  page.select(listed[2]);
  dialog = openDialog(page, "release-mismatch-dialog");
  ASSERT_NE(dialog, nullptr);
  dialog->findChild<UiButton*>(QStringLiteral("update-dialog-join"))->click();
  settle();
  EXPECT_EQ(chosen, (std::vector<std::string>{"world-3"}));

  // An older world has nothing to update to.
  page.select(listed[0]);
  dialog = openDialog(page, "release-mismatch-dialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->findChild<UiButton*>(QStringLiteral("update-dialog-update")), nullptr);
  // Dismissing the dialog must not enter the world. That is proved further down, where chosen
  // holds just world-3 and world-2.
  dialog->reject();
  settle();

  // A world that needs a newer client is never entered.
  page.select(listed[3]);
  dialog = openDialog(page, "update-required-dialog");
  ASSERT_NE(dialog, nullptr);
  // Closing is the way out of this dialog, and the later look at chosen shows that world-4 was not
  // entered.
  dialog->findChild<UiButton*>(QStringLiteral("update-dialog-close"))->click();
  settle();
  // The client's own release is entered at once.
  rows[1]->click();
  EXPECT_EQ(chosen, (std::vector<std::string>{"world-3", "world-2"}));
  toggle->click();
  settle();
  EXPECT_FALSE(page.state().showOtherReleases());
  EXPECT_EQ(shownIds(), (std::vector<std::string>{"world-2", "world-3", "world-4"}));
}

TEST(SelectionList, CapacityColoursHaveExclusiveLimits) {
  // The colour of an empty world serves as the reference, so the test fixes where the colours
  // change and not what they are.
  const std::uint32_t light = capacityColor(0, 10);
  // With no maximum there is no share to work out, and the light colour is used.
  EXPECT_EQ(capacityColor(50, 0), light);
  // Exactly half, 5 of 10, is still light. The middle colour covers 51 to 85 percent and the last
  // one begins at 86, so 50 and 85 belong to the lower side.
  EXPECT_EQ(capacityColor(5, 10), light);
  EXPECT_EQ(capacityColor(51, 100), capacityColor(85, 100));
  EXPECT_NE(capacityColor(85, 100), light);
  EXPECT_NE(capacityColor(86, 100), capacityColor(85, 100));
  EXPECT_EQ(capacityColor(100, 100), capacityColor(86, 100));
}

TEST(SelectionList, LoadingAndErrorsHideTheCardsAndTheFooter) {
  int refreshed = 0;
  int loggedOut = 0;
  int back = 0;
  // The names field is the prefix of the object names looked up below, such as list-refresh and
  // list-logout. The three callbacks only count, so each button can be tied to its own action.
  SelectionListPage page(
      {.title = QStringLiteral("Choose"),
       .emptyMessage = QStringLiteral("Nothing here."),
       .names = QStringLiteral("list")},
      [&] { ++refreshed; }, [&] { ++loggedOut; }, [&] { ++back; });
  auto* footer = new QWidget;
  page.setFooter(footer);
  page.resize(800, 600);
  page.show();
  const auto child = [&](const char* name) { return page.findChild<QWidget*>(QString::fromLatin1(name)); };
  auto* refresh = page.findChild<QAbstractButton*>(QStringLiteral("list-refresh"));
  ASSERT_NE(refresh, nullptr);
  // Cards are found by name: the card class has no meta-object of its own.
  const auto card = [&] {
    // A new card for each call, because present() puts the cards into the page's widget tree and
    // clears out the earlier ones.
    auto* c = new SelectionCard({.title = "One", .status = "3/5"});
    c->setObjectName(QStringLiteral("list-card"));
    return c;
  };
  // Finds hidden cards too, so whether they are visible is asked separately.
  const auto cardsShown = [&] { return page.findChildren<SelectionCard*>(QStringLiteral("list-card")); };

  // Loading: only the refresh button is off; log out and back still work.
  page.present(true, std::string("gone"), {card()});
  settle();
  EXPECT_FALSE(refresh->isEnabled());
  EXPECT_TRUE(child("list-loading")->isVisible());
  // An error was passed along with the loading flag, and loading wins: there is no Retry while an
  // answer is still on its way.
  EXPECT_FALSE(child("list-retry")->isVisible());
  EXPECT_FALSE(footer->isVisible());
  ASSERT_EQ(cardsShown().size(), 1);
  EXPECT_FALSE(cardsShown()[0]->isVisible());
  page.findChild<QAbstractButton*>(QStringLiteral("list-logout"))->click();
  page.findChild<QAbstractButton*>(QStringLiteral("list-back-button"))->click();
  EXPECT_EQ(loggedOut, 1);
  EXPECT_EQ(back, 1);

  // An error hides the cards even when some are passed; Retry reloads.
  page.present(false, std::string("The service did not answer."), {card()});
  settle();
  EXPECT_TRUE(refresh->isEnabled());
  EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("list-status"))->text(),
            QStringLiteral("The service did not answer."));
  EXPECT_FALSE(footer->isVisible());
  // Still one card and not two: the one from the loading call has been replaced.
  ASSERT_EQ(cardsShown().size(), 1);
  EXPECT_FALSE(cardsShown()[0]->isVisible());
  page.findChild<QAbstractButton*>(QStringLiteral("list-retry"))->click();
  // Retry and the Refresh button of the empty page run the same callback, so this counter goes to
  // 1 here and to 2 below.
  EXPECT_EQ(refreshed, 1);

  // Nothing to list: the empty text with its Refresh button, and the footer.
  page.present(false, std::nullopt, {});
  settle();
  EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("list-status"))->text(), QStringLiteral("Nothing here."));
  EXPECT_TRUE(child("list-refresh-empty")->isVisible());
  EXPECT_TRUE(footer->isVisible());
  EXPECT_TRUE(cardsShown().empty());
  page.findChild<QAbstractButton*>(QStringLiteral("list-refresh-empty"))->click();
  EXPECT_EQ(refreshed, 2);

  // Cards: shown in order, no message box.
  page.present(false, std::nullopt, {card(), card()});
  settle();
  const auto cards = cardsShown();
  ASSERT_EQ(cards.size(), 2);
  EXPECT_TRUE(cards[0]->isVisible());
  EXPECT_FALSE(child("list-message")->isVisible());
  EXPECT_TRUE(footer->isVisible());
}

TEST(WorldPage, TheShownListFollowsThePlayerCountsAndAPressOnARowSurvivesThem) {
  // The listing below reads these variables each time it is asked, so changing them plays the part
  // of a service whose answers change.
  std::int64_t online = 0;
  bool failing = false;
  int lists = 0;
  const auto listed = [&] {
    WorldRow first = world("world-1", "");
    first.playerCount = online;
    first.maxPlayers = 500;
    WorldRow second = world("world-2", "");
    second.maxPlayers = 500;
    return std::vector<WorldRow>{first, second};
  };
  std::vector<std::string> chosen;
  WorldSelectionPage page(
      [&](auto done) {
        // Counted before the answer, so failed listings are included.
        ++lists;
        if (failing) return done(std::nullopt, std::string("Could not load worlds."));
        done(listed(), std::nullopt);
      },
      [&](const WorldRow& w) { chosen.push_back(w.shardId + " " + std::to_string(w.playerCount)); }, nullptr, nullptr,
      40);
  page.resize(800, 600);
  page.show();
  settle();
  const auto rows = page.findChildren<SelectionCard*>(QStringLiteral("world-row"));
  ASSERT_EQ(rows.size(), 2);
  // Turns null if the card is destroyed. That lets the checks below tell a card that was updated
  // from one that was replaced by a new one looking the same.
  QPointer<SelectionCard> first = rows[0];
  EXPECT_EQ(first->fields().status, "0/500");

  // The player holds the mouse down on the row while someone signs in.
  const QPointF at = QPointF(first->rect().center());
  // Press and release are sent as two separate events, so that a new listing can arrive while the
  // button is held.
  QMouseEvent press(QEvent::MouseButtonPress, at, first->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(first, &press);
  ASSERT_TRUE(first->isDown());
  online = 1;
  // Waiting runs the event loop, in which the page lists the worlds again by itself. If it rebuilt
  // its rows, first would be null and the press would be lost.
  ASSERT_TRUE(testsupport::waitFor([&] { return first && first->fields().status == "1/500"; }, 3000));
  // The label on the card has to change as well, not only the fields behind it.
  EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("selection-card-status"))->text(), QStringLiteral("1/500"));
  EXPECT_TRUE(first->isDown());
  QMouseEvent release(QEvent::MouseButtonRelease, at, first->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(first, &release);
  settle();
  // The click is completed by the release, and the world handed over carries the new count:
  // "world-1 1" and not "world-1 0".
  EXPECT_EQ(chosen, (std::vector<std::string>{"world-1 1"}));

  // A listing that fails behind the rows leaves them as they were.
  failing = true;
  const int before = lists;
  // When the second of these listings begins, the first has already been answered with the error,
  // so the page has had a failure to react to.
  ASSERT_TRUE(testsupport::waitFor([&] { return lists >= before + 2; }, 3000));
  settle();
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->isHidden());
  EXPECT_EQ(first->fields().status, "1/500");
  // The failed listing is not reported either, since the page still has rows to show.
  EXPECT_EQ(page.state().error(), std::nullopt);

  // A hidden page asks no more.
  page.hide();
  const int whileHidden = lists;
  // The condition is never true, so this simply lets events run for 200 ms, time in which a page
  // that kept asking would raise the counter.
  testsupport::waitFor([] { return false; }, 200);
  EXPECT_EQ(lists, whileHidden);
}


// The texts a player sees in `widget`, as shown.
std::vector<QString> shownLabels(const QWidget& widget) {
  std::vector<QString> out;
  // Looks through labels at any depth and leaves out the empty ones.
  for (const QLabel* label : widget.findChildren<QLabel*>()) {
    if (!label->text().isEmpty()) out.push_back(label->text());
  }
  return out;
}

bool showsLabel(const QWidget& widget, const QString& text) {
  const std::vector<QString> shown = shownLabels(widget);
  // The whole text has to match; a part of a label is not enough.
  return std::find(shown.begin(), shown.end(), text) != shown.end();
}

TEST(WorldPage, TheWorldAndCharacterListsFollowALanguageChosenWhileTheyAreUp) {
  MemoryPreferences prefs;
  GameLocale locale(GameLocaleServices{.preferences = &prefs});
  GameLocale::setInstance(&locale);
  // Declared after locale and so destroyed before it, which keeps the global instance from
  // pointing to a locale that is gone. It also runs when an ASSERT leaves the test early.
  struct Restore {
    ~Restore() {
      L10n::install(QStringLiteral("en"), {});
      GameLocale::setInstance(nullptr);
    }
  } restore;
  WorldRow only = world("world-1", "");
  only.maxPlayers = 500;
  {
    WorldSelectionPage page([&](auto done) { done(std::vector<WorldRow>{only}, std::nullopt); }, [](const WorldRow&) {},
                            nullptr, nullptr, 40);
    page.resize(800, 600);
    page.show();
    settle();
    ASSERT_EQ(page.findChildren<SelectionCard*>(QStringLiteral("world-row")).size(), 1);
    // Guarded for the same reason as in the test above: the card itself must live through the
    // change of language.
    QPointer<SelectionCard> card = page.findChildren<SelectionCard*>(QStringLiteral("world-row"))[0];
    EXPECT_TRUE(showsLabel(*card, QStringLiteral("Available for adventure")));
    EXPECT_TRUE(showsLabel(*card, QStringLiteral("capacity")));
    // Installing only swaps the table of texts. The page learns of it through notifyListeners, so
    // the call has to come after the install.
    L10n::install(QStringLiteral("de"), {{QStringLiteral("Available for adventure"), QStringLiteral("Bereit")},
                                         {QStringLiteral("capacity"), QStringLiteral("Kapazität")}});
    locale.notifyListeners();
    settle();
    // The same card, kept for its counts, now reads in the new language.
    ASSERT_TRUE(card);
    EXPECT_TRUE(showsLabel(*card, QStringLiteral("Bereit")));
    EXPECT_TRUE(showsLabel(*card, QStringLiteral("Kapazität")));
    EXPECT_FALSE(showsLabel(*card, QStringLiteral("Available for adventure")));
  }
  // Back to English before the second page is built, so that its first text can be compared with
  // the English one.
  L10n::install(QStringLiteral("en"), {});
  locale.notifyListeners();
  CharacterSelectPageServices services;
  services.state.list = [](auto done) { done(CharacterListResult{}, std::nullopt); };
  // The services are moved into the page below, so they have to be filled in before that.
  services.signedInAs = "aldatest";
  CharacterSelectPage page(CharacterSelectMode::multiplayer, std::move(services));
  page.resize(800, 600);
  page.show();
  settle();
  auto* who = page.findChild<QLabel*>(QStringLiteral("character-signed-in-as"));
  ASSERT_NE(who, nullptr);
  EXPECT_EQ(who->text(), QStringLiteral("Logged in as aldatest"));
  // The translation is looked up with {name} still in the text, and the name is put in afterwards:
  // "Angemeldet als {name}" becomes "Angemeldet als aldatest". Were the name put in first, the
  // text would match no entry of the table.
  L10n::install(QStringLiteral("de"), {{QStringLiteral("Logged in as {name}"), QStringLiteral("Angemeldet als {name}")},
                                       {QStringLiteral("Choose your fate"), QStringLiteral("Wähle dein Schicksal")}});
  locale.notifyListeners();
  settle();
  // The same label object is read again, so the page has to change its text in place.
  EXPECT_EQ(who->text(), QStringLiteral("Angemeldet als aldatest"));
  EXPECT_TRUE(showsLabel(page, QStringLiteral("Wähle dein Schicksal")));
}

}  // namespace
}  // namespace quill::client
