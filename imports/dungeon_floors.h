#pragma once
// The client's registry of floors: every static floor of
// "assets/import/dungeon_floors.json" (towns, outdoor lands, fixed dungeon
// floors) and the generated instance floors the instance service registers at
// run time. Loading also reads each floor's map (to drop stairs whose tile
// holds no stair gid), rebuilds the teleport stone catalog and installs the
// global tile collision table.
//
// The file:
//   {"configVersion", "stairDownId": 2001, "stairUpId": 2002, "cityFloorId": 100,
//    "floors": [{"id", "name": "Floor", "map", "zones", "creatures": [ids],
//                "stairs": [{"x", "y", "dir", "toFloor", "toX", "toY",
//                            "kind": "stair" | "teleport", "opensInstance", "facing"}],
//                "start": {"x", "y"} (10, 10), "levelGates": [...], "teleportStones": [...],
//                "underwaterLighting": false, "indoor": false,
//                "indoorAreas": [{"x", "y", "width", "height"}]}]}
// Numbers must be JSON integers in this reader ("id": 100.0 fails), and
// "id", "map", "zones" and every stair key but the optional ones are required.
// The simulation reads the same file more leniently (headless_floors.h).
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "sim/map/floor_features.h"

namespace quill::sim {

struct DungeonStair {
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
  bool operator==(const DungeonStair&) const = default;
  [[nodiscard]] static DungeonStair fromJson(const nlohmann::ordered_json& object);
};

// Tiles under a roof on a floor that is otherwise open to the sky: a house
// or a hall of a town.
struct IndoorArea {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;

  [[nodiscard]] bool contains(std::int64_t tx, std::int64_t ty) const noexcept {
    // Unsigned differences, so no tile of the whole range overflows.
    return tx >= x && ty >= y &&
           static_cast<std::uint64_t>(tx) - static_cast<std::uint64_t>(x) < static_cast<std::uint64_t>(width) &&
           static_cast<std::uint64_t>(ty) - static_cast<std::uint64_t>(y) < static_cast<std::uint64_t>(height);
  }
  bool operator==(const IndoorArea&) const = default;
  // Throws on a missing key or a size below one tile.
  [[nodiscard]] static IndoorArea fromJson(const nlohmann::ordered_json& object);
};

struct DungeonFloor {
  std::int64_t id = 0;
  std::string name = "Floor";
  std::string map;
  std::string zones;
  std::vector<std::int64_t> creatures;
  std::vector<DungeonStair> stairs;
  std::int64_t x = 10;
  std::int64_t y = 10;
  std::vector<LevelGate> levelGates;
  std::vector<TeleportStone> teleportStones;
  bool underwaterLighting = false;
  // Under a roof: the open sky's critters and weather stay outside.
  bool indoor = false;
  // The roofed parts of an open floor.
  std::vector<IndoorArea> indoorAreas;

  [[nodiscard]] static DungeonFloor fromJson(const nlohmann::ordered_json& object);
  [[nodiscard]] const DungeonStair* stairAt(std::int64_t x, std::int64_t y) const;
};

class DungeonFloors {
 public:
  static constexpr const char* path = "assets/import/dungeon_floors.json";
  static constexpr const char* collisionPath = "assets/import/tile_collision.json";
  static constexpr std::int32_t teleportStoneInactiveTopId = 4767;
  static constexpr std::int32_t teleportStoneInactiveBottomId = 4804;
  static constexpr std::int32_t teleportStoneActiveTopId = 4768;
  static constexpr std::int32_t teleportStoneActiveBottomId = 4805;

  // Not memoised: every call reloads. Errors propagate (the floors read before
  // the failure stay); only the collision table step falls back to an empty table.
  static void load();

  [[nodiscard]] static const std::vector<DungeonFloor>& floors();
  [[nodiscard]] static const DungeonFloor* byId(std::int64_t id);
  [[nodiscard]] static bool isRegisteredFloor(std::int64_t id) { return byId(id) != nullptr; }
  [[nodiscard]] static const DungeonFloor* city();
  [[nodiscard]] static std::int32_t stairDownId();
  [[nodiscard]] static std::int32_t stairUpId();
  [[nodiscard]] static std::int64_t cityFloorId();

  // Generated floors: replaces every floor of the id, appended at the end.
  static void registerFloor(DungeonFloor floor);
  static void unregisterFloor(std::int64_t id);

  // One portal on the city floor into an opened instance.
  static void setCityEntryPortal(const std::string& instanceId, std::int64_t landingFloorId, std::int64_t landingX,
                                 std::int64_t landingY, std::int64_t portalX, std::int64_t portalY);
  static void clearCityEntryPortal();
  // Some floor other than the city has a stair that opens the instance.
  // Items-layer gids that are map fixtures (stairs, stones, doors, decor), never loot.
  [[nodiscard]] static bool isFixedMapItem(std::int32_t gid);
  // Floor ids of older saves mapped to current ones.
  [[nodiscard]] static std::int64_t migrateFloorId(std::int64_t id);

  static void reset();
};

}  // namespace quill::sim
