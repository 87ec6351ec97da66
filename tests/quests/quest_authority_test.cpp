// The quest rules on a catalog of their own, given by a giver of the pack's
// world: which acceptances the gates refuse, how kills count (pockets, hidden
// quests, the count), and which turn-ins the reward and the bag refuse.
#include <gtest/gtest.h>

#include "content_world.h"

#include <string>
#include <vector>

#include "sim/protocol/messages_quest.h"
#include "sim/quests/quest_authority.h"
#include "sim/quests/quest_catalog.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

using testing::eventsOf;

// Quests without a board are tasks, so these name theirs. Moss rats
// (creature 1128) are the quarry; 10301 (rat tails) stacks, 435 (a bow) does not.
constexpr const char* kAuthorityQuests = R"({"quests": [
  {"id": "rats", "giver": "dezodu", "board": "side", "objective": "kill", "targetClassNames": ["moss_rat"], "count": 2,
   "rewardExperience": 10},
  {"id": "pocket_rats", "giver": "dezodu", "board": "side", "objective": "kill", "targetClassNames": ["moss_rat"], "count": 2,
   "pocketId": "den", "rewardExperience": 10},
  {"id": "hidden_rats", "giver": "dezodu", "board": "side", "objective": "kill", "targetClassNames": ["moss_rat"], "count": 2,
   "requiresUnlock": true, "rewardExperience": 10, "title": "Rats Below"},
  {"id": "late", "giver": "dezodu", "board": "side", "minimumLevel": 30, "requiresCompletedQuestIds": ["rats"], "count": 1,
   "rewardExperience": 5},
  {"id": "flagged", "giver": "dezodu", "board": "side", "requiresFlags": ["story.never"], "count": 1, "rewardExperience": 5},
  {"id": "left_road", "giver": "dezodu", "board": "side", "exclusiveQuestIds": ["right_road"], "count": 1, "rewardExperience": 5},
  {"id": "right_road", "giver": "dezodu", "board": "side", "exclusiveQuestIds": ["left_road"], "count": 1, "rewardExperience": 5},
  {"id": "task_a", "giver": "dezodu", "board": "task", "count": 1, "rewardExperience": 1},
  {"id": "task_b", "giver": "dezodu", "board": "task", "count": 1, "rewardExperience": 2},
  {"id": "again", "giver": "dezodu", "board": "side", "repeatable": true, "count": 1, "rewardGold": 5},
  {"id": "nothing", "giver": "dezodu", "board": "side", "count": 1},
  {"id": "gold_only", "giver": "dezodu", "board": "side", "count": 1, "rewardGold": 50},
  {"id": "tails", "giver": "dezodu", "board": "side", "count": 1, "rewardStacks": [{"itemClassId": 10301, "count": 4}]},
  {"id": "bows", "giver": "dezodu", "board": "side", "count": 1, "rewardStacks": [{"itemClassId": 435, "count": 3}]},
  {"id": "either_a", "giver": "dezodu", "board": "side", "count": 1, "rewardExperience": 1},
  {"id": "either_b", "giver": "dezodu", "board": "side", "count": 1, "rewardExperience": 1},
  {"id": "after_either", "giver": "dezodu", "board": "side", "requiresAnyCompletedQuestIds": ["either_a", "either_b"],
   "rewardExperience": 1}
]})";

// Puts the rules on the small catalog above: set-up stands an actor p beside the giver and speaks
// to it, then the tests submit intents through h or call QuestAuthority directly. They write the
// actor's quest log and bag by hand, to reach a state without playing up to it. The catalog is
// static state shared by all tests in the process, so set-up replaces it and tear-down reads the
// content's own back.
class QuestAuthorityRules : public testing::ContentWorld {
 protected:
  void SetUp() override {
    ContentWorld::SetUp();
    QuestCatalog::loadFromJsonString(kAuthorityQuests);
    const HeadlessNpcSnapshot* npc = w().npcs.get("dezodu");
    ASSERT_NE(npc, nullptr);
    // Tries the tiles around the giver row by row, leaving out the giver's own. A null hero means
    // that no place is found yet, and both loops test it, so the first walkable tile ends the
    // search.
    for (std::int64_t dy = -1; dy <= 1 && hero == nullptr; ++dy) {
      for (std::int64_t dx = -1; dx <= 1 && hero == nullptr; ++dx) {
        if ((dx != 0 || dy != 0) &&
            w().canWalkTile(npc->floorId, npc->tileX + dx, npc->tileY + dy, WalkQuery{.allowStairs = false})) {
          // The actor is placed in world units, 16 to a tile, so tile 10 becomes 160.0. The
          // pointer is to the world's own actor: what a test writes through it is what the
          // authority reads.
          hero = &w().addActor(HeadlessActor("p", npc->floorId, (npc->tileX + dx) * 16.0, (npc->tileY + dy) * 16.0));
        }
      }
    }
    // A fatal failure in set-up keeps the test body from running, which is why the tests use hero
    // without a check.
    ASSERT_NE(hero, nullptr);
    w().syncActorOccupancy("p");
    ASSERT_EQ(eventsOf<NpcInteractAcceptedEvent>(h->submit(InteractNpcIntent{"p", "dezodu", ""})).size(), 1u);
  }
  // Without this the next test in the process would find these quests in place of the content's.
  void TearDown() override { QuestCatalog::syncFromContent(); }

