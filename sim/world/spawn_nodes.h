#pragma once
// The rules of spawn nodes that the world and a client's own spawner share:
// the node list of a floor's zones document, node keys, and which floors may
// hold nodes.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "sim/world/monster_registries.h"

namespace quill::sim {

// "spawns": each object with numeric "x", "y" and "creatureId" is a node;
// "cooldownSeconds" defaults to 240 and a node below 1 is skipped; an empty
// or non-text "event" counts as none.
[[nodiscard]] std::vector<MapSpawnNode> parseMapSpawnNodes(const nlohmann::ordered_json& zones);

// "<floor>:<position>".
[[nodiscard]] std::string spawnNodeKey(std::int64_t floorId, std::int64_t index);
// Both parts of a valid key: two integers, a position of at least 0.
struct SpawnNodeKeyParts {
  std::int64_t floorId = 0;
  std::int64_t index = 0;
};
[[nodiscard]] std::optional<SpawnNodeKeyParts> parseSpawnNodeKey(const std::string& key);
[[nodiscard]] std::optional<std::int64_t> spawnNodeIndexFromKey(const std::string& key);

// Generated instance floors (below -999) are populated once, never by nodes.
[[nodiscard]] constexpr bool spawnNodesAllowedOnFloor(std::int64_t floorId) noexcept {
  return floorId >= -999;
}
[[nodiscard]] constexpr bool spawnNodeMayPlaceOnFloor(std::int64_t floorId, bool inBounds, bool walkable) noexcept {
  return spawnNodesAllowedOnFloor(floorId) && inBounds && walkable;
}

// A client's own spawner counts a node's respawn down only while the floor
// it fills is the one shown and no floor change is under way.
[[nodiscard]] constexpr bool spawnNodeTimedRespawnAllowed(bool floorChangeInFlight, std::int64_t spawnerFloorId,
                                                          std::int64_t viewedFloorId) noexcept {
  return !floorChangeInFlight && spawnerFloorId == viewedFloorId;
}
// The node at the key's position in a floor's list; the key's floor part is
// not read (the caller picked the list). None when either is missing or the
// position lies past the list.
[[nodiscard]] const MapSpawnNode* spawnNodeForKey(const std::optional<std::string>& key,
                                                  const std::vector<MapSpawnNode>* nodes);
// A copy of a floor's progressive roster: one creature id per zone index.
[[nodiscard]] std::vector<std::int64_t> progressiveSpawnRoster(const std::vector<std::int64_t>& roster);

class HeadlessDungeonState;

// Whether a creature is up on a floor: alive when a living monster of it
// stands there; otherwise the shortest wait of a pending respawn of a node
// of that floor that spawns it, or none when no such node is waiting.
struct SpawnStatus {
  bool alive = false;
  std::optional<double> respawnSeconds;
  bool operator==(const SpawnStatus&) const = default;
};
[[nodiscard]] SpawnStatus spawnStatusOf(const HeadlessDungeonState& world, std::int64_t floorId,
                                        std::int64_t creatureId);
// Whether a living monster of the creature was called to a summon altar.
[[nodiscard]] bool bossSummoned(const HeadlessDungeonState& world, std::int64_t creatureId);

enum class FloorPopulation { full, topUp, sealed };
[[nodiscard]] constexpr FloorPopulation floorPopulationFor(std::int64_t floorId, bool restored) noexcept {
  if (!restored) return FloorPopulation::full;
  return floorId < -999 ? FloorPopulation::sealed : FloorPopulation::topUp;
}

}  // namespace quill::sim
