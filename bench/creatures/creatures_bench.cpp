// What the creatures cost a frame: 200 monsters with their bodies, names,
// health bars and a few floating numbers, and 50 ground items, drawn into a
// 1280 x 720 picture at the game's zoom; and the spatial index's queries and
// moves with 5,000 actors. Run from the build folder's bin/ so "data" holds
// the sprites (or set QUILL_DATA_DIR), with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <memory>
#include <vector>

#include "components/game/creatures/actor_spatial_index.h"
#include "components/game/creatures/creature_hud_overlay.h"
#include "components/game/creatures/creature_manager.h"
#include "components/game/creatures/creature_sprite.h"
#include "components/game/items/ground_loot_layer.h"
#include "components/game/items/ground_loot_projection.h"
#include "components/game/items/item.h"
#include "components/game/map/held_item_art.h"
#include "components/game/map/tile_set.h"
#include "engine/cache/asset_bundle.h"
#include "engine/cache/images.h"
#include "engine/game/quarry.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/qt/qt_engine_services.h"
#include "imports/catalog_bootstrap.h"
#include "sim/core/asset_bundle.h"
#include "sim/protocol/shared_payloads.h"

namespace {

using namespace quill;
using namespace quill::client;

// Four timed loops over two kinds of data: a crowded scene that is built once and then drawn or
// advanced, and a grid-like index of bare positions that is queried or shifted. The setup sits in
// function-local statics, so it runs on first use, after main has created the Qt application and
// installed the asset services it needs. The two scene benchmarks each own a separate scene, while
// the two index benchmarks share one index, so moves made by one stay visible to the other.
constexpr double kZoom = 3;
// The world rectangle a 1280 x 720 window shows at the game's zoom.
const engine::Rect kView = engine::Rect::fromLTWH(0, 0, 1280 / kZoom, 720 / kZoom);

// Only an unset variable falls back to "data"; one set to an empty text is returned as it is. The
// null test must come first, because a std::string can't be built from a null pointer.
std::string dataFolder() {
  const char* dir = std::getenv("QUILL_DATA_DIR");
  return dir != nullptr ? dir : "data";
}

// Members are destroyed in reverse order, so the overlay and the loot layer go before the manager
// and the loot they were built from. Keep them declared after those two.
struct Scene {
  CreatureManager manager;
  std::vector<std::shared_ptr<CreatureSprite>> sprites;
  GroundLootProjection loot;
  std::unique_ptr<CreatureHudOverlay> hud;
  std::unique_ptr<GroundLootLayer> lootLayer;
  std::shared_ptr<TileSet> tiles;

  Scene() {
    static const std::vector<std::int64_t> kinds = {1128, 1121, 1225, 1127, 1148, 1149, 1130, 1131, 1132, 1133};
    for (int i = 0; i < 200; ++i) {
      // Twenty columns by ten rows, all inside the view of about 427 x 240: the last one, i = 199,
      // stands at x = 19 * 20 + 4 = 384 and y = 9 * 22 + 12 = 210. Health runs from 10 to 24 of
      // 25, so no bar is full.
      CreatureSnapshot s{.netId = i + 1,
                         .kind = CreatureKind::monster,
                         .creatureId = kinds[static_cast<std::size_t>(i) % kinds.size()],
                         .name = "Monster " + std::to_string(i),
                         .x = (i % 20) * 20.0 + 4,
                         .y = (i / 20) * 22.0 + 12,
                         .hp = 10 + i % 15,
                         .maxHp = 25};
      auto c = manager.upsert(s);
      // Fifty of the 200 get a number, and every second one of those passes true as the last
      // argument.
      if (i % 4 == 0) manager.presentDamage(s.netId, 7, "fire", i % 8 == 0);
      sprites.push_back(
          std::make_shared<CreatureSprite>(manager.handle(s.netId), CreatureLook::forCreature(s.creatureId)));
    }
    // Items of every art source: sheet weapons in several tiers, body
    // pieces of the gear atlases, potions, runes and coins by their icons.
    static const std::vector<std::int64_t> items = {288, 289, 8700, 8776, 8715, 600, 612, 620, 342, 435, 2151, 8504};
    for (int i = 0; i < 50; ++i) {
      sim::GroundLootSpawnedEvent e;
      e.lootKey = "L" + std::to_string(i);
      // Must equal the floor the layer's callback returns and the one passed to onFloor below.
      e.floorId = 1;
      // Two rows of 25 give each item its own tile: i = 30 lands on tile 5, 4.
      e.tileX = i % 25;
      e.tileY = i / 25 + 3;
      e.itemClassId = items[static_cast<std::size_t>(i) % items.size()];
      e.materialTier = i % 8;
      e.isCurrency = e.itemClassId == 2151;
      e.currencyAmount = e.isCurrency ? 40 : 0;
      loot.spawn(e);
    }
    hud = std::make_unique<CreatureHudOverlay>(manager, [] { return kView; });
    lootLayer = std::make_unique<GroundLootLayer>(
        loot, [] { return std::int64_t{1}; }, [] { return kView; }, [] { return std::vector<std::string>{"local"}; },
        0);
    // Decode every picture once, as the game does while it boots.
    for (const auto& s : sprites) (void)engine::Quarry::images().load(s->look().strip);
    const auto bundle = std::make_shared<engine::FolderAssetBundle>(dataFolder());
    engine::Images images("assets/images/", bundle, std::make_shared<engine::QtImageDecoder>());
    tiles = TileSet::load(images, 2001, 2002,
                          [bundle](const std::string& path) { return bundle->load("assets/images/" + path); });
    HeldItemArt::install(tiles);
    for (const GroundItemView* item : loot.onFloor(1)) {
      if (item->item) (void)item->item->groundArt();
    }
    // The program never enters Qt's event loop, so events posted during loading are delivered
    // here, ahead of the timing.
    QCoreApplication::processEvents();
  }
};

void BM_DrawCreaturesWithHudAndGroundItems(benchmark::State& state) {
  // Static because the library may call this function several times while it settles on an
  // iteration count.
  static Scene scene;
  QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    frame.fill(Qt::black);
    QPainter painter(&frame);
    painter.scale(kZoom, kZoom);
    {
      // The inner block ends the canvas's life before painter.end() is called on the painter it
      // draws through.
      engine::QPainterCanvas canvas(painter);
      scene.lootLayer->render(canvas);
      for (const auto& s : scene.sprites) s->render(canvas);
      scene.hud->render(canvas);
    }
    painter.end();
    benchmark::DoNotOptimize(frame.bits());
  }
  state.counters["creatures"] = 200;
  state.counters["items_drawn"] = scene.lootLayer->drawnLastFrame();
}
BENCHMARK(BM_DrawCreaturesWithHudAndGroundItems)->Unit(benchmark::kMillisecond);

