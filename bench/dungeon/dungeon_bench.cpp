// Floor generation: one floor at map sizes 48, 96 and 128, a 10-level
// instance at the largest class map size, and the worst case of the path
// repair (a forest whose trees wall off every way to the down stair).
#include <benchmark/benchmark.h>

#include "dungeon/dungeon_depth.h"
#include "dungeon/dungeon_generator.h"

namespace quill::sim {
namespace {

DungeonClassDef makeClass(std::int64_t mapSize, const char* theme, const char* layout) {
  DungeonClassDef d;
  d.id = "bench";
  d.name = "Bench";
  d.mapSize = mapSize;
  d.roomCountMin = 8;
  d.roomCountMax = 12;
  d.tileTheme = theme;
  d.layoutStyle = layout;
  d.levels = {{"Bench I", {1, 2, 3}}};
  return d;
}

// One floor of a two-level dungeon at depth 0, where the map keeps its size.
void BM_FloorAtSize(benchmark::State& state, const char* theme, const char* layout) {
  const DungeonClassDef d = makeClass(state.range(0), theme, layout);
  const DungeonClassLevel level = DungeonClassDepth::levelForDepth(d, 0);
  std::int64_t seed = 1;
  for (auto _ : state) {
    DungeonGenerator g(seed++);
    benchmark::DoNotOptimize(g.generateFloor(2, 0, d, level));
  }
}
BENCHMARK_CAPTURE(BM_FloorAtSize, rooms, "cave", "rooms")->Arg(48)->Arg(96)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FloorAtSize, caverns, "cave", "caverns")
    ->Arg(48)
    ->Arg(96)
    ->Arg(128)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FloorAtSize, labyrinth, "graveyard", "labyrinth")
    ->Arg(48)
    ->Arg(96)
    ->Arg(128)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FloorAtSize, circular, "lava", "circular")
    ->Arg(48)
    ->Arg(96)
    ->Arg(128)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FloorAtSize, forest, "elvish_forest", "forest")
    ->Arg(48)
    ->Arg(96)
    ->Arg(128)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FloorAtSize, north_sea, "north_sea", "caverns")
    ->Arg(48)
    ->Arg(96)
    ->Arg(128)
    ->Unit(benchmark::kMillisecond);

// Ten levels at the largest map size a class may name; deep floors grow by
// up to 36 cells, so the deepest is 196 cells on a side.
void BM_TenLevelInstance(benchmark::State& state, const char* theme, const char* layout) {
  const DungeonClassDef d = makeClass(DungeonClassDef::kMaxMapSize, theme, layout);
  std::int64_t seed = 1;
  for (auto _ : state) benchmark::DoNotOptimize(DungeonGenerator::generateInstance(d, seed++, 10));
}
BENCHMARK_CAPTURE(BM_TenLevelInstance, rooms, "cave", "rooms")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TenLevelInstance, labyrinth, "graveyard", "labyrinth")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TenLevelInstance, forest, "elvish_forest", "forest")->Unit(benchmark::kMillisecond);

// The path repair at its worst: rows of open floor separated by walls, the
// target on the far row, so every pass floods a growing region and breaks
// one wall; and an open half with the target behind a solid half.
void BM_PathRepairWorstCase(benchmark::State& state, bool comb) {
  const std::int64_t size = state.range(0);
  std::int64_t removed = 0;
  for (auto _ : state) {
    GeneratedLayer ground(size, 130);
    GeneratedLayer obstacles(size, 0);
    for (std::int64_t y = 0; y < size; ++y) {
      for (std::int64_t x = 0; x < size; ++x) {
        if (comb ? y % 2 == 1 : x >= size / 2) obstacles.at(x, y) = 35;
      }
    }
    removed =
        DungeonGenerator::_ensureWalkablePath(ground, obstacles, nullptr, {35}, 130, {0, 0}, {size - 1, size - 1});
    benchmark::DoNotOptimize(removed);
  }
  state.counters["removed"] = static_cast<double>(removed);
}
BENCHMARK_CAPTURE(BM_PathRepairWorstCase, comb, true)->Arg(48)->Arg(96)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PathRepairWorstCase, solid_half, false)->Arg(48)->Arg(96)->Arg(128)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quill::sim

BENCHMARK_MAIN();
