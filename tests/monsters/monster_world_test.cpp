/*
 * Checks how map spawn nodes put monsters on floors, how a lost monster comes back after its
 * node's cooldown, and how that state travels through a saved sheet. The pure parsing and deadline
 * rules are called directly, while the fixture steps a small world by hand through tickSpawnNodes.
 * The save tests capture one world, pass it through JSON and restore it into a second world whose
 * floors and nodes are already set. The last suite loads the content pack and runs the whole
 * simulation through a harness, so that nodes, chasing and fighting are seen together.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "imports/catalog_bootstrap.h"
#include "monsters/monster_fixture.h"
#include "sim/core/asset_bundle.h"
#include "sim/monsters/monster_authority.h"
#include "sim/server/headless_world_sim_harness.h"
#include "sim/server/mutable_world_sim.h"
#include "sim/world/monster_world_save.h"
#include "sim/world/spawn_nodes.h"

namespace quill::sim::testing {
namespace {

using Json = nlohmann::ordered_json;

TEST(SpawnNodeRules, ParsingAndKeys) {
  // Four of the eight entries survive, in their original order. A cooldown of 0 or -5, a missing y
  // and a bare number each drop their own entry without failing the rest of the map.
  const auto nodes = parseMapSpawnNodes(Json::parse(R"({"spawns": [
    {"x": 1, "y": 2, "creatureId": 10},
    {"x": 1, "y": 2, "creatureId": 10, "cooldownSeconds": 0},
    {"x": 1, "y": 2, "creatureId": 10, "cooldownSeconds": -5},
    {"x": 3.7, "y": 4, "creatureId": 11, "cooldownSeconds": 30, "event": ""},
    {"x": 5, "y": 6, "creatureId": 12, "event": "harvest"},
    {"x": 5, "creatureId": 12},
    7,
    {"x": 2, "y": 2, "creatureId": 13, "cooldownSeconds": 1e300}
  ]})"));
  ASSERT_EQ(nodes.size(), 4u);
  // A cooldown past the integer range is the longest one, not a negative one.
  EXPECT_EQ(nodes[3].cooldownSeconds, std::numeric_limits<std::int64_t>::max());
  // An entry that names no cooldown waits 240 seconds.
  EXPECT_EQ(nodes[0].cooldownSeconds, 240);
  // Tile coordinates are cut to whole numbers, so x 3.7 becomes tile 3.
  EXPECT_EQ(nodes[1], (MapSpawnNode{3, 4, 11, 30, std::nullopt}));
  EXPECT_EQ(nodes[2].event, "harvest");
  // A "spawns" value that is no list reads as no nodes instead of throwing.
  EXPECT_TRUE(parseMapSpawnNodes(Json::parse(R"({"spawns": 3})")).empty());

  // A key is the floor id, a colon and the node's index in that floor's list. Reordering a floor's
  // nodes therefore changes which node a saved key points at.
  EXPECT_EQ(spawnNodeKey(12, 2), "12:2");
  EXPECT_EQ(spawnNodeKey(-3, 0), "-3:0");
  // A key needs exactly two whole numbers. The floor may be negative, as in "-3:0", but the index
  // may not, so "1:-1" is refused.
  for (const char* bad : {"12", "12:", ":3", "a:1", "1:-1", "1:2:3"}) {
    EXPECT_FALSE(parseSpawnNodeKey(bad).has_value()) << bad;
  }
  EXPECT_EQ(parseSpawnNodeKey("-3:0")->floorId, -3);
  EXPECT_FALSE(spawnNodesAllowedOnFloor(-1200));
  // Floor -1200 stays sealed even with the flag set, while on floor 5 the same flag decides
  // between topping up and a full population.
  EXPECT_EQ(floorPopulationFor(-1200, true), FloorPopulation::sealed);
  EXPECT_EQ(floorPopulationFor(5, true), FloorPopulation::topUp);
  EXPECT_EQ(floorPopulationFor(5, false), FloorPopulation::full);
}

// Floor 1 is 20 by 12 open tiles with three nodes, keyed "1:0" to "1:2", each on a 30 second
// cooldown. The third names creature 999, for which nothing is placed, so a filled floor holds two
// monsters.
class SpawnNodes : public ::testing::Test {
 protected:
  void SetUp() override {
    loadTestCreatures();
    t.addFloor(1, open(20, 12));
    t.world->setSpawnNodes(1,
                           {{3, 3, 10, 30, std::nullopt}, {6, 3, 11, 30, std::nullopt}, {9, 3, 999, 30, std::nullopt}});
  }
  // Steps only the spawn nodes, 0.05 seconds at a time, and gathers the events of all steps.
  // Adding 0.5 before the cast rounds to the nearest step count, so that run(1.05) makes 21 steps
  // even if the division lands a hair below 21.
  std::vector<SimEvent> run(double seconds) {
    std::vector<SimEvent> all;
    for (int i = 0; i < static_cast<int>(seconds / 0.05 + 0.5); ++i) {
      for (SimEvent& e : t.world->tickSpawnNodes(0.05)) all.push_back(std::move(e));
    }
    return all;
  }
  // Null means either that no monster is recorded for the node or that the recorded id no longer
  // resolves. A killed monster can still be found through its id, so tests read alive as well.
  HeadlessMonsterSnapshot* nodeMonster(const std::string& key) {
    const std::int64_t* id = t.world->spawnNodeMonsters.get(key);
    return id == nullptr ? nullptr : t.world->monster(*id);
  }
  TestWorld t;
};

TEST_F(SpawnNodes, BootstrapFillsEachKnownNodeOnce) {
  const auto first = eventsOf<EntitySnapshotEvent>(t.world->tickSpawnNodes(0.05));
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].spriteId, 10);
  // Tile 3 times 16 units per tile gives 48.
  EXPECT_EQ(first[0].worldX, 48);
  EXPECT_EQ(nodeMonster("1:0")->spawnNodeKey, "1:0");
  EXPECT_EQ(nodeMonster("1:1")->aiType, MonsterAiType::ranged);
  // Both nodes have a living monster now, so another 20 steps must add nothing.
  EXPECT_TRUE(eventsOf<EntitySnapshotEvent>(run(1)).empty());
  EXPECT_EQ(t.world->monsters.size(), 2u);
}

TEST_F(SpawnNodes, DeadNodeMonsterRespawnsAfterItsCooldownAndWaitsForAFreeTile) {
  (void)t.world->tickSpawnNodes(0.05);
  HeadlessMonsterSnapshot* rat = nodeMonster("1:0");
  ASSERT_NE(rat, nullptr);
  // The return value is the damage done; above 0 it proves that the hit landed before the test
  // relies on the death.
  ASSERT_GT(plainMonsterPorts().applyMonsterDamage(*t.world, rat->entityId, 1000), 0);
  EXPECT_FALSE(rat->alive);
  ASSERT_EQ(t.world->pendingSpawnNodeRespawns.size(), 1u);
  // A second death report for the same node queues nothing more.
  t.world->_queueSpawnNodeRespawn(*rat);
  EXPECT_EQ(t.world->pendingSpawnNodeRespawns.size(), 1u);
  // A player stands on the node tile when the cooldown ends.
  t.addActor("p", 1, 3, 3);
  EXPECT_TRUE(eventsOf<EntitySnapshotEvent>(run(30)).empty());
  // Writing x directly does not move the actor's claim on its tile. The sync on the next line does
  // that, and without it the node would still find tile 3, 3 taken.
  t.world->actorState("p")->x = 10 * 16;
  t.world->syncActorOccupancy("p");
  // The cooldown ran out during the 30 seconds before, so only the retry of the blocked node is
  // awaited here, not a second cooldown.
  const auto back = eventsOf<EntitySnapshotEvent>(run(1.05));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].spriteId, 10);
  EXPECT_TRUE(nodeMonster("1:0")->alive);
}

// A node the floor cannot hold (past its edge, or on a wall) places nothing,
// at the first fill and when its retry comes round, while its floor's good
// nodes fill as before.
TEST_F(SpawnNodes, ANodeOffTheFloorOrOnAWallPlacesNothing) {
  // Eight tiles wide and six high, with rows indexed by y first: the wall is at x 4, y 2, right
  // under the second node. The first node lies past the right edge and the third left of it, so
  // only "3:3" can be filled.
  std::vector<std::string> rows(6, std::string(8, '.'));
  rows[2][4] = '#';
  t.addFloor(3, rows);
  t.world->setSpawnNodes(3, {{30, 2, 10, 30, std::nullopt},
                             {4, 2, 10, 30, std::nullopt},
                             {-1, 0, 10, 30, std::nullopt},
                             {1, 1, 10, 30, std::nullopt}});
  const auto placed = eventsOf<EntitySnapshotEvent>(run(0.05));
  for (const char* key : {"3:0", "3:1", "3:2"}) EXPECT_EQ(nodeMonster(key), nullptr) << key;
  ASSERT_NE(nodeMonster("3:3"), nullptr);
  EXPECT_EQ(nodeMonster("3:3")->tileX(), 1);
  EXPECT_EQ(placed.size(), 3u) << "floor 1's two good nodes and 3:3";
  // 120 seconds is four times the cooldown, long enough for the refused nodes to come round again.
  EXPECT_TRUE(eventsOf<EntitySnapshotEvent>(run(120)).empty());
  for (const char* key : {"3:0", "3:1", "3:2"}) EXPECT_EQ(nodeMonster(key), nullptr) << key;
}

// What a quest master says of a creature: up, or back in so many seconds.
TEST_F(SpawnNodes, SpawnStatusTellsWhetherACreatureIsUpAndWhenItReturns) {
  // Replaces the fixture's list: creature 10 now has two nodes with cooldowns of 30 and 90
  // seconds, and "1:2" becomes a node of creature 11 that can be filled.
  t.world->setSpawnNodes(1, {{3, 3, 10, 30, std::nullopt}, {6, 3, 10, 90, std::nullopt}, {9, 3, 11, 30, std::nullopt}});
  // Before the first tick nothing lives and nothing waits, so there is no time to tell.
  EXPECT_EQ(spawnStatusOf(*t.world, 1, 10), (SpawnStatus{false, std::nullopt}));
  (void)t.world->tickSpawnNodes(0.05);
  EXPECT_EQ(spawnStatusOf(*t.world, 1, 10), (SpawnStatus{true, std::nullopt}));
  // Another floor, or a creature no node spawns, knows nothing.
  EXPECT_EQ(spawnStatusOf(*t.world, 2, 10), (SpawnStatus{false, std::nullopt}));
  EXPECT_EQ(spawnStatusOf(*t.world, 1, 12), (SpawnStatus{false, std::nullopt}));
  // The 90 second node is emptied first, so its wait is queued ahead of the shorter one. Taking
  // the first entry in the queue would give 90, not 30.
  for (const char* key : {"1:1", "1:0"}) {
    HeadlessMonsterSnapshot* rat = nodeMonster(key);
    ASSERT_NE(rat, nullptr) << key;
    ASSERT_GT(plainMonsterPorts().applyMonsterDamage(*t.world, rat->entityId, 1000), 0) << key;
  }
  // Both rats are down: the sooner of their two cooldowns counts.
  const SpawnStatus down = spawnStatusOf(*t.world, 1, 10);
  EXPECT_FALSE(down.alive);
  ASSERT_TRUE(down.respawnSeconds.has_value());
  EXPECT_DOUBLE_EQ(*down.respawnSeconds, 30);
  (void)run(10);
  // The wait is counted down in 200 steps of 0.05, which add up a small rounding error, hence the
  // tolerance.
  EXPECT_NEAR(*spawnStatusOf(*t.world, 1, 10).respawnSeconds, 20, 1e-6);
  EXPECT_TRUE(spawnStatusOf(*t.world, 1, 11).alive);
  // No altar called anything here.
  EXPECT_FALSE(bossSummoned(*t.world, 11));
  // The record is keyed by the monster's entity id. bossSummoned has to find the creature through
  // the living monster, which is why creature 10 still answers false.
  t.world->bossSummons.insert_or_assign(nodeMonster("1:2")->entityId, BossSummonRecord{"p", {}});
  EXPECT_TRUE(bossSummoned(*t.world, 11));
  EXPECT_FALSE(bossSummoned(*t.world, 10));
}

TEST_F(SpawnNodes, RemovedMonsterIsCaughtAndItsNodeCounts) {
  (void)t.world->tickSpawnNodes(0.05);
  // Unregistering skips the death path, so nothing is queued here. A later tick has to notice the
  // loss, and soon: the new monster must come between 29.9 and 30.1 seconds after the removal.
  t.world->unregisterMonster(nodeMonster("1:1")->entityId);
  EXPECT_TRUE(eventsOf<EntitySnapshotEvent>(run(29.9)).empty());
  EXPECT_EQ(eventsOf<EntitySnapshotEvent>(run(0.2)).size(), 1u);
}

TEST_F(SpawnNodes, SeasonalNodesFollowTheirEvent) {
  t.world->setSpawnNodes(2, {{3, 3, 10, 30, std::string("harvest")}});
  t.addFloor(2, open(10, 10));
  // Static, so the lambda below can read it without a capture. The assignment that follows resets
  // it, because a static keeps its last value when the test is repeated in one process.
  static bool harvest = true;
  harvest = true;
  t.world->seasonalEventActive = [](const std::string& id) { return id == "harvest" && harvest; };
  (void)t.world->tickSpawnNodes(0.05);
  ASSERT_NE(nodeMonster("2:0"), nullptr);
  harvest = false;
  // The monster need not vanish on the very next tick; 61 seconds is the time allowed for the end
  // of the event to be noticed.
  const auto gone = eventsOf<EntityDespawnedEvent>(run(61));
  EXPECT_EQ(gone.size(), 1u);
  EXPECT_EQ(nodeMonster("2:0"), nullptr);
  harvest = true;
  // Floor 1 is already full, so the single snapshot must be the seasonal node filling again.
  EXPECT_EQ(eventsOf<EntitySnapshotEvent>(run(95)).size(), 1u);

}

TEST_F(SpawnNodes, MonsterWorldSavesIntoAndRestoresFromACharacterSheet) {
  (void)t.world->tickSpawnNodes(0.05);
  HeadlessMonsterSnapshot* rat = nodeMonster("1:0");
  rat->hp = 17;
  // Positions are saved rounded to the nearest unit: 100.5 becomes 101 and 63.49 becomes 63.
  rat->x = 100.5;
  rat->y = 63.49;
  HeadlessMonsterSnapshot* archer = nodeMonster("1:1");
  ASSERT_GT(plainMonsterPorts().applyMonsterDamage(*t.world, archer->entityId, 1000), 0);
  (void)run(10);  // the archer's node has 20 of its 30 seconds left
  placeMonster(*t.world, 10, 1, 15, 8).disposition = {"p", "creature_10"};  // a summon: not saved

  const std::int64_t savedAt = t.world->clock().nowMillis();
  Json sheet = Json::object();
  sheet["monsterWorld"] = captureMonsterWorld(*t.world, savedAt).toJson();
  // Dumping and parsing again sends the sheet through text, as a stored one would go, instead of
  // comparing objects in memory.
  const std::optional<SavedMonsterWorld> read = SavedMonsterWorld::fromJson(Json::parse(sheet.dump())["monsterWorld"]);
  ASSERT_TRUE(isSavedMonsterWorldCompatible(read));
  ASSERT_EQ(read->live.size(), 1u);
  EXPECT_EQ(read->live[0].worldX, 101);
  EXPECT_EQ(read->live[0].worldY, 63);
  ASSERT_EQ(read->pendingRespawns.size(), 1u);
  EXPECT_NEAR(read->pendingRespawns[0].remainingSeconds, 20, 1e-6);

  TestWorld next;
  next.addFloor(1, open(20, 12));
  // The nodes stand in the same order as in the first world, so "1:0" and "1:1" name the same
  // places.
  next.world->setSpawnNodes(1, {{3, 3, 10, 30, std::nullopt}, {6, 3, 11, 30, std::nullopt}});
  // The clock is set before the restore, because time away counts against the cooldown: 20 seconds
  // left less the 8 that passed gives 12.
  next.clock.set(timestampFromMillis(savedAt + 8000));
  restoreMonsterWorld(*next.world, *read);
  ASSERT_EQ(next.world->monsters.size(), 1u);
  const HeadlessMonsterSnapshot& back = *next.world->monster(*next.world->spawnNodeMonsters.get("1:0"));
  EXPECT_EQ(back.hp, 17);
  EXPECT_EQ(back.x, 101);
  // The home is still the node's tile, 3 * 16 = 48, although the rat was saved at 101.
  EXPECT_EQ(back.spawnWorldX, 48);
  ASSERT_EQ(next.world->pendingSpawnNodeRespawns.size(), 1u);
  EXPECT_NEAR(next.world->pendingSpawnNodeRespawns[0].remainingSeconds, 12, 1e-6);
  // The bootstrap then fills only what neither lives nor waits.
  EXPECT_TRUE(eventsOf<EntitySnapshotEvent>(next.world->tickSpawnNodes(0.05)).empty());
}

TEST(MonsterWorldSave, ReadingRulesAndDeadlines) {
  // Unlike the map's node list, a save with an incomplete entry is refused as a whole by an
  // exception.
  EXPECT_THROW((void)SavedMonsterWorld::fromJson(Json::parse(R"({"live": [{"spriteId": 1}]})")), std::invalid_argument);
  EXPECT_THROW((void)SavedMonsterWorld::fromJson(Json::parse(R"({"live": [7]})")), std::invalid_argument);
  EXPECT_THROW((void)SavedMonsterWorld::fromJson(Json::parse(R"({"pendingRespawns": [{"nodeKey": "1:0"}]})")),
               std::invalid_argument);
  // Another content version still reads without error; it is the separate compatibility check that
  // turns it down.
  EXPECT_FALSE(
      isSavedMonsterWorldCompatible(SavedMonsterWorld::fromJson(Json::parse(R"({"spawnContentVersion": 2})"))));

  SavedMonsterWorld saved;
  saved.savedAtEpochMs = 1000;
  // Each deadline is the save time plus the remaining milliseconds: 1000 + 100 * 1000 = 101000.
  // The doubled "1:0" ends with the 100 second entry, and "1:2" with nothing left was already due
  // at 1000, so it is left out.
  saved.pendingRespawns = {{"1:0", 100}, {"1:0", 50}, {"1:1", 100}, {"1:2", 0}};
  auto deadlines = spawnNodeRespawnDeadlines(saved, 41000);
  EXPECT_EQ(deadlines.at("1:0"), 101000);
  EXPECT_FALSE(deadlines.contains("1:2"));
  EXPECT_TRUE(spawnNodeRespawnDeadlines(saved, 151000).empty());
  // A save stamped in the future counts from now.
  saved.savedAtEpochMs = 900000;
  // 41000 + 100 * 1000 = 141000. Counting from the stamp would have kept the node empty until
  // 1000000.
  EXPECT_EQ(spawnNodeRespawnDeadlines(saved, 41000).at("1:1"), 141000);
}

// A damaged save may hold numbers past the integer range: they read as the
// nearest end of it, never as a number of the opposite sign, and a cooldown
// too long to count waits as long as a deadline can.
TEST(MonsterWorldSave, NumbersPastTheIntegerRangeSaturate) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  const SavedMonsterWorld read = SavedMonsterWorld::fromJson(Json::parse(R"({
    "live": [{"spriteId": 3, "floorId": -7.9, "worldX": 1e300, "worldY": -1e300,
              "hp": 18446744073709551615, "maxHp": 40, "spawnWorldX": 2e19}],
    "floorsCaptured": [1e40, -2.5],
    "spawnContentVersion": 3,
    "savedAtEpochMs": 9223372036854775807})"));
  ASSERT_EQ(read.live.size(), 1u);
  const SavedMonsterSnapshot& m = read.live[0];
  // Fractions are cut toward zero, so -7.9 gives -7 and, further down, -2.5 gives -2.
  EXPECT_EQ(m.floorId, -7);
  EXPECT_EQ(m.worldX, kMax);
  EXPECT_EQ(m.worldY, kMin);
  EXPECT_EQ(m.hp, kMax);
  EXPECT_EQ(m.spawnWorldX, kMax);
  EXPECT_EQ(read.floorsCaptured, (std::vector<std::int64_t>{kMax, -2}));
  EXPECT_EQ(read.savedAtEpochMs, kMax);

  SavedMonsterWorld saved;
  saved.savedAtEpochMs = 1000;
  saved.pendingRespawns = {{"1:0", 1e300}};
  EXPECT_EQ(spawnNodeRespawnDeadlines(saved, 2000).at("1:0"), kMax);
}

TEST(MonsterWorldSave, RestoredHitPointsAreClampedAndStaleNodesDropped) {
  loadTestCreatures();
  TestWorld t;
  t.addFloor(1, open(20, 12));
  t.world->setSpawnNodes(1, {{3, 3, 10, 30, std::nullopt}});
  SavedMonsterWorld saved;
  saved.spawnContentVersion = kSpawnContentVersion;
  // Only the first two rows are restored, with hit points brought into the range from 1 to the
  // maximum: 0 becomes 1 and 80 of 50 becomes 50. The third claims node "1:0" as creature 11 while
  // that node now spawns creature 10. The fourth is on floor -1500 and the fifth is creature 77.
  saved.live = {{10, 1, 80, 80, 0, 50, std::nullopt, std::nullopt, std::nullopt, 0, 0, 0},
                {10, 1, 96, 80, 80, 50, std::nullopt, std::nullopt, std::nullopt, 0, 0, 0},
                {11, 1, 48, 48, 20, 40, std::string("1:0"), 48, 48, 0, 0, 0},
                {10, -1500, 48, 48, 20, 40, std::nullopt, std::nullopt, std::nullopt, 0, 0, 0},
                {77, 1, 112, 80, 20, 40, std::nullopt, std::nullopt, std::nullopt, 0, 0, 0}};
  restoreMonsterWorld(*t.world, saved);
  ASSERT_EQ(t.world->monsters.size(), 2u);
  // The keys come in the order of insertion, which here is the order of the saved rows.
  const auto ids = t.world->monsters.keys();
  EXPECT_EQ(t.world->monster(ids[0])->hp, 1);
  EXPECT_EQ(t.world->monster(ids[1])->hp, 50);
}

TEST(SpawnNodeRules, ClientSpawnerHelpers) {
  EXPECT_TRUE(spawnNodeTimedRespawnAllowed(false, 7, 7));
  EXPECT_FALSE(spawnNodeTimedRespawnAllowed(true, 7, 7));
  EXPECT_FALSE(spawnNodeTimedRespawnAllowed(false, 7, 8));

  const std::vector<MapSpawnNode> nodes{{1, 1, 10, 30, std::nullopt}, {2, 2, 11, 30, std::nullopt}};
  // The floor part plays no part: the caller chose the list.
  ASSERT_NE(spawnNodeForKey(std::string("99:1"), &nodes), nullptr);
  EXPECT_EQ(spawnNodeForKey(std::string("99:1"), &nodes)->creatureId, 11);
  // The list has two nodes, so "5:2" is the first index past its end.
  for (const char* bad : {"5:2", "5:-1", "5", "5:x", "5:1:0"}) {
    EXPECT_EQ(spawnNodeForKey(std::string(bad), &nodes), nullptr) << bad;
  }
  EXPECT_EQ(spawnNodeForKey(std::nullopt, &nodes), nullptr);
  EXPECT_EQ(spawnNodeForKey(std::string("5:0"), nullptr), nullptr);

  std::vector<std::int64_t> roster{10, 11, 10};
  std::vector<std::int64_t> copy = progressiveSpawnRoster(roster);
  copy.push_back(12);
  EXPECT_EQ(roster, (std::vector<std::int64_t>{10, 11, 10}));
}

TEST(MonsterWorldSave, TheCarryOverHandsEachDeadlineOnce) {
  SavedMonsterWorld saved;
  saved.savedAtEpochMs = 10'000;
  saved.pendingRespawns = {{"1:0", 100}, {"1:1", 5}, {"2:0", 30}};
  SpawnNodeRespawnCarryover carryover;
  // 1:1 was due at 10000 + 5 * 1000 = 15000, before the loading time of 20000, so it is dropped at
  // once and a later take finds nothing.
  carryover.load(saved, 20'000);  // ten seconds later: 1:1 has run out
  EXPECT_EQ(carryover.deadlines().size(), 2u);
  EXPECT_EQ(carryover.take("1:0"), std::optional<std::int64_t>(110'000));
  // Taking a deadline removes it, so a node cannot be made to wait twice for the same death.
  EXPECT_FALSE(carryover.take("1:0").has_value());
  EXPECT_FALSE(carryover.take("1:1").has_value());
  EXPECT_EQ(carryover.take("2:0"), std::optional<std::int64_t>(40'000));
}

// The content pack: spawn nodes fill the floors from their zones, and the
// monsters there chase and fight a player through the world simulation.
class ContentPackMonsters : public ::testing::Test {
 protected:
  // The pack is read once for the whole suite. It is looked for in the folder named by
  // QUILL_SOURCE_DIR, or else in the working directory.
  static void SetUpTestSuite() {
    const char* root = std::getenv("QUILL_SOURCE_DIR");
    FolderAssetBundle bundle(root != nullptr ? root : ".");
    content = std::make_unique<CoopWorldContent>(loadCoopWorldContent(&bundle));
  }
  static void TearDownTestSuite() { content.reset(); }
  static std::unique_ptr<CoopWorldContent> content;
};
std::unique_ptr<CoopWorldContent> ContentPackMonsters::content;

TEST_F(ContentPackMonsters, SpawnNodesPopulateTheFloorsAndMonstersFightAPlayer) {
  // Fixed seeds and a hand-set clock make the fight repeatable. The world is handed their
  // addresses, so they are declared before the harness and outlive it.
  SeededRandom random(4), loot(5), weather(6);
  ManualClock clock;
  HeadlessWorldSimHarness h(HeadlessDungeonState::fromContent(
      *content, WorldBuildOptions{.random = &random, .lootRandom = &loot, .weatherRandom = &weather, .clock = &clock}));
  HeadlessDungeonState& w = h.world();
  std::size_t nodes = 0;
  for (const std::int64_t floorId : w.spawnNodesByFloor.keys()) nodes += w.spawnNodesByFloor.get(floorId)->size();
  // Keeps an empty or nearly empty pack from passing the comparisons below with next to nothing to
  // compare.
  ASSERT_GT(nodes, 20u);
  const auto first = eventsOf<EntitySnapshotEvent>(h.tick());
  EXPECT_EQ(first.size(), nodes);
  EXPECT_EQ(w.monsters.size(), nodes);

  // A player beside the moss rat of the city's first node.
  const HeadlessMonsterSnapshot& rat = *w.monster(*w.spawnNodeMonsters.get("100:0"));
  ASSERT_EQ(rat.spriteId, 1128);
  // Three tiles to the right of the rat at 16 units each, near enough to be noticed and yet not
  // adjacent, so the rat has to walk before it can strike.
  w.addActor(HeadlessActor("chr-1", 100, (rat.tileX() + 3) * 16.0, rat.tileY() * 16.0));
  const HeadlessActor& player = *w.actorState("chr-1");
  std::int64_t damage = 0;
  for (int i = 0; i < 200; ++i) {
    for (const auto& d : eventsOf<ActorDamagedEvent>(h.tick())) {
      if (d.actorId == "chr-1") damage += d.damageDealt;
    }
  }
  EXPECT_GT(damage, 0);
  EXPECT_LT(player.hp, player.maxHp);
  EXPECT_EQ(rat.targetActorId, "chr-1");
}

}  // namespace
}  // namespace quill::sim::testing
