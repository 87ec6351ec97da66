/*
 * Drives the quest giver's board at three levels: through a whole solo world by key presses,
 * through the card view by its hit targets, and through the overlay manager, board state and card
 * helpers on their own. In the world tests a key or an activated target reaches the board, the
 * board sends its request to the solo world, and the hero's quest log, gold or floor is then read
 * to see what the world decided. The world root's board follows the manager that
 * questOverlayStateManager() returns, which outlives a root, so an open or a cooldown noted there
 * reaches the board. Order matters in the fixtures: engine services, then the world, then the
 * hero's entry, then the root, and a frame is drawn before cards or targets are looked up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/creatures/creature.h"
#include "components/game/creatures/creature_hud_overlay.h"
#include "components/game/creatures/creature_manager.h"
#include "components/game/creatures/world_population.h"
#include "components/game/panels/npc_dialogue.h"
#include "components/game/panels/npc_panel_view.h"
#include "components/game/panels/npc_proxies.h"
#include "components/game/panels/quest_board.h"
#include "components/game/panels/quest_board_view.h"
#include "components/game/panels/quest_cards.h"
#include "components/game/panels/quest_overlay_state.h"
#include "components/game/story/chronicle_overlay.h"
#include "components/game/world/world_root.h"
#include "engine/qt/qt_engine_services.h"
#include "engine/rendering/recording_canvas.h"
#include "imports/item_catalog.h"
#include "sim/map/floor_ids.h"
#include "sim/map/story_dungeons.h"
#include "sim/npc/npc_catalog.h"
#include "sim/progression/progress_curves.h"
#include "sim/quests/chronicle.h"
#include "sim/quests/quest_catalog.h"
#include "sim/quests/task_limit.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "support/interface_faces.h"
#include "tests/game/game_test_support.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;
using testsupport::digit;
using testsupport::press;

// Gives an instant counted from the clock's epoch, so tests that supply their own clock get exact
// remainders that do not depend on the time of day.
sim::Timestamp at(std::int64_t seconds) {
  return sim::Timestamp(std::chrono::seconds(seconds));
}

// The hero in the city two tiles below Dezodu, the quest master.
class QuestBoardPlay : public ::testing::Test {
 protected:
  // A failed ASSERT here makes googletest skip the test body, so the bodies can use solo and root
  // without checking them.
  void SetUp() override {
    engine::installQtEngineServices(dataFolder());
    solo = std::make_shared<SoloWorld>(dataFolder());
    const sim::NpcCatalogEntry* dezodu = sim::NpcCatalog::byId("dezodu");
    ASSERT_NE(dezodu, nullptr);
    std::int64_t x = dezodu->spawnTileX();
    std::int64_t y = dezodu->spawnTileY();
    // The catalog gives the spawn tile. When the world holds a live snapshot of him, its tile
    // wins, so the hero is placed two tiles from where Dezodu stands and within reach of the E
    // key.
    if (const sim::HeadlessNpcSnapshot* npc = solo->world().npcs.get("dezodu")) {
      x = npc->tileX;
      y = npc->tileY;
    }
    solo->enter(sim::kCityFloorId, x, y + 2);
    root = std::make_unique<GameWorldRoot>(solo, WorldRootHooks{});
    frames(2);
  }

  // Time passes for the root just when a test calls this. frames(2) is two steps of a sixtieth of
  // a second, about 33 ms of game time, however long the test itself takes.
  void frames(int n) {
    for (int i = 0; i < n; ++i) root->update(1.0 / 60);
  }
  // True when the root took the key. Tests assert on it so that a press nobody handled is reported
  // at the press and not as a puzzling state further down.
  bool key(engine::LogicalKey k) { return root->onKeyEvent(press(k), {}) == engine::KeyEventResult::handled; }
  // Needs a hero who has entered the world, since the pointer is followed unchecked. The reference
  // leads into the current world's own state: writing to it changes what the board and the world
  // read next. Call it again after solo is replaced instead of keeping the reference.
  sim::HeadlessActor& hero() { return *solo->world().actorState(kLocalActorId); }
  // Sets the experience at which the level begins, because the hero's level follows from his
  // experience. setLevel(6) therefore puts him at the very bottom of level 6, just enough for an
  // entry level of 6.
  void setLevel(std::int64_t level) { hero().experience = sim::CharacterProgress::experienceForLevel(level); }
  // Compares whole lines, so a line that merely contains the text among other words does not
  // count.
  bool chatHas(const std::string& text) {
    for (const ChatState::Line& line : root->hudState().chat.lines()) {
      if (line.text == text) return true;
    }
    return false;
  }
  // E, then the dialogue's "Show me the board.".
  void openBoard() {
    ASSERT_TRUE(key(engine::LogicalKey::keyE));
    ASSERT_TRUE(root->npcs().dialogue().isOpen());
    // The digit 1 picks the front option, whichever it is. Checking the label first keeps a
    // reordered dialogue from sending the hero down another branch.
    ASSERT_EQ(root->npcs().dialogue().options().front().label, "Show me the board.");
    ASSERT_TRUE(key(digit(1)));
    ASSERT_TRUE(root->questBoard().isOpen());
  }
  // Returns the zero-based place in the whole pane, so callers add 1 to get the digit to press.
  // That works for the first nine rows, which is what one page shows. An id that is not listed
  // records a failure and gives 0, letting the test run on.
  std::size_t rowOf(const std::string& questId) {
    const auto quests = root->questBoard().questsForPane(root->questBoard().pane());
    for (std::size_t i = 0; i < quests.size(); ++i) {
      if (quests[i]->id == questId) return i;
    }
    ADD_FAILURE() << questId << " is not on the board";
    return 0;
  }

  // Declared before root. Members are destroyed in reverse order, so the root goes first and the
  // fixture gives up its hold on the world last.
  std::shared_ptr<SoloWorld> solo;
  std::unique_ptr<GameWorldRoot> root;
};

TEST_F(QuestBoardPlay, DezodusBoardOpensOnTasksAndAcceptsAndCancelsThroughTheWorld) {
  openBoard();
  QuestBoardState& board = root->questBoard();
  EXPECT_EQ(board.giverNpcId(), "dezodu");
  EXPECT_EQ(board.pane(), BoardPane::tasks);
  EXPECT_FALSE(root->npcs().dialogue().isOpen());
  const std::optional<NpcInteraction::PanelModel> panel = root->npcs().panel();
  ASSERT_TRUE(panel.has_value());
  // rfind with a start of 0 can match at the very beginning or nowhere, so a result of 0 means the
  // title starts with the name, whatever follows it.
  EXPECT_EQ(panel->title.rfind("Dezodu", 0), 0u) << panel->title;
  ASSERT_FALSE(board.questsForPane(BoardPane::tasks).empty());
  // The id is kept, not the row. The row is looked up again before each press, so the second press
  // still finds the contract if taking it moved it in the list.
  const std::string task = board.questsForPane(BoardPane::tasks).front()->id;
  ASSERT_TRUE(key(digit(static_cast<int>(rowOf(task)) + 1)));
  // The message on the board alone would not prove much; the log entry belongs to the world and
  // shows that the request was granted.
  const sim::QuestProgressEntry* entry = hero().questLog.get(task);
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->accepted) << "the world took the contract";
  EXPECT_EQ(board.message(), "Quest accepted");
  EXPECT_EQ(board.status(*sim::QuestCatalog::questById(task)), DezoduContractStatus::hunting);
  // Picking a contract being hunted gives it up.
  ASSERT_TRUE(key(digit(static_cast<int>(rowOf(task)) + 1)));
  // Fetched again because cancelling may take the entry out of the log, which would leave the
  // earlier pointer dangling. Both outcomes count as given up: no entry, or one no longer
  // accepted.
  entry = hero().questLog.get(task);
  EXPECT_TRUE(entry == nullptr || !entry->accepted);
  EXPECT_EQ(board.message(), "Quest cancelled");
  // Tab walks the panes and clears the message; Escape leaves.
  ASSERT_TRUE(key(engine::LogicalKey::tab));
  EXPECT_EQ(board.pane(), BoardPane::quests);
  EXPECT_FALSE(board.message().has_value());
  ASSERT_TRUE(key(engine::LogicalKey::escape));
  EXPECT_FALSE(board.isOpen());
  EXPECT_FALSE(root->npcs().panelOpen());
}

// A townsman's words are not drawn over the board: a bubble floated above
// its scrim and was cut by its frame.
TEST_F(QuestBoardPlay, NoSpeechBubbleFloatsOverTheOpenBoard) {
  // This test renders the root's whole tree, so the root is sized, loaded and mounted first. The
  // tests that press keys and read state do without these steps.
  root->onGameResize({1280, 720});
  (void)root->load();
  root->mount();
  Creature* dezodu = nullptr;
  for (const CreatureManager::Ptr& c : root->population().creatures().creatures()) {
    if (c->npcId() == "dezodu") dezodu = c.get();
  }
  ASSERT_NE(dezodu, nullptr);
  // Speaks the line afresh on each call, so a missing bubble means it was held back and not that
  // earlier words had run out. The hits are read after the render, which is when they describe the
  // current frame.
  const auto bubbleDrawn = [&] {
    dezodu->say("You did clear the rope stores.");
    frames(1);
    engine::RecordingCanvas canvas;
    root->renderTree(canvas);
    return !root->population().hud().bubbleHits().empty();
  };
  ASSERT_TRUE(bubbleDrawn()) << "the words show while nothing covers the world";
  openBoard();
  EXPECT_FALSE(bubbleDrawn());
  ASSERT_TRUE(key(engine::LogicalKey::escape));
  EXPECT_TRUE(bubbleDrawn()) << "and show again once the board is put away";
}

// The quests pane is marked as holding the story while its next chapter waits
// to be taken or handed in at this board, not while the hero is playing it.
TEST_F(QuestBoardPlay, TheStoryMarkFollowsTheChapterWaitingAtTheBoard) {
  openBoard();
  const QuestBoardState& board = root->questBoard();
  const sim::QuestBalanceEntry* story = board.storyQuestHere();
  ASSERT_NE(story, nullptr) << "the first chapter starts at Dezodu";
  ASSERT_GT(story->count, 0);
  // The chapter's card, when the quests pane lists it: whether it is marked.
  const auto cardMark = [&]() -> std::optional<bool> {
    for (const ContractCard& c : board.contractCards(BoardPane::quests, [](std::int64_t) { return false; })) {
      if (c.questId == story->id) return c.isStoryQuest;
    }
    return std::nullopt;
  };
  const std::string id = story->id;
  const std::int64_t count = story->count;
  struct Case {
    std::optional<sim::QuestProgressEntry> entry;
    bool here;
  };
  // The five states the log can give the chapter. With no entry, or an entry not accepted, it
  // waits to be taken. Accepted with 0 or count - 1 kills it is being played, and with exactly
  // count it waits to be handed in. For a count of 10, 9 kills keep the story away from the board
  // and the tenth brings it back.
  for (const Case& c : {Case{std::nullopt, true}, Case{sim::QuestProgressEntry{.accepted = false, .kills = 0}, true},
                        Case{sim::QuestProgressEntry{.accepted = true, .kills = 0}, false},
                        Case{sim::QuestProgressEntry{.accepted = true, .kills = count - 1}, false},
                        Case{sim::QuestProgressEntry{.accepted = true, .kills = count}, true}}) {
    // Erased first, so the case without an entry does not inherit the one left by the case before.
    hero().questLog.erase(id);
    if (c.entry) hero().questLog.insert_or_assign(id, *c.entry);
    const sim::QuestBalanceEntry* here = board.storyQuestHere();
    // The -1 in the failure message stands for no log entry, to tell that case from an entry with
    // 0 kills.
    EXPECT_EQ(here != nullptr, c.here) << (c.entry ? c.entry->kills : -1);
    if (c.here && here != nullptr) {
      EXPECT_EQ(here->id, id);
    }
    // The pane need not list the chapter in every state. When it does, the card's mark has to
    // agree with storyQuestHere; when it does not, there is no mark to compare.
    if (const std::optional<bool> marked = cardMark()) {
      EXPECT_EQ(*marked, c.here) << (c.entry ? c.entry->kills : -1);
    }
  }
}

// The board's rows are joined from pieces; each piece is in the player's
// language, while the quests' titles and the creatures' names stay as written.
TEST_F(QuestBoardPlay, TheBoardsRowsAreInThePlayersLanguageWithTheirNamesAsWritten) {
  openBoard();
  QuestBoardState& board = root->questBoard();
  const auto tasks = board.questsForPane(BoardPane::tasks);
  ASSERT_FALSE(tasks.empty());
  // Taking the first task gives the page two different statuses, so both the Hunting and the
  // Available wording are checked in each language.
  ASSERT_TRUE(key(digit(1)));
  ASSERT_EQ(board.status(*tasks.front()), DezoduContractStatus::hunting);
  using testsupport::ShippedLanguage;
  for (const char* code : {"de", "ja", "ru"}) {
    SCOPED_TRACE(code);
    const ShippedLanguage language(dataFolder(), code);
    // Asked for again under each language, because the panel's words are joined in the language in
    // force when it is built.
    const std::optional<NpcInteraction::PanelModel> panel = root->npcs().panel();
    ASSERT_TRUE(panel.has_value());
    // The first line names the panes, with the open one in brackets and two spaces between them.
    // Each name is looked up by itself, so a line translated as one whole phrase would not match.
    EXPECT_EQ(panel->text.substr(0, panel->text.find('\n')), "[" + ShippedLanguage::entry("Tasks") + "]  " +
                                                                 ShippedLanguage::entry("Quests") + "  " +
                                                                 ShippedLanguage::entry("Activities"));
    // One page holds nine rows, one for each digit key: 12 tasks would give 9 rows and 4 tasks
    // give 4.
    ASSERT_EQ(panel->options.size(), std::min<std::size_t>(tasks.size(), 9));
    for (std::size_t i = 0; i < panel->options.size(); ++i) {
      const std::string& row = panel->options[i];
      const sim::QuestBalanceEntry& quest = *tasks[i];
      // Row 0 is the contract taken above; the other rows on the page are still open to take.
      const std::string status = ShippedLanguage::entry(i == 0 ? "Hunting" : "Available");
      EXPECT_EQ(row.rfind(std::to_string(i + 1) + ". [" + status + "] " + quest.title + " - ", 0), 0u) << row;
      // A piece joined without translation would leave its English word behind. The whole row is
      // searched, title included, so a task on the first page whose title holds one of these words
      // would fail here as well.
      for (const char* english : {"Available", "Hunting", "Ready", "pick to", "Requires", "gold", "XP"}) {
        EXPECT_EQ(row.find(english), std::string::npos) << english << " in " << row;
      }
    }
    EXPECT_NE(panel->options.front().find("(" + ShippedLanguage::entry("pick to cancel") + ")"), std::string::npos);
    // The footer goes through L10n::render before it is compared. The text and the rows are
    // compared as they come, so they must already be in the player's language when panel() returns
    // them.
    EXPECT_EQ(L10n::render(QString::fromStdString(panel->footer)).toStdString(),
              ShippedLanguage::entry("1-9 pick   Tab pane   PgUp/PgDn page   Esc leave"));
  }
  // The German is spelled out here because the loop compares the panel with looked-up entries. If
  // both sides fell back to the same English they would still agree there, but not with these
  // words.
  const ShippedLanguage german(dataFolder(), "de");
  const std::string text = root->npcs().panel()->text;
  EXPECT_EQ(text.substr(0, text.find('\n')), "[Aufträge]  Quests  Aktivitäten");
  EXPECT_NE(root->npcs().panel()->options.front().find("(wählen zum Abbrechen)"), std::string::npos);
}

TEST_F(QuestBoardPlay, AnAcceptanceTheWorldRefusesIsReportedAsRefusedNotAccepted) {
  struct Case {
    const char* name;
    std::string questId;
    // Makes the hero's log one the world refuses the quest for.
    std::function<void(sim::QuestLog&)> prepare;
  };
  // Both quests pass the board's own checks, so what is tested is the world's refusal and how the
  // board reports it. A quest the board itself locks would belong to a different path.
  const std::vector<Case> cases{
      {"its earlier quest not yet done", "wolf_pack", [](sim::QuestLog& log) { log.erase("rat_trouble"); }},
      {"done already and not repeatable", "rat_trouble",
       [](sim::QuestLog& log) {
         sim::QuestProgressEntry done;
         done.completed = true;
         log.insert_or_assign("rat_trouble", done);
       }},
  };
  openBoard();
  QuestBoardState& board = root->questBoard();
  for (const Case& c : cases) {
    // All cases share one hero, so the log is emptied before each prepares its own state.
    hero().questLog.clear();
    c.prepare(hero().questLog);
    const sim::QuestBalanceEntry* quest = sim::QuestCatalog::questById(c.questId);
    ASSERT_NE(quest, nullptr) << c.name;
    ASSERT_FALSE(board.lockMessage(*quest).has_value()) << c.name << ": the board's own checks let it through";
    // True says that the request was sent, not that it was granted. Whether the quest was taken is
    // read from the log, and the board's message has to follow that answer.
    EXPECT_TRUE(board.accept(c.questId)) << c.name << ": the request went to the world";
    const sim::QuestProgressEntry* entry = hero().questLog.get(c.questId);
    EXPECT_TRUE(entry == nullptr || !entry->accepted) << c.name << ": the world refused it";
    EXPECT_EQ(board.message(), "This quest cannot be accepted now") << c.name;
    const auto panel = root->npcs().panel();
    ASSERT_TRUE(panel.has_value()) << c.name;
    EXPECT_EQ(panel->text.find("Quest accepted"), std::string::npos) << c.name << ": " << panel->text;
  }
  // The same board reports a granted acceptance as accepted.
  hero().questLog.clear();
  // The granted case runs on the same board after two refusals, which shows that the refusal
  // message does not stick.
  EXPECT_TRUE(board.accept("rat_trouble"));
  ASSERT_NE(hero().questLog.get("rat_trouble"), nullptr);
  EXPECT_TRUE(hero().questLog.get("rat_trouble")->accepted);
  EXPECT_EQ(board.message(), "Quest accepted");
}

TEST_F(QuestBoardPlay, TheOpenBoardIsDrawnInThePanelWithNumberedContracts) {
  // A panel view of the test's own, reading the same NPC state as the root, so the canvas holds
  // this panel's commands and nothing from the rest of the world.
  NpcPanelView view(root->npcs(), [] { return engine::Rect::fromLTWH(0, 0, 1280, 720); });
  openBoard();
  engine::RecordingCanvas canvas;
  view.render(canvas);
  EXPECT_FALSE(canvas.commands().empty());
  EXPECT_GT(view.drawnBox().right - view.drawnBox().left, 100);
  const auto model = root->npcs().panel();
  ASSERT_TRUE(model.has_value());
  ASSERT_FALSE(model->options.empty());
  // Checks only the start of the row: its number, then the status in brackets. The title after
  // them depends on the quest catalog.
  EXPECT_EQ(model->options.front().rfind("1. [Available] ", 0), 0u) << model->options.front();
  EXPECT_NE(model->text.find("[Tasks]"), std::string::npos) << model->text;
}

TEST_F(QuestBoardPlay, AHuntOfOneCreatureShowsTheCreatureBesideItsRow) {
  NpcPanelView view(root->npcs(), [] { return engine::Rect::fromLTWH(0, 0, 1280, 720); });
  openBoard();
  QuestBoardState& board = root->questBoard();
  const auto quests = board.questsForPane(board.pane());
  const auto model = root->npcs().panel();
  ASSERT_TRUE(model.has_value());
  // Portraits run parallel to the options, one for each row, with an empty string where a row has
  // none. A shorter list would put creatures beside the wrong rows.
  ASSERT_EQ(model->optionPortraits.size(), model->options.size());
  bool anyHunt = false;
  for (std::size_t i = 0; i < model->options.size() && i < quests.size(); ++i) {
    const sim::QuestBalanceEntry& q = *quests[i];
    // A portrait needs a kill objective with exactly one target class. A hunt naming two classes,
    // or a quest to collect something, keeps the empty string because no single creature stands
    // for it.
    const bool oneQuarry = q.objective == sim::QuestObjective::kill && q.targetClassNames.size() == 1;
    EXPECT_EQ(model->optionPortraits[i], oneQuarry ? q.targetClassNames.front() : std::string()) << q.id;
    // Remembers whether some row really had a portrait. Without this, a page with no hunts would
    // pass the loop by comparing empty strings.
    anyHunt = anyHunt || oneQuarry;
  }
  EXPECT_TRUE(anyHunt) << "the first page of tasks holds a hunt";
  // A row with a portrait stands tall enough for it.
  engine::RecordingCanvas canvas;
  view.update(0.25);
  view.render(canvas);
  for (std::size_t i = 0; i < view.optionBoxes().size(); ++i) {
    if (!model->optionPortraits[i].empty()) {
      // The row's box must be at least 30 high, so that a short one-line row does not let its
      // portrait run into the next.
      EXPECT_GE(view.optionBoxes()[i].bottom - view.optionBoxes()[i].top, 30);
    }
  }
}

TEST_F(QuestBoardPlay, AHeroWhoTookManyContractsTodayIsOfferedTheNextAsAnyOther) {
  openBoard();
  QuestBoardState& board = root->questBoard();
  const sim::QuestBalanceEntry* task = board.questsForPane(BoardPane::tasks).front();
  // The start times filled in below are kept for tasks, so a quest from another board would pass
  // without touching them.
  ASSERT_EQ(task->board, sim::QuestBoard::task);
  const sim::Timestamp now = solo->world().clock().now();
  hero().dezoduTaskStartTimes.clear();
  // Twelve starts a second apart, the first 90 minutes ago and the last 89 minutes 49 seconds ago.
  // All are recent, so a limit on contracts taken within the last hours would show itself here.
  for (int i = 0; i < 12; ++i)
    hero().dezoduTaskStartTimes.push_back(now - std::chrono::minutes(90) + std::chrono::seconds(i));
  // The board and the world are checked in turn: first that the board raises no lock, then that
  // the world grants the request that follows.
  EXPECT_EQ(board.lockMessage(*task), std::nullopt);
  EXPECT_TRUE(board.accept(task->id)) << board.message().value_or("");
  const sim::QuestProgressEntry* taken = hero().questLog.get(task->id);
  ASSERT_NE(taken, nullptr) << "the world took the contract";
  EXPECT_TRUE(taken->accepted);
}

TEST_F(QuestBoardPlay, TheGreetingOverDezodusHeadNamesTheHeroAsHisDialogueDoes) {
  // Set before E is pressed, since the greeting gets its name when the dialogue opens.
  hero().name = "Wanderer Ysolt";
  ASSERT_TRUE(key(engine::LogicalKey::keyE));
  const Creature* dezodu = nullptr;
  for (const auto& c : root->population().creatures().creatures()) {
    if (c != nullptr && c->kind() == CreatureKind::npc && c->npcId() == "dezodu") dezodu = c.get();
  }
  ASSERT_NE(dezodu, nullptr);
  ASSERT_TRUE(dezodu->speech().has_value());
  // The first check catches a placeholder left in the words and the second a wrong name put in its
  // place. The third ties the words over his head to those in the dialogue, so the two cannot
  // drift apart.
  EXPECT_EQ(dezodu->speech()->text.find("{player}"), std::string::npos) << dezodu->speech()->text;
  EXPECT_NE(dezodu->speech()->text.find("Wanderer Ysolt"), std::string::npos) << dezodu->speech()->text;
  EXPECT_EQ(dezodu->speech()->text, root->npcs().dialogue().text());
  // An empty name falls back to Hunter, and both placeholders in the sentence are filled, not just
  // the first.
  EXPECT_EQ(withPlayerName("Which are you, {player}? {player}!", ""), "Which are you, Hunter? Hunter!");
}

TEST_F(QuestBoardPlay, ALockedQuestSaysWhyAndSendsNothing) {
  openBoard();
  QuestBoardState& board = root->questBoard();
  // Built by hand with an id of its own, so changes to the real quests' levels or flags do not
  // reach this test.
  sim::QuestBalanceEntry locked;
  locked.id = "locked_for_the_test";
  locked.minimumLevel = 50;
  EXPECT_EQ(board.lockMessage(locked), "Requires level 50");
  // The level lock is lifted before the flag is added, so the second answer can come from the flag
  // alone.
  locked.minimumLevel = 0;
  locked.requiresFlags = {"story.never_set"};
  EXPECT_EQ(board.lockMessage(locked), "The story has not reached this yet");
}

TEST_F(QuestBoardPlay, AQuestAHeartbornsChartOpensAsksForTheChartFirst) {
  openBoard();
  const std::vector<sim::ChronicleHeartborn> heartborn = sim::ChronicleHeartborn::all();
  ASSERT_FALSE(heartborn.empty());
  sim::QuestBalanceEntry locked;
  locked.id = "chart_locked_for_the_test";
  // The missing flag is one that a heartborn's chart sets, and that makes the difference: the
  // player is told what to do about it, where another unset flag gets the general words about the
  // story.
  locked.requiresFlags = {heartborn.front().readFlag()};
  EXPECT_EQ(root->questBoard().lockMessage(locked), "Read the scorched chart first");
  // With the flag set nothing else holds the quest back, which shows that the chart was its only
  // lock.
  hero().storyFlags.insert_or_assign(heartborn.front().readFlag(), sim::StoryFlagValue(true));
  EXPECT_EQ(root->questBoard().lockMessage(locked), std::nullopt);
}

TEST_F(QuestBoardPlay, ACooldownTheWorldReportedStaysWithTheCharacterWhoseWorldItWas) {
  openBoard();
  // Noted on the shared manager and not on the board, the way a cooldown reported by the world
  // arrives.
  questOverlayStateManager().setCooldownRemaining("dezodu", 900);
  // A real clock runs between noting and reading, so slightly less than 900 may be left. The loose
  // bound of 800 leaves room for a slow run.
  EXPECT_GT(root->questBoard().activityCooldownRemaining(), 800);
  // Another character enters: a new world, and a board that owes it nothing.
  root.reset();
  // The old root is already gone when the new world is made, while the manager lives on. The zeros
  // below therefore have to come from the new root's start, not from the manager being made anew.
  solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enter(sim::kCityFloorId, 100, 104);
  root = std::make_unique<GameWorldRoot>(solo, WorldRootHooks{});
  frames(2);
  EXPECT_EQ(questOverlayStateManager().cooldownRemainingSeconds("dezodu"), 0);
  EXPECT_EQ(root->questBoard().activityCooldownRemaining(), 0);
}

// The board's own panel over the game: found by its targets, pressed as a
// click would.
class QuestBoardCards : public QuestBoardPlay {
 protected:
  // The base goes first because the view is bound to the board inside the root it builds. The
  // ports read their values when called: a test can change viewRect and the next frame is laid out
  // in it, and the view counts as shown just while the board is the open panel screen.
  void SetUp() override {
    QuestBoardPlay::SetUp();
    view = std::make_unique<QuestBoardView>(
        root->questBoard(),
        QuestBoardView::Ports{.viewRect = [this] { return viewRect; },
                              .shown = [this] { return root->npcs().openPanelScreen() == &root->questBoard(); },
                              .openChronicle = [this] { chronicleOpened = true; },
                              .close = [this] { root->npcs().closePanels(); }});
  }
  // Renders one frame and thereby renews the view's box, cards and targets. Tests call it after
  // each change they want to see, and look their targets up again afterwards.
  void draw() {
    engine::RecordingCanvas canvas;
    view->update(0.1);
    view->render(canvas);
  }
  // Returns the first target of the kind. An empty id or an absent pane matches anything, so a
  // caller names just what tells its target apart. The pointer leads into the view's own list and
  // should not be kept across a draw; nullptr means nothing of the sort was drawn.
  const QuestBoardView::Target* target(QuestBoardView::Target::Kind kind, const std::string& id = {},
                                       std::optional<BoardPane> pane = std::nullopt) {
    for (const QuestBoardView::Target& t : view->targets()) {
      if (t.kind == kind && (id.empty() || t.id == id) && (!pane || t.pane == *pane)) return &t;
    }
    return nullptr;
  }
  // Read through the port at each layout. At this default the full-size panel fits with room on
  // every side.
  engine::Rect viewRect = engine::Rect::fromLTWH(0, 0, 1280, 720);
  // Belongs to the derived fixture, so it is destroyed before the base's root and the board it
  // refers to.
  std::unique_ptr<QuestBoardView> view;
  bool chronicleOpened = false;
};

// A board opened for an id the NPC catalog lacks is Dezodu's, under his
// name and his title alike.
TEST_F(QuestBoardCards, ABoardOfAnUnknownGiverIsHeadedWithDezodusNameAndTitle) {
  const sim::NpcCatalogEntry* dezodu = sim::NpcCatalog::byId("dezodu");
  ASSERT_NE(dezodu, nullptr);
  ASSERT_FALSE(dezodu->title.empty());
  struct Case {
    const char* giver;
    std::string name;
    std::string title;
  };
  const sim::NpcCatalogEntry* neferkhet = sim::NpcCatalog::byId("neferkhet");
  ASSERT_NE(neferkhet, nullptr);
  // The known giver is the control: his own name and title must appear, so a header that named
  // Dezodu for everybody would fail the second case.
  for (const Case& c : {Case{"no_such_giver", std::string(dezodu->name), std::string(dezodu->title)},
                        Case{"neferkhet", std::string(neferkhet->name), std::string(neferkhet->title)}}) {
    // Opened through the manager because no dialogue leads to an id that does not exist. The
    // root's board follows the manager all the same.
    questOverlayStateManager().open(c.giver);
    ASSERT_TRUE(root->questBoard().isOpen()) << c.giver;
    engine::RecordingCanvas canvas;
    view->render(canvas);
    ASSERT_FALSE(view->drawnBox().isEmpty()) << c.giver;
    // Takes the top 50 of the panel as its header. Names further down, in a card's text for
    // instance, do not count.
    const engine::Rect header = engine::Rect::fromLTWH(view->drawnBox().left, view->drawnBox().top,
                                                       view->drawnBox().right - view->drawnBox().left, 50);
    std::vector<std::string> headed;
    for (const auto& d : canvas.draws()) {
      // A text belongs to the header by its top left corner, even if it reaches beyond the strip.
      if (d.op == engine::RecordingCanvas::Op::drawText && header.contains(engine::Vector2(d.rect.left, d.rect.top))) {
        headed.push_back(d.text);
      }
    }
    EXPECT_NE(std::find(headed.begin(), headed.end(), c.name), headed.end()) << c.giver;
    EXPECT_NE(std::find(headed.begin(), headed.end(), c.title), headed.end()) << c.giver << ": the title under the name";
    // Closed after each case, so the next giver's board comes from an open of its own.
    root->npcs().closePanels();
  }
}

// The board is laid out afresh each time it is opened: a list scrolled down
// and put away opens again at its first contract, not where it was left.
TEST_F(QuestBoardCards, ABoardOpenedAgainStartsAtItsFirstContract) {
  questOverlayStateManager().open("dezodu");
  root->questBoard().setPane(BoardPane::quests);
  draw();
  ASSERT_FALSE(view->drawnCards().empty());
  // The first half of a drawn card's pair is its quest id. It is copied, since the next draw
  // replaces the list.
  const std::string first = view->drawnCards().front().first;
  const QuestBoardView::Target* down = target(QuestBoardView::Target::Kind::scrollDown);
  ASSERT_NE(down, nullptr) << "more contracts than the board shows at once";
  ASSERT_TRUE(view->activate(*down));
  draw();
  ASSERT_FALSE(view->drawnCards().empty());
  // An ASSERT, because the check at the end proves nothing unless the list really moved away from
  // its first card.
  ASSERT_NE(view->drawnCards().front().first, first) << "the list scrolled";
  root->npcs().closePanels();
  draw();
  EXPECT_TRUE(view->drawnCards().empty()) << "nothing is drawn while the board is away";
  questOverlayStateManager().open("dezodu");
  // Chosen again so that both openings show the same pane and their first cards can be compared.
  root->questBoard().setPane(BoardPane::quests);
  draw();
  ASSERT_FALSE(view->drawnCards().empty());
  EXPECT_EQ(view->drawnCards().front().first, first);
}

// The wheel over the board runs its list a card at a time, as its arrows do;
// beside the board it is left to what lies beneath.
TEST_F(QuestBoardCards, TheWheelOverTheBoardRunsItsListOfContracts) {
  questOverlayStateManager().open("dezodu");
  root->questBoard().setPane(BoardPane::quests);
  draw();
  ASSERT_FALSE(view->drawnCards().empty());
  const std::string first = view->drawnCards().front().first;
  const engine::Rect box = view->drawnBox();
  // The middle of the panel, and below a point 20 to the left of its edge at the same height, so
  // the two calls differ in nothing but being on the board.
  const engine::Vector2 onBoard((box.left + box.right) / 2, (box.top + box.bottom) / 2);
  // scrollAt answers whether the board takes the wheel, not whether the list moved. A positive
  // step runs down and a negative one up, so at the top of the list a step of -1 is taken and
  // changes nothing.
  EXPECT_FALSE(view->scrollAt(engine::Vector2(box.left - 20, onBoard.y), 1)) << "beside the board";
  draw();
  EXPECT_EQ(view->drawnCards().front().first, first);
  EXPECT_TRUE(view->scrollAt(onBoard, -1)) << "up at the top stays put but is the board's";
  draw();
  EXPECT_EQ(view->drawnCards().front().first, first);
  // The new first card shows after the next draw, which is why each step is followed by one.
  EXPECT_TRUE(view->scrollAt(onBoard, 1));
  draw();
  ASSERT_FALSE(view->drawnCards().empty());
  EXPECT_NE(view->drawnCards().front().first, first) << "one notch down shows the next contract first";
  EXPECT_TRUE(view->scrollAt(onBoard, -1));
  draw();
  EXPECT_EQ(view->drawnCards().front().first, first) << "and one up brings the first back";
  root->npcs().closePanels();
  draw();
  EXPECT_FALSE(view->scrollAt(onBoard, 1)) << "a board put away takes no wheel";
}

// On a narrow screen a card's reward tiles wrap onto further rows inside the
// card rather than stopping at its edge.
TEST_F(QuestBoardCards, RewardTilesWrapOntoNewRowsWithinTheirCard) {
  openBoard();
  // The same question the cards ask before making a chip: does the item exist in the loaded
  // catalog? With another rule the chip counts below would not match the tiles drawn.
  const auto hasIcon = [](std::int64_t id) { return sim::ItemImport::byId(id) != nullptr; };
  bool wrapped = false;
  // From a screen that fits the full panel down to one 200 wide, where a few tiles already fill a
  // row. The height of 2400 keeps the short side from being what limits the cards.
  for (const double width : {1280.0, 420.0, 300.0, 200.0}) {
    viewRect = engine::Rect::fromLTWH(0, 0, width, 2400);
    for (const BoardPane pane : {BoardPane::tasks, BoardPane::quests}) {
      root->questBoard().setPane(pane);
      engine::RecordingCanvas canvas;
      view->render(canvas);
      // A reward tile is the 34 by 34 frame filled behind its icon.
      std::vector<engine::Rect> drawnTiles;
      // Tiles are recognised by size and by being filled, with a hundredth of tolerance for
      // fractions in the layout. Another filled square of 34 inside a card would be counted as a
      // tile too.
      for (const auto& d : canvas.draws()) {
        if (d.op == engine::RecordingCanvas::Op::drawRect && d.paint.style == engine::PaintingStyle::fill &&
            std::abs(d.rect.width() - 34) < 0.01 && std::abs(d.rect.height() - 34) < 0.01) {
          drawnTiles.push_back(d.rect);
        }
      }
      std::map<std::string, std::size_t> chips;
      for (const ContractCard& c : root->questBoard().contractCards(pane, hasIcon)) chips[c.questId] = c.rewardChips.size();
      for (const auto& [id, card] : view->drawnCards()) {
        std::vector<engine::Rect> tiles;
        for (const engine::Rect& tile : drawnTiles) {
          // A tile belongs to the card whose height holds its top edge. The top counts and the
          // bottom does not, so a tile on the line between two touching cards is counted once.
          if (tile.top >= card.top && tile.top < card.bottom) tiles.push_back(tile);
        }
        // Catches a layout that drops the tiles that do not fit. A card without rewards has zero
        // on both sides and passes.
        EXPECT_EQ(tiles.size(), chips[id]) << id << " at " << width << ": every reward has its tile";
        for (const engine::Rect& t : tiles) {
          EXPECT_GE(t.left, card.left) << id << " at " << width;
          EXPECT_LE(t.right, card.right) << id << " at " << width;
          EXPECT_LE(t.bottom, card.bottom) << id << " at " << width << ": the card grows to hold its rows";
        }
        // Tiles are listed in drawing order, so a last tile that starts lower than the first means
        // that at least one new row was begun.
        if (tiles.size() >= 2 && tiles.back().top > tiles.front().top) wrapped = true;
      }
    }
  }
  // Without this the test would also pass if every card's tiles fitted on a single row and nothing
  // ever wrapped.
  EXPECT_TRUE(wrapped) << "some card wraps its tiles on the narrowest board";
}

TEST_F(QuestBoardCards, TheBoardIsA720By520PanelOfCardsWhoseButtonsTakeAndGiveUpAContract) {
  draw();
  EXPECT_TRUE(view->drawnBox().isEmpty()) << "nothing before the board opens";
  openBoard();
  draw();
  const engine::Rect box = view->drawnBox();
  EXPECT_DOUBLE_EQ(box.right - box.left, 720);
  EXPECT_DOUBLE_EQ(box.bottom - box.top, 520);
  // Centred across the screen: (1280 - 720) / 2 = 280.
  EXPECT_DOUBLE_EQ(box.left, 280);
  ASSERT_FALSE(view->drawnCards().empty());
  for (const auto& [id, card] : view->drawnCards()) {
    EXPECT_GE(card.top, box.top) << id;
    EXPECT_LE(card.bottom, box.bottom) << id;
  }
  // The pane chips and the chronicle's stand in a row under the title.
  for (const BoardPane pane : {BoardPane::tasks, BoardPane::quests, BoardPane::activities}) {
    EXPECT_NE(target(QuestBoardView::Target::Kind::pane, {}, pane), nullptr);
  }
  ASSERT_NE(target(QuestBoardView::Target::Kind::chronicle), nullptr);

  // The id is copied from the drawn list, which the draw after accepting replaces.
  const std::string task = view->drawnCards().front().first;
  const QuestBoardView::Target* accept = target(QuestBoardView::Target::Kind::action, task);
  ASSERT_NE(accept, nullptr);
  EXPECT_TRUE(accept->enabled);
  // True says the target did something; the log entry below says that the world agreed.
  EXPECT_TRUE(view->activate(*accept));
  ASSERT_NE(hero().questLog.get(task), nullptr);
  EXPECT_TRUE(hero().questLog.get(task)->accepted) << "the world took the contract";
  EXPECT_EQ(root->questBoard().message(), "Quest accepted");
  // Its card now says it is being hunted and its button gives it up.
  const std::vector<ContractCard> cards = root->questBoard().contractCards(BoardPane::tasks);
  const auto card = std::find_if(cards.begin(), cards.end(), [&](const ContractCard& c) { return c.questId == task; });
  ASSERT_NE(card, cards.end());
  EXPECT_EQ(card->status, DezoduContractStatus::hunting);
  EXPECT_EQ(card->action.label, "Cancel");
  // Another task cannot be taken meanwhile: its Accept is disabled and says why.
  for (const ContractCard& other : cards) {
    // Passes over the contract itself, those not open to take, and those that already give a
    // reason. What is left is a card open to take with an empty tooltip, and that is the failure.
    if (other.questId == task || other.status != DezoduContractStatus::available || !other.action.tooltip.empty()) {
      continue;
    }
    ADD_FAILURE() << other.questId << " should say why it cannot be taken";
  }
  draw();
  // Looked up again after the draw. The button has the same kind and id as before, but its
  // contract is now being hunted, so the same press gives it up.
  const QuestBoardView::Target* cancel = target(QuestBoardView::Target::Kind::action, task);
  ASSERT_NE(cancel, nullptr);
  EXPECT_TRUE(view->activate(*cancel));
  EXPECT_FALSE(hero().questLog.get(task) != nullptr && hero().questLog.get(task)->accepted);
  EXPECT_EQ(root->questBoard().message(), "Quest cancelled");

  // A chip switches the pane; the chronicle's closes nothing here but asks for it.
  ASSERT_TRUE(view->activate(*target(QuestBoardView::Target::Kind::pane, {}, BoardPane::quests)));
  EXPECT_EQ(root->questBoard().pane(), BoardPane::quests);
  draw();
  // The view does not open the chronicle itself. It calls its port, and the flag set there is the
  // whole effect seen in this fixture.
  ASSERT_TRUE(view->activate(*target(QuestBoardView::Target::Kind::chronicle)));
  EXPECT_TRUE(chronicleOpened);
  // The close control leaves the board.
  draw();
  ASSERT_TRUE(view->activate(*target(QuestBoardView::Target::Kind::close)));
  EXPECT_FALSE(root->questBoard().isOpen());
  draw();
  EXPECT_TRUE(view->drawnBox().isEmpty());
}

// The Quests chip of a board holding the story carries the story's icon
// beside its orange outline, so it never reads as a second selected chip;
// the selected chip and a board without the story show plain labels.
TEST_F(QuestBoardCards, TheStoryChipCarriesTheStoryIconBesideItsOutline) {
  openBoard();
  QuestBoardState& board = root->questBoard();
  ASSERT_NE(board.storyQuestHere(), nullptr) << "the first chapter starts at Dezodu";
  // Copied, because the log entry written below makes storyQuestHere answer null.
  const std::string id = board.storyQuestHere()->id;
  ASSERT_EQ(board.pane(), BoardPane::tasks);
  // The label drawn inside a pane's chip (a text is drawn in several passes, each the whole label).
  const auto chipLabel = [&](BoardPane pane) -> std::string {
    engine::RecordingCanvas canvas;
    view->update(0.1);
    view->render(canvas);
    // Looked up after the render, so the box belongs to the frame whose texts are searched.
    const QuestBoardView::Target* chip = target(QuestBoardView::Target::Kind::pane, {}, pane);
    if (chip == nullptr) return "(no chip)";
    std::string label;
    for (const auto& c : canvas.draws()) {
      if (c.op != engine::RecordingCanvas::Op::drawText) continue;
      // The whole text must lie inside the chip, so a neighbour's label or a longer line running
      // across it is not taken for this one.
      if (c.rect.left >= chip->box.left && c.rect.right <= chip->box.right && c.rect.top >= chip->box.top &&
          c.rect.bottom <= chip->box.bottom) {
        // Two different texts in one chip are returned as a sentence naming both. That equals no
        // expected label, and the failure shows what was found.
        if (!label.empty() && label != c.text) return "(two labels: " + label + ", " + c.text + ")";
        label = c.text;
      }
    }
    return label;
  };
  const std::string quests = chipLabel(BoardPane::quests);
  // The icon is U+25C6 and is part of the label's own text, so it is searched for in the label.
  // The name is checked apart from it, leaving the space between them free to change.
  EXPECT_NE(quests.find("\u25C6"), std::string::npos) << quests;
  EXPECT_EQ(testing::signsNoInterfaceFaceHolds(QString::fromStdString(quests)), QString())
      << "a sign the game's faces lack shows as an empty box";
  EXPECT_NE(quests.find("Quests"), std::string::npos) << quests;
  EXPECT_EQ(chipLabel(BoardPane::tasks), "Tasks") << "the selected chip is the plain one";
  // The chapter taken and not yet done: the story is no longer here.
  hero().questLog.insert_or_assign(id, sim::QuestProgressEntry{.accepted = true, .kills = 0});
  // Makes sure that the log entry really took the story away, so the plain label that follows has
  // a cause.
  ASSERT_EQ(board.storyQuestHere(), nullptr);
  EXPECT_EQ(chipLabel(BoardPane::quests), "Quests");
}

// The close control is a drawn cross, not a letter that the display text's
// plain forms would turn into a small "x".
TEST_F(QuestBoardCards, TheCloseControlIsADrawnCross) {
  openBoard();
  engine::RecordingCanvas canvas;
  view->update(0.1);
  view->render(canvas);
  const QuestBoardView::Target* close = target(QuestBoardView::Target::Kind::close);
  ASSERT_NE(close, nullptr);
  const engine::Rect box = close->box;
  // Strictly inside, so lines along the box's own border are not taken for strokes of the cross.
  const auto inside = [&](engine::Vector2 v) {
    return v.x > box.left && v.x < box.right && v.y > box.top && v.y < box.bottom;
  };
  // Counts the strokes by slope, with y growing downward. A stroke from (0, 0) to (10, 10) has a
  // product of 100, and so has the same stroke drawn backwards, with -10 times -10. The other
  // diagonal gives -100. Which end a stroke starts from therefore does not matter.
  int falling = 0;
  int rising = 0;
  for (const auto& c : canvas.commands()) {
    if (c.op == engine::RecordingCanvas::Op::drawText) {
      EXPECT_NE(c.text, "x");
      EXPECT_NE(c.text, "\u00D7");
    }
    if (c.op != engine::RecordingCanvas::Op::drawLine || c.points.size() != 2) continue;
    if (!inside(c.points[0]) || !inside(c.points[1])) continue;
    const engine::Vector2 d = c.points[1] - c.points[0];
    // Measured across, so a stroke too short to be seen as a cross fails even when its slope is
    // right.
    EXPECT_GE(std::abs(d.x), 8) << "a cross of some size";
    if (d.x * d.y > 0) ++falling;
    if (d.x * d.y < 0) ++rising;
  }
  // Exactly one of each: two strokes with the same slope, or a cross drawn twice, would not pass.
  EXPECT_EQ(falling, 1);
  EXPECT_EQ(rising, 1);
}

// Texts are kept from frame to frame; one made bold for a heading must never
// come back to draw a card's plain description, whatever the panes drew
// before.
TEST_F(QuestBoardCards, ADescriptionIsDrawnPlainAfterThePanesWereSwitched) {
  openBoard();
  QuestBoardState& board = root->questBoard();
  // Returns the draws by value, since auto drops a reference, so they outlive the canvas that
  // recorded them.
  const auto lastFrame = [this] {
    engine::RecordingCanvas canvas;
    view->update(0.1);
    view->render(canvas);
    return canvas.draws();
  };
  // Shows every pane once and ends on the tasks, so the quests pane measured below is one returned
  // to, after the other panes have had their headings and texts made.
  for (const BoardPane pane : {BoardPane::tasks, BoardPane::quests, BoardPane::activities, BoardPane::tasks}) {
    board.setPane(pane);
    (void)lastFrame();
  }
  board.setPane(BoardPane::quests);
  const auto draws = lastFrame();
  std::vector<std::string> descriptions;
  for (const ContractCard& card : board.contractCards(BoardPane::quests)) {
    if (!card.description.empty()) descriptions.push_back(card.description);
  }
  ASSERT_FALSE(descriptions.empty());
  std::size_t checked = 0;
  for (const auto& c : draws) {
    // Very short texts are passed over, because a label of a few letters could be found inside a
    // description by chance.
    if (c.op != engine::RecordingCanvas::Op::drawText || c.text.size() < 12) continue;
    // A description is wrapped over several lines and each drawn text is one of them. So the drawn
    // text is looked for inside the descriptions and not the other way round.
    const bool inDescription = std::any_of(descriptions.begin(), descriptions.end(), [&](const std::string& d) {
      return d.find(c.text) != std::string::npos;
    });
    if (!inDescription) continue;
    // The canvas records a text's box but not its weight as such. The same words are measured at
    // size 12 both plain and bold, and the width drawn tells which was used.
    HudText plain(12, false, false);
    plain.set(c.text, 0xFFFFFFFF);
    HudText bold(12, true, false);
    bold.set(c.text, 0xFFFFFFFF);
    // If both weights were equally wide, the comparison after it could not tell them apart and
    // would pass for nothing.
    ASSERT_NE(plain.width(), bold.width()) << c.text;
    EXPECT_DOUBLE_EQ(c.rect.right - c.rect.left, plain.width()) << "drawn bold: " << c.text;
    ++checked;
  }
  // Guards against a loop that skipped every text, for instance if descriptions came to be drawn
  // in another way.
  EXPECT_GT(checked, 0u) << "no description line was drawn";
}

TEST_F(QuestBoardCards, OnANarrowScreenTheBoardTakesMostOfIt) {
  viewRect = engine::Rect::fromLTWH(0, 0, 600, 400);
  openBoard();
  draw();
  // On a screen of 600 by 400 the board is 36 narrower and 48 lower than the screen, because 720
  // by 520 does not fit. The tolerance is for rounding in the layout's arithmetic.
  EXPECT_NEAR(view->drawnBox().right - view->drawnBox().left, 564, 1e-9);
  EXPECT_NEAR(view->drawnBox().bottom - view->drawnBox().top, 352, 1e-9);
  EXPECT_FALSE(view->drawnCards().empty());
}

TEST_F(QuestBoardCards, TheWorldRootDrawsTheCardsInsteadOfTheTextPanel) {
  NpcPanelView text(root->npcs(), [] { return engine::Rect::fromLTWH(0, 0, 1280, 720); });
  // While the condition holds, the text panel must draw nothing and also let go of the pointer. If
  // it still claimed the middle of the screen, (640, 360), it would take clicks meant for the
  // cards.
  text.yieldTo([this] { return root->npcs().openPanelScreen() == &root->questBoard(); });
  openBoard();
  engine::RecordingCanvas canvas;
  text.render(canvas);
  EXPECT_TRUE(text.drawnBox().isEmpty());
  EXPECT_FALSE(text.containsLocalPoint(engine::Vector2(640, 360)));
}

TEST_F(QuestBoardCards, AnActivityCardStartsItsDungeon) {
  // Level 6 is this dungeon's entry level and the story flag puts it on the giver's list. Both are
  // needed for the start button to be there and enabled.
  setLevel(6);
  hero().storyFlags.insert_or_assign("mouse_king_revenge", sim::StoryFlagValue(true));
  openBoard();
  root->questBoard().setPane(BoardPane::activities);
  draw();
  const QuestBoardView::Target* start = target(QuestBoardView::Target::Kind::activity, "revenge_of_the_mouse_king");
  ASSERT_NE(start, nullptr);
  ASSERT_TRUE(start->enabled);
  EXPECT_TRUE(view->activate(*start));
  // An instance in the root shows that the press went all the way through the world and did not
  // end at the board.
  ASSERT_TRUE(root->activeInstance().has_value());
  EXPECT_EQ(root->activeInstance()->classId, "revenge_of_the_mouse_king");
}

TEST_F(QuestBoardPlay, AnUnlockedActivitySendsTheHeroIntoItsDungeon) {
  setLevel(6);
  hero().storyFlags.insert_or_assign("mouse_king_revenge", sim::StoryFlagValue(true));
  openBoard();
  QuestBoardState& board = root->questBoard();
  // The first Tab goes from the tasks to the quests, the second on to the activities.
  ASSERT_TRUE(key(engine::LogicalKey::tab));
  ASSERT_TRUE(key(engine::LogicalKey::tab));
  ASSERT_EQ(board.pane(), BoardPane::activities);
  const auto activities = board.activities();
  // One flag is set, so one activity is listed, and the digit 1 pressed below has a known meaning.
  ASSERT_EQ(activities.size(), 1u);
  EXPECT_EQ(activities.front()->classId, "revenge_of_the_mouse_king");
  const auto panel = root->npcs().panel();
  ASSERT_TRUE(panel.has_value());
  ASSERT_FALSE(panel->options.empty());
  // Searched for anywhere in the row, because the number and the status stand before the title.
  EXPECT_NE(panel->options.front().find("Revenge of the Mouse King - Enter the lair"), std::string::npos)
      << panel->options.front();

  ASSERT_TRUE(key(digit(1)));
  EXPECT_FALSE(board.isOpen()) << "the board closes as the hero goes";
  ASSERT_TRUE(root->activeInstance().has_value()) << "the world opened the instance";
  EXPECT_EQ(root->activeInstance()->classId, "revenge_of_the_mouse_king");
  ASSERT_FALSE(root->activeInstance()->floorIds.empty());
  // Read before any further frame runs: the world moves the hero at once, while the view needs the
  // frames below to catch up.
  EXPECT_EQ(hero().floorId, root->activeInstance()->floorIds.front()) << "the world sent the opener in";
  frames(2);
  EXPECT_EQ(root->floorId(), hero().floorId) << "the view followed";
  EXPECT_TRUE(chatHas("Revenge of the Mouse King")) << "the activity's title as the banner";
  EXPECT_NE(hero().activityStartedAtByGiver.get("dezodu"), nullptr) << "the giver's cooldown started";
  // The giver's cooldown is 20 minutes, 1200 seconds. A bound of 1100 allows for the time that
  // passed since it started.
  EXPECT_GT(board.manager().cooldownRemainingSeconds("dezodu"), 1100) << "and the board knows it";
  // Inside, the giver opens nothing more.
  EXPECT_EQ(root->openDezoduActivity("revenge_of_the_mouse_king", 0, 2, false, true),
            "Return to the city square before requesting a new entrance.");
}

TEST_F(QuestBoardPlay, TheGiversChecksAnswerInOrderAndChangeNothing) {
  struct Case {
    const char* name;
    std::string classId;
    std::int64_t level;
    std::int64_t goldCost;
    bool cooling;
    bool placesCityPortal;
    std::string reply;
  };
  // Each case is stopped by one check. Level 1 falls short of the entry level 6, a cooldown begun
  // this moment still has its full 20:00 to run, the bat lure is not in the bag, and 10 gold does
  // not pay 500. Where the gold is not the point, the cost is 0.
  const std::vector<Case> cases{
      {"unknown class", "no_such_dungeon", 20, 0, false, true, "I cannot reach that place from here."},
      {"below the entry level", "revenge_of_the_mouse_king", 1, 0, false, false, "Level 6 required"},
      {"cooldown before the entry level passes", "revenge_of_the_mouse_king", 6, 0, true, false,
       "Next activity in 20:00."},
      {"entry item missing", "plague_bat_cave", 6, 0, false, false, "You need a Smoked Bat Lure to start this activity."},
      {"not enough gold", "shallow_cave", 6, 500, false, true, "You need 500 gold to open the entrance."},
  };
  for (const Case& c : cases) {
    // Level, gold and cooldown are set anew because the cases share one hero. Otherwise a cooldown
    // from one case would answer in place of the check the next one is about.
    setLevel(c.level);
    hero().gold = 10;
    hero().activityStartedAtByGiver.clear();
    if (c.cooling) hero().activityStartedAtByGiver.insert_or_assign("dezodu", solo->world().clock().now());
    EXPECT_EQ(root->openDezoduActivity(c.classId, c.goldCost, 1, c.placesCityPortal, true), c.reply) << c.name;
    // A refusal must come before anything is spent or opened: no instance, the hero still in the
    // city, and his 10 gold untouched.
    EXPECT_FALSE(root->activeInstance().has_value()) << c.name;
    EXPECT_EQ(hero().floorId, sim::kCityFloorId) << c.name;
    EXPECT_EQ(hero().gold, 10) << c.name;
  }
}

TEST(QuestOverlayStateManager, DeadlinesFollowTheClockAndAZeroForgetsThem) {
  // The manager's clock reads this variable by reference, so adding to it lets time pass for the
  // manager without waiting.
  sim::Timestamp now = at(1'000'000);
  QuestOverlayStateManager manager;
  manager.setClock([&] { return now; });
  int told = 0;
  (void)manager.notifier.addListener([&] { ++told; });
  manager.setCooldownRemaining("dezodu", 300);
  EXPECT_DOUBLE_EQ(manager.cooldownRemainingSeconds("dezodu"), 300);
  EXPECT_FALSE(manager.isOpen()) << "a noted cooldown opens nothing";
  now += std::chrono::seconds(100);
  // What is kept is a moment and not a count that runs down: 300 seconds noted, 100 gone by, 200
  // left.
  EXPECT_DOUBLE_EQ(manager.cooldownRemainingSeconds("dezodu"), 200);
  manager.open("dezodu");
  EXPECT_EQ(manager.cooldownRemainingSeconds("dezodu"), 0) << "an open with no cooldown forgets the deadline";
  manager.openWithCooldown("neferkhet", 90, "quests");
  EXPECT_TRUE(manager.isOpen());
  EXPECT_EQ(manager.giverNpcId(), "neferkhet");
  EXPECT_EQ(manager.pane(), std::optional<std::string>("quests"));
  EXPECT_DOUBLE_EQ(manager.cooldownRemainingSeconds("neferkhet"), 90);
  struct Gone {
    double seconds;
  };
  // Zero, a negative number and NaN all mean that no cooldown is left. NaN is its own case because
  // every ordered comparison with it is false, so a test for less than or equal to zero alone
  // would let it through.
  for (const Gone g : {Gone{0.0}, Gone{-5.0}, Gone{std::nan("")}}) {
    // A deadline is set first, so there is something to forget, and the listener count is taken
    // after it.
    manager.setCooldownRemaining("neferkhet", 90);
    const int before = told;
    manager.setCooldownRemaining("neferkhet", g.seconds);
    EXPECT_EQ(manager.cooldownRemainingSeconds("neferkhet"), 0) << g.seconds;
    EXPECT_EQ(told, before + 1) << g.seconds << ": forgetting is still told";
  }
  manager.setCooldownRemaining("neferkhet", 1e300);
  // A year is the most that is kept, 365 times 86,400 or 31,536,000 seconds. A number like 1e300
  // could not be turned into a clock's time at all.
  EXPECT_DOUBLE_EQ(manager.cooldownRemainingSeconds("neferkhet"), 365.0 * 86'400.0) << "capped, not overflowed";
  manager.setCooldownRemaining("sigrid", 10);
  // One second past a deadline of ten would be -1, and is read as 0.
  now += std::chrono::seconds(11);
  EXPECT_EQ(manager.cooldownRemainingSeconds("sigrid"), 0) << "a passed deadline reads 0";
  EXPECT_EQ(manager.cooldownRemainingSeconds("brannoc"), 0) << "no deadline reads 0";
  // The clock is set back to show that reading 0 did not erase the deadline: the full ten seconds
  // are there again.
  now -= std::chrono::seconds(11);
  EXPECT_DOUBLE_EQ(manager.cooldownRemainingSeconds("sigrid"), 10) << "a passed deadline is kept, only read as 0";
  manager.forgetCooldowns();
  EXPECT_EQ(manager.cooldownRemainingSeconds("sigrid"), 0);
}

TEST(QuestOverlayStateManager, OpensAreToldThePaneIsTakenOnceAndTheOverlaysCloseIsSilent) {
  QuestOverlayStateManager manager;
  int told = 0;
  (void)manager.notifier.addListener([&] { ++told; });
  EXPECT_FALSE(manager.isOpen());
  // Before any open there is already a giver, Dezodu, so code asking for one needs no special
  // case.
  EXPECT_EQ(manager.giverNpcId(), "dezodu");
  struct Case {
    std::string npcId;
    std::optional<std::string> pane;
    std::string giverName;
  };
  const sim::NpcCatalogEntry* dezodu = sim::NpcCatalog::byId("dezodu");
  const sim::NpcCatalogEntry* sigrid = sim::NpcCatalog::byId("sigrid");
  ASSERT_NE(dezodu, nullptr);
  ASSERT_NE(sigrid, nullptr);
  const Case cases[] = {
      {"sigrid", "quests", std::string(sigrid->name)},
      {"dezodu", std::nullopt, std::string(dezodu->name)},
      {"no_such_npc", std::nullopt, std::string(dezodu->name)},
  };
  for (const Case& c : cases) {
    // Both counters are noted for each case, as they run on through the whole loop and what
    // matters is that each open adds exactly one.
    const std::uint64_t opens = manager.opens();
    const int before = told;
    manager.openWithCooldown(c.npcId, 0, c.pane);
    EXPECT_TRUE(manager.isOpen()) << c.npcId;
    EXPECT_EQ(manager.opens(), opens + 1) << c.npcId;
    EXPECT_EQ(told, before + 1) << c.npcId;
    EXPECT_EQ(manager.giverNpcId(), c.npcId) << "the id is kept even when the catalog lacks it";
    // The id stays as given while the entry falls back to Dezodu's, so a board of an unknown giver
    // still has a name to show.
    ASSERT_NE(manager.giver(), nullptr);
    EXPECT_EQ(std::string(manager.giver()->name), c.giverName) << c.npcId;
    // takePane hands over the requested pane and empties it, so a pane asked for once does not
    // send the board back there later.
    EXPECT_EQ(manager.takePane(), c.pane) << c.npcId;
    EXPECT_EQ(manager.takePane(), std::nullopt) << c.npcId << ": taken once";
    const int beforeClose = told;
    manager.closeQuestBoard();
    EXPECT_FALSE(manager.isOpen());
    EXPECT_EQ(told, beforeClose) << "the top overlay's close tells no one";
  }
}

TEST(QuestOverlayStateManager, ABoardOpenedThroughTheManagerStartsOnItsPaneAndIsShown) {
  QuestOverlayStateManager manager;
  int shown = 0;
  // Both board and manager are the test's own, so opens elsewhere do not reach them. The board
  // follows the manager it is given, and this port is how it asks to be shown.
  QuestBoardState board(QuestBoardState::Ports{.openedElsewhere = [&] { ++shown; }}, manager);
  EXPECT_FALSE(board.isOpen());
  manager.openWithCooldown("sigrid", 0, "quests");
  EXPECT_TRUE(board.isOpen());
  EXPECT_EQ(shown, 1) << "an open the board did not ask for is shown by its wiring";
  EXPECT_EQ(board.giverNpcId(), "sigrid");
  EXPECT_EQ(board.pane(), BoardPane::quests);
  // pane() just looks and takePane() empties, so nothing here means that the board has already
  // used the request.
  EXPECT_EQ(manager.pane(), std::nullopt) << "the board took the pane";
  manager.setCooldownRemaining("sigrid", 30);
  EXPECT_EQ(shown, 1) << "a cooldown is no open";
  EXPECT_EQ(board.pane(), BoardPane::quests) << "nor does it send the board back to its first pane";
  board.close();
  EXPECT_FALSE(manager.isOpen());
  // The same manager is opened, but by the board itself, so the port stays quiet. No pane is
  // named, and the board starts on its tasks and not on the quests left open before.
  board.openWithCooldown("dezodu", 0);
  EXPECT_EQ(shown, 1) << "the board's own open is not told back to it";
  EXPECT_EQ(board.pane(), BoardPane::tasks);
  manager.setCooldownRemaining("dezodu", 60);
  // The real clock has moved on by a fraction, so the reading may be something like 59.999.
  // Rounding brings it back to 60.
  EXPECT_DOUBLE_EQ(std::round(board.activityCooldownRemaining()), 60) << "the board reads the manager's cooldown";
}

TEST(QuestOverlayStateManager, ALauncherGoesWithItsBoardUnlessAnotherCameSince) {
  QuestOverlayStateManager manager;
  const auto launcher = [](const ActivityLaunch&) { return std::string(); };
  {
    // The inner block ends the board's life while the manager lives on, which is the moment under
    // test: a launcher kept beyond it would call into a destroyed board.
    QuestBoardState board({}, manager);
    board.setActivityLauncher(launcher);
    EXPECT_TRUE(manager.activityLauncher());
  }
  EXPECT_FALSE(manager.activityLauncher()) << "a launcher into a board that is gone is gone too";
  auto first = std::make_unique<QuestBoardState>(QuestBoardState::Ports{}, manager);
  first->setActivityLauncher(launcher);
  QuestBoardState second({}, manager);
  second.setActivityLauncher(launcher);
  // The manager holds one launcher, by now the second board's. The first board must withdraw its
  // own and no other when it goes, or closing an old world would disarm the new one.
  first.reset();
  EXPECT_TRUE(manager.activityLauncher()) << "the newer board's launcher stays";
}

TEST(QuestBoardState, WithoutALauncherAnActivitySaysItIsUnavailable) {
  // A hero made by hand, with no world around him. The ports give the board all it needs: him, a
  // fixed time and somewhere to put a banner.
  sim::HeadlessActor hero("local", 100, 0, 0);
  hero.storyFlags.insert_or_assign("snowbound_pass", sim::StoryFlagValue(true));
  std::vector<std::string> banners;
  QuestBoardState board(QuestBoardState::Ports{.hero = [&] { return &hero; },
                                               .now = [] { return at(5'000'000); },
                                               .banner = [&](const std::string& t) { banners.push_back(t); }});
  board.open("dezodu");
  board.setPane(BoardPane::activities);
  ASSERT_EQ(board.activities().size(), 1u);
  // False says that nobody was sent. The board closes all the same, and the banner gives the
  // reason, since the board's own message can no longer be seen.
  EXPECT_FALSE(board.choose(0));
  EXPECT_FALSE(board.isOpen());
  ASSERT_EQ(banners.size(), 1u);
  EXPECT_EQ(banners.front(), "Activity unavailable.");
}

TEST(QuestBoardState, ACoolingGiverDisablesItsActivitiesAndAMissingItemIsNamed) {
  // A world loads the pack's catalogs, which name the entry item.
  engine::installQtEngineServices(dataFolder());
  const SoloWorld pack(dataFolder());
  sim::HeadlessActor hero("local", 100, 0, 0);
  hero.storyFlags.insert_or_assign("plague_bat_cave", sim::StoryFlagValue(true));
  // The cooldown lasts 1200 seconds and began 1105 seconds ago, so 95 are left, which the panel
  // writes as 01:35. With the clock fixed, the number is exact.
  hero.activityStartedAtByGiver.insert_or_assign("dezodu", at(5'000'000) - std::chrono::seconds(1105));
  int launches = 0;
  QuestBoardState board(QuestBoardState::Ports{.hero = [&] { return &hero; }, .now = [] { return at(5'000'000); }});
  board.setActivityLauncher([&](const ActivityLaunch&) {
    ++launches;
    return std::string();
  });
  board.open("dezodu");
  board.setPane(BoardPane::activities);
  EXPECT_DOUBLE_EQ(board.activityCooldownRemaining(), 95);
  const PanelScreenModel model = board.model();
  EXPECT_NE(model.text.find("Next activity in 01:35."), std::string::npos) << model.text;
  ASSERT_EQ(model.options.size(), 1u);
  // The activity stays on the list while the giver cools, marked as locked, so the player sees
  // what will be open again.
  EXPECT_NE(model.options.front().find("[locked]"), std::string::npos);
  const sim::StoryDungeon* bats = sim::StoryDungeons::byClassId("plague_bat_cave");
  ASSERT_NE(bats, nullptr);
  ASSERT_TRUE(bats->entryItemId.has_value());
  EXPECT_FALSE(board.hasEntryItem(*bats));
  // The label names the item the pack gives the id.
  const sim::ItemData* lure = sim::ItemImport::byId(*bats->entryItemId);
  ASSERT_NE(lure, nullptr);
  EXPECT_EQ(board.entryItemRequirementLabel(*bats), "Requires 1 " + lure->name + " in your bag.");
  // The launcher is set, so the zero count below shows that the board stopped the choice itself
  // and did not leave the refusal to whoever launches.
  EXPECT_FALSE(board.choose(0)) << "a cooling giver sends nobody";
  EXPECT_EQ(launches, 0);
  sim::HeadlessInventoryEntry item;
  item.itemClassId = *bats->entryItemId;
  item.count = 1;
  hero.inventory.push_back(item);
  // The same function changes its words once the item is in the bag, from what is required to what
  // will be used up.
  EXPECT_EQ(board.entryItemRequirementLabel(*bats), "Consumes 1 " + lure->name + " on start.");
}

TEST(QuestBoardTexts, RewardAndCraftLabels) {
  sim::QuestBalanceEntry q;
  q.rewardExperience = 250;
  q.rewardGold = 40;
  EXPECT_EQ(dezoduQuestRewardLabel(q), "250 XP 40 gold");
  // Reset to an empty entry before each label, because a reward left over from the case before
  // would add its words.
  q = {};
  q.rewardRandomWeapon = true;
  q.rewardItemGroups = {3};
  EXPECT_EQ(dezoduQuestRewardLabel(q), "Random tier 3 item") << "a group replaces the random weapon";
  q = {};
  EXPECT_EQ(dezoduQuestRewardLabel(q), "");
  q.craftCategory = "jewelry";
  q.count = 2;
  // One of two made still gives the instruction with the count. Once the progress reaches the
  // count, as with 1 of 1 below, the words change to say that it is done.
  EXPECT_EQ(forgeCraftObjectiveLabel(q, 1), "Craft a piece of jewelry at the Holy Forge: 1 / 2");
  q.craftCategory = std::nullopt;
  q.craftGroup = 2;
  q.count = 1;
  EXPECT_EQ(forgeCraftObjectiveLabel(q, 0), "Craft a group 2 weapon at the Holy Forge: 0 / 1");
  EXPECT_EQ(forgeCraftObjectiveLabel(q, 1), "Crafted at the Holy Forge: 1 / 1");
}

TEST(QuestCards, TheHeadingAndObjectiveBlockFollowTheQuestsKindAndStatus) {
  struct Case {
    sim::QuestBoard board;
    sim::QuestObjective objective;
    bool repeatable;
    DezoduContractStatus status;
    std::vector<std::string> words;
    bool objectiveShown;
  };
  // The word Story goes with the objective and not with the quest board: a collecting task has it
  // and a kill on the quest board does not, while the side quest says Optional instead. The
  // objective of a talk quest is hidden while it is open to take and shown once it is under way,
  // and a completed quest hides its own again.
  const Case cases[] = {
      {sim::QuestBoard::quest, sim::QuestObjective::talk, false, DezoduContractStatus::available, {"Story"}, false},
      {sim::QuestBoard::quest, sim::QuestObjective::kill, false, DezoduContractStatus::available, {}, true},
      {sim::QuestBoard::side,
       sim::QuestObjective::talk,
       true,
       DezoduContractStatus::hunting,
       {"Optional", "Repeatable"},
       true},
      {sim::QuestBoard::task, sim::QuestObjective::collect, false, DezoduContractStatus::available, {"Story"}, true},
      {sim::QuestBoard::quest, sim::QuestObjective::deliver, false, DezoduContractStatus::ready, {"Story"}, true},
      {sim::QuestBoard::quest,
       sim::QuestObjective::investigate,
       false,
       DezoduContractStatus::completed,
       {"Story"},
       false},
  };
  for (const Case& c : cases) {
    sim::QuestBalanceEntry q;
    q.board = c.board;
    q.objective = c.objective;
    q.repeatable = c.repeatable;
    EXPECT_EQ(contractHeadingWords(q), c.words);
    EXPECT_EQ(contractShowsObjective(q, c.status), c.objectiveShown);
  }
}

TEST(QuestCards, EachStatusGivesItsOneAction) {
  EXPECT_EQ(contractAction(DezoduContractStatus::available, true, std::nullopt).label, "Accept");
  EXPECT_TRUE(contractAction(DezoduContractStatus::available, true, std::nullopt).enabled);
  // The second argument says whether the hero is free to take a contract. When he is not, Accept
  // is disabled and the tooltip tells him how to change that.
  const ContractAction busy = contractAction(DezoduContractStatus::available, false, std::nullopt);
  EXPECT_FALSE(busy.enabled);
  EXPECT_EQ(busy.tooltip, "Cancel the current task first");
  // A lock's own reason goes before the advice to cancel. Cancelling would not help a hero who is
  // still below the level.
  EXPECT_EQ(contractAction(DezoduContractStatus::available, false, "Requires level 9").tooltip, "Requires level 9");
  const ContractAction cancel = contractAction(DezoduContractStatus::hunting, true, std::nullopt);
  EXPECT_EQ(cancel.label, "Cancel");
  // Giving up carries no accent, so it does not stand out as the thing to do next.
  EXPECT_FALSE(cancel.accent);
  EXPECT_EQ(contractAction(DezoduContractStatus::ready, true, std::nullopt).kind, ContractAction::Kind::complete);
  const ContractAction done = contractAction(DezoduContractStatus::completed, true, std::nullopt);
  EXPECT_EQ(done.label, "Completed");
  EXPECT_FALSE(done.enabled);
}

TEST(QuestCards, RewardChipsComeInTheirOrderWithCountsAndRandomMarks) {
  const auto everyItemHasAnIcon = [](std::int64_t) { return true; };
  sim::QuestBalanceEntry q;
  q.rewardExperience = 120;
  q.rewardGold = 60;
  // Each pair is an item and how many of it. Stacks come first among the chips, then the single
  // items.
  q.rewardStacks = {{101, 1}, {102, 3}};
  q.rewardItemIds = {103};
  std::vector<RewardIconChip> chips = questRewardChips(q, everyItemHasAnIcon);
  ASSERT_EQ(chips.size(), 5u);
  EXPECT_EQ(chips[0].itemClassId, std::optional<std::int64_t>(101));
  EXPECT_EQ(chips[0].count, std::nullopt) << "a stack of one shows no count";
  EXPECT_EQ(chips[1].count, std::optional<std::int64_t>(3));
  EXPECT_EQ(chips[2].itemClassId, std::optional<std::int64_t>(103));
  // Gold is shown as item 2151 with the amount as its count, so it passes the same icon test as
  // other items.
  EXPECT_EQ(chips[3].itemClassId, std::optional<std::int64_t>(2151)) << "gold after the items";
  EXPECT_EQ(chips[3].count, std::optional<std::int64_t>(60));
  EXPECT_EQ(chips[3].label, "60 gold");
  EXPECT_EQ(chips[4].iconText, "XP") << "experience last";
  EXPECT_EQ(chips[4].label, "120 XP");
  // Items without an icon get no chip; experience needs none.
  chips = questRewardChips(q, [](std::int64_t id) { return id == 102; });
  // Only 102 has an icon now, so 101, 103 and the gold's item 2151 lose their chips. Experience is
  // written as text and stays, which leaves two.
  ASSERT_EQ(chips.size(), 2u);
  EXPECT_EQ(chips[0].itemClassId, std::optional<std::int64_t>(102));
  EXPECT_EQ(chips[1].iconText, "XP");
  // A random weapon alone is the martial-arts chip.
  q = {};
  q.rewardRandomWeapon = true;
  chips = questRewardChips(q, everyItemHasAnIcon);
  ASSERT_EQ(chips.size(), 1u);
  EXPECT_TRUE(chips[0].isRandom);
  EXPECT_EQ(chips[0].label, "Random weapon");
  // The weapon is not known before it is given, so the chip names no item and is marked as random
  // instead.
  EXPECT_FALSE(chips[0].itemClassId.has_value());
}

TEST(StoryActivities, AGiversActivitiesComeByEntryLevelAndOnlyWhenUnlocked) {
  const auto dezodu = sim::StoryDungeons::byDifficulty("dezodu");
  // Tied to the dungeons in the catalog: adding one for Dezodu changes this number.
  ASSERT_EQ(dezodu.size(), 7u);
  for (std::size_t i = 1; i < dezodu.size(); ++i) {
    // Neighbours may share an entry level, so the order need only not fall.
    EXPECT_LE(dezodu[i - 1]->minimumLevel(), dezodu[i]->minimumLevel());
  }
  EXPECT_EQ(dezodu.front()->classId, "plague_bat_cave") << "level 5 comes first";
  const auto none = sim::StoryDungeons::unlockedActivityTabEntries([](std::string_view) { return false; }, "dezodu");
  EXPECT_TRUE(none.empty());
  // The function is asked about each flag. Answering yes to one name lets exactly one of the seven
  // through, and no to all leaves the list empty.
  const auto one = sim::StoryDungeons::unlockedActivityTabEntries(
      [](std::string_view f) { return f == "mouse_king_revenge"; }, "dezodu");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one.front()->title, "Revenge of the Mouse King");
  EXPECT_EQ(one.front()->buttonLabel, "Enter the lair");
}

}  // namespace
}  // namespace quill::client
