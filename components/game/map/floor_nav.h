#pragma once
// The floors the client can search without showing them: for each
// registered floor its obstacles layer and a path finder over it. The shown
// floor is registered with its live grid (doors written as they toggle), so
// its searches see the world as drawn; any other catalog floor is registered
// from a private copy of its cached map.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "components/game/map/map_layer.h"
#include "components/game/map/path_finder.h"
#include "sim/map/floor_ids.h"

namespace quill::sim {
struct CachedFloorMap;
}

namespace quill::client {

// A floor's client obstacle grid: the map's obstacles copied and baked with
// the collision table over the map's other layers, with a layer over it.
struct ClientObstacleGrid {
  sim::TileMatrix cells;
  MapLayer layer{nullptr};

  ClientObstacleGrid() = default;
  ClientObstacleGrid(const ClientObstacleGrid&) = delete;
  ClientObstacleGrid& operator=(const ClientObstacleGrid&) = delete;

  // Nothing when the map has no "obstacles" layer. With `withSiblings` the
  // layer reads the map's ground, items, overlay and water as the shown
  // floor does; without, positive ids are judged by the table alone.
  [[nodiscard]] static std::shared_ptr<ClientObstacleGrid> build(const sim::CachedFloorMap& map,
                                                                 const sim::TileCollision& collision,
                                                                 bool withSiblings);
};

class FloorNav {
 public:
  using MapSource = std::function<const sim::CachedFloorMap*(std::int64_t floorId)>;

  explicit FloorNav(MapSource maps) : _maps(std::move(maps)) {}

  // (id, map path) of the floor's catalog definition; none for a floor the
  // catalog does not define.
  [[nodiscard]] static std::optional<sim::FloorRuntimeKey> keyOf(std::int64_t floorId);

  // Registers a materialised floor's own grid under its key, replacing
  // what was there (run at every floor activation).
  void bindFromRuntime(const sim::FloorRuntimeKey& key, std::shared_ptr<ClientObstacleGrid> grid);
  // Registers a catalog floor from its cached map unless it is registered.
  // With a runtime grid, that grid replaces the layer and an existing path
  // finder is kept. An undefined floor or a map without obstacles changes nothing.
  void ensureLoaded(std::int64_t floorId, std::shared_ptr<ClientObstacleGrid> runtime = nullptr);

  [[nodiscard]] const MapLayer* obstacles(std::int64_t floorId) const;
  // Drops every registration of the floor, or only the one of that map path.
  void evict(std::int64_t floorId, const std::optional<std::string>& mapPath = std::nullopt);
  [[nodiscard]] std::size_t size() const { return _entries.size(); }

  // Tests look inside through these.
  [[nodiscard]] const PathFinder* pathfinder(std::int64_t floorId) const;

 private:
  struct Entry {
    std::shared_ptr<ClientObstacleGrid> grid;
    std::unique_ptr<PathFinder> pathFinder;
  };
  [[nodiscard]] const Entry* find(std::int64_t floorId) const;

  MapSource _maps;
  std::unordered_map<sim::FloorRuntimeKey, Entry, sim::FloorRuntimeKeyHash> _entries;
};

}  // namespace quill::client
