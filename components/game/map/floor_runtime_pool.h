#pragma once
// The materialised floors the client keeps drawing caches for: the floor on
// view, the floors its stairs lead to, and the ones it saw last, four in
// all when it can. A floor that falls out of the pool gives its pictures
// back at once, so walking through many instances holds a bounded number of
// floors' caches however long the walk. Each runtime owns copies of its
// floor's grids (doors normalised, the client's obstacle markers baked), so
// door states the authority sends change the copy and never the map that
// other holders share.
#include <cstdint>
#include <functional>
#include <future>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "components/game/map/map_layer.h"
#include "components/game/map/static_map_chunk_cache.h"
#include "sim/map/floor_dynamic_delta.h"
#include "sim/map/floor_ids.h"

namespace quill::sim {
struct CachedFloorMap;
class TileCollision;
}  // namespace quill::sim

namespace quill::client {

struct ClientFloorRuntime {
  sim::FloorRuntimeKey key;
  std::int64_t floorId = 0;
  // The shared map the copies were made from.
  const sim::CachedFloorMap* map = nullptr;
  std::int32_t width = 0;
  std::int32_t height = 0;
  sim::TileLayers grids;
  // Over the "obstacles" copy with the other copies as its siblings.
  std::optional<MapLayer> obstacles;
  std::unique_ptr<StaticMapChunkCache> groundChunks;
  std::unique_ptr<StaticMapChunkCache> overlayChunks;
  std::unique_ptr<StaticObstacleRowCache> obstacleRows;
  std::optional<double> chunkZoom;
  std::int64_t dynamicRevision = 0;

  // Copies the grids and builds the caches over the copies; once only.
  void materializeFromCached(const sim::CachedFloorMap& cached, const TileSet& tiles, engine::RasterBackend& raster,
                             const sim::TileCollision& collision);

  // The slow part of materialising, on copies nobody else holds: doors
  // normalised, the client's obstacle markers baked, the obstacle rows
  // indexed. It reads only its copies, the tiles and the collision table
  // (neither changes after start-up), so it may run on a worker thread.
  struct Prepared {
    sim::TileLayers grids;
    // Over the "obstacles" copy of `grids` (a map keeps its nodes when moved).
    std::unique_ptr<StaticObstacleRowCache> obstacleRows;
  };
  // The copies, taken where the shared map is written (the GUI thread).
  [[nodiscard]] static sim::TileLayers copyLayers(const sim::CachedFloorMap& cached);
  [[nodiscard]] static Prepared prepare(sim::TileLayers copies, const TileSet& tiles, engine::RasterBackend& raster,
                                        const sim::TileCollision& collision);
  // Takes what `prepare` made and builds the picture caches over it; once only.
  void adopt(const sim::CachedFloorMap& cached, Prepared prepared, const TileSet& tiles, engine::RasterBackend& raster,
             const sim::TileCollision& collision);
  [[nodiscard]] bool materialized() const { return _materialized; }
  [[nodiscard]] const sim::TileMatrix* grid(std::string_view name) const;
  // Applies the authority's door states of the floor. A delta lists every
  // door of the floor, as a world snapshot's does: it is the floor's whole
  // door state, so a gap in revisions is made good by taking it whole
  // (applied) rather than by asking for the floor again, which would answer
  // with the same gap. A stale or repeated delta and one for the shown floor
  // while the actor is elsewhere change nothing; a runtime not built yet
  // needs the floor again. Obstacle tiles that changed are reported (and
  // their row pictures renewed); a floor not shown drops its pictures,
  // recorded again when it is shown.
  [[nodiscard]] sim::FloorDynamicApplyDecision applyDynamicDelta(const sim::FloorDynamicDelta& delta,
                                                                 bool forShownFloor,
                                                                 const MapLayer::TileChanged& onObstacleChanged,
                                                                 bool actorOnShownFloor);
  void releaseRenderCaches();
  [[nodiscard]] std::size_t pictureCount() const;

 private:
  void applyDoors(const sim::FloorDynamicDelta& delta, bool forShownFloor,
                  const MapLayer::TileChanged& onObstacleChanged);

