#pragma once
// The materialised floors the client keeps drawing caches for: the floor on
// view and up to three it saw last. A floor that falls out of the pool gives
// its pictures back at once, so walking through many instances holds at most
// four floors' caches however long the walk.
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include "components/game/map/static_map_chunk_cache.h"

namespace quill::sim {
struct CachedFloorMap;
class TileCollision;
}  // namespace quill::sim

namespace quill::client {

struct ClientFloorRuntime {
  std::int64_t floorId = 0;
  const sim::CachedFloorMap* map = nullptr;
  std::unique_ptr<StaticMapChunkCache> groundChunks;
  std::unique_ptr<StaticMapChunkCache> overlayChunks;
  std::unique_ptr<StaticObstacleRowCache> obstacleRows;
  std::optional<double> chunkZoom;

  void releaseRenderCaches();
  [[nodiscard]] std::size_t pictureCount() const;
};

// The overlay tiles that stand between actors rather than over them.
[[nodiscard]] bool overlayDrawsBehindActors(std::int32_t gid, const sim::TileCollision& collision);
// The overlay tiles the overlay layer draws live: torches and animated land tiles.
[[nodiscard]] bool isAnimatedOverlayGid(std::int32_t gid);

class FloorRuntimePool {
 public:
  static constexpr std::size_t kCapacity = 4;

  FloorRuntimePool(const TileSet& tiles, engine::RasterBackend& raster, const sim::TileCollision& collision)
      : _tiles(tiles), _raster(raster), _collision(collision) {}

  // The floor's runtime, built on first need and made the most recent. A map
  // that changed address (an instance floor reopened) is built afresh.
  ClientFloorRuntime& acquire(std::int64_t floorId, const sim::CachedFloorMap& map);
  // Drops a floor's runtime and its pictures (a closed instance).
  void release(std::int64_t floorId);
  [[nodiscard]] std::size_t size() const { return _runtimes.size(); }
  [[nodiscard]] std::size_t pictureCount() const;
  [[nodiscard]] bool holds(std::int64_t floorId) const;

 private:
  const TileSet& _tiles;
  engine::RasterBackend& _raster;
  const sim::TileCollision& _collision;
  std::list<std::unique_ptr<ClientFloorRuntime>> _runtimes;  // most recent first
};

}  // namespace quill::client
