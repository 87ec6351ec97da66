/*
 * Scans a map's layers into plain facts and keeps them per floor as an obstacle grid plus hash
 * maps and sets keyed by tile. scanFloorMap does the reading and holds no state, so its result can
 * feed this store or the authority map. Registration replaces a floor whole, after which stair
 * links are added to it. From then on applyDoorGid is what changes doors, grid and revision,
 * following decisions made elsewhere. Questions about an unknown floor answer null, 0 or false.
 */
#include "sim/map/floor_collision_store.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "dungeon/outdoor_tiles.h"
#include "sim/map/stair_tiles.h"

namespace quill::sim {
namespace {

// Visits the non-zero cells of one layer, row by row; a layer the map lacks yields no calls. Row
// lengths are read one at a time, so uneven rows are fine.
template <class F>
void scanLayer(const CachedFloorMap& map, std::string_view name, F&& onCell) {
  const TileMatrix* layer = map.layer(name);
  if (layer == nullptr) return;
  for (std::size_t y = 0; y < layer->size(); ++y) {
    const TileRow& row = (*layer)[y];
    for (std::size_t x = 0; x < row.size(); ++x) {
      if (row[x] != 0) onCell(TileXY{static_cast<std::int64_t>(x), static_cast<std::int64_t>(y)}, row[x]);
    }
  }
}

}  // namespace

ScannedFloorFacts scanFloorMap(std::int64_t floorId, const CachedFloorMap& source) {
  // Checked before the copy and the scans, so a map without the layer fails before any work is
  // done.
  if (source.layer("obstacles") == nullptr) {
    throw std::invalid_argument("Map for floor " + std::to_string(floorId) + " has no obstacles layer");
  }
  // Doors are normalized on a copy, leaving the caller's map as it was. This has to precede the
  // baking and the scans, which read the normalized layers.
  CachedFloorMap map = source;
  normalizeDoorLayers(map.layers);
  ScannedFloorFacts facts;
  // The grid is baked from five layers together, so it can differ from the raw obstacles layer
  // that the door scan below reads.
  facts.obstacles =
      TileCollision::instance().applyOverridesToObstacleMatrix(CollisionLayers{.ground = map.layer("ground"),
                                                                               .items = map.layer("items"),
                                                                               .obstacles = map.layer("obstacles"),
                                                                               .overlay = map.layer("overlay"),
                                                                               .water = map.layer("water")});
  // The order sets the priority, as the last find per tile wins. A tile with door gids in both
  // obstacles and items gets two entries, and the items one is kept on registration.
  for (const char* name : {"obstacles", "overlay", "items"}) {
    scanLayer(map, name, [&](TileXY t, std::int32_t g) {
      if (WorldGids::isDoorGid(g)) facts.doors.emplace_back(t, g);
    });
  }
  for (const char* name : {"items", "overlay"}) {
    scanLayer(map, name, [&](TileXY t, std::int32_t g) {
      if (g == WorldGids::kStashChest) facts.stashes.emplace_back(t, g);
    });
  }
  // A tile marked in two layers is listed twice; both stores absorb that, one with a flag and the
  // other with a set.
  for (const char* name : {"ground", "overlay", "items"}) {
    scanLayer(map, name, [&](TileXY t, std::int32_t g) {
      if (g == WorldGids::kNonPvpGround) facts.nonPvp.push_back(t);
    });
  }
  // Here overlay comes last, so its altar beats one in items on the same tile, the reverse of the
  // door order.
  for (const char* name : {"items", "overlay"}) {
    // Set by the layer's existence, not its content, so a map scanned without finding altars
    // differs from one that had no layer to scan.
    if (map.layer(name) != nullptr) facts.scannedAltarLayer = true;
    scanLayer(map, name, [&](TileXY t, std::int32_t g) {
      if (isStairItemGid(g)) facts.stairs.push_back(t);
      if (WorldGids::isOfferAltarGid(g)) facts.offerAltars.emplace_back(t, g);
      if (WorldGids::isSummonAltarGid(g)) facts.summonAltars.emplace_back(t, g);
    });
  }
  scanLayer(map, "items", [&](TileXY t, std::int32_t g) {
    if (g == WorldGids::kMapChest) facts.mapChests.push_back(t);
  });
  return facts;
}

void FloorCollisionStore::registerFloor(std::int64_t floorId, const CachedFloorMap& map,
                                        std::vector<LevelGate> levelGates) {
  // The scan finishes or throws before the store is touched, so a failed map leaves the floor's
  // earlier facts in place.
  registerScannedFloor(floorId, scanFloorMap(floorId, map), std::move(levelGates));
}

void FloorCollisionStore::registerScannedFloor(std::int64_t floorId, ScannedFloorFacts facts,
                                               std::vector<LevelGate> levelGates) {
  Floor f;
  f.obstacles = ObstacleLayer(std::move(facts.obstacles));
  // Assigning through the key lets a later find replace an earlier one, which is what gives the
  // scan order its meaning.
  for (const auto& [t, g] : facts.doors) f.doorGids[t] = g;
  for (const auto& [t, g] : facts.stashes) f.stashGids[t] = g;
  f.nonPvpTiles.insert(facts.nonPvp.begin(), facts.nonPvp.end());
  f.stairTiles.insert(facts.stairs.begin(), facts.stairs.end());
  f.mapChestTiles.insert(facts.mapChests.begin(), facts.mapChests.end());
  f.levelGates = std::move(levelGates);
  f.revision = 1;
  // Replaces the floor entirely, including stairs added by addStairTile and door states applied
  // since; the revision is back at 1.
  _floors.insert_or_assign(floorId, std::move(f));
}

void FloorCollisionStore::registerStaticFloors(const std::vector<HeadlessFloorEntry>& floors,
                                               const FloorMapLoader& mapFor) {
  for (const HeadlessFloorEntry& entry : floors) {
    const std::shared_ptr<const CachedFloorMap> map = mapFor(entry.map);
    // Throws partway through the list: floors already handled stay registered.
    if (map == nullptr) throw MissingWorldFileError(entry.map);
    registerFloor(entry.id, *map, entry.levelGates);
    // Has to follow registerFloor, which would otherwise discard the added stairs.
    for (const HeadlessStairLink& link : entry.stairs) addStairTile(entry.id, link.x, link.y);
  }
}

void FloorCollisionStore::addStairTile(std::int64_t floorId, std::int64_t x, std::int64_t y) {
  // Adding a tile twice changes nothing, and the revision stays, since the obstacle grid is
  // untouched. An unknown floor is ignored.
  if (auto it = _floors.find(floorId); it != _floors.end()) it->second.stairTiles.insert(TileXY{x, y});
}

void FloorCollisionStore::unregisterFloor(std::int64_t floorId) {
  _floors.erase(floorId);
}

// The shared lookup behind the questions below; null means the floor is not registered, and
// callers turn that into their neutral answer.
const FloorCollisionStore::Floor* FloorCollisionStore::floor(std::int64_t floorId) const {
  const auto it = _floors.find(floorId);
  return it == _floors.end() ? nullptr : &it->second;
}

const ObstacleLayer* FloorCollisionStore::obstaclesFor(std::int64_t floorId) const {
  const Floor* f = floor(floorId);
  return f == nullptr ? nullptr : &f->obstacles;
}

std::int64_t FloorCollisionStore::floorRevision(std::int64_t floorId) const {
  const Floor* f = floor(floorId);
  // 0 cannot be mistaken for a real revision, as registered floors begin at 1.
  return f == nullptr ? 0 : f->revision;
}

std::int32_t FloorCollisionStore::doorGidAt(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
  const Floor* f = floor(floorId);
  if (f == nullptr) return 0;
  const auto it = f->doorGids.find(TileXY{x, y});
  // 0 covers both a tile without a door and, above, an unknown floor.
  return it == f->doorGids.end() ? 0 : it->second;
}

bool FloorCollisionStore::isMapChestTile(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
  const Floor* f = floor(floorId);
  return f != nullptr && f->mapChestTiles.contains(TileXY{x, y});
}

std::int32_t FloorCollisionStore::stashGidAt(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
  const Floor* f = floor(floorId);
  if (f == nullptr) return 0;
  const auto it = f->stashGids.find(TileXY{x, y});
  return it == f->stashGids.end() ? 0 : it->second;
}

bool FloorCollisionStore::isStairTile(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
  const Floor* f = floor(floorId);
  return f != nullptr && f->stairTiles.contains(TileXY{x, y});
}

bool FloorCollisionStore::isNonPvpTile(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
  const Floor* f = floor(floorId);
  return f != nullptr && f->nonPvpTiles.contains(TileXY{x, y});
}

// Sets the given state rather than flipping it, so repeating a gid leaves door and grid the same,
// though the revision still grows.
void FloorCollisionStore::applyDoorGid(std::int64_t floorId, std::int64_t x, std::int64_t y, std::int32_t gid) {
  const auto it = _floors.find(floorId);
  if (it == _floors.end()) return;
  Floor& f = it->second;
  const auto door = f.doorGids.find(TileXY{x, y});
  // Both tests come before the first write, so a refused call leaves gid, grid and revision alone.
  // Doors are not created here; they come from registration.
  if (door == f.doorGids.end() || !WorldGids::isDoorGid(gid)) return;
  door->second = gid;
  // Walkability follows the new gid, keeping the grid in step with the door: an open gid clears
  // the tile, a closed one blocks it.
  f.obstacles.setWalkable(x, y, WorldGids::isOpenDoorGid(gid));
  ++f.revision;
}

}  // namespace quill::sim
