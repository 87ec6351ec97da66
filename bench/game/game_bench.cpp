// One frame of the game world on the city floor (the local world's update,
// the bridge's tick and the draw of the tile art through the QPainter canvas
// at 1280 x 720)
// with 200 monsters chasing the hero, and the bridge's apply of a batch of
// 200 events.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/lighting/darkness_compositor.h"
#include "components/game/map/actor_stage.h"
#include "components/game/map/tile_set.h"
#include "components/game/world/world_root.h"
#include "engine/cache/asset_bundle.h"
#include "engine/cache/images.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/qt/qt_engine_services.h"
#include "engine/rendering/canvas.h"
#include "imports/headless_floors.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_session.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::build_paths {
extern const char* const dataDir;  // this build's, made by CMake
}  // namespace quill::build_paths

namespace quill::client {
namespace {

std::string dataFolder() {
  const char* dir = std::getenv("QUILL_DATA_DIR");
  return dir != nullptr ? dir : quill::build_paths::dataDir;
}

constexpr std::int64_t kCity = 100;

// What a creature component will draw for a monster: a body at the position
// the world holds, on the actor stage.
class MonsterMarker final : public StageActor {
 public:
  MonsterMarker(const sim::HeadlessDungeonState& world, std::int64_t entityId) : _world(world), _id(entityId) {}
  [[nodiscard]] double stageY() const override {
    const sim::HeadlessMonsterSnapshot* m = _world.monster(_id);
    return m != nullptr ? m->y + kTilePixels : 0;
  }
  void render(engine::Canvas& canvas) override {
    const sim::HeadlessMonsterSnapshot* m = _world.monster(_id);
    if (m == nullptr || !m->alive) return;
    engine::Paint paint;
    paint.color = engine::Color::fromArgb32(0xFF8A2B2B);
    canvas.drawCircle(engine::Vector2(m->x + 8, m->y + 8), 6, paint);
  }

 private:
  const sim::HeadlessDungeonState& _world;
  std::int64_t _id;
};

struct CityScene {
  std::shared_ptr<SoloWorld> solo = std::make_shared<SoloWorld>(dataFolder());
  std::shared_ptr<GameWorldRoot> root;

