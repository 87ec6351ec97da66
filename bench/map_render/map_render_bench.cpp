// Preparing and drawing a 1280 x 720 view of the city: warm frames while the
// hero walks (the caches hold the view), and the cold first frame after a
// floor change (nothing of the floor cached). Run from the build folder's
// parent or with QUILL_DATA_DIR naming the data folder.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "components/game/ambient/critter_swarm.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/lighting/atmosphere_layers.h"
#include "components/game/lighting/darkness_compositor.h"
#include "components/game/map/boot_asset_preload.h"
#include "components/game/map/floor_map_assets.h"
#include "components/game/map/floor_nav.h"
#include "components/game/map/game_map.h"
#include "components/game/map/tile_set.h"
#include "components/game/world/world_root.h"
#include "engine/cache/asset_bundle.h"
#include "engine/cache/images.h"
#include "engine/qt/device_picture.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/qt/qt_engine_services.h"
#include "imports/headless_floors.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/weather.h"

namespace {

using namespace quill;
using Clock = std::chrono::steady_clock;

std::string dataFolder() {
  const char* dir = std::getenv("QUILL_DATA_DIR");
  return dir != nullptr ? dir : "build/bin/data";
}

struct Scene {
  std::shared_ptr<client::SoloWorld> solo;
  std::shared_ptr<client::GameWorldRoot> root;
  QImage target{1280, 720, QImage::Format_ARGB32_Premultiplied};

  // On the city's start tile, or on the given tile of the city; `hooks` as
  // the game view hands them (none: the player's settings switched off).
  explicit Scene(std::optional<std::pair<std::int64_t, std::int64_t>> at = std::nullopt,
                 client::WorldRootHooks hooks = {}) {
    engine::Images images("assets/images/", std::make_shared<engine::FolderAssetBundle>(dataFolder()),
                          std::make_shared<engine::QtImageDecoder>());
    auto tiles = client::TileSet::load(images);
    solo = std::make_shared<client::SoloWorld>(dataFolder());
    solo->enterStartFloor();
    const sim::HeadlessFloorEntry* city = solo->floor(100);
    // The hero is where the world has it when the root is made, as on a load.
    solo->enter(100, at ? at->first : city->x, at ? at->second : city->y);
    root = std::make_shared<client::GameWorldRoot>(solo, std::move(hooks), tiles);
    root->onGameResize(engine::Vector2(1280, 720));
    (void)root->load();
    root->mount();
    if (!at) root->placeHero(100, city->x, city->y);
  }

  // The hero walks a square of 24 tiles around the start, a step every
  // eighth frame, so the view moves as in play and the water frames change.
  void walkSquare(int frameIndex) const {
    if (frameIndex % 8 != 0) return;
    const int leg = (frameIndex / 24) % 4;
    (void)root->step(leg == 0 ? 1 : leg == 2 ? -1 : 0, leg == 1 ? 1 : leg == 3 ? -1 : 0);
  }

