// The HUD's own share of a 1280 x 720 frame of the solo world: the hero's
// bars with an overheal shield, every kind of status chip at once, the full
// hotbar with its potion keys, the experience strip and the chat lines,
// drawn through the QPainter canvas. The goal is under 1 ms at the 99th
// percentile.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/hud/hud_state.h"
#include "components/game/world/world_root.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/qt/qt_engine_services.h"
#include "sim/protocol/messages_status.h"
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

// A measured frame, on its own so a profile can take these alone
// (valgrind --tool=callgrind --toggle-collect='*measuredHudFrame*').
[[gnu::noinline]] void measuredHudFrame(GameWorldRoot& root, QImage& frame) {
  QPainter painter(&frame);
  engine::QPainterCanvas canvas(painter);
  root.hud().renderTree(canvas);
}

void BM_HudFrameEveryChipAndBar(benchmark::State& state) {
  engine::installQtEngineServices(dataFolder());
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  auto root = std::make_shared<GameWorldRoot>(solo, WorldRootHooks{});
  root->onGameResize({1280, 720});
  (void)root->load();
  root->mount();
  sim::HeadlessActor& hero = *solo->world().actorState(solo->hero()->id);
  hero.hotbarItemIds = {9001, 9002, 9003, 9004, 9005, 9006, 9007, 288, 289, 9010};
  sim::HeadlessInventoryEntry draughts;
  draughts.itemClassId = 288;
  draughts.count = 12;
  hero.inventory.push_back(draughts);
  hero.overhealShield = hero.maxHp / 4;
  hero.experience = 5000;
  const auto statuses = [&hero] {
    hero.stunProtectionSeconds = 8;
    hero.stunSeconds = 3;
    hero.slowSeconds = 4;
    hero.snareSeconds = 2;
    hero.shadowStepSeconds = 5;
    hero.nightDashSeconds = 6;
    hero.stalk = true;
    hero.stalkFocusBonus = 0.2;
    hero.stalkFocusLingerSeconds = 3;
    hero.magicShieldActive = true;
    hero.denyDeathActive = true;
    hero.fightStatusSeconds = 300;
    hero.combatStatusSeconds = 8;
    hero.spellCooldowns.insert_or_assign(9002, 1.5);
  };
  statuses();
  root->bridge().applyEvents({sim::RiteStackStatusEvent{"local", "kindle", 3, 5, 0, 100},
                              sim::RiteStackStatusEvent{"local", "frostbite", 2, 5, 0, 100},
                              sim::RiteStackStatusEvent{"local", "ward", 1, 1, 40, 100},
                              sim::UniquePassiveCooldownEvent{"local", "last_stand", 75, 90, std::nullopt},
                              sim::UniquePassiveCooldownEvent{"local", "rebirth", 200, 300, std::nullopt}});
  for (int i = 0; i < 6; ++i) root->hudState().chat.addSystem("A system line of the chat, number " + std::to_string(i));
  root->update(1.0 / 60);
  QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
  // The first frames lay the texts out and load the fonts and pictures,
  // which a running game did long before; a profile of a few frames would
  // be all of that.
  for (int i = 0; i < 8; ++i) {
    statuses();
    QPainter painter(&frame);
    engine::QPainterCanvas canvas(painter);
    root->hud().renderTree(canvas);
  }
  std::vector<double> frameMs;
  for (auto _ : state) {
    statuses();
    const auto t0 = std::chrono::steady_clock::now();
    measuredHudFrame(*root, frame);
    frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(frameMs.begin(), frameMs.end());
  if (!frameMs.empty()) {
    state.counters["p50_ms"] = frameMs[frameMs.size() / 2];
    state.counters["p99_ms"] = frameMs[std::min(frameMs.size() - 1, frameMs.size() * 99 / 100)];
  }
  // The goal: the HUD within 1 ms of a frame at the 99th percentile.
  state.counters["goal_p99_ms"] = 1;
}
BENCHMARK(BM_HudFrameEveryChipAndBar)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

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
