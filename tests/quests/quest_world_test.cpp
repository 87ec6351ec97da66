// The content pack's world through the facade: talking to NPCs grants their
// services for a while, quests are taken from their givers, credited, turned
// in and saved with the log, and the quest masters' services (skill reset,
// waygate, cache) and the truce answer from real quest progress.
#include <gtest/gtest.h>

#include "content_world.h"

#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>

#include "imports/catalog_bootstrap.h"
#include "imports/coop_world_content.h"
#include "sim/core/asset_bundle.h"
#include "sim/core/clock.h"
#include "sim/core/random.h"
#include "sim/economy/stash_authority.h"
#include "sim/monsters/zivuzoz_truce.h"
#include "sim/map/story_dungeons.h"
#include "sim/npc/npc_authority.h"
#include "sim/party/arena_authority.h"
#include "sim/progression/outfit_progress.h"
#include "sim/progression/progress_curves.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_market.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_progression.h"
#include "sim/protocol/messages_quest.h"
#include "sim/quests/quest_authority.h"
#include "sim/quests/quest_catalog.h"
#include "sim/quests/quest_master_catalog.h"
#include "sim/server/headless_world_sim_harness.h"
#include "sim/server/server_sheet_codec.h"
#include "sim/server/shard_world.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

using testing::eventsOf;

// These tests drive a content-pack world by submitting intents to the harness h and picking typed
// events out of the returned list, then check the actor, whose reference stays live so a test can
// also edit gold, bag or quest log directly. Most of them place a player beside an NPC and talk
// first, because the talk leaves a timed grant on the actor that shops, quest givers and quest
// masters look for. World, clock and harness are shared between the steps of a test, so the order
// of talks, ticks and log edits decides which answer comes back.
class QuestWorld : public testing::ContentWorld {
 protected:
  // A walkable tile within talk range of the NPC (not its own).
  std::pair<std::int64_t, std::int64_t> besideNpc(const std::string& npcId) {
    // The check is an EXPECT because a gtest ASSERT can't be used in a function that returns a
    // value. The id has to name a registered NPC, since the search below reads its floor and tile.
    const HeadlessNpcSnapshot* npc = w().npcs.get(npcId);
    EXPECT_NE(npc, nullptr) << npcId;
    // The square grows from radius 1 to 3 and is scanned row by row, so nearer tiles win. For an
    // NPC at (10,10) the first tile tried is (9,9), then (10,9) and (11,9). Stairs are left out as
    // standing places.
    for (std::int64_t r = 1; r <= 3; ++r) {
      for (std::int64_t dy = -r; dy <= r; ++dy) {
        for (std::int64_t dx = -r; dx <= r; ++dx) {
          if (w().canWalkTile(npc->floorId, npc->tileX + dx, npc->tileY + dy, WalkQuery{.allowStairs = false})) {
            return {npc->tileX + dx, npc->tileY + dy};
          }
        }
      }
    }
    ADD_FAILURE() << "no tile beside " << npcId;
    return {npc->tileX, npc->tileY + 1};
  }

  // Actor positions are in pixels at 16 to the tile, so tile (5,7) becomes (80,112). Gold is set
  // on the stored actor, and the returned reference is that same actor, which lets a test read
  // later changes without looking it up again.
  HeadlessActor& playerBeside(const std::string& id, const std::string& npcId, std::int64_t gold = 0) {
    const auto [x, y] = besideNpc(npcId);
    HeadlessActor& a = w().addActor(HeadlessActor(id, w().npcs.get(npcId)->floorId, x * 16.0, y * 16.0));
    a.gold = gold;
    w().syncActorOccupancy(id);
    return a;
  }

  std::vector<SimEvent> talk(const std::string& actorId, const std::string& npcId, const std::string& request = "") {
    return h->submit(InteractNpcIntent{actorId, npcId, request});
  }

