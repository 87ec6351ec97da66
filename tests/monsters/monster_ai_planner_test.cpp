/*
 * Checks how monsters pick their next tile: whether to chase, hold or flee, which tile a chase,
 * flight or roam steps to, and how a path search result turns into steps. The planner is called
 * through static functions that take the map as a callable returning true for a free tile, so a
 * grid of text is enough to act as a floor. Tests hand in a path budget, a fallback search or a
 * seeded random source where a call needs one. The last test compares region labels with the path
 * search over pairs of free tiles on one small map.
 */
#include "sim/monsters/monster_ai_planner.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "sim/map/floor_region_labels.h"

namespace quill::sim {
namespace {

// A grid drawn as text: '#' blocks, anything else is free; outside is blocked.
struct Grid {
  std::vector<std::string> rows;
  std::set<std::pair<std::int64_t, std::int64_t>> extraBlocked;
  bool operator()(std::int64_t x, std::int64_t y) const {
    // The row index is tested first because the width is read from that row: with 3 rows, y = 3
    // returns here before rows[3] is touched.
    if (y < 0 || x < 0 || y >= static_cast<std::int64_t>(rows.size()) ||
        x >= static_cast<std::int64_t>(rows[static_cast<std::size_t>(y)].size()))
      return false;
    if (extraBlocked.contains({x, y})) return false;
    return rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] != '#';
  }
};

// An open field with the origin at (10, 10), so negative offsets stay inside.
Grid openField() { return Grid{std::vector<std::string>(21, std::string(21, '.')), {}}; }

// Offsets from -10 to 10 on either axis stay inside the 21 by 21 field, so at(-1, 0) is tile (9,
// 10).
TileXY at(std::int64_t dx, std::int64_t dy) { return TileXY{10 + dx, 10 + dy}; }

// The rows fit a default of 4 with the range as ceiling: at range 7 an unset distance gives 4 and
// a configured 9 drops to 7, while at range 3 even the default is cut to 3.
TEST(MonsterAiPlanner, KiteDistanceTable) {
  struct Case {
    std::int64_t range;
    std::optional<std::int64_t> configured;
    std::int64_t expected;
  };
  for (const Case& c : {Case{7, std::nullopt, 4}, Case{7, 9, 7}, Case{3, std::nullopt, 3}, Case{1, 5, 1}}) {
    EXPECT_EQ(MonsterAiPlanner::kiteDistanceTiles(c.range, c.configured), c.expected) << c.range;
  }
}

// With range 7 and no configured distance the kite distance is 4, so a clear line gives chase at
// 5, hold at 4 and flee at 3. A blocked line turns 3 into a chase, but at 1 or 0 the monster still
// flees. Range 1 holds at 0 and 1 instead of fleeing.
TEST(MonsterAiPlanner, IntentTable) {
  struct Case {
    std::int64_t range, distance;
    bool lineClear;
    MonsterMoveIntent expected;
  };
  const std::vector<Case> cases = {
      {7, 5, true, MonsterMoveIntent::chase}, {7, 4, true, MonsterMoveIntent::hold},
      {7, 3, true, MonsterMoveIntent::flee},  {7, 1, false, MonsterMoveIntent::flee},
      {7, 0, false, MonsterMoveIntent::flee}, {7, 3, false, MonsterMoveIntent::chase},
      {1, 0, true, MonsterMoveIntent::hold},  {1, 1, true, MonsterMoveIntent::hold},
      {1, 2, true, MonsterMoveIntent::chase},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MonsterAiPlanner::intent(c.range, c.distance, std::nullopt, c.lineClear), c.expected)
        << c.range << " " << c.distance << " " << c.lineClear;
  }
}

// Each axis is measured on its own and 16 is included: (16, 16) is in reach although it lies about
// 22.6 pixels away in a straight line.
TEST(MonsterAiPlanner, MeleeReachInPixels) {
  EXPECT_TRUE(MonsterAiPlanner::inMeleeReach(0, 0, 16, 16));
  EXPECT_FALSE(MonsterAiPlanner::inMeleeReach(0, 0, 16.5, 0));
}

TEST(MonsterAiPlanner, DirectAndGreedyStepsOnAFreeGrid) {
  const Grid g = openField();
  EXPECT_EQ(MonsterAiPlanner::pickDirectChaseStep(g, at(0, 0), at(3, 0)), at(1, 0));
  EXPECT_EQ(MonsterAiPlanner::pickDirectChaseStep(g, at(0, 0), at(3, 1)), at(1, 1));
  // Unlike the direct step, the greedy one prefers a straight move along the longer axis, and x
  // wins a tie such as (2, 2).
  EXPECT_EQ(MonsterAiPlanner::pickChaseStep(g, at(0, 0), at(2, 2)), at(1, 0));
  EXPECT_EQ(MonsterAiPlanner::pickChaseStep(g, at(0, 0), at(3, 1)), at(1, 0));
  EXPECT_EQ(MonsterAiPlanner::pickChaseStep(g, at(0, 0), at(1, 3)), at(0, 1));
}

