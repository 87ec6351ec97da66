#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "components/game/map/floor_nav.h"
#include "components/game/map/ground_loot_tile_index.h"
#include "components/game/map/map_layer.h"
#include "components/game/map/path_finder.h"
#include "components/game/map/projectile_collision.h"
#include "components/game/map/radial_wave_tiles.h"
#include "imports/dungeon_floors.h"
#include "sim/map/floor_map.h"
#include "sim/map/tile_collision.h"

namespace quill::client {
namespace {

sim::TileMatrix open(std::int32_t w, std::int32_t h) {
  return sim::TileMatrix(static_cast<std::size_t>(h), sim::TileRow(static_cast<std::size_t>(w), 0));
}

const TileAvoid kNone = [](std::int64_t, std::int64_t) { return false; };

// ------------------------------------------------------------- path finder

TEST(PathFinder, ASearchToTheStartTileIsUnreachableWithNoPath) {
  sim::TileMatrix cells = open(5, 5);
  MapLayer layer(&cells);
  const PathFinder finder(&layer);
  const PathFindResult r = finder.findPathResult(2, 2, 2, 2, kNone, 1, 1);
  EXPECT_EQ(r.status, sim::PathStatus::unreachable);
  EXPECT_TRUE(r.path.empty());
}

TEST(PathFinder, APathListsTheStepsAfterTheStartUpToTheGoal) {
  sim::TileMatrix cells = open(6, 1);
  MapLayer layer(&cells);
  const PathFinder finder(&layer);
  const PathFindResult r = finder.findPathResult(0, 0, 3, 0, kNone, 1, 1);
  ASSERT_EQ(r.status, sim::PathStatus::found);
  EXPECT_EQ(r.path, (std::vector<GridPosition>{{1, 0}, {2, 0}, {3, 0}}));
}

TEST(PathFinder, AClosedDoorEndsAPathThatOpensDoorsButNoneLeadsThroughOne) {
  // A corridor with a closed door at x = 2.
  sim::TileMatrix cells = open(5, 1);
  cells[0][2] = 6101;
  MapLayer layer(&cells);
  const PathFinder finder(&layer);
  EXPECT_EQ(finder.findPathResult(0, 0, 2, 0, kNone, 1, 1).status, sim::PathStatus::unreachable);
  const PathFindResult toDoor = finder.findPathResult(0, 0, 2, 0, kNone, 1, 1, {.opensDoors = true});
  ASSERT_EQ(toDoor.status, sim::PathStatus::found);
  EXPECT_EQ(toDoor.path.back(), (GridPosition{2, 0}));
  EXPECT_EQ(finder.findPathResult(0, 0, 4, 0, kNone, 1, 1, {.opensDoors = true}).status, sim::PathStatus::unreachable);
}

// The steered route's table is taken at its first search, while the door
// in the wall is closed; once the door opens the way through it is found,
// and every way is as short as the plain search's.
TEST(PathFinder, ARouteByLandmarksIsAsShortAndGoesThroughADoorOpenedAfterTheTableWasTaken) {
  sim::TileMatrix cells = open(40, 30);
  for (std::size_t y = 0; y + 1 < 30; ++y) cells[y][20] = -2;
  cells[5][20] = 6101;
  MapLayer layer(&cells);
  const PathFinder finder(&layer);
  const auto cost = [](const PathFindResult& r, std::int32_t x, std::int32_t y) {
    std::int64_t c = 0;
    for (const GridPosition& p : r.path) {
      c += (p.x != x && p.y != y) ? 3 : 2;
      x = p.x;
      y = p.y;
    }
    return c;
  };
  const auto both = [&] {
    const PathSearch plain{.maxExpansions = 8192, .pathLimit = 4096};
    PathSearch steered = plain;
    steered.byLandmarks = true;
    return std::pair{finder.findPathResult(2, 5, 37, 5, kNone, 2, 3, plain),
                     finder.findPathResult(2, 5, 37, 5, kNone, 2, 3, steered)};
  };
  const auto [aroundPlain, around] = both();
  ASSERT_EQ(around.status, sim::PathStatus::found);
  ASSERT_NE(finder.landmarks(2, 3), nullptr);
  EXPECT_EQ(cost(around, 2, 5), cost(aroundPlain, 2, 5));
  EXPECT_EQ(std::count(around.path.begin(), around.path.end(), GridPosition{20, 29}), 1);
  cells[5][20] = 0;
  const auto [throughPlain, through] = both();
  ASSERT_EQ(through.status, sim::PathStatus::found);
  EXPECT_EQ(cost(through, 2, 5), cost(throughPlain, 2, 5));
  EXPECT_EQ(cost(through, 2, 5), 35 * 2);
  EXPECT_EQ(PathFinder().landmarks(2, 3), nullptr);
}

TEST(PathFinder, ASpentFrameBudgetAbortsAtOnce) {
  sim::TileMatrix cells = open(5, 5);
  MapLayer layer(&cells);
  const PathFinder finder(&layer);
  sim::PathFrameBudget budget{0};
  EXPECT_EQ(finder.findPathResult(0, 0, 4, 4, kNone, 1, 1, {.frameBudget = &budget}).status, sim::PathStatus::aborted);
}

TEST(PathFinder, AGoalBeyondTheCostLimitIsNeverFound) {
  sim::TileMatrix cells = open(130, 1);
  MapLayer layer(&cells);
  const PathFinder finder(&layer);
  // 120 straight steps at cost 1 reach the limit; with plenty of expansions
  // the search runs dry, with the default 192 it does too on a corridor.
  EXPECT_EQ(finder.findPathResult(0, 0, 120, 0, kNone, 1, 1, {.maxExpansions = 10000}).status,
            sim::PathStatus::unreachable);
  EXPECT_EQ(finder.findPathResult(0, 0, 119, 0, kNone, 1, 1, {.maxExpansions = 10000}).status, sim::PathStatus::found);
  // On an open field the default 192 expansions run out first.
  sim::TileMatrix field = open(130, 130);
  MapLayer wide(&field);
  EXPECT_EQ(PathFinder(&wide).findPathResult(0, 0, 0, 125, kNone, 1, 1).status, sim::PathStatus::aborted);
}

TEST(PathFinder, AvoidedTilesAreNeverEnteredNorEnded) {
  sim::TileMatrix cells = open(3, 3);
  MapLayer layer(&cells);
  const PathFinder finder(&layer);
  const TileAvoid middle = [](std::int64_t x, std::int64_t y) { return x == 1 && y == 1; };
  const PathFindResult r = finder.findPathResult(0, 1, 2, 1, middle, 1, 1);
  ASSERT_EQ(r.status, sim::PathStatus::found);
  for (const GridPosition& p : r.path) EXPECT_NE(p, (GridPosition{1, 1}));
  EXPECT_EQ(finder.findPathResult(0, 0, 1, 1, middle, 1, 1).status, sim::PathStatus::unreachable);
}

TEST(PathFinder, StepsAndEntriesFollowTheDoorRules) {
  sim::TileMatrix cells = open(3, 3);
  cells[1][1] = 6101;
  MapLayer layer(&cells);
  const PathFinder finder(&layer);
  struct Case {
    std::int64_t fx, fy;
    bool opens;
    bool allowed;
  };
  // Into the closed door at (1, 1): straight with opens doors only.
  for (const Case c : {Case{0, 1, true, true}, Case{1, 0, true, true}, Case{0, 1, false, false},
                       Case{0, 0, true, false}, Case{2, 2, true, false}}) {
    EXPECT_EQ(finder.canStep(c.fx, c.fy, 1, 1, nullptr, c.opens), c.allowed) << c.fx << "," << c.fy << " " << c.opens;
  }
  EXPECT_TRUE(finder.canStep(0, 0, 1, 0, nullptr, false));
  EXPECT_FALSE(finder.canStep(
      0, 0, 1, 0, [](std::int64_t, std::int64_t) { return true; }, false));
  EXPECT_FALSE(finder.canStep(0, 0, -1, 0, nullptr, true));
  EXPECT_TRUE(finder.canMoveTo(1, 1, nullptr, true));
  EXPECT_FALSE(finder.canMoveTo(1, 1));
  EXPECT_FALSE(finder.canMoveTo(-1, 0, nullptr, true));
  EXPECT_FALSE(finder.canMoveTo(0, 0, [](std::int64_t, std::int64_t) { return true; }));
}

TEST(PathFinder, WithoutALayerEveryQueryAnswersNo) {
  const PathFinder finder;
  EXPECT_EQ(finder.findPathResult(0, 0, 1, 0, kNone, 1, 1).status, sim::PathStatus::unreachable);
  EXPECT_FALSE(finder.canMoveTo(0, 0));
  EXPECT_FALSE(finder.canStep(0, 0, 1, 0, nullptr, true));
}

// ------------------------------------------------------------- loot index

TEST(GroundLootTileIndex, KeysLiveInAllMapsOrNoneAndTilesKeepTheirOrder) {
  GroundLootTileIndex<int> index;
  index.put("a", 1, 1, 10);
  index.put("b", 1, 1, 20);
  index.put("c", 1, 1, 30);
  EXPECT_EQ(index.at(1, 1), (std::vector<int>{10, 20, 30}));
  // Moving a key leaves its old tile and goes to the end of the new one's order.
  index.put("a", 2, 2, 11);
  EXPECT_EQ(index.at(1, 1), (std::vector<int>{20, 30}));
  EXPECT_EQ(index.at(2, 2), (std::vector<int>{11}));
  EXPECT_EQ(index.values(), (std::vector<int>{20, 30, 11}));
  index.put("x", 5, 5, 1);
  index.put("x", 6, 6, 2);
  EXPECT_FALSE(index.hasTile(5, 5));
  EXPECT_TRUE(index.at(5, 5).empty());
  EXPECT_EQ(index.remove("zz"), std::nullopt);
  EXPECT_EQ(index.size(), 4u);
  EXPECT_EQ(index.remove("b"), 20);
  EXPECT_EQ(index["b"], nullptr);
  ASSERT_NE(index["c"], nullptr);
  EXPECT_EQ(*index["c"], 30);
  index.clear();
  EXPECT_EQ(index.size(), 0u);
  EXPECT_EQ(index.tileCount(), 0u);
}

// ------------------------------------------------------------- projectile step

TEST(ProjectileCollision, StepsStopAtTheTargetAndAtBlockingTiles) {
  const engine::Vector2 here(8, 8);
  // Within 0.001 pixels the projectile has arrived where it is.
  const auto arrived = ProjectileCollision::stepToward(engine::Vector2(8.0005, 8), nullptr, here, 5);
  ASSERT_TRUE(arrived.has_value());
  EXPECT_EQ(arrived->x, here.x);
  // Without a layer a long step lands exactly on the target.
  const auto landed = ProjectileCollision::stepToward(engine::Vector2(20, 8), nullptr, here, 50);
  ASSERT_TRUE(landed.has_value());
  EXPECT_FLOAT_EQ(landed->x, 20);
  EXPECT_FLOAT_EQ(landed->y, 8);
  struct Case {
    std::int32_t code;
    bool stops;
  };
  for (const Case c : {Case{-4, true}, Case{-5, true}, Case{6101, true}, Case{-2, false}, Case{-3, false}}) {
    sim::TileMatrix cells = open(4, 1);
    cells[0][1] = c.code;
    MapLayer layer(&cells);
    const auto next = ProjectileCollision::stepToward(engine::Vector2(56, 8), &layer, here, 16);
    EXPECT_EQ(!next.has_value(), c.stops) << c.code;
  }
}

// ------------------------------------------------------------- radial tiles

TEST(RadialWaveTiles, ARayAlongAnAxisRunsOneHundredTilesOut) {
  const std::vector<GridPosition> east = RadialWaveTiles::tilesAlongAngle(5, 5, 0);
  ASSERT_EQ(east.size(), 100u);
  EXPECT_EQ(east.front(), (GridPosition{6, 5}));
  EXPECT_EQ(east.back(), (GridPosition{105, 5}));
  const std::vector<GridPosition> north = RadialWaveTiles::tilesAlongAngle(0, 0, -std::acos(-1.0) / 2);
  ASSERT_FALSE(north.empty());
  EXPECT_EQ(north.front(), (GridPosition{0, -1}));
  for (const GridPosition& p : north) EXPECT_EQ(p.x, 0);
}

TEST(RadialWaveTiles, AtACornerBothSideTilesComeBeforeTheDiagonal) {
  const std::vector<GridPosition> ray = RadialWaveTiles::tilesAlongAngle(0, 0, std::atan(1.0));
  ASSERT_GE(ray.size(), 6u);
  EXPECT_EQ(ray[0], (GridPosition{1, 0}));
  EXPECT_EQ(ray[1], (GridPosition{0, 1}));
  EXPECT_EQ(ray[2], (GridPosition{1, 1}));
  EXPECT_EQ(ray[5], (GridPosition{2, 2}));
  for (const GridPosition& p : ray) EXPECT_LE(std::max(std::abs(p.x), std::abs(p.y)), RadialWaveTiles::kRange);
  EXPECT_EQ(ray.back(), (GridPosition{100, 100}));
  // The start tile is never part of it, whatever the angle.
  for (double a = 0; a < 6.3; a += 0.37) {
    for (const GridPosition& p : RadialWaveTiles::tilesAlongAngle(3, 4, a)) EXPECT_NE(p, (GridPosition{3, 4}));
  }
  EXPECT_TRUE(RadialWaveTiles::tilesAlongAngle(0, 0, std::nan("")).empty());
}

// ------------------------------------------------------------- floor nav

class FloorNavTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (sim::DungeonFloors::floors().empty()) sim::DungeonFloors::load();
  }
};