  // Time passes in steps of 0.05 seconds, so 44 seconds is about 880 ticks. The sum is floating
  // point and may run one step over, which is why the tests keep clear of exact time limits.
  // Events raised by these ticks are dropped.
  void tickFor(double seconds) {
    for (double t = 0; t < seconds; t += 0.05) (void)h->tick();
  }

  // A finished quest is stored with accepted false, no kills and completed true. Putting this
  // straight into the log lets a test meet a quest condition without playing the quest.
  static QuestProgressEntry done() { return QuestProgressEntry{false, 0, false, true}; }
};

TEST_F(QuestWorld, EveryCatalogNpcIsRegisteredAndPresentOnesHoldTheirTile) {
  EXPECT_EQ(w().npcs.size(), NpcCatalog::kSize);
  const HeadlessNpcSnapshot* ulf = w().npcs.get("ulf");
  ASSERT_NE(ulf, nullptr);
  EXPECT_EQ(ulf->floorId, 100);
  EXPECT_EQ(ulf->tileX, NpcCatalog::byId("ulf")->spawnTileX());
  EXPECT_FALSE(w().canWalkTile(100, ulf->tileX, ulf->tileY, WalkQuery{}));
}

// Every NPC the pack's floors hold stands on open ground with open ground to
// be approached from; the placements file moves those whose table tiles do
// not fit the pack's maps.
TEST_F(QuestWorld, TheNpcsOfThePacksFloorsStandOnOpenGround) {
  for (const NpcCatalogEntry& e : NpcCatalog::all()) {
    // Hidden NPCs and those on floors the pack does not have are skipped, as there is no ground to
    // test them against.
    if (e.hidden || content->floorById(e.floorId) == nullptr) continue;
    const std::string id(e.id);
    const HeadlessNpcSnapshot& npc = *w().npcs.get(id);
    EXPECT_TRUE(w().inBoundsTile(e.floorId, npc.tileX, npc.tileY)) << id;
    // The wall test can't use canWalkTile, because a tile held by an NPC is refused there even on
    // open ground, as the test above shows for ulf.
    EXPECT_TRUE(w().canCornerCutTile(e.floorId, npc.tileX, npc.tileY, false)) << id << " stands in a wall";
    EXPECT_TRUE(w().canWalkTile(e.floorId, e.approachTileX(), e.approachTileY(), WalkQuery{.allowStairs = false}))
        << id << " cannot be approached";
    // The approach tile comes from the catalog and the standing tile from the live world, so an
    // NPC moved away from its approach tile would fail here.
    EXPECT_TRUE(npcWithinTalkRange(npc.tileX, npc.tileY, e.approachTileX(), e.approachTileY())) << id;
  }
}

TEST_F(QuestWorld, TalkingIsRefusedWithItsReason) {
  playerBeside("p", "ulf");
  // This actor shares floor 100 with ulf but stands at the map origin, so distance is what refuses
  // the talk and not the floor.
  HeadlessActor& far = w().addActor(HeadlessActor("far", 100, 0, 0));
  struct Case {
    const char* actor;
    const char* npc;
    const char* reason;
  };
  // Each row breaks one condition: the actor exists, the NPC exists, it is present, it is on the
  // same floor, it is near enough. The request id must come back with the refusal so the client
  // can match the two.
  const Case cases[] = {
      {"ghost", "ulf", "unknown_actor"},        {"p", "nobody", "unknown_npc"},
      {"p", "lamplighter_echo", "not_present"}, {"p", "thornqueen_zivuzoz", "not_present"},
      {"p", "sennefer", "wrong_floor"},         {"far", "ulf", "out_of_range"},
  };
  for (const Case& c : cases) {
    const auto refused = eventsOf<NpcInteractRejectedEvent>(talk(c.actor, c.npc, "r1"));
    ASSERT_EQ(refused.size(), 1u) << c.actor << " " << c.npc;
    EXPECT_EQ(refused[0].reason, c.reason);
    EXPECT_EQ(refused[0].requestId, "r1");
  }
  (void)far;
}

