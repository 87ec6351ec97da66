// Which givers offer a quest, the kill chips of the task HUD and a craft
// quest waiting for a forge, over a small catalog of their own.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "sim/quests/quest_catalog.h"
#include "sim/quests/quest_offers.h"

namespace quill::sim {
namespace {

// The rows cover one rule apiece: "story" and "side" share a giver across two boards, "hidden"
// needs an unlock, "late" needs level 20 and flag "f", and the two tasks compete for one slot.
// "forge" and "empty" name no board, and "empty" is a kill quest without targets. Changing a row
// shifts the expected sets and chips below.
constexpr const char* kQuests = R"({"quests": [
  {"id": "story", "giver": "ann", "board": "quest", "objective": "kill", "targetClassNames": ["rat"], "count": 3,
   "rewardExperience": 10},
  {"id": "side", "giver": "ann", "board": "side", "objective": "kill", "targetClassNames": ["bat", "owl"], "count": 2,
   "rewardExperience": 20},
  {"id": "hidden", "giver": "bob", "board": "quest", "requiresUnlock": true, "objective": "kill",
   "targetClassNames": ["wolf"], "rewardExperience": 5},
  {"id": "late", "giver": "cid", "board": "quest", "minimumLevel": 20, "requiresFlags": ["f"], "rewardExperience": 5},
  {"id": "task_a", "giver": "dee", "board": "task", "rewardExperience": 1},
  {"id": "task_b", "giver": "dee", "board": "task", "rewardExperience": 2},
  {"id": "forge", "giver": "eve", "objective": "craft", "count": 1, "rewardExperience": 3},
  {"id": "empty", "giver": "eve", "objective": "kill", "rewardExperience": 3}
]})";

// The quest catalog is shared by the whole program, so a test swaps in the small one and the
// destructor puts the pack's quests back for whatever runs next.
class QuestOffers : public ::testing::Test {
 protected:
  QuestOffers() { QuestCatalog::loadFromJsonString(kQuests); }
  ~QuestOffers() override { QuestCatalog::syncFromContent(); }
  // Filled by position: accepted, then kills, then two flags left false. Reordering the fields of
  // the entry would silently change what this means.
  static QuestProgressEntry accepted(std::int64_t kills = 0) { return QuestProgressEntry{true, kills, false, false}; }
  // A flag reader for a hero with no flags set.
  static bool none(std::string_view) { return false; }
};

TEST_F(QuestOffers, AGiverOffersWhatCanBeTakenAndWaitsForItsStoryQuest) {
  QuestLog log;
  EXPECT_EQ(npcIdsWithAvailableQuests(1, false, log, &none), (std::set<std::string>{"ann", "dee", "eve"}));
  // With the second argument true, the task giver and the quests without a board drop out, and
  // "late" is held back by its level and flag.
  EXPECT_EQ(npcIdsWithAvailableQuests(1, true, log, &none), (std::set<std::string>{"ann"}));
  log.insert_or_assign("story", accepted());
  EXPECT_TRUE(npcIdsWithAvailableQuests(1, true, log, &none).empty()) << "busy with its story quest";
  EXPECT_TRUE(npcIdsWithAvailableQuests(1, false, log, &none).contains("ann")) << "its side quest";
  log.insert_or_assign("side", accepted());
  EXPECT_FALSE(npcIdsWithAvailableQuests(1, false, log, &none).contains("ann"));
  // Level and flag gates.
  const auto flagF = [](std::string_view f) { return f == "f"; };
  // The level gate is inclusive: with the flag set, 19 is refused and 20 is enough.
  EXPECT_FALSE(npcIdsWithAvailableQuests(19, true, log, flagF).contains("cid"));
  EXPECT_TRUE(npcIdsWithAvailableQuests(20, true, log, flagF).contains("cid"));
}

TEST_F(QuestOffers, AHiddenQuestOffersNothingUntilUnlocked) {
  QuestLog log;
  EXPECT_FALSE(npcIdsWithAvailableQuests(1, false, log, &none).contains("bob"));
  // The marker is a log entry that unlocks without accepting, so having an entry must not by
  // itself count as having taken the quest.
  log.insert_or_assign("hidden", QuestProgressEntry::unlockMarker());
  EXPECT_TRUE(npcIdsWithAvailableQuests(1, false, log, &none).contains("bob"));
}

TEST_F(QuestOffers, TheClientsAcceptCheckFollowsTheWorldsGates) {
  QuestLog log;
  EXPECT_TRUE(canAcceptQuest("late", log)) << "level and flags are tested only when given";
  EXPECT_FALSE(canAcceptQuest("late", log, 19));
  EXPECT_TRUE(canAcceptQuest("late", log, 20));
  EXPECT_FALSE(canAcceptQuest("late", log, 20, &none));
  EXPECT_FALSE(canAcceptQuest("nope", log));
  log.insert_or_assign("task_b", accepted());
  EXPECT_FALSE(canAcceptQuest("task_a", log)) << "one task at a time";
  // The lookup takes a predicate over quest ids, not a log, and answers with the task for which it
  // holds.
  EXPECT_EQ(acceptedTaskId([&log](const std::string& id) { return log.get(id) != nullptr; }), "task_b");
}

TEST_F(QuestOffers, KillQuestsShowChipsAndACraftQuestWaitsUntilItsCountIsReached) {
  QuestLog log;
  log.insert_or_assign("side", accepted(1));
  log.insert_or_assign("empty", accepted());
  log.insert_or_assign("story", accepted(2));
  log.insert_or_assign("forge", accepted(0));
  // A chip shows the first target class, so "side" reads "bat" although owls are targets too.
  // "empty" has no target and "forge" is a craft, so neither gets a chip.
  EXPECT_EQ(activeQuestHudChips(log), (std::vector<QuestHudChip>{{"bat", 1, 2, "side"}, {"rat", 2, 3, "story"}}));
  EXPECT_TRUE(forgeQuestPending(log));
  // Overwrites the entry, bringing the craft to 1 of 1.
  log.insert_or_assign("forge", accepted(1));
  EXPECT_FALSE(forgeQuestPending(log)) << "done, though not yet turned in";
}

}  // namespace
}  // namespace quill::sim
