/*
 * Keeps the items lying on the shown floor and answers questions about its tiles. _groundItems
 * holds the one item a tile shows, while _index holds network items by key, with room for several
 * on a tile; one item can stand in both, so removal and clearing look at both. Putting an item
 * down or taking it up also adds or removes its light, and a chest or map fixture put down has its
 * id written to the items layer. Tile questions read the cached map that the sources name at the
 * time of the call, not the ground items.
 */
#include "components/game/map/world_manager.h"

#include <cmath>
#include <unordered_set>

#include "components/game/lighting/darkness_compositor.h"
#include "components/game/map/client_dynamic_collision_index.h"
#include "components/game/map/game_map.h"
#include "dungeon/outdoor_tiles.h"
#include "imports/dungeon_floors.h"
#include "imports/item_catalog.h"
#include "sim/items/ground_loot.h"
#include "sim/map/floor_map.h"
#include "sim/map/stair_tiles.h"
#include "sim/protocol/messages_altars.h"
#include "sim/protocol/sim_message.h"

namespace quill::client {
namespace {

std::pair<std::int32_t, std::int32_t> tileOf(engine::Vector2 position) {
  const GridPosition g = GridPosition::fromAbs(position);
  return {g.x, g.y};
}

// Ids that stand in the items layer for what the map itself holds.
bool isMapFixtureItemGid(std::int64_t id) {
  // Class ids are 64 bits wide and map ids 32, so the id is narrowed once for the three checks.
  const auto g = static_cast<std::int32_t>(id);
  return sim::WorldGids::isDoorGid(g) || g == sim::WorldGids::kStashChest || sim::isStairItemGid(g);
}

// The sign checks come before the casts: -1 cast to an unsigned size would become a huge index.
// Each row is measured by itself, so rows may differ in length.
bool inside(const sim::TileMatrix* m, std::int64_t x, std::int64_t y) {
  return m != nullptr && y >= 0 && static_cast<std::size_t>(y) < m->size() && x >= 0 &&
         static_cast<std::size_t>(x) < (*m)[static_cast<std::size_t>(y)].size();
}

}  // namespace

WorldManager::WorldManager(std::weak_ptr<Sfx> sfx, Sources sources)
    : engine::Component(kPriority), _sfx(std::move(sfx)), _sources(std::move(sources)) {}

// The lights are held by Sfx as well as by the items, so they are taken out here and do not
// outlive the manager that put them there.
WorldManager::~WorldManager() {
  clearGroundItems();
}

// Asks the sources afresh on each call, so a floor change needs no notice here. Null when a source
// is unset or no floor is shown; the callers below must allow for that.
const sim::CachedFloorMap* WorldManager::shownMap() const {
  if (!_sources.viewedFloorId || !_sources.mapFor) return nullptr;
  const std::optional<std::int64_t> floor = _sources.viewedFloorId();
  return floor ? _sources.mapFor(*floor) : nullptr;
}

void WorldManager::detachFromGround(GroundItem& item) {
  item.onTheGround = false;
  // Sfx is held weakly: once it is gone there is no light left to take out, and the flag above has
  // changed all the same.
  if (item.light != nullptr) {
    if (const std::shared_ptr<Sfx> sfx = _sfx.lock()) sfx->removeLightSource(item.light);
  }
}

void WorldManager::showOnGround(GroundItem& item) {
  item.onTheGround = true;
  if (item.light != nullptr) {
    // An item may be put down again while its light is still held, for example when it is put on
    // the tile where it already lies; the check keeps the light from being added twice.
    if (const std::shared_ptr<Sfx> sfx = _sfx.lock(); sfx != nullptr && !sfx->holds(item.light)) {
      sfx->addLight(item.light);
    }
  }
}

void WorldManager::clearMapEntry(GroundItem& item) {
  if (gameMap != nullptr) (void)gameMap->removeItem(item);
}

void WorldManager::writeMapEntry(const GroundItem& item, engine::Vector2 position) {
  // Ordinary loot leaves the layer as it is; just chests and fixture ids are written into it.
  if (gameMap == nullptr || !(item.chest || isMapFixtureItemGid(item.classId))) return;
  MapLayer items = gameMap->getMapLayer("items");
  const GridPosition tile = GridPosition::fromAbs(position);
  if (items.inBounds(tile.x, tile.y)) items.writeAt(tile.x, tile.y, static_cast<std::int32_t>(item.classId));
}

void WorldManager::putItemOnGround(const std::shared_ptr<GroundItem>& item, engine::Vector2 position) {
  if (item == nullptr) return;
  const auto tile = tileOf(position);
  // Putting the same item on its tile again is no eviction. A different one is held in its own
  // pointer first, because erasing the entry could otherwise free it before its light is taken
  // out.
  if (const auto it = _groundItems.find(tile); it != _groundItems.end() && it->second != item) {
    const std::shared_ptr<GroundItem> evicted = it->second;
    _groundItems.erase(it);
    detachFromGround(*evicted);
    // Its picture in the items layer goes with it, unless the tile shows another id now.
    clearMapEntry(*evicted);
  }
  // Must follow the eviction above, which may clear the tile's entry in the layer; written
  // earlier, the new id could be taken for the old one's.
  writeMapEntry(*item, position);
  _groundItems[tile] = item;
  item->position = position;
  showOnGround(*item);
}

void WorldManager::putNetworkItemOnGround(const std::string& netId, const std::shared_ptr<GroundItem>& item,
                                          engine::Vector2 position) {
  if (item == nullptr) return;
  // The caller's pointer may live in the index entry removed below.
  const std::shared_ptr<GroundItem> kept = item;
  const auto tile = tileOf(position);
  // A key put again moves: its old tile gives the item up first.
  if (const std::shared_ptr<GroundItem>* before = _index[netId]) {
    // A copy of the pointer, since the removal on the next line destroys the index entry that
    // before points into.
    const std::shared_ptr<GroundItem> old = *before;
    (void)removeNetworkItemFromGround(netId);
    if (old != kept) detachFromGround(*old);
  }
  _index.put(netId, tile.first, tile.second, kept);
  kept->position = position;
  // try_emplace leaves an item already shown on the tile in place. With A on tile (4, 7), putting
  // B there adds B to the index while getItem(4, 7) still returns A.
  _groundItems.try_emplace(tile, kept);
  showOnGround(*kept);
}

bool WorldManager::removeNetworkItemFromGround(const std::string& netId) {
  // The tile has to be read before the removal, which takes the key and its tile out of the index.
  const std::optional<GridPosition> tile = _index.tileOf(netId);
  std::optional<std::shared_ptr<GroundItem>> removed = _index.remove(netId);
  if (!removed || !tile) return false;
  const std::shared_ptr<GroundItem>& item = *removed;
  // The tile entry is touched only if it shows this very item. Removing B while A is shown leaves
  // A and the map layer alone; removing A erases the entry, and B, next in the index, takes its
  // place.
  if (const auto it = _groundItems.find({tile->x, tile->y}); it != _groundItems.end() && it->second == item) {
    _groundItems.erase(it);
    const std::vector<std::shared_ptr<GroundItem>> rest = _index.at(tile->x, tile->y);
    if (!rest.empty()) _groundItems[{tile->x, tile->y}] = rest.front();
    clearMapEntry(*item);
  }
  detachFromGround(*item);
  return true;
}

std::shared_ptr<GroundItem> WorldManager::getItem(std::int32_t x, std::int32_t y) const {
  const auto it = _groundItems.find({x, y});
  return it == _groundItems.end() ? nullptr : it->second;
}

void WorldManager::clearGroundItems() {
  std::unordered_set<GroundItem*> seen;
  const auto drop = [&](const std::shared_ptr<GroundItem>& item) {
    // An item can be in the map and in the index at once; the set of raw pointers lets each be
    // detached a single time. The pointers stay valid because both containers are cleared after
    // the loops.
    if (item != nullptr && seen.insert(item.get()).second) detachFromGround(*item);
  };
  for (const auto& [tile, item] : _groundItems) drop(item);
  for (const std::shared_ptr<GroundItem>& item : _index.values()) drop(item);
  _groundItems.clear();
  _index.clear();
}

void WorldManager::reloadItemsFromMap() {
  clearGroundItems();
  if (gameMap == nullptr || !sim::ItemImport::isLoaded()) return;
  const MapLayer items = gameMap->getMapLayer("items");
  MapLayer obstacles = gameMap->getMapLayer("obstacles");
  for (std::int32_t y = 0; y < items.height(); ++y) {
    for (std::int32_t x = 0; x < items.width(); ++x) {
      const std::int32_t gid = items.valueAt(x, y);
      if (gid == 0 || sim::DungeonFloors::isFixedMapItem(gid)) continue;
      const sim::ItemData* def = sim::ItemImport::byId(gid);
      if (def == nullptr) continue;
      auto item = std::make_shared<GroundItem>();
      item->classId = gid;
      // The top left corner of the tile in pixels: tile (3, 2) gives (48, 32), which tileOf turns
      // back into (3, 2).
      item->position = engine::Vector2(x * 16.0, y * 16.0);
      if (def->kind != sim::ItemKind::chest) {
        putItemOnGround(item, item->position);
        continue;
      }
      // A chest stands on its tile: it blocks it and is drawn with the
      // obstacles of its row. It lies in no loot layer.
      item->chest = true;
      if (obstacles.inBounds(x, y)) obstacles.writeAt(x, y, gid);
      // Entered directly, without showOnGround, so the chest's onTheGround stays false. getItem
      // still finds it, and that is what lets onTap open it.
      _groundItems[{x, y}] = item;
    }
  }
}

const sim::TileMatrix* WorldManager::getOverlayMapLayer() const {
  const sim::CachedFloorMap* map = shownMap();
  return map != nullptr ? map->layer("overlay") : nullptr;
}

const sim::TileMatrix* WorldManager::getItemsMapLayer() const {
  const sim::CachedFloorMap* map = shownMap();
  return map != nullptr ? map->layer("items") : nullptr;
}

std::int32_t WorldManager::doorGidAt(std::int32_t x, std::int32_t y) const {
  const sim::CachedFloorMap* map = shownMap();
  if (map == nullptr) return 0;
  return sim::WorldTiles::doorGidFromLayers(sim::gidAt(map->layer("items"), x, y),
                                            sim::gidAt(map->layer("obstacles"), x, y),
                                            sim::gidAt(map->layer("overlay"), x, y));
}

std::int32_t WorldManager::pairGidAt(std::int32_t x, std::int32_t y, std::int32_t a, std::int32_t b) const {
  // The items layer first, then the overlay; never the obstacles.
  for (const sim::TileMatrix* layer : {getItemsMapLayer(), getOverlayMapLayer()}) {
    // A layer that is null or too small for the tile is passed over and the next one is asked, so
    // a missing items layer does not hide an id in the overlay.
    if (!inside(layer, x, y)) continue;
    const std::int32_t g = sim::gidAt(layer, x, y);
    if (g == a || g == b) return g;
  }
  return 0;
}

std::int32_t WorldManager::stashGidAt(std::int32_t x, std::int32_t y) const {
  return pairGidAt(x, y, sim::WorldGids::kStashChest, sim::WorldGids::kStashChest);
}

std::int32_t WorldManager::summonAltairGidAt(std::int32_t x, std::int32_t y) const {
  return pairGidAt(x, y, 6115, 13062);
}

std::int32_t WorldManager::offerAltairGidAt(std::int32_t x, std::int32_t y) const {
  return pairGidAt(x, y, 6114, 13063);
}

bool WorldManager::isNonPvpTile(std::int32_t x, std::int32_t y) const {
  return GameMap::cachedMapTileIsNonPvp(shownMap(), x, y);
}

bool WorldManager::isDynamicTileBlocked(std::int32_t x, std::int32_t y, std::int32_t startX,
                                        std::int32_t startY) const {
  // The bound floor wins over the viewed one, so a floor simulated off view is checked against its
  // own claims. With neither, or without an index, nothing blocks.
  std::optional<std::int64_t> floor = boundFloorId;
  if (!floor && _sources.viewedFloorId) floor = _sources.viewedFloorId();
  if (!floor || dynamicCollisionIndex == nullptr) return false;
  const std::optional<std::string> self = localActorId ? localActorId() : std::nullopt;
  const std::vector<std::string> others = localActorIds ? localActorIds() : std::vector<std::string>{};
  // The pointer refers to the local self above, which lives until the call returns; null means
  // there is no local actor.
  return dynamicCollisionIndex->isTileBlocked(*floor, x, y, self ? &*self : nullptr, others,
                                              sim::TileXY{startX, startY});
}

bool WorldManager::onTap(engine::Vector2 worldPoint) {
  // Floor, not a bare cast, keeps points left of or above the map out of tile 0: -1 / 16 gives -1,
  // where the cast alone would give 0. A tap at (47.9, 16) falls on tile (2, 1).
  const auto x = static_cast<std::int32_t>(std::floor(worldPoint.x / 16));
  const auto y = static_cast<std::int32_t>(std::floor(worldPoint.y / 16));
  const std::shared_ptr<GroundItem> item = getItem(x, y);
  // The intent hook must be set even when chestTapped takes the tap, so a client that cannot send
  // intents opens no chest screen either.
  if (item == nullptr || !item->chest || !intentHook) return false;
  if (simInputBlocked && simInputBlocked()) return false;
  const std::optional<std::string> actor = localActorId ? localActorId() : std::nullopt;
  if (!actor) return false;
  if (chestTapped) {
    chestTapped(x, y);
  } else {
    intentHook(sim::SimIntent(sim::OpenMapChestIntent{*actor, x, y}));
  }
  return true;
}

}  // namespace quill::client
