// The pack's quests played through the facade as a client plays them: a line
// from Dezodu's board through a kill, a delivery, a talk and a visit to a
// lore sign, each from its offer to its reward; a dialogue whose branch a
// story flag opens; and a quest master's passage opened by its chapter and
// walked into.
#include <gtest/gtest.h>

#include "content_world.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "imports/catalog_bootstrap.h"
#include "imports/coop_world_content.h"
#include "imports/quest_content.h"
#include "sim/combat/combat_sheet_rules.h"
#include "sim/core/asset_bundle.h"
#include "sim/core/clock.h"
#include "sim/core/random.h"
#include "sim/map/grid_path_search.h"
#include "sim/progression/hunter_class.h"
#include "sim/progression/progress_curves.h"
#include "sim/protocol/messages_altars.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_quest.h"
#include "sim/protocol/messages_session.h"
#include "sim/protocol/messages_status.h"
#include "sim/quests/dialogue_catalog.h"
#include "sim/quests/heartborn_authority.h"
#include "sim/quests/held_items.h"
#include "sim/quests/lore_catalog.h"
#include "sim/quests/quest_catalog.h"
#include "sim/server/headless_world_sim_harness.h"
#include "sim/server/shard_world.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

using testing::eventsOf;

// The answers the test's NPCs give: the captain takes the letter, Nib is met
// (the answer that does his met quest makes the meeting) and, once met, tells
// his secret from a node deeper in the talk.
constexpr const char* kDialogues = R"({"npcs": {
  "captain_brann": {"entries": [{"node": "greet"}], "nodes": {
    "greet": {"text": "Harbour's busy.", "choices": [
      {"id": "letter", "label": "Dezodu sent this.", "when": [{"objectivePending": "watch_letter_for_brann"}],
       "effects": [{"completeObjective": "watch_letter_for_brann"}]},
      {"id": "bye", "label": "Fair winds.", "action": "close"}]}}},
  "nib_greywhisker": {"entries": [{"node": "known", "when": [{"flag": "story.met_nib_greywhisker"}]}, {"node": "greet"}],
    "nodes": {
    "greet": {"text": "A big one. Do not step on the crumbs.", "choices": [
      {"id": "hello", "label": "Dezodu says you talk sense.",
       "effects": [{"completeObjective": "qm_nib_a_talking_rat"}]},
      {"id": "bye", "label": "Sorry.", "action": "close"}]},
    "known": {"text": "You again. Sit, sit.", "when": [{"flag": "story.met_nib_greywhisker"}], "choices": [
      {"id": "more", "label": "Tell me about the digging.", "next": "secret"},
      {"id": "bye", "label": "Later, Nib.", "action": "close"}]},
    "secret": {"text": "It comes from under the ash pits.", "choices": [
      {"id": "swear", "label": "I will look into it.", "effects": [{"setFlag": "story.nib_digging_heard"}]}]}}}
}})";

class QuestLine : public testing::ContentWorld {
 protected:
  void SetUp() override {
    ContentWorld::SetUp();
    nlohmann::ordered_json npcs = nlohmann::ordered_json::object();
    for (const auto& [id, graph] : QuestContent::dialogues()) npcs[id] = graph;
    before = nlohmann::ordered_json{{"npcs", npcs}}.dump();
    DialogueCatalog::loadFromJsonString(kDialogues);
  }
  void TearDown() override { DialogueCatalog::loadFromJsonString(before); }

  HeadlessActor& hero(std::int64_t floor, std::int64_t x, std::int64_t y) {
    HeadlessActor& a = w().addActor(HeadlessActor("hero", floor, x * 16.0, y * 16.0));
    w().syncActorOccupancy("hero");
    return a;
  }

