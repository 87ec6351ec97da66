#pragma once
// The population of a generated instance: every floor's monsters are planned
// from its zone grid and its class level's roster when the instance opens,
// and the boss stands beside the deepest floor's anchor cell. The plan is a
// pure, seeded function, so one instance seed always gives the same
// monsters on the same tiles.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessDungeonState;
class Random;
struct GeneratedFloorData;

struct PlannedSpawn {
  std::int64_t creatureId = 0;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  bool operator==(const PlannedSpawn&) const = default;
};

class HeadlessMonsterSpawn {
 public:
  // Zone k of the floor takes the k-th creature of the roster; no monster
  // stands on a reserved tile or within 4 tiles (both axes) of the arrival
  // point, where players appear.
  // `tightness` (0..1, the depth's swarm tightness) gathers a zone's
  // monsters in packs once above 0.05; at or below it they are scattered.
  [[nodiscard]] static std::vector<PlannedSpawn> planFloor(
      const std::vector<std::int64_t>& roster, const GeneratedFloorData& floor, std::int64_t monstersPerZone,
      const std::set<std::pair<std::int64_t, std::int64_t>>& reserved, Random& random, double tightness = 0);
  using Tile = std::pair<std::int64_t, std::int64_t>;
  // `wanted` tiles of `tiles`, never one twice, gathered around pack centres:
  // the tighter, the fewer, smaller and closer the packs. Exactly `wanted`
  // whenever there are that many tiles.
  [[nodiscard]] static std::vector<Tile> pickSwarmTiles(const std::vector<Tile>& tiles, std::size_t wanted,
                                                        double tightness, Random& random);
  // The source of a floor's plan: differs by depth for one instance seed.
  [[nodiscard]] static std::uint64_t floorSeed(std::int64_t depthIndex, std::int64_t instanceSeed) noexcept;
};

// Floors that are not generated instance floors take any creature; an
// instance floor only its roster's and its instance's boss.
[[nodiscard]] bool spawnSpriteAllowedOnFloor(std::optional<std::int64_t> bossCreatureId,
                                             const std::vector<std::int64_t>& roster, std::int64_t floorId,
                                             std::int64_t creatureId);

// Fills the open instance shard's floors and places its boss; one entity
// snapshot per monster in spawn order, the boss last. A planned creature
// outside its floor's roster is a broken invariant: std::logic_error.
[[nodiscard]] std::vector<SimEvent> spawnInstanceMonsters(HeadlessDungeonState& world, const std::string& shardId);

}  // namespace quill::sim
