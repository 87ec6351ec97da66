// The dialogue read against the hero: an NPC opens on the first entry whose
// conditions hold, a story flag opens another branch, an answer shows only
// while its conditions hold, "{player}" is the hero's name, an answer that
// changes the world is sent to it, and the board tells a taken quest only when
// the world has answered. The hero's hunts show in the HUD's chips.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "components/game/bridge/solo_world.h"
#include "components/game/character_panel/story_graph_layout.h"
#include "components/game/hud/hud_views.h"
#include "components/game/panels/dialogue_panel_view.h"
#include "components/game/panels/npc_dialogue.h"
#include "components/game/panels/npc_proxies.h"
#include "components/game/panels/quest_board.h"
#include "components/game/world/world_root.h"
#include "engine/game/quarry.h"
#include "engine/qt/qt_engine_services.h"
#include "engine/rendering/recording_canvas.h"
#include "imports/quest_content.h"
#include "sim/map/floor_ids.h"
#include "sim/npc/npc_catalog.h"
#include "sim/protocol/messages_quest.h"
#include "sim/quests/quest_catalog.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/game/game_test_support.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using Json = nlohmann::ordered_json;
using testsupport::dataFolder;
using testsupport::digit;
using testsupport::press;

// The rows share one context: story.a is the one flag set, the level is 9, one quest is under way
// and one is finished. Each row is parsed and judged alone, so a wrong answer points at one kind
// of condition.
TEST(StoryConditions, EachKindHoldsAsTheStoryStands) {
  sim::QuestLog log;
  // In these entries the first field is what questAccepted reads and the last is what
  // questCompleted reads. "taken" therefore fails questCompleted, though the log holds it.
  log.insert_or_assign("taken", sim::QuestProgressEntry{true, 0, false, false});
  log.insert_or_assign("done", sim::QuestProgressEntry{false, 0, false, true});
  const sim::ChronicleContext c{
      .flag = [](std::string_view f) { return f == "story.a"; }, .questLog = &log, .level = 9};
  struct Case {
    const char* when;
    bool holds;
  };
  // The conditions of a list must hold together, and an empty list holds. The level bound is
  // inclusive: at level 9, minLevel 9 holds and 10 does not. Content that can't be read as a
  // condition doesn't block: an unknown key, the word "ten" for a level and a bare object in place
  // of a list come out true. An objective or event that nothing knows comes out false.
  for (const Case& k :
       {Case{R"([])", true}, Case{R"([{"flag": "story.a"}])", true}, Case{R"([{"flag": "story.b"}])", false},
        Case{R"([{"notFlag": "story.b"}, {"flag": "story.a"}])", true},
        Case{R"([{"flag": null, "notFlag": "story.a"}])", false}, Case{R"([{"questAccepted": "taken"}])", true},
        Case{R"([{"questCompleted": "done"}])", true}, Case{R"([{"questNotCompleted": "never"}])", true},
        Case{R"([{"questCompleted": "taken"}])", false}, Case{R"([{"objectivePending": "not-in-the-catalog"}])", false},
        Case{R"([{"minLevel": 10}])", false}, Case{R"([{"minLevel": 9}])", true},
        Case{R"([{"minLevel": "ten"}])", true}, Case{R"([{"eventActive": "no-such-event"}])", false},
        Case{R"([{"nothing": 1}])", true}, Case{R"({"flag": "story.b"})", true}}) {
    EXPECT_EQ(storyConditionsHold(Json::parse(k.when), c), k.holds) << k.when;
  }
}

