// Path search on the city map, move validation, and one world step with 500
// idle actors on five floors, all on the content pack.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <queue>
#include <set>

#include "dungeon/outdoor_tiles.h"
#include "imports/catalog_bootstrap.h"
#include "sim/core/asset_bundle.h"
#include "sim/map/grid_path_search.h"
#include "sim/map/path_landmarks.h"
#include "sim/server/mutable_world_sim.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// Loaded on the first call and kept for the whole process, so the worlds built here share one
// copy. Without QUILL_SOURCE_DIR the pack is looked for in the working directory.
const CoopWorldContent& content() {
  static const CoopWorldContent loaded = [] {
    const char* root = std::getenv("QUILL_SOURCE_DIR");
    FolderAssetBundle bundle(root != nullptr ? root : ".");
    return loadCoopWorldContent(&bundle);
  }();
  return loaded;
}

// The generators and the clock are static because the world is given pointers to them. Worlds
// built later share them too, and carry on from wherever the earlier ones left the random
// sequences.
std::unique_ptr<HeadlessDungeonState> world() {
  static SeededRandom random(1), loot(2), weather(3);
  static ManualClock clock;
  return HeadlessDungeonState::fromContent(
      content(), WorldBuildOptions{.random = &random, .lootRandom = &loot, .weatherRandom = &weather, .clock = &clock});
}

constexpr std::int64_t kCity = 100;

// The tiles a walker can reach from the city's start tile.
std::set<std::pair<std::int64_t, std::int64_t>> reachable(const HeadlessDungeonState& w, TileXY from) {
  // A tile is marked as seen when it is queued, not when it is taken out, so it enters the queue
  // at most once. The start is included without being tested.
  std::set<std::pair<std::int64_t, std::int64_t>> seen{{from.x, from.y}};
  std::deque<TileXY> open{from};
  while (!open.empty()) {
    const TileXY t = open.front();
    open.pop_front();
    for (std::int64_t dy = -1; dy <= 1; ++dy) {
      for (std::int64_t dx = -1; dx <= 1; ++dx) {
        const TileXY n{t.x + dx, t.y + dy};
        // The walkable test comes first so that blocked tiles never get into the result. The
        // offset (0, 0) needs no case of its own: that tile is already in the set, so its insert
        // fails.
        if (!w.canCornerCutTile(kCity, n.x, n.y) || !seen.insert({n.x, n.y}).second) continue;
        open.push_back(n);
      }
    }
  }
  return seen;
}

// The floor's landmarks as a route planner takes them: over the walkable
// tiles and the doors, open or closed.
PathLandmarks cityLandmarks(const HeadlessDungeonState& w) {
  const ObstacleLayer* layer = w.floorObstacles(kCity);
  // 2 and 3 are the costs of a straight and a diagonal step. They have to match the pair that
  // CityPaths::find gives the search, since the landmark distances serve as its estimates.
  return PathLandmarks::build(layer->width(), layer->height(), 2, 3, [&](std::int64_t x, std::int64_t y) {
    return w.canCornerCutTile(kCity, x, y) || WorldGids::isDoorGid(w.authority.doorGidAt(kCity, x, y));
  });
}

