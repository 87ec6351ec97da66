#pragma once
// The small value types of the map: a floor's tile grid with the walk, door
// and projectile questions gameplay asks of a tile, the tile coordinate with
// its pixel conversions, the bleed rectangle every tile is drawn into and
// the visible tile bounds of a view.
#include <cstdint>
#include <functional>
#include <optional>

#include "dungeon/tile_matrix.h"
#include "engine/math/vector2.h"

namespace quill::sim {
class TileCollision;
}

namespace quill::client {

inline constexpr std::int32_t kMapTile = 16;

// A tile (column, row); pixels convert by x * 16 one way and truncating
// division the other, so a pixel is never passed where a tile is meant.
struct GridPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;

  [[nodiscard]] static GridPosition fromXY(std::int32_t x, std::int32_t y) { return {x, y}; }
  // Truncates toward zero: pixel -8 is column 0, pixel -16 is column -1.
  [[nodiscard]] static GridPosition fromAbs(engine::Vector2 pixel);
  [[nodiscard]] double ax() const { return x * 16.0; }
  [[nodiscard]] double ay() const { return y * 16.0; }
  [[nodiscard]] GridPosition operator-(const GridPosition& o) const { return {x - o.x, y - o.y}; }
  [[nodiscard]] bool operator==(const GridPosition&) const = default;
};

// One tile grid of a floor. It does not own the grid: writes through the
// layer are seen by every holder of the same grid.
class MapLayer {
 public:
  using TileChanged = std::function<void(std::int32_t x, std::int32_t y, std::int32_t oldValue, std::int32_t value)>;

  explicit MapLayer(sim::TileMatrix* tiles, const sim::TileCollision* collision = nullptr) : _tiles(tiles), _collision(collision) {}

  // Sibling grids of the obstacles layer, read by the walk test.
  const sim::TileMatrix* ground = nullptr;
  const sim::TileMatrix* items = nullptr;
  const sim::TileMatrix* overlay = nullptr;
  const sim::TileMatrix* water = nullptr;
  TileChanged onTileChanged;

  [[nodiscard]] std::int32_t width() const;
  [[nodiscard]] std::int32_t height() const;
  [[nodiscard]] bool inBounds(std::int64_t x, std::int64_t y) const;
  [[nodiscard]] std::int32_t valueAt(std::int64_t x, std::int64_t y) const;
  [[nodiscard]] std::optional<std::int32_t> tryValueAt(std::int64_t x, std::int64_t y) const;
  // Stores the value and reports the change; storing the same value is no change.
  void writeAt(std::int32_t x, std::int32_t y, std::int32_t value);
  void write(GridPosition p) { writeAt(p.x, p.y, 0); }

  [[nodiscard]] static bool isHiddenObstacleMarker(std::int32_t v) { return v == -1 || v == -3 || v == -4 || v == -5; }
  [[nodiscard]] bool isWalkable(std::int64_t x, std::int64_t y) const;
  [[nodiscard]] bool isOpenDoorAt(std::int64_t x, std::int64_t y) const;
  [[nodiscard]] bool isClosedDoorAt(std::int64_t x, std::int64_t y) const;
  [[nodiscard]] bool blocksProjectileRay(std::int64_t x, std::int64_t y) const;

 private:
  sim::TileMatrix* _tiles;
  const sim::TileCollision* _collision;
};

// Where tile (x, y) is drawn: 0.51 screen pixels larger on every side than
// its cell, so neighbouring tiles overlap and no seam shows at any zoom.
struct TileRect {
  double left = 0;
  double top = 0;
  double size = 16;
};
[[nodiscard]] TileRect mapTileDest(std::int64_t x, std::int64_t y, double zoom);
[[nodiscard]] bool sameMapChunkZoom(std::optional<double> previous, double zoom);

// Tiles [startX, endX) x [startY, endY).
struct TileBounds {
  std::int32_t startX = 0;
  std::int32_t startY = 0;
  std::int32_t endX = 0;
  std::int32_t endY = 0;
  [[nodiscard]] bool operator==(const TileBounds&) const = default;
};

// The visible tiles of a world rectangle on a map of w x h tiles, one extra
// tile on every side; the whole map without a rectangle.
[[nodiscard]] TileBounds visibleTileBounds(const std::optional<engine::Rect>& view, std::int32_t w, std::int32_t h);

}  // namespace quill::client
