/*
 * Drives a fixture world through the life of dungeon instances: opening, travel between floors,
 * the boss fight that seals and opens ways out, closing, timers and logins. Tests submit intents
 * or advance the simulation, then compare the returned events with actor and shard state. Floor
 * ids tie them together: the first three-level instance takes -1000 to -1002, and floor 101 is
 * where ejected players and loot land. Positions are pixels at 16 per tile, and where a test moves
 * an actor by hand before a trip it calls syncActorOccupancy first. Shard pointers and references
 * into a shard's generated data are valid only while that instance stays open.
 */
#include <gtest/gtest.h>

#include "instance_fixture.h"
#include "sim/map/floor_ids.h"
#include "sim/progression/progress_curves.h"

namespace quill::sim::testing {
namespace {

OpenInstanceIntent openAt(const std::string& actor, const std::string& classId, std::int64_t seed = 7) {
  // The client names a pad and a price; neither is used.
  return OpenInstanceIntent{actor, classId, seed, 101, 5, 5, 3, 0};
}

TEST(InstanceOpenTest, RefusalsTable) {
  // Each class breaks at most one condition: cave is sound, broken has no levels to build, and
  // tough asks for level 20.
  InstanceWorld iw({testClass("cave"),
                    [] {
                      DungeonClassDef d = testClass("broken");
                      d.levels.clear();
                      return d;
                    }(),
                    [] {
                      DungeonClassDef d = testClass("tough");
                      d.minimumLevel = 20;
                      return d;
                    }()});
  // With 10000 gold in hand, the price cannot be what stops these actors, so each refusal comes
  // from the condition under test.
  iw.player("p", 100, 99, 97, 10000);
  HeadlessActor& dead = iw.player("dead", 100, 99, 97, 10000);
  dead.hp = 0;
  // Away is alive and has the gold but stands at (90, 90) instead of on the pad at (99, 97).
  iw.player("away", 100, 90, 90, 10000);
  const struct {
    const char* actor;
    const char* classId;
    const char* reason;
  } cases[] = {
      {"dead", "cave", "dead"},
      {"p", "tough", "level_required:20"},
      {"p", "broken", "dungeon_unavailable"},
      {"away", "cave", "not_at_portal"},
  };
  for (const auto& c : cases) {
    const auto events = iw.submit(openAt(c.actor, c.classId));
    EXPECT_EQ(rejectionOf(events), c.reason) << c.actor << " " << c.classId;
    // The world is shared by all cases, so a shard left by one refusal would show up here at once.
    EXPECT_TRUE(iw.world().instanceShards.empty()) << c.actor << " " << c.classId;
  }
  // An unknown class is silent.
  EXPECT_TRUE(iw.submit(openAt("p", "nope")).empty());
}

TEST(InstanceOpenTest, PaidPortalChargesAndThePadIsWhereTheOpenerStands) {
  InstanceWorld iw;
  // The portal asks 500, so 600 leaves exactly 100.
  HeadlessActor& p = iw.player("p", 100, 99, 97, 600);
  const auto events = iw.submit(openAt("p", "cave", 424242));
  const auto opened = eventsOf<InstanceOpenedEvent>(events);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]->goldSpent, 500);
  EXPECT_EQ(opened[0]->actorId, std::optional<std::string>("p"));
  EXPECT_EQ(p.gold, 100);
  // The pad and the way back are the portal's, not what the client named.
  EXPECT_EQ(opened[0]->cityFloorId, 100);
  EXPECT_EQ(opened[0]->cityX, 99);
  EXPECT_EQ(opened[0]->cityY, 97);
  // The seed is the server's.
  EXPECT_NE(opened[0]->seed, 424242);
  EXPECT_EQ(opened[0]->instanceId, InstanceMiniShard::idFor("cave", opened[0]->seed));
  // Three floors in the first block of ids.
  EXPECT_EQ(opened[0]->floorIds, (std::vector<std::int64_t>{-1000, -1001, -1002}));
  EXPECT_EQ(opened[0]->levelCount, 3);
  for (const std::int64_t f : opened[0]->floorIds) EXPECT_TRUE(iw.world().authorityHasFloor(f));
  ASSERT_EQ(eventsOf<InstanceCapacityChangedEvent>(events).size(), 1u);

  // Without the price, nothing happens and nothing is said.
  HeadlessActor& poor = iw.player("poor", 100, 99, 98, 499);
  poor.x = 99 * 16.0;
  poor.y = 97 * 16.0;
  EXPECT_TRUE(iw.submit(openAt("poor", "crypt")).empty());
  EXPECT_EQ(poor.gold, 499);
}

