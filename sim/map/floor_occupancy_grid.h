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
  // The occupant id holding the tile, or nullptr.
  [[nodiscard]] const std::string* occupantAt(std::int64_t floorId, std::int64_t x, std::int64_t y) const;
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

  using FloorClaims = std::unordered_map<TileXY, std::string, TileXYHash>;
  std::unordered_map<std::int64_t, FloorClaims> _tiles;
  std::unordered_map<std::string, FloorTile, OccupantIdHash, std::equal_to<>> _positions;
  std::unordered_set<std::string, OccupantIdHash, std::equal_to<>> _monsters;
  std::unordered_set<std::string, OccupantIdHash, std::equal_to<>> _npcs;
};

}  // namespace quill::sim
