#pragma once
// The floors of one dungeon instance as the world holds them: generated
// from the class and the instance seed, registered in the world's floor
// stores under the ids the world allocated, and joined by a stair graph
// (down stair to the next floor's up stair, up stair to the previous floor's
// down stair, and the deepest floor's exit teleport back to the city pad).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dungeon/dungeon_generator.h"
#include "imports/headless_floors.h"

namespace quill::sim {

class FloorAuthorityMap;
class FloorCollisionStore;

struct HeadlessGeneratedFloor {
  std::int64_t floorId = 0;
  std::int64_t depthIndex = 0;
  GeneratedFloorData data;
  std::vector<std::int64_t> creatureIds;
  std::int64_t monstersPerZone = 0;
};

struct HeadlessGeneratedInstance {
  std::vector<std::int64_t> floorIds;  // depth order
  std::vector<HeadlessGeneratedFloor> floors;
  std::optional<std::int64_t> bossCreatureId;

  [[nodiscard]] std::int64_t entranceFloorId() const { return floorIds.empty() ? 0 : floorIds.front(); }
  [[nodiscard]] std::int64_t deepestFloorId() const { return floorIds.empty() ? 0 : floorIds.back(); }
  [[nodiscard]] std::int64_t entranceStartX() const { return floors.empty() ? 0 : floors.front().data.startX; }
  [[nodiscard]] std::int64_t entranceStartY() const { return floors.empty() ? 0 : floors.front().data.startY; }
};

struct HeadlessInstanceStairGraph {
  std::vector<std::pair<std::int64_t, std::vector<HeadlessStairLink>>> linksByFloor;  // depth order
  std::optional<HeadlessStairLink> pendingExitLink;
};

class HeadlessInstanceMaps {
 public:
  // Generates every floor of the instance with one seeded generator, in
  // depth order, and registers nothing: the world and a client that draw
  // from the same class and seed hold the same floors. Throws
  // std::invalid_argument "Unknown dungeon class: <id>", the class's
  // generation problem, or "floorIds length <n> != <count>".
  [[nodiscard]] static HeadlessGeneratedInstance generate(std::string_view classId,
                                                          const std::vector<std::int64_t>& floorIds,
                                                          std::int64_t levelCount, std::int64_t seed);
  // generate, then registers each floor, with its stair tiles, in both
  // stores; throws as generate does.
  [[nodiscard]] static HeadlessGeneratedInstance generateAndRegister(FloorAuthorityMap& authority,
                                                                     std::string_view classId,
                                                                     FloorCollisionStore& collision,
                                                                     const std::vector<std::int64_t>& floorIds,
                                                                     std::int64_t levelCount, std::int64_t seed);
  // The links between the floors and the exit to (cityFloorId, cityX,
  // cityY), held back as the pending exit while the class has a boss.
  [[nodiscard]] static HeadlessInstanceStairGraph buildStairGraph(std::int64_t cityFloorId, std::int64_t cityX,
                                                                  std::int64_t cityY, std::string_view classId,
                                                                  const HeadlessGeneratedInstance& generated);
};

}  // namespace quill::sim