TEST(InstanceOpenTest, StaticEntranceIsFreeAndFloorBlocksDoNotOverlap) {
  InstanceWorld iw;
  iw.player("a", 100, 99, 97, 500);
  // This opener has no gold at all, so the opening can succeed only if the static entrance charges
  // nothing.
  HeadlessActor& b = iw.player("b", 100, InstanceWorld::kEntryX, InstanceWorld::kEntryY, 0);
  (void)iw.submit(openAt("a", "cave"));
  const auto events = iw.submit(openAt("b", "crypt"));
  const auto opened = eventsOf<InstanceOpenedEvent>(events);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]->goldSpent, 0);
  EXPECT_EQ(b.gold, 0);
  EXPECT_EQ(opened[0]->cityX, InstanceWorld::kEntryX);
  // The first instance holds the block that starts at -1000. The second starts at -1016, so blocks
  // lie 16 ids apart and three floors use only the start of one.
  EXPECT_EQ(opened[0]->floorIds, (std::vector<std::int64_t>{-1016, -1017, -1018}));
}

TEST(InstanceOpenTest, StrangersCannotJoinByTheSeedButPartyMembersCan) {
  InstanceWorld iw;
  iw.player("owner", 100, 99, 97, 1000);
  const auto first = eventsOf<InstanceOpenedEvent>(iw.submit(openAt("owner", "cave")));
  ASSERT_EQ(first.size(), 1u);
  const std::int64_t seed = first[0]->seed;
  const std::string id = first[0]->instanceId;
  // Into the instance, so the pad is free again.
  ASSERT_EQ(eventsOf<TravelEvent>(iw.submit(TravelIntent{"owner", -1000, 0, 0})).size(), 1u);

  // A stranger on the same pad naming the same seed gets an instance of its own.
  HeadlessActor& stranger = iw.player("stranger", 100, 99, 97, 1000);
  // The owner's real seed is passed on purpose: knowing it must give no access. The stranger pays
  // the full price, 1000 - 500 = 500, and gets a different instance id.
  const auto other = eventsOf<InstanceOpenedEvent>(iw.submit(openAt("stranger", "cave", seed)));
  ASSERT_EQ(other.size(), 1u);
  EXPECT_NE(other[0]->instanceId, id);
  EXPECT_EQ(stranger.gold, 500);
  (void)iw.submit(TravelIntent{"stranger", -1000, 0, 0});
  // The intent named -1000, which belongs to the owner's instance, yet the stranger lands on the
  // first floor of its own. The server picks the instance by who travels.
  EXPECT_EQ(stranger.floorId, other[0]->floorIds.front());

  // A member of the owner's party joins the owner's instance for free.
  iw.ports.parties["friend"] = {"owner", "friend"};
  HeadlessActor& member = iw.player("friend", 100, 99, 97, 1000);
  const auto joined = eventsOf<InstanceOpenedEvent>(iw.submit(openAt("friend", "cave")));
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0]->instanceId, id);
  EXPECT_EQ(joined[0]->goldSpent, 0);
  EXPECT_EQ(member.gold, 1000);
  (void)iw.submit(TravelIntent{"friend", -1000, 0, 0});
  EXPECT_EQ(member.floorId, -1000);
}