  // Takes the whole way through submit, gates included. A refused acceptance tells no event at
  // all, so the tests check for an empty list instead of a reason.
  std::vector<SimEvent> accept(const std::string& id) { return h->submit(AcceptQuestIntent{"p", id}); }
  std::vector<SimEvent> turnIn(const std::string& id) { return h->submit(TurnInQuestIntent{"p", id}); }
  std::string refusal(const std::string& id) {
    const auto r = eventsOf<QuestTurnInRejectedEvent>(turnIn(id));
    return r.size() == 1 ? r[0].reason : "<" + std::to_string(r.size()) + " rejections>";
  }
  // Writes an accepted entry with one kill, passing over the gates. One kill meets only a quest
  // whose count is 1: rats, with a count of 2, would still be open after it.
  void done(const std::string& id) { hero->questLog.insert_or_assign(id, QuestProgressEntry{true, 1, false, false}); }
  // Tops the bag up to a number of rows with single items, each in a row of its own. Rows already
  // there count towards the number, and a longer bag is not cut down.
  void fillBag(std::size_t rows) {
    while (hero->inventory.size() < rows)
      hero->inventory.push_back(HeadlessInventoryEntry{.itemClassId = 342, .count = 1});
  }

  HeadlessActor* hero = nullptr;
};

TEST_F(QuestAuthorityRules, WaivedGatesLiftLevelAndPrerequisitesButNotFlagsSiblingsOrTheTaskLimit) {
  // The waiver is an option beside the intent, not part of it, so this goes to the authority
  // directly.
  const auto waived = [&](const std::string& id) {
    return QuestAuthority::applyAcceptQuest(w(), AcceptQuestIntent{"p", id}, {.gatesWaived = true});
  };
  EXPECT_TRUE(accept("late").empty()) << "level 1 and rats not done";
  // The refusal just before left nothing behind in the log, so the same quest can still be taken
  // here.
  EXPECT_EQ(eventsOf<QuestAcceptedEvent>(waived("late")).size(), 1u);
  EXPECT_TRUE(waived("flagged").empty());
  ASSERT_EQ(eventsOf<QuestAcceptedEvent>(accept("left_road")).size(), 1u);
  // An accepted sibling is enough to close the other road; it need not be completed.
  EXPECT_TRUE(waived("right_road").empty()) << "its sibling is taken";
  ASSERT_EQ(eventsOf<QuestAcceptedEvent>(accept("task_b")).size(), 1u);
  EXPECT_TRUE(accept("task_a").empty()) << "one task at a time";
  // The side quests taken above do not use up the task limit; task_b, still open, does.
  EXPECT_TRUE(waived("task_a").empty());
}

TEST_F(QuestAuthorityRules, AKillCountsInsideItsPocketOnlyAndNotPastTheCount) {
  ASSERT_EQ(eventsOf<QuestAcceptedEvent>(accept("rats")).size(), 1u);
  ASSERT_EQ(eventsOf<QuestAcceptedEvent>(accept("pocket_rats")).size(), 1u);
  // Reduces the events to quest and count, so comparing the whole list also proves that no other
  // quest moved.
  const auto progressOf = [](const std::vector<SimEvent>& events) {
    std::vector<std::pair<std::string, std::int64_t>> out;
    for (const QuestProgressEvent& e : eventsOf<QuestProgressEvent>(events)) out.emplace_back(e.questId, e.kills);
    return out;
  };
  using Progress = std::vector<std::pair<std::string, std::int64_t>>;
  // Both quests hunt the same rat, but a kill outside every pocket reaches only the one that names
  // no pocket.
  EXPECT_EQ(progressOf(QuestAuthority::noteKill(w(), "p", 1128, std::nullopt)), (Progress{{"rats", 1}}));
  EXPECT_EQ(progressOf(QuestAuthority::noteKill(w(), "p", 1128, "elsewhere")), (Progress{{"rats", 2}}));
  // This kill tests two rules: rats stands at 2 of 2 and stays silent, while pocket_rats gets its
  // first count from its own pocket.
  EXPECT_EQ(progressOf(QuestAuthority::noteKill(w(), "p", 1128, "den")), (Progress{{"pocket_rats", 1}}));
}