// The hero in the city beside Ulf, the merchant.
class DialoguePlay : public ::testing::Test {
 protected:
  // standBy builds the root, so a test starts with the hero already next to Ulf. A test about
  // another NPC calls standBy again, which replaces that root.
  void SetUp() override {
    engine::installQtEngineServices(dataFolder());
    solo = std::make_shared<SoloWorld>(dataFolder());
    standBy("ulf");
  }
  // Puts the hero two tiles below the NPC, near enough for the E key to start the talk. A failed
  // assertion here ends just this helper when a test body called it, but during SetUp it keeps the
  // body from running.
  void standBy(const std::string& npcId) {
    const sim::NpcCatalogEntry* npc = sim::NpcCatalog::byId(npcId);
    ASSERT_NE(npc, nullptr);
    std::int64_t x = npc->spawnTileX();
    std::int64_t y = npc->spawnTileY();
    // The catalog's spawn tile is the fallback. Where the world has a live snapshot of the NPC its
    // current tile is used, since the NPC need not be standing where it spawned.
    if (const sim::HeadlessNpcSnapshot* live = solo->world().npcs.get(npcId)) {
      x = live->tileX;
      y = live->tileY;
    }
    // The old root goes before the hero changes place, and the new one is built after, so no root
    // lives through the move and the new one starts from the hero's new tile.
    root.reset();
    solo->enter(npc->floorId, x, y + 2);
    root = std::make_unique<GameWorldRoot>(solo, WorldRootHooks{});
    frames(2);
  }
  // Steps the root by hand at a sixtieth of a second a frame, so no test depends on real time.
  void frames(int n) {
    for (int i = 0; i < n; ++i) root->update(1.0 / 60);
  }
  // True when the root took the key. Asserting on it shows that the press had an effect and did
  // not fall through unhandled.
  bool key(engine::LogicalKey k) { return root->onKeyEvent(press(k), {}) == engine::KeyEventResult::handled; }
  // The world's own record of the hero, not a copy. Tests write flags and quest entries straight
  // into it to stand for what the world has granted, without sending an intent.
  sim::HeadlessActor& hero() { return *solo->world().actorState(kLocalActorId); }
  NpcDialogueState& dialogue() { return root->npcs().dialogue(); }
  // Looks at the answers offered right now and wants the whole label, so a hidden answer counts as
  // absent.
  bool offers(const std::string& label) {
    const auto& o = dialogue().options();
    return std::any_of(o.begin(), o.end(), [&](const NpcDialogueOption& x) { return x.label == label; });
  }
  // Finds the answer by its label and picks it by its position, the form the dialogue takes. It
  // returns straight from the pick because choosing can change the very list that o refers to. A
  // label that isn't offered gives false and picks nothing.
  bool choose(const std::string& label) {
    const auto& o = dialogue().options();
    for (std::size_t i = 0; i < o.size(); ++i) {
      if (o[i].label == label) return dialogue().choose(i);
    }
    return false;
  }

  std::shared_ptr<SoloWorld> solo;
  // Declared after solo, so it is destroyed first and the world outlives the root built over it.
  std::unique_ptr<GameWorldRoot> root;
  // A clock moved by hand. The quest board reads it through its port, so a wait of seconds passes
  // in one addition.
  sim::Timestamp now{std::chrono::seconds(1'000'000)};
};

TEST_F(DialoguePlay, AStoryFlagOpensAnotherBranchAndTheNameIsTheHeros) {
  standBy("dezodu");
  // Set before the talk opens, so the greeting is filled with this name. The checks below want the
  // name present and the placeholder gone.
  hero().name = "Ysolt";
  ASSERT_TRUE(key(engine::LogicalKey::keyE));
  ASSERT_TRUE(dialogue().isOpen());
  EXPECT_EQ(dialogue().nodeId(), "greet");
  EXPECT_NE(dialogue().text().find("Ysolt"), std::string::npos) << dialogue().text();
  EXPECT_EQ(dialogue().text().find("{player}"), std::string::npos);
  // The talk is closed and opened again because the entry is chosen on opening. With the flag set
  // in between, the same key on the same NPC must land on a different node.
  ASSERT_TRUE(key(engine::LogicalKey::escape));
  // The truce with the Thornqueen is known to Dezodu.
  hero().storyFlags.insert_or_assign("story.zivuzoz_truce", true);
  ASSERT_TRUE(key(engine::LogicalKey::keyE));
  ASSERT_TRUE(dialogue().isOpen());
  EXPECT_EQ(dialogue().nodeId(), "after_flag");
  EXPECT_NE(dialogue().text().find("Thornqueen"), std::string::npos);
  EXPECT_TRUE(offers("Show me the board.")) << "the branch still leads to the board";
}

// The same talk is opened twice, and just the quest log differs between the two, so the answer's
// appearance can be put down to the quest alone.
TEST_F(DialoguePlay, ATalkQuestsAnswerShowsWhileItIsUnderWayAndIsSentToTheWorld) {
  ASSERT_NE(sim::QuestCatalog::questById("meet_ulf"), nullptr);
  ASSERT_TRUE(key(engine::LogicalKey::keyE));
  EXPECT_FALSE(offers("I bring word for you.")) << "no talk quest taken";
  ASSERT_TRUE(key(engine::LogicalKey::escape));
  // Under way with no progress and not yet completed, written straight into the log in place of
  // accepting the quest at a board.
  hero().questLog.insert_or_assign("meet_ulf", sim::QuestProgressEntry{true, 0, false, false});
  ASSERT_TRUE(key(engine::LogicalKey::keyE));
  ASSERT_TRUE(offers("I bring word for you."));
  ASSERT_TRUE(choose("I bring word for you."));
  EXPECT_TRUE(dialogue().isOpen());
  EXPECT_EQ(dialogue().nodeId(), "told") << "the answer moves on as it is sent";
}