TEST(InstanceTravelTest, TheBossTakingATargetSealsTheWayBackUntilItDies) {
  InstanceWorld iw;
  HeadlessActor& p = iw.player("p", 100, InstanceWorld::kEntryX, InstanceWorld::kEntryY);
  (void)iw.submit(openAt("p", "crypt"));
  WorldInstanceShard* shard = iw.world()._focusShard();
  ASSERT_NE(shard, nullptr);
  const HeadlessGeneratedInstance& g = shard->generated;
  ASSERT_EQ(g.floors.size(), 3u);
  const std::int64_t deepest = g.deepestFloorId();
  // Despite its name this is the layout of the deepest floor, not the monster. Its down position
  // is used as a spawn point, and its up position is optional, hence the check before it is
  // dereferenced below.
  const GeneratedFloorData& boss = g.floors.back().data;
  ASSERT_TRUE(boss.upX && boss.upY);
  // Returns a reference to the monster stored in the world, so setting targetActorId on the result
  // changes the live monster and the next lifecycle tick sees it.
  const auto spawn = [&](std::int64_t entityId, std::int64_t creatureId,
                         std::int64_t floor) -> HeadlessMonsterSnapshot& {
    HeadlessMonsterSnapshot m;
    m.entityId = entityId;
    m.creatureId = m.spriteId = creatureId;
    m.floorId = floor;
    m.x = static_cast<double>(boss.downX) * 16;
    m.y = static_cast<double>(boss.downY) * 16;
    m.hp = m.maxHp = 100;
    m.alive = true;
    return iw.world().spawnMonster(std::move(m));
  };
  // Counts the stairs that lead up from the deepest floor, skipping teleports. The links are
  // looked up again on each call because sealing and opening change them between checks.
  const auto upLinks = [&] {
    std::size_t n = 0;
    for (const HeadlessStairLink& l : *shard->linksOn(deepest)) n += l.dir == "up" && !l.isTeleport();
    return n;
  };
  ASSERT_EQ(upLinks(), 1u);
  // Another creature engaging, or the boss resting, or the boss's kind on
  // a shallower floor engaging, seals nothing.
  spawn(7001, 901, deepest).targetActorId = "p";
  spawn(7002, 900, g.floorIds.front()).targetActorId = "p";
  HeadlessMonsterSnapshot& bossMonster = spawn(7003, 900, deepest);
  (void)iw.world().tickInstanceLifecycle(0.05);
  EXPECT_EQ(upLinks(), 1u);
  EXPECT_FALSE(iw.world().instanceBossFightStarted(shard->id));

  // The target is the only thing that changes before this second tick, so the vanished stair can
  // be put down to it.
  bossMonster.targetActorId = "p";
  (void)iw.world().tickInstanceLifecycle(0.05);
  EXPECT_EQ(upLinks(), 0u);
  EXPECT_TRUE(iw.world().instanceBossFightStarted(shard->id));
  // The player on the boss floor's stair up cannot climb it.
  p.floorId = deepest;
  p.x = static_cast<double>(*boss.upX) * 16;
  p.y = static_cast<double>(*boss.upY) * 16;
  // The position was written directly, so the occupancy index must be brought up to date before
  // the travel request is judged.
  iw.world().syncActorOccupancy("p");
  // The floor one above the deepest: with three floors this is index 1, floor -1001.
  const std::int64_t above = g.floorIds[g.floorIds.size() - 2];
  (void)iw.submit(TravelIntent{"p", above, 0, 0});
  EXPECT_EQ(p.floorId, deepest);

  // The boss's death opens the way back with the exit.
  ASSERT_TRUE(iw.world().revealExitIfBossKilled(900, deepest));
  EXPECT_EQ(upLinks(), 1u);
  // The player has not moved since the refused attempt, so the same request now succeeds purely
  // because the stair is back.
  EXPECT_FALSE(iw.world().instanceBossFightStarted(shard->id));
  (void)iw.submit(TravelIntent{"p", above, 0, 0});
  EXPECT_EQ(p.floorId, above);
}

// A boss that calls minions of its own kind: a fallen minion is not the
// boss, so only the caller's own death opens the way out.
TEST(InstanceTravelTest, AMinionOfTheBossesKindOpensNoExit) {
  InstanceWorld iw;
  (void)iw.player("p", 100, InstanceWorld::kEntryX, InstanceWorld::kEntryY);
  (void)iw.submit(openAt("p", "crypt"));
  WorldInstanceShard* shard = iw.world()._focusShard();
  ASSERT_NE(shard, nullptr);
  const std::int64_t deepest = shard->generated.deepestFloorId();
  const GeneratedFloorData& floor = shard->generated.floors.back().data;
  // Caller and minion get the same kind, floor and tile; only their entity ids differ. The id is
  // what the summon registry and the death event refer to.
  const auto spawn = [&](std::int64_t entityId) {
    HeadlessMonsterSnapshot m;
    m.entityId = entityId;
    m.creatureId = m.spriteId = 900;
    m.floorId = deepest;
    m.x = static_cast<double>(floor.downX) * 16;
    m.y = static_cast<double>(floor.downY) * 16;
    m.hp = m.maxHp = 100;
    return iw.world().spawnMonster(std::move(m)).entityId;
  };
  const std::int64_t caller = spawn(7101);
  const std::int64_t minion = spawn(7102);
  // This record is the only thing that marks 7102 as a minion. Without it the two monsters would
  // look alike to the exit logic.
  iw.world().monsterSpellSummonRegistry.record(caller, minion);
  // Queues a death event and lets a tick process it, then counts the boss kills announced. The
  // monsters' hit points are not touched: the event alone stands for the death.
  const auto killOf = [&](std::int64_t id) {
    iw.world().pendingDeathEvents.emplace_back(EntityKilledEvent{id, "p", 0, 900});
    return eventsOf<InstanceBossKilledEvent>(iw.sim.tick(0.05)).size();
  };
  // The minion has to die first. Once the caller's death has opened the exit, a later death could
  // no longer show that the exit had been held back.
  EXPECT_EQ(killOf(minion), 0u);
  EXPECT_TRUE(shard->pendingExitLink.has_value()) << "the exit stays held back";
  EXPECT_EQ(killOf(caller), 1u);
}

