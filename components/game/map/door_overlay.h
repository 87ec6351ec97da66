#pragma once
// The live state of doors on the client's maps. A door toggled while its
// floor is not shown is remembered by tile and written when that floor's map
// is bound, winning over the world state's copy; the memory of a floor is
// dropped when the floor or its instance goes away, so a later instance that
// reuses the floor ids never gets stale doors written into its new layout.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dungeon/tile_matrix.h"
#include "sim/map/tile_key.h"

namespace quill::sim {
struct FloorDoorCell;
}

namespace quill::client {

inline constexpr std::int32_t kClosedDoorA = 6101;
inline constexpr std::int32_t kOpenDoorA = 6102;
inline constexpr std::int32_t kClosedDoorB = 6112;
inline constexpr std::int32_t kOpenDoorB = 6113;

[[nodiscard]] constexpr bool isDoorGid(std::int64_t gid) {
  return gid == kClosedDoorA || gid == kOpenDoorA || gid == kClosedDoorB || gid == kOpenDoorB;
}

// The layers of the shown map that hold doors; overlay and items may be absent.
struct DoorLayers {
  sim::TileMatrix* obstacles = nullptr;
  sim::TileMatrix* items = nullptr;
  sim::TileMatrix* overlay = nullptr;
};

// "104/12/7" for floor 104, tile (12, 7).
[[nodiscard]] std::string doorOverlayKey(std::int64_t floorId, std::int64_t x, std::int64_t y);
// Exactly three integer parts, else nothing.
[[nodiscard]] std::optional<sim::FloorTile> parseDoorOverlayKey(std::string_view key);

// Writes a door's state into the layers. An open door clears the obstacle
// unless it is a walkable or walk-blocking marker; a closed door is written
// only over nothing, a hidden blocker or another door, so a wall is never
// erased by a door event.
void writeDoorGidToMap(DoorLayers& layers, std::int64_t x, std::int64_t y, std::int64_t gid);

class DoorOverlay {
 public:
  // A bound on what peers' door events can make this hold; beyond it the
  // oldest entries are dropped (the world state still knows those doors).
  static constexpr std::size_t kMaxEntries = 16384;

  void remember(std::int64_t floorId, std::int64_t x, std::int64_t y, std::int64_t gid);
  void forgetFloors(const std::vector<std::int64_t>& floorIds);
  [[nodiscard]] std::optional<std::int64_t> gidAt(std::int64_t floorId, std::int64_t x, std::int64_t y) const;
  [[nodiscard]] std::size_t size() const { return _gids.size(); }

  // Writes the remembered doors of the floor, then the world's doors that
  // were not toggled since.
  void applyLiveDoorsToMap(std::int64_t floorId, DoorLayers& layers,
                           const std::vector<sim::FloorDoorCell>& authorityDoors) const;

 private:
  std::unordered_map<std::string, std::int64_t> _gids;
  std::deque<std::string> _order;  // oldest first, for the bound
};

}  // namespace quill::client