  // One step at a time along a path searched afresh, each step's time
  // passing in ticks; the events of every step and tick are kept.
  std::vector<SimEvent> walkTo(std::int64_t gx, std::int64_t gy) {
    std::vector<SimEvent> seen;
    const HeadlessActor& a = *w().actorState("hero");
    for (int guard = 0; guard < 3000 && (a.tileX() != gx || a.tileY() != gy); ++guard) {
      const auto path = findPathResult(
          [&](std::int64_t x, std::int64_t y) {
            const std::int32_t door = w().doorGidAt(a.floorId, x, y);
            return door == 6101 || door == 6112 ||
                   w().canWalkTile(a.floorId, x, y, WalkQuery{.allowStairs = false, .exceptActorId = "hero"});
          },
          2, 3, nullptr, [&](std::int64_t x, std::int64_t y) { return w().inBoundsTile(a.floorId, x, y); }, 40000,
          a.tileX(), a.tileY(), gx, gy, {.limit = 100000});
      if (path.status != PathStatus::found || path.path.empty()) {
        for (SimEvent& e : h->tick()) seen.push_back(std::move(e));
        continue;
      }
      const TileXY next = path.path.front();
      for (SimEvent& e : h->submit(MoveStartIntent{"hero", a.floorId, a.tileX(), a.tileY(), next.x - a.tileX(),
                                                   next.y - a.tileY(), 0, ++moveSeq})) {
        seen.push_back(std::move(e));
      }
      while (w().elapsedSeconds + kMoveLatencyToleranceSeconds < a.moveReadyAtSeconds) {
        for (SimEvent& e : h->tick()) seen.push_back(std::move(e));
      }
    }
    EXPECT_EQ(a.tileX(), gx);
    EXPECT_EQ(a.tileY(), gy);
    return seen;
  }