TEST(InstanceTravelTest, DownTheStairsToTheBossFloorAndOutByTheRevealedExit) {
  InstanceWorld iw;
  HeadlessActor& p = iw.player("p", 100, InstanceWorld::kEntryX, InstanceWorld::kEntryY);
  (void)iw.submit(openAt("p", "crypt"));
  WorldInstanceShard* shard = iw.world()._focusShard();
  ASSERT_NE(shard, nullptr);
  const HeadlessGeneratedInstance& g = shard->generated;
  ASSERT_EQ(g.floors.size(), 3u);
  // The boss holds the exit back.
  ASSERT_TRUE(shard->pendingExitLink.has_value());
  // The single link is the stair up. The exit is kept apart in pendingExitLink and joins the
  // floor's links only when the boss falls.
  EXPECT_TRUE(shard->linksOn(g.deepestFloorId())->size() == 1);

  auto events = iw.submit(TravelIntent{"p", -1000, 0, 0});
  ASSERT_EQ(p.floorId, -1000);
  EXPECT_EQ(p.tileX(), g.entranceStartX());
  EXPECT_EQ(p.tileY(), g.entranceStartY());
  // Having been entered is what later lets the instance close once it is empty.
  EXPECT_TRUE(shard->everOccupied);
  ASSERT_EQ(eventsOf<InstanceCapacityChangedEvent>(events).size(), 1u);
  EXPECT_EQ(eventsOf<InstanceCapacityChangedEvent>(events)[0]->playersInside, 1);

  // Two descents for three floors: -1000 to -1001, then -1001 to -1002. Each starts on the down
  // stair, since a link can be used only from its own tile.
  for (std::size_t i = 0; i + 1 < g.floors.size(); ++i) {
    const GeneratedFloorData& f = g.floors[i].data;
    p.x = static_cast<double>(f.downX) * 16;
    p.y = static_cast<double>(f.downY) * 16;
    iw.world().syncActorOccupancy("p");
    events = iw.submit(TravelIntent{"p", g.floorIds[i + 1], 0, 0});
    ASSERT_EQ(p.floorId, g.floorIds[i + 1]) << rejectionOf(events);
    // Beside the up stair of the floor below.
    const GeneratedFloorData& below = g.floors[i + 1].data;
    EXPECT_LE(tileChebyshev(p.tileX(), p.tileY(), *below.upX, *below.upY), 1);
    const auto travel = eventsOf<TravelEvent>(events);
    ASSERT_EQ(travel.size(), 1u);
    // Taking a stair costs a one second spell cooldown, unlike a teleport, which costs none.
    EXPECT_EQ(travel[0]->spellCooldownSeconds, 1.0);
  }
  // On the boss floor's exit tile the city cannot be reached yet.
  const GeneratedFloorData& deepest = g.floors.back().data;
  // On the deepest floor the down position is the exit tile, so this request fails only because
  // the exit link is still held back.
  p.x = static_cast<double>(deepest.downX) * 16;
  p.y = static_cast<double>(deepest.downY) * 16;
  iw.world().syncActorOccupancy("p");
  EXPECT_EQ(rejectionOf(iw.submit(TravelIntent{"p", 100, 0, 0})), "invalid_link");
  // Another creature's death reveals nothing; the boss's does, once.
  EXPECT_FALSE(iw.world().revealExitIfBossKilled(901, g.deepestFloorId()));
  // The kind is right but floor 101 is not the boss floor. Both failed calls must leave the
  // pending exit in place for the real kill that follows.
  EXPECT_FALSE(iw.world().revealExitIfBossKilled(900, 101));
  const auto killed = iw.world().revealExitIfBossKilled(900, g.deepestFloorId());
  ASSERT_TRUE(killed);
  EXPECT_EQ(killed->instanceId, shard->id);
  EXPECT_FALSE(iw.world().revealExitIfBossKilled(900, g.deepestFloorId()));

  // Leaving closes the shard and frees `g` with it: keep what is checked after.
  const std::string shardId = shard->id;
  const std::vector<std::int64_t> floorIds = g.floorIds;
  // The player is still on the exit tile, so the request refused before now goes through, and it
  // lands beside the entry that the instance was opened from.
  events = iw.submit(TravelIntent{"p", 100, 0, 0});
  EXPECT_EQ(p.floorId, 100);
  EXPECT_LE(tileChebyshev(p.tileX(), p.tileY(), InstanceWorld::kEntryX, InstanceWorld::kEntryY), 1);
  const auto completed = eventsOf<InstanceCompletedEvent>(events);
  ASSERT_EQ(completed.size(), 1u);
  EXPECT_EQ(completed[0]->classId, "crypt");
  EXPECT_EQ(completed[0]->actorIds, (std::vector<std::string>{"p"}));
  // Everybody left an entered instance: it closes in the same drain.
  const auto closed = eventsOf<InstanceClosedEvent>(events);
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0]->instanceId, shardId);
  EXPECT_TRUE(iw.world().instanceShards.empty());
  for (const std::int64_t f : floorIds) EXPECT_FALSE(iw.world().authorityHasFloor(f));
}

