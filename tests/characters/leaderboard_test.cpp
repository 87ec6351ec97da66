// Leaderboards: the query and the rows as the account service reads and
// answers them, the device ranking of local saves, the service that loads
// one board (only the newest load publishes), and the screen offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>

#include "client/ui/ui_text.h"
#include "components/ui/characters/leaderboard_model.h"
#include "components/ui/characters/leaderboard_view.h"
#include "sim/protocol/shared_payloads.h"

namespace quill::client {
namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

// The expected lists are compared in order, so the order of the parameters is part of what is
// checked, not just their presence. The skill is sent only on the proficiency board, where an
// unset one is sent as sword, and the class filter travels under the key "class".
TEST(LeaderboardQuery, QueryParametersFollowTheCategory) {
  EXPECT_EQ(LeaderboardQuery{}.toQueryParameters(), (Params{{"category", "level"}, {"limit", "50"}}));
  EXPECT_EQ((LeaderboardQuery{.category = LeaderboardCategory::proficiency}.toQueryParameters()),
            (Params{{"category", "proficiency"}, {"skill", "sword"}, {"limit", "50"}}));
  // The skill is set to axe here but must not appear, because the weekly kills board has no use
  // for it.
  EXPECT_EQ((LeaderboardQuery{.category = LeaderboardCategory::pvpKillsWeek, .skill = "axe", .classId = "archer"}
                 .toQueryParameters()),
            (Params{{"category", "pvpKillsWeek"}, {"class", "archer"}, {"limit", "50"}}));
}

// An unset skill and an explicit sword ask for the same board, so they must compare equal. The
// service's reload test further down depends on this when it calls setSkill("sword") and expects
// no new load.
TEST(LeaderboardQuery, NoSkillEqualsSword) {
  EXPECT_EQ(LeaderboardQuery{}, (LeaderboardQuery{.skill = "sword"}));
  EXPECT_NE(LeaderboardQuery{}, (LeaderboardQuery{.skill = "axe"}));
  // The class "none" is a filter of its own that picks characters without a class, while an unset
  // class filters nothing, so the two must differ.
  EXPECT_NE(LeaderboardQuery{}, (LeaderboardQuery{.classId = "none"}));
}

// Rows come from outside, so a wrong type or a missing field falls back to a default instead of
// failing the whole board.
TEST(LeaderboardEntry, ReadsRowsLeniently) {
  struct Case {
    const char* json;
    LeaderboardEntry expected;
  };
  // A fractional rank is cut, so 2.9 reads as 2. A name that is the number 7 reads as empty, a
  // value of 1e300 is held at the largest 64-bit integer, and a level of -3 is passed through as
  // it is.
  const Case cases[] = {
      {R"({})", {.rank = 0, .name = "", .level = 1, .classId = "none", .value = 0, .mine = false}},
      {R"({"rank":2.9,"name":"Mira","level":14,"classId":"fireMage","value":14,"mine":true})",
       {.rank = 2, .name = "Mira", .level = 14, .classId = "fireMage", .value = 14, .mine = true}},
      // An unknown class reads as none; "mine" is true only for the literal true.
      {R"({"rank":1,"classId":"wizard","mine":"true","name":7})", {.rank = 1, .classId = "none"}},
      {R"({"value":1e300,"level":-3})", {.level = -3, .value = std::numeric_limits<std::int64_t>::max()}},
  };
  for (const Case& c : cases) EXPECT_EQ(LeaderboardEntry::fromJson(SheetJson::parse(c.json)), c.expected) << c.json;
  // A character without a class is still shown with a class name, Hunter.
  EXPECT_EQ((LeaderboardEntry{.classId = "none"}.className()), "Hunter");
  EXPECT_EQ((LeaderboardEntry{.classId = "natureMage"}.className()), "Nature Mage");
}

// Builds the stats through fromProgress, so the ranking tests work on derived levels and ratings
// instead of hand-written ones. The defaults describe a character with nothing trained, no kills
// and no class.
LeaderboardCandidate candidate(const std::string& name, std::int64_t experience, SheetJson skills = SheetJson::object(),
                               sim::PvpWeeklyKills kills = {}, std::optional<std::string> cls = std::nullopt) {
  return {.name = name, .stats = LeaderboardStats::fromProgress(skills, experience, cls, kills)};
}

// The parsed optional is dereferenced without a check, so pass only text that is known to be a
// valid ISO time.
sim::Timestamp at(const char* iso) {
  return *sim::parseIsoTimestamp(iso);
}

// The progress names just one skill, yet every skill gets a rating: axe at level 12 rates 60 and
// the untouched sword rates 0. The experience of -20 is raised to 0, which gives level 1, and the
// unknown class becomes none.
TEST(LeaderboardStats, RatesAllTwelveSkillsAndNormalisesTheClass) {
  const LeaderboardStats s =
      LeaderboardStats::fromProgress(SheetJson::parse(R"({"axe":{"level":12}})"), -20, "wizard", {});
  EXPECT_EQ(s.experience, 0);
  EXPECT_EQ(s.level, 1);
  EXPECT_EQ(s.classId, "none");
  // This has to stop the test when it fails, because front() on an empty list is undefined.
  ASSERT_EQ(s.proficiency.size(), 12u);
  EXPECT_EQ(s.proficiency.front().first, "sword");
  EXPECT_EQ(s.proficiencyOf("sword"), 0);
  EXPECT_EQ(s.proficiencyOf("axe"), 60);
  // A progress that does not read rates nothing rather than failing.
  EXPECT_EQ(
      LeaderboardStats::fromProgress(SheetJson::parse(R"({"axe":"x"})"), 0, std::nullopt, {}).proficiencyOf("axe"), 0);
}

TEST(LeaderboardRanker, RanksTheDeviceLikeTheService) {
  // This is a Sunday, the last day of ISO week 2025-W01, which began on 30 December 2024. The week
  // id therefore has to come from the ISO rule and not from the calendar year of the week's first
  // day.
  const sim::Timestamp now = at("2025-01-05T12:00:00Z");
  const sim::PvpWeeklyKills thisWeek{.week = sim::IsoWeek::idFor(now), .kills = 3};
  // Nine kills would beat Cora's three, so bram would lead the weekly board if the week were
  // ignored.
  const sim::PvpWeeklyKills lastWeek{.week = "2024-W52", .kills = 9};
  // The input runs opposite to the expected order, so a ranking that only copied its input would
  // fail.
  const std::vector<LeaderboardCandidate> all = {candidate("bram", 0, SheetJson::object(), lastWeek),
                                                 candidate("Aldo", 0),
                                                 candidate("Cora", 50000, SheetJson::object(), thisWeek, "archer")};
  // An empty query means the level board with no class filter, so characters with 0 experience are
  // listed too.
  const auto level = rankLeaderboard(all, {}, now);
  ASSERT_EQ(level.size(), 3u);
  EXPECT_EQ(level[0].name, "Cora");
  // Same level and experience: by name regardless of case.
  EXPECT_EQ(level[1].name, "Aldo");
  EXPECT_EQ(level[2].name, "bram");
  EXPECT_EQ(level[2].rank, 3);
  // Every save on the device belongs to the player, so even the last row is marked as mine.
  EXPECT_TRUE(level[2].mine);
  // Kills of an earlier week do not count; 0 is not ranked off the level board.
  const auto kills = rankLeaderboard(all, {.category = LeaderboardCategory::pvpKillsWeek}, now);
  ASSERT_EQ(kills.size(), 1u);
  EXPECT_EQ(kills[0].name, "Cora");
  EXPECT_EQ(kills[0].value, 3);
  // The query leaves the skill unset, so it ranks sword, which none of the three has trained, and
  // zero ratings are left out.
  EXPECT_TRUE(rankLeaderboard(all, {.category = LeaderboardCategory::proficiency}, now).empty());
  const auto archers = rankLeaderboard(all, {.classId = "archer"}, now);
  ASSERT_EQ(archers.size(), 1u);
  EXPECT_EQ(archers[0].classId, "archer");
  // Filtering by "none" keeps bram and Aldo, the two candidates built without a class.
  EXPECT_EQ(rankLeaderboard(all, {.classId = "none"}, now).size(), 2u);
}

// The strongest character is added last, so this also shows that the cut to fifty comes after the
// sort. Hero59 leads with 59000 experience and Hero10 takes row 50; Hero0 to Hero9 drop out.
TEST(LeaderboardRanker, SixtyCharactersGiveFiftyRows) {
  std::vector<LeaderboardCandidate> many;
  for (int i = 0; i < 60; ++i) many.push_back(candidate("Hero" + std::to_string(i), i * 1000));
  const auto rows = rankLeaderboard(many, {}, utcNow());
  ASSERT_EQ(rows.size(), 50u);
  EXPECT_EQ(rows.front().rank, 1);
  EXPECT_EQ(rows.back().rank, 50);
  EXPECT_EQ(rows.front().name, "Hero59");
}

// A board whose loads finish when the test says so.
struct Loads {
  // Read each time the service asks, so a test can change it while a board is open.
  bool signedIn = true;
  int globalCalls = 0;
  // Callbacks are kept in the order of the requests, each with its query, so a test can answer
  // them late, out of order or not at all.
  std::vector<std::pair<LeaderboardQuery, LoadDone<std::vector<LeaderboardEntry>>>> global;
  std::vector<LoadDone<std::vector<LeaderboardCandidate>>> device;
  // The functions capture this object by pointer, so it must outlive the service or view that uses
  // them and must not be moved. The tests declare it first, which destroys it last.
  LeaderboardFunctions functions() {
    return {.fetchGlobal =
                [this](const LeaderboardQuery& q, auto done) {
                  ++globalCalls;
                  global.emplace_back(q, std::move(done));
                },
            .loadDevice = [this](auto done) { device.push_back(std::move(done)); },
            .isSignedIn = [this] { return signedIn; },
            .now = [] { return *sim::parseIsoTimestamp("2025-01-05T12:00:00Z"); }};
  }
};

// Ranks follow the order of the names: the size is read before the row is added, so the first name
// gets rank 1.
std::vector<LeaderboardEntry> rowsNamed(std::initializer_list<const char*> names) {
  std::vector<LeaderboardEntry> out;
  for (const char* n : names) out.push_back({.rank = static_cast<std::int64_t>(out.size()) + 1, .name = n});
  return out;
}

TEST(LeaderboardService, OnlyTheNewestLoadPublishes) {
  Loads loads;
  auto service = std::make_shared<LeaderboardService>(LeaderboardSource::global, loads.functions());
  service->refresh();
  // Changing the category starts a load by itself, without a call to refresh, so two loads are now
  // waiting.
  service->setCategory(LeaderboardCategory::pvpKillsWeek);
  ASSERT_EQ(loads.global.size(), 2u);
  EXPECT_EQ(loads.global[1].first.category, LeaderboardCategory::pvpKillsWeek);
  // The newer load is answered first and ends the loading state, although the older one is still
  // open.
  loads.global[1].second(rowsNamed({"Second"}), std::nullopt);
  EXPECT_FALSE(service->loading());
  // The older answer arrives last and must be dropped, or level rows would show under the kills
  // category.
  loads.global[0].second(rowsNamed({"First"}), std::nullopt);
  ASSERT_EQ(service->entries().size(), 1u);
  EXPECT_EQ(service->entries()[0].name, "Second");
  // The previous rows stay while a new load runs.
  service->refresh();
  EXPECT_TRUE(service->loading());
  EXPECT_EQ(service->entries().size(), 1u);
  // A failure shows the service's sentence and no rows.
  loads.global.back().second(std::nullopt, "Too many attempts. Please wait a while and try again.");
  EXPECT_TRUE(service->entries().empty());
  EXPECT_EQ(service->error(), "Too many attempts. Please wait a while and try again.");
  EXPECT_FALSE(service->needsSignIn());
}

// Each setter call in the first group leaves the query or source as it was: sword equals an unset
// skill, global and level are already chosen, and an unknown skill is not taken over. Only the
// first refresh counts.
TEST(LeaderboardService, EqualQueriesAndTheSameSourceDoNotReload) {
  Loads loads;
  auto service = std::make_shared<LeaderboardService>(LeaderboardSource::global, loads.functions());
  service->refresh();
  service->setSkill("sword");
  service->setSource(LeaderboardSource::global);
  service->setCategory(LeaderboardCategory::level);
  service->setSkill("not-a-skill");
  EXPECT_EQ(loads.globalCalls, 1);
  service->setClassFilter("archer");
  service->setClassFilter("archer");
  // Clearing the filter is a real change. The three loads are the refresh, the first archer filter
  // and this one; the repeated archer adds none.
  service->setClassFilter(std::nullopt);
  EXPECT_EQ(loads.globalCalls, 3);
  EXPECT_FALSE(service->query().classId);
}

TEST(LeaderboardService, SignedOutTheGlobalBoardAsksForASignInWithoutARequest) {
  Loads loads{.signedIn = false};
  auto service = std::make_shared<LeaderboardService>(LeaderboardSource::global, loads.functions());
  service->refresh();
  // The sign-in state is checked before the fetch, so no request goes out that could only be
  // refused.
  EXPECT_EQ(loads.globalCalls, 0);
  EXPECT_TRUE(service->needsSignIn());
  EXPECT_EQ(service->error(), kLeaderboardSignInText);
  // The device board needs no account; a failed device load is a plain failure.
  service->setSource(LeaderboardSource::device);
  ASSERT_EQ(loads.device.size(), 1u);
  // Neither rows nor a sentence are given, so the service falls back to its general failure text.
  loads.device[0](std::nullopt, std::nullopt);
  EXPECT_EQ(service->error(), kLeaderboardFailedText);
  EXPECT_FALSE(service->needsSignIn());
}

TEST(LeaderboardService, TheDeviceBoardRanksTheCandidatesAtTheServicesTime) {
  Loads loads;
  auto service = std::make_shared<LeaderboardService>(LeaderboardSource::device, loads.functions());
  // No refresh came before, so this change of category makes the first and only device load.
  service->setCategory(LeaderboardCategory::pvpKillsWeek);
  ASSERT_EQ(loads.device.size(), 1u);
  // The fixed clock lies in 2025-W01, so Mira's 2 kills count and Old's 7 from 2024-W40 do not,
  // which leaves one row.
  loads.device[0](
      std::vector<LeaderboardCandidate>{candidate("Mira", 0, SheetJson::object(), {.week = "2025-W01", .kills = 2}),
                                        candidate("Old", 0, SheetJson::object(), {.week = "2024-W40", .kills = 7})},
      std::nullopt);
  ASSERT_EQ(service->entries().size(), 1u);
  EXPECT_EQ(service->entries()[0].name, "Mira");
  // The text for an empty board follows the query alone, so it can be read even while a row is
  // present.
  EXPECT_EQ(service->emptyText(), "No player kills this week yet.");
  // The load started here is never answered; the text and the heading must follow the new category
  // without waiting for rows.
  service->setCategory(LeaderboardCategory::proficiency);
  EXPECT_EQ(service->emptyText(), "Nobody has trained Sword yet.");
  EXPECT_EQ(service->valueHeading(), "Rating");
}

TEST(LeaderboardService, NothingPublishesAfterDispose) {
  Loads loads;
  auto service = std::make_shared<LeaderboardService>(LeaderboardSource::global, loads.functions());
  int notified = 0;
  Subscription sub(*service, [&] { ++notified; });
  service->refresh();
  // Starting a load may itself notify, so the count is taken after the refresh and only later
  // notices would show.
  const int before = notified;
  service->dispose();
  // The waiting callback still exists after dispose and can still be called, but it must neither
  // store rows nor notify.
  loads.global[0].second(rowsNamed({"Late"}), std::nullopt);
  EXPECT_EQ(notified, before);
  EXPECT_TRUE(service->entries().empty());
}

TEST(LeaderboardTables, ClassOptionsAndRankColours) {
  const auto& options = leaderboardClassOptions();
  // Twelve classes are followed by "none", which stays last and outside the order of the others.
  ASSERT_EQ(options.size(), 13u);
  EXPECT_EQ(options.front(), "archer");
  EXPECT_EQ(options[1], "axeman");
  EXPECT_EQ(options[11], "vampire");
  EXPECT_EQ(options.back(), "none");
  EXPECT_EQ(leaderboardRankColor(1), 0xE9C46Au);
  EXPECT_EQ(leaderboardRankColor(2), 0xC9CED6u);
  EXPECT_EQ(leaderboardRankColor(3), 0xC7895Bu);
  // The first three ranks each have their own colour; rank 4 already gets a different, fourth one.
  EXPECT_EQ(leaderboardRankColor(4), 0x8A7A66u);
}

TEST(LeaderboardView, OpensWithOneLoadAndShowsTheRowsWithTheirKeys) {
  Loads loads;
  LeaderboardView view(LeaderboardSource::global, loads.functions(), nullptr);
  view.resize(640, 480);
  view.show();
  // Creating and showing the view must add up to a single load, not one for each step.
  EXPECT_EQ(loads.globalCalls, 1);
  // Widgets are found by object name here and below, so renaming one in the view breaks these
  // tests.
  auto* skill = view.findChild<QComboBox*>(QStringLiteral("leaderboard-skill-filter"));
  ASSERT_NE(skill, nullptr);
  // A child counts as visible only when its parents are shown too, so these checks need the show()
  // call above.
  EXPECT_FALSE(skill->isVisible());
  view.findChild<UiButton*>(QStringLiteral("leaderboard-category-proficiency"))->click();
  EXPECT_TRUE(skill->isVisible());
  EXPECT_EQ(loads.globalCalls, 2);
  std::vector<LeaderboardEntry> rows = rowsNamed({"Mira", "<b>Tobin</b>"});
  rows[1].mine = true;
  loads.global.back().second(rows, std::nullopt);
  // Pending events are run first so that the view's rows and layout are settled before they are
  // looked up.
  QApplication::processEvents();
  auto* second = view.findChild<QWidget*>(QStringLiteral("leaderboard-row-2"));
  ASSERT_NE(second, nullptr);
  auto* name = second->findChild<QLabel*>(QStringLiteral("leaderboard-row-name"));
  ASSERT_NE(name, nullptr);
  // A player's name is never read as markup.
  EXPECT_EQ(name->textFormat(), Qt::PlainText);
  EXPECT_EQ(name->text(), QStringLiteral("<b>Tobin</b>"));
  // Another category hides the skill choice but keeps it in the query.
  skill->setCurrentIndex(1);
  Q_EMIT skill->activated(1);
  EXPECT_EQ(view.service().query().skill, "axe");
  view.findChild<UiButton*>(QStringLiteral("leaderboard-category-level"))->click();
  EXPECT_FALSE(skill->isVisible());
  EXPECT_EQ(view.service().query().skill, "axe");
}

TEST(LeaderboardView, EachRowIsOneEvenPanelWithNoBarsBehindItsTexts) {
  Loads loads;
  LeaderboardView view(LeaderboardSource::global, loads.functions(), nullptr);
  view.resize(640, 480);
  view.show();
  std::vector<LeaderboardEntry> rows = rowsNamed({"Mira", "Tobin"});
  // One row is the player's own and one is not, so both kinds of row are painted and compared.
  rows[1].mine = true;
  loads.global.back().second(rows, std::nullopt);
  QApplication::processEvents();
  for (const std::int64_t rank : {1, 2}) {
    SCOPED_TRACE(rank);
    auto* row = view.findChild<QWidget*>(QStringLiteral("leaderboard-row-") + QString::number(rank));
    ASSERT_NE(row, nullptr);
    // Grabbing the row renders it with its children, so a label that painted its own background
    // would show in the image.
    const QImage shot = row->grab().toImage();
    // The row's own background, in its top margin, against the empty right
    // end of each text beside it: the same colour when nothing paints twice.
    const QColor panel = shot.pixelColor(row->width() / 2, 3);
    for (const char* key : {"leaderboard-row-name", "leaderboard-row-rank", "leaderboard-row-value"}) {
      auto* label = row->findChild<QLabel*>(QString::fromLatin1(key));
      ASSERT_NE(label, nullptr) << key;
      // The sample is taken at the end away from the text: 2 pixels from the left for a
      // right-aligned label, otherwise 3 pixels from the right, so x is 97 in a label 100 wide.
      const QPoint blank =
          label->mapTo(row, QPoint(label->alignment() & Qt::AlignRight ? 2 : label->width() - 3, label->height() / 2));
      EXPECT_EQ(shot.pixelColor(blank), panel) << key << " at " << blank.x() << "," << blank.y();
    }
  }
}

TEST(LeaderboardView, RanksAndValuesFitTheirColumnsUnderTheirHeadings) {
  // A narrow and a wide view are both tried, since the columns must hold their texts at either
  // size.
  for (const int width : {320, 640}) {
    Loads loads;
    LeaderboardView view(LeaderboardSource::global, loads.functions(), nullptr);
    view.resize(width, 900);
    view.show();
    std::vector<LeaderboardEntry> rows;
    // The ranks step from one to two and from two to three digits, and the values run from 1013 to
    // 129664, so four to six digits must fit.
    for (const std::int64_t rank : {1, 9, 10, 99, 100, 128}) {
      rows.push_back({.rank = rank, .name = "Hunter" + std::to_string(rank), .level = rank, .value = rank * 1013});
    }
    loads.global.back().second(rows, std::nullopt);
    QApplication::processEvents();
    // Both edges are measured in the view's coordinates, because headings and row labels have
    // different parents.
    const auto left = [&](QWidget* w) { return w->mapTo(&view, QPoint(0, 0)).x(); };
    const auto right = [&](QWidget* w) { return left(w) + w->width(); };
    auto* rankHead = view.findChild<QLabel*>(QStringLiteral("leaderboard-rank-heading"));
    auto* valueHead = view.findChild<QLabel*>(QStringLiteral("leaderboard-value-heading"));
    ASSERT_TRUE(rankHead != nullptr && valueHead != nullptr);
    // A label fits when it is at least as wide as its text in its own font, so nothing is cut off.
    const auto fits = [](QLabel* l) { return l->width() >= l->fontMetrics().horizontalAdvance(l->text()); };
    EXPECT_TRUE(fits(rankHead));
    EXPECT_TRUE(fits(valueHead)) << valueHead->text().toStdString();
    for (const LeaderboardEntry& e : rows) {
      auto* row = view.findChild<QWidget*>(QStringLiteral("leaderboard-row-") + QString::number(e.rank));
      ASSERT_NE(row, nullptr) << e.rank;
      auto* rank = row->findChild<QLabel*>(QStringLiteral("leaderboard-row-rank"));
      auto* value = row->findChild<QLabel*>(QStringLiteral("leaderboard-row-value"));
      ASSERT_TRUE(rank != nullptr && value != nullptr) << e.rank;
      EXPECT_TRUE(fits(rank)) << "rank " << e.rank << " at " << width;
      EXPECT_TRUE(fits(value)) << "value of " << e.rank << " at " << width;
      // Each column lies under its heading.
      EXPECT_NEAR(left(rank), left(rankHead), 1) << e.rank << " at " << width;
      EXPECT_EQ(rank->width(), rankHead->width()) << e.rank;
      EXPECT_NEAR(right(value), right(valueHead), 1) << e.rank << " at " << width;
      EXPECT_EQ(value->width(), valueHead->width()) << e.rank;
      // The right edge must also stay inside the view, or a column could line up with its heading
      // and still be out of sight.
      EXPECT_LE(right(value), view.width()) << e.rank << " at " << width;
    }
  }
}

TEST(LeaderboardView, SignedOutItOffersASignInThatReloadsTheRows) {
  Loads loads{.signedIn = false};
  int asked = 0;
  // Stands in for the sign-in dialog and succeeds at once. The state is changed before done(true),
  // because the reload that follows asks whether the player is signed in.
  LeaderboardView view(LeaderboardSource::global, loads.functions(), [&](std::function<void(bool)> done) {
    ++asked;
    loads.signedIn = true;
    done(true);
  });
  view.show();
  auto* message = view.findChild<QLabel*>(QStringLiteral("leaderboard-error"));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text(), QString::fromUtf8(kLeaderboardSignInText));
  auto* signIn = view.findChild<UiButton*>(QStringLiteral("leaderboard-sign-in"));
  ASSERT_TRUE(signIn->isVisible());
  signIn->click();
  EXPECT_EQ(asked, 1);
  // The signed-out opening made no request, so the one call counted here is the reload after the
  // sign-in.
  EXPECT_EQ(loads.globalCalls, 1);
  // The reload has not been answered yet, so the button must go away without waiting for rows.
  EXPECT_FALSE(signIn->isVisible());
}

}  // namespace
}  // namespace quill::client