  // Stands the hero on an open tile beside the NPC, then talks to it.
  void visit(const std::string& npcId) {
    HeadlessActor& a = *w().actorState("hero");
    const HeadlessNpcSnapshot* npc = w().npcs.get(npcId);
    ASSERT_NE(npc, nullptr) << npcId;
    bool placed = false;
    for (const auto& [dx, dy] : {std::pair{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {-1, 1}, {2, 0}, {0, 2}}) {
      if (w().canWalkTile(npc->floorId, npc->tileX + dx, npc->tileY + dy,
                          WalkQuery{.allowStairs = false, .exceptActorId = "hero"})) {
        (void)w().relocateActorTo("hero", npc->floorId, npc->tileX + dx, npc->tileY + dy);
        placed = true;
        break;
      }
    }
    ASSERT_TRUE(placed) << "nowhere to stand by " << npcId;
    ASSERT_EQ(a.floorId, npc->floorId);
    ASSERT_EQ(eventsOf<NpcInteractAcceptedEvent>(h->submit(InteractNpcIntent{"hero", npcId, npcId})).size(), 1u)
        << npcId;
  }

  // Spawns a harmless creature beside the hero and strikes it until it dies;
  // the events of the killing blow.
  std::vector<SimEvent> kill(std::int64_t creatureId, std::optional<std::int64_t> experience = std::nullopt,
                             bool boss = false) {
    const HeadlessActor& a = *w().actorState("hero");
    HeadlessMonsterSnapshot m =
        HeadlessDungeonState::monsterFromBalance(creatureId, a.floorId, a.tileX() + 1, a.tileY());
    const std::int64_t id = m.entityId = w().nextEntityId++;
    if (boss) {
      w().bossEntityIds.insert(id);
      m.maxHp = 1;
    }
    m.hp = 1;
    m.damage = 0;
    m.aiType = MonsterAiType::idle;
    if (experience) m.experienceReward = *experience;
    w().spawnMonster(std::move(m));
    std::vector<SimEvent> events = h->submit(AttackEntityIntent{"hero", id});
    for (int t = 0; t < 60 && eventsOf<EntityKilledEvent>(events).empty(); ++t) {
      for (int k = 0; k < 5; ++k) (void)h->tick();
      events = h->submit(AttackEntityIntent{"hero", id});
    }
    EXPECT_EQ(eventsOf<EntityKilledEvent>(events).size(), 1u) << "creature " << creatureId;
    return events;
  }

  std::vector<SimEvent> say(const std::string& npcId, const std::string& node, const std::string& choice) {
    return h->submit(StoryChoiceIntent{"hero", npcId, node, choice, 1});
  }

  QuestRewardEvent turnIn(const std::string& questId) {
    const auto events = h->submit(TurnInQuestIntent{"hero", questId});
    const auto rewards = eventsOf<QuestRewardEvent>(events);
    EXPECT_EQ(rewards.size(), 1u) << questId;
    for (const auto& r : eventsOf<QuestTurnInRejectedEvent>(events)) ADD_FAILURE() << questId << ": " << r.reason;
    return rewards.empty() ? QuestRewardEvent{} : rewards[0];
  }

  void accept(const std::string& questId) {
    ASSERT_EQ(eventsOf<QuestAcceptedEvent>(h->submit(AcceptQuestIntent{"hero", questId})).size(), 1u) << questId;
  }

  std::string before;
  std::int64_t moveSeq = 0;
};

TEST_F(QuestLine, DezodusErrandsAreDoneFromOfferToRewardByKillDeliveryTalkAndVisit) {
  HeadlessActor& a = hero(100, 100, 100);
  a.experience = CharacterProgress::experienceForLevel(3);
  visit("dezodu");

  // Kill: rats of the Burrows that really die under the hero's blows count,
  // one a kill.
  accept("rat_trouble");
  (void)w().relocateActorTo("hero", -1, 60, 110);
  ASSERT_EQ(a.floorId, -1);
  for (int i = 0; i < 8; ++i) {
    const auto progress = eventsOf<QuestProgressEvent>(kill(1128));
    ASSERT_EQ(progress.size(), 1u) << "rat " << i;
    EXPECT_EQ(progress[0].kills, i + 1);
  }
  visit("dezodu");
  const std::int64_t gold = a.gold;
  EXPECT_EQ(turnIn("rat_trouble").gainedGold, 60);
  EXPECT_EQ(a.gold, gold + 60);
  EXPECT_TRUE(a.questLog.get("rat_trouble")->completed);

  // Delivery: the letter is handed over with the quest and taken by the one
  // it is for, who then pays out.
  accept("watch_letter_for_brann");
  EXPECT_EQ(heldItemCount(a, 11401), 1);
  visit("captain_brann");
  const auto handed = say("captain_brann", "greet", "letter");
  ASSERT_EQ(eventsOf<QuestProgressEvent>(handed).size(), 1u);
  EXPECT_EQ(eventsOf<EquipmentChangedEvent>(handed).size(), 1u);
  EXPECT_EQ(heldItemCount(a, 11401), 0);
  EXPECT_GT(turnIn("watch_letter_for_brann").gainedExperience, 0);

  // Talk: Dezodu sends the hero down to the talking rat of the Burrows.
  visit("dezodu");
  accept("qm_nib_a_talking_rat");
  EXPECT_EQ(
      eventsOf<QuestTurnInRejectedEvent>(h->submit(TurnInQuestIntent{"hero", "qm_nib_a_talking_rat"})).at(0).reason,
      "objective_incomplete");
  visit("nib_greywhisker");
  EXPECT_EQ(a.floorId, -1);
  const auto met = say("nib_greywhisker", "greet", "hello");
  const auto flags = eventsOf<StoryFlagsEvent>(met);
  ASSERT_EQ(flags.size(), 1u);
  EXPECT_EQ(flags[0].flags, std::vector<std::string>{"story.met_nib_greywhisker"});
  ASSERT_EQ(eventsOf<QuestProgressEvent>(met).size(), 1u);
  (void)turnIn("qm_nib_a_talking_rat");

  // Visit: the seal over the crypt stair is found by walking up to it.
  visit("dezodu");
  accept("watch_broken_seal");
  (void)w().relocateActorTo("hero", 101, 147, 143);
  ASSERT_EQ(a.floorId, 101);
  const auto walked = walkTo(147, 139);
  const auto found = eventsOf<StoryFlagsEvent>(walked);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].loreId, std::optional<std::string>("crypt_seal"));
  EXPECT_EQ(found[0].flags, std::vector<std::string>{"lore.crypt_seal"});
  const auto seen = eventsOf<QuestProgressEvent>(walked);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].questId, "watch_broken_seal");
  EXPECT_EQ(eventsOf<QuestTurnInRejectedEvent>(h->submit(TurnInQuestIntent{"hero", "watch_broken_seal"})).at(0).reason,
            "not_at_giver")
      << "the report goes to Dezodu in the city";
  visit("dezodu");
  (void)turnIn("watch_broken_seal");
  for (const char* id : {"rat_trouble", "watch_letter_for_brann", "qm_nib_a_talking_rat", "watch_broken_seal"}) {
    EXPECT_TRUE(a.questLog.get(id)->completed) << id;
  }
}