TEST(InstanceTravelTest, NorthSeaFloorsLinkByTeleportAndLandOnThePad) {
  DungeonClassDef sea = testClass("sea");
  // The theme alone switches the links between floors from stairs to teleports.
  sea.tileTheme = "north_sea";
  InstanceWorld iw({sea});
  HeadlessActor& p = iw.player("p", 100, 99, 97, 500);
  (void)iw.submit(openAt("p", "sea"));
  WorldInstanceShard* shard = iw.world()._focusShard();
  ASSERT_NE(shard, nullptr);
  for (const auto& [floor, links] : shard->stairLinksByFloor) {
    for (const HeadlessStairLink& link : links) EXPECT_EQ(link.kind, "teleport") << floor;
  }
  (void)iw.submit(TravelIntent{"p", -1000, 0, 0});
  const GeneratedFloorData& first = shard->generated.floors[0].data;
  p.x = static_cast<double>(first.downX) * 16;
  p.y = static_cast<double>(first.downY) * 16;
  iw.world().syncActorOccupancy("p");
  const auto events = iw.submit(TravelIntent{"p", -1001, 0, 0});
  const GeneratedFloorData& second = shard->generated.floors[1].data;
  // A teleport puts the player exactly on the pad, where a stair only promises a tile next to it.
  EXPECT_EQ(p.tileX(), *second.upX);
  EXPECT_EQ(p.tileY(), *second.upY);
  ASSERT_EQ(eventsOf<TravelEvent>(events).size(), 1u);
  EXPECT_EQ(eventsOf<TravelEvent>(events)[0]->spellCooldownSeconds, 0.0);
}

TEST(InstanceTravelTest, FullInstanceRefusesNewcomersButNotThoseInside) {
  DungeonClassDef solo = testClass("solo");
  solo.maxCapacity = 1;
  InstanceWorld iw({solo});
  // Both actors list the same party, so b has a right to a's instance and the refusal can only
  // come from the capacity of 1.
  iw.ports.parties["a"] = {"a", "b"};
  iw.ports.parties["b"] = {"a", "b"};
  HeadlessActor& a = iw.player("a", 100, 99, 97, 500);
  (void)iw.submit(openAt("a", "solo"));
  (void)iw.submit(TravelIntent{"a", -1000, 0, 0});
  ASSERT_EQ(a.floorId, -1000);
  HeadlessActor& b = iw.player("b", 100, 99, 97, 500);
  EXPECT_EQ(rejectionOf(iw.submit(TravelIntent{"b", -1000, 0, 0})), "instance_full");
  EXPECT_EQ(b.floorId, 100);
}

TEST(InstanceTravelTest, PlayersWhoSignInOrOutInsideAreCountedAtOnce) {
  InstanceWorld iw;
  iw.ports.parties["a"] = {"a", "b"};
  iw.ports.parties["b"] = {"a", "b"};
  iw.player("a", 100, 99, 97, 500);
  const auto opened = eventsOf<InstanceOpenedEvent>(iw.submit(openAt("a", "cave")));
  ASSERT_EQ(opened.size(), 1u);
  (void)iw.submit(TravelIntent{"a", -1000, 0, 0});
  WorldInstanceShard* shard = iw.shard(opened[0]->instanceId);
  ASSERT_NE(shard, nullptr);
  EXPECT_EQ(shard->state.playersInside, 1);
  // A party member whose save lies inside signs in there.
  iw.t.addActor("b", -1000, 3, 3);
  EXPECT_EQ(shard->state.playersInside, 2);
  iw.world().removeActor("b");
  EXPECT_EQ(shard->state.playersInside, 1);
}

