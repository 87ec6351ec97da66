// The quests file read into the catalog, the quest log's JSON and
// transitions, objective progress and the board rules over a log.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "imports/content_json.h"
#include "sim/quests/quest_catalog.h"
#include "sim/quests/quest_log.h"

namespace quill::sim {
namespace {

// Feeds small JSON documents to the static catalog and reads the records back. Each load replaces
// the records of the one before, and tear-down empties the catalog so that no test sees another's
// quests.
class QuestCatalogTest : public ::testing::Test {
 protected:
  void TearDown() override { QuestCatalog::clear(); }
  // Wraps one record in a document and hands back the catalog's own entry. The reference is good
  // only until the next load or clear, so a test must finish with one record before it loads
  // another.
  static const QuestBalanceEntry& load(const std::string& record) {
    QuestCatalog::loadFromJsonString(R"({"quests": [)" + record + "]}");
    EXPECT_EQ(QuestCatalog::byId().size(), 1u);
    return QuestCatalog::byId().begin()->second;
  }
};

TEST_F(QuestCatalogTest, PortalCostDefaultsAndTruncates) {
  // An object without the key gives the default price of 500; a fraction is cut off, not rounded,
  // so 250.9 becomes 250.
  QuestCatalog::loadFromJsonString(R"({"quests": []})");
  EXPECT_EQ(QuestCatalog::portalGoldCost(), 500);
  QuestCatalog::loadFromJsonString(R"({"portalGoldCost": 250.9})");
  EXPECT_EQ(QuestCatalog::portalGoldCost(), 250);
  // A document that is no object leaves the price as it was.
  QuestCatalog::loadFromJsonString("[1]");
  EXPECT_EQ(QuestCatalog::portalGoldCost(), 250);
  // The records are emptied even by a document that is no object; only the price is kept.
  EXPECT_TRUE(QuestCatalog::byId().empty());
}

TEST_F(QuestCatalogTest, RecordsWithoutIdAreSkippedAndTitlesFallBackToTheId) {
  // Only the last element survives: an empty id, a bare number and a missing id are each passed
  // over without an error.
  QuestCatalog::loadFromJsonString(R"({"quests": [{"id": ""}, 7, {"title": "x"}, {"id": "a"}]})");
  ASSERT_EQ(QuestCatalog::byId().size(), 1u);
  EXPECT_EQ(QuestCatalog::questById("a")->title, "a");
}

TEST_F(QuestCatalogTest, LenientKeysFallBackToTheirDefaults) {
  struct Case {
    const char* record;
    std::string giver;
    QuestObjective objective;
    QuestBoard board;
  };
  // An empty giver and one of the wrong kind both read as dezodu, and a missing board as task.
  // Side with a capital still gives the side board and not the default, so letter case does not
  // matter there.
  const Case cases[] = {
      {R"({"id": "q", "giver": ""})", "dezodu", QuestObjective::kill, QuestBoard::task},
      {R"({"id": "q", "giver": 5})", "dezodu", QuestObjective::kill, QuestBoard::task},
      {R"({"id": "q", "giver": "sigrid", "objective": "Kill", "board": "Side"})", "sigrid", QuestObjective::kill,
       QuestBoard::task},
      {R"({"id": "q", "objective": "collect", "board": "side"})", "dezodu", QuestObjective::collect, QuestBoard::side},
      {R"({"id": "q", "objective": "talk", "board": "quest"})", "dezodu", QuestObjective::talk, QuestBoard::quest},
  };
  for (const Case& c : cases) {
    const QuestBalanceEntry& q = load(c.record);
    EXPECT_EQ(q.giver, c.giver) << c.record;
    EXPECT_EQ(q.objective, c.objective) << c.record;
    EXPECT_EQ(q.board, c.board) << c.record;
  }
}

TEST_F(QuestCatalogTest, ListsKeepOnlyTheirUsableElements) {
  // Each list holds a good element among bad ones, and the bad ones drop out singly: ids of zero
  // or less, empty names, a stack without a count, a marker without its y.
  const QuestBalanceEntry& q = load(R"({"id": "q", "rewardItemIds": [0, -3, 12, null],
      "targetClassNames": ["", "wolf", 5], "requiresCompletedQuestId": "",
      "collectItems": [{"itemId": 0, "count": 3}, {"itemId": 7, "count": 2}],
      "rewardStacks": [{"itemClassId": 4}, {"itemClassId": 4, "count": 2}],
      "mapMarkers": [{"floor": 1, "x": 2}, {"floor": 1, "x": 2, "y": 3}]})");
  EXPECT_EQ(q.rewardItemIds, (std::vector<std::int64_t>{12}));
  EXPECT_EQ(q.targetClassNames, (std::vector<std::string>{"wolf"}));
  // An empty prerequisite id means no prerequisite, not a quest with an empty name that could
  // never be completed.
  EXPECT_FALSE(q.requiresCompletedQuestId);
  EXPECT_EQ(q.collectItems, (std::vector<QuestRewardStack>{{7, 2}}));
  EXPECT_EQ(q.rewardStacks, (std::vector<QuestRewardStack>{{4, 2}}));
  EXPECT_EQ(q.mapMarkers, (std::vector<QuestMapPoint>{{1, 2, 3}}));
}

TEST_F(QuestCatalogTest, AKeyOfTheWrongKindStopsTheLoadKeepingEarlierRecords) {
  // Unlike giver or board, a count of the wrong kind has no fallback and throws.
  EXPECT_THROW(QuestCatalog::loadFromJsonString(R"({"quests": [{"id": "a"}, {"id": "b", "count": "x"}]})"),
               ContentError);
  // Records enter the catalog as they are read, so after a throw it holds those before the bad
  // one. A caller that catches the error is left with a partial catalog.
  EXPECT_NE(QuestCatalog::questById("a"), nullptr);
  EXPECT_EQ(QuestCatalog::questById("b"), nullptr);
  EXPECT_THROW(QuestCatalog::loadFromJsonString("not json"), ContentError);
  // The old records go before the text is parsed: quest a from the load above is gone although
  // this one failed.
  EXPECT_TRUE(QuestCatalog::byId().empty());
}

TEST_F(QuestCatalogTest, ARepeatedIdReplacesTheRecordInItsFirstPlace) {
  QuestCatalog::loadFromJsonString(
      R"({"quests": [{"id": "a", "title": "one"}, {"id": "b"}, {"id": "a", "title": "two"}]})");
  // Three records with two ids leave two entries; the later one takes over the content while the
  // id keeps its place at the front.
  ASSERT_EQ(QuestCatalog::byId().size(), 2u);
  EXPECT_EQ(QuestCatalog::byId().begin()->first, "a");
  EXPECT_EQ(QuestCatalog::questById("a")->title, "two");
}

TEST_F(QuestCatalogTest, BoardsSortByExperienceThenId) {
  QuestCatalog::loadFromJsonString(R"({"quests": [{"id": "b", "rewardExperience": 50, "board": "side"},
      {"id": "z", "rewardExperience": 10, "board": "side"}, {"id": "a", "rewardExperience": 50, "board": "side"},
      {"id": "t"}]})");
  std::vector<std::string> ids;
  for (const QuestBalanceEntry* q : QuestCatalog::entriesForBoard(QuestBoard::side)) ids.push_back(q->id);
  // The least experience comes first, z with 10. Then a and b tie at 50 and sort by id, though the
  // file has b first. Quest t names no board, so it counts as a task and is left out.
  EXPECT_EQ(ids, (std::vector<std::string>{"z", "a", "b"}));
}

