#pragma once
// The facts of every floor a world has registered that movement and travel
// ask about: the baked obstacle grid, doors and their state, stash chests,
// non-PvP ground, stairs, level gates and a revision that grows with every
// door change. One store belongs to one world; nothing here is shared.
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "imports/headless_floors.h"
#include "sim/map/floor_features.h"
#include "sim/map/floor_map.h"
#include "sim/map/tile_collision.h"
#include "sim/map/tile_key.h"

namespace quill::sim {

// The per-floor facts both floor stores derive from a map, in one scan.
struct ScannedFloorFacts {
  TileMatrix obstacles;
  std::vector<std::pair<TileXY, std::int32_t>> doors;  // the last find per tile wins
  std::vector<std::pair<TileXY, std::int32_t>> stashes;
  std::vector<TileXY> nonPvp;
  std::vector<TileXY> stairs;
  std::vector<std::pair<TileXY, std::int32_t>> offerAltars;
  std::vector<std::pair<TileXY, std::int32_t>> summonAltars;
  std::vector<TileXY> mapChests;  // chests of the items layer
  bool scannedAltarLayer = false;  // "items" or "overlay" exists
};

// Throws std::invalid_argument "Map for floor <id> has no obstacles layer".
[[nodiscard]] ScannedFloorFacts scanFloorMap(std::int64_t floorId, const CachedFloorMap& map);

class FloorCollisionStore {
 public:
  void registerFloor(std::int64_t floorId, const CachedFloorMap& map, std::vector<LevelGate> levelGates = {});
  // From a scan already made, so a floor going into both stores is read once.
  void registerScannedFloor(std::int64_t floorId, ScannedFloorFacts facts, std::vector<LevelGate> levelGates = {});
  // Every floor of the list in order, with its gates, and the tiles of its
  // stair links as stairs. Throws MissingWorldFileError for a map the
  // loader has not.
  void registerStaticFloors(const std::vector<HeadlessFloorEntry>& floors, const FloorMapLoader& mapFor);
  // The tile of a stair link of the floor list.
  void addStairTile(std::int64_t floorId, std::int64_t x, std::int64_t y);
  void unregisterFloor(std::int64_t floorId);

  [[nodiscard]] bool hasFloor(std::int64_t floorId) const { return _floors.contains(floorId); }
  [[nodiscard]] const ObstacleLayer* obstaclesFor(std::int64_t floorId) const;
  [[nodiscard]] std::int64_t floorRevision(std::int64_t floorId) const;
  [[nodiscard]] std::int32_t doorGidAt(std::int64_t floorId, std::int64_t x, std::int64_t y) const;
  [[nodiscard]] std::int32_t stashGidAt(std::int64_t floorId, std::int64_t x, std::int64_t y) const;
  [[nodiscard]] bool isStairTile(std::int64_t floorId, std::int64_t x, std::int64_t y) const;
  [[nodiscard]] bool isNonPvpTile(std::int64_t floorId, std::int64_t x, std::int64_t y) const;
  [[nodiscard]] bool isMapChestTile(std::int64_t floorId, std::int64_t x, std::int64_t y) const;

  // Records a door state the authority map decided; a tile without a
  // recorded door or a gid that is no door changes nothing.
  void applyDoorGid(std::int64_t floorId, std::int64_t x, std::int64_t y, std::int32_t gid);

 private:
  struct Floor {
    ObstacleLayer obstacles;
    std::unordered_map<TileXY, std::int32_t, TileXYHash> doorGids;
    std::unordered_map<TileXY, std::int32_t, TileXYHash> stashGids;
    std::unordered_set<TileXY, TileXYHash> nonPvpTiles;
    std::unordered_set<TileXY, TileXYHash> stairTiles;
    std::unordered_set<TileXY, TileXYHash> mapChestTiles;
    std::vector<LevelGate> levelGates;
    std::int64_t revision = 1;
  };
  [[nodiscard]] const Floor* floor(std::int64_t floorId) const;

  std::unordered_map<std::int64_t, Floor> _floors;
};

}  // namespace quill::sim