TEST(InstanceCloseTest, OnlyThoseInsideOrTheOpenerClose) {
  InstanceWorld iw;
  HeadlessActor& owner = iw.player("owner", 100, 99, 97, 500);
  const auto opened = eventsOf<InstanceOpenedEvent>(iw.submit(openAt("owner", "cave")));
  ASSERT_EQ(opened.size(), 1u);
  const std::string id = opened[0]->instanceId;
  (void)iw.submit(TravelIntent{"owner", -1000, 0, 0});
  iw.player("stranger", 100, 10, 10);
  auto events = iw.submit(CloseInstanceIntent{"stranger", id});
  ASSERT_EQ(eventsOf<InstanceClosedEvent>(events).size(), 1u);
  // A refused close is still answered with a closed event, but one whose id is empty. The number
  // of events alone does not tell refusal from success, so the id and the shard are checked as
  // well.
  EXPECT_TRUE(eventsOf<InstanceClosedEvent>(events)[0]->instanceId.empty());
  EXPECT_NE(iw.shard(id), nullptr);
  EXPECT_EQ(owner.floorId, -1000);

  // The one inside closes it and is carried home, beside whoever stands there.
  iw.player("home", 101, 101, 107);
  // With no id given, the instance to close is the one the actor is in.
  events = iw.submit(CloseInstanceIntent{"owner", std::nullopt});
  EXPECT_EQ(iw.shard(id), nullptr);
  EXPECT_EQ(owner.floorId, 101);
  // The home actor holds (101, 107), so the owner must be set down on a neighbouring tile and not
  // on top of it.
  EXPECT_FALSE(owner.tileX() == 101 && owner.tileY() == 107);
  EXPECT_LE(tileChebyshev(owner.tileX(), owner.tileY(), 101, 107), 1);
  const auto travel = eventsOf<TravelEvent>(events);
  ASSERT_EQ(travel.size(), 1u);
  EXPECT_EQ(travel[0]->floorId, 101);
  ASSERT_EQ(eventsOf<InstanceClosedEvent>(events).size(), 1u);
  EXPECT_EQ(eventsOf<InstanceClosedEvent>(events)[0]->floorIds, (std::vector<std::int64_t>{-1000, -1001, -1002}));
}

TEST(InstanceCloseTest, AnUnenteredInstanceWaitsAndAnEmptiedOneCloses) {
  InstanceWorld iw;
  HeadlessActor& p = iw.player("p", 100, 99, 97, 500);
  (void)iw.submit(openAt("p", "cave"));
  // Nobody has entered yet, so being empty must not count as being abandoned, however many ticks
  // pass.
  for (int i = 0; i < 5; ++i) (void)iw.sim.tick();
  ASSERT_EQ(iw.world().instanceShards.size(), 1u);
  (void)iw.submit(TravelIntent{"p", -1000, 0, 0});
  // Dead inside: the body counts toward capacity but keeps nothing open.
  p.hp = 0;
  // One tick is enough to close it, and the body is carried to floor 101 like a living player.
  const auto events = iw.sim.tick();
  EXPECT_TRUE(iw.world().instanceShards.empty());
  EXPECT_EQ(p.floorId, 101);
  EXPECT_EQ(eventsOf<InstanceClosedEvent>(events).size(), 1u);
}