  // One frame: the world's update (which prepares the map) and its drawing.
  double frame(double dt) {
    const auto t0 = Clock::now();
    root->updateTree(dt);
    {
      QPainter painter(&target);
      engine::QPainterCanvas canvas(painter);
      root->renderTree(canvas);
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  }
};

void report(benchmark::State& state, std::vector<double>& ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  state.counters["max_ms"] = ms.back();
}

// The processor time of this thread, which a loaded machine leaves as it
// is while the wall time waits for a processor.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void reportCpu(benchmark::State& state, std::vector<double>& ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["cpu_p50_ms"] = ms[ms.size() / 2];
  state.counters["cpu_p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

void BM_CityWarmFrame(benchmark::State& state) {
  Scene scene;
  for (int i = 0; i < 30; ++i) (void)scene.frame(1.0 / 60);
  std::vector<double> ms;
  int t = 0;
  for (auto _ : state) {
    scene.walkSquare(t++);
    const double f = scene.frame(1.0 / 60);
    ms.push_back(f);
    state.SetIterationTime(f / 1000);
  }
  report(state, ms);
}
BENCHMARK(BM_CityWarmFrame)->UseManualTime()->Iterations(600)->Unit(benchmark::kMillisecond);

// The hero standing still on a town's start tile, with the lighting a new
// player has (every effect on), at noon (night:0) and at midnight (night:1):
// the frame the client draws sixty times a second while the player reads,
// talks or waits. The counters tell how often the kept screen pictures of
// the ground, of the overlay and of the darkness were copied rather than
// drawn anew; kept:0 draws them straight every frame, as before they were
// kept. The cpu counters are this thread's processor time per frame. With
// `falling`, rain (snow on the frozen land) falls on the town's land.
void standingFrame(benchmark::State& state, std::int64_t floorId, bool falling = false) {
  client::WorldRootHooks hooks;
  hooks.enhancedLighting = [] { return true; };
  hooks.lightingEffect = [](std::string_view) { return true; };
  hooks.waterEffects = [] { return true; };
  hooks.heatHaze = [] { return true; };
  Scene scene(std::nullopt, std::move(hooks));
  const sim::HeadlessFloorEntry* town = scene.solo->floor(floorId);
  if (town == nullptr) {
    state.SkipWithError("the pack has no such town");
    return;
  }
  if (floorId != 100) scene.root->placeHero(floorId, town->x, town->y);
  if (falling) {
    const std::optional<std::string> land = sim::LandWeather::rainLandOf(floorId);
    if (!land) {
      state.SkipWithError("no rain falls on this town's land");
      return;
    }
    (void)sim::WeatherAuthority::setRain(scene.solo->world().weather(), *land, true, 3600);
  }
  scene.solo->world().dayNight().alignNowToHour(state.range(0) != 0 ? 0 : 12);
  // The world's clock runs on the wall clock, so the night is laid on as
  // dark as a deep night's overlay, the same in every run.
  if (state.range(0) != 0) scene.root->sfx().setFloorLighting(0.75);
  engine::DevicePicture& ground = scene.root->gameMap()->groundPicture();
  engine::DevicePicture& overlay = scene.root->gameMap()->overlayPicture();
  engine::DevicePicture& darkness = scene.root->sfx().screenPicture();
  ground.setKeeping(state.range(1) != 0);
  overlay.setKeeping(state.range(1) != 0);
  darkness.setKeeping(state.range(1) != 0);
  // The night eases in over a couple of seconds, and the caches warm.
  for (int i = 0; i < 240; ++i) (void)scene.frame(1.0 / 60);
  const std::size_t groundReuses = ground.reuses();
  const std::size_t overlayReuses = overlay.reuses();
  const std::size_t darkReuses = darkness.reuses();
  std::vector<double> ms;
  std::vector<double> cpu;
  for (auto _ : state) {
    const double c0 = threadCpuMs();
    const double f = scene.frame(1.0 / 60);
    cpu.push_back(threadCpuMs() - c0);
    ms.push_back(f);
    state.SetIterationTime(f / 1000);
  }
  state.counters["ground_kept"] = static_cast<double>(ground.reuses() - groundReuses);
  state.counters["overlay_kept"] = static_cast<double>(overlay.reuses() - overlayReuses);
  state.counters["darkness_kept"] = static_cast<double>(darkness.reuses() - darkReuses);
  report(state, ms);
  reportCpu(state, cpu);
}

void BM_CityStandingFrame(benchmark::State& state) {
  standingFrame(state, 100);
}
BENCHMARK(BM_CityStandingFrame)
    ->ArgNames({"night", "kept"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Iterations(600)
    ->Unit(benchmark::kMillisecond);

// Waset on the sands: its glows screened over the bright ground, and by day
// the heat haze in its bout (the map's clock is 4 to 14 s in).
void BM_WasetStandingFrame(benchmark::State& state) {
  standingFrame(state, 200);
}
BENCHMARK(BM_WasetStandingFrame)
    ->ArgNames({"night", "kept"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Iterations(600)
    ->Unit(benchmark::kMillisecond);

void BM_KaldvikStandingFrame(benchmark::State& state) {
  standingFrame(state, 300);
}
BENCHMARK(BM_KaldvikStandingFrame)
    ->ArgNames({"night", "kept"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Iterations(600)
    ->Unit(benchmark::kMillisecond);

// A town standing in its land's rain (Quill Watch) or snow (Kaldvik; town:
// the floor), by noon and at midnight, the kept pictures kept as in play.
// Waset's sands see no rain.
void BM_StandingInWeather(benchmark::State& state) {
  standingFrame(state, state.range(2), true);
}
BENCHMARK(BM_StandingInWeather)
    ->ArgNames({"night", "kept", "town"})
    ->ArgsProduct({{0, 1}, {1}, {100, 300}})
    ->UseManualTime()
    ->Iterations(600)
    ->Unit(benchmark::kMillisecond);

// The lighting and atmosphere as a player walking about sees them, with the
// enhanced lighting off (enhanced:0, every effect off) and on (enhanced:1,
// every effect on): the city at noon (place:0) and at midnight (place:1), a
// cave floor under the mainland (place:2) and the haunted land at midnight
// (place:3). The hero walks a square, so the view moves as in play. The
// counters tell the watchdog's level at the end (3: never dialled down) and
// how often the light grid was poured.
void BM_LightingFrame(benchmark::State& state) {
  const bool enhanced = state.range(1) != 0;
  client::WorldRootHooks hooks;
  hooks.enhancedLighting = [enhanced] { return enhanced; };
  hooks.lightingEffect = [enhanced](std::string_view) { return enhanced; };
  hooks.waterEffects = [enhanced] { return enhanced; };
  hooks.heatHaze = [enhanced] { return enhanced; };
  Scene scene(std::nullopt, std::move(hooks));
  const std::int64_t place = state.range(0);
  const std::int64_t floorId = place == 2 ? -1 : place == 3 ? 400 : 100;
  const sim::HeadlessFloorEntry* entry = scene.solo->floor(floorId);
  if (entry == nullptr) {
    state.SkipWithError("the pack has no such floor");
    return;
  }
  if (floorId != 100) scene.root->placeHero(floorId, entry->x, entry->y);
  const bool night = place == 1 || place == 3;
  scene.solo->world().dayNight().alignNowToHour(night ? 0 : 12);
  if (night) scene.root->sfx().setFloorLighting(0.75);
  for (int i = 0; i < 240; ++i) (void)scene.frame(1.0 / 60);
  client::EnhancedLightingLayer& light = scene.root->enhancedLighting();
  const std::size_t builds = light.gridBuilds();
  const std::size_t redraws = scene.root->sfx().maskRebuilds();
  std::vector<double> ms;
  std::vector<double> cpu;
  int t = 0;
  double last = 1.0 / 60;
  for (auto _ : state) {
    scene.walkSquare(t++);
    const double c0 = threadCpuMs();
    // The watchdog is fed the time the last frame took, as in play.
    const double f = scene.frame(std::max(last, 1.0 / 60));
    last = f / 1000;
    cpu.push_back(threadCpuMs() - c0);
    ms.push_back(f);
    state.SetIterationTime(f / 1000);
  }
  state.counters["watchdog_level"] = light.level();
  state.counters["grid_builds"] = static_cast<double>(light.gridBuilds() - builds);
  state.counters["darkness_redraws"] = static_cast<double>(scene.root->sfx().maskRebuilds() - redraws);
  state.counters["tile_lights"] = static_cast<double>(light.tileLights().size());
  state.counters["particles"] = static_cast<double>(light.particles().count());
  state.counters["critters"] = static_cast<double>(scene.root->ambientCritters().swarm().critters().size());
  report(state, ms);
  reportCpu(state, cpu);
}
BENCHMARK(BM_LightingFrame)
    ->ArgNames({"place", "enhanced"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->UseManualTime()
    ->Iterations(600)
    ->Unit(benchmark::kMillisecond);

// The cave (place:2) and the haunted land at midnight (place:3) with the
// enhanced lighting on after slow frames have made the watchdog dial its
// effects down to `level` (3: not at all), as a slow machine would: what
// each step down saves. The hero walks as in BM_LightingFrame.
void BM_LightingFrameDialledDown(benchmark::State& state) {
  client::WorldRootHooks hooks;
  hooks.enhancedLighting = [] { return true; };
  hooks.lightingEffect = [](std::string_view) { return true; };
  hooks.waterEffects = [] { return true; };
  hooks.heatHaze = [] { return true; };
  Scene scene(std::nullopt, std::move(hooks));
  const std::int64_t floorId = state.range(0) == 2 ? -1 : 400;
  const sim::HeadlessFloorEntry* entry = scene.solo->floor(floorId);
  if (entry == nullptr) {
    state.SkipWithError("the pack has no such floor");
    return;
  }
  scene.root->placeHero(floorId, entry->x, entry->y);
  scene.solo->world().dayNight().alignNowToHour(0);
  scene.root->sfx().setFloorLighting(0.75);
  for (int i = 0; i < 240; ++i) (void)scene.frame(1.0 / 60);
  client::EnhancedLightingLayer& light = scene.root->enhancedLighting();
  const auto wanted = static_cast<int>(state.range(1));
  // Frames of 50 ms are over any budget; the level, once down, stays down
  // on this floor.
  for (int i = 0; i < 2000 && light.level() > wanted; ++i) (void)scene.frame(0.05);
  if (light.level() != wanted) {
    state.SkipWithError("the watchdog did not come down to the level");
    return;
  }
  for (int i = 0; i < 60; ++i) (void)scene.frame(1.0 / 60);
  std::vector<double> ms;
  std::vector<double> cpu;
  int t = 0;
  for (auto _ : state) {
    scene.walkSquare(t++);
    const double c0 = threadCpuMs();
    const double f = scene.frame(1.0 / 60);
    cpu.push_back(threadCpuMs() - c0);
    ms.push_back(f);
    state.SetIterationTime(f / 1000);
  }
  state.counters["watchdog_level"] = light.level();
  state.counters["particles"] = static_cast<double>(light.particles().count());
  state.counters["tile_lights"] = static_cast<double>(light.tileLights().size());
  report(state, ms);
  reportCpu(state, cpu);
}
BENCHMARK(BM_LightingFrameDialledDown)
    ->ArgNames({"place", "level"})
    ->ArgsProduct({{2, 3}, {3, 2, 1, 0}})
    ->UseManualTime()
    ->Iterations(600)
    ->Unit(benchmark::kMillisecond);

// At the harbour: the hero mirrored in the water under it, the water deep
// and shallow by the shore, the sea animating.
void BM_HarbourWarmFrame(benchmark::State& state) {
  auto probe = std::make_shared<client::SoloWorld>(dataFolder());
  probe->enterStartFloor();
  const sim::TileMatrix* water = probe->floorMap(100)->layer("water");
  std::int64_t wx = -1;
  std::int64_t wy = -1;
  for (std::size_t y = 0; water != nullptr && y < water->size() && wx < 0; ++y) {
    for (std::size_t x = 0; x < (*water)[y].size(); ++x) {
      if ((*water)[y][x] > 0) {
        wx = static_cast<std::int64_t>(x) + 3;
        wy = static_cast<std::int64_t>(y) + 3;
        break;
      }
    }
  }
  if (wx < 0) {
    state.SkipWithError("the city has no water");
    return;
  }
  Scene scene(std::pair{wx, wy});
  for (int i = 0; i < 30; ++i) (void)scene.frame(1.0 / 60);
  std::vector<double> ms;
  int reflected = 0;
  int wobbled = 0;
  for (auto _ : state) {
    const double f = scene.frame(1.0 / 60);
    reflected += scene.root->gameMap()->lastReflections() > 0 ? 1 : 0;
    wobbled += scene.root->gameMap()->lastWobble() > 0 ? 1 : 0;
    ms.push_back(f);
    state.SetIterationTime(f / 1000);
  }
  state.counters["reflected_frames"] = reflected;
  state.counters["wobbled_frames"] = wobbled;
  report(state, ms);
}
BENCHMARK(BM_HarbourWarmFrame)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

// The arena in the dark while the hero walks by its torches: the darkness
// composed over the whole view every frame (as without a raster backend,
// kept:0), against the compositor's kept picture, drawn anew only when the
// view leaves it or a torch breathes (kept:1).
void BM_DarkArenaWalkFrame(benchmark::State& state) {
  auto probe = std::make_shared<client::SoloWorld>(dataFolder());
  probe->enterStartFloor();
  const sim::TileMatrix* overlay = probe->floorMap(103)->layer("overlay");
  std::optional<std::pair<std::int64_t, std::int64_t>> at;
  for (std::size_t y = 0; overlay != nullptr && y < overlay->size() && !at; ++y) {
    for (std::size_t x = 0; x < (*overlay)[y].size(); ++x) {
      if ((*overlay)[y][x] == 6100) {
        at = std::pair{static_cast<std::int64_t>(x), static_cast<std::int64_t>(y) + 2};
        break;
      }
    }
  }
  if (!at) {
    state.SkipWithError("the arena has no torch");
    return;
  }
  Scene scene;
  scene.root->placeHero(103, at->first, at->second);
  client::Sfx& sfx = scene.root->sfx();
  if (state.range(0) == 0) sfx.setRaster(nullptr);
  // Darker than any night overlay, so the world's clock (which runs on the
  // wall clock) cannot change the darkness during the run.
  sfx.setFloorLighting(0.95);
  for (int i = 0; i < 30; ++i) (void)scene.frame(1.0 / 60);
  const std::size_t rebuilds = sfx.maskRebuilds();
  std::vector<double> ms;
  int t = 0;
  for (auto _ : state) {
    scene.walkSquare(t++);
    const double f = scene.frame(1.0 / 60);
    ms.push_back(f);
    state.SetIterationTime(f / 1000);
  }
  state.counters["lights"] = static_cast<double>(sfx.drawnLights());
  state.counters["redraws"] = static_cast<double>(sfx.maskRebuilds() - rebuilds);
  report(state, ms);
}
BENCHMARK(BM_DarkArenaWalkFrame)
    ->ArgName("kept")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(600)
    ->Unit(benchmark::kMillisecond);

// What a player feels of a floor change: the frame that takes the stair
// (the change itself and the first frame drawn after it), and the frames
// that follow while the new floor is built and its pictures come in behind
// the travel veil and it is first drawn. The time of an iteration is the
// worst of them, so work spread over frames cannot hide a stall in a later
// one; the veiled frames count like any other.
void BM_FloorChangeColdFrame(benchmark::State& state) {
  constexpr int kFramesAfter = 30;
  Scene scene;
  (void)scene.frame(1.0 / 60);
  std::vector<double> worst;
  std::vector<double> frames;
  std::vector<double> later;
  const std::int64_t floors[] = {101, 100};
  int i = 0;
  for (auto _ : state) {
    const std::int64_t f = floors[i++ % 2];
    // Nothing of the floor is cached: its runtime leaves the pool first.
    scene.root->gameMap()->pool().release(f);
    const sim::HeadlessFloorEntry* entry = scene.solo->floor(f);
    const auto t0 = Clock::now();
    scene.root->travelTo(f, entry->x, entry->y);
    const double change = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    const double first = scene.frame(1.0 / 60);
    double after = 0;
    // Every veiled frame, then the first frames the floor is drawn in.
    for (int k = 0; k < 600 && scene.root->floorChange().inFlight(); ++k) {
      after = std::max(after, scene.frame(1.0 / 60));
    }
    for (int k = 0; k < kFramesAfter; ++k) after = std::max(after, scene.frame(1.0 / 60));
    const double w = std::max(change + first, after);
    worst.push_back(w);
    frames.push_back(change + first);
    later.push_back(after);
    state.SetIterationTime(w / 1000);
  }
  std::sort(frames.begin(), frames.end());
  std::sort(later.begin(), later.end());
  if (!frames.empty()) {
    state.counters["change_frame_p50_ms"] = frames[frames.size() / 2];
    state.counters["change_frame_max_ms"] = frames.back();
    state.counters["later_frame_max_ms"] = later.back();
  }
  report(state, worst);
}
BENCHMARK(BM_FloorChangeColdFrame)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

// Waset at noon: the heat haze moves the whole view of the sands in bands
// (haze:1), against the same walk with the haze off (haze:0).
void BM_WasetNoonFrame(benchmark::State& state) {
  Scene scene;
  const sim::HeadlessFloorEntry* waset = scene.solo->floor(200);
  if (waset == nullptr) {
    state.SkipWithError("the pack has no Waset");
    return;
  }
  scene.root->placeHero(200, waset->x, waset->y);
  scene.solo->world().dayNight().alignNowToHour(12);
  scene.root->gameMap()->setHeatHaze(state.range(0) != 0);
  for (int i = 0; i < 30; ++i) (void)scene.frame(1.0 / 60);
  std::vector<double> ms;
  int hazed = 0;
  int t = 0;
  for (auto _ : state) {
    scene.walkSquare(t++);
    const double f = scene.frame(1.0 / 60);
    hazed += scene.root->gameMap()->lastHazeBands() > 0 ? 1 : 0;
    ms.push_back(f);
    state.SetIterationTime(f / 1000);
  }
  state.counters["hazed_frames"] = hazed;
  report(state, ms);
}
BENCHMARK(BM_WasetNoonFrame)
    ->ArgName("haze")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

// Starting a world over the pack: with the run's map cache empty (every
// floor map read and parsed, as at the first start) and with it warm (a
// second world in the same run: back from the title, a co-op host), then
// the background preload's heaviest frame (one floor's map or navigation).
void BM_WorldContentLoad(benchmark::State& state) {
  const bool warm = state.range(0) != 0;
  std::vector<double> ms;
  { client::SoloWorld first(dataFolder()); }
  for (auto _ : state) {
    if (!warm) client::FloorMapAssets::clear();
    const auto t0 = Clock::now();
    client::SoloWorld world(dataFolder());
    const double f = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    benchmark::DoNotOptimize(world.floorMap(100));
    ms.push_back(f);
    state.SetIterationTime(f / 1000);
  }
  report(state, ms);
}
BENCHMARK(BM_WorldContentLoad)
    ->ArgName("warm")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

void BM_BootPreloadStep(benchmark::State& state) {
  std::vector<double> ms;
  for (auto _ : state) {
    state.PauseTiming();
    client::FloorMapAssets::clear();
    Scene scene;
    client::FloorMapAssets::clear();
    // A cold cache, as when the content came from elsewhere: each step parses a map.
    auto preload = client::BootAssetPreload::forCatalog(&scene.root->floorNav());
    state.ResumeTiming();
    double worst = 0;
    for (bool more = true; more;) {
      const auto t0 = Clock::now();
      more = preload.step();
      worst = std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    ms.push_back(worst);
    state.SetIterationTime(worst / 1000);
  }
  report(state, ms);
}
BENCHMARK(BM_BootPreloadStep)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  return 0;
}
