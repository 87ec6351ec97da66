#include "components/game/map/floor_runtime_pool.h"

#include "dungeon/outdoor_tiles.h"
#include "sim/map/floor_map.h"
#include "sim/map/tile_collision.h"

namespace quill::client {

bool overlayDrawsBehindActors(std::int32_t gid, const sim::TileCollision& collision) {
  if (gid < 1) return false;
  if (sim::OutdoorTiles::isHolyForgeGid(gid)) return true;
  if (const auto draw = collision.drawForGid(gid)) return *draw == sim::TileDrawOrder::behind;
  return sim::OutdoorTiles::isWalkableDecor(gid);
}

bool isAnimatedOverlayGid(std::int32_t gid) {
  return gid == 6100 || gid == 6103 || gid == 6104 || sim::LandTileSets::animatedTileFor(gid) != nullptr;
}

void ClientFloorRuntime::releaseRenderCaches() {
  if (groundChunks) groundChunks->dispose();
  if (overlayChunks) overlayChunks->dispose();
  if (obstacleRows) obstacleRows->clear();
}

std::size_t ClientFloorRuntime::pictureCount() const {
  return (groundChunks ? groundChunks->pictureCount() : 0) + (overlayChunks ? overlayChunks->pictureCount() : 0) +
         (obstacleRows ? obstacleRows->pictureCount() : 0);
}

ClientFloorRuntime& FloorRuntimePool::acquire(std::int64_t floorId, const sim::CachedFloorMap& map) {
  for (auto it = _runtimes.begin(); it != _runtimes.end(); ++it) {
    if ((*it)->floorId != floorId) continue;
    if ((*it)->map == &map) {
      _runtimes.splice(_runtimes.begin(), _runtimes, it);
      return *_runtimes.front();
    }
    (*it)->releaseRenderCaches();
    _runtimes.erase(it);
    break;
  }
  auto rt = std::make_unique<ClientFloorRuntime>();
  rt->floorId = floorId;
  rt->map = &map;
  const sim::TileMatrix* ground = map.layer("ground");
  const sim::TileMatrix* water = map.layer("water");
  rt->groundChunks = std::make_unique<StaticMapChunkCache>(ground, water, _tiles, map.width, map.height, _raster);
  if (const sim::TileMatrix* overlay = map.layer("overlay")) {
    const sim::TileCollision* collision = &_collision;
    // The overlay cache keeps the static tiles over the actors; torches,
    // animated tiles and doors are drawn live, tiles behind actors by the stage.
    GidFilter keep = [collision](std::int32_t gid) {
      return !isAnimatedOverlayGid(gid) && !sim::WorldGids::isDoorGid(gid) && !overlayDrawsBehindActors(gid, *collision);
    };
    rt->overlayChunks = std::make_unique<StaticMapChunkCache>(nullptr, nullptr, _tiles, map.width, map.height, _raster,
                                                              std::vector<const sim::TileMatrix*>{overlay},
                                                              std::vector<GidFilter>{keep});
  }
  if (const sim::TileMatrix* obstacles = map.layer("obstacles")) {
    rt->obstacleRows = std::make_unique<StaticObstacleRowCache>(_collision, obstacles, _tiles, _raster);
  }
  _runtimes.push_front(std::move(rt));
  while (_runtimes.size() > kCapacity) {
    _runtimes.back()->releaseRenderCaches();
    _runtimes.pop_back();
  }
  return *_runtimes.front();
}

void FloorRuntimePool::release(std::int64_t floorId) {
  for (auto it = _runtimes.begin(); it != _runtimes.end(); ++it) {
    if ((*it)->floorId == floorId) {
      (*it)->releaseRenderCaches();
      _runtimes.erase(it);
      return;
    }
  }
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