// Choosing the introduction must set a flag in the world's record of the hero, and that flag must
// then hide the introduction when the talk comes round again.
TEST_F(DialoguePlay, AQuestMasterIsMetOnceThroughTheWorld) {
  standBy("inpu_the_lesser");
  hero().name = "Ysolt";
  ASSERT_TRUE(key(engine::LogicalKey::keyE));
  ASSERT_TRUE(dialogue().isOpen());
  // The label contains the hero's name, so finding it also shows that answers have "{player}"
  // filled in, not just the spoken text.
  const std::string introduce = "I am Ysolt. I would know you better.";
  ASSERT_TRUE(offers(introduce));
  ASSERT_TRUE(choose(introduce));
  // Read with no frame run since the choice: in the solo world the flag is set by the time choose
  // returns.
  EXPECT_TRUE(hero().storyFlag("story.met_inpu_the_lesser")) << "the world set the meeting";
  EXPECT_EQ(dialogue().nodeId(), "met");
  ASSERT_TRUE(choose("There is something else."));
  EXPECT_FALSE(offers(introduce)) << "a player is met once";
}

TEST(DialogueState, AnNpcWithNothingToSayOpensNothingAndEveryEndingAnswerEndsTheTalk) {
  // The dialogues are shared by every test in the process, so they are written out as JSON here,
  // in the shape the loader takes, and loaded again at the end.
  const std::string before = [] {
    Json npcs = Json::object();
    for (const auto& [id, g] : sim::QuestContent::dialogues()) npcs[id] = g;
    return Json{{"npcs", npcs}}.dump();
  }();
  // A small pack made of edge cases: an NPC with alwaysTalk off, an entry whose node doesn't
  // exist, an answer whose next doesn't exist, and an answer hidden behind a flag nobody sets.
  sim::QuestContent::loadDialoguesFromJsonString(R"({"npcs": {
    "quiet": {"alwaysTalk": false, "entries": [{"node": "a"}], "nodes": {"a": {"text": "..."}}},
    "ulf": {"entries": [{"node": "gone"}, {"node": "a"}], "nodes": {
      "a": {"text": "Hello {player}.", "choices": [
        {"id": "x", "label": "Onwards", "next": "missing", "action": "chronicle"},
        {"id": "y", "label": "Hidden", "when": [{"flag": "never"}]}]},
      "b": {"text": "Nothing to pick."}}}}})");
  NpcDialogueState d;
  int chronicles = 0;
  d.setOpenChronicle([&] { ++chronicles; });
  // "quiet" has an entry without conditions and a node to show, and still doesn't open, because
  // alwaysTalk is false. "ulf" leaves that key out and opens.
  EXPECT_FALSE(d.openNpc("Quiet", "quiet", nullptr)) << "an NPC that only talks on conditions";
  EXPECT_FALSE(d.openNpc("Nobody", "nobody", nullptr));
  ASSERT_TRUE(d.openNpc("Ulf", "ulf", nullptr)) << "an entry naming no node falls through";
  EXPECT_EQ(d.text(), "Hello Hunter.") << "no hero: a Hunter";
  ASSERT_EQ(d.options().size(), 1u) << "the hidden answer is not offered";
  // A next that names no node runs the answer's action instead.
  ASSERT_TRUE(d.choose(0));
  // The action ran the chronicle callback once and ended the talk. An answer whose next does name
  // a node would have kept it open.
  EXPECT_FALSE(d.isOpen());
  EXPECT_EQ(chronicles, 1);
  // The revision is how an observer learns that something changed, so a close that does nothing
  // must leave it alone.
  const std::uint64_t closed = d.revision();
  d.close();
  EXPECT_EQ(d.revision(), closed) << "closing a closed dialogue changes nothing";
  sim::QuestContent::loadDialoguesFromJsonString(before);
}