TEST(InstanceCloseTest, BossClearedCloseStartsTheCooldownThatRefusesAndExpires) {
  DungeonClassDef crypt = testClass("crypt", 900);
  crypt.completionCooldownSeconds = 2;
  InstanceWorld iw({crypt});
  iw.player("p", 100, InstanceWorld::kEntryX, InstanceWorld::kEntryY);
  (void)iw.submit(openAt("p", "crypt"));
  (void)iw.submit(TravelIntent{"p", -1000, 0, 0});
  // The cooldown belongs to a cleared instance, so the boss kill must be on record before the
  // close. Floor -1002 is the deepest of the three.
  ASSERT_TRUE(iw.world().revealExitIfBossKilled(900, -1002));
  auto events = iw.submit(CloseInstanceIntent{"p", std::nullopt});
  const auto caps = eventsOf<InstanceCapacityChangedEvent>(events);
  ASSERT_FALSE(caps.empty());
  EXPECT_EQ(caps.back()->cooldownRemainingSeconds, 2.0);
  HeadlessActor& p = *iw.world().actorState("p");
  // Closing has moved the player away. It is put back on the entry by hand so that the next
  // refusal is about the cooldown and not about standing in the wrong place.
  p.floorId = 100;
  p.x = InstanceWorld::kEntryX * 16.0;
  p.y = InstanceWorld::kEntryY * 16.0;
  iw.world().syncActorOccupancy("p");
  EXPECT_EQ(rejectionOf(iw.submit(openAt("p", "crypt"))), "instance_cooldown");
  int expiries = 0;
  for (int i = 0; i < 41; ++i) {
    for (const auto& c : eventsOf<InstanceCapacityChangedEvent>(iw.sim.tick())) {
      // Counts the updates that report no time left. Exactly one is expected, so the end of the
      // cooldown is announced once and not on each later tick.
      expiries += c->cooldownRemainingSeconds == 0 ? 1 : 0;
    }
  }
  EXPECT_EQ(expiries, 1);
  EXPECT_EQ(eventsOf<InstanceOpenedEvent>(iw.submit(openAt("p", "crypt"))).size(), 1u);
}

// An opener's un-entered instance that a new one replaces takes its ground
// loot along to the city, as a close does: left behind, a pile would lie on
// floor ids the next instance takes over and turn up inside it.
TEST(InstanceCloseTest, AReplacedUnenteredInstanceSendsItsLootToTheCity) {
  InstanceWorld iw;
  // The gold covers two openings at 500 each. The player never enters the first instance, which is
  // what allows the second to replace it.
  iw.player("p", 100, 99, 97, 5000);
  ASSERT_EQ(eventsOf<InstanceOpenedEvent>(iw.submit(openAt("p", "cave"))).size(), 1u);
  GroundLootSnapshot pile;
  // The key comes from the world's own counter, and the pile is found again by it after the move.
  pile.lootKey = iw.world().nextLootKey();
  pile.floorId = -1000;
  pile.tileX = 12;
  pile.tileY = 12;
  pile.itemClassId = 5;
  pile.count = 1;
  (void)iw.world().placeLoot(pile);

  const auto events = iw.submit(openAt("p", "crypt"));
  ASSERT_EQ(eventsOf<InstanceClosedEvent>(events).size(), 1u);
  const auto relocated = eventsOf<GroundLootRelocatedEvent>(events);
  ASSERT_EQ(relocated.size(), 1u);
  EXPECT_EQ(relocated[0]->lootKey, pile.lootKey);
  const GroundLootSnapshot* moved = iw.world().lootByKey(pile.lootKey);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->floorId, 101);
  // Loot may spread around the city tile when it lands, so any tile within 8 of (101, 107) is
  // accepted.
  EXPECT_LE(tileChebyshev(moved->tileX, moved->tileY, 101, 107), 8);
  // The per-floor lookup must forget the pile too, not just the pile its old floor.
  EXPECT_TRUE(iw.world().lootOnFloor(-1000).empty());
}

// Closing never strands a boss chest: it moves with the ground loot to the
// city's loot tile and is announced again there.
TEST(InstanceCloseTest, BossChestOnAClosingFloorMovesToTheCity) {
  InstanceWorld iw;
  iw.player("p", 100, InstanceWorld::kEntryX, InstanceWorld::kEntryY);
  (void)iw.submit(openAt("p", "crypt"));
  (void)iw.submit(TravelIntent{"p", -1000, 0, 0});
  BossLootChest chest;
  chest.chestKey = iw.world().nextBossChestKey();
  // The chest lies on the deepest floor while the player stays on the first, so it must move even
  // with nobody near it.
  chest.floorId = -1002;
  chest.tileX = 20;
  chest.tileY = 20;
  chest.creatureId = 900;
  chest.expiresAtSeconds = 120;
  chest.informed = {"p"};
  // A copy is stored, so the local chest keeps its key and old values for the lookup after the
  // close.
  iw.world().bossChests.insert_or_assign(chest.chestKey, chest);
  (void)iw.submit(CloseInstanceIntent{"p", std::nullopt});
  const BossLootChest* moved = iw.world().bossChests.get(chest.chestKey);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->floorId, 101);
  // Unlike a loot pile, the chest is expected exactly on the city's loot tile.
  EXPECT_EQ(moved->tileX, 101);
  EXPECT_EQ(moved->tileY, 107);
  EXPECT_TRUE(moved->informed.empty());
}