// The talk tells the client how long the arena and a quest board's story
// activity still wait, so their screens open with the countdown running.
TEST_F(QuestWorld, AnAcceptedTalkCarriesTheArenaAndActivityCountdowns) {
  // The clock is moved to 5000 seconds so that the start times set below, 100 and 200 seconds
  // earlier, still fall after zero.
  clock.set(timestampFromMillis(5'000'000));
  struct Case {
    const char* npc;
    double arena;
    double activity;
  };
  const double arenaLeft = static_cast<double>(ArenaConstants::kCooldownSeconds) - 100.0;
  const double activityLeft = static_cast<double>(StoryDungeons::kActivityCooldownSeconds) - 200.0;
  // Both cooldowns are running for every player here, yet an NPC reports just the one that
  // concerns it: the activity for dezodu, the arena for arena_master, and zero for both at ulf.
  const Case cases[] = {{"dezodu", 0.0, activityLeft}, {"arena_master", arenaLeft, 0.0}, {"ulf", 0.0, 0.0}};
  int n = 0;
  for (const Case& c : cases) {
    if (content->floorById(NpcCatalog::byId(c.npc)->floorId) == nullptr) continue;
    const std::string id = "p" + std::to_string(n++);
    HeadlessActor& a = playerBeside(id, c.npc);
    a.arenaLastMatchAt = clock.now() - std::chrono::seconds(100);
    a.activityStartedAtByGiver.insert_or_assign(c.npc, clock.now() - std::chrono::seconds(200));
    // The same request id is sent twice on purpose. The repeat is answered while the grant still
    // runs, and that answer must carry the same countdowns as the first.
    for (const std::string request : {"r1", "r1"}) {
      const auto accepted = eventsOf<NpcInteractAcceptedEvent>(talk(id, c.npc, request));
      ASSERT_EQ(accepted.size(), 1U) << c.npc;
      EXPECT_DOUBLE_EQ(accepted[0].arenaCooldownRemainingSeconds, c.arena) << c.npc;
      EXPECT_DOUBLE_EQ(accepted[0].activityCooldownRemainingSeconds, c.activity) << c.npc;
    }
  }
  // Cases on floors outside the pack are skipped, so this keeps the test from passing with too few
  // of them run.
  EXPECT_GE(n, 2);
}

TEST_F(QuestWorld, TheMerchantSellsOnlyToThoseTalkingToHim) {
  HeadlessActor& p = playerBeside("p", "ulf", 1000);
  const ShopBuyCartIntent cart{"p", {{288, 2}}, "ulf", "c1", {}};
  // The player already stands beside ulf, yet the cart is refused: being near is not enough
  // without the grant a talk gives.
  const auto before = eventsOf<ShopPurchaseRejectedEvent>(h->submit(cart));
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0].reason, "npc_not_in_range");

  const auto accepted = eventsOf<NpcInteractAcceptedEvent>(talk("p", "ulf", "t1"));
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_EQ(accepted[0].capability, "shopUlf");
  const auto bought = eventsOf<ShopPurchaseEvent>(h->submit(cart));
  ASSERT_EQ(bought.size(), 1u);
  EXPECT_EQ(p.gold, 980) << "two small draughts at 10 gold each";

  // Walking off keeps the right for 45 seconds, then it lapses.
  const std::int64_t stay = p.tileX();
  // Six tiles east is out of range. The grant is still held after 44 seconds, but using the vendor
  // needs both the grant and the distance, so the answer is no.
  p.x = (w().npcs.get("ulf")->tileX + 6) * 16.0;
  tickFor(44.0);
  EXPECT_TRUE(NpcAuthority::actorMayUseVendor(w(), p, "ulf") == false) << "out of range is no use, grant or not";
  EXPECT_NE(p.npcInteractGrants.get("ulf"), nullptr);
  // 44 and 2 make 46 seconds, just past the 45 of the grant. Going back to the old tile afterwards
  // does not revive it, and the last cart is refused until there is a new talk.
  tickFor(2.0);
  EXPECT_EQ(p.npcInteractGrants.get("ulf"), nullptr);
  p.x = stay * 16.0;
  EXPECT_EQ(eventsOf<ShopPurchaseRejectedEvent>(h->submit(cart)).size(), 1u);
}

