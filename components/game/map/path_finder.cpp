/*
 * Answers path and step questions about one obstacles layer by wrapping its tile tests in
 * callbacks for the shared grid search. A path comes back from the search as tiles, is turned into
 * grid positions, and then has a slanting last step into a closed door straightened. The two tile
 * checks ask the layer directly and combine its answer with the caller's avoid test. Landmark
 * tables are built when first asked for and dropped when a layer is set. Without a layer a path is
 * unreachable, the landmarks are null and both checks say no.
 */
#include "components/game/map/path_finder.h"

#include <algorithm>
#include <cstdlib>

#include "components/game/map/client_movement.h"

namespace quill::client {

PathFindResult PathFinder::findPathResult(std::int64_t startX, std::int64_t startY, std::int64_t goalX,
                                          std::int64_t goalY, const TileAvoid& avoid, std::int64_t straightCost,
                                          std::int64_t diagonalCost, PathSearch search) const {
  if (_layer == nullptr) return {};
  const MapLayer& layer = *_layer;
  const auto walkable = [&](std::int64_t x, std::int64_t y) {
    // The goal is judged apart because only there may a closed door count as enterable. The avoid
    // test still applies to it, so an occupied goal is refused even when its tile is walkable.
    if (x == goalX && y == goalY) {
      if (!layer.inBounds(x, y) || (avoid && avoid(x, y))) return false;
      if (search.opensDoors && layer.isClosedDoorAt(x, y)) return true;
      return layer.isWalkable(x, y);
    }
    if (avoid && avoid(x, y)) return false;
    return layer.isWalkable(x, y);
  };
  const auto inBounds = [&](std::int64_t x, std::int64_t y) { return layer.inBounds(x, y); };
  const sim::PathResult found =
      sim::findPathResult(walkable, straightCost, diagonalCost, search.frameBudget, inBounds, search.maxExpansions,
                          startX, startY, goalX, goalY,
                          {.limit = search.pathLimit,
                           .grid = sim::PathGridSize{layer.width(), layer.height()},
                           .landmarks = search.byLandmarks ? landmarks(straightCost, diagonalCost) : nullptr});
  PathFindResult out{.status = found.status, .path = {}};
  out.path.reserve(found.path.size());
  for (const sim::TileXY& t : found.path) {
    out.path.push_back(GridPosition::fromXY(static_cast<std::int32_t>(t.x), static_cast<std::int32_t>(t.y)));
  }
  if (search.opensDoors && layer.isClosedDoorAt(goalX, goalY)) {
    // A door opens only to a straight step: a way that ends in it slantwise
    // would leave the mover beside it, the door still shut. It goes round
    // by the doorstep, the tile in line with the door beside the last one.
    const std::size_t n = out.path.size();
    if (n > 0 && out.path.back().x == goalX && out.path.back().y == goalY) {
      const std::int64_t px = n >= 2 ? out.path[n - 2].x : startX;
      const std::int64_t py = n >= 2 ? out.path[n - 2].y : startY;
      if (px != goalX && py != goalY) {
        // From (4,4) into a door at (5,5) the doorsteps tried are (5,4), then (4,5); the first
        // that is walkable and not avoided is taken. In a path of one tile the start stands in for
        // the tile before.
        for (const auto& [sx, sy] : {std::pair{goalX, py}, std::pair{px, goalY}}) {
          if (!layer.isWalkable(sx, sy) || (avoid && avoid(sx, sy))) continue;
          // Inserted before the last tile, so the door still ends the path, which grows by one
          // step.
          out.path.insert(out.path.end() - 1,
                          GridPosition::fromXY(static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy)));
          break;
        }
      }
    }
  }
  return out;
}

const sim::PathLandmarks* PathFinder::landmarks(std::int64_t straightCost, std::int64_t diagonalCost) const {
  if (_layer == nullptr) return nullptr;
  const MapLayer& layer = *_layer;
  auto known = std::find_if(_landmarks.begin(), _landmarks.end(), [&](const Landmarks& l) {
    return l.straight == straightCost && l.diagonal == diagonalCost;
  });
  if (known == _landmarks.end()) {
    _landmarks.push_back(Landmarks{
        straightCost, diagonalCost,
        std::make_shared<const sim::PathLandmarks>(sim::PathLandmarks::build(
            layer.width(), layer.height(), straightCost, diagonalCost, [&](std::int64_t x, std::int64_t y) {
              return layer.isWalkable(x, y) || layer.isClosedDoorAt(x, y) || layer.isOpenDoorAt(x, y);
            }))});
    // Adding an entry may move the vector's storage, so the iterator is taken anew. The tables
    // themselves sit behind shared pointers, so one handed out earlier keeps its address.
    known = _landmarks.end() - 1;
  }
  return known->table->empty() ? nullptr : known->table.get();
}

bool PathFinder::canMoveTo(std::int64_t x, std::int64_t y, const TileAvoid& avoid, bool opensDoors) const {
  if (_layer == nullptr) return false;
  if (!_layer->isWalkable(x, y) && !(opensDoors && _layer->isClosedDoorAt(x, y))) return false;
  return !(avoid && avoid(x, y));
}

bool PathFinder::canStep(std::int64_t fromX, std::int64_t fromY, std::int64_t toX, std::int64_t toY,
                         const TileAvoid& avoid, bool opensDoors) const {
  if (_layer == nullptr || !_layer->inBounds(toX, toY)) return false;
  // Distance and direction count only for a tile that is not walkable, where a closed door is the
  // one way in; a walkable target goes straight to the avoid test.
  if (!_layer->isWalkable(toX, toY)) {
    // Far steps are clamped, not narrowed: a distance of 2 or more is never straight.
    const auto clampStep = [](std::int64_t d) { return static_cast<int>(std::clamp<std::int64_t>(d, -2, 2)); };
    if (!GridStepStart::canAttemptClosedDoorStep(_layer->isClosedDoorAt(toX, toY), clampStep(toX - fromX),
                                                 clampStep(toY - fromY), opensDoors)) {
      return false;
    }
  }
  return !(avoid && avoid(toX, toY));
}

}  // namespace quill::client