TEST(DialogueState, TheOpenNodesAnswersFollowTheHeroWhileTheTalkIsOpen) {
  const std::string before = [] {
    Json npcs = Json::object();
    for (const auto& [id, g] : sim::QuestContent::dialogues()) npcs[id] = g;
    return Json{{"npcs", npcs}}.dump();
  }();
  sim::QuestContent::loadDialoguesFromJsonString(R"({"npcs": {
    "ulf": {"entries": [{"node": "a"}], "nodes": {
      "a": {"text": "Well met.", "choices": [
        {"id": "w", "label": "Word from the gate", "when": [{"flag": "story.gate"}]},
        {"id": "n", "label": "Not yet sworn", "when": [{"notFlag": "story.sworn"}]},
        {"id": "b", "label": "Goodbye", "action": "close"}]}}}}})");
  sim::HeadlessActor hero("local", 100, 0, 0);
  NpcDialogueState d;
  // The dialogue is given a way to ask for the hero, not a fixed picture of one, so flags set
  // later are seen at the next refresh. The hero is declared before the dialogue and so outlives
  // it.
  d.setHero([&hero] { return &hero; });
  ASSERT_TRUE(d.openNpc("Ulf", "ulf", nullptr));
  const auto labels = [&d] {
    std::vector<std::string> out;
    for (const NpcDialogueOption& o : d.options()) out.push_back(o.label);
    return out;
  };
  // With no flags set, the answer wanting story.gate is hidden, the one wanting story.sworn absent
  // is shown, and Goodbye has no conditions.
  ASSERT_EQ(labels(), (std::vector<std::string>{"Not yet sworn", "Goodbye"}));
  // A refresh that finds the same answers must not raise the revision, or a caller refreshing
  // every frame would report a change every frame.
  const std::uint64_t steady = d.revision();
  d.refreshChoices();
  EXPECT_EQ(d.revision(), steady) << "the same answers hold: nothing to tell";
  // What the world grants while the talk is open, without reopening it.
  struct Step {
    const char* flag;
    std::vector<std::string> shown;
  };
  // The flags add up from step to step. After story.gate all three answers show; after story.sworn
  // the gate's answer stays, since its flag is still set, and "Not yet sworn" goes.
  for (const Step& step : {Step{"story.gate", {"Word from the gate", "Not yet sworn", "Goodbye"}},
                           Step{"story.sworn", {"Word from the gate", "Goodbye"}}}) {
    hero.storyFlags.insert_or_assign(step.flag, true);
    d.refreshChoices();
    EXPECT_EQ(labels(), step.shown) << step.flag;
    // The refresh changes the answers alone: the talk stays on its node and stays open.
    EXPECT_EQ(d.nodeId(), "a");
    EXPECT_TRUE(d.isOpen());
  }
  sim::QuestContent::loadDialoguesFromJsonString(before);
}

TEST_F(DialoguePlay, AQuestTheWorldRecordsWhileTalkingShowsItsAnswerAtOnce) {
  ASSERT_TRUE(key(engine::LogicalKey::keyE));
  ASSERT_TRUE(dialogue().isOpen());
  ASSERT_FALSE(offers("I bring word for you."));
  // The world's answer lands in the hero's log while Ulf is still talking.
  hero().questLog.insert_or_assign("meet_ulf", sim::QuestProgressEntry{true, 0, false, false});
  // One frame and no key press. The root's own update has to refresh the open talk; nothing in
  // this test asks the dialogue to do it.
  frames(1);
  EXPECT_TRUE(dialogue().isOpen());
  EXPECT_TRUE(offers("I bring word for you.")) << "the open talk reads the hero again";
}

TEST_F(DialoguePlay, TheHuntsUnderWayShowInTheStatusRow) {
  // Any kill quest that names its targets will do. Picking it by its shape keeps the test from
  // leaning on one quest id in the content.
  const auto hunt = std::find_if(sim::QuestCatalog::byId().begin(), sim::QuestCatalog::byId().end(), [](const auto& q) {
    return q.second.objective == sim::QuestObjective::kill && !q.second.targetClassNames.empty();
  });
  ASSERT_NE(hunt, sim::QuestCatalog::byId().end());
  const sim::QuestBalanceEntry& quest = hunt->second;
  GameHudState hud;
  // The chips stand alone here, with their own HUD state and the hero read through a function, so
  // the second render sees the quest added after the first.
  StatusChipsView chips(hud, [this] { return &hero(); });
  engine::RecordingCanvas idle;
  // The shown texts are those of the last render, so the view is drawn before it is asked.
  chips.render(idle);
  // A chip reads as progress over goal. For a quest that wants 10 kills, an entry with progress 3
  // must show exactly "3/10".
  const std::string count = "/" + std::to_string(quest.count);
  const auto shows = [&](const std::vector<std::string>& shown, const std::string& text) {
    return std::find(shown.begin(), shown.end(), text) != shown.end();
  };
  EXPECT_FALSE(shows(chips.shownTexts(), "0" + count));
  hero().questLog.insert_or_assign(quest.id, sim::QuestProgressEntry{true, 3, false, false});
  engine::RecordingCanvas canvas;
  chips.render(canvas);
  EXPECT_TRUE(shows(chips.shownTexts(), "3" + count));
  const std::vector<QuestHudChip> list = activeQuestHudChips(hero());
  ASSERT_EQ(list.size(), 1u);
  // When a quest names several target classes, the chip carries the first.
  EXPECT_EQ(list[0].className, quest.targetClassNames.front());
}

