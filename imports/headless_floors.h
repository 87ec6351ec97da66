#pragma once
// The simulation's reading of "assets/import/dungeon_floors.json": one
// HeadlessFloorEntry per floor with its map and zones paths, start tile, stair
// links and level gates. It reads numbers leniently (any JSON number,
// truncated), takes "zones" as optional and drops stair links whose tile
// holds no stair gid while it reads them. Teleport stones reach the
// simulation through the global stone catalog instead.
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/map/floor_features.h"
#include "sim/map/floor_map.h"

namespace quill::sim {

struct HeadlessStairLink {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::string dir;
  std::int64_t toFloor = 0;
  std::int64_t toX = 0;
  std::int64_t toY = 0;
  std::string kind = "stair";
  std::optional<std::string> opensInstance;
  std::optional<std::string> facing;

  [[nodiscard]] bool isTeleport() const noexcept { return kind == "teleport"; }
  bool operator==(const HeadlessStairLink&) const = default;
  [[nodiscard]] static HeadlessStairLink fromJson(const nlohmann::ordered_json& object);
};

struct HeadlessFloorEntry {
  std::int64_t id = 0;
  std::string map;
  std::string zones;  // empty when the floor has none
  std::int64_t x = 10;
  std::int64_t y = 10;
  std::vector<HeadlessStairLink> stairs;
  std::vector<LevelGate> levelGates;

  // The first link on that tile, in file order.
  [[nodiscard]] const HeadlessStairLink* stairAt(std::int64_t x, std::int64_t y) const;
};

// A world's map file was not gathered: "Missing world file: <path>".
class MissingWorldFileError : public std::runtime_error {
 public:
  explicit MissingWorldFileError(const std::string& path) : std::runtime_error("Missing world file: " + path) {}
};

// A floor map by its asset path; throws when the map cannot be had.
using FloorMapLoader = std::function<std::shared_ptr<const CachedFloorMap>(const std::string& path)>;

class DungeonFloorsBalance {
 public:
  [[nodiscard]] static HeadlessFloorEntry floorFromJson(const nlohmann::ordered_json& object,
                                                        const FloorMapLoader& loadMap);
  // The fallback of a world's static floor lookup; it holds no floors, so
  // every lookup is absent and a world must be given its registry.
  [[nodiscard]] static const HeadlessFloorEntry* byId(std::int64_t id);
};

class HeadlessFloorRegistry {
 public:
  // One entry per element of "floors" (each must be an object), in file order.
  // "cityFloorId" must be a number when present. `path` names the file in errors.
  [[nodiscard]] static std::vector<HeadlessFloorEntry> fromJson(const nlohmann::ordered_json& document,
                                                                const FloorMapLoader& loadMap, const std::string& path);
};

}  // namespace quill::sim