TEST_F(QuestCatalogTest, TalkTargetsAndMultiTalk) {
  // Having a target list does not make a quest multi-talk; it takes more than one name in it.
  EXPECT_FALSE(load(R"({"id": "q", "objective": "talk", "targetNpcIds": ["ulf"]})").isMultiTalk());
  EXPECT_TRUE(load(R"({"id": "q", "objective": "talk", "targetNpcIds": ["ulf", "sigrid"]})").isMultiTalk());
  const QuestBalanceEntry& single = load(R"({"id": "q", "objective": "talk", "targetNpcId": "ulf"})");
  // The single key is told through the same list as the plural one, so callers need to read only
  // talkTargetNpcIds.
  EXPECT_EQ(single.talkTargetNpcIds(), (std::vector<std::string>{"ulf"}));
  EXPECT_FALSE(single.isMultiTalk());
}

TEST_F(QuestCatalogTest, PrerequisitesAndTheAnyList) {
  const QuestBalanceEntry& q = load(R"({"id": "q", "requiresAnyCompletedQuestIds": ["a", "b"]})");
  // The any-list is kept apart from the ordinary prerequisites; code that looks only at
  // allPrerequisiteIds would take this quest for an open one.
  EXPECT_TRUE(q.allPrerequisiteIds().empty());
  QuestLog log;
  EXPECT_FALSE(questPrerequisiteSatisfied(q, log));
  // Completing b alone is enough, and the completed mark decides: the entry is neither accepted
  // nor has kills.
  log.insert_or_assign("b", QuestProgressEntry{false, 0, false, true});
  EXPECT_TRUE(questPrerequisiteSatisfied(q, log));
}