  // With `enhanced` the enhanced lighting and every lighting effect are on:
  // the camera's colour grade, the mood and the daylight layers.
  explicit CityScene(int monsters, bool enhanced = false) {
    const sim::HeadlessFloorEntry* city = solo->floor(kCity);
    solo->enter(kCity, city->x, city->y);
    sim::HeadlessActor* hero = solo->world().actorState(kLocalActorId);
    hero->maxHp = hero->hp = 1'000'000'000;
    // The floor drawn with the tile art, as the game view draws it.
    engine::Images images("assets/images/", std::make_shared<engine::FolderAssetBundle>(dataFolder()),
                          std::make_shared<engine::QtImageDecoder>());
    WorldRootHooks hooks;
    if (enhanced) {
      hooks.enhancedLighting = [] { return true; };
      hooks.lightingEffect = [](std::string_view) { return true; };
    }
    root = std::make_shared<GameWorldRoot>(solo, std::move(hooks), TileSet::load(images));
    // Monsters on the walkable tiles nearest the hero, so all of them are in
    // view or close to it and chase it.
    std::vector<sim::TileXY> open;
    for (std::int64_t r = 2; r < 40 && static_cast<int>(open.size()) < monsters; ++r) {
      for (std::int64_t dy = -r; dy <= r; ++dy) {
        for (std::int64_t dx = -r; dx <= r; ++dx) {
          if (std::max(std::abs(dx), std::abs(dy)) != r) continue;
          const std::int64_t x = city->x + dx;
          const std::int64_t y = city->y + dy;
          if (solo->world().canWalkTile(kCity, x, y, {.allowStairs = false})) open.push_back({x, y});
        }
      }
    }
    constexpr std::int64_t kCreatures[] = {1128, 1121, 1225, 1127, 1134};
    for (int i = 0; i < monsters && i < static_cast<int>(open.size()); ++i) {
      const auto& m = solo->world().spawnMonster(sim::HeadlessDungeonState::monsterFromBalance(
          kCreatures[i % 5], kCity, open[static_cast<std::size_t>(i)].x, open[static_cast<std::size_t>(i)].y));
      root->actorStage().add(std::make_shared<MonsterMarker>(solo->world(), m.entityId));
    }
    root->onGameResize({1280, 720});
    (void)root->load();
    root->mount();
    root->update(0);
  }
};

// The city at noon (no night overlay) and at midnight (the darkness
// compositor's layer with its light holes over the whole view), at a fixed
// hour so runs compare.
void runCityFrames(benchmark::State& state, bool enhanced) {
  CityScene scene(200, enhanced);
  scene.solo->world().dayNight().alignNowToHour(state.range(0) != 0 ? 0.0 : 12.0);
  scene.root->update(0);
  // The night overlay eases toward the hour (0.5 a second): the frames
  // measured are those of the hour, not of the dusk before it.
  for (int i = 0; i < 120; ++i) scene.root->update(1.0 / 60);
  const std::size_t redrawsBefore = scene.root->sfx().maskRebuilds();
  QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
  std::vector<double> frameMs;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    scene.root->update(1.0 / 60);
    {
      QPainter painter(&frame);
      engine::QPainterCanvas canvas(painter);
      scene.root->render(canvas);
    }
    frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(frameMs.begin(), frameMs.end());
  if (!frameMs.empty()) {
    state.counters["p50_ms"] = frameMs[frameMs.size() / 2];
    state.counters["p99_ms"] = frameMs[std::min(frameMs.size() - 1, frameMs.size() * 99 / 100)];
    state.counters["monsters"] = static_cast<double>(scene.solo->world().monstersOnFloor(kCity).size());
    state.counters["mask_redraws"] = static_cast<double>(scene.root->sfx().maskRebuilds() - redrawsBefore);
    state.counters["lights"] = static_cast<double>(scene.root->sfx().drawnLights());
  }
}
void BM_WorldRootFrameCity200Monsters(benchmark::State& state) {
  runCityFrames(state, false);
}
BENCHMARK(BM_WorldRootFrameCity200Monsters)
    ->ArgName("night")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(600);

// The same frames with the enhanced lighting on: the world drawn through the
// camera's colour grade and vignette, the mood's wash, sun shafts and shade.
void BM_WorldRootFrameCity200MonstersEnhanced(benchmark::State& state) {
  runCityFrames(state, true);
}
BENCHMARK(BM_WorldRootFrameCity200MonstersEnhanced)
    ->ArgName("night")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(600);

std::vector<sim::SimEvent> batchOf200() {
  std::vector<sim::SimEvent> events;
  for (int i = 0; i < 80; ++i) {
    events.emplace_back(sim::MoveStartedEvent{
        .actorId = "p" + std::to_string(i), .floorId = kCity, .toX = 10 + i % 40, .toY = 10 + i / 40, .speed = 64});
  }
  for (int i = 0; i < 60; ++i) {
    events.emplace_back(sim::EntitySnapshotEvent{
        .entityId = 1000 + i, .floorId = kCity, .worldX = 16.0 * (20 + i), .worldY = 16.0 * 30, .hp = 10});
  }
  for (int i = 0; i < 40; ++i) events.emplace_back(sim::EntityDamagedEvent{.entityId = 1000 + i, .damageDealt = 3});
  for (int i = 0; i < 10; ++i) events.emplace_back(sim::EntityKilledEvent{.entityId = 1000 + i});
  for (int i = 0; i < 10; ++i) {
    events.emplace_back(sim::DoorToggledEvent{.floorId = kCity, .tileX = i, .tileY = 5, .gid = 6102});
  }
  return events;
}

void BM_BridgeApply200EventBatch(benchmark::State& state) {
  std::size_t blocked = 0;
  GameWorldSimBridge bridge(
      nullptr, {},
      {.currentFloorId = [] { return kCity; },
       .floorChangeInFlight = nullptr,
       .reconcileAuthoritativeDynamicTiles = [&](std::int64_t, const auto& tiles) { blocked = tiles.size(); },
       .banner = nullptr,
       .chatLine = nullptr,
       .requestFloorChange = nullptr});
  // What the client areas hang on the table: a handler on each class seen.
  std::int64_t damage = 0;
  bridge.on<sim::EntityDamagedEvent>([&](const sim::EntityDamagedEvent& e) { damage += e.damageDealt; });
  bridge.on<sim::MoveStartedEvent>([&](const sim::MoveStartedEvent& e) { damage += e.toX & 1; });
  const std::vector<sim::SimEvent> events = batchOf200();
  for (auto _ : state) {
    bridge.applyEvents(events);
    benchmark::DoNotOptimize(blocked);
  }
  benchmark::DoNotOptimize(damage);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(events.size()));
}
BENCHMARK(BM_BridgeApply200EventBatch)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quill::client

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
