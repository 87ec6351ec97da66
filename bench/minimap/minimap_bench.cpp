// The city's minimap: building its picture (what the cache's worker does, off
// the interface thread), what registering it costs the interface thread, and
// what the minimap costs a frame once its picture is kept. Run from the build
// folder's parent or with QUILL_DATA_DIR naming the data folder.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <memory>
#include <string>

#include "components/game/bridge/solo_world.h"
#include "components/game/map/floor_map_assets.h"
#include "components/game/map/minimap_cache.h"
#include "components/game/map/minimap_canvas.h"
#include "imports/dungeon_floors.h"
#include "sim/map/floor_map.h"
#include "sim/map/tile_collision.h"

namespace {

using namespace quill;

std::string dataFolder() {
  const char* dir = std::getenv("QUILL_DATA_DIR");
  return dir != nullptr ? dir : "build/bin/data";
}

// The content pack loaded once; the city's map as the game caches it.
const sim::CachedFloorMap& cityMap() {
  static std::shared_ptr<client::SoloWorld> world = [] {
    auto solo = std::make_shared<client::SoloWorld>(dataFolder());
    solo->enterStartFloor();
    return solo;
  }();
  static std::shared_ptr<const sim::CachedFloorMap> map =
      client::FloorMapAssets::load(sim::DungeonFloors::byId(sim::DungeonFloors::cityFloorId())->map);
  return *map;
}

// The whole picture of the city: colours from a copy of its layers, then the image.
void BM_CityMinimapRaster(benchmark::State& state) {
  const sim::CachedFloorMap& map = cityMap();
  const sim::TileCollision& table = sim::TileCollision::instance();
  for (auto _ : state) {
    sim::TileLayers layers = map.layers;
    const auto colors = client::MinimapSnapshot::cellColors(layers, map.width, map.height, table);
    QImage image = client::MinimapSnapshot::imageOf(colors, map.width, map.height);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["tiles"] = static_cast<double>(map.width) * map.height;
}
BENCHMARK(BM_CityMinimapRaster)->Unit(benchmark::kMillisecond);

// What the interface thread pays to register the city: the copies the worker takes.
void BM_CityRegisterOnInterfaceThread(benchmark::State& state) {
  const sim::CachedFloorMap& map = cityMap();
  client::MinimapCache cache;
  for (auto _ : state) {
    cache.registerFloor(100, map, std::string("Quill Watch"));
    state.PauseTiming();
    cache.drain();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CityRegisterOnInterfaceThread)->Unit(benchmark::kMillisecond);

// Registration to a picture in hand, worker and hand-over included.
void BM_CityRegisterUntilReady(benchmark::State& state) {
  const sim::CachedFloorMap& map = cityMap();
  client::MinimapCache cache;
  for (auto _ : state) {
    cache.registerFloor(100, map, std::string("Quill Watch"));
    cache.drain();
  }
}
BENCHMARK(BM_CityRegisterUntilReady)->Unit(benchmark::kMillisecond);

client::MinimapCanvasInput cityInput() {
  const sim::CachedFloorMap& map = cityMap();
  client::MinimapCanvasInput input;
  input.snapshot = client::MinimapSnapshot::fromCachedFloorMap(map, std::string("Quill Watch"));
  input.snapshot->rasterize();
  input.playerX = map.width / 2;
  input.playerY = map.height / 2;
  input.markerScale = 0.85;
  input.showPartyNames = true;
  for (int i = 0; i < 6; ++i) {
    input.stairs.push_back({.x = 10 + 7 * i, .y = 20 + 3 * i, .kind = sim::WorldMapStairKind::down});
    input.questMarkers.push_back({.questId = "q" + std::to_string(i),
                                  .label = "Quest",
                                  .kind = client::QuestMarkerKind::hunt,
                                  .floorId = 100,
                                  .x = 30 + 9 * i,
                                  .y = 40 + 5 * i});
  }
  return input;
}

// A 100 ms poll that finds nothing changed: lists rebuilt, compared by value.
void BM_MinimapPollUnchanged(benchmark::State& state) {
  client::MinimapPicture picture;
  const client::MinimapCanvasInput input = cityInput();
  (void)picture.update(input, QSize(148, 148), QRectF(0, 0, 148, 148));
  for (auto _ : state) {
    client::MinimapCanvasInput again = input;
    benchmark::DoNotOptimize(picture.update(again, QSize(148, 148), QRectF(0, 0, 148, 148)));
  }
}
BENCHMARK(BM_MinimapPollUnchanged)->Unit(benchmark::kMicrosecond);

// The hero took a step: the kept picture of a 148-pixel minimap is drawn anew.
void BM_MinimapRedrawAfterAStep(benchmark::State& state) {
  client::MinimapPicture picture;
  client::MinimapCanvasInput input = cityInput();
  for (auto _ : state) {
    *input.playerX ^= 1;
    benchmark::DoNotOptimize(picture.update(input, QSize(148, 148), QRectF(0, 0, 148, 148)));
  }
}
BENCHMARK(BM_MinimapRedrawAfterAStep)->Unit(benchmark::kMicrosecond);

// What a frame pays: the kept picture blitted.
void BM_MinimapFrameBlit(benchmark::State& state) {
  client::MinimapPicture picture;
  (void)picture.update(cityInput(), QSize(148, 148), QRectF(0, 0, 148, 148));
  QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&target);
    painter.drawPixmap(1122, 44, picture.pixmap());
  }
}
BENCHMARK(BM_MinimapFrameBlit)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  return 0;
}
