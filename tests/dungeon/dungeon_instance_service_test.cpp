// The client's copy of its instances: the same floors as the world's, the
// boss fight's stairs, capacity labels and cooldowns, and the lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <tuple>

#include "imports/dungeon_floors.h"
#include "instance_fixture.h"
#include "sim/core/clock.h"
#include "sim/map/instance_maps.h"
#include "sim/world/dungeon_instance_service.h"

namespace quill::sim::testing {
namespace {

// A class with boss 901 whose floors link by teleport pads, unlike the two other bound classes.
DungeonClassDef seaClass() {
  DungeonClassDef d = testClass("sea", 901);
  d.tileTheme = "north_sea";
  return d;
}

// Binds the shared class registry for the length of one test and empties it again on destruction,
// so one test's classes do not leak into the next. The clock is declared before the service
// because the service is built from it and has to be destroyed first.
struct Service {
  ManualClock clock{timestampFromMillis(1'000'000)};
  DungeonInstanceService service{clock};
  Service() { DungeonClasses::bind({testClass("cave"), testClass("crypt", 900), seaClass()}); }
  ~Service() { DungeonClasses::bind({}); }
  const DungeonInstance& open(const std::string& classId, std::int64_t seed = 7, std::int64_t levels = 3,
                              std::optional<std::string> id = std::nullopt) {
    // The exit leads back to floor 100 at (99, 97). The returned reference points into the
    // service's own registry, so it must not be used once that instance is closed or replaced.
    return service.open(classId, 100, 99, 97, levels, {.seed = seed, .instanceId = std::move(id)});
  }
};

// Matches cell and kind together, and returns null when no link fits. The pointer refers into the
// floor's stair list, so it is good only until that list changes.
const HeadlessStairLink* stairAt(const DungeonInstanceFloor& f, std::int64_t x, std::int64_t y,
                                 const std::string& kind) {
  for (const HeadlessStairLink& s : f.stairs) {
    if (s.x == x && s.y == y && s.kind == kind) return &s;
  }
  return nullptr;
}

TEST(DungeonInstanceService, OpeningNamesTheInstanceAndItsPathsFromClassAndSeed) {
  Service s;
  const DungeonInstance& i = s.open("cave");
  EXPECT_EQ(i.instanceId, "inst_cave_7");
  ASSERT_EQ(i.floorCount, 3);
  // Generated floors get negative ids that count downwards, which keeps them apart from the
  // positive city floors.
  EXPECT_EQ(i.floorIds, (std::vector<std::int64_t>{-1000, -1001, -1002}));
  const char* names[] = {"One", "Two", "Three"};
  for (std::int64_t n = 0; n < 3; ++n) {
    const DungeonInstanceFloor& f = i.floors[static_cast<std::size_t>(n)];
    EXPECT_EQ(f.mapPath, "proc://inst_cave_7/floor/" + std::to_string(n) + ".json");
    EXPECT_EQ(f.zonePath, "proc://inst_cave_7/zones/" + std::to_string(n) + ".json");
    EXPECT_EQ(f.name, names[n]);
  }
  EXPECT_EQ(i.startX(), i.floors.front().data.startX);
  EXPECT_EQ(i.deepestFloorId(), -1002);
  EXPECT_EQ(i.playersInside, 0);
  EXPECT_EQ(i.maxCapacity, 3);
  EXPECT_EQ(i.returnFloorId, 100);
  // Compares addresses: the active instance is the registered object itself, not a copy.
  EXPECT_EQ(s.service.activeInstance(), &i);
  // A given id and floor block are used as given.
  const DungeonInstance& named =
      s.service.open("cave", 100, 99, 97, 2, {.seed = 8, .instanceId = "run", .floorIds = {-1032, -1033}});
  EXPECT_EQ(named.instanceId, "run");
  EXPECT_EQ(named.floorIds, (std::vector<std::int64_t>{-1032, -1033}));
  // A block of the wrong length is refused and registers nothing.
  EXPECT_THROW((void)s.service.open("cave", 100, 99, 97, 3, {.seed = 9, .floorIds = {-1048}}), std::invalid_argument);
  EXPECT_EQ(s.service.byId().size(), 2u);
  // The refused call must leave the earlier active instance in place as well as the registry.
  EXPECT_EQ(s.service.activeInstance()->instanceId, "run");
}

TEST(DungeonInstanceService, AnUnknownClassIsAnArgumentErrorAndNothingIsRegistered) {
  Service s;
  const std::int64_t before = s.service.instanceGeneration();
  try {
    (void)s.open("nope");
    FAIL() << "opened an unknown class";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Unknown dungeon class: nope");
  }
  EXPECT_TRUE(s.service.byId().empty());
  EXPECT_EQ(s.service.activeInstance(), nullptr);
  // A failed open must not raise the generation either, or a reader that watches it would refresh
  // for nothing.
  EXPECT_EQ(s.service.instanceGeneration(), before);
}

// The point of the service: a client drawing from the world's class and
// seed holds the world's floors and stairs.
TEST(DungeonInstanceService, TheClientDrawsTheFloorsAndStairsTheWorldDrew) {
  InstanceWorld iw;
  iw.player("p", 100, InstanceWorld::kEntryX, InstanceWorld::kEntryY, 0);
  // Runs the world's own opening path; the event it sends out is the sole input to the client's
  // service below.
  const auto opened = eventsOf<InstanceOpenedEvent>(
      iw.submit(OpenInstanceIntent{"p", "crypt", 0, 100, InstanceWorld::kEntryX, InstanceWorld::kEntryY, 3, 0}));
  ASSERT_EQ(opened.size(), 1u);
  const WorldInstanceShard& shard = *iw.shard(opened[0]->instanceId);

  ManualClock clock;
  DungeonInstanceService service(clock);
  // Class, seed and level count fix the layout, while the floor ids and the city position are
  // needed for the stair links to come out equal.
  const DungeonInstance& mine = service.open(
      opened[0]->classId, opened[0]->cityFloorId, opened[0]->cityX, opened[0]->cityY, opened[0]->levelCount,
      {.seed = opened[0]->seed, .instanceId = opened[0]->instanceId, .floorIds = opened[0]->floorIds});
  // Asserted before the loop, because the loop indexes the world's floors by the client's count.
  ASSERT_EQ(mine.floors.size(), shard.generated.floors.size());
  for (std::size_t n = 0; n < mine.floors.size(); ++n) {
    // Equal hashes cover the generated floor, while the links are compared separately because they
    // depend on floor ids and on where the exit leads.
    EXPECT_EQ(mine.floors[n].data.contentHash(), shard.generated.floors[n].data.contentHash()) << n;
    const std::vector<HeadlessStairLink>* links = shard.linksOn(mine.floorIds[n]);
    ASSERT_NE(links, nullptr);
    EXPECT_EQ(mine.floors[n].stairs, *links) << n;
  }
  // The crypt has a boss, so both sides must be holding back the same exit.
  EXPECT_EQ(mine.pendingExitPortal, shard.pendingExitLink);
}

TEST(DungeonInstanceService, ReopeningAnIdReplacesTheOldCopy) {
  Service s;
  // Copied by value, because reopening the id replaces the instance these ids belong to.
  const std::vector<std::int64_t> first = s.open("cave", 7, 3, "run").floorIds;
  const std::uint64_t oldHash = s.service.byInstanceId("run")->floors.front().data.contentHash();
  const DungeonInstance& again = s.open("cave", 8, 2, "run");
  EXPECT_EQ(s.service.byId().size(), 1u);
  EXPECT_EQ(again.seed, 8);
  EXPECT_EQ(again.floorCount, 2);
  // The old block was freed before the new one was taken.
  EXPECT_EQ(again.floorIds.front(), first.front());
  EXPECT_NE(again.floors.front().data.contentHash(), oldHash);
  // The new copy has two floors in the reused block, so the old third id, -1002, must no longer
  // resolve to anything.
  EXPECT_EQ(s.service.floorDefinition(first.back()), nullptr);
}

TEST(DungeonInstanceService, AClassWithoutABossHasItsExitAtOnce) {
  Service s;
  const DungeonInstance& i = s.open("cave");
  EXPECT_TRUE(i.exitRevealed);
  EXPECT_FALSE(i.pendingExitPortal.has_value());
  const DungeonInstanceFloor& deepest = i.floors.back();
  // The exit stands on the down position of the deepest floor, where the generator draws no stair.
  const HeadlessStairLink* exit = stairAt(deepest, deepest.data.downX, deepest.data.downY, "teleport");
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ(exit->dir, "up");
  EXPECT_EQ((std::tuple{exit->toFloor, exit->toX, exit->toY}), (std::tuple{100, 99, 97}));
  // With no boss there is no fight to begin, and with the exit already open there is nothing to
  // reveal; both calls report that by returning false.
  EXPECT_FALSE(s.service.beginBossFight());
  EXPECT_FALSE(s.service.revealExitPortal());
}

TEST(DungeonInstanceService, TheBossFightTakesTheWayUpAndTheKillOpensTheExit) {
  Service s;
  const DungeonInstance& i = s.open("crypt");
  EXPECT_FALSE(i.exitRevealed);
  ASSERT_TRUE(i.pendingExitPortal.has_value());
  const DungeonInstanceFloor& deepest = i.floors.back();
  // The exit is held in pendingExitPortal and is not among the floor's links until it is revealed.
  EXPECT_EQ(stairAt(deepest, deepest.data.downX, deepest.data.downY, "teleport"), nullptr);
  ASSERT_TRUE(deepest.data.upX.has_value());
  // The up position is kept to one side, since the checks look at the same cell before the fight,
  // during it and after the kill.
  const std::int64_t ux = *deepest.data.upX, uy = *deepest.data.upY;
  ASSERT_NE(stairAt(deepest, ux, uy, "stair"), nullptr);

  ASSERT_TRUE(s.service.beginBossFight());
  EXPECT_TRUE(i.bossFightStarted);
  EXPECT_EQ(stairAt(deepest, ux, uy, "stair"), nullptr);
  // The link and the drawn stair have to go together; a stair left in the items layer would show a
  // way up that no longer works.
  EXPECT_EQ(deepest.data.items.at(ux, uy), 0);
  EXPECT_FALSE(s.service.beginBossFight()) << "a fight starts once";

  // Creature 12 is not the class's boss, which is 900, so its death leaves the exit closed.
  EXPECT_FALSE(s.service.tryRevealExitOnBossKill(12)) << "not the boss";
  EXPECT_FALSE(i.exitRevealed);
  ASSERT_TRUE(s.service.tryRevealExitOnBossKill(900));
  EXPECT_TRUE(i.exitRevealed);
  // The removed stair is forgotten once it has been put back, so it cannot be restored a second
  // time.
  EXPECT_FALSE(i.removedBossStair.has_value());
  EXPECT_NE(stairAt(deepest, ux, uy, "stair"), nullptr);
  // The kill undoes both halves of the removal, the link and the item, besides adding the exit.
  EXPECT_EQ(deepest.data.items.at(ux, uy), DungeonInstanceService::kStairUpGid);
  EXPECT_NE(stairAt(deepest, deepest.data.downX, deepest.data.downY, "teleport"), nullptr);
  // Counted after the reveal so that a repeated call that appended a second exit would show up.
  const std::size_t stairs = deepest.stairs.size();
  EXPECT_FALSE(s.service.revealExitPortal()) << "a second reveal adds nothing";
  EXPECT_EQ(deepest.stairs.size(), stairs);
  EXPECT_FALSE(s.service.tryRevealExitOnBossKill(900));
}

TEST(DungeonInstanceService, NorthSeaFloorsLinkByPadsAndTheRestoredStairDrawsNone) {
  Service s;
  const DungeonInstance& i = s.open("sea");
  for (const DungeonInstanceFloor& f : i.floors) {
    for (const HeadlessStairLink& link : f.stairs) EXPECT_EQ(link.kind, "teleport") << f.floorId;
  }
  // Pads carry no up-stair of kind "stair": there is no way up to take.
  EXPECT_FALSE(s.service.beginBossFight());
  // The reveal does not depend on a fight having begun: the refusal above leaves the exit closed,
  // and the boss's death still opens it.
  ASSERT_TRUE(s.service.tryRevealExitOnBossKill(901));
  EXPECT_TRUE(i.exitRevealed);
}

TEST(DungeonInstanceService, CapacityRecordsAndCooldowns) {
  Service s;
  EXPECT_EQ(s.service.capacityRecord("cave"), nullptr);
  // The order is capacity and then players inside, so 9 players in a place for 4 are recorded as
  // 4.
  s.service.updateCapacity("cave", 4, 9);
  ASSERT_NE(s.service.capacityRecord("cave"), nullptr);
  EXPECT_EQ(s.service.capacityRecord("cave")->playersInside, 4) << "never more inside than fit";
  EXPECT_EQ(s.service.capacityRecord("cave")->maxCapacity, 4);
  s.service.updateCapacity("cave", 4, -2);
  // The lower end is held too: -2 is stored as 0.
  EXPECT_EQ(s.service.capacityRecord("cave")->playersInside, 0);
  s.service.updateCapacity("cave", 5, 1, 61);
  EXPECT_DOUBLE_EQ(s.service.cooldownRemainingFor("cave"), 61);
  s.clock.advanceMillis(1500);
  // The cooldown is given in seconds and read against the clock, not counted down by updates: 61
  // less 1.5 leaves 59.5.
  EXPECT_DOUBLE_EQ(s.service.cooldownRemainingFor("cave"), 59.5);
  s.clock.advanceMillis(120000);
  EXPECT_DOUBLE_EQ(s.service.cooldownRemainingFor("cave"), 0) << "never below nothing";
  // A class without a record reads as having no cooldown.
  EXPECT_DOUBLE_EQ(s.service.cooldownRemainingFor("crypt"), 0);
  s.service.updateCapacity("cave", 5, 1, -3);
  EXPECT_DOUBLE_EQ(s.service.cooldownRemainingFor("cave"), 0) << "a negative cooldown is none";
  // The refused cooldown does not discard the rest of the update; the player count is still taken.
  EXPECT_EQ(s.service.capacityRecord("cave")->playersInside, 1);
}

TEST(DungeonInstanceService, OpeningZeroesTheCooldownAndClosingKeepsItRunning) {
  Service s;
  (void)s.open("crypt", 7);
  (void)s.open("cave", 8);
  // Set after opening, because opening resets the cooldown. The crypt gets 100 seconds, while the
  // cave is given none.
  s.service.updateCapacity("crypt", 3, 2, 100);
  s.service.updateCapacity("cave", 3, 2);
  // The cave was opened last and is active, and an update by class also reaches the open
  // instance's own count.
  EXPECT_EQ(s.service.activeInstance()->playersInside, 2);
  s.clock.advanceMillis(10000);
  // Closing the active instance makes the other one active.
  s.service.closeInstance("inst_cave_8");
  ASSERT_NE(s.service.activeInstance(), nullptr);
  EXPECT_EQ(s.service.activeInstance()->instanceId, "inst_crypt_7");
  ASSERT_NE(s.service.capacityRecord("cave"), nullptr);
  // The record outlives the instance: the count drops to 0 while the capacity of 3 is kept.
  EXPECT_EQ(s.service.capacityRecord("cave")->playersInside, 0) << "closing empties the instance";
  EXPECT_EQ(s.service.capacityRecord("cave")->maxCapacity, 3);
  s.service.closeInstance("inst_crypt_7");
  EXPECT_EQ(s.service.activeInstance(), nullptr);
  EXPECT_EQ(s.service.capacityRecord("crypt")->playersInside, 0);
  // The 10 seconds that passed before closing still count, so 100 becomes 90, and closing neither
  // clears nor restarts the wait.
  EXPECT_DOUBLE_EQ(s.service.cooldownRemainingFor("crypt"), 90);
  s.service.closeInstance("inst_crypt_7");  // closed twice: nothing
  // Named by its own id, which goes with it.
  const DungeonInstance& own = s.open("cave", 11);
  s.service.closeInstance(own.instanceId);
  EXPECT_EQ(s.service.byInstanceId("inst_cave_11"), nullptr);
  EXPECT_EQ(s.service.activeInstance(), nullptr);
  (void)s.open("crypt", 9);
  // The 90 seconds left over are dropped by the new opening, not carried into it.
  EXPECT_DOUBLE_EQ(s.service.cooldownRemainingFor("crypt"), 0);
}

TEST(DungeonInstanceService, LookupsByIdSeedFloorAndLand) {
  Service s;
  const DungeonInstance& crypt = s.open("crypt", 7, 3, "named");
  // Copied so that the ids can still be used whatever the next opening does to the registry.
  const std::vector<std::int64_t> cryptFloors = crypt.floorIds;
  (void)s.service.open("cave", 200, 100, 100, 2, {.seed = 3});
  EXPECT_EQ(s.service.byInstanceId(std::nullopt), nullptr);
  EXPECT_EQ(s.service.byInstanceId(""), nullptr);
  EXPECT_EQ(s.service.byInstanceId("named")->seed, 7);
  // The instance has a name of its own that cannot be derived from class and seed, so this match
  // has to compare those two fields.
  EXPECT_EQ(s.service.matching("crypt", std::nullopt, 7)->instanceId, "named") << "by class and seed";
  // A known id is enough by itself, even with a class and seed that fit nothing.
  EXPECT_EQ(s.service.matching("x", "inst_cave_3", 0)->instanceId, "inst_cave_3") << "by id";
  EXPECT_EQ(s.service.matching("cave", std::nullopt, 3)->instanceId, "inst_cave_3") << "by derived id";
  // Seed 7 is in use, but by the crypt; class and seed must both agree.
  EXPECT_EQ(s.service.matching("cave", std::nullopt, 7), nullptr);
  EXPECT_EQ(s.service.instanceOwningFloor(cryptFloors[1])->instanceId, "named");
  EXPECT_TRUE(s.service.ownsFloor(cryptFloors[2]));
  // Floor 100 is where the crypt's exit leads, which does not make it one of the instance's
  // floors.
  EXPECT_FALSE(s.service.ownsFloor(100));
  EXPECT_EQ(s.service.floorDefinition(cryptFloors[1])->name, "Two");
  // A generated floor belongs to the land its exit leads to.
  const std::int64_t caveFloor = s.service.byInstanceId("inst_cave_3")->floorIds.front();
  ASSERT_NE(s.service.landForFloor(caveFloor), nullptr);
  // The cave returns to floor 200 and the crypt to floor 100, so the two generated floors resolve
  // to different lands.
  EXPECT_EQ(s.service.landForFloor(caveFloor)->id, "kemet");
  EXPECT_EQ(s.service.landForFloor(cryptFloors[0])->id, "mainland");
  // A negative id that belongs to no open instance has no land, so the id alone is not enough to
  // find one.
  EXPECT_EQ(s.service.landForFloor(-1900), nullptr);
  // A fresh block shares no id with either instance.
  for (const std::int64_t f : s.service.nextExclusiveFloorIds(3)) EXPECT_FALSE(s.service.ownsFloor(f)) << f;
}

TEST(DungeonInstanceService, InstancesAreBoundedAndTheActiveOneStays) {
  Service s;
  (void)s.open("cave", 1);
  // With the first one this makes 20 openings, with distinct seeds and so distinct ids; none of
  // them replaces another, and the limit alone has to bring the number down.
  for (std::int64_t seed = 2; seed <= 20; ++seed) (void)s.service.open("cave", 100, 99, 97, 2, {.seed = seed});
  EXPECT_EQ(s.service.byId().size(), DungeonInstanceService::kMaxInstances);
  // Eviction must spare the instance just opened, since the caller still holds a reference to it.
  EXPECT_EQ(s.service.activeInstance()->seed, 20);
  EXPECT_EQ(s.service.byInstanceId("inst_cave_1"), nullptr) << "the oldest went first";
}

TEST(DungeonInstanceService, EveryChangeRaisesTheGeneration) {
  Service s;
  std::int64_t last = s.service.instanceGeneration();
  // Moves its mark forward on each call, so one call covers just what happened since the one
  // before. It has to run once after every step, or a later step would be credited with an earlier
  // rise.
  const auto changed = [&] {
    const std::int64_t now = s.service.instanceGeneration();
    const bool up = now > last;
    last = now;
    return up;
  };
  (void)s.open("crypt");
  EXPECT_TRUE(changed());
  s.service.updateCapacity("crypt", 3, 1);
  EXPECT_TRUE(changed());
  ASSERT_TRUE(s.service.beginBossFight());
  EXPECT_TRUE(changed());
  EXPECT_FALSE(s.service.beginBossFight());
  // A refused call changes nothing and must leave the number alone; the other steps here must
  // raise it.
  EXPECT_FALSE(changed());
  ASSERT_TRUE(s.service.revealExitPortal());
  EXPECT_TRUE(changed());
  s.service.closeInstance("inst_crypt_7");
  EXPECT_TRUE(changed());
}

TEST(DungeonInstanceService, ALivingOccupantHoldsTheEntrance) {
  // Floors -1000 and -1001 make up the instance; -1002 and 100 in the table below lie outside it.
  const std::vector<std::int64_t> floors{-1000, -1001};
  struct Case {
    std::int64_t localFloor;
    bool localAlive;
    std::vector<InstancePeer> peers;
    bool expected;
  };
  // The local player counts when alive and on one of the floors, and a peer when its second number
  // is above 0 and its floor is in the list. The last row shows that a living peer is enough even
  // when the local player is dead.
  const Case cases[] = {
      {-1000, true, {}, true},
      {-1000, false, {}, false},
      {100, true, {}, false},
      {100, true, {{-1001, 5}}, true},
      {100, true, {{-1001, 0}}, false},
      {100, true, {{-1002, 5}, {100, 5}}, false},
      {-1001, false, {{-1000, 1}}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(instanceHasLivingOccupant(floors, c.localFloor, c.localAlive, c.peers), c.expected)
        << c.localFloor << " alive " << c.localAlive << " peers " << c.peers.size();
  }
}

TEST(DungeonInstanceService, ASecondInstanceTakesTheCityPadFromTheFirst) {
  Service s;
  const DungeonInstance& first = s.open("cave", 7);
  // The pad stands on city floor 100 at (99, 97) and leads to the start of the instance's first
  // floor.
  s.service.setCityEntryPortal(100, first.instanceId, first.floorIds.front(), first.startX(), first.startY(), 99, 97);
  ASSERT_EQ(s.service.entryPortalsOn(100).size(), 1U);
  EXPECT_EQ(s.service.entryPortalsOn(100).front().opensInstance, std::optional<std::string>("inst_cave_7"));
  EXPECT_TRUE(s.service.entryPortalsOn(101).empty());

  // Reopening the same instance keeps its pad; another instance clears it.
  (void)s.open("cave", 7);
  EXPECT_EQ(s.service.entryPortalsOn(100).size(), 1U);
  (void)s.open("crypt", 8);
  // Opening a different instance clears the pad at once, without waiting for the new one to set
  // its own.
  EXPECT_TRUE(s.service.entryPortalsOn(100).empty());
  EXPECT_NE(s.service.byInstanceId("inst_cave_7"), nullptr) << "the other instance stays registered";
}

TEST(DungeonInstanceService, ClearingThePadLeavesThePacksCityStairsAlone) {
  Service s;
  // The floor registry is shared by the whole process, so it is reset before the test and again at
  // the end.
  DungeonFloors::reset();
  DungeonFloor city;
  city.id = DungeonFloors::cityFloorId();
  // This stair looks much like an instance's own pad: a teleport for class cave to -1000, the
  // first id a fresh service hands out. Clearing pads by kind or target across the shared registry
  // would take it away as well.
  city.stairs.push_back(DungeonStair{4, 5, "down", -1000, 1, 1, "teleport", "cave", std::nullopt});
  DungeonFloors::registerFloor(city);
  const DungeonInstance& first = s.open("cave", 7);
  // Puts the service's pad on the same city floor as the registered stair, so that opening the
  // crypt has something to clear there.
  s.service.setCityEntryPortal(city.id, first.instanceId, first.floorIds.front(), 1, 1, 99, 97);
  (void)s.open("crypt", 8);
  ASSERT_NE(DungeonFloors::byId(city.id), nullptr);
  // One stair remains, which also shows that the service's pad was not written into the shared
  // floor.
  EXPECT_EQ(DungeonFloors::byId(city.id)->stairs.size(), 1U) << "the registry the solo world reads is not the client's";
  DungeonFloors::reset();
}

}  // namespace
}  // namespace quill::sim::testing