sim::CachedFloorMap corridorMap() {
  sim::CachedFloorMap m;
  m.width = 4;
  m.height = 1;
  sim::TileMatrix obstacles = open(4, 1);
  obstacles[0][3] = -2;
  m.layers["obstacles"] = obstacles;
  // Ground under every cell: a cell with no ground is baked as void.
  m.layers["ground"] = sim::TileMatrix(1, sim::TileRow(4, 3922));
  return m;
}

TEST_F(FloorNavTest, CatalogFloorsAreSearchedFromAPrivateCopyAndUndefinedOnesNotAtAll) {
  ASSERT_FALSE(sim::DungeonFloors::floors().empty());
  const std::int64_t city = sim::DungeonFloors::floors().front().id;
  sim::CachedFloorMap map = corridorMap();
  FloorNav nav([&](std::int64_t f) { return f == city || f == 999999 ? &map : nullptr; });
  nav.ensureLoaded(999999);
  EXPECT_EQ(nav.pathfinder(999999), nullptr);
  nav.ensureLoaded(city);
  ASSERT_NE(nav.pathfinder(city), nullptr);
  EXPECT_TRUE(nav.obstacles(city)->isWalkable(0, 0));
  EXPECT_FALSE(nav.obstacles(city)->isWalkable(3, 0));
  // The copy is private: a write to the map is not seen.
  (*map.layer("obstacles"))[0][1] = -2;
  EXPECT_TRUE(nav.obstacles(city)->isWalkable(1, 0));
  // A key the runtime stored for an undefined floor is still no answer.
  nav.bindFromRuntime({999999, "proc://x/floor/1.json"}, ClientObstacleGrid::build(map, sim::TileCollision{}, false));
  EXPECT_EQ(nav.pathfinder(999999), nullptr);
  nav.evict(city);
  EXPECT_EQ(nav.pathfinder(city), nullptr);
  EXPECT_EQ(nav.obstacles(city), nullptr);
}

TEST_F(FloorNavTest, ARuntimeGridReplacesTheLayerAndKeepsTheFinder) {
  const std::int64_t city = sim::DungeonFloors::floors().front().id;
  sim::CachedFloorMap map = corridorMap();
  FloorNav nav([&](std::int64_t) { return &map; });
  nav.ensureLoaded(city);
  const PathFinder* before = nav.pathfinder(city);
  ASSERT_NE(before, nullptr);
  auto live = ClientObstacleGrid::build(map, sim::TileCollision::instance(), true);
  live->cells[0][2] = -2;
  nav.ensureLoaded(city, live);
  EXPECT_EQ(nav.pathfinder(city), before);
  EXPECT_EQ(nav.obstacles(city), &live->layer);
  EXPECT_EQ(before->findPathResult(0, 0, 2, 0, kNone, 1, 1).status, sim::PathStatus::unreachable);
  // Evicting by another map path leaves it.
  nav.evict(city, std::string("elsewhere.json"));
  EXPECT_NE(nav.pathfinder(city), nullptr);
}

}  // namespace
}  // namespace quill::client