TEST_F(QuestLine, AStoryFlagOpensABranchAndNoAnswerIsTakenFromBeyondIt) {
  HeadlessActor& hero0 = hero(100, 100, 100);
  hero0.experience = CharacterProgress::experienceForLevel(2);
  visit("dezodu");
  accept("qm_nib_a_talking_rat");
  visit("nib_greywhisker");
  // Before Nib knows the hero, the deeper answer cannot be reached however
  // the client names it.
  EXPECT_TRUE(say("nib_greywhisker", "secret", "swear").empty());
  EXPECT_FALSE(w().actorState("hero")->storyFlag("story.nib_digging_heard"));
  const DialogueGraph& nib = *DialogueCatalog::graphFor("nib_greywhisker");
  HeadlessActor& a = *w().actorState("hero");
  const auto opening = [&] {
    StoryContext c{[&](std::string_view f) { return a.storyFlag(f); }, &a.questLog, 1, {}};
    return nib.openingNode(c)->key;
  };
  EXPECT_EQ(opening(), "greet");

  ASSERT_EQ(eventsOf<StoryFlagsEvent>(say("nib_greywhisker", "greet", "hello")).size(), 1u);
  EXPECT_EQ(opening(), "known");
  const auto heard = eventsOf<StoryFlagsEvent>(say("nib_greywhisker", "secret", "swear"));
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].flags, std::vector<std::string>{"story.nib_digging_heard"});
}

TEST_F(QuestLine, AMastersChapterOpensHisPassageAndTheHeroWalksThrough) {
  HeadlessActor& a = hero(-4, 18, 133);
  a.experience = CharacterProgress::experienceForLevel(40);
  a.questLog.insert_or_assign("qm_moss_the_cold_light", QuestProgressEntry{false, 0, false, true});
  visit("moss_sporewarden");
  accept("qm_moss_the_blight_below");
  const std::int64_t count = QuestCatalog::questById("qm_moss_the_blight_below")->count;
  a.questLog.insert_or_assign("qm_moss_the_blight_below", QuestProgressEntry{true, count, false, false});

  // The rift's stair stays sealed until Moss opens it.
  (void)walkTo(176, 169);
  const auto refused =
      eventsOf<MoveRejectedEvent>(h->submit(MoveStartIntent{"hero", -4, a.tileX(), a.tileY(), 0, 1, 0, ++moveSeq}));
  for (int i = 0; i < 20; ++i) (void)h->tick();
  EXPECT_EQ(a.floorId, -4);
  ASSERT_FALSE(refused.empty());
  EXPECT_EQ(refused[0].reason, "passage_sealed:passage.warp_rift");

  visit("moss_sporewarden");
  const auto events = h->submit(TurnInQuestIntent{"hero", "qm_moss_the_blight_below"});
  ASSERT_EQ(eventsOf<QuestRewardEvent>(events).size(), 1u);
  const auto opened = eventsOf<StoryFlagsEvent>(events);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].message, "The way into the Warp Rift is open to you.");

  (void)walkTo(176, 169);
  EXPECT_TRUE(
      eventsOf<MoveRejectedEvent>(h->submit(MoveStartIntent{"hero", -4, a.tileX(), a.tileY(), 0, 1, 0, ++moveSeq}))
          .empty());
  while (w().elapsedSeconds + kMoveLatencyToleranceSeconds < a.moveReadyAtSeconds) (void)h->tick();
  ASSERT_EQ(a.tileY(), 170) << "on the rift's stair";
  ASSERT_EQ(eventsOf<TravelEvent>(h->submit(TravelIntent{"hero", -5, 0, 0})).size(), 1u);
  EXPECT_EQ(a.floorId, -5);
}