// The members are initialised in the order they are declared, and the landmarks read the world, so
// w must stay above them. The constructor body then picks the two goals with both already in
// place.
struct CityPaths {
  std::unique_ptr<HeadlessDungeonState> w = world();
  PathLandmarks landmarks = cityLandmarks(*w);
  TileXY start{100, 104};
  TileXY farthest{};
  TileXY enclosed{};
  CityPaths() {
    const auto reach = reachable(*w, start);
    std::uint64_t best = 0;
    for (const auto& [x, y] : reach) {
      // Farthest is by Chebyshev distance, not by walking cost. Only a strictly greater distance
      // replaces the best, so among equals the first in the set's order wins: lowest x, then
      // lowest y.
      const std::uint64_t d = safeChebyshev(x, y, start.x, start.y);
      if (d > best) best = d, farthest = TileXY{x, y};
    }
    // Looks row by row for a walkable tile outside the reachable set. The break leaves only the
    // inner loop; the test of enclosed.x ends the outer one.
    for (std::int64_t y = 0; y < 200 && enclosed.x == 0; ++y) {
      for (std::int64_t x = 0; x < 200; ++x) {
        if (w->canCornerCutTile(kCity, x, y) && !reach.contains({x, y})) {
          enclosed = TileXY{x, y};
          break;
        }
      }
    }
  }
  // As a mover's planner asks: goals in another walled area are answered by
  // the floor's region labels without a search.
  PathResult find(TileXY goal, std::int64_t maxExpansions, PathFrameBudget* budget = nullptr,
                  bool byLandmarks = false) const {
    const HeadlessDungeonState& world = *w;
    if (!world.authority.regionsMayConnect(kCity, start.x, start.y, goal.x, goal.y)) return {};
    const ObstacleLayer* layer = world.floorObstacles(kCity);
    // A budget, when given, is drawn down by the search, which is how BM_PathCrossMap learns the
    // number of expansions. The landmarks are passed as a pointer into this object, so it has to
    // outlive the call.
    return findPathResult([&](std::int64_t x, std::int64_t y) { return world.canCornerCutTile(kCity, x, y); }, 2, 3,
                          budget, [&](std::int64_t x, std::int64_t y) { return world.inBoundsTile(kCity, x, y); },
                          maxExpansions, start.x, start.y, goal.x, goal.y,
                          {.limit = 1'000'000,
                           .grid = PathGridSize{layer->width(), layer->height()},
                           .landmarks = byLandmarks ? &landmarks : nullptr});
  }
};

// A textbook A* over flat arrays with a binary heap of (f, tile) pairs and the
// same costs and heuristic, on the city's walkable tiles copied into a byte
// grid: the yardstick the search is measured against.
struct TextbookAStar {
  // One byte a tile, row after row: tile (x, y) is at y * width + x. The copy is made in the
  // constructor, so a timed search asks the world nothing.
  std::int64_t width = 0, height = 0;
  std::vector<std::uint8_t> open;
  explicit TextbookAStar(const HeadlessDungeonState& world) {
    const ObstacleLayer* layer = world.floorObstacles(kCity);
    width = layer->width();
    height = layer->height();
    open.resize(static_cast<std::size_t>(width * height));
    for (std::int64_t y = 0; y < height; ++y) {
      for (std::int64_t x = 0; x < width; ++x) {
        open[static_cast<std::size_t>(y * width + x)] = world.canCornerCutTile(kCity, x, y) ? 1 : 0;
      }
    }
  }
  // The tiles of the path, and the expansions through the count.
  std::size_t find(TileXY s, TileXY goal, std::int64_t& expansions) const {
    const auto n = static_cast<std::size_t>(width * height);
    // The largest value stands for a tile not reached yet, so the first cost offered always beats
    // it.
    std::vector<std::int64_t> g(n, std::numeric_limits<std::int64_t>::max());
    std::vector<std::int32_t> parent(n, -1);
    std::vector<std::uint8_t> closed(n, 0);
    using Item = std::pair<std::int64_t, std::int32_t>;
    // std::greater puts the smallest f on top; equal f values come out in order of tile index.
    std::priority_queue<Item, std::vector<Item>, std::greater<>> heap;
    const auto h = [&](std::int64_t x, std::int64_t y) {
      const std::int64_t dx = std::abs(x - goal.x), dy = std::abs(y - goal.y);
      // As many diagonal steps as the shorter side allows, then straight ones: 6 across and 3 down
      // gives 3 * 3 + 2 * 3 = 15. Obstacles can only add to that, so the estimate never exceeds
      // the true cost and the first arrival at the goal is a cheapest one.
      return 3 * std::min(dx, dy) + 2 * (std::max(dx, dy) - std::min(dx, dy));
    };
    const auto at = [&](std::int64_t x, std::int64_t y) { return static_cast<std::int32_t>(y * width + x); };
    g[static_cast<std::size_t>(at(s.x, s.y))] = 0;
    heap.push({h(s.x, s.y), at(s.x, s.y)});
    expansions = 0;
    while (!heap.empty()) {
      const auto [f, i] = heap.top();
      heap.pop();
      const auto ui = static_cast<std::size_t>(i);
      // The heap has no way to lower a key, so a tile is pushed again when a cheaper way to it
      // turns up. The cheapest entry comes out first; the stale ones are dropped here and not
      // counted as expansions.
      if (closed[ui] != 0) continue;
      closed[ui] = 1;
      ++expansions;
      const std::int64_t x = i % width, y = i / width;
      if (x == goal.x && y == goal.y) {
        std::size_t tiles = 0;
        // Walks the parents back from the goal without counting the start, so a path of three
        // steps gives 3.
        for (std::int32_t c = i; c != at(s.x, s.y); c = parent[static_cast<std::size_t>(c)]) ++tiles;
        return tiles;
      }
      for (std::int64_t dy = -1; dy <= 1; ++dy) {
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
          const std::int64_t nx = x + dx, ny = y + dy;
          if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          const auto ni = static_cast<std::size_t>(at(nx, ny));
          if (open[ni] == 0 || closed[ni] != 0) continue;
          const std::int64_t cost = g[ui] + (dx != 0 && dy != 0 ? 3 : 2);
          // An equal cost does not replace the parent, which also saves a needless push.
          if (cost >= g[ni]) continue;
          g[ni] = cost;
          parent[ni] = i;
          heap.push({cost + h(nx, ny), static_cast<std::int32_t>(ni)});
        }
      }
    }
    // The heap ran dry without meeting the goal. A search whose start is its goal returns 0 as
    // well.
    return 0;
  }
};