  bool _materialized = false;
};

namespace FloorRuntimeCachePolicy {
// Least recently used first, never a retained key, until four are left.
[[nodiscard]] std::vector<sim::FloorRuntimeKey> keysToEvict(const std::vector<sim::FloorRuntimeKey>& poolKeys,
                                                            const std::set<std::string>& retain,
                                                            const std::vector<sim::FloorRuntimeKey>& recentKeys,
                                                            std::size_t capacity = 4);
}  // namespace FloorRuntimeCachePolicy

// (id, map path) of a catalog floor; generated floors get a "proc://" path.
[[nodiscard]] sim::FloorRuntimeKey floorRuntimeKeyFor(std::int64_t floorId);

// Where overlay tiles stand in the depth order of the actors drawn with them.
struct WorldYSort {
  // The overlay tiles that stand between actors rather than over them.
  [[nodiscard]] static bool overlayDrawsBehindActors(std::int32_t gid, const sim::TileCollision& collision);
};
// The overlay tiles the overlay layer draws live: torches and animated land tiles.
[[nodiscard]] bool isAnimatedOverlayGid(std::int32_t gid);

class FloorRuntimePool {
 public:
  static constexpr std::size_t kCapacity = 4;

  FloorRuntimePool(const TileSet& tiles, engine::RasterBackend& raster, const sim::TileCollision& collision)
      : _tiles(tiles), _raster(raster), _collision(collision) {}

  // Makes the floor's runtime the active one, built on first need. A map
  // that changed address (an instance floor reopened) is built afresh. The
  // pool then shrinks back to four, keeping the active floor and
  // `retainFloorIds` (the floors its stairs lead to).
  ClientFloorRuntime& acquire(std::int64_t floorId, const sim::CachedFloorMap& map,
                              const std::vector<std::int64_t>& retainFloorIds = {});
  // The same off the frame: the grids are copied here and prepared on a
  // worker thread; the runtime joins the pool when it is asked for (waiting
  // for the worker then if it is not done) or at a later call of `collect`.
  void prefetchInBackground(std::int64_t floorId, const sim::CachedFloorMap& map);
  // Moves finished background builds into the pool; true when one was.
  bool collect();
  [[nodiscard]] bool preparing(std::int64_t floorId) const { return _pending.contains(floorId); }
  // Drops a floor's runtime and its pictures (a closed instance), the
  // active one too: the game map then binds its floor afresh.
  void release(std::int64_t floorId);
  [[nodiscard]] std::size_t size() const { return _runtimes.size(); }
  [[nodiscard]] std::size_t pictureCount() const;
  [[nodiscard]] bool holds(std::int64_t floorId) const;
  [[nodiscard]] ClientFloorRuntime* find(std::int64_t floorId) const;
  [[nodiscard]] const ClientFloorRuntime* active() const { return _active; }

  // Tests look inside through these.
  // A floor's runtime built in place, as `acquire` builds it, without making
  // it the active one (the program builds ahead of need through
  // `prefetchInBackground`).
  ClientFloorRuntime& prefetch(std::int64_t floorId, const sim::CachedFloorMap& map);

 private:
  struct Pending {
    const sim::CachedFloorMap* map = nullptr;
    std::future<ClientFloorRuntime::Prepared> ready;
  };
  ClientFloorRuntime& materialise(std::int64_t floorId, const sim::CachedFloorMap& map);
  ClientFloorRuntime& insert(std::int64_t floorId, const sim::CachedFloorMap& map,
                             ClientFloorRuntime::Prepared prepared);
  void touch(const ClientFloorRuntime& rt);
  void evictWith(const std::set<std::string>& retain);
  void erase(std::list<std::unique_ptr<ClientFloorRuntime>>::iterator it);

  const TileSet& _tiles;
  engine::RasterBackend& _raster;
  const sim::TileCollision& _collision;
  std::list<std::unique_ptr<ClientFloorRuntime>> _runtimes;
  std::vector<sim::FloorRuntimeKey> _recent;  // least recently used first
  ClientFloorRuntime* _active = nullptr;
  // Background builds by floor; declared last, so the pool waits for any
  // still running before the rest of it goes.
  std::map<std::int64_t, Pending> _pending;
};

}  // namespace quill::client