// Quest credit is the killer's and the hurters', not the experience's: a
// creature worth nothing still counts, and the activity its kind opens is
// unlocked by the first kill only.
TEST_F(QuestLine, AKillCountsEvenWorthNoExperienceAndUnlocksItsActivityOnce) {
  HeadlessActor& a = hero(100, 100, 100);
  visit("dezodu");
  accept("rat_trouble");
  (void)w().relocateActorTo("hero", -1, 60, 110);
  const auto counted = eventsOf<QuestProgressEvent>(kill(1128, 0));
  ASSERT_EQ(counted.size(), 1u);
  EXPECT_EQ(counted[0].kills, 1);

  const auto first = eventsOf<ActivityUnlockedEvent>(kill(1710));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].activityId, "plague_bat_cave");
  EXPECT_FALSE(first[0].message.empty());
  EXPECT_TRUE(a.storyFlag("plague_bat_cave"));
  EXPECT_TRUE(eventsOf<ActivityUnlockedEvent>(kill(1710)).empty());
}

// A heartborn's chart goes to each credited player who neither read nor
// holds it; reading it marks the trace and the island at once.
TEST_F(QuestLine, AHeartbornLeavesItsChartAndReadingItRevealsTheIsland) {
  nlohmann::ordered_json lore = nlohmann::ordered_json::array();
  for (const auto& [id, entry] : QuestContent::lore()) lore.push_back(entry);
  const std::string saved = nlohmann::ordered_json{{"lore", lore}}.dump();
  LoreCatalog::loadFromJsonString(R"({"heartborn": [{"classId": "moss_rat", "ordinal": 1, "name": "The Gnawer",
    "chartItemId": 11404, "revealsLand": "kemet", "banner": "A scorched chart lies where the Gnawer fell."}]})");
  HeadlessActor& a = hero(-1, 60, 110);
  a.accountId = "acc-7";
  const auto charts = [](const std::vector<SimEvent>& events) {
    std::size_t n = 0;
    for (const auto& e : eventsOf<GroundLootSpawnedEvent>(events)) n += e.itemClassId == 11404 ? 1 : 0;
    return n;
  };

  const auto first = kill(1128);
  const auto banner = eventsOf<StoryFlagsEvent>(first);
  ASSERT_EQ(banner.size(), 1u);
  EXPECT_EQ(banner[0].flags, std::vector<std::string>{"story.trace.moss_rat"});
  EXPECT_EQ(banner[0].message, "A scorched chart lies where the Gnawer fell.");
  EXPECT_EQ(charts(first), 1u) << "the chart lies on the ground for the hero";

  HeadlessInventoryEntry chart;
  chart.itemClassId = 11404;
  chart.boundPlayerName = "someone-else";
  a.inventory.push_back(chart);
  EXPECT_EQ(eventsOf<ChartReadEvent>(h->submit(ReadChartIntent{"hero", 11404})).at(0).reason, "not_owner");
  EXPECT_EQ(charts(kill(1128)), 1u) << "a chart bound to another does not count";
  a.inventory.back().boundPlayerName.reset();
  const auto second = kill(1128);
  EXPECT_EQ(charts(second), 0u) << "the hero holds one";
  EXPECT_TRUE(eventsOf<StoryFlagsEvent>(second).empty());

  const auto read = h->submit(ReadChartIntent{"hero", 11404});
  const auto flags = eventsOf<StoryFlagsEvent>(read);
  ASSERT_EQ(flags.size(), 1u);
  EXPECT_EQ(flags[0].flags, std::vector<std::string>{"story.trace_read.moss_rat"});
  EXPECT_EQ(flags[0].message, HeartbornAuthority::kIslandMessage);
  EXPECT_TRUE(eventsOf<ChartReadEvent>(read).at(0).ok);
  const auto again = h->submit(ReadChartIntent{"hero", 11404});
  EXPECT_TRUE(eventsOf<StoryFlagsEvent>(again).empty());
  EXPECT_TRUE(eventsOf<ChartReadEvent>(again).at(0).ok);
  EXPECT_EQ(eventsOf<ChartReadEvent>(h->submit(ReadChartIntent{"hero", 11403})).at(0).reason, "no_chart");
  LoreCatalog::loadFromJsonString(saved);
}