TEST(MonsterAiPlanner, GreedyStepAroundBlockedTiles) {
  Grid g = openField();
  g.extraBlocked.insert({11, 10});
  // Tile (11, 10) is at(1, 0), the only tile that leads straight to the target. The greedy step
  // gives up rather than sidestep.
  EXPECT_EQ(MonsterAiPlanner::pickChaseStep(g, at(0, 0), at(3, 0)), std::nullopt);
  g.extraBlocked.insert({10, 11});
  // With both straight moves blocked the diagonal is taken, even though it passes between two
  // blocked tiles.
  EXPECT_EQ(MonsterAiPlanner::pickChaseStep(g, at(0, 0), at(3, 3)), at(1, 1));
}

TEST(MonsterAiPlanner, NoChasePlannerStepsWhenAdjacent) {
  const Grid g = openField();
  PathFrameBudget budget{100};
  for (const TileXY t : {at(0, 0), at(1, 0), at(1, 1), at(-1, -1)}) {
    EXPECT_EQ(MonsterAiPlanner::pickDirectChaseStep(g, at(0, 0), t), std::nullopt);
    EXPECT_EQ(MonsterAiPlanner::pickMeleeSlotStep(g, 96, at(0, 0), &budget, t), std::nullopt);
    // The search result does hold a step, onto the target's own tile, so an empty answer shows
    // that adjacency overrides a found path.
    const PathResult r{PathStatus::found, {t}};
    EXPECT_EQ(MonsterAiPlanner::resolveChaseStep(g, 96, at(0, 0), &budget, r, t), std::nullopt);
    EXPECT_TRUE(MonsterAiPlanner::buildChaseStepPrefix(g, true, at(0, 0), r, t).empty());
  }
}

TEST(MonsterAiPlanner, UnreachableResultStepsOnlyDiagonallyWhenFar) {
  // A wall right of the target's column keeps the slot step from existing.
  const Grid g{{"..........", "..........", ".........."}, {}};
  const PathResult unreachable{PathStatus::unreachable, {}};
  EXPECT_EQ(MonsterAiPlanner::resolveChaseStep(g, 96, {0, 1}, nullptr, unreachable, {4, 1}), std::nullopt);
  EXPECT_EQ(MonsterAiPlanner::resolveChaseStep(g, 96, {0, 1}, nullptr, unreachable, {2, 1}), (TileXY{1, 1}));
}

TEST(MonsterAiPlanner, StepPrefixStopsBeforeTheTarget) {
  const Grid g = openField();
  for (std::int64_t d = 2; d <= 8; ++d) {
    const TileXY target = at(d, 0);
    const PathResult r{PathStatus::found, {at(1, 0)}};
    const std::vector<TileXY> prefix = MonsterAiPlanner::buildChaseStepPrefix(g, true, at(0, 0), r, target);
    ASSERT_FALSE(prefix.empty());
    EXPECT_LE(prefix.size(), 3u);
    // A tile with a successor must not yet be in melee, so the prefix may end beside the target
    // but not run on from there. A one-tile prefix has nothing to check here.
    for (std::size_t i = 1; i < prefix.size(); ++i) {
      EXPECT_FALSE(MonsterAiPlanner::inGridMelee(prefix[i - 1], target)) << d;
    }
  }
}

TEST(MonsterAiPlanner, FleeStepsTable) {
  const Grid g = openField();
  EXPECT_EQ(MonsterAiPlanner::pickFleeStep(g, at(0, 0), at(1, 0)), at(-1, 0));
  // Moving to (0, -1) or (-1, -1) both raise the distance from 1 to 2; the straight move is the
  // one expected.
  EXPECT_EQ(MonsterAiPlanner::pickFleeStep(g, at(0, 0), at(1, 1)), at(0, -1));
  // Every neighbour brings the mover closer: nothing.
  Grid boxed{{"###", "#.#", "###", "..."}, {}};
  // All eight tiles around {1, 1} are blocked; the open bottom row only gives the threat a place
  // to stand.
  EXPECT_EQ(MonsterAiPlanner::pickFleeStep(boxed, {1, 1}, {1, 3}), std::nullopt);
}

