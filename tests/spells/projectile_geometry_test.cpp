/*
 * Checks the tile and world geometry behind projectiles, from the walk over a line of tiles up to
 * the flight of a shot. The walk leaves out its start tile and reports both side tiles at a
 * corner; the blocker, impact and line checks are tested against walls by those same rules. Tile
 * tests use whole tile numbers, while flight, step and wall distance tests use world units, 16 to
 * a tile. The cases share no state, so they can run in any order.
 */
#include "sim/spells/projectile_geometry.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace quill::sim {
namespace {

using Tiles = std::set<std::pair<std::int64_t, std::int64_t>>;

// A set of blocked tiles that can be called as a tile test, so a case can list just its walls;
// tiles not listed are open.
struct Walls {
  Tiles blocked;
  bool operator()(std::int64_t x, std::int64_t y) const { return blocked.contains({x, y}); }
};

// Every step of a walk, in order.
std::vector<SegmentStep> stepsOfWalk(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
  // Collects until next() returns nothing, which for a walk from a tile to itself is at once.
  std::vector<SegmentStep> out;
  SegmentWalk walk(x0, y0, x1, y1);
  while (auto s = walk.next()) out.push_back(*s);
  return out;
}

// The tiles a walk touches: each step's sideA, sideB (when present), then its tile.
std::vector<TileXY> tilesOfWalk(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
  std::vector<TileXY> out;
  for (const SegmentStep& s : stepsOfWalk(x0, y0, x1, y1)) {
    if (s.sideA) out.push_back(*s.sideA);
    if (s.sideB) out.push_back(*s.sideB);
    out.push_back(TileXY{s.x, s.y});
  }
  return out;
}

TEST(ProjectileGeometry, WalkAlongARowHasNoSides) {
  const auto steps = stepsOfWalk(0, 0, 3, 0);
  ASSERT_EQ(steps.size(), 3u);
  for (std::int64_t i = 0; i < 3; ++i) EXPECT_EQ(steps[i], (SegmentStep{std::nullopt, std::nullopt, i + 1, 0}));
  EXPECT_TRUE(stepsOfWalk(4, 4, 4, 4).empty());
}

TEST(ProjectileGeometry, DiagonalWalkPassesCornersWithBothSides) {
  const auto steps = stepsOfWalk(0, 0, 2, 2);
  ASSERT_EQ(steps.size(), 2u);
  // At a corner sideA is the neighbour along x and sideB the one along y, both seen from the tile
  // being left: from 1, 1 to 2, 2 they are 2, 1 and 1, 2.
  EXPECT_EQ(steps[0], (SegmentStep{TileXY{1, 0}, TileXY{0, 1}, 1, 1}));
  EXPECT_EQ(steps[1], (SegmentStep{TileXY{2, 1}, TileXY{1, 2}, 2, 2}));
  EXPECT_EQ(tilesOfWalk(0, 0, 2, 2), (std::vector<TileXY>{{1, 0}, {0, 1}, {1, 1}, {2, 1}, {1, 2}, {2, 2}}));
}

TEST(ProjectileGeometry, BlockersTable) {
  struct Case {
    const char* name;
    Tiles walls;
    TileXY from, to;
    std::optional<TileXY> blocker;
    TileXY impact;
  };
  // The blocker and the impact tile answer different questions. A wall on the end tile is no
  // blocker, yet the shot lands one tile short of it. A corner stops a shot only when both sides
  // are walls, and then sideA is the tile reported.
  const Case cases[] = {
      {"open line", {}, {0, 0}, {4, 0}, std::nullopt, {4, 0}},
      {"only the end tile blocks: clear, but the shot stops before it", {{4, 0}}, {0, 0}, {4, 0}, std::nullopt, {3, 0}},
      {"a wall midway", {{2, 0}}, {0, 0}, {4, 0}, TileXY{2, 0}, {1, 0}},
      {"a wall on the first step stops at the start", {{1, 0}}, {0, 0}, {4, 0}, TileXY{1, 0}, {0, 0}},
      {"a corner between two walls on the last step", {{2, 1}, {1, 2}}, {0, 0}, {2, 2}, TileXY{2, 1}, {1, 1}},
      {"one side of a corner open", {{1, 0}}, {0, 0}, {2, 2}, std::nullopt, {2, 2}},
      {"the start tile itself never blocks", {{0, 0}}, {0, 0}, {3, 0}, std::nullopt, {3, 0}},
  };
  for (const Case& c : cases) {
    const Walls walls{c.walls};
    const TileTest test = TileTest::of(walls);
    EXPECT_EQ(firstSegmentBlocker(test, c.from.x, c.from.y, c.to.x, c.to.y), c.blocker) << c.name;
    EXPECT_EQ(resolveProjectileImpactTile(test, c.from.x, c.from.y, c.to.x, c.to.y), c.impact) << c.name;
  }
}

TEST(ProjectileGeometry, GridCodesAndEdges) {
  for (std::int64_t code : {0, -1, -2, -3}) EXPECT_FALSE(obstacleCodeBlocks(code)) << code;
  for (std::int64_t code : {-4, 1, 5}) EXPECT_TRUE(obstacleCodeBlocks(code)) << code;
  // Rows are y and columns are x, so the wall that stops the line along row 1 is the 1 at x = 1, y
  // = 1.
  const std::vector<std::vector<std::int64_t>> grid = {{0, -1, -2, -3}, {0, 1, 0, -4}, {0, 0, 0, 0}};
  EXPECT_TRUE(lineClear(grid, 0, 0, 3, 0));
  EXPECT_FALSE(lineClear(grid, 0, 1, 3, 1));
  EXPECT_TRUE(lineClear(grid, 0, 1, 1, 1)) << "the end tile never blocks";
  // The target lies two tiles outside because the end tile is exempt: it is tile -1, passed on the
  // way, that blocks.
  EXPECT_FALSE(lineClear(grid, 0, 0, -2, 0)) << "left of column 0 blocks";
  EXPECT_FALSE(lineClear(grid, 0, 0, 0, -2)) << "above row 0 blocks";
}

TEST(ProjectileGeometry, ConeAlongPlusX) {
  // The tile 3, 2 is about 3.6 tiles away and still inside a range of 3, so the range is not a
  // straight-line distance. The tile 1, 2 is nearer but too far to the side.
  EXPECT_TRUE(isInConeSector(1, 0, 0, 0, 3, 3, 2));
  EXPECT_FALSE(isInConeSector(1, 0, 0, 0, 3, 1, 2));
  EXPECT_FALSE(isInConeSector(1, 0, 0, 0, 3, 0, 0)) << "never the origin";
  EXPECT_FALSE(isInConeSector(1, 0, 0, 0, 3, 4, 0)) << "past the range";
  EXPECT_FALSE(isInConeSector(1, 0, 0, 0, 3, -2, 0)) << "behind";
  // The same two tiles as above, given as boxes in world units with the far edges before the near
  // ones: tile 3, 2 spans 48 to 64 by 32 to 48.
  EXPECT_TRUE(worldAabbOverlapsConeSector(1, 0, 0, 0, 3, 3 * 16 + 16, 2 * 16 + 16, 3 * 16, 2 * 16));
  EXPECT_FALSE(worldAabbOverlapsConeSector(1, 0, 0, 0, 3, 16 + 16, 2 * 16 + 16, 16, 2 * 16));
}

TEST(ProjectileGeometry, FlightTimes) {
  EXPECT_DOUBLE_EQ(arrowFlightSeconds({0, 0}, {250, 0}), 1.0);
  // At 250 units a second this would take 0.032 seconds, but half a tile counts as no flight at
  // all.
  EXPECT_DOUBLE_EQ(arrowFlightSeconds({0, 0}, {8, 0}), 0.0);
  EXPECT_DOUBLE_EQ(projectileFlightSeconds({0, 0}, 0, 0, {100, 0}), 0.0);
}

TEST(ProjectileGeometry, ProjectileSteps) {
  const Walls none{};
  // The target comes before the current position. Only 32 units are left, so a step of 100 is cut
  // short there.
  const auto last = stepTowardClear(TileTest::of(none), {40, 8}, {8, 8}, 100);
  ASSERT_TRUE(last);
  EXPECT_EQ(*last, (WorldPoint{40, 8})) << "a step longer than the way left lands on the target";
  const Walls wall{{{1, 0}}};
  // From x = 8 a step of 10 ends at 18, inside the wall tile that spans 16 to 32.
  EXPECT_FALSE(stepTowardClear(TileTest::of(wall), {40, 8}, {8, 8}, 10)) << "the next tile is a wall";
  const auto hit = wallHitDistanceWorld(TileTest::of(wall), {8, 8}, {56, 8});
  ASSERT_TRUE(hit);
  // The wall's near edge is 8 units away; the 16 expected here reaches x = 24, the middle of that
  // tile.
  EXPECT_DOUBLE_EQ(*hit, 16.0);
}

}  // namespace
}  // namespace quill::sim
