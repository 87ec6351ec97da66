#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "sim/map/grid_path_search.h"

namespace quill::sim {
namespace {

struct Grid {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::vector<char> open;  // row-major
  [[nodiscard]] bool inside(std::int64_t x, std::int64_t y) const {
    return x >= 0 && y >= 0 && x < width && y < height;
  }
  [[nodiscard]] bool passable(std::int64_t x, std::int64_t y) const {
    return open[static_cast<std::size_t>(y * width + x)] != 0;
  }
};

Grid randomGrid(std::mt19937& rng) {
  Grid g;
  g.width = std::uniform_int_distribution<std::int64_t>(1, 48)(rng);
  g.height = std::uniform_int_distribution<std::int64_t>(1, 48)(rng);
  const double walls = std::uniform_real_distribution<double>(0.0, 0.55)(rng);
  std::bernoulli_distribution wall(walls);
  g.open.resize(static_cast<std::size_t>(g.width * g.height));
  for (char& c : g.open) c = wall(rng) ? 0 : 1;
  return g;
}

struct Outcome {
  PathResult result;
  std::int64_t budgetLeft = -1;
  std::set<std::pair<std::int64_t, std::int64_t>> asked;
};

// Searches on many random grids, each once through the general search and
// once through the public entry (which takes the flat arrays wherever they
// fit), must agree tile for tile, in status, in the budget spent and in which
// tiles were asked about; with landmarks as without.
TEST(GridPathSearch, FlatArraysFindTheSameTilesAsTheGeneralSearch) {
  struct Costs {
    std::int64_t straight, diagonal;
  };
  const Costs costs[] = {{2, 3}, {10, 14}, {1, 1}, {3, 2}, {1, 5}, {7, 9}};
  std::mt19937 rng(65);
  int flatRuns = 0;
  int found = 0;
  for (int round = 0; round < 3000; ++round) {
    const Grid g = randomGrid(rng);
    const Costs c = costs[round % std::size(costs)];
    auto coord = [&](std::int64_t n) { return std::uniform_int_distribution<std::int64_t>(0, n - 1)(rng); };
    const std::int64_t sx = coord(g.width), sy = coord(g.height), gx = coord(g.width), gy = coord(g.height);
    const std::int64_t maxExpansions = std::uniform_int_distribution<std::int64_t>(1, 3000)(rng);
    const std::int64_t limit = round % 3 == 0 ? 1'000'000 : std::uniform_int_distribution<std::int64_t>(0, 300)(rng);
    const bool withBudget = round % 4 == 1;
    const std::int64_t budget0 = std::uniform_int_distribution<std::int64_t>(0, 400)(rng);
    const bool withGrid = round % 2 == 0;
    // Half the searches may end on a blocked goal, as a mover opening a door does.
    const bool goalAlwaysOpen = round % 5 == 2;
    // A third steer by landmarks taken over every tile the search may pass.
    const bool withLandmarks = withGrid && round % 3 == 1;
    const PathLandmarks landmarks =
        withLandmarks ? PathLandmarks::build(g.width, g.height, c.straight, c.diagonal,
                                             [&](std::int64_t x, std::int64_t y) {
                                               return g.passable(x, y) || (goalAlwaysOpen && x == gx && y == gy);
                                             })
                      : PathLandmarks{};

    const auto run = [&](bool general) {
      Outcome out;
      PathFrameBudget budget{budget0};
      const auto passable = [&](std::int64_t x, std::int64_t y) {
        out.asked.insert({x, y});
        if (goalAlwaysOpen && x == gx && y == gy) return true;
        return g.passable(x, y);
      };
      const auto inside = [&](std::int64_t x, std::int64_t y) { return g.inside(x, y); };
      PathFrameBudget* b = withBudget ? &budget : nullptr;
      if (general) {
        auto p = passable;
        auto i = inside;
        if (!inside(gx, gy) || !inside(sx, sy) || !p(gx, gy) || (sx == gx && sy == gy)) {
          out.result = {};
        } else if (b != nullptr && b->remaining < 1) {
          out.result = {PathStatus::aborted, {}};
        } else {
          out.result = path_detail::generalSearch(p, c.straight, c.diagonal, b, i, maxExpansions, sx, sy, gx, gy, limit,
                                                  landmarks.empty() ? nullptr : &landmarks);
        }
      } else {
        PathSearchOptions options{.limit = limit};
        if (withGrid) options.grid = PathGridSize{g.width, g.height};
        if (withLandmarks) options.landmarks = &landmarks;
        out.result = findPathResult(passable, c.straight, c.diagonal, b, inside, maxExpansions, sx, sy, gx, gy, options);
      }
      out.budgetLeft = withBudget ? budget.remaining : -1;
      return out;
    };
    const Outcome general = run(true);
    const Outcome fast = run(false);
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(fast.result.status, general.result.status);
    ASSERT_EQ(fast.result.path, general.result.path);
    ASSERT_EQ(fast.budgetLeft, general.budgetLeft);
    ASSERT_EQ(fast.asked, general.asked);
    if (withGrid) {
      ASSERT_TRUE(path_detail::planFlat(c.straight, c.diagonal, maxExpansions, limit, sx, sy, gx, gy,
                                        PathGridSize{g.width, g.height}));
      ++flatRuns;
    }
    if (general.result.status == PathStatus::found) ++found;
  }
  EXPECT_GT(flatRuns, 1000);
  EXPECT_GT(found, 500);
}

// A search that runs out of expansions or budget just as its last open tile
// is expanded: the general search then still holds the entries a cheaper way
// replaced and answers aborted where it holds any, unreachable where none.
TEST(GridPathSearch, AnExhaustedSearchEndsAsTheGeneralOneWhenItsHeapEmpties) {
  std::mt19937 rng(66);
  const auto inside = [](const Grid& g) { return [&g](std::int64_t x, std::int64_t y) { return g.inside(x, y); }; };
  int aborted = 0, unreachable = 0;
  for (int round = 0; round < 3000; ++round) {
    Grid g = randomGrid(rng);
    const std::int64_t gx = g.width - 1, gy = g.height - 1;
    // A goal no way reaches: the search spends everything it can reach.
    if (g.width < 3 || g.height < 3) continue;
    g.open[static_cast<std::size_t>(gy * g.width + gx)] = 1;
    g.open[static_cast<std::size_t>((gy - 1) * g.width + gx)] = 0;
    g.open[static_cast<std::size_t>(gy * g.width + gx - 1)] = 0;
    g.open[static_cast<std::size_t>((gy - 1) * g.width + gx - 1)] = 0;
    const auto passable = [&](std::int64_t x, std::int64_t y) { return g.passable(x, y); };
    const std::int64_t sx = std::uniform_int_distribution<std::int64_t>(0, g.width - 3)(rng);
    const std::int64_t sy = std::uniform_int_distribution<std::int64_t>(0, g.height - 3)(rng);
    auto p = passable;
    auto in = inside(g);
    PathFrameBudget all{1'000'000};
    if (!g.passable(sx, sy)) continue;
    const PathResult open = path_detail::generalSearch(p, 2, 3, &all, in, 1'000'000, sx, sy, gx, gy, 1'000'000);
    ASSERT_EQ(open.status, PathStatus::unreachable);
    const std::int64_t spent = 1'000'000 - all.remaining;
    for (const bool byBudget : {false, true}) {
      PathFrameBudget generalBudget{byBudget ? spent : 1'000'000};
      PathFrameBudget fastBudget{byBudget ? spent : 1'000'000};
      const std::int64_t cap = byBudget ? 1'000'000 : spent;
      const PathResult general = path_detail::generalSearch(p, 2, 3, &generalBudget, in, cap, sx, sy, gx, gy, 1'000'000);
      const PathResult fast = findPathResult(passable, 2, 3, &fastBudget, inside(g), cap, sx, sy, gx, gy,
                                             {.limit = 1'000'000, .grid = PathGridSize{g.width, g.height}});
      SCOPED_TRACE("round " + std::to_string(round));
      ASSERT_EQ(fast.status, general.status);
      ASSERT_EQ(fastBudget.remaining, generalBudget.remaining);
      (general.status == PathStatus::aborted ? aborted : unreachable) += 1;
    }
  }
  EXPECT_GT(aborted, 100);
  EXPECT_GT(unreachable, 100);
}

// Without the floor's extent the flat area is what the limit and the
// expansions can reach; a search that could reach farther than the thread
// should hold takes the general way.
TEST(GridPathSearch, FlatAreaCoversTheReachOfTheLimitAndExpansions) {
  const auto plan = path_detail::planFlat(2, 3, 96, 120, 50, 60, 70, 61, std::nullopt);
  ASSERT_TRUE(plan);
  // (120 - 1) / 2 + 1 = 60 tiles either way.
  EXPECT_EQ(plan->x0, -10);
  EXPECT_EQ(plan->y0, 0);
  EXPECT_EQ(plan->width, 121);
  EXPECT_EQ(plan->height, 121);
  const auto clipped = path_detail::planFlat(2, 3, 40'000, 1'000'000, 5, 6, 70, 61, PathGridSize{200, 150});
  ASSERT_TRUE(clipped);
  EXPECT_EQ(clipped->x0, 0);
  EXPECT_EQ(clipped->width, 200);
  EXPECT_EQ(clipped->height, 150);
  EXPECT_FALSE(path_detail::planFlat(2, 3, 40'000, 1'000'000, 5, 6, 70, 61, std::nullopt));
  EXPECT_FALSE(path_detail::planFlat(0, 3, 40, 100, 5, 6, 70, 61, std::nullopt));
  EXPECT_FALSE(path_detail::planFlat(2, 3, 40, 100, 5, 6, 70, 61, PathGridSize{4, 4}));
}

// A predicate that itself searches (the thread's arrays are then in use)
// still gets the same answer, by the general way.
TEST(GridPathSearch, ASearchInsideAPredicateAgrees) {
  const auto inside = [](std::int64_t x, std::int64_t y) { return x >= 0 && y >= 0 && x < 12 && y < 12; };
  const auto wall = [](std::int64_t x, std::int64_t y) { return !(x == 5 && y < 10); };
  const PathResult alone = findPathResult(wall, 2, 3, nullptr, inside, 500, 0, 0, 11, 0);
  ASSERT_EQ(alone.status, PathStatus::found);
  std::vector<PathResult> inner;
  const auto nested = [&](std::int64_t x, std::int64_t y) {
    if (inner.empty()) inner.push_back(findPathResult(wall, 2, 3, nullptr, inside, 500, 0, 0, 11, 0));
    return wall(x, y);
  };
  const PathResult outer = findPathResult(nested, 2, 3, nullptr, inside, 500, 0, 0, 11, 0);
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(inner[0].path, alone.path);
  EXPECT_EQ(outer.path, alone.path);
}

// A town of walled blocks with gaps, where the straight-line bound floods
// every block between the ends.
Grid blockTown(std::mt19937& rng, std::int64_t width, std::int64_t height) {
  Grid g{width, height, std::vector<char>(static_cast<std::size_t>(width * height), 1)};
  const auto wall = [&](std::int64_t x, std::int64_t y) { g.open[static_cast<std::size_t>(y * width + x)] = 0; };
  std::uniform_int_distribution<std::int64_t> size(3, 9);
  std::bernoulli_distribution gap(0.15);
  for (std::int64_t by = 2; by + 3 < height; by += 12) {
    for (std::int64_t bx = 2; bx + 3 < width; bx += 12) {
      const std::int64_t w = std::min(size(rng), width - bx - 1), h = std::min(size(rng), height - by - 1);
      for (std::int64_t x = bx; x < bx + w; ++x) {
        for (std::int64_t y = by; y < by + h; ++y) {
          if ((x == bx || y == by || x == bx + w - 1 || y == by + h - 1) && !gap(rng)) wall(x, y);
        }
      }
    }
  }
  return g;
}

std::int64_t pathCost(const PathResult& r, std::int64_t sx, std::int64_t sy) {
  std::int64_t cost = 0;
  for (const TileXY& t : r.path) {
    cost += (t.x != sx && t.y != sy) ? 3 : 2;
    sx = t.x;
    sy = t.y;
  }
  return cost;
}

// Landmarks taken before a search avoids more tiles (someone standing in a
// street) still find a way exactly as short as the plain search does, one
// whose every step is a move onto a passable neighbour, and across a town
// they expand a third fewer tiles or better.
TEST(GridPathSearch, LandmarksFindAsShortAWayWithFewerExpansions) {
  std::mt19937 rng(67);
  std::int64_t plainSpent = 0, steeredSpent = 0;
  int found = 0;
  for (int round = 0; round < 200; ++round) {
    const Grid g = round % 2 == 0 ? blockTown(rng, 120, 90) : randomGrid(rng);
    const PathLandmarks landmarks =
        PathLandmarks::build(g.width, g.height, 2, 3, [&](std::int64_t x, std::int64_t y) { return g.passable(x, y); });
    // Tiles the search avoids though the table holds them.
    std::set<std::pair<std::int64_t, std::int64_t>> avoided;
    if (round % 4 >= 2) {
      for (int i = 0; i < 40; ++i) {
        avoided.insert({std::uniform_int_distribution<std::int64_t>(0, g.width - 1)(rng),
                        std::uniform_int_distribution<std::int64_t>(0, g.height - 1)(rng)});
      }
    }
    const auto passable = [&](std::int64_t x, std::int64_t y) { return g.passable(x, y) && !avoided.contains({x, y}); };
    const auto inside = [&](std::int64_t x, std::int64_t y) { return g.inside(x, y); };
    auto coord = [&](std::int64_t n) { return std::uniform_int_distribution<std::int64_t>(0, n - 1)(rng); };
    const std::int64_t sx = coord(g.width), sy = coord(g.height), gx = coord(g.width), gy = coord(g.height);
    const auto run = [&](const PathLandmarks* table, std::int64_t& spent) {
      PathFrameBudget budget{1'000'000};
      const PathResult r = findPathResult(passable, 2, 3, &budget, inside, 1'000'000, sx, sy, gx, gy,
                                          {.limit = 1'000'000, .grid = PathGridSize{g.width, g.height}, .landmarks = table});
      spent += 1'000'000 - budget.remaining;
      return r;
    };
    const PathResult plain = run(nullptr, plainSpent);
    const PathResult steered = run(&landmarks, steeredSpent);
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(steered.status, plain.status);
    if (plain.status != PathStatus::found) continue;
    ++found;
    EXPECT_EQ(pathCost(steered, sx, sy), pathCost(plain, sx, sy));
    ASSERT_FALSE(steered.path.empty());
    EXPECT_EQ(steered.path.back(), (TileXY{gx, gy}));
    std::int64_t x = sx, y = sy;
    for (const TileXY& t : steered.path) {
      ASSERT_LE(std::max(std::abs(t.x - x), std::abs(t.y - y)), 1);
      ASSERT_TRUE(passable(t.x, t.y));
      x = t.x;
      y = t.y;
    }
  }
  EXPECT_GT(found, 100);
  EXPECT_LT(steeredSpent * 3, plainSpent * 2);
}

// A table answers only searches of its own costs and floor size; others
// are searched as without it, tile for tile.
TEST(GridPathSearch, LandmarksOfOtherCostsOrAnotherFloorAreNotUsed) {
  std::mt19937 rng(68);
  const Grid g = blockTown(rng, 60, 60);
  const auto passable = [&](std::int64_t x, std::int64_t y) { return g.passable(x, y); };
  const auto inside = [&](std::int64_t x, std::int64_t y) { return g.inside(x, y); };
  const PathLandmarks table = PathLandmarks::build(60, 60, 2, 3, passable);
  const PathLandmarks smaller = PathLandmarks::build(59, 60, 2, 3, passable);
  ASSERT_FALSE(table.empty());
  ASSERT_TRUE(table.serves(60, 60, 2, 3));
  struct Case {
    std::int64_t straight, diagonal;
    const PathLandmarks* table;
  };
  for (const Case c : {Case{10, 14, &table}, Case{2, 3, &smaller}}) {
    const auto run = [&](const PathLandmarks* t) {
      return findPathResult(passable, c.straight, c.diagonal, nullptr, inside, 1'000'000, 0, 0, 59, 59,
                            {.limit = 1'000'000, .grid = PathGridSize{60, 60}, .landmarks = t});
    };
    EXPECT_EQ(run(c.table).path, run(nullptr).path);
  }
  EXPECT_TRUE(PathLandmarks::build(0, 5, 2, 3, passable).empty());
  EXPECT_TRUE(PathLandmarks::build(5, 5, 2, 3, [](std::int64_t, std::int64_t) { return false; }).empty());
}

}  // namespace
}  // namespace quill::sim