TEST_F(QuestWorld, ARepeatedRequestIsServedOnceAndADuplicateRefused) {
  HeadlessActor& p = playerBeside("p", "ulf");
  tickFor(1.0);
  ASSERT_EQ(eventsOf<NpcInteractAcceptedEvent>(talk("p", "ulf", "same")).size(), 1u);
  tickFor(2.0);
  EXPECT_EQ(eventsOf<NpcInteractAcceptedEvent>(talk("p", "ulf", "same")).size(), 1u) << "grant still running";
  // With the grant gone, the remembered request id decides. It is refused 2 seconds after its
  // first use and accepted again about 10 seconds after, so an id is blocked for a limited time
  // and not for good.
  p.npcInteractGrants.erase("ulf");
  EXPECT_EQ(eventsOf<NpcInteractRejectedEvent>(talk("p", "ulf", "same")).at(0).reason, "duplicate_request");
  tickFor(8.0);
  EXPECT_EQ(eventsOf<NpcInteractAcceptedEvent>(talk("p", "ulf", "same")).size(), 1u);
}

TEST_F(QuestWorld, AQuestIsTakenFromItsGiverCreditedAndTurnedIn) {
  HeadlessActor& p = playerBeside("p", "dezodu");
  const AcceptQuestIntent accept{"p", "rat_trouble"};
  // Taking a quest without the right to it gives no event at all, unlike a turn-in, which answers
  // with a reason. The same silence covers a quest already in the log and one already completed.
  EXPECT_TRUE(h->submit(accept).empty()) << "not without talking to the giver";
  ASSERT_EQ(eventsOf<NpcInteractAcceptedEvent>(talk("p", "dezodu")).size(), 1u);
  const auto accepted = eventsOf<QuestAcceptedEvent>(h->submit(accept));
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_TRUE(h->submit(accept).empty()) << "already accepted";

  const auto early = eventsOf<QuestTurnInRejectedEvent>(h->submit(TurnInQuestIntent{"p", "rat_trouble"}));
  ASSERT_EQ(early.size(), 1u);
  EXPECT_EQ(early[0].reason, "objective_incomplete");

  // Moss rats (creature 1128) are the quest's targets.
  for (int i = 0; i < 8; ++i) {
    // Kills are reported straight to the quest authority, so no monster has to be spawned or
    // fought. The count climbs from 1 to 8, and the ninth kill returns no event.
    const auto credit = eventsOf<QuestProgressEvent>(QuestAuthority::noteKill(w(), "p", 1128, std::nullopt));
    ASSERT_EQ(credit.size(), 1u);
    EXPECT_EQ(credit[0].kills, i + 1);
  }
  EXPECT_TRUE(QuestAuthority::noteKill(w(), "p", 1128, std::nullopt).empty()) << "no credit past the count";

  const std::int64_t gold = p.gold;
  const std::int64_t xp = p.experience;
  const auto turnIn = h->submit(TurnInQuestIntent{"p", "rat_trouble"});
  const auto reward = eventsOf<QuestRewardEvent>(turnIn);
  ASSERT_EQ(reward.size(), 1u);
  EXPECT_EQ(reward[0].gainedGold, 60);
  EXPECT_EQ(p.gold, gold + 60);
  EXPECT_EQ(p.experience, xp + 120);
  // The quests that waited for it are announced, each once.
  std::vector<std::string> unlocked;
  // The unlock events come in the same list as the reward. The comparison below is exact, so a
  // quest missing, repeated or in another order fails the test.
  for (const QuestUnlockedEvent& e : eventsOf<QuestUnlockedEvent>(turnIn)) {
    unlocked.push_back(e.questId);
    EXPECT_EQ(e.message, "New quest unlocked: " + e.title);
  }
  EXPECT_EQ(unlocked, (std::vector<std::string>{"wolf_pack", "watch_broken_seal", "watch_wisp_lights"}));
  EXPECT_TRUE(p.questLog.get("rat_trouble")->completed);
  EXPECT_TRUE(h->submit(accept).empty()) << "a completed quest is not taken twice";
}

