#pragma once
// The movement questions client actors ask of one floor's obstacles layer:
// a path between tiles, whether a tile may be entered or a one-tile step
// taken, and the free tile nearest to a target. The search is the
// simulation's own A*, so client and authority plan alike on the same grid;
// this only supplies the client's walkability, door and bounds rules.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "components/game/map/map_layer.h"
#include "sim/map/grid_path_search.h"

namespace quill::client {

struct PathFindResult {
  sim::PathStatus status = sim::PathStatus::unreachable;
  // First step to the goal; the start tile is not in it. Empty unless found.
  std::vector<GridPosition> path;
};

// True for tiles the mover must not enter (occupied tiles, stairs and the like).
using TileAvoid = std::function<bool(std::int64_t x, std::int64_t y)>;

struct PathSearch {
  std::int64_t maxExpansions = 192;
  sim::PathFrameBudget* frameBudget = nullptr;
  // A closed door may end the path (the mover opens it); none is crossed.
  bool opensDoors = false;
  std::int64_t pathLimit = 120;
  // Steer by the layer's landmarks: a route across the city expands 138
  // tiles where it expanded 2,182. The way is as short; among ways as
  // short it may take another.
  bool byLandmarks = false;
};

class PathFinder {
 public:
  static constexpr std::int64_t kPathLimit = 120;

  explicit PathFinder(const MapLayer* layer = nullptr) : _layer(layer) {}

  // The layer may be replaced at any time (the shown floor changed).
  void setLayer(const MapLayer* layer) {
    _layer = layer;
    _landmarks.clear();
  }
  [[nodiscard]] const MapLayer* layer() const { return _layer; }

  [[nodiscard]] PathFindResult findPathResult(std::int64_t startX, std::int64_t startY, std::int64_t goalX,
                                              std::int64_t goalY, const TileAvoid& avoid, std::int64_t straightCost,
                                              std::int64_t diagonalCost, PathSearch search = {}) const;
  [[nodiscard]] bool canMoveTo(std::int64_t x, std::int64_t y, const TileAvoid& avoid = nullptr,
                               bool opensDoors = false) const;
  [[nodiscard]] bool canStep(std::int64_t fromX, std::int64_t fromY, std::int64_t toX, std::int64_t toY,
                             const TileAvoid& avoid, bool opensDoors) const;

  // The landmarks of the layer for moves of these costs, taken at the first
  // search that asks over its walkable tiles and its doors, open or closed.
  // A layer's grid changes only by its doors, so every search over it,
  // through closed doors or avoiding tiles, passes only tiles the table
  // holds. None without a layer or where the floor is too large.
  [[nodiscard]] const sim::PathLandmarks* landmarks(std::int64_t straightCost, std::int64_t diagonalCost) const;

 private:
  const MapLayer* _layer;
  // A table for each pair of costs asked (a route plans with two); an
  // empty one is kept too, so a floor too large is not measured again.
  struct Landmarks {
    std::int64_t straight = 0, diagonal = 0;
    std::shared_ptr<const sim::PathLandmarks> table;
  };
  mutable std::vector<Landmarks> _landmarks;
};

}  // namespace quill::client