TEST(InstanceTimerTest, TimedInstanceShowsTheTimeLeftAndClosesAtZero) {
  DungeonClassDef timed = testClass("timed");
  timed.timeoutSeconds = 2;
  InstanceWorld iw({timed});
  HeadlessActor& p = iw.player("p", 100, 99, 97, 500);
  (void)iw.submit(openAt("p", "timed"));
  auto events = iw.submit(TravelIntent{"p", -1000, 0, 0});
  auto timers = eventsOf<DungeonTimerEvent>(events);
  ASSERT_EQ(timers.size(), 1u);
  // Entering shows the timer at once, with the full 2 seconds still on it.
  EXPECT_DOUBLE_EQ(timers[0]->remainingSeconds, 2.0);
  int shown = 0;
  bool closed = false;
  // Stops at the tick that closes the instance. The limit of 45 keeps the test from running
  // forever if the close never comes.
  for (int i = 0; i < 45 && !closed; ++i) {
    events = iw.sim.tick();
    shown += static_cast<int>(eventsOf<DungeonTimerEvent>(events).size());
    closed = !eventsOf<InstanceClosedEvent>(events).empty();
  }
  EXPECT_TRUE(closed);
  EXPECT_EQ(p.floorId, 101);
  // One event at 1 second left, one with 0 as the player leaves.
  EXPECT_EQ(shown, 2);
  EXPECT_FALSE(iw.world().dungeonTimerRemainingForActor("p"));
}

TEST(InstanceLoginTest, ALoginOnAFreedInstanceFloorLandsAtHome) {
  InstanceWorld iw;
  // No instance was ever opened here, so floor -1000 does not exist and the stored position (20,
  // 20) means nothing.
  HeadlessActor& p = iw.player("p", -1000, 20, 20);
  iw.world().applyLoginSpawnIfInstanceGone("p");
  EXPECT_EQ(p.floorId, 101);
  EXPECT_EQ(p.tileX(), 101);
  EXPECT_EQ(p.tileY(), 107);
}

TEST(InstanceLoginTest, ALoginOnAnEntryTheLevelMayNotUseStepsOffItInTheFixedOrder) {
  DungeonClassDef crypt = testClass("crypt", 900);
  crypt.minimumLevel = 10;
  InstanceWorld iw({testClass("cave"), crypt});
  const std::int64_t ex = InstanceWorld::kEntryX, ey = InstanceWorld::kEntryY;
  // Every tile at distance 1 is held; the first offset of distance 2 is (0, +2).
  for (std::int64_t dy = -1; dy <= 1; ++dy) {
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      // The eight names stay distinct because both offsets are part of them, for example w-10 for
      // (-1, 0) and w0-1 for (0, -1).
      if (dx != 0 || dy != 0) iw.player("w" + std::to_string(dx) + std::to_string(dy), 100, ex + dx, ey + dy);
    }
  }
  HeadlessActor& p = iw.player("p", 100, ex, ey);
  iw.world().applyLoginSpawnIfInstanceGone("p");
  EXPECT_EQ(p.floorId, 100);
  EXPECT_EQ(p.tileX(), ex);
  EXPECT_EQ(p.tileY(), ey + 2);
  // The index must agree with the actor's own position: the new tile is held by p and the entry is
  // free again, which the next login relies on.
  EXPECT_EQ(*iw.world().occupancy.occupantAt(100, ex, ey + 2), "p");
  EXPECT_EQ(iw.world().occupancy.occupantAt(100, ex, ey), nullptr);
  // One of the level the entry asks for stays on it.
  HeadlessActor& q = iw.player("q", 100, ex, ey);
  // Exactly the experience for level 10, the lowest that the entry accepts, so the limit itself is
  // tested as allowed.
  q.experience = CharacterProgress::experienceForLevel(10);
  // The result tells whether the actor was moved. False here means that the level check let q
  // stay, and the full login path below must agree.
  EXPECT_FALSE(iw.world()._stepOffLockedTeleport(q));
  iw.world().applyLoginSpawnIfInstanceGone("q");
  EXPECT_EQ(q.tileX(), ex);
  EXPECT_EQ(q.tileY(), ey);
}

}  // namespace
}  // namespace quill::sim::testing