// A reward the potion caps refuse is told as the potion cap, even in a bag
// that is also full: freeing slots would not let it in.
TEST_F(QuestWorld, ARewardPastThePotionCapIsRefusedForThePotionsEvenInAFullBag) {
  HeadlessActor& p = playerBeside("p", "nib_greywhisker");
  ASSERT_EQ(eventsOf<NpcInteractAcceptedEvent>(talk("p", "nib_greywhisker")).size(), 1u);
  // The larder pays 3 small healing draughts for 6 rat tails.
  p.questLog.insert_or_assign("qm_nib_the_kings_larder", QuestProgressEntry{true, 0, false, false});
  p.inventory.push_back(HeadlessInventoryEntry{.itemClassId = 10301, .count = 6});
  // The 98 greater draughts and the 3 small ones of the reward make 101, which passes the cap, so
  // the two kinds count together. Tails, draughts and 23 fillers then fill the bag to 25 slots.
  p.inventory.push_back(HeadlessInventoryEntry{.itemClassId = 290, .count = 98});  // greater healing draughts
  while (p.inventory.size() < 25) p.inventory.push_back(HeadlessInventoryEntry{.itemClassId = 435, .count = 1});
  const auto refused = eventsOf<QuestTurnInRejectedEvent>(h->submit(TurnInQuestIntent{"p", "qm_nib_the_kings_larder"}));
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].reason, "potion_cap");
  EXPECT_EQ(p.inventory.size(), 25u) << "nothing was taken";

  // With room but the caps still passed, the same; under the caps, a full bag is full.
  p.inventory.pop_back();
  EXPECT_EQ(
      eventsOf<QuestTurnInRejectedEvent>(h->submit(TurnInQuestIntent{"p", "qm_nib_the_kings_larder"})).at(0).reason,
      "potion_cap");
  p.inventory.push_back(HeadlessInventoryEntry{.itemClassId = 435, .count = 1});
  // Index 1 is the draught stack, pushed second. Now 90 and 3 make 93, which is under the cap, so
  // the full bag becomes the reason. The slot of the six tails to be handed over does not count as
  // room.
  p.inventory[1].count = 90;
  EXPECT_EQ(
      eventsOf<QuestTurnInRejectedEvent>(h->submit(TurnInQuestIntent{"p", "qm_nib_the_kings_larder"})).at(0).reason,
      "inventory_full");
}

TEST_F(QuestWorld, ACancelledQuestLeavesTheLog) {
  HeadlessActor& p = playerBeside("p", "dezodu");
  (void)talk("p", "dezodu");
  ASSERT_EQ(eventsOf<QuestAcceptedEvent>(h->submit(AcceptQuestIntent{"p", "rat_trouble"})).size(), 1u);
  ASSERT_EQ(eventsOf<QuestCancelledEvent>(h->submit(CancelQuestIntent{"p", "rat_trouble"})).size(), 1u);
  EXPECT_EQ(p.questLog.get("rat_trouble"), nullptr);
  EXPECT_TRUE(h->submit(CancelQuestIntent{"p", "rat_trouble"}).empty());
}

