/*
 * Exercises the floor rules from map data up to drawn motion: stores of floor facts, tile
 * occupancy, doors, gates, steps, path search, landings, signs, door deltas and playback of
 * movement. The floor tests paint small maps as text, turn them into tile layers with one helper
 * and register them before asking about doors, stairs or revisions. The other groups pass plain
 * numbers and lambdas instead of a map, so a rule is checked apart from the stores. Several tests
 * run as a sequence on one object, where a later expectation depends on the calls before it, so
 * their lines can't be reordered freely.
 */
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <tuple>

#include "sim/map/door_rules.h"
#include "sim/map/floor_authority_map.h"
#include "sim/map/floor_collision_store.h"
#include "sim/map/floor_dynamic_delta.h"
#include "sim/map/floor_occupancy_grid.h"
#include "sim/map/grid_path_search.h"
#include "sim/map/landings.h"
#include "sim/map/level_gates.h"
#include "sim/map/map_signs.h"
#include "sim/map/motion_buffer.h"
#include "sim/map/move_rules.h"

namespace quill::sim {
namespace {

// Paints a floor from text, with the row index as y and the character index as x. Ground gid 1
// lies under every cell, walls included. '#' and 'D' go to the obstacles layer, 'S' and 'd' to the
// items layer, and any other character is open floor. The two door letters let a test choose the
// layer that holds the same gid 6101.
CachedFloorMap floorOf(const std::vector<std::string>& rows) {
  CachedFloorMap map;
  TileMatrix ground, obstacles, items;
  for (const std::string& row : rows) {
    TileRow g, o, i;
    for (char c : row) {
      g.push_back(1);
      o.push_back(c == '#' ? 5 : c == 'D' ? 6101 : 0);
      i.push_back(c == 'S' ? 2001 : c == 'd' ? 6101 : 0);
    }
    ground.push_back(g);
    obstacles.push_back(o);
    items.push_back(i);
  }
  map.layers["ground"] = ground;
  map.layers["obstacles"] = obstacles;
  map.layers["items"] = items;
  return map;
}

// Two chambers joined by a door at (3, 2), with a stair at (3, 3) right below it. Many
// expectations use these coordinates, so moving a character here changes what they test.
const std::vector<std::string> kRoom = {"#######", "#.....#", "###D###", "#..S..#", "#######"};

// The map is built with a pointer to the store, and a toggle on the map shows up in the store as
// well. Both need floor 1 registered first.
TEST(FloorStores, RevisionsFollowDoorChangesAndTheStoreFollowsTheMap) {
  FloorCollisionStore store;
  FloorAuthorityMap map(&store);
  store.registerFloor(1, floorOf(kRoom));
  map.registerFloor(1, floorOf(kRoom));
  EXPECT_EQ(store.floorRevision(1), 1);
  // A toggle returns the gid the door has afterwards: 6101 becomes 6102, then 6101 again.
  // Registration gave revision 1, so two toggles make 3 on both sides, even though the door ends
  // as it began.
  EXPECT_EQ(map.toggleDoor(1, 3, 2), 6102);
  EXPECT_EQ(map.toggleDoor(1, 3, 2), 6101);
  EXPECT_EQ(map.floorRevision(1), 3);
  EXPECT_EQ(store.floorRevision(1), 3);
  EXPECT_EQ(store.doorGidAt(1, 3, 2), 6101);
  EXPECT_FALSE(map.toggleDoor(1, 3, 3).has_value());  // the stair tile holds no door
  EXPECT_EQ(map.floorRevision(1), 3);
  // Tile (1, 1) is open floor without a door, so this update changes nothing and must not advance
  // the revision.
  store.applyDoorGid(1, 1, 1, 6102);
  EXPECT_EQ(store.floorRevision(1), 3);
  // Registering a floor anew starts its count at 1 again instead of going on from 3. A floor that
  // was never registered reads 0, which keeps it apart from a fresh one.
  store.registerFloor(1, floorOf(kRoom));
  EXPECT_EQ(store.floorRevision(1), 1);
  EXPECT_EQ(store.floorRevision(9), 0);
}

TEST(FloorStores, AFloorWithoutObstaclesIsRefusedAndKeepsItsFacts) {
  FloorAuthorityMap map;
  map.registerFloor(1, floorOf(kRoom));
  CachedFloorMap bare;
  // Has ground but no obstacles layer, the one thing the registration complains about.
  bare.layers["ground"] = TileMatrix{{1}};
  try {
    map.registerFloor(1, bare);
    FAIL() << "registered a floor without obstacles";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Map for floor 1 has no obstacles layer");
  }
  // The refusal must come before the stored floor is touched: the door from the first registration
  // still answers.
  EXPECT_EQ(map.doorGidAt(1, 3, 2), 6101);
}

// The obstacles cell under a 'd' is 0, so the door can be found only by reading the items layer
// too. It must also reach the projection, as one door.
TEST(FloorStores, ADoorPaintedInTheItemsLayerIsFound) {
  FloorAuthorityMap map;
  map.registerFloor(1, floorOf({"#####", "##d##", "#####"}));
  EXPECT_EQ(map.doorGidAt(1, 2, 1), 6101);
  EXPECT_EQ(map.dynamicProjection(1).doors.size(), 1u);
}

TEST(FloorStores, StaticFloorsRegisterWithTheirGatesAndStairLinksInBothStores) {
  // Floor 2's link lies on open floor: only the link makes it a stair.
  HeadlessFloorEntry first{.id = 1, .map = "maps/room.json"};
  HeadlessFloorEntry second{.id = 2, .map = "maps/hall.json"};
  second.stairs.push_back(HeadlessStairLink{.x = 1, .y = 1, .dir = "up", .toFloor = 1, .toX = 3, .toY = 3});
  second.levelGates.push_back(LevelGate{.x = 2, .y = 1, .requiredLevel = 7});
  std::vector<std::string> asked;
  // Notes each path it is asked for, so the test can check how often and in which order maps are
  // loaded.
  const FloorMapLoader mapFor = [&asked](const std::string& path) {
    asked.push_back(path);
    return std::make_shared<const CachedFloorMap>(
        floorOf(path == "maps/room.json" ? kRoom : std::vector<std::string>{"#####", "#...#", "#####"}));
  };
  FloorCollisionStore store;
  FloorAuthorityMap map;
  store.registerStaticFloors({first, second}, mapFor);
  map.registerStaticFloors({first, second}, mapFor);
  // Each of the two registrations asks once per entry, in entry order, so two floors and two
  // stores make four requests.
  EXPECT_EQ(asked, (std::vector<std::string>{"maps/room.json", "maps/hall.json", "maps/room.json", "maps/hall.json"}));
  // Floor 1 has its stair from the painted 'S', floor 2 from its link; both kinds must answer
  // alike in both stores.
  for (const auto& [x, y, floor] : {std::tuple{3, 3, 1}, {1, 1, 2}}) {
    EXPECT_TRUE(store.isStairTile(floor, x, y)) << floor;
    EXPECT_TRUE(map.isStairTile(floor, x, y)) << floor;
  }
  // The gate at (2, 1) on floor 2 doesn't make that tile a stair, and the same coordinates on
  // floor 1 have no gate.
  EXPECT_FALSE(map.isStairTile(2, 2, 1));
  EXPECT_EQ(map.doorGidAt(1, 3, 2), 6101);
  EXPECT_EQ(map.requiredLevelAt(2, 2, 1), 7);
  EXPECT_FALSE(map.requiredLevelAt(1, 2, 1).has_value());
  EXPECT_EQ(store.floorRevision(2), 1);
  EXPECT_EQ(map.floorRevision(2), 1);
  // A map the loader has not is an error naming it.
  const FloorMapLoader none = [](const std::string&) { return std::shared_ptr<const CachedFloorMap>(); };
  try {
    map.registerStaticFloors({HeadlessFloorEntry{.id = 3, .map = "maps/gone.json"}}, none);
    FAIL() << "registered a floor without its map";
  } catch (const MissingWorldFileError& e) {
    EXPECT_STREQ(e.what(), "Missing world file: maps/gone.json");
  }
  // The loader's null pointer ends in an exception, and floor 3 must not stay behind half
  // registered.
  EXPECT_FALSE(map.hasFloor(3));
  EXPECT_THROW(store.registerStaticFloors({HeadlessFloorEntry{.id = 3, .map = "maps/gone.json"}}, none),
               MissingWorldFileError);
}

// The map answers from the floor it was asked about last until that floor is
// registered anew or dropped; a copy answers from its own floors.
TEST(FloorStores, AnswersFollowAFloorRegisteredAnewDroppedOrCopied) {
  FloorAuthorityMap map;
  map.registerFloor(1, floorOf({"#####", "##d##", "#####"}));
  map.registerFloor(2, floorOf(kRoom));
  // Asking here makes floor 1 the last one asked about, so the registration below has to replace a
  // remembered answer and not just the stored floor.
  EXPECT_EQ(map.doorGidAt(1, 2, 1), 6101);
  // Copied before floor 1 changes, so the copy must go on finding the door after the original has
  // lost it.
  FloorAuthorityMap copy = map;
  map.registerFloor(1, floorOf({"#####", "#####", "#####"}));
  EXPECT_EQ(map.doorGidAt(1, 2, 1), 0);
  EXPECT_EQ(copy.doorGidAt(1, 2, 1), 6101);
  EXPECT_EQ(map.doorGidAt(2, 3, 2), 6101);
  // Makes floor 2 the remembered floor right before it is dropped; otherwise the next lines
  // wouldn't notice a stale answer.
  EXPECT_TRUE(map.isStairTile(2, 3, 3));
  map.unregisterFloor(2);
  EXPECT_FALSE(map.isStairTile(2, 3, 3));
  EXPECT_EQ(map.obstaclesFor(2), nullptr);
  // A move must carry the floors along without leaving the new object tied to the old one's
  // remembered floor. The moved-from map is then assigned to, which has to give it working answers
  // again.
  FloorAuthorityMap moved = std::move(copy);
  EXPECT_EQ(moved.doorGidAt(1, 2, 1), 6101);
  copy = map;
  EXPECT_EQ(copy.doorGidAt(1, 2, 1), 0);
}

// Runs one grid through a sequence: plain moves respect whoever stands on a tile, a teleport claim
// doesn't.
TEST(Occupancy, OneBodyPerTileAndDisplacingClaims) {
  FloorOccupancyGrid grid;
  EXPECT_TRUE(grid.tryMoveOccupant(1, "a", 2, 2));
  EXPECT_FALSE(grid.tryMoveOccupant(1, "b", 2, 2));
  // Claiming the tile one already holds succeeds; only another body makes it taken.
  EXPECT_TRUE(grid.tryMoveOccupant(1, "a", 2, 2));
  EXPECT_TRUE(grid.tryMoveOccupant(1, "monster:9", 3, 3, {.monster = true}));
  // The teleport pushes the monster off (3, 3). Its position and its monster mark must both go, or
  // the grid would still know a body that stands nowhere.
  grid.claimForTeleport(1, "b", 3, 3);
  EXPECT_EQ(*grid.occupantAt(1, 3, 3), "b");
  EXPECT_EQ(grid.positionOf("monster:9"), nullptr);
  EXPECT_FALSE(grid.isMonster("monster:9"));
  // The list is the full set of monsters, not an addition: the empty list afterwards removes the
  // one at (5, 5), while the player "a" keeps its tile.
  grid.replaceMonsters({MonsterTileClaim{9, 1, 5, 5}});
  grid.replaceMonsters({});
  EXPECT_EQ(grid.occupantAt(1, 5, 5), nullptr);
  EXPECT_EQ(*grid.occupantAt(1, 2, 2), "a");
  // Clearing a floor nobody stands on is harmless. Clearing floor 1 also forgets where "a" was, so
  // the release below finds nothing to free and returns false.
  grid.clearFloor(7);
  grid.clearFloor(1);
  EXPECT_EQ(grid.occupantAt(1, 2, 2), nullptr);
  EXPECT_FALSE(grid.release("a"));
}

TEST(Doors, KindsFacingAndHolding) {
  const std::vector<std::string> rows = {"#####", "#...#", "##D##", "#...#", "#####"};
  FloorAuthorityMap map;
  map.registerFloor(1, floorOf(rows));
  // The kind follows from the surroundings: open floor above and below makes a front door, open
  // floor left and right a side door.
  EXPECT_EQ(DoorAuthority::_kindAt(map, 2, 2, 1), DoorKind::front);
  FloorAuthorityMap side;
  side.registerFloor(1, floorOf({"#####", "#####", "#.D.#", "#####", "#####"}));
  EXPECT_EQ(DoorAuthority::_kindAt(side, 2, 2, 1), DoorKind::side);
  // Double doors in one wall share their kind.
  FloorAuthorityMap twin;
  // Each of these doors has a wall on one side and the other door on the other side, so a
  // neighbouring door has to count like a wall.
  twin.registerFloor(1, floorOf({"######", "#....#", "##DD##", "#....#", "######"}));
  EXPECT_EQ(DoorAuthority::_kindAt(twin, 2, 2, 1), DoorKind::front);
  EXPECT_EQ(DoorAuthority::_kindAt(twin, 3, 2, 1), DoorKind::front);
  // A front door is faced from its own column. (2, 1) is right above it; (1, 2) lies beside it in
  // the wall line and (1, 1) is diagonal, so neither counts.
  EXPECT_TRUE(DoorFacing::isFacing(2, 2, DoorKind::front, 2, 1));
  EXPECT_FALSE(DoorFacing::isFacing(2, 2, DoorKind::front, 1, 2));
  EXPECT_FALSE(DoorFacing::isFacing(2, 2, DoorKind::front, 1, 1));
  // A body at (2, 3), right below the front door, is enough to keep it open.
  EXPECT_TRUE(DoorFacing::holdsOpen(
      2, 2, [](std::int64_t x, std::int64_t y) { return x == 2 && y == 3; }, DoorKind::front));
  // Opens the door from (2, 1) and reports one change. The closing checks below need the door left
  // open by this call.
  const auto opened = DoorAuthority::applyApproachOpenDoor(DoorActor{1, 2, 1, 10}, map, 2, 2, 1, 2, 1);
  ASSERT_EQ(opened.size(), 1u);
  // Stepping onto the door does not close it; stepping off it beyond does.
  const auto none = [](std::int64_t, std::int64_t, std::int64_t) { return false; };
  EXPECT_TRUE(DoorAuthority::applyAutoCloseOnPlayerStep(DoorActor{1, 2, 2, 10}, map, 1, 2, 1, none, {}, 2, 2).empty());
  EXPECT_EQ(DoorAuthority::applyAutoCloseOnPlayerStep(DoorActor{1, 2, 3, 10}, map, 1, 2, 2, none, {}, 2, 3).size(), 1u);
}

TEST(LevelGates, LookupsAndReasons) {
  // Two gates share tile (1, 1). The first one decides: its level 0 reads as no required level,
  // and the 9 of the second is not used.
  const std::vector<LevelGate> gates{LevelGate{1, 1, 0, std::string("f")}, LevelGate{1, 1, 9, std::nullopt},
                                     LevelGate{2, 2, 20, std::string("g")}};
  EXPECT_FALSE(LevelGateRules::requiredLevelAt(gates, 1, 1));
  EXPECT_EQ(LevelGateRules::requiredFlagAt(gates, 1, 1), "f");
  const auto noFlag = [](std::string_view) { return false; };
  // With both demands unmet the level is named first. At level 25 the 20 is met, so the missing
  // flag becomes the reason.
  EXPECT_EQ(LevelGateRules::passageRejection(15, noFlag, 20, "g"), "level_required:20");
  EXPECT_EQ(LevelGateRules::passageRejection(25, noFlag, 20, "g"), "passage_sealed:g");
  // Without a flag there is no rejection here, even for level 1 against 20.
  EXPECT_FALSE(LevelGateRules::passageRejection(1, noFlag, 20, std::nullopt));
  // Text after the prefix that is no number gives no level, rather than 0 or an exception.
  EXPECT_FALSE(LevelGateRules::requiredLevelFromRejection("level_required:abc"));
  EXPECT_EQ(LevelGateRules::requiredLevelFromRejection("level_required:12"), 12);
  EXPECT_EQ(LevelGateRules::passageFlagFromRejection("passage_sealed:"), "");
  EXPECT_EQ(WalkedGates::flag(-5, 300), "gate.walked.-5.300");
}

TEST(MoveChain, OriginsAndChains) {
  // A claimed origin one tile away, diagonals included, is accepted; two tiles is a desync. A
  // different floor is refused even when the tile is the same.
  EXPECT_EQ(MovementAuthority::classifyIntentOrigin(1, 5, 5, 6, 6, 1), MoveStartOriginPolicy::accept);
  EXPECT_EQ(MovementAuthority::classifyIntentOrigin(1, 5, 5, 7, 5, 1), MoveStartOriginPolicy::rejectDesync);
  EXPECT_EQ(MovementAuthority::classifyIntentOrigin(1, 5, 5, 5, 5, 2), MoveStartOriginPolicy::rejectWrongFloor);
  // When the claimed origin equals the known position there is just the step itself. From (5, 5)
  // with a claimed origin of (6, 6), a first step bridges the gap, then the move (1, 0) leads on
  // to (7, 6).
  EXPECT_EQ(MoveStepChain::steps(5, 5, 1, 0, 5, 5).size(), 1u);
  EXPECT_EQ(MoveStepChain::steps(5, 5, 1, 0, 6, 6), (std::vector<MoveGridStep>{{5, 5, 6, 6}, {6, 6, 7, 6}}));
  const auto yes = [](std::int64_t, std::int64_t, std::int64_t) { return true; };
  const auto no = [](std::int64_t, std::int64_t, std::int64_t) { return false; };
  // A direction needs both parts within -1 to 1 and at least one that isn't 0. The three pairs
  // fail by standing still, by a long step on one axis, and by a long step on the second axis.
  for (auto [dx, dy] : {std::pair{0, 0}, {2, 0}, {1, -2}}) {
    EXPECT_EQ(MoveStartValidationRules::validateMoveStart(yes, yes, dx, dy, 1, 0, 0, yes).reason, "invalid_direction");
  }
  // This call and the passing one below differ only in their first two predicates, which swap no
  // and yes. A refused move leaves toX at 0 instead of the target 3 + 1 = 4.
  const auto blocked = MoveStartValidationRules::validateMoveStart(no, yes, 1, 1, 1, 3, 3, no);
  EXPECT_EQ(blocked.reason, "blocked");
  EXPECT_EQ(blocked.toX, 0);
  EXPECT_TRUE(MoveStartValidationRules::validateMoveStart(yes, no, 1, 1, 1, 3, 3, no).ok);
}

// A peer's pose as far as the jump guard reads it, plus one field it only copies.
struct PeerPose {
  std::int64_t floorId = 100;
  // In pixels, at 16 to a tile: 160 is tile 10.
  double x = 0;
  double y = 0;
  std::int64_t hp = 10;
  int facing = 0;
};

TEST(PoseGuard, AJumpOnTheSameFloorKeepsThePreviousPositionAndNothingElse) {
  struct Case {
    const char* name;
    PeerPose previous;
    PeerPose incoming;
    // Whether the guard should keep the previous position.
    bool held;
  };
  // Distances count in whole tiles per axis, and more than two is a jump. From x 160 (tile 10),
  // 207.9 is still tile 12 and passes, while 208 is tile 13 and is held. A revival means hp going
  // from 0 to above 0; it may land anywhere, since the body is placed anew.
  const Case cases[] = {
      {"two tiles on both axes: a walk", {100, 160, 160, 10, 0}, {100, 192, 128, 10, 1}, false},
      {"three tiles across: held", {100, 160, 160, 10, 0}, {100, 208, 160, 10, 1}, true},
      {"five tiles down: held", {100, 160, 160, 10, 0}, {100, 160, 240, 10, 1}, true},
      {"within the same tiles by pixel rounding", {100, 160, 160, 10, 0}, {100, 207.9, 191.9, 10, 1}, false},
      {"another floor: taken", {100, 160, 160, 10, 0}, {101, 800, 800, 10, 1}, false},
      {"a revival far off: taken", {100, 160, 160, 0, 0}, {100, 800, 800, 5, 1}, false},
      {"still dead far off: held", {100, 160, 160, 0, 0}, {100, 800, 800, 0, 1}, true},
      {"dying far off: held", {100, 160, 160, 10, 0}, {100, 800, 800, 0, 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PeerPose out = MovementAuthority::clampPose(c.incoming, c.previous);
    // Both axes are held together, even when only one of them jumped, so the pose never mixes an
    // old x with a new y.
    EXPECT_DOUBLE_EQ(out.x, c.held ? c.previous.x : c.incoming.x);
    EXPECT_DOUBLE_EQ(out.y, c.held ? c.previous.y : c.incoming.y);
    EXPECT_EQ(out.floorId, c.incoming.floorId);
    EXPECT_EQ(out.hp, c.incoming.hp);
    EXPECT_EQ(out.facing, 1);
  }
  // No previous pose: the first one is taken as it is.
  const PeerPose first{100, 4000, 4000, 10, 2};
  EXPECT_DOUBLE_EQ(MovementAuthority::clampPose(first, std::optional<PeerPose>()).x, 4000);
  // The default pose is at (0, 0) on the same floor 100 and alive, so 4000 pixels, or 250 tiles,
  // is a jump and x stays 0.
  EXPECT_DOUBLE_EQ(MovementAuthority::clampPose(first, std::optional<PeerPose>(PeerPose{})).x, 0);
}

TEST(PathSearch, DeterministicPathsLimitsAndBudgets) {
  const auto open = [](std::int64_t, std::int64_t) { return true; };
  const auto inside = [](std::int64_t x, std::int64_t y) { return x >= 0 && y >= 0 && x < 10 && y < 10; };
  // Several routes of three steps lead from (0, 0) to (3, 1). Expecting exactly this one, with the
  // diagonal first, pins the tie-breaking. The start tile is not part of the path.
  const auto path = findPathResult(open, 2, 3, nullptr, inside, 1000, 0, 0, 3, 1);
  ASSERT_EQ(path.status, PathStatus::found);
  EXPECT_EQ(path.path, (std::vector<TileXY>{{1, 1}, {2, 1}, {3, 1}}));
  // Starting on the goal counts as unreachable, not as a path without steps.
  EXPECT_EQ(findPathResult(open, 2, 3, nullptr, inside, 1000, 2, 2, 2, 2).status, PathStatus::unreachable);
  const auto wallAtGoal = [](std::int64_t x, std::int64_t y) { return !(x == 5 && y == 5); };
  EXPECT_EQ(findPathResult(wallAtGoal, 2, 3, nullptr, inside, 1000, 0, 0, 5, 5).status, PathStatus::unreachable);
  // The same search fails with a limit of 6 and succeeds with 7, so running into the limit looks
  // like an unreachable goal to the caller.
  EXPECT_EQ(findPathResult(open, 2, 3, nullptr, inside, 1000, 0, 0, 3, 0, {.limit = 6}).status,
            PathStatus::unreachable);
  EXPECT_EQ(findPathResult(open, 2, 3, nullptr, inside, 1000, 0, 0, 3, 0, {.limit = 7}).path.size(), 3u);
  // The budget is shared through a pointer and counted down. Running out gives aborted, which a
  // caller can tell from unreachable and try again later.
  PathFrameBudget budget{1};
  EXPECT_EQ(findPathResult(open, 2, 3, &budget, inside, 1000, 0, 0, 3, 0).status, PathStatus::aborted);
  EXPECT_EQ(budget.remaining, 0);
  // A diagonal between two walls is allowed.
  const auto corner = [](std::int64_t x, std::int64_t y) { return !((x == 1 && y == 0) || (x == 0 && y == 1)); };
  EXPECT_EQ(findPathResult(corner, 2, 3, nullptr, inside, 1000, 0, 0, 1, 1).path, (std::vector<TileXY>{{1, 1}}));
}

TEST(Landings, LeapsAndStairs) {
  const auto free = [](std::int64_t, std::int64_t) { return true; };
  // A leap at a target on (5, 0) ends beside it, on the side it came from. If only the far side is
  // free, as in the next case, it ends at (6, 0).
  EXPECT_EQ(leapLandingTile(free, 0, 0, 5, 0), (TileXY{4, 0}));
  const auto behind = [](std::int64_t x, std::int64_t y) { return x == 6 && y == 0; };
  EXPECT_EQ(leapLandingTile(behind, 0, 0, 5, 0), (TileXY{6, 0}));
  EXPECT_FALSE(leapLandingTile([](std::int64_t, std::int64_t) { return false; }, 0, 0, 5, 0));
  // The landing handed in, (7, 0), is two tiles from the target at (5, 0), so the answer is the
  // same (4, 0) as a fresh choice gives.
  EXPECT_EQ(resolvePaidLeapLanding(free, 0, 0, TileXY{7, 0}, 5, 0), (TileXY{4, 0}));
  EXPECT_EQ(stairAdjacentLanding(free, 10, 10, StairFacing::north), (TileXY{10, 9}));
  const auto none = [](std::int64_t, std::int64_t) { return false; };
  // With no free neighbour this one falls back to the stair tile itself, while the Free variant
  // below returns nothing and leaves the decision to its caller.
  EXPECT_EQ(stairAdjacentLanding(none, 10, 10), (TileXY{10, 10}));
  EXPECT_FALSE(stairAdjacentFreeLanding(none, 10, 10, StairFacing::east));
  // The center keeps nine tiles to each edge of a 64 wide floor: x 3 rises to 9, and y 60 drops to
  // 54, as 63 - 9 = 54.
  EXPECT_EQ(fitStairPadCenter(3, 60, 64), (TileXY{9, 54}));
  EXPECT_DOUBLE_EQ(LeapArcMotion::progress(0.9), 1.0);
  EXPECT_DOUBLE_EQ(LeapArcMotion::hopProgress(0.14), 0.5);
}

// The step is kept within 0 to 0.14, so a long frame can't skip the motion and a negative one
// can't run it backwards.
TEST(GroundSlamPresentation, CappedStep) {
  EXPECT_DOUBLE_EQ(GroundSlamPresentation::cappedTickDt(0.5), 0.14);
  EXPECT_DOUBLE_EQ(GroundSlamPresentation::cappedTickDt(-1), 0.0);
  EXPECT_DOUBLE_EQ(GroundSlamPresentation::cappedTickDt(0.05), 0.05);
  // NaN compares false with every number, so an ordinary clamp may pass it on; here it must become
  // 0. Infinity is just a very long frame and takes the cap.
  EXPECT_DOUBLE_EQ(GroundSlamPresentation::cappedTickDt(std::numeric_limits<double>::quiet_NaN()), 0.0);
  EXPECT_DOUBLE_EQ(GroundSlamPresentation::cappedTickDt(std::numeric_limits<double>::infinity()), 0.14);
}

TEST(Signs, ParsingApproachAndKeys) {
  // Two of the four entries are usable: "up" is no facing and 7 is no object. Bad entries are
  // skipped without losing the ones after them, and the spaces around "A" are trimmed.
  const auto zones = nlohmann::ordered_json::parse(R"({"signs": [
    {"x": 1, "y": 1, "facing": "south", "message": " A "},
    {"x": 3, "y": 1, "facing": "up", "message": "skipped"},
    7,
    {"x": 2, "y": 3, "facing": "west", "message": "B", "lore": "l1"}]})");
  const auto signs = parseMapSigns(zones);
  ASSERT_EQ(signs.size(), 2u);
  EXPECT_EQ(signs[0].text(), "A");
  EXPECT_EQ(signs[1].lore, "l1");
  std::vector<SimEvent> events;
  // The sign at (1, 1) faces south, so (1, 2) is where it is read. The key is floor, x and y, and
  // the step adds one event.
  const auto key = SignAuthority::lastSignKeyAfterStep("p", 4, std::nullopt, events, signs, 1, 2);
  EXPECT_EQ(key, "4:1:1");
  ASSERT_EQ(events.size(), 1u);
  // A key needs exactly three numeric parts, so the extra part and the "x" make it void. The
  // well-formed key of floor 9 is kept although the player is on floor 4.
  EXPECT_FALSE(SignAuthority::refreshLastSignKey(4, std::string("4:1:1:0"), signs, 1, 2));
  EXPECT_FALSE(SignAuthority::refreshLastSignKey(4, std::string("4:x:1"), signs, 1, 2));
  EXPECT_EQ(SignAuthority::refreshLastSignKey(4, std::string("9:1:1"), signs, 1, 2), "9:1:1");
  // Without a name lookup an item appears as "item" and its number. The summon text below gets
  // only a creature lookup, so its item still shows as a number.
  const AltarSignRecipe carryOnly{{}, {5}, std::nullopt};
  EXPECT_EQ(carryOnly.text(), "Carry these (they are not used up):\nitem 5");
  const AltarSignRecipe summon{{7}, {}, 99};
  EXPECT_EQ(summon.text({.creature = [](std::int64_t) { return std::optional<std::string>("Wyrm"); }}),
            "Offer all of these to summon Wyrm:\nitem 7");
}

TEST(FloorDynamics, DecisionsAndWire) {
  // Counting from revision 3, only 4 may be applied: 3 is a repeat, 2 is old, and 6 shows that 5
  // was missed, so applying it would lose a change. With the third argument false, even the right
  // number is refused.
  EXPECT_EQ(decideDynamicApply(3, 4, true, true), FloorDynamicApplyDecision::applied);
  EXPECT_EQ(decideDynamicApply(3, 3, true, true), FloorDynamicApplyDecision::duplicate);
  EXPECT_EQ(decideDynamicApply(3, 2, true, true), FloorDynamicApplyDecision::stale);
  EXPECT_EQ(decideDynamicApply(3, 6, true, true), FloorDynamicApplyDecision::needsRecovery);
  EXPECT_EQ(decideDynamicApply(3, 4, false, true), FloorDynamicApplyDecision::wrongRuntime);
  // The revision 4.0 reads as the whole number 4. The bare 3 and the door with only a position are
  // dropped, but the delta itself remains valid.
  const auto delta = FloorDynamicDelta::fromJson(
      nlohmann::ordered_json::parse(R"({"floorId": 1, "revision": 4.0, "doors": [3, {"x": 1, "y": 2}]})"));
  ASSERT_TRUE(delta);
  EXPECT_EQ(delta->revision, 4);
  EXPECT_TRUE(delta->doors.empty());
  // The opened door moves to an overlay layer that didn't exist before, and its obstacles cell
  // becomes 0; leaving 6101 there would keep the old door in the layers.
  TileLayers layers{{"obstacles", TileMatrix{{6101, 0}}}};
  applyDoorGidToLayers(layers, 6102, 0, 0);
  EXPECT_EQ(layers.at("overlay")[0][0], 6102);
  EXPECT_EQ(layers.at("obstacles")[0][0], 0);
}

TEST(MotionBuffer, SequencesQueuesAndTrims) {
  AuthoritativeMotionBuffer buffer;
  // Steps 16 pixels along x per sample when the ends are given that way; the sequence number
  // decides how the buffer receives it.
  const auto sample = [](std::int64_t seq, double from, double to) {
    return AuthoritativeMotionSample{seq, 0, 1, from, 0, to, 0, 100, true};
  };
  EXPECT_EQ(buffer.push(sample(1, 0, 16), 0, 0), MotionSampleResult::started);
  EXPECT_EQ(buffer.push(sample(2, 16, 32), 0, 0), MotionSampleResult::queued);
  EXPECT_EQ(buffer.push(sample(3, 32, 48), 0, 0), MotionSampleResult::queued);
  // The last accepted number is 3, so 2 is stale and 3 is a duplicate; neither may be queued
  // again.
  EXPECT_EQ(buffer.push(sample(2, 16, 32), 0, 0), MotionSampleResult::stale);
  EXPECT_EQ(buffer.push(sample(3, 32, 48), 0, 0), MotionSampleResult::duplicate);
  // 0.2 s in small frames is longer than one 0.16 s step, yet samples are still waiting, so
  // playback speeds up to catch up.
  for (int i = 0; i < 20; ++i) (void)buffer.advance(0.01);
  EXPECT_GT(buffer.playbackRate(), 1.0);
  // Number 4 never arrived, so 5 is reported as a gap.
  EXPECT_EQ(buffer.push(sample(5, 200, 216), 0, 0), MotionSampleResult::gap);
  // Equal start and end mean a stop. It ends the motion at once, and the pose has no target left.
  const auto stop = buffer.push(sample(6, 216, 216), 216, 0);
  EXPECT_EQ(stop, MotionSampleResult::corrected);
  EXPECT_FALSE(buffer.pose().moving);
  EXPECT_FALSE(buffer.pose().targetX);

  AuthoritativeMotionBuffer creature(MotionSmoothing::creatures());
  (void)creature.push(sample(1, 0, 16), 0, 0);
  // Sample 1 is playing, and 2 to 5 fill the queue with four. Sample 6 would be the fifth waiting,
  // so the buffer trims.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(creature.push(sample(2 + i, 16.0 * (i + 1), 16.0 * (i + 2)), 0, 0), MotionSampleResult::queued);
  EXPECT_EQ(creature.push(sample(6, 80, 96), 0, 0), MotionSampleResult::trimmed);

  // A 0.16 s step with two more queued: a long frame carries only 1/30 s on.
  AuthoritativeMotionBuffer carry;
  (void)carry.push(sample(1, 0, 16), 0, 0);
  (void)carry.push(sample(2, 16, 32), 0, 0);
  (void)carry.push(sample(3, 32, 48), 0, 0);
  const auto pose = carry.advance(0.5);
  // The first step ends at 16. The carried 1/30 s adds 16 / 30 / 0.16, about 3.3 pixels, at normal
  // rate, so x is near 19.3 rather than two steps further on.
  EXPECT_NEAR(pose.x, 16 + 16 * (1.0 / 30.0) / 0.16 * carry.playbackRate(), 0.5);

  // A body drawn two tiles off is absorbed; four tiles off jumps.
  AuthoritativeMotionBuffer drift;
  (void)drift.push(sample(1, 0, 16), 32, 0);
  // The body is drawn at 32 while the sample starts at 0, and the difference is kept as an offset.
  // At 64 the offset is 0, so the body is put on the new course directly.
  EXPECT_DOUBLE_EQ(drift.offsetX(), 32.0);
  AuthoritativeMotionBuffer jump;
  (void)jump.push(sample(1, 0, 16), 64, 0);
  EXPECT_DOUBLE_EQ(jump.offsetX(), 0.0);
}

}  // namespace
}  // namespace quill::sim
