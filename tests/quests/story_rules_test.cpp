// The story's small rules read from content: conditions over flags, the quest
// log, the level and the calendar; dialogue graphs, their opening node and the
// bagwright's built-in offer; lore entries and the heartborn of the lore file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "imports/quest_content.h"
#include "sim/quests/dialogue_catalog.h"
#include "sim/quests/lore_catalog.h"
#include "sim/quests/quest_catalog.h"
#include "sim/quests/story_conditions.h"

namespace quill::sim {
namespace {

using Json = nlohmann::ordered_json;

// The content documents other tests of this binary read, given back after a
// test loads its own.
class KeepsContent : public ::testing::Test {
 protected:
  // Takes a text copy of the loaded content before a test body replaces it. The text has the shape
  // the loaders read: dialogue graphs keyed by their id under "npcs", lore and heartborn as arrays
  // in the order the content gives them, with the total beside them. A key spelled otherwise here
  // would be lost when the destructor loads the text again.
  KeepsContent() {
    Json npcs = Json::object();
    for (const auto& [id, graph] : QuestContent::dialogues()) npcs[id] = graph;
    dialogues = Json{{"npcs", npcs}}.dump();
    Json lore = Json::array();
    for (const auto& [id, entry] : QuestContent::lore()) lore.push_back(entry);
    Json heartborn = Json::array();
    for (const Json& h : QuestContent::heartborn()) heartborn.push_back(h);
    loreText =
        Json{{"lore", lore}, {"heartborn", heartborn}, {"heartbornTotal", QuestContent::heartbornTotal()}}.dump();
  }
  // Runs after a failed ASSERT too, since GoogleTest destroys the fixture either way, so a broken
  // test does not leave its own content behind for the next one.
  ~KeepsContent() override {
    QuestContent::loadDialoguesFromJsonString(dialogues);
    QuestContent::loadLoreFromJsonString(loreText);
  }
  std::string dialogues;
  std::string loreText;
};

using DialogueCatalogs = KeepsContent;
using LoreEntries = KeepsContent;

// The lambda copies the flag set, so a context built from a braced temporary stays usable. The log
// is kept as a bare pointer and must outlive the context. The last member stays empty, and with it
// an eventActive condition does not hold.
StoryContext contextWith(const std::set<std::string>& flags, std::int64_t level = 1, const QuestLog* log = nullptr) {
  return StoryContext{[flags](std::string_view f) { return flags.contains(std::string(f)); }, log, level, {}};
}

// Reading drops what it cannot use and goes on. A document that is no array gives an empty list;
// an element that is no object, or has no known key, gives no condition. A key with a null value
// counts as absent, so {"flag": null, "notFlag": "b"} moves on to notFlag. Values are kept as
// text: the number 10 becomes "10".
TEST(StoryConditions, EachObjectGivesItsFirstKindWithAValue) {
  struct Case {
    const char* json;
    std::vector<StoryCondition> expected;
  };
  const Case cases[] = {
      {R"([])", {}},
      {R"({"flag": "a"})", {}},
      {R"([{"flag": "a", "notFlag": "b"}])", {{StoryConditionKind::flag, "a"}}},
      {R"([{"flag": null, "notFlag": "b"}])", {{StoryConditionKind::notFlag, "b"}}},
      {R"([{"minLevel": 10}, 7, {"nothing": 1}])", {{StoryConditionKind::minLevel, "10"}}},
      {R"([{"eventActive": "lantern_night"}, {"questCompleted": "q"}])",
       {{StoryConditionKind::eventActive, "lantern_night"}, {StoryConditionKind::questCompleted, "q"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(StoryCondition::listFromJson(Json::parse(c.json)), c.expected) << c.json;
  // The inner parentheses are needed: without them the preprocessor would split the macro's
  // arguments at the comma inside the braces.
  EXPECT_EQ((StoryCondition{StoryConditionKind::notFlag, "b"}.toJson().dump()), R"({"notFlag":"b"})");
}

// The two log entries differ in one field each: "done" has its last one set and counts as
// completed, "taken" its first and counts as accepted but not completed.
TEST(StoryConditions, EachKindHoldsByItsOwnRule) {
  QuestLog log;
  log.insert_or_assign("done", QuestProgressEntry{false, 0, false, true});
  log.insert_or_assign("taken", QuestProgressEntry{true, 0, false, false});
  const StoryContext c = contextWith({"a"}, 10, &log);
  struct Case {
    StoryConditionKind kind;
    const char* value;
    bool holds;
  };
  // A quest the log does not hold is not completed, and has no objective pending either. A minimum
  // level that is no whole number does not bar the way: "ten" holds, and "10.5" holds at level 10,
  // so it is not compared as a fraction.
  const Case cases[] = {
      {StoryConditionKind::flag, "a", true},
      {StoryConditionKind::flag, "b", false},
      {StoryConditionKind::notFlag, "b", true},
      {StoryConditionKind::questCompleted, "done", true},
      {StoryConditionKind::questCompleted, "taken", false},
      {StoryConditionKind::questNotCompleted, "nope", true},
      {StoryConditionKind::questAccepted, "taken", true},
      {StoryConditionKind::objectivePending, "unknown", false},
      {StoryConditionKind::minLevel, "10", true},
      {StoryConditionKind::minLevel, "11", false},
      {StoryConditionKind::minLevel, "ten", true},
      {StoryConditionKind::minLevel, "10.5", true},
      {StoryConditionKind::eventActive, "anything", false},
  };
  for (const Case& k : cases) {
    EXPECT_EQ((StoryCondition{k.kind, k.value}.holds(c)), k.holds) << storyConditionKindName(k.kind) << " " << k.value;
  }
  // A list without conditions holds, which makes unconditional content available; otherwise one
  // failing condition is enough, here the unset "b" after the set "a".
  EXPECT_TRUE(StoryCondition::all({}, c));
  EXPECT_FALSE(StoryCondition::all({{StoryConditionKind::flag, "a"}, {StoryConditionKind::flag, "b"}}, c));
}

// An empty optional means that flags do not track this quest, which is different from a progress
// of 0. Three talk targets with their flags set and a count of 2 give 3, clamped to 2.
TEST(StoryConditions, OnlyInvestigateAndMultiTalkQuestsDrawProgressFromFlags) {
  QuestBalanceEntry talk;
  talk.id = "q";
  talk.objective = QuestObjective::talk;
  talk.targetNpcIds = {"a", "b", "c"};
  talk.count = 2;
  // Says yes to whatever flag is asked, so an empty result below comes from the kind of quest and
  // not from an unset flag.
  const auto all = [](std::string_view) { return true; };
  EXPECT_EQ(flagTrackedObjectiveProgress(talk, all), 2) << "clamped to the count";
  QuestBalanceEntry look;
  look.objective = QuestObjective::investigate;
  look.targetLoreIds = {"x", "y"};
  look.count = 2;
  // Just "lore.y" is set, the form of name LoreEntry::flag() gives for an id, so one of the two
  // entries counts.
  EXPECT_EQ(flagTrackedObjectiveProgress(look, [](std::string_view f) { return f == "lore.y"; }), 1);
  // The same quest with a single target falls out of flag tracking, although its flags are set and
  // its count is still 2.
  QuestBalanceEntry single = talk;
  single.targetNpcIds = {"a"};
  EXPECT_EQ(flagTrackedObjectiveProgress(single, all), std::nullopt);
  for (QuestObjective o :
       {QuestObjective::kill, QuestObjective::deliver, QuestObjective::collect, QuestObjective::craft}) {
    QuestBalanceEntry q;
    q.objective = o;
    EXPECT_EQ(flagTrackedObjectiveProgress(q, all), std::nullopt);
  }
}

// Flag "f" is set for each case. The first entry whose conditions hold and whose node exists wins:
// "a" before "b" when both hold, but "a" after "gone", because the graph has no such node. With
// alwaysTalk false, an entry without conditions opens nothing, and entries that are no array leave
// the graph without an opening.
TEST(DialogueGraphs, TheOpeningNodeFollowsTheEntriesInOrder) {
  struct Case {
    const char* graph;
    const char* opens;  // "" for none
  };
  const Case cases[] = {
      {R"({"entries": [{"node": "a"}], "nodes": {"a": {"text": "A"}}})", "a"},
      {R"({"alwaysTalk": false, "entries": [{"node": "a"}], "nodes": {"a": {"text": "A"}}})", ""},
      {R"({"entries": [{"node": "a"}, {"node": "b", "when": [{"flag": "f"}]}], "nodes": {"a": {}, "b": {}}})", "a"},
      {R"({"entries": [{"node": "gone", "when": [{"flag": "f"}]}, {"node": "a"}], "nodes": {"a": {}}})", "a"},
      {R"({"entries": [{"node": "b", "when": [{"flag": "f"}]}, {"node": "a"}], "nodes": {"a": {}, "b": {}}})", "b"},
      {R"({"entries": "wrong", "nodes": {"a": {}}})", ""},
  };
  for (const Case& c : cases) {
    const DialogueGraph g = DialogueGraph::fromJson(Json::parse(c.graph));
    const DialogueNode* n = g.openingNode(contextWith({"f"}));
    EXPECT_EQ(n == nullptr ? std::string() : n->key, c.opens) << c.graph;
  }
}

// Four effect objects leave two. Of the number 45.0 and the string "45" one survives, as the text
// "45"; the empty setFlag is passed over in favour of trade in the same object; the object without
// keys is dropped. An empty next reads as no next node.
TEST(DialogueGraphs, ChoicesAndEffectsReadLeniently) {
  const DialogueChoice c = DialogueChoice::fromJson(Json::parse(R"({"id": "x", "action": "Open", "next": "",
    "effects": [{"backpackUpgrade": 45.0}, {"backpackUpgrade": "45"}, {"setFlag": "", "trade": "t1"}, {}]})"));
  EXPECT_EQ(c.action, DialogueAction::none) << "names are case-sensitive";
  EXPECT_EQ(c.next, std::nullopt);
  EXPECT_EQ(c.effects, (std::vector<DialogueEffect>{{DialogueEffectKind::backpackUpgrade, "45"},
                                                    {DialogueEffectKind::trade, "t1"}}));
  EXPECT_EQ(parseDialogueAction("waygateHop"), DialogueAction::waygateHop);
  // A value of the wrong kind is missing, not the end of the graph.
  const DialogueGraph g = DialogueGraph::fromJson(
      Json::parse(R"({"nodes": {"a": {"text": 5, "choices": {"no": 1}}, "b": {"text": "B"}}})"));
  // Node "a" has a number for its text and an object for its choices. It still becomes a node,
  // with empty text, and "b" is read in full.
  ASSERT_NE(g.node("b"), nullptr);
  EXPECT_EQ(g.node("a")->text, "");
  EXPECT_EQ(g.node("b")->text, "B");
}

// The file's graph for this NPC has just the node "x", so finding no "x" shows that the built-in
// graph took its place instead of being merged with it.
TEST_F(DialogueCatalogs, TheBagwrightOffersOnlyTheNextPocketsAndReplacesAnyFileGraph) {
  DialogueCatalog::loadFromJsonString(
      R"({"npcs": {"bagwright_tobin": {"entries": [{"node": "x"}], "nodes": {"x": {}}}}})");
  const DialogueGraph* tobin = DialogueCatalog::graphFor("bagwright_tobin");
  ASSERT_NE(tobin, nullptr);
  EXPECT_EQ(tobin->node("x"), nullptr);
  // With the flags for 35 and 45 slots set, the next size is 55. The larger ones must stay hidden
  // until it is bought, so one offer and the refusal are all that is visible.
  const StoryContext c = contextWith({"backpack.slots.35", "backpack.slots.45"});
  const DialogueNode* offer = tobin->openingNode(c);
  ASSERT_NE(offer, nullptr);
  std::vector<std::string> labels;
  for (const DialogueChoice* choice : offer->visibleChoices(c)) labels.push_back(choice->label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Stitch it to 55 slots (130,000 gold)", "Not now."}));
  EXPECT_EQ(tobin->openingNode(contextWith({"backpack.slots.105"}))->key, "full");
  // Text that is not JSON still leaves the built-in graph.
  EXPECT_ANY_THROW(DialogueCatalog::loadFromJsonString("not json"));
  EXPECT_NE(DialogueCatalog::graphFor("bagwright_tobin"), nullptr);
}

// Entry "a" comes twice: its place is that of the first row and its content that of the second, so
// the order is a, b while the title is "Second". Rows without an id, or that are no object, are
// skipped.
TEST_F(LoreEntries, MissingKeysTakeTheirDefaultsAndRepeatsKeepTheFirstPlace) {
  LoreCatalog::loadFromJsonString(R"({"lore": [
    {"id": "a", "floor": 100},
    {"id": "b", "forgeHint": "yes", "consumeItemId": 412.9, "requires": [{"flag": "f"}]},
    {"title": "no id"}, 5,
    {"id": "a", "title": "Second"}],
    "heartborn": [{"classId": "late", "ordinal": 2, "chartItemId": 9}, {"classId": "first", "ordinal": 1, "chartItemId": 8},
                  {"classId": "", "ordinal": 3, "chartItemId": 7}, {"classId": "nochart", "ordinal": 4}],
    "heartbornTotal": 0})");
  std::vector<std::string> ids;
  for (const auto& [id, e] : LoreCatalog::all()) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(LoreCatalog::entry("a")->title, "Second");
  // The catalog's "a" is the second row by now, so the defaults are checked on an entry read by
  // itself.
  const LoreEntry a = LoreEntry::fromJson(Json::parse(R"({"id": "a", "floor": 100})"));
  EXPECT_EQ(a.land, "mainland");
  EXPECT_EQ(a.x, 0);
  EXPECT_EQ(a.consumeItemId, std::nullopt);
  EXPECT_TRUE(a.readableBy(contextWith({})));
  const LoreEntry* b = LoreCatalog::entry("b");
  // A text is no boolean, so "yes" reads as false, and 412.9 below is cut to 412 instead of being
  // rounded.
  EXPECT_FALSE(b->forgeHint);
  EXPECT_EQ(b->consumeItemId, 412);
  EXPECT_FALSE(b->readableBy(contextWith({})));
  EXPECT_EQ(b->flag(), "lore.b");
  // Two of four rows stay: one has an empty classId, another no chartItemId. The rest are sorted
  // by ordinal, which puts "first" ahead of "late" although the document lists them the other way
  // round. The total of 0 is not taken over.
  ASSERT_EQ(HeartbornCatalog::entries().size(), 2u);
  EXPECT_EQ(HeartbornCatalog::entries()[0].classId, "first");
  EXPECT_EQ(HeartbornCatalog::total(), 7);
  EXPECT_EQ(HeartbornCatalog::byChartItem(9)->classId, "late");
  EXPECT_EQ(HeartbornCatalog::byClass("first")->readFlag(), "story.trace_read.first");
  // Slaying and reading are separate flags: "story.trace." with the class id counts here,
  // "story.trace_read." does not.
  EXPECT_EQ(HeartbornCatalog::slainCount(contextWith({"story.trace.late"})), 1);

  // A "lore" value that is no array empties the catalog instead of keeping the earlier entries.
  // The heartborn row has no ordinal and is accepted all the same.
  LoreCatalog::loadFromJsonString(R"({"lore": {"id": "x"}, "heartborn": [{"classId": "c", "chartItemId": 1}]})");
  EXPECT_TRUE(LoreCatalog::all().empty());
  EXPECT_EQ(HeartbornCatalog::entries().size(), 1u) << "the heartborn load without the lore";
}

}  // namespace
}  // namespace quill::sim
