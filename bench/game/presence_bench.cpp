// The client's share of a frame for other players in view: 200 remote
// players on the hero's floor, each sending its pose every frame (the
// publisher sends up to ten a second; every frame is the worst case) and
// now and then a step, and the world root's update that moves and draws
// their figures' state. Reports the time of one frame's presence work.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "components/game/bridge/solo_world.h"
#include "components/game/net_sync/net_world_sync.h"
#include "components/game/net_sync/remote_world_snapshot.h"
#include "components/game/world/world_root.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_session.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::build_paths {
extern const char* const dataDir;  // this build's, made by CMake
}  // namespace quill::build_paths

namespace quill::client {
namespace {

using sim::wire::Json;

// QUILL_DATA_DIR wins whenever it is set. getenv gives null when it is not, and a string must not
// be made from null, hence the test first.
std::string dataFolder() {
  const char* dir = std::getenv("QUILL_DATA_DIR");
  return dir != nullptr ? dir : quill::build_paths::dataDir;
}

// The set-up before the loop is not timed. One iteration is one frame: a pose for each player, a
// step for a tenth of them, then one update of the root. Building the Json and the events happens
// inside the loop, so its cost is part of the result.
void PresenceUpdate(benchmark::State& state) {
  const auto players = static_cast<int>(state.range(0));
  // A link that is always connected and drops whatever is sent, so no network time enters the
  // measurement. The own id must match the snapshot's below; the crowd's ids begin with chr-p, so
  // none of them is taken for the hero.
  RemoteSimLink link{.connected = [] { return true; },
                     .actorId = [] { return std::string("chr-own"); },
                     .sendIntent = [](const sim::SimIntent&) {},
                     .requestFloorInterest = [](std::int64_t, const std::string&) {},
                     .gameplayReady = [] {},
                     .publishPose = [](const Json&) {},
                     .publishSpellFx = [](const Json&) {}};
  auto sync = std::make_shared<NetWorldSync>(link);
  auto copy = std::make_shared<SoloWorld>(dataFolder());
  copy->enterStartFloor();
  const std::int64_t floor = copy->hero()->floorId;
  const std::int64_t x0 = copy->hero()->tileX(), y0 = copy->hero()->tileY();
  // The own actor stands where the local copy has its hero. x and y are world pixels at 16 a tile:
  // tile 10 gives 160.
  sync->applySnapshot(RemoteWorldSnapshot{.actor = Json{{"actorId", "chr-own"},
                                                        {"floorId", floor},
                                                        {"tileX", x0},
                                                        {"tileY", y0},
                                                        {"x", x0 * 16.0},
                                                        {"y", y0 * 16.0},
                                                        {"hp", 40},
                                                        {"maxHp", 50}}});
  sync->bindWorld(copy);
  // The root shares this sync object, which is how the poses and events fed in by the loop reach
  // its update.
  auto root = std::make_shared<GameWorldRoot>(copy, WorldRootHooks{}, nullptr, sync);
  // The crowd stands on the walkable tiles around the hero.
  std::vector<std::pair<std::int64_t, std::int64_t>> tiles;
  // Ring r gives only its top and bottom rows, 2 * (2r + 1) tiles, so no tile comes twice and the
  // hero's own row stays empty. On open ground nine rings give 198 tiles, and the tenth completes
  // 200.
  for (std::int64_t r = 1; r < 40 && static_cast<int>(tiles.size()) < players; ++r) {
    for (std::int64_t dx = -r; dx <= r && static_cast<int>(tiles.size()) < players; ++dx) {
      for (const std::int64_t dy : {-r, r}) {
        // The size is tested again because one dx can add two tiles: with 199 placed, the second
        // must be refused.
        if (static_cast<int>(tiles.size()) < players && copy->world().canWalkTile(floor, x0 + dx, y0 + dy, {})) {
          tiles.emplace_back(x0 + dx, y0 + dy);
        }
      }
    }
  }
  std::vector<sim::SimEvent> joins;
  // A player's id comes from its index in tiles. The loop below builds the same ids again, so the
  // order of tiles must not change after this.
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    joins.emplace_back(sim::ActorJoinedEvent{"chr-p" + std::to_string(i), "P" + std::to_string(i), floor,
                                             tiles[i].first, tiles[i].second, std::nullopt});
  }
  sync->applyEvents(joins);
  // Keeps the first update after the joins out of the timing.
  root->update(1.0 / 60);
  std::int64_t frame = 0;
  for (auto _ : state) {
    ++frame;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
      // Runs from 0 to 7 pixels, under a tile's 16, so a player stays on its own tile while its x
      // differs from the frame before. The index shifts the phase: in frame 1 player 0 is at 1 and
      // player 7 at 0.
      const double wobble = static_cast<double>((frame + static_cast<std::int64_t>(i)) % 8);
      sync->applyPeerPose(Json{{"peerId", "chr-p" + std::to_string(i)},
                               {"floorId", floor},
                               {"x", tiles[i].first * 16.0 + wobble},
                               {"y", tiles[i].second * 16.0},
                               {"hp", 40},
                               {"maxHp", 50},
                               {"facingX", frame % 2 == 0 ? 1 : -1},
                               {"facingY", 0},
                               {"moving", true},
                               {"level", 10}});
    }
    // A tenth of the crowd steps in place each frame.
    std::vector<sim::SimEvent> steps;
    // Frame 1 takes players 1, 11, 21 and so on, 20 of 200, so each player's turn comes every
    // tenth frame.
    for (std::size_t i = static_cast<std::size_t>(frame % 10); i < tiles.size(); i += 10) {
      steps.emplace_back(sim::MoveStartedEvent{.actorId = "chr-p" + std::to_string(i),
                                               .floorId = floor,
                                               .toX = tiles[i].first,
                                               .toY = tiles[i].second,
                                               .speed = 64});
    }
    sync->applyEvents(steps);
    root->update(1.0 / 60);
  }
  // The number really placed, which is lower than the argument if the rings hold too few walkable
  // tiles.
  state.counters["players"] = static_cast<double>(tiles.size());
}
BENCHMARK(PresenceUpdate)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quill::client

int main(int argc, char** argv) {
  // Qt picks its platform when the application object is made, so this has to be set before it;
  // offscreen needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
