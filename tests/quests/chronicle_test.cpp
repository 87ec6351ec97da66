// The story as a character reads it back: each arc's chapters with how far
// the character has come, the lore found in its land, the heartborn slain and
// the charts read; the story quest each giver offers next; and the roads of
// the story graph down to the Quill Gate with the crossings every road takes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "imports/quest_content.h"
#include "sim/quests/chronicle.h"
#include "sim/quests/quest_catalog.h"
#include "sim/quests/story_graph.h"

namespace quill::sim {
namespace {

using Json = nlohmann::ordered_json;

// A quest record of the quests file: the story board and the giver Dezodu
// unless the fields say otherwise.
Json quest(const std::string& id, Json fields = Json::object()) {
  // Keys in fields overwrite these defaults, so {"board", "side"} turns the quest into a side
  // quest and does not add a second board. With no giver or arc named, the quest lands in the
  // mainland arc.
  Json q = {{"id", id}, {"title", "T " + id}, {"description", "D " + id}, {"objective", "talk"}, {"board", "quest"}};
  for (const auto& [k, v] : fields.items()) q[k] = v;
  return q;
}

// The lore and quest catalogs are static and shared with other suites, so the fixture copies the
// lore before a test can load its own, and puts both catalogs back afterwards.
class StoryModels : public ::testing::Test {
 protected:
  StoryModels() {
    Json lore = {
        {"lore", Json::array()}, {"heartborn", Json::array()}, {"heartbornTotal", QuestContent::heartbornTotal()}};
    // The lore is keyed by id in memory but the loader reads a plain list, so only the values are
    // copied.
    for (const auto& [id, e] : QuestContent::lore()) lore["lore"].push_back(e);
    for (const Json& h : QuestContent::heartborn()) lore["heartborn"].push_back(h);
    // Kept as text because the loader takes a JSON string, and because a text copy does not change
    // when a test loads other lore.
    _lore = lore.dump();
  }
  // The quests need no saved copy: the catalog is filled again from the loaded content.
  ~StoryModels() override {
    QuestContent::loadLoreFromJsonString(_lore);
    QuestCatalog::syncFromContent();
  }

  static void quests(const std::vector<Json>& list) { QuestCatalog::loadFromJsonString(Json{{"quests", list}}.dump()); }
  // The context refers to the fixture's own flags and log and copies neither, so it sees later
  // changes to them and must not outlive the test.
  ChronicleContext context(std::int64_t level = 1) {
    return ChronicleContext{.flag = [this](std::string_view f) { return flags.contains(std::string(f)); },
                            .questLog = &log,
                            .level = level};
  }
  // Overwrites whatever accept stored, so a quest is never both under way and completed. The
  // stored progress is 0 even if the quest counts to more.
  void complete(const std::string& id) { log.insert_or_assign(id, QuestProgressEntry{false, 0, false, true}); }
  void accept(const std::string& id, std::int64_t progress = 0) {
    log.insert_or_assign(id, QuestProgressEntry{true, progress, false, false});
  }

  QuestLog log;
  std::set<std::string> flags;