TEST_F(DialoguePlay, TheBoardTellsATakenQuestOnlyOnceTheWorldHasAnswered) {
  // answersAtOnce is false, so the board behaves as it would with a distant world, and submit
  // drops the intent. The answer therefore comes just when the test writes it into the hero's log.
  QuestBoardState board(QuestBoardState::Ports{.hero = [this] { return &hero(); },
                                               .actorId = {},
                                               .submit = [](const sim::SimIntent&) {},
                                               .answersAtOnce = [] { return false; },
                                               .now = [this] { return now; },
                                               .banner = {}});
  board.open("dezodu");
  const auto quests = board.questsForPane(BoardPane::quests);
  ASSERT_FALSE(quests.empty());
  const std::string id = quests.front()->id;
  // True means that the request went out. Whether the quest was taken is told by message(), which
  // still says it is waiting.
  ASSERT_TRUE(board.accept(id));
  EXPECT_EQ(board.message(), "Waiting for the world's answer…") << "sent is not taken";
  hero().questLog.insert_or_assign(id, sim::QuestProgressEntry{true, 0, false, false});
  // No update runs between the log entry and this check: message() compares the request with the
  // hero's log when it is asked.
  EXPECT_EQ(board.message(), "Quest accepted") << "the world's answer arrived";
  ASSERT_TRUE(board.cancel(id));
  EXPECT_EQ(board.message(), "Waiting for the world's answer…");
  // The quest is still in the log six seconds after the cancel was sent, so the board stops
  // waiting and tells it as refused. The limit lies somewhere within those six seconds.
  now += std::chrono::seconds(6);
  EXPECT_EQ(board.message(), "This quest cannot be cancelled now") << "no answer: refused";
  // Emptied so that the same quest can be asked for again, this time to see an accept go
  // unanswered.
  hero().questLog.clear();
  ASSERT_TRUE(board.accept(id));
  now += std::chrono::seconds(6);
  EXPECT_EQ(board.message(), "This quest cannot be accepted now");
}

}  // namespace
}  // namespace quill::client