// A heartborn that is a boss leaves its chart in each sharer's part of its
// chest, not on the ground; the chart reaches the bag when the chest opens.
TEST_F(QuestLine, AHeartbornBossPutsItsChartIntoItsChest) {
  nlohmann::ordered_json lore = nlohmann::ordered_json::array();
  for (const auto& [id, entry] : QuestContent::lore()) lore.push_back(entry);
  const std::string saved = nlohmann::ordered_json{{"lore", lore}}.dump();
  LoreCatalog::loadFromJsonString(R"({"heartborn": [{"classId": "moss_rat", "ordinal": 1, "name": "The Gnawer",
    "chartItemId": 11404, "revealsLand": "kemet", "banner": "A scorched chart lies where the Gnawer fell."}]})");
  HeadlessActor& a = hero(-1, 60, 110);
  a.accountId = "acc-7";
  const auto chestCharts = [this] {
    std::vector<std::pair<std::string, std::size_t>> out;
    w().bossChests.forEach([&](const std::string& key, const BossLootChest& chest) {
      std::size_t n = 0;
      for (const auto& [id, share] : chest.shares) {
        for (const GroundLootSnapshot& r : share) n += r.itemClassId == 11404 && id == "hero" ? 1 : 0;
      }
      out.emplace_back(key, n);
    });
    return out;
  };
  const auto groundCharts = [](const std::vector<SimEvent>& events) {
    std::size_t n = 0;
    for (const auto& e : eventsOf<GroundLootSpawnedEvent>(events)) n += e.itemClassId == 11404 ? 1 : 0;
    return n;
  };
  const auto bagCharts = [&a] {
    std::int64_t n = 0;
    for (const HeadlessInventoryEntry& e : a.inventory) n += e.itemClassId == 11404 ? e.count : 0;
    return n;
  };

  const auto first = kill(1128, std::nullopt, true);
  EXPECT_EQ(groundCharts(first), 0u) << "nothing of the chart lies on the ground";
  const auto chests = chestCharts();
  ASSERT_EQ(chests.size(), 1u);
  EXPECT_EQ(chests[0].second, 1u) << "the chart waits in the hero's share";
  const auto banner = eventsOf<StoryFlagsEvent>(first);
  ASSERT_EQ(banner.size(), 1u);
  EXPECT_EQ(banner[0].flags, std::vector<std::string>{"story.trace.moss_rat"});
  const auto told = eventsOf<BossChestEvent>(first);
  ASSERT_FALSE(told.empty());
  EXPECT_GE(told[0].itemCount, 1) << "the chest is told with the chart in it";

  EXPECT_EQ(bagCharts(), 0);
  (void)h->submit(OpenBossChestIntent{"hero", chests[0].first});
  EXPECT_EQ(bagCharts(), 1) << "opening the chest hands the chart over";

  const auto again = kill(1128, std::nullopt, true);
  for (const auto& [key, n] : chestCharts()) EXPECT_EQ(n, 0u) << key << ": the hero holds its chart";
  EXPECT_EQ(groundCharts(again), 0u);
  EXPECT_TRUE(eventsOf<StoryFlagsEvent>(again).empty());
  LoreCatalog::loadFromJsonString(saved);
}

// A reward's experience reaches the record as its events are written, after
// the batch's sheets were rebuilt: the level it reaches still brings its
// life and mana at once, not at the next hit or gear change.
TEST_F(QuestLine, ALevelAQuestRewardReachesRaisesTheLifeAndManaMaximaAtOnce) {
  HeadlessActor& a = hero(100, 100, 100);
  const QuestBalanceEntry* rats = QuestCatalog::questById("rat_trouble");
  ASSERT_NE(rats, nullptr);
  ASSERT_GT(rats->rewardExperience, 0);
  a.experience = CharacterProgress::experienceForLevel(14) - 1;
  CombatSheetAuthority::applyToActor(w(), a);
  a.hp = a.maxHp - 7;
  const std::int64_t hpCap = a.maxHp;
  const std::int64_t manaCap = a.maxMana;
  ASSERT_EQ(w().levelOf(a), 13);
  visit("dezodu");
  accept("rat_trouble");
  a.questLog.insert_or_assign("rat_trouble", QuestProgressEntry{true, rats->count, false, false});
  (void)turnIn("rat_trouble");
  ASSERT_GE(w().levelOf(a), 14);
  EXPECT_EQ(a.maxHp, EquippedDefense::gearMaxHp(w(), a));
  EXPECT_GT(a.maxHp, hpCap);
  EXPECT_GT(a.maxMana, manaCap);
  EXPECT_EQ(a.hp, a.maxHp - 7) << "the life grows by what its maximum gained";
}

