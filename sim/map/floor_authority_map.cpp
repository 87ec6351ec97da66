/*
 * Keeps a dense row-major cell array per registered floor and answers tile questions from it.
 * Registration goes from a scanned map through registerScannedFloor to store, which replaces the
 * whole floor; stair links are marked afterwards. Questions find their floor through a remembered
 * last lookup. toggleDoor changes cell, obstacle grid and revision together and then passes the
 * new gid to the attached store, while the region labels are rebuilt lazily once their revision no
 * longer matches.
 */
#include "sim/map/floor_authority_map.h"

#include <algorithm>

#include "dungeon/outdoor_tiles.h"
#include "sim/map/level_gates.h"

namespace quill::sim {
namespace {

std::int64_t gridWidth(const TileMatrix& grid) {
  // The first row stands for the width of the whole grid; the empty test comes first because
  // front() on an empty matrix is undefined.
  return grid.empty() ? 0 : static_cast<std::int64_t>(grid.front().size());
}

}  // namespace

void FloorAuthorityMap::store(std::int64_t floorId, Floor f) {
  _floors.insert_or_assign(floorId, std::move(f));
  _last.floor = nullptr;
  // A replaced floor starts again at revision 1, so labels cached at revision 1 for the old grid
  // would look current if they stayed.
  _regions.erase(floorId);
}

void FloorAuthorityMap::indexDoors(Floor& f) {
  f.doorTiles.clear();
  for (std::int64_t y = 0; y < f.height; ++y) {
    for (std::int64_t x = 0; x < f.width; ++x) {
      // The loops stay inside the grid, so at() cannot answer null here. Walking y outside x gives
      // the row order that doorsOnFloor hands out.
      if (f.at(x, y)->doorGid != 0) f.doorTiles.push_back(TileXY{x, y});
    }
  }
}

void FloorAuthorityMap::registerFloor(std::int64_t floorId, const CachedFloorMap& map,
                                      std::vector<LevelGate> levelGates) {
  // The scan may throw, and it does so before store runs, which is why the earlier floor survives
  // a bad map.
  registerScannedFloor(floorId, scanFloorMap(floorId, map), std::move(levelGates));
}

void FloorAuthorityMap::registerScannedFloor(std::int64_t floorId, ScannedFloorFacts facts,
                                             std::vector<LevelGate> levelGates) {
  Floor f;
  f.height = static_cast<std::int64_t>(facts.obstacles.size());
  f.width = gridWidth(facts.obstacles);
  f.cells.resize(static_cast<std::size_t>(f.width * f.height));
  for (std::int64_t y = 0; y < f.height; ++y) {
    for (std::int64_t x = 0; x < f.width; ++x) {
      // Walkability comes from the baked obstacle grid alone; the door facts below set gids
      // without touching it.
      f.at(x, y)->walkable = gidAt(&facts.obstacles, x, y) == 0;
    }
  }
  // Later finds overwrite earlier ones on the same tile. Facts outside the obstacle grid are
  // dropped: on a grid 10 wide, a door at x = 12 gets a null cell and is skipped.
  for (const auto& [t, g] : facts.doors) {
    if (Cell* c = f.at(t.x, t.y)) c->doorGid = g;
  }
  for (const auto& [t, g] : facts.stashes) {
    if (Cell* c = f.at(t.x, t.y)) c->stashGid = g;
  }
  for (const TileXY& t : facts.nonPvp) {
    if (Cell* c = f.at(t.x, t.y)) c->isNonPvp = true;
  }
  for (const TileXY& t : facts.stairs) {
    if (Cell* c = f.at(t.x, t.y)) c->isStair = true;
  }
  // The altar maps exist only when a layer that can hold altars was scanned; a missing map and an
  // empty one both answer gid 0.
  if (facts.scannedAltarLayer) {
    f.offerAltars.emplace();
    f.summonAltars.emplace();
    for (const auto& [t, g] : facts.offerAltars) (*f.offerAltars)[t] = g;
    for (const auto& [t, g] : facts.summonAltars) (*f.summonAltars)[t] = g;
  }
  // The matrix is moved away here, so the size and walkable reads above have to come first.
  f.obstacles = ObstacleLayer(std::move(facts.obstacles));
  f.levelGates = std::move(levelGates);
  f.revision = 1;
  // Needs the door gids already in the cells, and has to run before the floor is moved into store.
  indexDoors(f);
  store(floorId, std::move(f));
}

void FloorAuthorityMap::registerStaticFloors(const std::vector<HeadlessFloorEntry>& floors,
                                             const FloorMapLoader& mapFor) {
  for (const HeadlessFloorEntry& entry : floors) {
    const std::shared_ptr<const CachedFloorMap> map = mapFor(entry.map);
    // Floors earlier in the list stay registered when a later map is missing.
    if (map == nullptr) throw MissingWorldFileError(entry.map);
    registerFloor(entry.id, *map, entry.levelGates);
    // Marked after registration, since registering replaces the cells and would wipe the marks.
    for (const HeadlessStairLink& link : entry.stairs) markStair(entry.id, link.x, link.y);
  }
}

// Sets the flag in place without raising the revision, as walkability does not change. An unknown
// floor or a tile outside the grid is ignored.
void FloorAuthorityMap::markStair(std::int64_t floorId, std::int64_t x, std::int64_t y) {
  const auto it = _floors.find(floorId);
  if (it == _floors.end()) return;
  if (Cell* c = it->second.at(x, y)) c->isStair = true;
}

void FloorAuthorityMap::unregisterFloor(std::int64_t floorId) {
  _floors.erase(floorId);
  // The remembered pointer may refer to the floor just erased, so it has to go before the next
  // question.
  _last.floor = nullptr;
  _regions.erase(floorId);
}

// The slow path behind floor(). A miss leaves the remembered floor as it was. The stored pointer
// survives other floors being added, because unordered_map keeps its elements in place. It writes
// _last although const, so concurrent questions to one map need outside locking.
const FloorAuthorityMap::Floor* FloorAuthorityMap::findFloor(std::int64_t floorId) const {
  const auto it = _floors.find(floorId);
  if (it == _floors.end()) return nullptr;
  _last.id = floorId;
  _last.floor = &it->second;
  return _last.floor;
}

std::optional<AuthorityFloorCell> FloorAuthorityMap::cellAt(std::int64_t floorId, std::int64_t x,
                                                            std::int64_t y) const {
  const Floor* f = floor(floorId);
  const Cell* c = f == nullptr ? nullptr : f->at(x, y);
  if (c == nullptr) return std::nullopt;
  // A snapshot by value: a door toggled later does not show in a cell already handed out.
  return AuthorityFloorCell{.floorId = floorId,
                            .walkable = c->walkable,
                            .doorGid = c->doorGid,
                            .stashGid = c->stashGid,
                            .isStair = c->isStair,
                            .isNonPvp = c->isNonPvp};
}

bool FloorAuthorityMap::isNonPvpTile(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
  const Floor* f = floor(floorId);
  const Cell* c = f == nullptr ? nullptr : f->at(x, y);
  return c != nullptr && c->isNonPvp;
}

std::int32_t FloorAuthorityMap::stashGidAt(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
  const Floor* f = floor(floorId);
  const Cell* c = f == nullptr ? nullptr : f->at(x, y);
  return c == nullptr ? 0 : c->stashGid;
}

std::optional<std::int64_t> FloorAuthorityMap::requiredLevelAt(std::int64_t floorId, std::int64_t x,
                                                               std::int64_t y) const {
  const Floor* f = floor(floorId);
  if (f == nullptr || f->levelGates.empty()) return std::nullopt;
  return LevelGateRules::requiredLevelAt(f->levelGates, x, y);
}

std::optional<std::string> FloorAuthorityMap::requiredFlagAt(std::int64_t floorId, std::int64_t x,
                                                             std::int64_t y) const {
  const Floor* f = floor(floorId);
  if (f == nullptr || f->levelGates.empty()) return std::nullopt;
  return LevelGateRules::requiredFlagAt(f->levelGates, x, y);
}

std::int32_t FloorAuthorityMap::offerAltairGidAt(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
  const Floor* f = floor(floorId);
  if (f == nullptr || !f->offerAltars) return 0;
  const auto it = f->offerAltars->find(TileXY{x, y});
  return it == f->offerAltars->end() ? 0 : it->second;
}

std::int32_t FloorAuthorityMap::summonAltairGidAt(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
  const Floor* f = floor(floorId);
  if (f == nullptr || !f->summonAltars) return 0;
  const auto it = f->summonAltars->find(TileXY{x, y});
  return it == f->summonAltars->end() ? 0 : it->second;
}

// Registered floors start at 1, so 0 means the floor is unknown.
std::int64_t FloorAuthorityMap::floorRevision(std::int64_t floorId) const {
  const Floor* f = floor(floorId);
  return f == nullptr ? 0 : f->revision;
}

std::optional<std::int32_t> FloorAuthorityMap::toggleDoor(std::int64_t floorId, std::int64_t x, std::int64_t y) {
  const auto it = _floors.find(floorId);
  if (it == _floors.end()) return std::nullopt;
  Floor& f = it->second;
  Cell* c = f.at(x, y);
  if (c == nullptr) return std::nullopt;
  std::int32_t next = 0;
  // Two door styles, each flipping within its own closed and open pair. Any other gid, 0 for no
  // door included, leaves before anything has changed.
  switch (c->doorGid) {
    case WorldGids::kDoorClosed:
      next = WorldGids::kDoorOpen;
      break;
    case WorldGids::kDoorOpen:
      next = WorldGids::kDoorClosed;
      break;
    case WorldGids::kDoorClosedSecond:
      next = WorldGids::kDoorOpenSecond;
      break;
    case WorldGids::kDoorOpenSecond:
      next = WorldGids::kDoorClosedSecond;
      break;
    default:
      return std::nullopt;
  }
  const bool open = WorldGids::isOpenDoorGid(next);
  f.obstacles.setWalkable(x, y, open);
  // Read back from the obstacle layer rather than copied from open, so the cell repeats what the
  // grid itself answers.
  c->walkable = f.obstacles.isWalkable(x, y);
  c->doorGid = next;
  // Outdates the cached region labels: the first toggle takes the floor from 1 to 2, and labels
  // stored at 1 are rebuilt when next asked for.
  ++f.revision;
  // Sends the resulting gid instead of a request to flip, so the store takes over this map's
  // state.
  if (_collision != nullptr) _collision->applyDoorGid(floorId, x, y, next);
  return next;
}

std::vector<FloorDoorCell> FloorAuthorityMap::doorsOnFloor(std::int64_t floorId) const {
  std::vector<FloorDoorCell> out;
  const Floor* f = floor(floorId);
  if (f == nullptr) return out;
  out.reserve(f->doorTiles.size());
  // Positions come from the index and gids from the live cells, so a toggle needs no reindexing.
  for (const TileXY& t : f->doorTiles) out.push_back(FloorDoorCell{f->at(t.x, t.y)->doorGid, t.x, t.y});
  return out;
}

FloorDynamicProjection FloorAuthorityMap::dynamicProjection(std::int64_t floorId) const {
  return FloorDynamicProjection{doorsOnFloor(floorId), floorRevision(floorId)};
}

}  // namespace quill::sim

namespace quill::sim {

// Builds the labels on first demand and again after the revision moves, so several toggles between
// two questions cost one rebuild. The pointer leads into the cache: a later rebuild replaces the
// labels behind it, and storing or unregistering the floor destroys them.
const FloorRegionLabels* FloorAuthorityMap::regionLabelsFor(std::int64_t floorId) const {
  const Floor* f = floor(floorId);
  if (f == nullptr) return nullptr;
  auto it = _regions.find(floorId);
  if (it == _regions.end() || it->second.revision != f->revision) {
    it = _regions.insert_or_assign(floorId, CachedRegions{f->revision, FloorRegionLabels(f->obstacles)}).first;
  }
  return &it->second.labels;
}

bool FloorAuthorityMap::regionsMayConnect(std::int64_t floorId, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                                          std::int64_t y1) const {
  const FloorRegionLabels* labels = regionLabelsFor(floorId);
  // An unregistered floor answers true, since false is a promise that no walk exists.
  return labels == nullptr || labels->mayConnect(x0, y0, x1, y1);
}

}  // namespace quill::sim