TEST(MonsterAiPlanner, FleeNeverStepsOntoTheThreatOrCloser) {
  const Grid g = openField();
  PathFrameBudget budget{1000};
  for (std::int64_t dx = -2; dx <= 2; ++dx) {
    for (std::int64_t dy = -2; dy <= 2; ++dy) {
      if (dx == 0 && dy == 0) continue;
      const TileXY threat = at(dx, dy);
      const auto step = MonsterAiPlanner::pickFleeStep(g, at(0, 0), threat, nullptr, &budget);
      ASSERT_TRUE(step.has_value());
      EXPECT_FALSE(*step == threat);
      // Equal distance is accepted, so a sideways step passes; only a step that shortens the
      // distance fails.
      EXPECT_GE(MonsterAiPlanner::_cheb(*step, threat), MonsterAiPlanner::_cheb(at(0, 0), threat));
    }
  }
}

TEST(MonsterAiPlanner, RoamStaysWithinRadiusAndDrawsNothingWhenBoxedIn) {
  const Grid g = openField();
  SeededRandom random(3);
  TileXY pos = at(0, 0);
  // Each step becomes the next starting tile while the centre stays fixed, so the walk reaches the
  // edge cases of the radius instead of testing only first steps.
  for (int i = 0; i < 200; ++i) {
    const auto step = MonsterAiPlanner::pickRoamStep(g, at(0, 0), 2, pos, random);
    ASSERT_TRUE(step.has_value());
    EXPECT_LE(MonsterAiPlanner::_cheb(*step, at(0, 0)), 2);
    pos = *step;
  }
  const Grid boxed{{"###", "#.#", "###"}, {}};
  // Two generators with one seed stay in step only if they draw equally often. Matching next
  // values therefore prove that the failed pick used no draw, which would otherwise shift later
  // rolls.
  SeededRandom a(5), b(5);
  EXPECT_EQ(MonsterAiPlanner::pickRoamStep(boxed, {1, 1}, 3, {1, 1}, a), std::nullopt);
  EXPECT_EQ(a.nextU64(), b.nextU64());
}

TEST(MonsterAiPlanner, PlanChasePathFallsBackOnlyWhenNeeded) {
  const Grid g = openField();
  int calls = 0;
  const auto fallback = [&] {
    ++calls;
    return PathResult{PathStatus::unreachable, {}};
  };
  const PathResult direct = MonsterAiPlanner::planChasePath(g, true, at(0, 0), fallback, at(4, 0));
  EXPECT_EQ(direct.status, PathStatus::found);
  EXPECT_EQ(calls, 0);
  // The field is just as open as before; the false flag alone sends the call to the fallback,
  // whose unreachable result must come back as it is.
  const PathResult blocked = MonsterAiPlanner::planChasePath(g, false, at(0, 0), fallback, at(4, 0));
  EXPECT_EQ(blocked.status, PathStatus::unreachable);
  EXPECT_EQ(calls, 1);
}

// The region labels answer "different areas" only where no search could
// ever join the tiles, and agree with the search everywhere else.
TEST(FloorRegionLabels, AgreeWithTheSearch) {
  const std::vector<std::string> rows = {
      "......#.....", ".####.#.###.", ".#..#.#...#.", ".#..#.####..", "......#.....", "#######..#.#", "..#......#..",
  };
  TileMatrix cells;
  for (const std::string& r : rows) {
    TileRow row;
    // The labels read this layer while the search reads the Grid, so both are built from the same
    // text and must agree on which tiles are blocked.
    for (char c : r) row.push_back(c == '#' ? 5 : 0);
    cells.push_back(row);
  }
  const ObstacleLayer layer(cells);
  const FloorRegionLabels labels(layer);
  const Grid g{rows, {}};
  const auto inBounds = [&](std::int64_t x, std::int64_t y) { return layer.inBounds(x, y); };
  EXPECT_GE(labels.regionCount(), 2);
  for (std::int64_t y0 = 0; y0 < layer.height(); ++y0) {
    for (std::int64_t x0 = 0; x0 < layer.width(); ++x0) {
      if (!g(x0, y0)) continue;
      for (std::int64_t y1 = 0; y1 < layer.height(); ++y1) {
        for (std::int64_t x1 = 0; x1 < layer.width(); ++x1) {
          if (!g(x1, y1) || (x0 == x1 && y0 == y1)) continue;
          // The limit is far above the map's 84 tiles, since a search cut short would count as not
          // found and disagree with labels that allow the connection.
          const PathResult r = findPathResult(g, 2, 3, nullptr, inBounds, 100000, x0, y0, x1, y1, {.limit = 100000});
          EXPECT_EQ(labels.mayConnect(x0, y0, x1, y1), r.status == PathStatus::found)
              << x0 << "," << y0 << " -> " << x1 << "," << y1;
        }
      }
    }
  }
  EXPECT_TRUE(labels.mayConnect(6, 0, 0, 0));  // a blocked end tells nothing
}

}  // namespace
}  // namespace quill::sim
