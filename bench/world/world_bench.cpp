// Path search on the city map, move validation, and one world step with 500
// idle actors on five floors, all on the content pack.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "imports/catalog_bootstrap.h"
#include "sim/core/asset_bundle.h"
#include "sim/map/grid_path_search.h"
#include "sim/server/mutable_world_sim.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

const CoopWorldContent& content() {
  static const CoopWorldContent loaded = [] {
    const char* root = std::getenv("QUILL_SOURCE_DIR");
    FolderAssetBundle bundle(root != nullptr ? root : ".");
    return loadCoopWorldContent(&bundle);
  }();
  return loaded;
}

std::unique_ptr<HeadlessDungeonState> world() {
  static SeededRandom random(1), loot(2), weather(3);
  static ManualClock clock;
  return HeadlessDungeonState::fromContent(
      content(), WorldBuildOptions{.random = &random, .lootRandom = &loot, .weatherRandom = &weather, .clock = &clock});
}

constexpr std::int64_t kCity = 100;

// The tiles a walker can reach from the city's start tile.
std::set<std::pair<std::int64_t, std::int64_t>> reachable(const HeadlessDungeonState& w, TileXY from) {
  std::set<std::pair<std::int64_t, std::int64_t>> seen{{from.x, from.y}};
  std::deque<TileXY> open{from};
  while (!open.empty()) {
    const TileXY t = open.front();
    open.pop_front();
    for (std::int64_t dy = -1; dy <= 1; ++dy) {
      for (std::int64_t dx = -1; dx <= 1; ++dx) {
        const TileXY n{t.x + dx, t.y + dy};
        if (!w.canCornerCutTile(kCity, n.x, n.y) || !seen.insert({n.x, n.y}).second) continue;
        open.push_back(n);
      }
    }
  }
  return seen;
}

struct CityPaths {
  std::unique_ptr<HeadlessDungeonState> w = world();
  TileXY start{100, 104};
  TileXY farthest{};
  TileXY enclosed{};
  CityPaths() {
    const auto reach = reachable(*w, start);
    std::uint64_t best = 0;
    for (const auto& [x, y] : reach) {
      const std::uint64_t d = safeChebyshev(x, y, start.x, start.y);
      if (d > best) best = d, farthest = TileXY{x, y};
    }
    for (std::int64_t y = 0; y < 200 && enclosed.x == 0; ++y) {
      for (std::int64_t x = 0; x < 200; ++x) {
        if (w->canCornerCutTile(kCity, x, y) && !reach.contains({x, y})) {
          enclosed = TileXY{x, y};
          break;
        }
      }
    }
  }
  PathResult find(TileXY goal, std::int64_t maxExpansions) const {
    const HeadlessDungeonState& world = *w;
    return findPathResult([&](std::int64_t x, std::int64_t y) { return world.canCornerCutTile(kCity, x, y); }, 2, 3,
                          nullptr, [&](std::int64_t x, std::int64_t y) { return world.inBoundsTile(kCity, x, y); },
                          maxExpansions, start.x, start.y, goal.x, goal.y, {.limit = 1'000'000});
  }
};

const CityPaths& paths() {
  static const CityPaths p;
  return p;
}

void BM_PathShort(benchmark::State& state) {
  const CityPaths& p = paths();
  const TileXY goal{p.start.x + 6, p.start.y + 3};
  for (auto _ : state) benchmark::DoNotOptimize(p.find(goal, 40'000));
  state.SetLabel(p.find(goal, 40'000).status == PathStatus::found ? "found" : "not found");
}
BENCHMARK(BM_PathShort);

void BM_PathCrossMap(benchmark::State& state) {
  const CityPaths& p = paths();
  const auto result = p.find(p.farthest, 40'000);
  for (auto _ : state) benchmark::DoNotOptimize(p.find(p.farthest, 40'000));
  state.SetLabel(std::to_string(result.path.size()) + " tiles");
}
BENCHMARK(BM_PathCrossMap);

void BM_PathUnreachableAtLargestLimit(benchmark::State& state) {
  const CityPaths& p = paths();
  for (auto _ : state) benchmark::DoNotOptimize(p.find(p.enclosed, 40'000));
  state.SetLabel(p.find(p.enclosed, 40'000).status == PathStatus::unreachable ? "unreachable" : "other");
}
BENCHMARK(BM_PathUnreachableAtLargestLimit);

void BM_MoveValidation(benchmark::State& state) {
  auto w = world();
  HeadlessActor& a = w->addActor(HeadlessActor("chr-1", kCity, 100 * 16, 104 * 16));
  std::int64_t dir = 1;
  std::int64_t accepted = 0;
  for (auto _ : state) {
    w->elapsedSeconds += 1.0;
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
  for (auto _ : state) benchmark::DoNotOptimize(sim.tick());
  state.counters["actors"] = static_cast<double>(w->actors.size());
}
BENCHMARK(BM_TickWith500IdleActors);

}  // namespace
}  // namespace quill::sim

BENCHMARK_MAIN();