// Built by whichever benchmark asks first. Each one calls this before its timed loop, so the flood
// fill and the landmarks stay out of the measurements.
const CityPaths& paths() {
  static const CityPaths p;
  return p;
}

void BM_PathShort(benchmark::State& state) {
  const CityPaths& p = paths();
  const TileXY goal{p.start.x + 6, p.start.y + 3};
  for (auto _ : state) benchmark::DoNotOptimize(p.find(goal, 40'000));
  // The label comes from one more search after the timed loop.
  state.SetLabel(p.find(goal, 40'000).status == PathStatus::found ? "found" : "not found");
}
BENCHMARK(BM_PathShort);

// Across the city as a click route plans it, steered by the floor's
// landmarks; with 0 by the straight-line bound alone, as the monsters'
// short budgeted searches still are.
void BM_PathCrossMap(benchmark::State& state) {
  const CityPaths& p = paths();
  const bool byLandmarks = state.range(0) != 0;
  // 2^40 expansions are far beyond the cap of 40,000, so this budget works as a meter and not as a
  // limit: what is missing from it afterwards is what the search used.
  PathFrameBudget budget{std::int64_t{1} << 40};
  const auto result = p.find(p.farthest, 40'000, &budget, byLandmarks);
  std::int64_t cost = 0;
  TileXY at = p.start;
  for (const TileXY& t : result.path) {
    // A step that changes both coordinates is diagonal and costs 3, others 2. The first step is
    // measured from the start tile.
    cost += (t.x != at.x && t.y != at.y) ? 3 : 2;
    at = t;
  }
  for (auto _ : state) benchmark::DoNotOptimize(p.find(p.farthest, 40'000, nullptr, byLandmarks));
  state.SetLabel(std::to_string(result.path.size()) + " tiles, cost " + std::to_string(cost));
  state.counters["expansions"] = static_cast<double>((std::int64_t{1} << 40) - budget.remaining);
  // A fixed figure shown beside the measured time; nothing here compares the two.
  state.counters["goal_us"] = 100;
}
BENCHMARK(BM_PathCrossMap)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Taking the city's landmarks, once a floor as a route first asks for them.
void BM_PathLandmarksOfTheCity(benchmark::State& state) {
  const CityPaths& p = paths();
  for (auto _ : state) benchmark::DoNotOptimize(cityLandmarks(*p.w));
  // This count is read from the shared set built by paths(), not from the timed builds.
  state.counters["landmarks"] = p.landmarks.count();
}
BENCHMARK(BM_PathLandmarksOfTheCity)->Unit(benchmark::kMillisecond);

void BM_PathCrossMapTextbookBaseline(benchmark::State& state) {
  const CityPaths& p = paths();
  const TextbookAStar baseline(*p.w);
  std::int64_t expansions = 0;
  // Gives the tile count for the label. Each find resets expansions to zero, so the counter
  // reports a single search and not the sum over the iterations.
  const std::size_t tiles = baseline.find(p.start, p.farthest, expansions);
  for (auto _ : state) benchmark::DoNotOptimize(baseline.find(p.start, p.farthest, expansions));
  state.SetLabel(std::to_string(tiles) + " tiles");
  state.counters["expansions"] = static_cast<double>(expansions);
}
BENCHMARK(BM_PathCrossMapTextbookBaseline)->Unit(benchmark::kMicrosecond);

void BM_PathUnreachableAtLargestLimit(benchmark::State& state) {
  const CityPaths& p = paths();
  // If the region labels rule the goal out, find returns before it searches, and the time is that
  // of the lookup alone.
  for (auto _ : state) benchmark::DoNotOptimize(p.find(p.enclosed, 40'000));
  state.SetLabel(p.find(p.enclosed, 40'000).status == PathStatus::unreachable ? "unreachable" : "other");
  state.counters["goal_us"] = 5;
}
BENCHMARK(BM_PathUnreachableAtLargestLimit)->Unit(benchmark::kMicrosecond);

void BM_MoveValidation(benchmark::State& state) {
  auto w = world();
  HeadlessActor& a = w->addActor(HeadlessActor("chr-1", kCity, 100 * 16, 104 * 16));
  std::int64_t dir = 1;
  std::int64_t accepted = 0;
  for (auto _ : state) {
    // Puts a full second of world time between two requests, however fast the loop runs.
    w->elapsedSeconds += 1.0;
    // Asks for a step from the tile the actor stands on now. When the first event is not a started
    // move, the direction is turned round for the next iteration, so the actor goes back and
    // forth. Refused requests are timed as well, and the accepted counter tells how many were not.
    auto events = w->applyMoveStart(MoveStartIntent{"chr-1", kCity, a.tileX(), a.tileY(), dir, 0, 0, 0});
    if (!events.empty() && events.front().is<MoveStartedEvent>()) {
      ++accepted;
    } else {
      dir = -dir;
    }
    benchmark::DoNotOptimize(events);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["accepted"] = static_cast<double>(accepted);
}
BENCHMARK(BM_MoveValidation);

void BM_TickWith500IdleActors(benchmark::State& state) {
  auto w = world();
  int placed = 0;
  // Fills each floor row by row, on every second column, up to 100 actors. A floor with less room
  // gets fewer, so the actors counter reports the real total. The placed number runs on across
  // floors, which keeps the ids distinct.
  for (const HeadlessFloorEntry& floor : content().floors) {
    int onFloor = 0;
    for (std::int64_t y = 0; y < 200 && onFloor < 100; ++y) {
      for (std::int64_t x = 0; x < 200 && onFloor < 100; x += 2) {
        if (!w->canWalkTile(floor.id, x, y)) continue;
        w->addActor(HeadlessActor("chr-" + std::to_string(placed++), floor.id, static_cast<double>(x) * 16,
                                  static_cast<double>(y) * 16));
        ++onFloor;
      }
    }
  }
  MutableWorldSim sim(*w);
  // The ticks all work on one world, so each iteration carries on from the state the last one
  // left.
  for (auto _ : state) benchmark::DoNotOptimize(sim.tick());
  state.counters["actors"] = static_cast<double>(w->actors.size());
}
BENCHMARK(BM_TickWith500IdleActors);

}  // namespace
}  // namespace quill::sim

BENCHMARK_MAIN();