TEST_F(QuestAuthorityRules, AHiddenQuestIsRevealedByItsFirstKillWhichDoesNotCount) {
  EXPECT_TRUE(accept("hidden_rats").empty());
  // The quest is not accepted yet, so this kill only writes the reveal into the log, with kills
  // left at 0.
  const auto first = eventsOf<QuestUnlockedEvent>(QuestAuthority::noteKill(w(), "p", 1128, std::nullopt));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].message, "New task unlocked: Rats Below");
  EXPECT_EQ(hero->questLog.get("hidden_rats")->kills, 0);
  ASSERT_EQ(eventsOf<QuestAcceptedEvent>(accept("hidden_rats")).size(), 1u);
  // The second kill is the first to count, so progress starts at 1 and not at 2.
  const auto next = eventsOf<QuestProgressEvent>(QuestAuthority::noteKill(w(), "p", 1128, std::nullopt));
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].kills, 1);
  // Cancelling leaves the reveal, so the quest stays on the board.
  ASSERT_EQ(eventsOf<QuestCancelledEvent>(h->submit(CancelQuestIntent{"p", "hidden_rats"})).size(), 1u);
  ASSERT_NE(hero->questLog.get("hidden_rats"), nullptr);
  // The same acceptance was refused at the top of the test; it passes now because the reveal mark
  // outlived the cancelling.
  EXPECT_EQ(eventsOf<QuestAcceptedEvent>(accept("hidden_rats")).size(), 1u);
}

TEST_F(QuestAuthorityRules, TurnInsAreRefusedByWhatTheRewardAndTheBagAllow) {
  struct Case {
    const char* quest;
    std::size_t bagRows;
    const char* refusal;  // empty: the reward is given
  };
  // The bag holds 25 rows. Three bows need a row each, so 23 + 3 = 26 is refused and 22 + 3 = 25
  // just fits. Four tails share one row, so they fit from 24 rows but not from 25. Gold needs no
  // row, and a quest without a reward is refused even with an empty bag.
  const Case cases[] = {
      {"nothing", 0, "no_reward"},    {"gold_only", 25, ""}, {"tails", 25, "inventory_full"},
      {"bows", 23, "inventory_full"}, {"bows", 22, ""},      {"tails", 24, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.quest) + " with " + std::to_string(c.bagRows) + " rows");
    // Tails and bows come up twice, so the bag and the log entry are made anew for each case.
    hero->inventory.clear();
    fillBag(c.bagRows);
    hero->questLog.erase(c.quest);
    done(c.quest);
    const std::vector<SimEvent> events = turnIn(c.quest);
    const auto rejected = eventsOf<QuestTurnInRejectedEvent>(events);
    if (*c.refusal != 0) {
      ASSERT_EQ(rejected.size(), 1u);
      EXPECT_EQ(rejected[0].reason, c.refusal);
      // A refusal must change nothing: no part of the reward lands in the bag, and the quest stays
      // open for another try.
      EXPECT_EQ(hero->inventory.size(), c.bagRows);
      EXPECT_FALSE(hero->questLog.get(c.quest)->completed);
      continue;
    }
    EXPECT_TRUE(rejected.empty());
    const auto reward = eventsOf<QuestRewardEvent>(events);
    ASSERT_EQ(reward.size(), 1u);
    EXPECT_TRUE(hero->questLog.get(c.quest)->completed);
    if (std::string(c.quest) == "bows") {
      ASSERT_EQ(reward[0].items.size(), 3u) << "one line per bow";
      for (const ShopPurchaseLine& l : reward[0].items) EXPECT_EQ(l.count, 1);
      EXPECT_EQ(hero->inventory.size(), 25u);
    }
  }
  // A full bag takes more of a stack it already holds.
  hero->inventory.clear();
  // This row is one of the 25, so the bag is full, yet the four tails join the two held here and
  // make 6 without a new row.
  hero->inventory.push_back(HeadlessInventoryEntry{.itemClassId = 10301, .count = 2});
  fillBag(25);
  hero->questLog.erase("tails");
  done("tails");
  EXPECT_EQ(eventsOf<QuestRewardEvent>(turnIn("tails")).size(), 1u);
  EXPECT_EQ(hero->inventory.front().count, 6);
}

TEST_F(QuestAuthorityRules, AQuestIsAnnouncedOnlyByTheTurnInThatOpensIt) {
  done("either_a");
  // Either of the two quests opens after_either, so the first turn-in changes its state from
  // closed to open and announces it.
  const auto first = eventsOf<QuestUnlockedEvent>(turnIn("either_a"));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].questId, "after_either");
  // The quest has no title, so its id stands in. An opening by turn-in says quest where a reveal
  // by a kill says task.
  EXPECT_EQ(first[0].message, "New quest unlocked: after_either");
  done("either_b");
  EXPECT_TRUE(eventsOf<QuestUnlockedEvent>(turnIn("either_b")).empty()) << "already open through either_a";
}

TEST_F(QuestAuthorityRules, ARepeatableQuestIsTakenAgainAfterItsTurnIn) {
  ASSERT_EQ(eventsOf<QuestAcceptedEvent>(accept("again")).size(), 1u);
  EXPECT_TRUE(accept("again").empty()) << "already accepted";
  // Overwrites the accepted entry with one that has its kill, so the turn-in finds the count of 1
  // met.
  done("again");
  ASSERT_EQ(eventsOf<QuestRewardEvent>(turnIn("again")).size(), 1u);
  // The turn-in leaves no completed mark on a repeatable quest, so nothing stands in the way of
  // taking it again.
  EXPECT_EQ(eventsOf<QuestAcceptedEvent>(accept("again")).size(), 1u);
}

}  // namespace
}  // namespace quill::sim