namespace quill::client {
namespace {

TEST(LoreWhereabouts, AnInvestigationListsTheSpotsNotReadYetWithWhereTheyLie) {
  // Held in a local for the whole test, because city is an iterator into it.
  const std::vector<sim::ChronicleLore> lore = sim::ChronicleLore::all();
  const auto city = std::find_if(lore.begin(), lore.end(), [](const auto& e) { return e.floor == 100; });
  ASSERT_NE(city, lore.end()) << "the pack has lore in the city";
  // rfind with a start of 0 finds the text at the very beginning or not at all, so this checks how
  // the label starts and leaves its ending free.
  EXPECT_EQ(loreWhereLabel(*city).rfind("Quill Watch 0", 0), 0u) << loreWhereLabel(*city);
  sim::ChronicleLore nowhere = *city;
  nowhere.floor = -5000;
  EXPECT_EQ(loreWhereLabel(nowhere), "") << "outside every land, with no hunting ground";

  sim::QuestBalanceEntry quest;
  quest.id = "look";
  quest.objective = sim::QuestObjective::investigate;
  // One id the catalog has and one it lacks. A single line must come back, so the unknown id is
  // skipped without spoiling the other.
  quest.targetLoreIds = {city->id, "no_such_lore"};
  std::set<std::string> read;
  const auto flag = [&](const std::string& f) { return read.contains(f); };
  const std::vector<std::string> lines = unreadLoreLines(quest, flag);
  ASSERT_EQ(lines.size(), 1u) << "lore the catalog lacks is left out";
  EXPECT_EQ(lines[0], city->title + ": " + loreWhereLabel(*city));
  // Reading is recorded by the lore's own flag. Once that flag is set, the spot drops out of the
  // list.
  read.insert(city->flag());
  EXPECT_TRUE(unreadLoreLines(quest, flag).empty());
  quest.objective = sim::QuestObjective::kill;
  // The spot is made unread again, so the empty list below can come from nothing but the changed
  // objective.
  read.clear();
  EXPECT_TRUE(unreadLoreLines(quest, flag).empty()) << "only an investigation has lore to find";
}

TEST(LoreWhereabouts, TheStoryCardOfAnInvestigationUnderWaySaysWhereItsLoreLies) {
  const auto none = [](const std::string&) { return false; };
  const sim::QuestBalanceEntry* quest = nullptr;
  for (const auto& [id, q] : sim::QuestCatalog::byId()) {
    // Keeps the first investigation that has at least one line to show. Without that test the
    // comparison below could pass on two empty lists.
    if (quest == nullptr && q.objective == sim::QuestObjective::investigate && !unreadLoreLines(q, none).empty()) {
      quest = &q;
    }
  }
  ASSERT_NE(quest, nullptr) << "the pack has an investigation whose lore the catalog holds";
  sim::StoryNode node{.questId = quest->id,
                      .line = "mainland",
                      .status = sim::StoryNodeStatus::active,
                      .objective = sim::QuestObjective::investigate};
  EXPECT_EQ(storyNodeWhereLines(&node, none), unreadLoreLines(*quest, none));
  // Every spot read: nothing left to point at.
  EXPECT_TRUE(storyNodeWhereLines(&node, [](const std::string&) { return true; }).empty());
  // Only an investigation under way points anywhere.
  for (const sim::StoryNodeStatus status :
       {sim::StoryNodeStatus::available, sim::StoryNodeStatus::ready, sim::StoryNodeStatus::done}) {
    // The lore is still unread and the objective still an investigation, so the status alone must
    // empty the list.
    node.status = status;
    EXPECT_TRUE(storyNodeWhereLines(&node, none).empty());
  }
  // Back to active before the objective changes, so each check differs from the working case in
  // one thing.
  node.status = sim::StoryNodeStatus::active;
  node.objective = sim::QuestObjective::kill;
  EXPECT_TRUE(storyNodeWhereLines(&node, none).empty());
  EXPECT_TRUE(storyNodeWhereLines(nullptr, none).empty());
}

TEST(DialoguePanelPlace, ANarrowViewGivesThePanelMostOfItsWidth) {
  struct Case {
    double width;
    double height;
    double panelWidth;
    double contentWidth;
    bool compact;
  };
  // The wide views get a fixed panel of 520 with 460 for the words. The narrow ones get 92 percent
  // of the view, 600 * 0.92 = 552 and 360 * 0.92 = 331.2, and words 64 narrower than the view: 536
  // and 296. The change comes somewhere between 600 and 720, and the compact panel may be wider
  // than the fixed one.
  for (const Case& c : {Case{1280, 720, 520, 460, false}, Case{720, 600, 520, 460, false},
                        Case{600, 800, 552, 536, true}, Case{360, 640, 331.2, 296, true}}) {
    const DialoguePanelLayout place = placeDialoguePanel(engine::Rect::fromLTWH(0, 0, c.width, c.height), 300);
    EXPECT_NEAR(place.panel.right - place.panel.left, c.panelWidth, 1e-9) << c.width;
    EXPECT_NEAR(place.contentWidth, c.contentWidth, 1e-9) << c.width;
    EXPECT_EQ(place.compact, c.compact) << c.width;
    EXPECT_NEAR((place.panel.left + place.panel.right) / 2, c.width / 2, 1e-9) << "centred";
    EXPECT_LE(place.panel.bottom, c.height);
  }
}

TEST(DialoguePanelWrap, LinesStayWithinTheWidthAndKeepEveryWord) {
  engine::installQtEngineServices(dataFolder());
  engine::TextStyle style;
  style.fontFamily = "Noto Sans";
  style.fontSize = 14;
  struct Case {
    std::string text;
    double width;
    std::size_t atLeastLines;
  };
  // One word far wider than its 150 limit. It has no space to break at, so the wrapping must cut
  // inside the word.
  const std::string unbroken(120, 'm');
  const Case cases[] = {
      {"Short.", 460, 1},
      {"The tide took the lantern and the lantern took the tide, and neither of them ever gave the other back to "
       "the harbour of the old town.",
       200, 3},
      {"First line.\nSecond line, after the break.", 460, 2},
      {unbroken, 150, 3},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = wrapToWidth(c.text, style, c.width);
    EXPECT_GE(lines.size(), c.atLeastLines) << c.text;
    std::string joined;
    for (const std::string& line : lines) {
      // Each line is measured again by the text layout with the same style, so the check doesn't
      // rely on the wrapper's own sums.
      const double w = engine::Quarry::textLayout().layout(line, style, engine::TextDirection::ltr)->width();
      EXPECT_LE(w, c.width) << line;
      joined += line;
    }
    std::string letters = c.text;
    // Wrapping may drop the spaces and breaks where it splits, so they are taken out before
    // comparing. Only spaces are removed from the joined lines, so a line break left inside a line
    // would show up as a difference.
    std::erase_if(letters, [](char ch) { return ch == ' ' || ch == '\n'; });
    std::erase_if(joined, [](char ch) { return ch == ' '; });
    EXPECT_EQ(joined, letters) << "no word lost or doubled";
  }
}

// The talk drawn as its own panel: wrapped words inside it, one button per
// answer lit when it opens the service, and taps that answer and leave.
TEST_F(DialoguePlay, TheTalkIsAPanelOfWrappedWordsAndAnswerButtons) {
  standBy("dezodu");
  // The view reads this through its port at each draw, so assigning a new rectangle is all it
  // takes to resize.
  engine::Rect viewRect = engine::Rect::fromLTWH(0, 0, 1280, 720);
  DialoguePanelView view(dialogue(), DialoguePanelView::Ports{.viewRect = [&] { return viewRect; },
                                                              .close = [this] { root->npcs().closePanels(); }});
  const auto draw = [&] {
    engine::RecordingCanvas canvas;
    view.render(canvas);
    return canvas.draws();
  };
  EXPECT_TRUE(draw().empty()) << "nothing while no one talks";
  ASSERT_TRUE(key(engine::LogicalKey::keyE));
  ASSERT_TRUE(dialogue().isOpen());
  // One wide view and two narrow ones. At each width every drawn text must lie between the panel's
  // sides, with a hair's breadth allowed for rounding.
  for (const double width : {1280.0, 600.0, 360.0}) {
    SCOPED_TRACE(width);
    viewRect = engine::Rect::fromLTWH(0, 0, width, 720);
    const auto draws = draw();
    const engine::Rect box = view.drawnBox();
    ASSERT_FALSE(box.isEmpty());
    for (const auto& c : draws) {
      if (c.op != engine::RecordingCanvas::Op::drawText) continue;
      EXPECT_LE(c.deviceRect().right, box.right + 1e-9) << c.text;
      EXPECT_GE(c.deviceRect().left, box.left - 1e-9) << c.text;
    }
    EXPECT_FALSE(view.shownLines().empty());
  }
  // The targets belong to the last draw, so the view is drawn wide once more before they are read.
  viewRect = engine::Rect::fromLTWH(0, 0, 1280, 720);
  (void)draw();
  // These point into the view's own target list and are used before anything is drawn again.
  std::vector<const DialoguePanelView::Target*> answers;
  for (const auto& t : view.targets()) {
    if (t.kind == DialoguePanelView::Target::Kind::answer) answers.push_back(&t);
  }
  ASSERT_EQ(answers.size(), dialogue().options().size());
  for (std::size_t i = 0; i < answers.size(); ++i) {
    EXPECT_EQ(answers[i]->highlighted, dialogue().options()[i].highlighted) << dialogue().options()[i].label;
  }
  const auto board = std::find_if(answers.begin(), answers.end(), [&](const DialoguePanelView::Target* t) {
    // A target carries the position of its answer in the dialogue's options, which is how a tap
    // finds the right one.
    return dialogue().options()[t->answer].label == "Show me the board.";
  });
  ASSERT_NE(board, answers.end());
  EXPECT_TRUE((*board)->highlighted) << "the answer that opens the board is lit";
  EXPECT_TRUE(view.activate(**board));
  EXPECT_FALSE(dialogue().isOpen());
  EXPECT_TRUE(root->questBoard().isOpen()) << "a tap answers as its digit would";

  // The tap left the quest board open. It is closed first so that the next press starts a talk
  // again.
  root->npcs().closePanels();
  ASSERT_TRUE(key(engine::LogicalKey::keyE));
  (void)draw();
  const auto scrim = std::find_if(view.targets().begin(), view.targets().end(), [](const DialoguePanelView::Target& t) {
    return t.kind == DialoguePanelView::Target::Kind::scrim;
  });
  ASSERT_NE(scrim, view.targets().end());
  EXPECT_TRUE(view.activate(*scrim));
  EXPECT_FALSE(dialogue().isOpen()) << "a tap beside the panel ends the talk";
  EXPECT_FALSE(root->questBoard().isOpen());
}

TEST_F(DialoguePlay, ALorePageIsItalicUnderItsTitleAndALongOneScrolls) {
  DialoguePanelView view(dialogue(), DialoguePanelView::Ports{.viewRect = [] {
    return engine::Rect::fromLTWH(0, 0, 800, 400);
  }});
  sim::ChronicleLore page;
  page.id = "test_page";
  page.title = "A Page for the Test";
  // Forty copies of a 66-character sentence, 2640 characters in all, far too many for a panel in a
  // view 400 high.
  for (int i = 0; i < 40; ++i) page.text += "The ink runs where the rain came through the roof of the archive. ";
  dialogue().openLorePage(page);
  engine::RecordingCanvas canvas;
  view.render(canvas);
  EXPECT_TRUE(view.bodyItalic());
  bool lore = false;
  for (const auto& c : canvas.draws()) lore = lore || (c.op == engine::RecordingCanvas::Op::drawText && c.text == "Lore");
  EXPECT_TRUE(lore) << "the page says it is lore under its title";
  const engine::Rect box = view.drawnBox();
  EXPECT_LE(box.bottom - box.top, 400);
  std::vector<std::string> labels;
  const DialoguePanelView::Target* down = nullptr;
  for (const auto& t : view.targets()) {
    if (t.kind == DialoguePanelView::Target::Kind::answer) {
      labels.push_back(dialogue().options()[t.answer].label);
      // Of the two answers on a lore page, Close is the lit one.
      EXPECT_EQ(t.highlighted, labels.back() == "Close") << labels.back();
    }
    if (t.kind == DialoguePanelView::Target::Kind::scrollDown) down = &t;
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Open the Chronicle", "Close"}));
  ASSERT_NE(down, nullptr) << "the long page scrolls";
  // Copied as a string, because the next render replaces the shown lines.
  const std::string top = view.shownLines().front();
  // A line is 14 * 1.4 = 19.6 high and the words may take 42 percent of the view, 400 * 0.42 =
  // 168. Eight lines fit at 156.8; a ninth would need 176.4.
  EXPECT_LE(static_cast<double>(view.shownLines().size()) * 14 * 1.4, 400 * 0.42 + 1e-9);
  // The target is used before the second render, while the pointer into the list still holds. The
  // scroll shows in the lines once the view is drawn again.
  EXPECT_TRUE(view.activate(*down));
  engine::RecordingCanvas again;
  view.render(again);
  EXPECT_NE(view.shownLines().front(), top) << "the words moved up a line";
}

TEST(LoreWhereabouts, TheBoardSendsThePlayerToTheGiverOfTheStorysNextStep) {
  const sim::QuestBalanceEntry* quest = nullptr;
  // Prefers a quest given by neferkhet and stops at the first. Until one turns up, the latest
  // quest from dezodu is kept, so the test still has a giver if neferkhet gives none.
  for (const auto& [id, q] : sim::QuestCatalog::byId()) {
    if (q.giver == "neferkhet" || q.giver == "dezodu") quest = &q;
    if (q.giver == "neferkhet") break;
  }
  ASSERT_NE(quest, nullptr);
  const sim::NpcCatalogEntry* giver = sim::NpcCatalog::byId(quest->giver);
  ASSERT_NE(giver, nullptr);
  const std::string text = storyElsewhereText(*quest);
  // Checks the text up to " on " and leaves the place that follows to the content.
  EXPECT_EQ(text.rfind("Next in story: " + quest->title + ". Find " + std::string(giver->name) + " on ", 0), 0u)
      << text;
  sim::QuestBalanceEntry stranger = *quest;
  stranger.giver = "nobody_at_all";
  // A giver the catalog doesn't know is told by the bare id, and the sentence ends without a
  // place.
  EXPECT_EQ(storyElsewhereText(stranger), "Next in story: " + quest->title + ". Find nobody_at_all.");
}

}  // namespace
}  // namespace quill::client
