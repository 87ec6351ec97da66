/*
 * Answers tile questions on a borrowed grid and works out which tiles a view shows and where they
 * are drawn. The walk, door and projectile questions test the bounds first, so a missing or empty
 * grid, which has no tile in bounds, is never read by them. Walking and projectiles judge the same
 * obstacle values by different rules.
 */
#include "components/game/map/map_layer.h"

#include <algorithm>
#include <cmath>

#include "dungeon/biome_tiles.h"
#include "dungeon/outdoor_tiles.h"
#include "sim/map/tile_collision.h"

namespace quill::client {

GridPosition GridPosition::fromAbs(engine::Vector2 pixel) {
  return {static_cast<std::int32_t>(std::trunc(pixel.x / 16.0)), static_cast<std::int32_t>(std::trunc(pixel.y / 16.0))};
}

std::int32_t MapLayer::width() const {
  return _tiles == nullptr || _tiles->empty() ? 0 : static_cast<std::int32_t>(_tiles->front().size());
}

std::int32_t MapLayer::height() const {
  return _tiles == nullptr ? 0 : static_cast<std::int32_t>(_tiles->size());
}

bool MapLayer::inBounds(std::int64_t x, std::int64_t y) const {
  return y >= 0 && y < height() && x >= 0 && x < width();
}

// Unchecked: the caller must know that (x, y) is in bounds; tryValueAt is the checked read.
std::int32_t MapLayer::valueAt(std::int64_t x, std::int64_t y) const {
  return (*_tiles)[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
}

std::optional<std::int32_t> MapLayer::tryValueAt(std::int64_t x, std::int64_t y) const {
  if (!inBounds(x, y)) return std::nullopt;
  return sim::gidAt(_tiles, x, y);
}

void MapLayer::writeAt(std::int32_t x, std::int32_t y, std::int32_t value) {
  std::int32_t& cell = (*_tiles)[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
  if (cell == value) return;
  // Kept because the listener gets both values; it runs after the store, so the grid already holds
  // the new one.
  const std::int32_t old = cell;
  cell = value;
  if (onTileChanged) onTileChanged(x, y, old, value);
}

bool MapLayer::isWalkable(std::int64_t x, std::int64_t y) const {
  if (!inBounds(x, y)) return false;
  std::int32_t v = sim::gidAt(_tiles, x, y);
  // -1 counts as an empty cell and can be walked on, while -2 to -5 block whatever the sibling
  // grids hold.
  if (v == -1) v = 0;
  if (v == 0) return true;
  if (v >= -5 && v <= -2) return false;
  if (_collision == nullptr) return false;
  // The siblings are read only inside this layer's bounds.
  return _collision->cellWalkable(sim::CellGids{.ground = sim::gidAt(ground, x, y),
                                                .items = sim::gidAt(items, x, y),
                                                .obstacle = v,
                                                .overlay = sim::gidAt(overlay, x, y),
                                                .water = sim::gidAt(water, x, y)});
}

bool MapLayer::isOpenDoorAt(std::int64_t x, std::int64_t y) const {
  if (!inBounds(x, y)) return false;
  return sim::WorldGids::isOpenDoorGid(sim::gidAt(overlay, x, y)) || sim::WorldGids::isOpenDoorGid(sim::gidAt(items, x, y)) ||
         sim::WorldGids::isOpenDoorGid(sim::gidAt(_tiles, x, y));
}

bool MapLayer::isClosedDoorAt(std::int64_t x, std::int64_t y) const {
  if (!inBounds(x, y)) return false;
  return sim::WorldGids::isClosedDoorGid(sim::gidAt(_tiles, x, y)) ||
         sim::WorldGids::isClosedDoorGid(sim::gidAt(items, x, y)) ||
         sim::WorldGids::isClosedDoorGid(sim::gidAt(overlay, x, y));
}

// Outside the map a ray stops. -1 to -3 let it through, though -2 and -3 stop a walker; -4 and -5
// stop both. Without a table of its own the layer asks the shared one, where isWalkable just
// refuses.
bool MapLayer::blocksProjectileRay(std::int64_t x, std::int64_t y) const {
  if (!inBounds(x, y)) return true;
  const std::int32_t v = sim::gidAt(_tiles, x, y);
  if (v > 0) {
    const sim::TileCollision& table = _collision != nullptr ? *_collision : sim::TileCollision::instance();
    if (table.kindForGid(v) == sim::TileCollisionKind::walk) return false;
    if (sim::isProceduralBlockingDecorGid(v)) return false;
    return true;
  }
  return v != 0 && v != -1 && v != -2 && v != -3;
}

TileRect mapTileDest(std::int64_t x, std::int64_t y, double zoom) {
  // A negative zoom or -0.0 becomes 0.01; not-a-number stays.
  if (!(zoom >= 0.01) && !std::isnan(zoom)) zoom = 0.01;
  // At zoom 2, b is 0.255, so tile 3 starts at 47.745 and is 16.51 wide.
  const double b = 0.51 / zoom;
  return {static_cast<double>(x) * 16 - b, static_cast<double>(y) * 16 - b, 16 + 2 * b};
}

bool sameMapChunkZoom(std::optional<double> previous, double zoom) {
  return previous.has_value() && std::abs(*previous - zoom) < 0.0005;
}

TileBounds visibleTileBounds(const std::optional<engine::Rect>& view, std::int32_t w, std::int32_t h) {
  if (!view || w < 1 || h < 1) return {0, 0, w, h};
  const auto fl = [](double v) { return static_cast<std::int32_t>(std::floor(v / 16)); };
  const auto ce = [](double v) { return static_cast<std::int32_t>(std::ceil(v / 16)); };
  // A view from x 40 to 100 gives floor(2.5) - 1 = 1 and ceil(6.25) + 1 = 8, so columns 1 to 7. A
  // view far off the map leaves the start at or past the end, which a counting loop takes as no
  // tiles.
  return {std::max(0, fl(view->left) - 1), std::max(0, fl(view->top) - 1), std::min(w, ce(view->right) + 1),
          std::min(h, ce(view->bottom) + 1)};
}

}  // namespace quill::client
