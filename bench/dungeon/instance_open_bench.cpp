// Opening an instance in a world, as the facade serves the intent: ten
// levels at the largest map size a class may name, generated, registered in
// both floor stores, linked by stairs and filled with monsters. The server
// steps every 50 ms, so this is the figure to hold against one tick.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "dungeon/dungeon_class.h"
#include "sim/core/clock.h"
#include "sim/core/random.h"
#include "sim/map/floor_map.h"
#include "sim/map/tile_collision.h"
#include "sim/server/mutable_world_sim.h"
#include "sim/world/dungeon_instance_service.h"

namespace quill::sim {
namespace {

DungeonClassDef largest(const char* theme, const char* layout) {
  DungeonClassDef d;
  d.id = "bench_deep";
  d.name = "Bench Deep";
  d.mapSize = DungeonClassDef::kMaxMapSize;
  d.roomCountMin = 10;
  d.roomCountMax = 14;
  d.monstersPerZone = 6;
  d.bossCreatureId = 900;
  d.tileTheme = theme;
  d.layoutStyle = layout;
  d.timeoutSeconds = 0;
  d.levels = {{"Deep I", {11, 12, 13}}, {"Deep II", {12, 13, 14, 15}}};
  return d;
}

CachedFloorMap openCity() {
  CachedFloorMap map;
  map.width = map.height = 200;
  TileMatrix ground(200, TileRow(200, 1)), empty(200, TileRow(200, 0));
  map.layers["ground"] = ground;
  map.layers["obstacles"] = empty;
  map.layers["items"] = empty;
  map.layers["overlay"] = empty;
  return map;
}

void BM_OpenTenLevelInstanceInTheWorld(benchmark::State& state, const char* theme, const char* layout) {
  DungeonClasses::bind({largest(theme, layout)});
  // As the floor catalog installs it at start.
  TileCollision::install(TileCollision::fromJson(nlohmann::ordered_json::object()));
  SeededRandom random(1), loot(2), weather(3);
  ManualClock clock;
  HeadlessFloorEntry city;
  city.id = 100;
  city.map = "bench";
  city.x = 100;
  city.y = 104;
  city.stairs = {HeadlessStairLink{50, 50, "down", -1000, 0, 0, "stair", std::string("bench_deep"), {}}};
  HeadlessDungeonState world(WorldBuildOptions{.staticFloorRegistry = std::vector<HeadlessFloorEntry>{city},
                                               .random = &random,
                                               .lootRandom = &loot,
                                               .weatherRandom = &weather,
                                               .clock = &clock});
  const CachedFloorMap map = openCity();
  world.collision.registerFloor(100, map, {});
  world.authority.registerFloor(100, map, {});
  world.addActor(HeadlessActor("opener", 100, 50 * 16.0, 50 * 16.0));
  world.syncActorOccupancy("opener");
  MutableWorldSim sim(world);
  std::size_t monsters = 0;
  for (auto _ : state) {
    const auto events = sim.submitIntent(OpenInstanceIntent{"opener", "bench_deep", 0, 100, 50, 50, 10, 0});
    benchmark::DoNotOptimize(events.data());
    // Closed again outside the timing, so every round opens a new one.
    state.PauseTiming();
    monsters = world.monsters.size();
    (void)sim.submitIntent(CloseInstanceIntent{"opener", std::nullopt});
    state.ResumeTiming();
  }
  state.counters["monsters"] = static_cast<double>(monsters);
  DungeonClasses::bind({});
}
BENCHMARK_CAPTURE(BM_OpenTenLevelInstanceInTheWorld, rooms, "cave", "rooms")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenTenLevelInstanceInTheWorld, labyrinth, "graveyard", "labyrinth")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenTenLevelInstanceInTheWorld, forest, "elvish_forest", "forest")->Unit(benchmark::kMillisecond);

// The client draws its own copy as the world announces the instance: the
// same ten floors and stair graph, without the stores and the monsters. It
// runs on the client's frame, so it is held against one frame as well.
void BM_ClientOpensTenLevelInstance(benchmark::State& state, const char* theme, const char* layout) {
  DungeonClasses::bind({largest(theme, layout)});
  ManualClock clock;
  DungeonInstanceService service(clock);
  std::int64_t seed = 0;
  for (auto _ : state) {
    const DungeonInstance& opened = service.open("bench_deep", 100, 50, 50, 10, {.seed = ++seed});
    benchmark::DoNotOptimize(opened.floors.data());
    state.PauseTiming();
    service.closeInstance(opened.instanceId);
    state.ResumeTiming();
  }
  DungeonClasses::bind({});
}
BENCHMARK_CAPTURE(BM_ClientOpensTenLevelInstance, rooms, "cave", "rooms")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ClientOpensTenLevelInstance, labyrinth, "graveyard", "labyrinth")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quill::sim