TEST_F(QuestCatalogTest, UnlockQuestsShowOnTheBoardOnlyOnceRevealed) {
  const QuestBalanceEntry& q = load(R"({"id": "q", "requiresUnlock": true})");
  QuestLog log;
  EXPECT_FALSE(dezoduBoardVisible(q, log));
  log.insert_or_assign("q", QuestProgressEntry::unlockMarker());
  EXPECT_TRUE(dezoduBoardVisible(q, log));
  // Completion outweighs the reveal: the entry is still marked unlocked, yet the quest leaves the
  // board.
  log.insert_or_assign("q", QuestProgressEntry{false, 0, true, true});
  EXPECT_FALSE(dezoduBoardVisible(q, log));
}

TEST(QuestLogTest, EntriesWriteOnlyWhatIsSetAndReadStrictly) {
  EXPECT_EQ(QuestProgressEntry{}.toJson().dump(), "{}");
  // A count is written only above zero, so a negative one disappears just as zero does.
  EXPECT_EQ((QuestProgressEntry{false, -2, false, false}).toJson().dump(), "{}");
  EXPECT_EQ((QuestProgressEntry{true, 3, true, false}).toJson().dump(),
            R"({"accepted":true,"kills":3,"unlocked":true})");
  const auto read = [](const char* text) { return QuestProgressEntry::fromJson(nlohmann::ordered_json::parse(text)); };
  EXPECT_EQ(read(R"({"kills": 3.9})").kills, 3);
  // Flags and kills differ in strictness: text in place of a flag reads as false, while text in
  // place of a number throws.
  EXPECT_FALSE(read(R"({"accepted": "true"})").accepted);
  EXPECT_THROW((void)read(R"({"kills": "3"})"), ContentError);
}

TEST(QuestLogTest, TheLogKeepsItsOrderAndDropsNonObjects) {
  const auto json = nlohmann::ordered_json::parse(R"({"b": {"completed": true}, "x": 4, "a": {"accepted": true}})");
  // The log is passed by pointer so that a save without one can hand in null, which reads as an
  // empty log.
  const QuestLog log = QuestCatalog::questLogFromJson(&json);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log.begin()->first, "b");
  // Entry b comes before a in the text and stays there when written back, so the order is that of
  // the file and not of the ids. The bare number x is gone for good.
  EXPECT_EQ(QuestCatalog::questLogToJson(log).dump(), R"({"b":{"completed":true},"a":{"accepted":true}})");
  EXPECT_TRUE(QuestCatalog::questLogFromJson(nullptr).empty());
}