TEST_F(QuestWorld, ATaskTurnedInTakesTheItemsAndRaisesTheTaskCounter) {
  HeadlessActor& p = playerBeside("p", "dezodu");
  (void)talk("p", "dezodu");
  ASSERT_EQ(eventsOf<QuestAcceptedEvent>(h->submit(AcceptQuestIntent{"p", "beetle_shells"})).size(), 1u);
  EXPECT_EQ(eventsOf<QuestTurnInRejectedEvent>(h->submit(TurnInQuestIntent{"p", "beetle_shells"})).at(0).reason,
            "missing_items");
  HeadlessInventoryEntry shells;
  shells.itemClassId = 10302;
  shells.count = 7;
  p.inventory.push_back(shells);
  const auto events = h->submit(TurnInQuestIntent{"p", "beetle_shells"});
  ASSERT_EQ(eventsOf<QuestRewardEvent>(events).size(), 1u);
  ASSERT_EQ(eventsOf<EquipmentChangedEvent>(events).size(), 1u);
  ASSERT_EQ(p.inventory.size(), 1u);
  // Seven shells less the five the task takes leave two in the same stack. A bag changed by a
  // turn-in is announced with a single equipment event.
  EXPECT_EQ(p.inventory[0].count, 2);
  EXPECT_EQ(p.outfitProgress.stat(OutfitStat::dezoduTasks), 1);
}

// A whisper master trusted by the player tells of the creatures it watches:
// whether each is up, when it returns, and which altar boss was called.
TEST_F(QuestWorld, AWhisperMasterTellsWhatItHasHeardOfItsCreatures) {
  const QuestMasterEntry* corvin = QuestMasterCatalog::byNpcId("corvin");
  ASSERT_NE(corvin, nullptr);
  // The floor and creature number are checked first because the spawn nodes, respawns and monsters
  // below repeat them as plain numbers. If the catalog changed, the failure would show here and
  // not in the whisper texts.
  ASSERT_EQ(corvin->whisperSpawns, (std::vector<std::pair<std::int64_t, std::int64_t>>{{405, 1525}}));
  HeadlessActor& p = playerBeside("p", "corvin");
  p.questLog.insert_or_assign(corvin->metQuestId, done());
  // Trust is built by marking the meeting quest and the whole list of rank contracts as done. The
  // talk that follows gives the grant the whisper also needs.
  for (const QuestBalanceEntry* q : corvin->rankContracts()) p.questLog.insert_or_assign(q->id, done());
  ASSERT_EQ(eventsOf<NpcInteractAcceptedEvent>(talk("p", "corvin")).size(), 1u);
  // The helper asks once and returns the spoken lines. An empty reason means the request was not
  // refused. A missing answer is recorded as a failure and yields no lines, so the comparison
  // after it fails too.
  const auto whisper = [&] {
    const auto answers =
        eventsOf<QuestMasterUtilityEvent>(h->submit(QuestMasterUtilityIntent{"p", "corvin", "whisper"}));
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers.empty() || answers[0].reason.empty()) << answers[0].reason;
    return answers.empty() ? std::vector<std::string>{} : answers[0].lines;
  };
  // The master names each creature as the pack's catalog does.
  EXPECT_EQ(whisper(), (std::vector<std::string>{"Crownwood Rider is dead. Nobody knows the hour it returns."}));

  w().setSpawnNodes(
      405, {MapSpawnNode{.x = 10, .y = 10, .creatureId = 1525}, MapSpawnNode{.x = 12, .y = 10, .creatureId = 1525}});
  // The last number is the seconds left. The sooner of the two nodes is told: 61 seconds is just
  // over a minute and rounds up to 2, whereas 250 seconds would have given 5.
  w().pendingSpawnNodeRespawns.push_back(PendingSpawnNodeRespawn{"405:0", 405, 0, 250});
  w().pendingSpawnNodeRespawns.push_back(PendingSpawnNodeRespawn{"405:1", 405, 1, 61});
  EXPECT_EQ(whisper(), (std::vector<std::string>{"Crownwood Rider is dead. It returns in about 2 min."}))
      << "the sooner respawn, in whole minutes rounded up";

  HeadlessMonsterSnapshot hound;
  hound.floorId = 405;
  hound.x = 10 * 16;
  hound.y = 10 * 16;
  hound.spriteId = 1525;
  hound.hp = hound.maxHp = 100;
  (void)w().spawnMonster(hound);
  HeadlessMonsterSnapshot boss = hound;
  boss.spriteId = 1590;
  boss.x = 14 * 16;
  // The summon record is keyed by entity id, which is read from the monster spawnMonster returns.
  // Without that record the boss would be a plain monster on the floor and not one called to its
  // altar.
  const std::int64_t bossId = w().spawnMonster(boss).entityId;
  w().bossSummons.insert_or_assign(bossId, BossSummonRecord{"p", {}});
  EXPECT_EQ(whisper(), (std::vector<std::string>{"Crownwood Rider is awake.",
                                                 "Matron of the Bells has been called to its altar."}));
}

