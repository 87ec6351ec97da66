#pragma once
// The simulation's cell-by-cell view of every floor a world registered: for
// each tile whether it is walkable, which door or stash chest stands there and
// whether it is a stair or non-PvP ground, plus the floor's own obstacle
// grid, level gates, altars and revision. Door toggles go through here and are
// forwarded to the attached collision store, so both always agree.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sim/map/floor_collision_store.h"
#include "sim/map/floor_features.h"
#include "sim/map/floor_map.h"
#include "sim/map/floor_region_labels.h"
#include "sim/map/tile_collision.h"
#include "sim/map/tile_key.h"

namespace quill::sim {

struct AuthorityFloorCell {
  std::int64_t floorId = 0;
  bool walkable = false;
  std::int32_t doorGid = 0;
  std::int32_t stashGid = 0;
  bool isStair = false;
  bool isNonPvp = false;
  bool operator==(const AuthorityFloorCell&) const = default;
};

struct FloorDoorCell {
  std::int32_t gid = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool operator==(const FloorDoorCell&) const = default;
};

struct FloorDynamicProjection {
  std::vector<FloorDoorCell> doors;
  std::int64_t revision = 0;
};

class FloorAuthorityMap {
 public:
  FloorAuthorityMap() = default;
  // The store receives every door toggle; it must outlive this map.
  explicit FloorAuthorityMap(FloorCollisionStore* collision) : _collision(collision) {}

  [[nodiscard]] FloorCollisionStore* collision() const noexcept { return _collision; }

  // Throws std::invalid_argument when the map has no "obstacles" layer; the
  // floor's earlier facts then stay.
  void registerFloor(std::int64_t floorId, const CachedFloorMap& map, std::vector<LevelGate> levelGates = {});
  void registerScannedFloor(std::int64_t floorId, ScannedFloorFacts facts, std::vector<LevelGate> levelGates = {});
  // Every floor of the list in order, with its gates, and the tiles of its
  // stair links marked as stairs.
  void registerStaticFloors(const std::vector<HeadlessFloorEntry>& floors, const FloorMapLoader& mapFor);
  void markStair(std::int64_t floorId, std::int64_t x, std::int64_t y);
  void unregisterFloor(std::int64_t floorId);

  [[nodiscard]] bool hasFloor(std::int64_t floorId) const { return _floors.contains(floorId); }
  [[nodiscard]] std::optional<AuthorityFloorCell> cellAt(std::int64_t floorId, std::int64_t x, std::int64_t y) const;
  // The stair and door questions stay in this header: every walk test of a
  // monster step asks both, thousands of times a step.
  [[nodiscard]] bool isStairTile(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
    const Floor* f = floor(floorId);
    const Cell* c = f == nullptr ? nullptr : f->at(x, y);
    return c != nullptr && c->isStair;
  }
  [[nodiscard]] bool isNonPvpTile(std::int64_t floorId, std::int64_t x, std::int64_t y) const;
  [[nodiscard]] std::int32_t doorGidAt(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
    const Floor* f = floor(floorId);
    const Cell* c = f == nullptr ? nullptr : f->at(x, y);
    return c == nullptr ? 0 : c->doorGid;
  }
  [[nodiscard]] std::int32_t stashGidAt(std::int64_t floorId, std::int64_t x, std::int64_t y) const;
  [[nodiscard]] std::optional<std::int64_t> requiredLevelAt(std::int64_t floorId, std::int64_t x, std::int64_t y) const;
  [[nodiscard]] std::optional<std::string> requiredFlagAt(std::int64_t floorId, std::int64_t x, std::int64_t y) const;
  [[nodiscard]] std::int32_t offerAltairGidAt(std::int64_t floorId, std::int64_t x, std::int64_t y) const;
  [[nodiscard]] std::int32_t summonAltairGidAt(std::int64_t floorId, std::int64_t x, std::int64_t y) const;
  [[nodiscard]] std::int64_t floorRevision(std::int64_t floorId) const;
  [[nodiscard]] const ObstacleLayer* obstaclesFor(std::int64_t floorId) const {
    const Floor* f = floor(floorId);
    return f == nullptr ? nullptr : &f->obstacles;
  }

  // Whether a walk could join the two tiles of the floor; false only when
  // they lie in different connected areas. The labels follow the floor's
  // revision, so a door that opens or closes is seen at the next question.
  [[nodiscard]] bool regionsMayConnect(std::int64_t floorId, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                                       std::int64_t y1) const;
  [[nodiscard]] const FloorRegionLabels* regionLabelsFor(std::int64_t floorId) const;

  // Flips the door and answers the new gid; none where there is no door.
  std::optional<std::int32_t> toggleDoor(std::int64_t floorId, std::int64_t x, std::int64_t y);

  // Every door of the floor, rows top to bottom, left to right.
  [[nodiscard]] std::vector<FloorDoorCell> doorsOnFloor(std::int64_t floorId) const;
  [[nodiscard]] FloorDynamicProjection dynamicProjection(std::int64_t floorId) const;

 private:
  struct Cell {
    std::int32_t doorGid = 0;
    std::int32_t stashGid = 0;
    bool walkable = false;
    bool isStair = false;
    bool isNonPvp = false;
  };
  struct Floor {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<Cell> cells;  // row-major
    ObstacleLayer obstacles;
    std::vector<LevelGate> levelGates;
    std::int64_t revision = 1;
    std::vector<TileXY> doorTiles;  // row-major order; doors never appear or vanish
    std::optional<std::unordered_map<TileXY, std::int32_t, TileXYHash>> offerAltars;
    std::optional<std::unordered_map<TileXY, std::int32_t, TileXYHash>> summonAltars;

    [[nodiscard]] const Cell* at(std::int64_t x, std::int64_t y) const {
      if (x < 0 || y < 0 || x >= width || y >= height) return nullptr;
      return &cells[static_cast<std::size_t>(y * width + x)];
    }
    [[nodiscard]] Cell* at(std::int64_t x, std::int64_t y) {
      return const_cast<Cell*>(static_cast<const Floor*>(this)->at(x, y));
    }
  };
  [[nodiscard]] const Floor* floor(std::int64_t floorId) const {
    return _last.floor != nullptr && _last.id == floorId ? _last.floor : findFloor(floorId);
  }
  [[nodiscard]] const Floor* findFloor(std::int64_t floorId) const;
  void store(std::int64_t floorId, Floor f);
  static void indexDoors(Floor& f);

  struct CachedRegions {
    std::int64_t revision = 0;
    FloorRegionLabels labels;
  };
  // The floor asked about last: a monster tick or a path search asks about
  // one floor thousands of times in a row. A copy starts without it, since
  // it points into this map's own floors.
  struct LastFloor {
    std::int64_t id = 0;
    const Floor* floor = nullptr;
    LastFloor() = default;
    LastFloor(const LastFloor&) noexcept {}
    LastFloor& operator=(const LastFloor&) noexcept {
      floor = nullptr;
      return *this;
    }
  };
  std::unordered_map<std::int64_t, Floor> _floors;
  mutable LastFloor _last;
  mutable std::unordered_map<std::int64_t, CachedRegions> _regions;
  FloorCollisionStore* _collision = nullptr;
};

}  // namespace quill::sim
