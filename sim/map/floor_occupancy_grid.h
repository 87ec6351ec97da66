#pragma once
// One body per tile: every player, bot, monster and NPC of a world holds a
// claim on exactly one tile of one floor. A step takes a tile only when it is
// free (tryMoveOccupant); a displacing claim takes it whatever held it, and
// the former holder keeps standing there without a claim.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "sim/map/tile_key.h"

namespace quill::sim {

struct MonsterTileClaim {
  std::int64_t entityId = 0;
  std::int64_t floorId = 0;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
};

struct OccupantFlags {
  bool monster = false;
  bool npc = false;
};

struct OccupantIdHash {
  using is_transparent = void;
  [[nodiscard]] std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

class FloorOccupancyGrid {
 public:
  FloorOccupancyGrid() = default;
  // A floor's tiles point at the holders' ids in this grid's own position
  // table, so a copy would point into the original.
  FloorOccupancyGrid(const FloorOccupancyGrid&) = delete;
  FloorOccupancyGrid& operator=(const FloorOccupancyGrid&) = delete;
  FloorOccupancyGrid(FloorOccupancyGrid&&) noexcept = default;
  FloorOccupancyGrid& operator=(FloorOccupancyGrid&&) noexcept = default;

  // The occupant id holding the tile, or nullptr. Every walk test of every
  // monster step asks this, thousands of times a step on a crowded floor:
  // the floor asked last and its array answer without hashing.
  [[nodiscard]] const std::string* occupantAt(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
    const FloorClaims* f = _last.id == floorId && _last.claims != nullptr ? _last.claims : findFloor(floorId);
    return f == nullptr ? nullptr : f->holder(x, y);
  }
  [[nodiscard]] const FloorTile* positionOf(std::string_view occupantId) const;
  [[nodiscard]] bool isMonster(std::string_view occupantId) const;

  bool tryMoveOccupant(std::int64_t floorId, const std::string& occupantId, std::int64_t x, std::int64_t y,
                       OccupantFlags flags = {});
  void claimForSpawn(std::int64_t floorId, const std::string& occupantId, std::int64_t x, std::int64_t y,
                     bool npc = false);
  void claimForTeleport(std::int64_t floorId, const std::string& occupantId, std::int64_t x, std::int64_t y);
  void reconcileAuthoritativeOccupancy(std::int64_t floorId, const std::string& occupantId, std::int64_t x,
                                       std::int64_t y, bool monster = false);
  bool release(const std::string& occupantId);
  void clearFloor(std::int64_t floorId);
  void replaceMonsters(const std::vector<MonsterTileClaim>& monsters);

  // Tests look inside through these.
  // Read only: tests count the claims through it.
  [[nodiscard]] std::size_t claimCount() const noexcept { return _positions.size(); }

 private:
  void displacingClaim(std::int64_t floorId, bool monster, const std::string& occupantId, std::int64_t x,
                       std::int64_t y, bool npc);
  void applyKind(const std::string& occupantId, bool monster, bool npc);

  // One floor's claims: a row-major array over a box grown to cover every
  // tile claimed so far, and a hashed rest for a claim far off (a body put
  // outside the map) that would make the box too large. Each entry points at
  // the holder's id, the key of its entry in _positions: a tile is held
  // exactly while its holder's recorded position is that tile.
  struct FloorClaims {
    std::int64_t x0 = 0, y0 = 0, width = 0, height = 0;
    std::vector<const std::string*> cells;
    std::unordered_map<TileXY, const std::string*, TileXYHash> far;
    std::size_t count = 0;

    [[nodiscard]] bool inBox(std::int64_t x, std::int64_t y) const noexcept {
      return x >= x0 && y >= y0 && x - x0 < width && y - y0 < height;
    }
    [[nodiscard]] const std::string* holder(std::int64_t x, std::int64_t y) const {
      if (inBox(x, y)) return cells[static_cast<std::size_t>((y - y0) * width + (x - x0))];
      if (far.empty()) return nullptr;
      const auto it = far.find(TileXY{x, y});
      return it == far.end() ? nullptr : it->second;
    }
    void put(std::int64_t x, std::int64_t y, const std::string* id);
    void erase(std::int64_t x, std::int64_t y);
    bool growToInclude(std::int64_t x, std::int64_t y);
  };
  // The floor asked about last; moving the grid leaves it behind, since it
  // points into the floor table.
  struct LastFloor {
    std::int64_t id = 0;
    const FloorClaims* claims = nullptr;
    LastFloor() = default;
    LastFloor(LastFloor&&) noexcept {}
    LastFloor& operator=(LastFloor&&) noexcept {
      claims = nullptr;
      return *this;
    }
  };
  [[nodiscard]] const FloorClaims* findFloor(std::int64_t floorId) const;
  void eraseFloor(std::unordered_map<std::int64_t, FloorClaims>::iterator it);
  // Records the claim of `occupantId` on the tile, whatever held it.
  void hold(std::int64_t floorId, const std::string& occupantId, std::int64_t x, std::int64_t y);

  std::unordered_map<std::int64_t, FloorClaims> _tiles;
  mutable LastFloor _last;
  std::unordered_map<std::string, FloorTile, OccupantIdHash, std::equal_to<>> _positions;
  std::unordered_set<std::string, OccupantIdHash, std::equal_to<>> _monsters;
  std::unordered_set<std::string, OccupantIdHash, std::equal_to<>> _npcs;
};

}  // namespace quill::sim