 private:
  std::string _lore;
};

// Puts the statuses in one list, so a single comparison checks the number of chapters, their order
// and their state.
std::vector<ChronicleStatus> statuses(const ChronicleArc& arc) {
  std::vector<ChronicleStatus> out;
  for (const ChronicleChapter& c : arc.chapters) out.push_back(c.status);
  return out;
}

using S = ChronicleStatus;

TEST_F(StoryModels, ANewCharacterSeesTheFirstChapterOpenAndTheNextLockedBehindItsHint) {
  quests({quest("a", {{"hint", "Ask at the docks."}}), quest("b", {{"requiresCompletedQuestId", "a"}}),
          quest("c", {{"requiresCompletedQuestId", "b"}}), quest("k1", {{"giver", "neferkhet"}}),
          quest("k2", {{"giver", "neferkhet"}, {"requiresCompletedQuestId", "k1"}}), quest("side", {{"board", "side"}}),
          quest("task", {{"board", "task"}})});
  const ChronicleArc mainland = Chronicle::buildArc("mainland", context());
  EXPECT_EQ(mainland.title, "What the Captain Carried");
  EXPECT_EQ(mainland.teller, "Dezodu");
  // c is absent because the telling stops at the first locked chapter, while the total below still
  // counts it.
  EXPECT_EQ(statuses(mainland), (std::vector<S>{S::available, S::locked}));
  // The hint is written on quest a but is told as the text of the locked chapter b: a
  // predecessor's hint points the way to what follows it.
  EXPECT_EQ(mainland.chapters[1].text, "Ask at the docks.");
  EXPECT_EQ(mainland.total, 3) << "side and task quests are no chapters";
  EXPECT_TRUE(mainland.started());
  const ChronicleArc kemet = Chronicle::buildArc("kemet", context());
  EXPECT_EQ(kemet.chapters[1].text, Chronicle::kLockedText) << "no hint: the plain locked text";

  // Done, then under way: the lock moves on and the done chapter tells its journal.
  quests({quest("a", {{"journal", "Done at the docks."}}), quest("b", {{"requiresCompletedQuestId", "a"}}),
          quest("c", {{"requiresCompletedQuestId", "b"}})});
  complete("a");
  accept("b");
  const ChronicleArc later = Chronicle::buildArc("mainland", context());
  EXPECT_EQ(statuses(later), (std::vector<S>{S::done, S::active, S::locked}));
  EXPECT_EQ(later.chapters[0].text, "Done at the docks.");
  // Counts completed chapters only; b under way does not add to it.
  EXPECT_EQ(later.done, 1);
}

TEST_F(StoryModels, ACompletedChapterAfterTheLockIsStillTold) {
  // The first chapter waits for a side quest that nobody completes, so the arc is locked from its
  // very start.
  quests({quest("gate", {{"requiresCompletedQuestId", "elsewhere"}}),
          quest("a", {{"requiresCompletedQuestId", "gate"}}), quest("b", {{"requiresCompletedQuestId", "a"}}),
          quest("elsewhere", {{"board", "side"}})});
  const ChronicleArc untouched = Chronicle::buildArc("mainland", context());
  EXPECT_EQ(statuses(untouched), (std::vector<S>{S::locked}));
  // A lone locked chapter does not make an arc started, unlike the available first chapter in the
  // test above.
  EXPECT_FALSE(untouched.started());
  complete("b");
  // Quest a, between the lock and the completed b, stays untold: past the first lock only
  // completed chapters are added.
  EXPECT_EQ(statuses(Chronicle::buildArc("mainland", context())), (std::vector<S>{S::locked, S::done}));
}

TEST_F(StoryModels, OfTwoQuestsNamingOnePredecessorTheLaterFollowsIt) {
  quests({quest("a"), quest("early", {{"requiresCompletedQuestId", "a"}}),
          quest("late", {{"requiresCompletedQuestId", "a"}})});
  std::vector<std::string> ids;
  for (const QuestBalanceEntry* q : Chronicle::chain("mainland")) ids.push_back(q->id);
  // Both early and late follow a, and the one loaded last takes the place. The other drops out of
  // the chain altogether and is not put beside it.
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "late"}));
}

TEST_F(StoryModels, DezoduTellsTheGateFirstOnceALandStoryIsFinished) {
  // q1 opens with any one of m2 and n9. No quest n9 is loaded, so m2 alone has to be enough.
  quests({quest("m1"), quest("m2", {{"requiresCompletedQuestId", "m1"}}),
          quest("q1", {{"arc", "quill"}, {"requiresAnyCompletedQuestIds", Json::array({"m2", "n9"})}})});
  // Fatal, because the next line reads the id through the returned pointer.
  ASSERT_NE(Chronicle::nextStoryQuest("dezodu", log), nullptr);
  EXPECT_EQ(Chronicle::nextStoryQuest("dezodu", log)->id, "m1");
  complete("m1");
  EXPECT_EQ(Chronicle::nextStoryQuest("dezodu", log)->id, "m2");
  complete("m2");
  EXPECT_EQ(Chronicle::nextStoryQuest("dezodu", log)->id, "q1") << "the gate is searched first now";
  complete("q1");
  EXPECT_EQ(Chronicle::nextStoryQuest("dezodu", log), nullptr) << "every line told";
}