// This scene's clock moves without touching the one being drawn, whose numbers are never advanced
// by update.
void BM_ManagerFrameUpdate(benchmark::State& state) {
  static Scene scene;
  for (auto _ : state) scene.manager.update(1.0 / 60);
}
BENCHMARK(BM_ManagerFrameUpdate)->Unit(benchmark::kMicrosecond);

ActorSpatialIndex& bigIndex() {
  static ActorSpatialIndex index = [] {
    ActorSpatialIndex i;
    // 5,000 actors over a 200 x 200 tile floor.
    for (std::int64_t id = 0; id < 5000; ++id) {
      // Multiplying and wrapping scatters the actors repeatably: id 100 goes to x = 3700 % 3200 =
      // 500, y = 9100 % 3200 = 2700. Ids 3200 apart share a spot.
      i.update(id, engine::Vector2(static_cast<double>((id * 37) % 3200), static_cast<double>((id * 91) % 3200)),
               engine::Vector2(16, 16));
    }
    return i;
  }();
  return index;
}

void BM_SpatialQueryOfTheView(benchmark::State& state) {
  ActorSpatialIndex& index = bigIndex();
  double x = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    const engine::Rect r = engine::Rect::fromLTWH(x - 64, 800 - 64, kView.width() + 128, kView.height() + 128);
    // Reset per query, so the counter reports the last query's hits and not a running sum.
    found = 0;
    index.forEachIn(r, [&](std::int64_t) {
      ++found;
      return true;
    });
    benchmark::DoNotOptimize(found);
    // The view slides 16 units a round and restarts at 0 after 2816, so successive queries cover
    // different actors.
    x = x > 2800 ? 0 : x + 16;
  }
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_SpatialQueryOfTheView)->Unit(benchmark::kMicrosecond);

void BM_SpatialMoveAllActors(benchmark::State& state) {
  ActorSpatialIndex& index = bigIndex();
  double t = 0;
  for (auto _ : state) {
    // Shifts every actor one unit right per round, so updates carry a changed position. The offset
    // runs from 1 to 101, then starts again at 1.
    t += 1;
    for (std::int64_t id = 0; id < 5000; ++id) {
      index.update(id,
                   engine::Vector2(static_cast<double>((id * 37) % 3200) + t, static_cast<double>((id * 91) % 3200)),
                   engine::Vector2(16, 16));
    }
    if (t > 100) t = 0;
  }
}
BENCHMARK(BM_SpatialMoveAllActors)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Has to precede QGuiApplication, which picks its platform plugin while it is constructed. A
  // non-empty value from the caller is kept.
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QGuiApplication app(argc, argv);
  engine::installQtEngineServices(dataFolder());
  sim::setApplicationAssetBundle(std::make_shared<sim::FolderAssetBundle>(dataFolder()));
  sim::CatalogBootstrap::ensureLoaded();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
