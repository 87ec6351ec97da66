// The catalog bootstrap and the parse of every floor map of the content pack.
// The pack's texts are read once into memory so the figures leave disk I/O out;
// the folder variant puts it back in.
#include <benchmark/benchmark.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "imports/catalog_bootstrap.h"
#include "imports/content_json.h"
#include "imports/creature_catalog.h"
#include "imports/dungeon_floors.h"
#include "imports/quest_content.h"
#include "sim/core/asset_bundle.h"
#include "sim/map/floor_map.h"
#include "sim/map/tile_collision.h"

namespace quill::build_paths {
extern const char* const packRoot;  // this build's, made by CMake
}  // namespace quill::build_paths

namespace {

using namespace quill::sim;

const std::vector<std::string>& catalogPaths() {
  static const std::vector<std::string> paths = {
      "assets/import/items.json",          "assets/import/armor_items.json",
      "assets/import/item_looks.json",     "assets/import/gear_sprites.json",
      "assets/import/spells.json",         "assets/import/held_weapon_holds.json",
      "assets/import/shops.json",          "assets/import/dungeon_classes.json",
      "assets/import/quests.json",         "assets/import/dialogues.json",
      "assets/import/lore.json",           "assets/import/npc_placements.json",
      "assets/import/creatures.json",      "assets/import/monster_spells.json",
      "assets/import/dungeon_floors.json", "assets/import/tile_collision.json"};
  return paths;
}

FolderAssetBundle& pack() {
  static FolderAssetBundle bundle(quill::build_paths::packRoot);
  return bundle;
}

std::vector<std::string> mapPaths() {
  std::vector<std::string> paths;
  const Json floors = Json::parse(pack().readText(DungeonFloors::path));
  for (const std::string& path : CoopWorldContent::requiredPaths(floors.dump())) {
    if (path.find("_zones") == std::string::npos) paths.push_back(path);
  }
  return paths;
}

std::shared_ptr<MemoryAssetBundle> packInMemory(bool withMaps) {
  auto bundle = std::make_shared<MemoryAssetBundle>();
  for (const std::string& path : catalogPaths()) bundle->put(path, pack().readText(path));
  if (withMaps) {
    const Json floors = Json::parse(pack().readText(DungeonFloors::path));
    for (const std::string& path : CoopWorldContent::requiredPaths(floors.dump()))
      bundle->put(path, pack().readText(path));
  }
  return bundle;
}

void resetAll() {
  CatalogBootstrap::reset();
  QuestImport::reset();
  CreatureImport::reset();
  DungeonFloors::reset();
}

// The five boot catalogs: items, spells, holds, shops, dungeon classes.
void BM_CatalogBootstrap(benchmark::State& state) {
  auto bundle = packInMemory(false);
  for (auto _ : state) {
    state.PauseTiming();
    resetAll();
    bundle->clearCache();
    setApplicationAssetBundle(bundle);
    state.ResumeTiming();
    CatalogBootstrap::ensureLoaded();
    if (!CatalogBootstrap::isLoaded()) state.SkipWithError("the pack did not load");
  }
}
BENCHMARK(BM_CatalogBootstrap)->Unit(benchmark::kMillisecond);

// Boot catalogs, quests, creatures and monster spells: what a world waits for
// before its floors.
void BM_WorldCatalogs(benchmark::State& state) {
  auto bundle = packInMemory(false);
  for (auto _ : state) {
    state.PauseTiming();
    resetAll();
    bundle->clearCache();
    setApplicationAssetBundle(bundle);
    state.ResumeTiming();
    CatalogBootstrap::ensureLoaded();
    QuestImport::load();
    CreatureImport::load();
  }
}
BENCHMARK(BM_WorldCatalogs)->Unit(benchmark::kMillisecond);

// The same from the files on disk, each run with a cold bundle cache.
void BM_WorldCatalogsFromFolder(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    resetAll();
    setApplicationAssetBundle(std::make_shared<FolderAssetBundle>(quill::build_paths::packRoot));
    state.ResumeTiming();
    CatalogBootstrap::ensureLoaded();
    QuestImport::load();
    CreatureImport::load();
  }
}
BENCHMARK(BM_WorldCatalogsFromFolder)->Unit(benchmark::kMillisecond);

// One map: decode, water split and door normalisation.
void BM_ParseFloorMap(benchmark::State& state) {
  const std::vector<std::string> paths = mapPaths();
  const std::string& path = paths.at(static_cast<std::size_t>(state.range(0)));
  const std::string& text = pack().readText(path);
  for (auto _ : state) {
    CachedFloorMap map = parseTiledMapJson(text);
    benchmark::DoNotOptimize(map);
  }
  state.SetLabel(path);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseFloorMap)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// Every map of the pack, as the floor catalog reads them.
void BM_ParseEveryMap(benchmark::State& state) {
  std::vector<const std::string*> texts;
  for (const std::string& path : mapPaths()) texts.push_back(&pack().readText(path));
  for (auto _ : state) {
    for (const std::string* text : texts) {
      CachedFloorMap map = parseTiledMapJson(*text);
      benchmark::DoNotOptimize(map);
    }
  }
}
BENCHMARK(BM_ParseEveryMap)->Unit(benchmark::kMillisecond);

// The floor catalog load: the floor list, every map, stones and the collision table.
void BM_DungeonFloorsLoad(benchmark::State& state) {
  auto bundle = packInMemory(true);
  setApplicationAssetBundle(bundle);
  for (auto _ : state) {
    state.PauseTiming();
    bundle->clearCache();
    state.ResumeTiming();
    DungeonFloors::load();
  }
}
BENCHMARK(BM_DungeonFloorsLoad)->Unit(benchmark::kMillisecond);

// The simulation obstacle grid of the 200 x 200 city.
void BM_CityObstacleGrid(benchmark::State& state) {
  const CachedFloorMap map = parseTiledMapJson(pack().readText("assets/maps/quill_watch.json"));
  const TileCollision table =
      TileCollision::fromJson(Json::parse(pack().readText("assets/import/tile_collision.json")));
  for (auto _ : state) {
    TileMatrix grid = table.applyOverridesToObstacleMatrix(
        {map.layer("ground"), map.layer("items"), map.layer("obstacles"), map.layer("overlay"), map.layer("water")});
    benchmark::DoNotOptimize(grid);
  }
}
BENCHMARK(BM_CityObstacleGrid)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