TEST_F(StoryModels, TheBoardIsWhereTheStoryGoesOnUntilAQuestIsTakenAndAgainWhenItIsReady) {
  // Quest a needs a count of 3: progress 1 leaves it under way, and progress 3 makes it ready to
  // hand in.
  quests({quest("a", {{"count", 3}}), quest("b", {{"giver", "sigrid"}})});
  const QuestBalanceEntry* a = QuestCatalog::questById("a");
  struct Case {
    const char* what;
    // No value means the log has no entry for the quest, which is different from an accepted quest
    // with progress 0.
    std::optional<std::int64_t> accepted;
    bool board;
  };
  for (const Case& c : {Case{"not taken", std::nullopt, true}, Case{"under way", 1, false}, Case{"ready", 3, true}}) {
    SCOPED_TRACE(c.what);
    // Without this the entry from the case before would still count as accepted.
    log.clear();
    if (c.accepted) accept("a", *c.accepted);
    EXPECT_EQ(Chronicle::storyNeedsBoard(a, log), c.board);
  }
  EXPECT_FALSE(Chronicle::storyNeedsBoard(nullptr, log));
  // A giver is named only when it differs from the one asked: b sends the player from dezodu to
  // sigrid, while a is dezodu's own and gives no value.
  EXPECT_EQ(Chronicle::storyGiverOf(QuestCatalog::questById("b"), "dezodu", log), std::optional<std::string>("sigrid"));
  EXPECT_EQ(Chronicle::storyGiverOf(a, "dezodu", log), std::nullopt);
}

TEST_F(StoryModels, LoreFoundAndHeartbornSlainAreTold) {
  // A side quest, so completing it can count a heartborn as slain without adding any chapter to an
  // arc.
  quests({quest("h1", {{"giver", "brannoc"}, {"board", "side"}})});
  QuestContent::loadLoreFromJsonString(Json{
      {"lore",
       {{{"id", "m"}, {"land", "mainland"}, {"floor", 100}, {"title", "Mainland note"}},
        {{"id", "k"}, {"land", "kemet"}, {"floor", 200}, {"title", "Kemet note"}, {"forgeHint", true}},
        {{"id", "hidden"}, {"land", "mainland"}, {"floor", 100}}}},
      {"heartborn",
       {{{"classId", "b2"}, {"ordinal", 2}, {"name", "Second"}, {"chartItemId", 2}},
        {{"classId", "b1"}, {"ordinal", 1}, {"name", "First"}, {"chartItemId", 1}, {"slainQuestId", "h1"}}}},
      {"heartbornTotal", 0}}.dump());
  // Built before any flag is set, as the baseline for the steps below.
  ChronicleModel before = Chronicle::build(context());
  EXPECT_FALSE(before.heartbornStarted());
  EXPECT_EQ(before.heartbornTotal, 7) << "no positive total in the file";
  EXPECT_TRUE(before.lands[0].lore.empty());

  // Lore is found through "lore." and its id. The third flag marks b2's chart as read, which is
  // not the same as having slain b2.
  flags = {"lore.m", "lore.k", "story.trace_read.b2"};
  complete("h1");
  const ChronicleModel m = Chronicle::build(context());
  ASSERT_EQ(m.lands.size(), 3u);
  // The entry with the id hidden belongs to this land too, but its flag is not set.
  ASSERT_EQ(m.lands[0].lore.size(), 1u);
  EXPECT_EQ(m.lands[0].lore[0].title, "Mainland note");
  ASSERT_EQ(m.lands[1].lore.size(), 1u);
  // Entry k appears twice, in its land's list and among the forge hints.
  ASSERT_EQ(m.forgeHints.size(), 1u);
  EXPECT_EQ(m.forgeHints[0].id, "k");
  EXPECT_EQ(m.heartbornSlain, 1) << "its quest completed counts the first as slain";
  EXPECT_TRUE(m.heartbornStarted()) << "with no heartborn chapter at all";
  // Only b2 has its read flag. b1 was slain through its quest, and that gives no chart.
  ASSERT_EQ(m.charts.size(), 1u);
  EXPECT_EQ(m.charts[0].name, "Second");
  // The second way to count as slain: a flag instead of a completed quest. With b1 from its quest
  // this makes 2.
  flags.insert("story.trace.b2");
  EXPECT_EQ(Chronicle::build(context()).heartbornSlain, 2);
}

