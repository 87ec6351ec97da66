#include "sim/map/floor_occupancy_grid.h"

namespace quill::sim {

const std::string* FloorOccupancyGrid::occupantAt(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
  const auto f = _tiles.find(floorId);
  if (f == _tiles.end()) return nullptr;
  const auto t = f->second.find(TileXY{x, y});
  return t == f->second.end() ? nullptr : &t->second;
}

const FloorTile* FloorOccupancyGrid::positionOf(std::string_view occupantId) const {
  const auto it = _positions.find(occupantId);
  return it == _positions.end() ? nullptr : &it->second;
}

bool FloorOccupancyGrid::isMonster(std::string_view occupantId) const {
  return _monsters.contains(occupantId);
}

void FloorOccupancyGrid::applyKind(const std::string& occupantId, bool monster, bool npc) {
  if (monster) {
    _monsters.insert(occupantId);
    _npcs.erase(occupantId);
  } else if (npc) {
    _npcs.insert(occupantId);
    _monsters.erase(occupantId);
  } else {
    _monsters.erase(occupantId);
    _npcs.erase(occupantId);
  }
}

bool FloorOccupancyGrid::tryMoveOccupant(std::int64_t floorId, const std::string& occupantId, std::int64_t x,
                                         std::int64_t y, OccupantFlags flags) {
  if (const std::string* holder = occupantAt(floorId, x, y); holder != nullptr && *holder != occupantId) {
    return false;
  }
  const FloorTile target{floorId, x, y};
  const FloorTile* current = positionOf(occupantId);
  if (current == nullptr || !(*current == target)) {
    // Release keeps the marks only through applyKind below.
    release(occupantId);
    _tiles[floorId][TileXY{x, y}] = occupantId;
    _positions[occupantId] = target;
  }
  applyKind(occupantId, flags.monster, flags.npc);
  return true;
}

void FloorOccupancyGrid::displacingClaim(std::int64_t floorId, bool monster, const std::string& occupantId,
                                         std::int64_t x, std::int64_t y, bool npc) {
  release(occupantId);
  FloorClaims& claims = _tiles[floorId];
  const TileXY tile{x, y};
  if (const auto held = claims.find(tile); held != claims.end()) {
    const std::string previous = held->second;
    if (const auto pos = _positions.find(previous);
        pos != _positions.end() && pos->second == FloorTile{floorId, x, y}) {
      _positions.erase(pos);
    }
    _monsters.erase(previous);
    _npcs.erase(previous);
  }
  claims[tile] = occupantId;
  _positions[occupantId] = FloorTile{floorId, x, y};
  applyKind(occupantId, monster, npc);
}

void FloorOccupancyGrid::claimForSpawn(std::int64_t floorId, const std::string& occupantId, std::int64_t x,
                                       std::int64_t y, bool npc) {
  displacingClaim(floorId, false, occupantId, x, y, npc);
}

void FloorOccupancyGrid::claimForTeleport(std::int64_t floorId, const std::string& occupantId, std::int64_t x,
                                          std::int64_t y) {
  displacingClaim(floorId, false, occupantId, x, y, false);
}

void FloorOccupancyGrid::reconcileAuthoritativeOccupancy(std::int64_t floorId, const std::string& occupantId,
                                                         std::int64_t x, std::int64_t y, bool monster) {
  displacingClaim(floorId, monster, occupantId, x, y, false);
}

bool FloorOccupancyGrid::release(const std::string& occupantId) {
  const auto pos = _positions.find(occupantId);
  if (pos == _positions.end()) {
    _monsters.erase(occupantId);
    _npcs.erase(occupantId);
    return false;
  }
  const FloorTile at = pos->second;
  _positions.erase(pos);
  if (const auto f = _tiles.find(at.floorId); f != _tiles.end()) {
    if (const auto t = f->second.find(TileXY{at.x, at.y}); t != f->second.end() && t->second == occupantId) {
      f->second.erase(t);
      if (f->second.empty()) _tiles.erase(f);
    }
  }
  _monsters.erase(occupantId);
  _npcs.erase(occupantId);
  return true;
}

void FloorOccupancyGrid::clearFloor(std::int64_t floorId) {
  std::vector<std::string> leaving;
  if (const auto f = _tiles.find(floorId); f != _tiles.end()) {
    for (const auto& [tile, id] : f->second) leaving.push_back(id);
  }
  for (const auto& [id, pos] : _positions) {
    if (pos.floorId == floorId) leaving.push_back(id);
  }
  for (const std::string& id : leaving) release(id);
  _tiles.erase(floorId);
}

void FloorOccupancyGrid::replaceMonsters(const std::vector<MonsterTileClaim>& monsters) {
  std::unordered_set<std::string> noted;
  for (const MonsterTileClaim& m : monsters) {
    std::string id = "monster:" + std::to_string(m.entityId);
    displacingClaim(m.floorId, true, id, m.tileX, m.tileY, false);
    noted.insert(std::move(id));
  }
  const std::vector<std::string> current(_monsters.begin(), _monsters.end());
  for (const std::string& id : current) {
    if (!noted.contains(id)) release(id);
  }
}

}  // namespace quill::sim