// The level a reward reaches brings the class it gives in the reward's own
// batch, as a kill's experience does: the client is told at once, not when
// it next asks for its sheet.
TEST_F(QuestLine, AQuestRewardThatReachesTheThirdLevelGivesTheClassInItsOwnBatch) {
  HeadlessActor& a = hero(100, 100, 100);
  const QuestBalanceEntry* rats = QuestCatalog::questById("rat_trouble");
  ASSERT_NE(rats, nullptr);
  a.experience = CharacterProgress::experienceForLevel(3) - 1;
  CombatSheetAuthority::applyToActor(w(), a);
  ASSERT_EQ(w().levelOf(a), 2);
  ASSERT_FALSE(a.hunterClassId.has_value());
  visit("dezodu");
  accept("rat_trouble");
  a.questLog.insert_or_assign("rat_trouble", QuestProgressEntry{true, rats->count, false, false});
  const std::vector<SimEvent> events = h->submit(TurnInQuestIntent{"hero", "rat_trouble"});
  ASSERT_EQ(eventsOf<QuestRewardEvent>(events).size(), 1u);
  ASSERT_GE(w().levelOf(a), 3);
  const auto assigned = eventsOf<HunterClassAssignedEvent>(events);
  ASSERT_EQ(assigned.size(), 1u) << "the class comes with the reward";
  ASSERT_TRUE(a.hunterClassId.has_value());
  EXPECT_EQ(assigned[0].actorId, "hero");
  EXPECT_EQ(assigned[0].hunterClassId, *a.hunterClassId);
  EXPECT_NE(hunterClassFromId(*a.hunterClassId), HunterClass::none);
  // The reward comes before the class it brought, so a client reads the
  // level first.
  const auto at = [&](auto is) { return std::find_if(events.begin(), events.end(), is) - events.begin(); };
  EXPECT_LT(at([](const SimEvent& e) { return e.is<QuestRewardEvent>(); }),
            at([](const SimEvent& e) { return e.is<HunterClassAssignedEvent>(); }));
  // Asked for afterwards, the sheet names the class already given.
  const std::string given = *a.hunterClassId;
  const auto again = eventsOf<HunterClassAssignedEvent>(h->submit(RequestCombatStateIntent{"hero"}));
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].hunterClassId, given);
  EXPECT_EQ(a.hunterClassId, given);

}

TEST_F(QuestLine, TurningInAndCancellingHappenWithTheGiver) {
  HeadlessActor& a = hero(100, 100, 100);
  visit("dezodu");
  accept("rat_trouble");
  a.questLog.insert_or_assign("rat_trouble", QuestProgressEntry{true, 8, false, false});
  (void)w().relocateActorTo("hero", 100, 130, 118);
  a.npcInteractGrants.erase("dezodu");
  const auto far = eventsOf<QuestTurnInRejectedEvent>(h->submit(TurnInQuestIntent{"hero", "rat_trouble"}));
  ASSERT_EQ(far.size(), 1u);
  EXPECT_EQ(far[0].reason, "not_at_giver");
  EXPECT_TRUE(h->submit(CancelQuestIntent{"hero", "rat_trouble"}).empty());
  EXPECT_TRUE(a.questLog.get("rat_trouble")->accepted);
  visit("dezodu");
  EXPECT_EQ(eventsOf<QuestCancelledEvent>(h->submit(CancelQuestIntent{"hero", "rat_trouble"})).size(), 1u);
}

}  // namespace
}  // namespace quill::sim