// Three land roads, each of two steps, share a crossing before their last
// step; the gate's path of two steps opens with any road's finale.
std::vector<Json> threeRoads() {
  // The finale list also names nope, which no quest has, and it must not become a fourth road. k2
  // asks for n1 besides the crossing, which puts a need in the data that the other roads' finales
  // do not list.
  return {quest("cross", {{"board", "side"}}),
          quest("m1"),
          quest("m2", {{"requiresCompletedQuestId", "m1"}, {"requiresCompletedQuestIds", Json::array({"cross"})}}),
          quest("k1", {{"giver", "neferkhet"}}),
          quest("k2", {{"giver", "neferkhet"},
                       {"requiresCompletedQuestId", "k1"},
                       {"requiresCompletedQuestIds", Json::array({"cross", "n1"})}}),
          quest("n1", {{"giver", "sigrid"}, {"minimumLevel", 12}, {"journal", "The ice remembers."}, {"count", 4}}),
          quest("n2", {{"giver", "sigrid"},
                       {"requiresCompletedQuestId", "n1"},
                       {"requiresCompletedQuestIds", Json::array({"cross"})}}),
          quest("g1", {{"arc", "quill"}, {"requiresAnyCompletedQuestIds", Json::array({"m2", "k2", "n2", "nope"})}}),
          quest("g2", {{"arc", "quill"}, {"requiresCompletedQuestId", "g1"}})};
}

std::vector<std::string> lineIds(const StoryGraph& g) {
  std::vector<std::string> out;
  for (const StoryPath& p : g.paths) out.push_back(p.line);
  return out;
}

TEST_F(StoryModels, TheGraphWalksEachRoadBackFromTheGateAndFindsWhatEveryRoadCrosses) {
  quests(threeRoads());
  // Marks the home land; with it the niflheim path below reports home.
  flags = {"residence.niflheim"};
  const StoryGraph g = StoryGraph::build(context(5));
  // The order of the roads is fixed and does not follow the gate quest, which names m2, k2 and n2
  // in that order.
  EXPECT_EQ(lineIds(g), (std::vector<std::string>{"mainland", "niflheim", "kemet"}));
  EXPECT_EQ(g.paths[0].title, "Quill Watch");
  EXPECT_TRUE(g.paths[1].home);
  ASSERT_EQ(g.paths[0].nodes.size(), 2u);
  // "n1" is needed by one road only, so only "cross" is a crossing.
  ASSERT_EQ(g.crossings.size(), 1u);
  EXPECT_EQ(g.crossings[0].node.questId, "cross");
  EXPECT_EQ(g.crossings[0].node.line, "shared");
  // The number is the index of the step the crossing comes before: in the road m1, m2 it is m2
  // that needs cross, so 1.
  EXPECT_EQ(g.crossings[0].before,
            (std::map<std::string, std::int64_t>{{"mainland", 1}, {"kemet", 1}, {"niflheim", 1}}));
  ASSERT_EQ(g.quill.nodes.size(), 2u);
  // Only the last step of the gate's path is an ending.
  EXPECT_TRUE(g.quill.nodes[1].ending);
  EXPECT_FALSE(g.quill.nodes[0].ending);
  // Three roads of 2 steps, 1 crossing counted once although all three need it, and the gate's 2
  // steps: 9 nodes.
  EXPECT_EQ(g.nodes().size(), 2u + 2u + 2u + 1u + 2u);

  const StoryNode* n1 = g.node("n1");
  ASSERT_NE(n1, nullptr);
  // The character is level 5 and n1 asks for 12, yet the step stays available and reports the
  // level it needs instead of becoming locked.
  EXPECT_EQ(n1->status, StoryNodeStatus::available);
  EXPECT_EQ(n1->levelNeeded, 12);
  EXPECT_EQ(n1->giverName, "Sigrid");
  const StoryNode* g2 = g.node("g2");
  EXPECT_EQ(g2->status, StoryNodeStatus::undiscovered);
  // g1 is not done, so g2 gives nothing away: the title is masked and the giver and objective are
  // left empty.
  EXPECT_EQ(g2->title, "?");
  EXPECT_TRUE(g2->giverName.empty());
  EXPECT_FALSE(g2->objective.has_value());
  EXPECT_FALSE(g.gateOpen());
}

