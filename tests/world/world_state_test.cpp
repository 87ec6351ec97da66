/*
 * Runs the headless world through small drawn floors and checks its registries, walk rules, tile
 * claims, doors, signs, overlays, interest scope, weather, day clock and event applier. Tests that
 * need a world build their own, so ids, claims and door states start fresh. They act through a
 * world method, an intent or an event, then compare the returned events with the state left
 * behind. Actors are placed by tile, while monsters and poses use world units, 16 to a tile.
 * Fields written directly, such as hp or x, leave the occupancy table as it was until a sync or
 * reconcile call.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_forge.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_market.h"
#include "sim/protocol/messages_progression.h"
#include "sim/protocol/messages_quest.h"
#include "sim/protocol/messages_status.h"
#include "sim/world/headless_event_applier.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {
namespace {

// Ten tiles wide and six high. The closed door is at (5,3) between walls at (4,3) and (6,3), so
// its approach tiles are (5,2) and (5,4). Door and sign tests depend on these coordinates.
const std::vector<std::string> kRoom = {
    "##########",  //
    "#........#",  //
    "#........#",  //
    "#...#D#..#",  //
    "#........#",  //
    "##########",
};

TEST(WorldState, EntityIdsCountFromOneThousandAndOnlyRise) {
  TestWorld t;
  EXPECT_EQ(t.world->reserveEntityId(), 1000);
  EXPECT_EQ(t.world->reserveEntityId(), 1001);
  EXPECT_EQ(t.world->reserveEntityId(), 1002);
  TestWorld u;
  u.world->reserveEntityIdsThrough(5000);
  // Reserving through an id lower than one already passed changes nothing: after 5000 the call
  // with 10 is ignored and the next id is 5001.
  u.world->reserveEntityIdsThrough(10);
  EXPECT_EQ(u.world->reserveEntityId(), 5001);
}

TEST(WorldState, PendingQueuesHandOutTheirEventsOnceInOrder) {
  TestWorld t;
  EXPECT_TRUE(t.world->takePendingDeathEvents().empty());
  t.world->pendingDeathEvents.emplace_back(DeathMarkerEvent{"a", {}});
  t.world->pendingDeathEvents.emplace_back(DeathMarkerEvent{"b", {}});
  // Taking empties the queue as it returns it, so an event is not delivered twice.
  const auto taken = t.world->takePendingDeathEvents();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].as<DeathMarkerEvent>()->actorId, "a");
  EXPECT_EQ(taken[1].as<DeathMarkerEvent>()->actorId, "b");
  EXPECT_TRUE(t.world->takePendingDeathEvents().empty());
}

TEST(WorldState, TheRegistryReplacesByIdAndSkipsWhatIsNotThere) {
  TestWorld t;
  t.addFloor(1, kRoom);
  t.addActor("p", 1, 1, 1);
  // The second "p" replaces the first, and the old claim on (1,1) must go with it, or the tile
  // would stay held by nobody.
  t.addActor("p", 1, 2, 1);
  EXPECT_EQ(t.world->actors.size(), 1u);
  EXPECT_EQ(t.world->occupancy.occupantAt(1, 1, 1), nullptr);
  // An actor that is not ready stays registered but is left out of the floor listing.
  t.addActor("q", 1, 3, 1).ready = false;
  const auto onFloor = t.world->actorsOnFloor(1);
  ASSERT_EQ(onFloor.size(), 1u);
  EXPECT_EQ(onFloor[0].actorId, "p");
  // An unknown id gets neutral values instead of an error: multiplier 1, level 1, no gold.
  EXPECT_EQ(t.world->expMultiplier("nobody"), 1);
  EXPECT_EQ(t.world->level("nobody"), 1);
  EXPECT_EQ(t.world->gold("nobody"), 0);
  // Removing an unknown id does nothing; removing a known one also releases its tile.
  t.world->removeActor("nobody");
  t.world->removeActor("p");
  EXPECT_EQ(t.world->occupancy.positionOf("p"), nullptr);
}

TEST(WorldState, DeadMonstersStayRegisteredButAreNotOnTheFloor) {
  TestWorld t;
  t.addFloor(1, kRoom);
  // No entity id is given, so the world reserves the next one, 1000. Position (32,16) divided by
  // 16 is tile (2,1), and the claim is filed under "monster:" plus the id.
  HeadlessMonsterSnapshot& m = t.world->spawnMonster(HeadlessMonsterSnapshot{.floorId = 1, .x = 32, .y = 16});
  EXPECT_EQ(m.entityId, 1000);
  EXPECT_EQ(*t.world->occupancy.occupantAt(1, 2, 1), "monster:1000");
  m.alive = false;
  EXPECT_TRUE(t.world->monstersOnFloor(1).empty());
  EXPECT_NE(t.world->monster(1000), nullptr);
  // The id of a dead monster is still taken, because the record remains; spawning on it throws
  // rather than overwriting.
  EXPECT_THROW(t.world->spawnMonster(HeadlessMonsterSnapshot{.entityId = 1000}), std::logic_error);
}

TEST(WorldState, RatesCombineWithBonusPercents) {
  TestWorld t;
  t.world->xpBonusPercent = 30;
  t.world->setWorldRates(WorldRates{.xpRate = 2.0, .dropRate = 0.05});
  // The rate and the bonus multiply: 2.0 times 1.30 is 2.6, which is 160 percent above normal.
  EXPECT_EQ(t.world->experienceRatePercent(), 160);
  // A rate of 0.05 is first raised to the floor of 0.1, which gives -90 and not -95.
  EXPECT_EQ(t.world->dropRatePercent(), -90);
  // The upper limit is 10, so a rate of 25 yields 900 percent and not 2400. A rate that is not a
  // number counts as 1.
  EXPECT_EQ(WorldRateRules::combinedPercent(0, 25), 900);
  EXPECT_EQ(WorldRateRules::combinedPercent(0, 1.5), 50);
  EXPECT_EQ(WorldRates::clampRate(std::nan("")), 1.0);
}

TEST(HeadlessActor, ANewRecordStartsWithItsDefaults) {
  const HeadlessActor a("p", 100, 0, 0);
  EXPECT_EQ(a.name, "Adventurer");
  EXPECT_EQ(a.gold, 0);
  EXPECT_EQ(a.hp, 100);
  EXPECT_EQ(a.maxHp, 100);
  EXPECT_EQ(a.mana, 50);
  EXPECT_EQ(a.maxMana, 50);
  EXPECT_TRUE(a.ready);
  EXPECT_EQ(a.discoveredTeleportStoneIds, std::vector<std::string>{"stone_101_101_107"});
  const HeadlessActor five("q", 100, 0, 0, HeadlessActorArgs{.experience = 260});
  // 260 experience is level 5, and the four levels above the first lift starting mana from 50 to
  // 90.
  EXPECT_EQ(five.level(), 5);
  EXPECT_EQ(five.mana, 90);
}

TEST(HeadlessActor, TheBagSizeFollowsTheBoughtTiersAndTheArtTheForgedLook) {
  HeadlessActor a("p", 100, 0, 0);
  EXPECT_EQ(a.inventorySize(), 25);
  // The bag size is read from story flags, so setting the flag is enough to change it; no separate
  // size is updated here.
  a.storyFlags.insert_or_assign("backpack.slots.35", true);
  EXPECT_EQ(a.inventorySize(), 35);
  HeadlessInventoryEntry sword;
  sword.itemClassId = 2001;
  EXPECT_EQ(sword.artClassId(), 2001);
  sword.craft = CraftedItemData{};
  // A look of 0 means no forged look, so the art falls back to the item class even though craft
  // data is present.
  sword.craft->look = 0;
  EXPECT_EQ(sword.artClassId(), 2001);
  sword.craft->look = 2417;
  EXPECT_EQ(sword.artClassId(), 2417);
}

TEST(HeadlessActor, TheLevelCurveRoundTripsAtEveryBoundary) {
  // The pairs sit on both sides of a threshold: 19 is the last experience of level 1 and 20 the
  // first of level 2.
  const std::pair<std::int64_t, std::int64_t> table[] = {{0, 1},  {19, 1},    {20, 2},     {59, 2},
                                                         {60, 3}, {2160, 10}, {18335, 20}, {300860, 50}};
  for (const auto& [xp, level] : table) EXPECT_EQ(characterLevelFromExperience(xp), level) << xp;
  for (std::int64_t level : {2, 3, 77, 999, 10000}) {
    EXPECT_EQ(characterLevelFromExperience(characterExperienceForLevel(level)), level);
    // One point below the threshold must still be the level before, which catches rounding errors
    // in the inverse of the curve.
    EXPECT_EQ(characterLevelFromExperience(characterExperienceForLevel(level) - 1), level - 1);
  }
  // The level is capped at 10000, and the largest 64-bit value must reach that cap without
  // overflowing on the way.
  EXPECT_EQ(characterLevelFromExperience(std::numeric_limits<std::int64_t>::max()), 10000);
}

TEST(HeadlessActor, AStoryFlagIsSetOnlyByTheBooleanTrue) {
  HeadlessActor a("p", 100, 0, 0);
  // Flag values can hold several types. The text "true" is stored but does not count as set.
  a.storyFlags.insert_or_assign("x", std::string("true"));
  a.storyFlags.insert_or_assign("y", true);
  EXPECT_FALSE(a.storyFlag("x"));
  EXPECT_TRUE(a.storyFlag("y"));
}

TEST(WorldState, ExperienceGrantsIgnoreNothingAndNeverLowerALevel) {
  TestWorld t;
  t.addFloor(1, kRoom);
  HeadlessActor& a = t.addActor("p", 1, 1, 1, HeadlessActorArgs{.experience = 260});
  EXPECT_TRUE(t.world->grantExperience("p", 5, 0).empty());
  // A negative grant returns no events and reports the present level, 5, rather than taking levels
  // away.
  const auto [none, level] = t.world->adminGrantLevels("p", -3);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(level, 5);
  const auto [events, raised] = t.world->adminGrantLevels("p", 2);
  EXPECT_EQ(raised, 7);
  // The grant lands exactly on the threshold of level 7, dropping any progress the actor had
  // beyond a level boundary.
  EXPECT_EQ(a.experience, characterExperienceForLevel(7));
  // Past level 3 a character without a class earns one with the grant.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0].is<ExperienceGrantedEvent>());
  ASSERT_TRUE(events[1].is<HunterClassAssignedEvent>());
  EXPECT_EQ(events[1].as<HunterClassAssignedEvent>()->hunterClassId, a.hunterClassId.value_or(""));
  EXPECT_TRUE(t.world->grantExperience("p", 1, 1).size() == 1 || a.hunterClassId != "brawler");
}

// ---------------------------------------------------------------------------
// Walkability and occupancy.

class Walkability : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stair is at (2,2) and the open second-pair door at (4,2). The ordinary open door at
    // (3,4) is the one gap between the upper room and the row below it.
    t.addFloor(1, {"#######", "#.....#", "#.S.o.#", "#.....#", "###O###", "#.....#", "#######"});
  }
  // The test framework builds a new fixture for each test, so actors and claims do not carry over.
  TestWorld t;
};

TEST_F(Walkability, SecondPairDoorsAdmitOnlyPresentPlayers) {
  t.addActor("p", 1, 1, 1);
  // The query must name an actor the world knows. "ghost" is not registered and the bare query
  // names nobody, so both are refused at the same open door.
  EXPECT_TRUE(t.world->canWalkTile(1, 4, 2, WalkQuery{.exceptActorId = "p"}));
  EXPECT_FALSE(t.world->canWalkTile(1, 4, 2, WalkQuery{.exceptActorId = "ghost"}));
  EXPECT_FALSE(t.world->canWalkTile(1, 4, 2));
  // An ordinary open door needs no named player, yet monsters and NPCs may not stand in it.
  EXPECT_TRUE(t.world->canWalkTile(1, 3, 4));
  EXPECT_FALSE(t.world->canMonsterWalkTile(1, 3, 4));
  EXPECT_FALSE(t.world->canNpcWalkTile(1, 3, 4, "n"));
}

TEST_F(Walkability, StairsAreForPlayersAndPathsMayEndInAnOpenDoorway) {
  EXPECT_TRUE(t.world->canWalkTile(1, 2, 2));
  EXPECT_FALSE(t.world->canMonsterWalkTile(1, 2, 2));
  // The last two arguments are the goal of the path. The doorway (3,4) is accepted when it is the
  // goal itself and refused when the goal is (1,1); a second-pair door is refused even as the
  // goal.
  EXPECT_TRUE(t.world->canMonsterPathTile(1, 3, 4, 3, 4));
  EXPECT_FALSE(t.world->canMonsterPathTile(1, 3, 4, 1, 1));
  EXPECT_FALSE(t.world->canMonsterPathTile(1, 4, 2, 4, 2));
}

TEST_F(Walkability, ClaimsFollowTheirRulesOfDisplacement) {
  t.world->spawnMonster(HeadlessMonsterSnapshot{.entityId = 2000, .floorId = 1, .x = 16, .y = 16});
  t.addActor("p", 1, 3, 1);
  // The target tile is held by "p", so the move fails and must leave both the pose and the claim
  // of the monster on tile (1,1).
  EXPECT_FALSE(t.world->tryMoveMonsterToTile(2000, 3, 1));
  EXPECT_EQ(t.world->monster(2000)->x, 16.0);
  EXPECT_EQ(t.world->occupancy.positionOf("monster:2000")->x, 1);
  // A pose put onto a held tile goes back to the claimed one.
  t.world->upsertActorPose("p", 1, 16, 16);
  EXPECT_EQ(t.world->actorState("p")->tileX(), 3);
  // A teleport claim takes the tile; the former holder stands without one.
  t.world->actorState("p")->x = 16;
  // Writing x moved only the pose. The teleport mode is what lets this claim displace the monster,
  // where an ordinary pose update was turned back above.
  t.world->_reconcileActorOccupancy("p", ActorOccupancySync::teleport);
  EXPECT_EQ(*t.world->occupancy.occupantAt(1, 1, 1), "p");
  EXPECT_EQ(t.world->occupancy.positionOf("monster:2000"), nullptr);
  // The dead hold no tile.
  t.world->actorState("p")->hp = 0;
  // Setting hp to 0 does not free the tile by itself; the sync sees the actor is dead and drops
  // its claim.
  t.world->syncActorOccupancy("p");
  EXPECT_EQ(t.world->occupancy.occupantAt(1, 1, 1), nullptr);
}

TEST_F(Walkability, AnArrivingActorGoesAroundAnOccupant) {
  t.addActor("p", 1, 3, 3);
  // Both ask for (3,3). The first keeps it and the second is set on the free neighbour (3,2), with
  // its pose changed to match.
  const HeadlessActor& q = t.addActor("q", 1, 3, 3);
  EXPECT_EQ(*t.world->occupancy.occupantAt(1, 3, 3), "p");
  EXPECT_EQ(q.tileX(), 3);
  EXPECT_EQ(q.tileY(), 2);
}

// A crowd entering at one gate tile outgrows the ring beside it: each of
// them still gets a tile of its own, recorded on the floor, and the search
// reaches past walls to the nearest free ground.
TEST(WorldState, ACrowdArrivingAtOneTileStandsOnDistinctRecordedTiles) {
  const std::vector<std::string> gate = {
      "#########",  //
      "#.......#",  //
      "#.#####.#",  //
      "#.#...#.#",  //
      "#.#...#.#",  //
      "#.#...#.#",  //
      "#.#####.#",  //
      "#.......#",  //
      "#########",
  };
  TestWorld t;
  t.addFloor(1, gate);
  // The gate court holds nine; the ring of corridor around its wall holds 24.
  constexpr int kArrivals = 30;
  std::set<std::pair<std::int64_t, std::int64_t>> tiles;
  // Nine arrivals fill the court, so the other 21 must be placed beyond its wall, leaving 3 of the
  // 24 corridor tiles free.
  for (int i = 0; i < kArrivals; ++i) {
    const std::string id = "p" + std::to_string(i);
    const HeadlessActor& a = t.addActor(id, 1, 4, 4);
    if (i == 0) {
      EXPECT_EQ(a.tileX(), 4);
      EXPECT_EQ(a.tileY(), 4);
    }
    EXPECT_TRUE(tiles.emplace(a.tileX(), a.tileY()).second) << id << " shares a tile";
    // Rows are indexed by y first, then x. The check shows the search passed over walls without
    // placing anyone in one.
    EXPECT_EQ(gate[static_cast<std::size_t>(a.tileY())][static_cast<std::size_t>(a.tileX())], '.') << id;
  }
  // A second pass after the last arrival shows that no later actor took the claim of an earlier
  // one.
  for (int i = 0; i < kArrivals; ++i) {
    const std::string id = "p" + std::to_string(i);
    const HeadlessActor* a = t.world->actorState(id);
    ASSERT_NE(a, nullptr);
    const std::string* holder = t.world->occupancy.occupantAt(1, a->tileX(), a->tileY());
    ASSERT_NE(holder, nullptr) << id << " stands unrecorded";
    EXPECT_EQ(*holder, id);
    ASSERT_NE(t.world->occupancy.positionOf(id), nullptr) << id;
  }
  // An equal count rules out stale claims left on tiles that were tried and given up.
  EXPECT_EQ(t.world->occupancy.claimCount(), static_cast<std::size_t>(kArrivals));
}

TEST_F(Walkability, AMonsterInABlockedDoorwayIsPushedToTheFarApproachTile) {
  TestWorld w;
  w.addFloor(1, {"#####", "#...#", "##O##", "#...#", "#####"});
  w.world->spawnMonster(HeadlessMonsterSnapshot{.entityId = 5, .floorId = 1, .x = 32, .y = 32});
  const struct {
    const char* id;
    std::int64_t x, y;
  } around[] = {{"a", 2, 1}, {"b", 2, 3}, {"c", 1, 1}, {"d", 3, 1}, {"e", 1, 3}, {"f", 3, 3}};
  for (const auto& p : around) w.addActor(p.id, 1, p.x, p.y);

  // The door is (2,2) and the last pair, (2,3), is the side the push comes from. The monster
  // therefore goes to the opposite tile (2,1), at world y 16, and takes the claim although "a" was
  // standing there.
  const auto events = w.world->pushMonstersOffDoorTile(1, 2, 2, 2, 3);
  ASSERT_EQ(events.size(), 1u);
  const auto* slide = events[0].as<EntitySnapshotEvent>();
  EXPECT_EQ(slide->worldY, 16.0);
  EXPECT_EQ(slide->dirY, -1);
  EXPECT_TRUE(slide->forceLongSlide);
  EXPECT_DOUBLE_EQ(slide->speed, 80.0);
  EXPECT_EQ(*w.world->occupancy.occupantAt(1, 2, 1), "monster:5");
}

// ---------------------------------------------------------------------------
// Doors and signs.

TEST(Doors, ATogglePassesOnlyFromTheApproachAxisAndNeverClosesOnSomeone) {
  TestWorld t;
  t.addFloor(1, kRoom, {LevelGate{5, 3, 40, std::nullopt}});
  t.addActor("low", 1, 5, 4);
  // The gate on (5,3) asks for level 40. The refusal is an event carrying the actor's own tile
  // (5,4), while a toggle from a wrong position returns nothing.
  const auto refused = t.world->applyToggleDoor(ToggleDoorIntent{"low", 1, 5, 3});
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(*refused[0].as<MoveRejectedEvent>(), (MoveRejectedEvent{"low", 1, 5, 4, "level_required:40", 0}));

  TestWorld u;
  u.addFloor(1, kRoom);
  // Tile (4,2) touches the door only at a corner, so the toggle is ignored.
  u.addActor("diag", 1, 4, 2);
  EXPECT_TRUE(u.world->applyToggleDoor(ToggleDoorIntent{"diag", 1, 5, 3}).empty());
  u.addActor("p", 1, 5, 2);
  u.addActor("m", 1, 5, 4);
  const auto opened = u.world->applyToggleDoor(ToggleDoorIntent{"p", 1, 5, 3});
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].as<DoorToggledEvent>()->gid, 6102);
  // The closer itself stands on an approach tile, so a hand toggle cannot close it.
  EXPECT_TRUE(u.world->applyToggleDoor(ToggleDoorIntent{"p", 1, 5, 3}).empty());
  EXPECT_EQ(u.world->collision.doorGidAt(1, 5, 3), 6102);
  // Only the opening raised the revision; the refused close must not, since nothing on the floor
  // changed.
  EXPECT_EQ(u.world->collision.floorRevision(1), 2);
}

TEST(Doors, ADeathInADoorwayClosesItUnlessAnotherPlayerHoldsIt) {
  TestWorld t;
  t.addFloor(1, kRoom);
  // Toggling through the authority skips the approach and level checks, which opens the door
  // without placing an actor beside it.
  t.world->authority.toggleDoor(1, 5, 3);
  HeadlessActor& dead = t.addActor("dead", 1, 5, 3);
  dead.hp = 0;
  // The dead actor gives up the doorway first, so that its own claim does not count as someone
  // holding the door.
  t.world->syncActorOccupancy("dead");
  t.addActor("friend", 1, 5, 2);
  // The friend stands on the approach tile (5,2), not in the doorway, and that is enough to keep
  // the door open.
  EXPECT_TRUE(t.world->_closeDoorsOnPlayerDeath(dead).empty());
  t.world->removeActor("friend");
  const auto closed = t.world->_closeDoorsOnPlayerDeath(dead);
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].as<DoorToggledEvent>()->gid, 6101);
}

TEST(Signs, ASignIsReadOnlyFromAnOrthogonalNeighbour) {
  TestWorld t;
  t.addFloor(1, kRoom);
  // The second sign holds only spaces. Its reader stands correctly below it at (7,2), so an empty
  // answer there comes from the blank text and not from the position.
  t.world->setSigns(1, {MapSign{2, 2, "Hello", SignFacing::south, std::nullopt, std::nullopt},
                        MapSign{7, 1, "   ", SignFacing::south, std::nullopt, std::nullopt}});
  t.addActor("on", 1, 2, 2);
  t.addActor("diag", 1, 3, 1);
  t.addActor("side", 1, 1, 2);
  t.addActor("blank", 1, 7, 2);
  EXPECT_TRUE(t.world->applyReadSign(ReadSignIntent{"on", 1, 2, 2}).empty());
  EXPECT_TRUE(t.world->applyReadSign(ReadSignIntent{"diag", 1, 2, 2}).empty());
  EXPECT_TRUE(t.world->applyReadSign(ReadSignIntent{"blank", 1, 7, 1}).empty());
  // The intent names floor 2 while the actor is on floor 1, so it is refused before the tile
  // matters.
  EXPECT_TRUE(t.world->applyReadSign(ReadSignIntent{"side", 2, 2, 2}).empty());
  const auto read = t.world->applyReadSign(ReadSignIntent{"side", 1, 2, 2});
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].as<SignReadEvent>()->message, "Hello");
  // An empty list clears the signs of the floor, so the read that just worked now finds nothing.
  t.world->setSigns(1, {});
  EXPECT_TRUE(t.world->applyReadSign(ReadSignIntent{"side", 1, 2, 2}).empty());
}

// ---------------------------------------------------------------------------
// Overlays and line of fire.

TEST(Overlays, PlacementsOnlyExtendAndTicksExpireThem) {
  TestWorld t;
  t.addFloor(1, kRoom);
  t.world->applyWildGrowthOverlay(2, 2, 1, 0, 4);
  t.world->applyMagicWallOverlay(2, 2, 1, 10);
  // Both overlays block walking on the same tile, and the shared entry keeps the longer time, 10.
  // The root keeps its own time of 4.
  EXPECT_EQ(*t.world->walkBlockOverlays.get(FloorTile{1, 2, 2}), 10);
  EXPECT_EQ(*t.world->magicWalls.get(FloorTile{1, 2, 2}), 10);
  EXPECT_EQ(*t.world->wildGrowthRoots.get(FloorTile{1, 2, 2}), 4);
  // A shorter placement leaves the remaining time alone: 5 does not cut 10.
  t.world->applyMagicWallOverlay(2, 2, 1, 5);
  EXPECT_EQ(*t.world->magicWalls.get(FloorTile{1, 2, 2}), 10);
  t.world->applyMagicWallOverlay(0, 0, 1, 5);  // a wall: dropped
  EXPECT_FALSE(t.world->magicWallAt(1, 0, 0));
  EXPECT_FALSE(t.world->canWalkTile(1, 2, 2));
  t.world->applyMagicWallOverlay(3, 1, 1, 0.05);
  // A tick equal to the time left brings it to zero, and zero counts as expired.
  t.world->tickSpellOverlays(0.05);
  EXPECT_FALSE(t.world->magicWallAt(1, 3, 1));
}

TEST(Overlays, LinesOfFireAndFootGaps) {
  TestWorld t;
  t.addFloor(1, {"######", "#.#..#", "##...#", "#..w.#", "#.D..#", "######"});
  // (1,1) to (2,2): the shared corner is flanked by walls (2,1) and (1,2).
  EXPECT_FALSE(t.world->projectileLineClear(1, 1, 1, 2, 2));
  // The diagonal is open here because the tiles beside the corner, (4,1) and (3,2), are both free.
  EXPECT_TRUE(t.world->projectileLineClear(1, 3, 1, 4, 2));
  // A target standing in a blocking cell can still be hit; the impact stops before it.
  EXPECT_TRUE(t.world->projectileLineClear(1, 3, 2, 1, 2));
  EXPECT_EQ(t.world->projectileImpactTile(1, 3, 2, 1, 2), (TileXY{2, 2}));
  // With the shooter right next to the wall, the impact falls on the shooter's own tile, as there
  // is no free tile between.
  EXPECT_EQ(t.world->projectileImpactTile(1, 2, 2, 1, 2), (TileXY{2, 2}));
  // The mark at (3,3) lets shots through but stops feet, which makes a gap. The closed door at
  // (2,4) in the next check is not one, because doors are not counted as gaps.
  EXPECT_TRUE(t.world->lineCrossesFootGap(1, 2, 3, 4, 3));
  EXPECT_FALSE(t.world->lineCrossesFootGap(1, 1, 4, 3, 4));
}

// ---------------------------------------------------------------------------
// Interest scope.

TEST(Interest, MonstersWithinTheRadiusOnFloorsInViewAreSent) {
  // The ward has a stair to floor 100. The link of the city names floor 100 itself, so it adds no
  // neighbour, and floor 300 has no link.
  HeadlessFloorEntry ward{101, "", "", 1, 1, {HeadlessStairLink{1, 1, "down", 100, 1, 1, "stair", {}, {}}}, {}};
  HeadlessFloorEntry city{100, "", "", 1, 1, {HeadlessStairLink{1, 1, "up", 100, 1, 1, "stair", {}, {}}}, {}};
  HeadlessFloorEntry far{300, "", "", 1, 1, {}, {}};
  TestWorld t({ward, city, far});
  t.addActor("p", 101, 0, 0);
  const auto spawn = [&](std::int64_t floor, double x, bool alive = true) {
    t.world->spawnMonster(HeadlessMonsterSnapshot{.floorId = floor, .x = x, .y = 0, .alive = alive});
  };
  // The radius of 768, or 48 tiles, is inclusive: 768.0 is sent and 768.01 is not. The dead
  // monster and the one on unlinked floor 300 are dropped too, leaving two of five.
  spawn(101, 768.0);
  spawn(101, 768.01);
  spawn(101, 10, false);
  spawn(100, 20);
  spawn(300, 20);
  const auto events = t.world->_interestSnapshotsFor("p");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].as<EntitySnapshotEvent>()->worldX, 768.0);
  EXPECT_FALSE(events[0].as<EntitySnapshotEvent>()->moving);
  EXPECT_EQ(events[1].as<EntitySnapshotEvent>()->floorId, 100);
  EXPECT_TRUE(t.world->neighboringFloorIdsFor(100).empty());
  // The scope holds the actor's own floor as well and comes in ascending order, not with the own
  // floor first.
  EXPECT_EQ(t.world->deriveFloorInterestScopeFor("p"), (std::vector<std::int64_t>{100, 101}));
  EXPECT_TRUE(t.world->deriveFloorInterestScopeFor("nobody").empty());
}

TEST(Interest, AtMostSixFloorsShowThroughInTheirStackOrder) {
  std::vector<HeadlessFloorEntry> floors;
  // Eight floors lie below 100, two more than may show, so -7 and -8 are cut off. Floor -8 has
  // nothing under it.
  for (std::int64_t id : {100, -1, -2, -3, -4, -5, -6, -7, -8})
    floors.push_back(HeadlessFloorEntry{id, "", "", 1, 1, {}, {}});
  TestWorld t(floors);
  EXPECT_EQ(t.world->seeThroughLowerFloorIdsFor(100), (std::vector<std::int64_t>{-1, -2, -3, -4, -5, -6}));
  EXPECT_TRUE(t.world->seeThroughLowerFloorIdsFor(-8).empty());
}

TEST(Interest, AnInstanceFloorShowsTheDeeperLevelsOfItsOwnInstance) {
  TestWorld t;
  auto shard = std::make_unique<WorldInstanceShard>();
  const std::string id = "inst_cave_1";
  shard->id = id;
  // Depth follows the order of this list. From -1000 the six levels down to -1006 show and -1007
  // does not; from -1006 only -1007 remains.
  shard->floorIds = {-1000, -1001, -1002, -1003, -1004, -1005, -1006, -1007};
  t.world->instanceShards.insert_or_assign(id, std::move(shard));
  EXPECT_EQ(t.world->seeThroughLowerFloorIdsFor(-1000),
            (std::vector<std::int64_t>{-1001, -1002, -1003, -1004, -1005, -1006}));
  EXPECT_EQ(t.world->seeThroughLowerFloorIdsFor(-1006), (std::vector<std::int64_t>{-1007}));
  EXPECT_TRUE(t.world->seeThroughLowerFloorIdsFor(-1007).empty());
  // Two levels down is in view through the floors, though no stair joins them.
  t.addActor("p", -1000, 0, 0);
  t.world->spawnMonster(HeadlessMonsterSnapshot{.floorId = -1002, .x = 32, .y = 0, .alive = true});
  const auto events = t.world->_interestSnapshotsFor("p");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].as<EntitySnapshotEvent>()->floorId, -1002);
}

TEST(Interest, FloorDynamicsListDoorsWithTheRevision) {
  TestWorld t;
  t.addFloor(1, kRoom);
  t.world->authority.toggleDoor(1, 5, 3);
  // Floor 99 was not registered and simply gets no entry.
  const auto wire = t.world->floorDynamicsWireFor({1, 99});
  // The text is compared, so key order is part of the check; a plain nlohmann::json object would
  // sort "doors" to the front.
  EXPECT_EQ(wire.dump(), R"([{"floorId":1,"revision":2,"doors":[{"x":5,"y":3,"gid":6102}]}])");
}

// ---------------------------------------------------------------------------
// Weather and the day-night clock.

TEST(Weather, RainTurnsPerLandAndSetRainOnlyChangesWhatDiffers) {
  SeededRandom random(3);
  WeatherState w(random);
  EXPECT_TRUE(w.rainingLands().empty());
  for (std::string_view land : kRainLands) {
    EXPECT_GE(w.secondsToTurn(land), 300.0);
    EXPECT_LT(w.secondsToTurn(land), 1800.0);
  }
  const auto started = WeatherAuthority::setRain(w, "mainland", true, 900.0);
  ASSERT_TRUE(started);
  EXPECT_TRUE(started->raining);
  EXPECT_EQ(w.secondsToTurn("mainland"), 900.0);
  w = WeatherState(random);
  // The land is already dry, so there is nothing to report. The next call is refused for a
  // different reason: "kemet" is not a land with rain.
  EXPECT_FALSE(WeatherAuthority::setRain(w, "niflheim", false, std::nullopt));
  EXPECT_FALSE(WeatherAuthority::setRain(w, "kemet", true, 900.0));
  (void)WeatherAuthority::setRain(w, "niflheim", true, 100.0);
  // It already rains, so no change is returned, but the time to the turn is still replaced, from
  // 100 to 900.
  EXPECT_FALSE(WeatherAuthority::setRain(w, "niflheim", true, 900.0));
  EXPECT_EQ(w.secondsToTurn("niflheim"), 900.0);
  // A step past the turn turns once and starts a full dry spell.
  const auto turned = WeatherAuthority::tick(w, 5000.0);
  // 5000 seconds is past the turn time of each land, yet a land turns once per tick however long
  // the step is, giving three changes.
  EXPECT_EQ(turned.size(), 3u);
  EXPECT_FALSE(w.isRaining("niflheim"));
  EXPECT_GE(w.secondsToTurn("niflheim"), 1500.0);
  EXPECT_FALSE(LandWeather::rainLandOf(99));
  EXPECT_FALSE(LandWeather::rainLandOf(-1005));
  EXPECT_EQ(LandWeather::rainLandOf(101), "mainland");
  EXPECT_FALSE(LandWeather::rainLandOf(200));
}

TEST(DayNight, TheNightFactorFollowsTheHour) {
  // The night fades evenly from 5 to 7 and returns from 18 to 20, so 6 and 19 are halfway at 0.5.
  const std::pair<double, double> table[] = {{4.99, 1},  {5, 1},  {6, 0.5},  {7, 0},
                                             {17.99, 0}, {18, 0}, {19, 0.5}, {20, 1}};
  for (const auto& [hour, factor] : table) EXPECT_DOUBLE_EQ(DayNightCycle::nightFactorAtHour(hour), factor) << hour;
  ManualClock clock(timestampFromMillis(1'000'000));
  DayNightCycle cycle(clock);
  cycle.alignNowToHour(4.5);
  EXPECT_NEAR(cycle.inWorldHour(), 4.5, 1e-9);
  // Thirty real seconds are half an hour in the world, so an hour takes 60 seconds and a day 24
  // minutes.
  clock.advanceMillis(30'000);
  EXPECT_NEAR(cycle.inWorldHour(), 5.0, 1e-9);
  clock.advanceMillis(120'000);
  EXPECT_NEAR(cycle.inWorldHour(), 7.0, 1e-9);
  // The origin now lies about three and a half days ahead. The elapsed time is negative, and the
  // progress must still wrap into the range from 0 up to 1.
  cycle.setOrigin(clock.nowMillis() + 5'000'000);
  EXPECT_GE(cycle.dayProgress(), 0.0);
  EXPECT_LT(cycle.dayProgress(), 1.0);
}

// ---------------------------------------------------------------------------
// The event applier.

TEST(EventApplier, AnAliasWritesAnotherIdsEventsIntoItsActorAndEndsWhenCleared) {
  TestWorld t;
  t.addFloor(1, kRoom);
  // This reference is read after another actor is added, so the registry must not move its actors
  // when it grows.
  HeadlessActor& local = t.addActor("local", 1, 1, 1, HeadlessActorArgs{.gold = 10});
  HeadlessActor& other = t.addActor("p2", 1, 2, 1, HeadlessActorArgs{.gold = 10});
  HeadlessEventApplier applier(*t.world);
  applier.aliasActor("chr-ada", "local");
  // One batch mixes the alias, another actor and the real id: 250 and 1 reach "local" while 5
  // stays with "p2". The alias adds a name and does not replace the old one.
  applier.apply({SimEvent(ShopSellEvent{"chr-ada", 250, std::nullopt}), SimEvent(ShopSellEvent{"p2", 5, std::nullopt}),
                 SimEvent(ShopSellEvent{"local", 1, std::nullopt})});
  EXPECT_EQ(local.gold, 10 + 250 + 1);
  EXPECT_EQ(other.gold, 15);
  // An empty alias ends the redirection. The next sale for "chr-ada" then matches no actor and is
  // dropped.
  applier.aliasActor("", "local");
  applier.apply(SimEvent(ShopSellEvent{"chr-ada", 250, std::nullopt}));
  EXPECT_EQ(local.gold, 261);
}

TEST(EventApplier, WritesAbsoluteValuesAndAddsIncrements) {
  TestWorld t;
  t.addFloor(1, kRoom);
  HeadlessActor& a = t.addActor("p", 1, 1, 1, HeadlessActorArgs{.gold = 10});
  a.stepContactSeconds = 0.3;
  a.maxMana = 80;
  HeadlessEventApplier applier(*t.world);
  applier.apply({
      SimEvent(StoryFlagsEvent{"p", {"both", "set"}, {"both"}, "", std::nullopt}),
      SimEvent(QuestMasterUtilityEvent{.actorId = "p", .pityMaterials = 0, .pityUnique = 3}),
      SimEvent(LootGrantedEvent{.actorId = "p", .itemClassId = 2153, .currencyAmount = 4}),
      SimEvent(ShopSellEvent{"p", 250, std::nullopt}),
      SimEvent(ForgeCraftResultEvent{.actorId = "p", .success = false, .reason = "not_at_forge"}),
      SimEvent(ShopSellEvent{"nobody", 250, std::nullopt}),
  });
  // A flag that is both set and cleared in one event ends up cleared. It is stored as false, so
  // the key is still there.
  EXPECT_FALSE(a.storyFlag("both"));
  EXPECT_TRUE(a.storyFlags.contains("both"));
  EXPECT_TRUE(a.storyFlag("set"));
  // A zero count writes no key, while the count of 3 is stored as an integer among the flags.
  EXPECT_FALSE(a.storyFlags.contains("gamble.pity.materials"));
  EXPECT_EQ(std::get<std::int64_t>(*a.storyFlags.get("gamble.pity.unique")), 3);
  // Four coins of class 2153 are worth 100 each. With the sale that makes 10 + 400 + 250 = 660,
  // and the sale for "nobody" is ignored.
  EXPECT_EQ(a.gold, 10 + 400 + 250) << "a refused forging carries no purse and leaves it";
  // A forging that failed has still spent its cost: its purse is the world's word.
  applier.apply(SimEvent(ForgeCraftResultEvent{.actorId = "p", .success = false, .reason = "forge_failed", .goldAfter = 160}));
  // The purse in the event replaces the gold and is not added to it: 660 becomes 160.
  EXPECT_EQ(a.gold, 160);
  applier.apply(SimEvent(ForgeCraftResultEvent{.actorId = "p", .success = true, .goldAfter = 660}));
  EXPECT_EQ(a.gold, 660);
  applier.apply(SimEvent(LootGrantedEvent{.actorId = "p", .itemClassId = 2157, .currencyAmount = 2}));
  // Class 2157 is worth 10000 a piece, so two add 20000.
  EXPECT_EQ(a.gold, 660 + 20000);
  // The event gives a tile, and the pose becomes 3 × 16 and 2 × 16. Arriving also clears the step
  // contact time and moves the claim.
  applier.apply(SimEvent(TravelEvent{"p", 1, 3, 2, 0, {}, {}}));
  EXPECT_EQ(a.x, 48.0);
  EXPECT_EQ(a.y, 32.0);
  EXPECT_EQ(a.stepContactSeconds, 0.0);
  EXPECT_EQ(*t.world->occupancy.occupantAt(1, 3, 2), "p");
  applier.apply(SimEvent(ActorRevivedEvent{"p", 40, 100, 500, 0, 1, 2, 2}));
  // The actor's own maximum of 80 holds: the 500 in the event neither raises it nor gets past it.
  EXPECT_EQ(a.maxMana, 80);
  EXPECT_EQ(a.mana, 80);
}

// The outfit progress an event reports joins the actor's: no count falls and
// no earned outfit is lost to an event that knew less.
TEST(EventApplier, OutfitProgressIsMergedIntoTheActorsAndNeverLowersIt) {
  TestWorld t;
  t.addFloor(1, kRoom);
  HeadlessActor& a = t.addActor("p", 1, 1, 1);
  a.outfitProgress.stats[OutfitStat::monsterKills] = 40;
  a.outfitProgress.stats[OutfitStat::arenaWins] = 3;
  a.outfitProgress.earned = {"kept_outfit"};
  OutfitProgress reported;
  reported.sex = CharacterSex::female;
  reported.stats[OutfitStat::monsterKills] = 25;
  reported.stats[OutfitStat::spellsCast] = 9;
  reported.earned = {"new_outfit"};
  // Counts merge by the larger value, not by sum: 40 against 25 stays 40. A count the report lacks
  // is kept, a new one is taken over, and the earned sets are joined, while the reported sex is
  // written as it comes.
  HeadlessEventApplier(*t.world).apply(SimEvent(OutfitProgressEvent{"p", reported, {"new_outfit"}}));
  EXPECT_EQ(a.outfitProgress.sex, CharacterSex::female);
  EXPECT_EQ(a.outfitProgress.stat(OutfitStat::monsterKills), 40);
  EXPECT_EQ(a.outfitProgress.stat(OutfitStat::arenaWins), 3);
  EXPECT_EQ(a.outfitProgress.stat(OutfitStat::spellsCast), 9);
  EXPECT_EQ(a.outfitProgress.earned, (std::set<std::string>{"kept_outfit", "new_outfit"}));
}

}  // namespace
}  // namespace quill::sim::testing
