/*
 * Builds, keeps and drops per-floor copies of map grids together with the picture caches drawn
 * from them. A build has two halves: `prepare` does the heavy work on private copies, on a worker
 * if wished, and `adopt` then points the obstacle layer and the picture caches at those copies on
 * the caller's thread. In the pool `insert` joins the halves, whether the build was asked for at
 * once or begun by `prefetchInBackground`. A list in order of last use decides which floors go
 * when too many are held.
 */
#include "components/game/map/floor_runtime_pool.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "dungeon/outdoor_tiles.h"
#include "imports/dungeon_floors.h"
#include "sim/map/floor_map.h"
#include "sim/map/tile_collision.h"

namespace quill::client {

// The tests run from the most specific to the most general: a holy forge gid is behind whatever
// the collision table says, the table's own draw order comes next, and only a gid without one
// falls back to the walkable decor test. Empty and negative cells are never behind.
bool WorldYSort::overlayDrawsBehindActors(std::int32_t gid, const sim::TileCollision& collision) {
  if (gid < 1) return false;
  if (sim::OutdoorTiles::isHolyForgeGid(gid)) return true;
  if (const auto draw = collision.drawForGid(gid)) return *draw == sim::TileDrawOrder::behind;
  return sim::OutdoorTiles::isWalkableDecor(gid);
}

// `adopt` leaves every gid accepted here out of the cached overlay pictures, so such a tile shows
// only if something draws it live.
bool isAnimatedOverlayGid(std::int32_t gid) {
  return gid == 6100 || gid == 6103 || gid == 6104 || sim::LandTileSets::animatedTileFor(gid) != nullptr;
}

sim::FloorRuntimeKey floorRuntimeKeyFor(std::int64_t floorId) {
  if (const sim::DungeonFloor* def = sim::DungeonFloors::byId(floorId)) return {floorId, def->map};
  return {floorId, "proc://floor/" + std::to_string(floorId) + ".json"};
}

const sim::TileMatrix* ClientFloorRuntime::grid(std::string_view name) const {
  const auto it = grids.find(name);
  return it == grids.end() ? nullptr : &it->second;
}

sim::TileLayers ClientFloorRuntime::copyLayers(const sim::CachedFloorMap& cached) {
  sim::TileLayers copies;
  for (const auto& [name, matrix] : cached.layers) copies.emplace(name, sim::cloneLayerMatrix(matrix));
  return copies;
}

ClientFloorRuntime::Prepared ClientFloorRuntime::prepare(sim::TileLayers copies, const TileSet& tiles,
                                                         engine::RasterBackend& raster,
                                                         const sim::TileCollision& collision) {
  Prepared p{.grids = std::move(copies), .obstacleRows = nullptr};
  // Doors are normalised before the bake, so the markers are worked out from the layers as they
  // will be used, and the row cache is made last, over the finished grid.
  sim::normalizeDoorLayers(p.grids);
  const auto at = [&p](std::string_view name) -> sim::TileMatrix* {
    const auto it = p.grids.find(name);
    return it == p.grids.end() ? nullptr : &it->second;
  };
  if (sim::TileMatrix* obstacleGrid = at("obstacles")) {
    collision.bakeClientObstacles(*obstacleGrid, sim::CollisionLayers{.ground = at("ground"),
                                                                      .items = at("items"),
                                                                      .obstacles = nullptr,
                                                                      .overlay = at("overlay"),
                                                                      .water = at("water")});
    p.obstacleRows = std::make_unique<StaticObstacleRowCache>(collision, obstacleGrid, tiles, raster);
  }
  return p;
}

void ClientFloorRuntime::materializeFromCached(const sim::CachedFloorMap& cached, const TileSet& tiles,
                                               engine::RasterBackend& raster, const sim::TileCollision& collision) {
  // Tested here as well as in `adopt`, so a second call does not copy and bake for nothing.
  if (_materialized) return;
  adopt(cached, prepare(copyLayers(cached), tiles, raster, collision), tiles, raster, collision);
}

void ClientFloorRuntime::adopt(const sim::CachedFloorMap& cached, Prepared prepared, const TileSet& tiles,
                               engine::RasterBackend& raster, const sim::TileCollision& collision) {
  if (_materialized) return;
  map = &cached;
  width = cached.width;
  height = cached.height;
  releaseRenderCaches();
  // `obstacleRows` already points at the "obstacles" matrix inside these grids. Moving the map
  // keeps that matrix where it is; copying it would leave the cache reading the old one.
  grids = std::move(prepared.grids);
  obstacleRows = std::move(prepared.obstacleRows);
  const auto at = [this](std::string_view name) -> sim::TileMatrix* {
    const auto it = grids.find(name);
    return it == grids.end() ? nullptr : &it->second;
  };
  obstacles.reset();
  if (sim::TileMatrix* obstacleGrid = at("obstacles")) {
    // The layer and its siblings point into `grids`, and the handler below captures `this`. The
    // runtime must therefore stay at one address once adopted, which the pool ensures by holding
    // it through a unique_ptr.
    obstacles.emplace(obstacleGrid, &collision);
    obstacles->ground = at("ground");
    obstacles->items = at("items");
    obstacles->overlay = at("overlay");
    obstacles->water = at("water");
    // A changed obstacle renews only the row pictures it is in.
    obstacles->onTileChanged = [this](std::int32_t x, std::int32_t y, std::int32_t, std::int32_t) {
      if (obstacleRows) obstacleRows->invalidateAt(x, y);
    };
  }
  chunkZoom.reset();
  groundChunks = std::make_unique<StaticMapChunkCache>(at("ground"), at("water"), tiles, width, height, raster);
  if (const sim::TileMatrix* overlay = at("overlay")) {
    // The filter is handed to the cache and outlives this call, so the collision table must live
    // as long as the overlay cache does.
    const sim::TileCollision* c = &collision;
    // The overlay cache keeps the static tiles over the actors; torches,
    // animated tiles and doors are drawn live, tiles behind actors by the stage.
    GidFilter keep = [c](std::int32_t gid) {
      return !isAnimatedOverlayGid(gid) && !sim::WorldGids::isDoorGid(gid) &&
             !WorldYSort::overlayDrawsBehindActors(gid, *c);
    };
    overlayChunks = std::make_unique<StaticMapChunkCache>(nullptr, nullptr, tiles, width, height, raster,
                                                          std::vector<const sim::TileMatrix*>{overlay},
                                                          std::vector<GidFilter>{keep});
  }
  _materialized = true;
}

sim::FloorDynamicApplyDecision ClientFloorRuntime::applyDynamicDelta(const sim::FloorDynamicDelta& delta,
                                                                     bool forShownFloor,
                                                                     const MapLayer::TileChanged& onObstacleChanged,
                                                                     bool actorOnShownFloor) {
  // The delta's revision is judged against the last one applied here, which starts at 0.
  const sim::FloorDynamicApplyDecision decision =
      sim::decideDynamicApply(dynamicRevision, delta.revision, actorOnShownFloor, forShownFloor);
  if (decision != sim::FloorDynamicApplyDecision::applied &&
      decision != sim::FloorDynamicApplyDecision::needsRecovery) {
    return decision;
  }
  // Tested after the decision, so a delta that is to be ignored reports its own reason even on a
  // runtime that is not built yet.
  if (!_materialized) return sim::FloorDynamicApplyDecision::needsRecovery;
  applyDoors(delta, forShownFloor, onObstacleChanged);
  return sim::FloorDynamicApplyDecision::applied;
}

void ClientFloorRuntime::applyDoors(const sim::FloorDynamicDelta& delta, bool forShownFloor,
                                    const MapLayer::TileChanged& onObstacleChanged) {
  const auto found = grids.find(std::string_view("obstacles"));
  // A full copy from before the doors are written, so the comparison below finds each changed cell
  // whether the door write or the normalising changed it. Without an "obstacles" layer nothing is
  // reported, but the doors are still applied to the other layers.
  const sim::TileMatrix before = found != grids.end() ? found->second : sim::TileMatrix{};
  for (const sim::FloorDoorState& d : delta.doors) sim::applyDoorGidToLayers(grids, d.gid, d.x, d.y);
  sim::normalizeDoorLayers(grids);
  if (found != grids.end()) {
    const sim::TileMatrix& after = found->second;
    // Only cells present in both grids are compared. If a delta turns just cell (5, 3) from a to
    // b, there is one report, (5, 3, a, b), and a door sent in the state it already has gives
    // none.
    for (std::size_t y = 0; y < after.size() && y < before.size(); ++y) {
      for (std::size_t x = 0; x < after[y].size() && x < before[y].size(); ++x) {
        if (after[y][x] == before[y][x]) continue;
        const auto cx = static_cast<std::int32_t>(x);
        const auto cy = static_cast<std::int32_t>(y);
        // The runtime's own row pictures are renewed first, so the outside handler runs when they
        // are already marked stale.
        if (obstacles && obstacles->onTileChanged) obstacles->onTileChanged(cx, cy, before[y][x], after[y][x]);
        if (onObstacleChanged) onObstacleChanged(cx, cy, before[y][x], after[y][x]);
      }
    }
  }
  // The shown floor keeps its chunk pictures: the overlay filter leaves doors out of them, so a
  // toggled door does not make the overlay pictures wrong.
  if (!forShownFloor && !delta.doors.empty()) {
    releaseRenderCaches();
    chunkZoom.reset();
  }
  dynamicRevision = delta.revision;
}

// Drops the pictures but keeps the cache objects, since the game map calls this on a zoom change
// and then warms the same caches again. A floor without obstacles or overlay has no cache for
// them, hence the null tests.
void ClientFloorRuntime::releaseRenderCaches() {
  if (groundChunks) groundChunks->dispose();
  if (overlayChunks) overlayChunks->dispose();
  if (obstacleRows) obstacleRows->clear();
}

std::size_t ClientFloorRuntime::pictureCount() const {
  return (groundChunks ? groundChunks->pictureCount() : 0) + (overlayChunks ? overlayChunks->pictureCount() : 0) +
         (obstacleRows ? obstacleRows->pictureCount() : 0);
}

// Walks `recentKeys` from the oldest and stops as soon as enough are chosen. With A to E in the
// pool, used in that order, A retained and a capacity of 4, A is passed over, B is chosen, and 5 -
// 1 = 4 ends the walk. If too many keys are retained the result is shorter and the pool stays over
// capacity; a pool key missing from `recentKeys` is never chosen.
std::vector<sim::FloorRuntimeKey> FloorRuntimeCachePolicy::keysToEvict(
    const std::vector<sim::FloorRuntimeKey>& poolKeys, const std::set<std::string>& retain,
    const std::vector<sim::FloorRuntimeKey>& recentKeys, std::size_t capacity) {
  std::vector<sim::FloorRuntimeKey> chosen;
  if (poolKeys.size() <= capacity) return chosen;
  const auto inPool = [&](const sim::FloorRuntimeKey& k) {
    return std::find(poolKeys.begin(), poolKeys.end(), k) != poolKeys.end();
  };
  for (const sim::FloorRuntimeKey& k : recentKeys) {
    // `chosen` holds distinct keys that are all in the pool, so this unsigned subtraction cannot
    // wrap.
    if (poolKeys.size() - chosen.size() <= capacity) break;
    if (inPool(k) && !retain.contains(k.toString()) && std::find(chosen.begin(), chosen.end(), k) == chosen.end()) {
      chosen.push_back(k);
    }
  }
  return chosen;
}

// Removing the key before appending it keeps each key in the list once: touching A turns {A, B, C}
// into {B, C, A}.
void FloorRuntimePool::touch(const ClientFloorRuntime& rt) {
  std::erase(_recent, rt.key);
  _recent.push_back(rt.key);
}

// The key and the active pointer are dealt with while the runtime still exists, so `active()`
// never returns a destroyed one. `it` is invalid afterwards, and so are references to that
// runtime; callers leave their loop at once.
void FloorRuntimePool::erase(std::list<std::unique_ptr<ClientFloorRuntime>>::iterator it) {
  (*it)->releaseRenderCaches();
  std::erase(_recent, (*it)->key);
  if (_active == it->get()) _active = nullptr;
  _runtimes.erase(it);
}

// Reuses the floor's runtime only if it was made from this very map object, compared by address.
// Otherwise the old runtime goes first, so a floor id never has two runtimes; then a background
// build of the same map is taken, or the floor is built here.
ClientFloorRuntime& FloorRuntimePool::materialise(std::int64_t floorId, const sim::CachedFloorMap& map) {
  for (auto it = _runtimes.begin(); it != _runtimes.end(); ++it) {
    if ((*it)->floorId != floorId) continue;
    if ((*it)->map == &map) {
      touch(**it);
      return **it;
    }
    erase(it);
    break;
  }
  if (const auto p = _pending.find(floorId); p != _pending.end()) {
    // Taken out of `_pending` before the result is fetched: `get` rethrows what the worker threw,
    // and no spent future is then left behind.
    Pending pending = std::move(p->second);
    _pending.erase(p);
    // Begun ahead of need: waiting here costs only what the worker has left.
    // A build of an older map (an instance floor reopened) is dropped.
    if (pending.map == &map) return insert(floorId, map, pending.ready.get());
    pending.ready.wait();
  }
  return insert(floorId, map,
                ClientFloorRuntime::prepare(ClientFloorRuntime::copyLayers(map), _tiles, _raster, _collision));
}

// The caller must have made sure the floor has no runtime yet, since `find` and `release` stop at
// the first match. The new runtime counts as the most recently used and nothing is evicted here,
// so the pool can exceed its capacity until the next `acquire`.
ClientFloorRuntime& FloorRuntimePool::insert(std::int64_t floorId, const sim::CachedFloorMap& map,
                                             ClientFloorRuntime::Prepared prepared) {
  auto rt = std::make_unique<ClientFloorRuntime>();
  rt->floorId = floorId;
  rt->key = floorRuntimeKeyFor(floorId);
  rt->adopt(map, std::move(prepared), _tiles, _raster, _collision);
  _runtimes.push_back(std::move(rt));
  touch(*_runtimes.back());
  return *_runtimes.back();
}

void FloorRuntimePool::prefetchInBackground(std::int64_t floorId, const sim::CachedFloorMap& map) {
  if (_pending.contains(floorId)) return;
  for (const auto& rt : _runtimes) {
    if (rt->floorId == floorId && rt->map == &map) return;
  }
  // The copies are taken now, on this thread, which is the one that writes
  // the shared map; the worker owns them alone until they are collected.
  sim::TileLayers copies = ClientFloorRuntime::copyLayers(map);
  // The worker gets bare pointers to what the pool refers to. They stay good while it runs because
  // a future from std::async waits for its task when destroyed, and `_pending` goes before the
  // rest of the pool.
  const TileSet* tiles = &_tiles;
  engine::RasterBackend* raster = &_raster;
  const sim::TileCollision* collision = &_collision;
  try {
    // If std::async throws, no entry is added, so `preparing` stays false and callers can tell
    // that nothing was begun.
    _pending.emplace(floorId,
                     Pending{.map = &map,
                             .ready = std::async(
                                 std::launch::async, [copies = std::move(copies), tiles, raster, collision]() mutable {
                                   return ClientFloorRuntime::prepare(std::move(copies), *tiles, *raster, *collision);
                                 })});
  } catch (const std::system_error&) {
    // No thread to be had: the floor is built when it is asked for.
  }
}

bool FloorRuntimePool::collect() {
  bool any = false;
  for (auto it = _pending.begin(); it != _pending.end();) {
    // A wait of zero seconds only asks whether the build is done, so an unfinished one never holds
    // up the caller.
    if (it->second.ready.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      ++it;
      continue;
    }
    const std::int64_t floorId = it->first;
    Pending pending = std::move(it->second);
    // Erasing gives the next iterator, so the loop goes on correctly through the `continue` below.
    it = _pending.erase(it);
    bool held = false;
    for (const auto& rt : _runtimes) held = held || rt->floorId == floorId;
    ClientFloorRuntime::Prepared prepared = pending.ready.get();
    // The floor already has a runtime, which may hold door states applied since, so the finished
    // build is dropped.
    if (held) continue;
    (void)insert(floorId, *pending.map, std::move(prepared));
    any = true;
  }
  return any;
}

void FloorRuntimePool::evictWith(const std::set<std::string>& retain) {
  std::vector<sim::FloorRuntimeKey> keys;
  keys.reserve(_runtimes.size());
  for (const auto& rt : _runtimes) keys.push_back(rt->key);
  // The policy returns its own list of keys, so `erase` may change `_recent` and `_runtimes` while
  // this loop runs.
  for (const sim::FloorRuntimeKey& k : FloorRuntimeCachePolicy::keysToEvict(keys, retain, _recent, kCapacity)) {
    for (auto it = _runtimes.begin(); it != _runtimes.end(); ++it) {
      // The active runtime is never evicted.
      if ((*it)->key == k && it->get() != _active) {
        erase(it);
        break;
      }
    }
  }
}

ClientFloorRuntime& FloorRuntimePool::acquire(std::int64_t floorId, const sim::CachedFloorMap& map,
                                              const std::vector<std::int64_t>& retainFloorIds) {
  ClientFloorRuntime& rt = materialise(floorId, map);
  // Set before any eviction, because `evictWith` spares the runtime that `_active` points at.
  _active = &rt;
  evictWith({rt.key.toString()});
  std::set<std::string> retain{rt.key.toString()};
  for (const std::int64_t id : retainFloorIds) retain.insert(floorRuntimeKeyFor(id).toString());
  evictWith(retain);
  return rt;
}

ClientFloorRuntime& FloorRuntimePool::prefetch(std::int64_t floorId, const sim::CachedFloorMap& map) {
  return materialise(floorId, map);
}

// Both places are cleared, as a floor may have a background build and a runtime at once. Left in
// `_pending`, the build would bring the closed floor back at the next `collect`.
void FloorRuntimePool::release(std::int64_t floorId) {
  if (const auto p = _pending.find(floorId); p != _pending.end()) {
    p->second.ready.wait();
    _pending.erase(p);
  }
  for (auto it = _runtimes.begin(); it != _runtimes.end(); ++it) {
    if ((*it)->floorId == floorId) {
      erase(it);
      return;
    }
  }
}

// Matches by floor id alone and does not count as a use, so looking a floor up does not save it
// from eviction; a caller that cares which map it was built from must compare `map` itself.
ClientFloorRuntime* FloorRuntimePool::find(std::int64_t floorId) const {
  for (const auto& rt : _runtimes) {
    if (rt->floorId == floorId) return rt.get();
  }
  return nullptr;
}

std::size_t FloorRuntimePool::pictureCount() const {
  std::size_t n = 0;
  for (const auto& rt : _runtimes) n += rt->pictureCount();
  return n;
}

bool FloorRuntimePool::holds(std::int64_t floorId) const {
  for (const auto& rt : _runtimes) {
    if (rt->floorId == floorId) return true;
  }
  return false;
}

}  // namespace quill::client