TEST_F(StoryModels, TheCurrentStepIsOneUnderWayOnTheGateOrACrossingBeforeOneToPickUpAtHome) {
  quests(threeRoads());
  const StoryGraph fresh = StoryGraph::build(context());
  ASSERT_NE(fresh.current(), nullptr);
  EXPECT_EQ(fresh.current()->questId, "cross") << "an available crossing comes before the home road";
  // k1 is accepted while cross is still available, so the two rules compete and the accepted step
  // has to win.
  accept("k1");
  EXPECT_EQ(StoryGraph::build(context()).current()->questId, "k1") << "a step under way wins";
  // Removes the accepted k1, which would otherwise remain the current step and hide the gate.
  log.clear();
  for (const char* id : {"cross", "m1", "m2"}) complete(id);
  const StoryGraph open = StoryGraph::build(context());
  EXPECT_TRUE(open.gateOpen()) << "one whole road opens the gate";
  // n1 and k1 could still be picked up on the other roads, but a step on the open gate comes
  // first.
  EXPECT_EQ(open.current()->questId, "g1");
  complete("n1");
  EXPECT_EQ(StoryGraph::build(context()).node("n1")->text, "The ice remembers.");
  // The log holds progress 0 for a completed quest, so the 4 comes from the quest's own count.
  EXPECT_EQ(StoryGraph::build(context()).node("n1")->progress, 4);
  // The context is level 1 and the quest asks for 12, but a finished step no longer names a level.
  EXPECT_EQ(StoryGraph::build(context()).node("n1")->levelNeeded, 0) << "done";
}

TEST_F(StoryModels, WithoutAGateThereIsNoRoad) {
  // A complete land story, but no quest of the quill arc. The roads are walked back from the gate,
  // so without it there is nothing to start from and the current step is null.
  quests({quest("m1"), quest("m2", {{"requiresCompletedQuestId", "m1"}})});
  const StoryGraph g = StoryGraph::build(context());
  EXPECT_TRUE(g.nodes().empty());
  EXPECT_EQ(g.current(), nullptr);
  EXPECT_FALSE(g.gateOpen());
}

TEST_F(StoryModels, ARoadOfOneStepAndARoadOfAnUnknownLandComeAfterTheThree) {
  // The gate names x1 before m1, so the expected order shows that known lands are placed first
  // whatever the gate's list says.
  quests({quest("x1", {{"arc", "elsewhere"}}), quest("m1"),
          quest("g1", {{"arc", "quill"}, {"requiresAnyCompletedQuestIds", Json::array({"x1", "m1"})}})});
  const StoryGraph g = StoryGraph::build(context());
  EXPECT_EQ(lineIds(g), (std::vector<std::string>{"mainland", "elsewhere"}));
  // A land without a title of its own falls back to its id.
  EXPECT_EQ(g.paths[1].title, "elsewhere");
  EXPECT_EQ(g.paths[0].nodes.size(), 1u);
  EXPECT_TRUE(g.crossings.empty());
}

}  // namespace
}  // namespace quill::sim
