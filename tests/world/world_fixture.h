#pragma once
// Small worlds drawn as text. '.' ground, '#' wall, 'D' closed door, 'O' open
// door, 'd' closed second-pair door, 'o' open second-pair door, 'S' stair,
// 'N' non-PvP ground, 'w' a map mark that blocks feet but not projectiles.
#include <memory>
#include <string>
#include <vector>

#include "sim/core/clock.h"
#include "sim/core/random.h"
#include "sim/map/floor_map.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim::testing {

inline CachedFloorMap drawnFloor(const std::vector<std::string>& rows) {
  CachedFloorMap map;
  map.height = static_cast<std::int32_t>(rows.size());
  map.width = rows.empty() ? 0 : static_cast<std::int32_t>(rows.front().size());
  TileMatrix ground, obstacles, items, overlay;
  for (const std::string& row : rows) {
    TileRow g, o, i, v;
    for (char c : row) {
      g.push_back(c == 'N' ? 6110 : 1);
      o.push_back(c == '#' ? 5 : c == 'D' ? 6101 : c == 'd' ? 6112 : c == 'w' ? -1 : 0);
      i.push_back(c == 'S' ? 2001 : 0);
      v.push_back(c == 'O' ? 6102 : c == 'o' ? 6113 : 0);
    }
    ground.push_back(g);
    obstacles.push_back(o);
    items.push_back(i);
    overlay.push_back(v);
  }
  map.layers["ground"] = ground;
  map.layers["obstacles"] = obstacles;
  map.layers["items"] = items;
  map.layers["overlay"] = overlay;
  return map;
}

// A deterministic world with its own stores and the drawn floors registered.
struct TestWorld {
  SeededRandom random{7};
  SeededRandom lootRandom{8};
  SeededRandom weatherRandom{9};
  ManualClock clock{timestampFromMillis(1'700'000'000'000)};
  std::unique_ptr<HeadlessDungeonState> world;

  explicit TestWorld(std::vector<HeadlessFloorEntry> floors = {}, WorldPorts* ports = nullptr) {
    world = std::make_unique<HeadlessDungeonState>(WorldBuildOptions{.staticFloorRegistry = std::move(floors),
                                                                     .random = &random,
                                                                     .lootRandom = &lootRandom,
                                                                     .weatherRandom = &weatherRandom,
                                                                     .clock = &clock,
                                                                     .ports = ports});
  }
  void addFloor(std::int64_t floorId, const std::vector<std::string>& rows, std::vector<LevelGate> gates = {}) {
    const CachedFloorMap map = drawnFloor(rows);
    world->collision.registerFloor(floorId, map, gates);
    world->authority.registerFloor(floorId, map, gates);
  }
  HeadlessActor& addActor(const std::string& id, std::int64_t floorId, std::int64_t tx, std::int64_t ty,
                          HeadlessActorArgs args = {}) {
    return world->addActor(
        HeadlessActor(id, floorId, static_cast<double>(tx) * 16.0, static_cast<double>(ty) * 16.0, std::move(args)));
  }
  // Lets the step-rate window of every actor pass.
  void waitForSteps(double seconds = 1.0) { world->elapsedSeconds += seconds; }
};

}  // namespace quill::sim::testing
