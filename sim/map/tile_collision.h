#pragma once
// Walkability of tiles. One global rule set decides it from the gids of a
// cell's layers: the collision table of "assets/import/tile_collision.json"
// (gids marked "collide" or "walk", and drawn "front" or "behind" actors) plus
// built-in rules for water, fences, lava walls, generated decor, stash chests
// and stairs. The simulation bakes the result into an ObstacleLayer per floor;
// the client bakes its own copy with the same rule, so both sides agree.
//
// Obstacle cell values: 0 walkable; a positive gid blocks walking and
// projectiles; 1 void or a closed cell; -1 and -2 marks from the map file
// that nothing overwrites (block walking, not projectiles); -3 blocked ground
// such as water (blocks walking, not projectiles); -4 the client's void mark;
// -5 a cell door updates never touch.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <unordered_map>
#include <vector>

#include "dungeon/tile_matrix.h"

namespace quill::sim {

enum class TileCollisionKind { collide, walk };
enum class TileDrawOrder { front, behind };

// The gids of one cell, by layer; an absent layer passes 0.
struct CellGids {
  std::int32_t ground = 0;
  std::int32_t items = 0;
  std::int32_t obstacle = 0;
  std::int32_t overlay = 0;
  std::int32_t water = 0;
};

// The layers a collision bake reads; any but `obstacles` may be absent.
struct CollisionLayers {
  const TileMatrix* ground = nullptr;
  const TileMatrix* items = nullptr;
  const TileMatrix* obstacles = nullptr;
  const TileMatrix* overlay = nullptr;
  const TileMatrix* water = nullptr;
};

class TileCollision {
 public:
  TileCollision() = default;

  // "gids": decimal gid → "collide" | "walk"; "draw": gid → "front" | "behind".
  // Keys that are no integer and other values are skipped; a missing key or a
  // value that is not an object reads as empty.
  [[nodiscard]] static TileCollision fromJson(const nlohmann::ordered_json& object);
  // Keys in ascending numeric order; "draw" only when there are draw entries.
  [[nodiscard]] nlohmann::ordered_json toJson() const;

  // The process-wide table; empty until the floor catalog installs one.
  [[nodiscard]] static const TileCollision& instance();
  static void install(TileCollision table);

  [[nodiscard]] std::optional<TileCollisionKind> kindForGid(std::int32_t gid) const;
  [[nodiscard]] std::optional<TileDrawOrder> drawForGid(std::int32_t gid) const;
  [[nodiscard]] bool empty() const noexcept { return _gids.empty() && _draw.empty(); }

  [[nodiscard]] bool gidIsDefaultCollide(std::int32_t gid) const;
  [[nodiscard]] bool cellWalkable(const CellGids& cell) const;

  // A new simulation obstacle matrix (see the cell values above).
  [[nodiscard]] TileMatrix applyOverridesToObstacleMatrix(const CollisionLayers& layers) const;
  // Rewrites the client's obstacle layer in place.
  void bakeClientObstacles(TileMatrix& obstacles, const CollisionLayers& layers) const;

 private:
  [[nodiscard]] CellGids cellAt(const CollisionLayers& layers, std::size_t x, std::size_t y) const;
  // What cellWalkable asks of one gid, answered from the verdicts when the
  // gid has one: a floor bake asks it of every layer of every cell.
  [[nodiscard]] bool obstacleGidWalks(std::int32_t gid) const;
  [[nodiscard]] bool overlayGidCollides(std::int32_t gid) const;
  [[nodiscard]] bool defaultCollideCached(std::int32_t gid) const;
  void buildVerdicts();

  std::unordered_map<std::int32_t, TileCollisionKind> _gids;
  std::unordered_map<std::int32_t, TileDrawOrder> _draw;
  // Per gid below kVerdictGids: the answers above as bits, built once the
  // table is read (the built-in rules are fixed). Empty: ask the rules.
  static constexpr std::int32_t kVerdictGids = 1 << 15;
  std::vector<std::uint8_t> _verdicts;
};

// The simulation's obstacle grid of one floor, owned by the store that holds it.
class ObstacleLayer {
 public:
  ObstacleLayer() = default;
  explicit ObstacleLayer(TileMatrix cells) : _cells(std::move(cells)) {}

  [[nodiscard]] const TileMatrix& cells() const noexcept { return _cells; }
  [[nodiscard]] std::int32_t width() const noexcept {
    return _cells.empty() ? 0 : static_cast<std::int32_t>(_cells[0].size());
  }
  [[nodiscard]] std::int32_t height() const noexcept { return static_cast<std::int32_t>(_cells.size()); }
  [[nodiscard]] bool inBounds(std::int64_t x, std::int64_t y) const noexcept {
    return y >= 0 && y < height() && x >= 0 && x < width();
  }
  [[nodiscard]] std::int32_t at(std::int64_t x, std::int64_t y) const noexcept { return gidAt(&_cells, x, y); }
  [[nodiscard]] bool isWalkable(std::int64_t x, std::int64_t y) const noexcept {
    return inBounds(x, y) && static_cast<std::size_t>(x) < _cells[static_cast<std::size_t>(y)].size() &&
           _cells[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == 0;
  }
  // Outside the grid nothing happens; -1, -2 and -5 are never touched.
  void setWalkable(std::int64_t x, std::int64_t y, bool walkable) noexcept;
  // In the header: every tile of every line of sight a monster traces asks it.
  [[nodiscard, gnu::always_inline]] bool blocksProjectile(std::int64_t x, std::int64_t y) const noexcept {
    if (!inBounds(x, y) || static_cast<std::size_t>(x) >= _cells[static_cast<std::size_t>(y)].size()) return true;
    const std::int32_t v = _cells[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
    return !(v == 0 || v == -1 || v == -2 || v == -3);
  }

 private:
  TileMatrix _cells;
};

}  // namespace quill::sim