// A saved entry whose progress is of the wrong kind costs that quest alone:
// the character and the rest of its log still read.
TEST(QuestLogTest, ADamagedEntryIsDroppedAndTheRestOfTheLogReads) {
  const auto json = nlohmann::ordered_json::parse(
      R"({"a": {"accepted": true, "kills": "lots"}, "b": {"accepted": true, "kills": 2}, "c": {"kills": [1]}})");
  const QuestLog log = QuestCatalog::questLogFromJson(&json);
  // Quest a loses its accepted flag too, since an entry with unreadable kills is dropped whole and
  // not patched up with a zero.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(*log.get("b"), (QuestProgressEntry{true, 2, false, false}));
}

TEST(QuestLogTest, AcceptedProgressKeepsTheRevealMark) {
  EXPECT_EQ(QuestProgressEntry::fresh().withAcceptedProgress(5), (QuestProgressEntry{true, 5, false, false}));
  // The mark has to survive acceptance, or a later cancelling could not put a hidden quest back on
  // the board.
  EXPECT_EQ(QuestProgressEntry::unlockMarker().withAcceptedProgress(5), (QuestProgressEntry{true, 5, true, false}));
}

TEST(QuestLogTest, TurnInTransitions) {
  QuestBalanceEntry plain;
  QuestBalanceEntry repeatable;
  repeatable.repeatable = true;
  QuestBalanceEntry repeatableUnlock = repeatable;
  repeatableUnlock.requiresUnlock = true;
  const QuestProgressEntry accepted{true, 4, false, false};
  // A plain quest stays in the log as completed, with its 4 kills reset to 0 and the unlocked mark
  // set even though it was not set before.
  EXPECT_EQ(QuestProgressEntry::afterTurnIn(plain, accepted), (QuestProgressEntry{false, 0, true, true}));
  // No value means that no entry remains, so the quest can be taken afresh.
  EXPECT_EQ(QuestProgressEntry::afterTurnIn(repeatable, accepted), std::nullopt);
  // A repeatable quest that needs a reveal falls back to the bare mark; with no entry at all it
  // would be hidden again.
  EXPECT_EQ(QuestProgressEntry::afterTurnIn(repeatableUnlock, accepted), QuestProgressEntry::unlockMarker());
}

TEST(QuestLogTest, CollectProgressIsMeasuredFromTheBag) {
  QuestBalanceEntry q;
  q.objective = QuestObjective::collect;
  q.collectItems = {{7, 5}, {9, 3}};
  q.count = 8;
  const auto carrying = [](std::int64_t seven, std::int64_t nine) {
    return HeldCount([=](std::int64_t id) { return id == 7 ? seven : id == 9 ? nine : 0; });
  };
  // Each item counts only up to its own need: min(12, 5) + min(1, 3) = 6. The 13 items carried
  // exceed the count of 8, but a surplus of one does not make up for a lack of the other.
  EXPECT_EQ(questObjectiveProgress(q, nullptr, carrying(12, 1)), 6);
  EXPECT_FALSE(questObjectiveMet(q, nullptr, carrying(12, 1)));
  EXPECT_TRUE(questObjectiveMet(q, nullptr, carrying(5, 3)));
  // Without a way to count the bag, progress is 0.
  EXPECT_EQ(questObjectiveProgress(q, nullptr), 0);
  QuestBalanceEntry single;
  single.objective = QuestObjective::collect;
  single.collectItemId = 7;
  single.count = 4;
  // The single-item form is capped by count in the same way, so 10 held against 4 wanted gives 4.
  EXPECT_EQ(questObjectiveProgress(single, nullptr, carrying(10, 0)), 4);
}

}  // namespace
}  // namespace quill::sim