TEST_F(QuestWorld, TheLogIsSavedWithTheSheet) {
  HeadlessActor& p = playerBeside("p", "dezodu");
  p.questLog.insert_or_assign("rat_trouble", QuestProgressEntry{true, 3, false, false});
  p.questLog.insert_or_assign("meet_ulf", done());
  const nlohmann::ordered_json sheet = ServerSheetCodec::sheetFromActor(p, nlohmann::ordered_json::object());
  // The text is compared exactly: quests keep the order in which they entered the log, and fields
  // at their default, such as zero kills or accepted false, are left out. Reading the sheet back
  // must restore them.
  EXPECT_EQ(sheet.at("questLog").dump(),
            R"({"rat_trouble":{"accepted":true,"kills":3},"meet_ulf":{"completed":true}})");
  const HeadlessActor back = ServerSheetCodec::actorFromSheet("p", "P", sheet);
  EXPECT_EQ(back.questLog, p.questLog);
}

TEST_F(QuestWorld, SkillsAreResetOnlyAtAQuestMasterWhoKnowsThePlayer) {
  HeadlessActor& p = playerBeside("p", "inpu_the_lesser", 50'000);
  p.experience = CharacterProgress::experienceForLevel(50);
  p.hunterClassId = "brawler";
  p.skillPoints = SkillPointMap{{"leap", 1}};
  const auto notice = [&](const char* npc) {
    const auto tree = eventsOf<SkillTreeEvent>(h->submit(ResetSkillTreeIntent{"p", npc}));
    return tree.empty() ? std::string("<none>") : tree[0].notice;
  };
  // The refusals are met one after another: dezodu does not offer the service, then the right
  // master asks for a talk although the player stands beside her, then the talk is done but trust
  // is missing. One completed quest of hers is enough for the last step.
  EXPECT_EQ(notice("dezodu"), "Nothing happens.");
  EXPECT_EQ(notice("inpu_the_lesser"), "Move closer to talk.");
  ASSERT_EQ(eventsOf<NpcInteractAcceptedEvent>(talk("p", "inpu_the_lesser")).size(), 1u);
  EXPECT_EQ(notice("inpu_the_lesser"),
            "The Quest Master does not trust you with that yet. Turn in more of the band's contracts.");
  p.questLog.insert_or_assign("qm_inpu_the_one_who_is_weighed", done());
  const auto tree = eventsOf<SkillTreeEvent>(h->submit(ResetSkillTreeIntent{"p", "inpu_the_lesser"}));
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_TRUE(tree[0].reset);
  EXPECT_TRUE(p.skillPoints.empty());
}

TEST_F(QuestWorld, AWaygateOpensToAPlayerTheMasterTrusts) {
  HeadlessActor& p = playerBeside("p", "nebet", 1000);
  const WaygateTravelIntent out{"p", "nebet", "out"};
  EXPECT_EQ(eventsOf<WaygateRejectedEvent>(h->submit(out)).at(0).reason, "not_at_quest_master");
  ASSERT_EQ(eventsOf<NpcInteractAcceptedEvent>(talk("p", "nebet")).size(), 1u);
  EXPECT_EQ(eventsOf<WaygateRejectedEvent>(h->submit(out)).at(0).reason, "not_attuned");
  // Known to her, and two of the three contracts of her band turned in.
  p.questLog.insert_or_assign("qm_nebet_the_last_fledgling", done());
  p.questLog.insert_or_assign("qm_nebet_nest_of_ash", done());
  p.questLog.insert_or_assign("qm_nebet_teach_me_the_sun", done());
  // The log was changed after the talk and no second talk is needed, because trust is judged when
  // the travel is asked for. The fare of 250 leaves 750 of the 1000 gold.
  const auto travel = eventsOf<WaygateTravelEvent>(h->submit(out));
  ASSERT_EQ(travel.size(), 1u);
  EXPECT_EQ(travel[0].goldSpent, 250);
  EXPECT_EQ(p.floorId, 200);
  EXPECT_EQ(p.gold, 750);
}

TEST_F(QuestWorld, AMastersCacheOpensOnlyToThoseItTrusts) {
  HeadlessActor& p = w().addActor(HeadlessActor("p", -101, 113 * 16.0, 40 * 16.0));
  const StashTiles stashEverywhere = [](std::int64_t, std::int64_t, std::int64_t) { return kStashTileGid; };
  EXPECT_FALSE(StashAuthority::canAccessStash(p, -101, stashEverywhere, 113, 39));
  EXPECT_TRUE(StashAuthority::canAccessStash(p, -101, stashEverywhere, 112, 39)) << "a stash no master keeps";
  p.questLog.insert_or_assign("qm_meritamun_the_painter", done());
  p.questLog.insert_or_assign("qm_meritamun_paint_them_upright", done());
  EXPECT_FALSE(StashAuthority::canAccessStash(p, -101, stashEverywhere, 113, 39)) << "one of her three contracts";
  p.questLog.insert_or_assign("qm_meritamun_facing_down", done());
  EXPECT_TRUE(StashAuthority::canAccessStash(p, -101, stashEverywhere, 113, 39));
}

TEST_F(QuestWorld, TheThornqueenHearsOnlyAPetitionerOnHerQuest) {
  HeadlessActor& p = playerBeside("p", "dezodu");
  HeadlessInventoryEntry token;
  token.itemClassId = ZivuzozTruce::kTokenItemClassId;
  token.count = 1;
  p.inventory.push_back(token);
  HeadlessMonsterSnapshot queen;
  queen.entityId = 0;
  queen.creatureId = ZivuzozTruce::kCreatureId;
  queen.floorId = p.floorId;
  queen.x = p.x + 32;
  queen.y = p.y;
  queen.hp = queen.maxHp = 5000;
  HeadlessMonsterSnapshot& q = w().spawnMonster(std::move(queen));
  std::vector<SimEvent> events;
  // The token is in the bag and the queen is two tiles away, so the missing quest is what keeps
  // her silent. The same event list is passed to both ticks, and the single accepted talk at the
  // end shows the first tick added none.
  EXPECT_FALSE(ZivuzozTruce::tick(w(), q, events, 0.05)) << "not on the truce quest";
  (void)talk("p", "dezodu");
  ASSERT_EQ(eventsOf<QuestAcceptedEvent>(h->submit(AcceptQuestIntent{"p", ZivuzozTruce::kQuestId})).size(), 1u);
  EXPECT_TRUE(ZivuzozTruce::tick(w(), q, events, 0.05));
  EXPECT_EQ(eventsOf<NpcInteractAcceptedEvent>(events).size(), 1u);
}

}  // namespace
}  // namespace quill::sim
