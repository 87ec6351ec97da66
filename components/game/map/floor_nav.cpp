/*
 * Builds obstacle grids from cached floor maps and keeps one grid with its path finder for each
 * floor and map path. A floor enters either with a grid handed in by the caller or through
 * `ensureLoaded`, which fetches the map and bakes a grid itself. Lookups turn a floor id into a
 * key through the catalog, so a floor the catalog does not define is never found. Each finder
 * holds a raw pointer to the layer inside its entry's grid, so the two must be replaced together.
 */
#include "components/game/map/floor_nav.h"

#include "imports/dungeon_floors.h"
#include "sim/map/floor_map.h"
#include "sim/map/tile_collision.h"

namespace quill::client {

std::shared_ptr<ClientObstacleGrid> ClientObstacleGrid::build(const sim::CachedFloorMap& map,
                                                              const sim::TileCollision& collision, bool withSiblings) {
  const sim::TileMatrix* obstacles = map.layer("obstacles");
  if (obstacles == nullptr) return nullptr;
  auto grid = std::make_shared<ClientObstacleGrid>();
  grid->cells = sim::cloneLayerMatrix(*obstacles);
  const sim::TileMatrix* ground = map.layer("ground");
  const sim::TileMatrix* items = map.layer("items");
  const sim::TileMatrix* overlay = map.layer("overlay");
  const sim::TileMatrix* water = map.layer("water");
  // The bake only reads the siblings, so the map's own grids serve without copies.
  collision.bakeClientObstacles(
      grid->cells,
      sim::CollisionLayers{.ground = ground, .items = items, .obstacles = nullptr, .overlay = overlay, .water = water});
  // The layer points at `cells` in the same object, so the grid must keep its address; it lives
  // behind a shared_ptr and cannot be copied.
  grid->layer = MapLayer(&grid->cells, &collision);
  // These pointers lead into `map` itself, so with siblings the map must outlive the grid.
  if (withSiblings) {
    grid->layer.ground = ground;
    grid->layer.items = items;
    grid->layer.overlay = overlay;
    grid->layer.water = water;
  }
  return grid;
}

std::optional<sim::FloorRuntimeKey> FloorNav::keyOf(std::int64_t floorId) {
  const sim::DungeonFloor* def = sim::DungeonFloors::byId(floorId);
  if (def == nullptr) return std::nullopt;
  return sim::FloorRuntimeKey{floorId, def->map};
}

void FloorNav::bindFromRuntime(const sim::FloorRuntimeKey& key, std::shared_ptr<ClientObstacleGrid> grid) {
  if (grid == nullptr) return;
  // Made before the grid is moved: moving the shared_ptr leaves the layer's address as it was, but
  // empties `grid`.
  auto finder = std::make_unique<PathFinder>(&grid->layer);
  _entries[key] = Entry{std::move(grid), std::move(finder)};
}

void FloorNav::ensureLoaded(std::int64_t floorId, std::shared_ptr<ClientObstacleGrid> runtime) {
  const std::optional<sim::FloorRuntimeKey> key = keyOf(floorId);
  if (runtime != nullptr && key) {
    Entry& e = _entries[*key];
    e.grid = std::move(runtime);
    if (e.pathFinder == nullptr) {
      e.pathFinder = std::make_unique<PathFinder>(&e.grid->layer);
    } else {
      // The kept finder searches the new layer: the old grid goes with this entry.
      e.pathFinder->setLayer(&e.grid->layer);
    }
    return;
  }
  // The `_maps` test comes before the call because calling an empty std::function throws.
  if (!key || _entries.contains(*key) || !_maps) return;
  const sim::CachedFloorMap* map = _maps(floorId);
  if (map == nullptr) return;
  std::shared_ptr<ClientObstacleGrid> grid = ClientObstacleGrid::build(*map, sim::TileCollision::instance(), false);
  if (grid == nullptr) return;
  bindFromRuntime(*key, std::move(grid));
}

const FloorNav::Entry* FloorNav::find(std::int64_t floorId) const {
  const std::optional<sim::FloorRuntimeKey> key = keyOf(floorId);
  if (!key) return nullptr;
  const auto it = _entries.find(*key);
  return it == _entries.end() ? nullptr : &it->second;
}

const MapLayer* FloorNav::obstacles(std::int64_t floorId) const {
  const Entry* e = find(floorId);
  return e != nullptr && e->grid != nullptr ? &e->grid->layer : nullptr;
}

const PathFinder* FloorNav::pathfinder(std::int64_t floorId) const {
  const Entry* e = find(floorId);
  return e != nullptr ? e->pathFinder.get() : nullptr;
}

// Goes by the stored keys, not the catalog: with one floor held under two map paths, no `mapPath`
// drops both and a given one drops only its match.
void FloorNav::evict(std::int64_t floorId, const std::optional<std::string>& mapPath) {
  std::erase_if(_entries, [&](const auto& kv) {
    return kv.first.floorId == floorId && (!mapPath || kv.first.mapPath == *mapPath);
  });
}

}  // namespace quill::client
