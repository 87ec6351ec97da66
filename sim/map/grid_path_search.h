#pragma once
// One A* search on the 8-connected tile grid for every mover. Its order is
// fully fixed (node order, neighbour order, heap rules), so the simulation and
// every client find the same path on the same grid. It reads the grid only
// through the caller's predicates and keeps nothing between calls.
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "sim/map/tile_key.h"

namespace quill::sim {

enum class PathStatus { found, unreachable, aborted };

struct PathResult {
  PathStatus status = PathStatus::unreachable;
  std::vector<TileXY> path;  // first tile after the start .. goal
};

// Expansions left for the current frame or tick, shared by many searches.
struct PathFrameBudget {
  std::int64_t remaining = 0;
};

struct PathSearchOptions {
  std::int64_t limit = 120;
};

namespace path_detail {

struct Node {
  std::int64_t g = 0;
  std::int64_t h = 0;
  std::int64_t seq = 0;
  TileXY parent{};
  bool hasParent = false;
  bool closed = false;
};

struct Entry {
  TileXY tile;
  std::int64_t g, h, seq;
};

[[nodiscard]] inline bool before(const Entry& a, const Entry& b) noexcept {
  if (a.g + a.h != b.g + b.h) return a.g + a.h < b.g + b.h;
  if (a.h != b.h) return a.h < b.h;
  if (a.seq != b.seq) return a.seq < b.seq;
  if (a.tile.x != b.tile.x) return a.tile.x < b.tile.x;
  return a.tile.y < b.tile.y;
}

void heapPush(std::vector<Entry>& heap, Entry e);
[[nodiscard]] Entry heapPop(std::vector<Entry>& heap);
[[nodiscard]] std::int64_t heuristic(std::int64_t x, std::int64_t y, std::int64_t gx, std::int64_t gy,
                                     std::int64_t straight, std::int64_t diagonal) noexcept;

}  // namespace path_detail

// `isPassable` decides for the goal too. Corner tiles are never consulted: a
// diagonal move is allowed whenever its destination is passable.
template <class Passable, class InBounds>
[[nodiscard]] PathResult findPathResult(Passable&& isPassable, std::int64_t straightCost, std::int64_t diagonalCost,
                                        PathFrameBudget* budget, InBounds&& inBounds, std::int64_t maxExpansions,
                                        std::int64_t startX, std::int64_t startY, std::int64_t goalX,
                                        std::int64_t goalY, PathSearchOptions options = {}) {
  using namespace path_detail;
  if (!inBounds(goalX, goalY) || !inBounds(startX, startY) || !isPassable(goalX, goalY)) return {};
  if (startX == goalX && startY == goalY) return {};
  if (budget != nullptr && budget->remaining < 1) return {PathStatus::aborted, {}};

  std::unordered_map<TileXY, Node, TileXYHash> nodes;
  std::vector<Entry> heap;
  const std::int64_t h0 = heuristic(startX, startY, goalX, goalY, straightCost, diagonalCost);
  nodes[TileXY{startX, startY}] = Node{0, h0, 0, {}, false, false};
  heapPush(heap, Entry{TileXY{startX, startY}, 0, h0, 0});
  std::int64_t counter = 1;
  std::int64_t expanded = 0;
  static constexpr TileXY kNeighbours[] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};

  while (!heap.empty()) {
    if ((budget != nullptr && budget->remaining < 1) || expanded >= maxExpansions) return {PathStatus::aborted, {}};
    const Entry e = heapPop(heap);
    Node& node = nodes[e.tile];
    if (node.closed || node.g != e.g || node.seq != e.seq) continue;
    if (budget != nullptr) --budget->remaining;
    if (e.tile.x == goalX && e.tile.y == goalY) {
      PathResult result{PathStatus::found, {}};
      TileXY at = e.tile;
      while (!(at.x == startX && at.y == startY)) {
        result.path.push_back(at);
        at = nodes[at].parent;
      }
      std::reverse(result.path.begin(), result.path.end());
      return result;
    }
    node.closed = true;
    const std::int64_t g = node.g;
    for (const TileXY& d : kNeighbours) {
      const TileXY n{e.tile.x + d.x, e.tile.y + d.y};
      if (!inBounds(n.x, n.y) || !isPassable(n.x, n.y)) continue;
      const auto known = nodes.find(n);
      if (known != nodes.end() && known->second.closed) continue;
      const std::int64_t cost = g + ((d.x != 0 && d.y != 0) ? diagonalCost : straightCost);
      if (cost >= options.limit) continue;
      if (known != nodes.end() && known->second.g <= cost) continue;
      const std::int64_t seq = known != nodes.end() ? known->second.seq : counter++;
      const std::int64_t h = heuristic(n.x, n.y, goalX, goalY, straightCost, diagonalCost);
      nodes[n] = Node{cost, h, seq, e.tile, true, false};
      heapPush(heap, Entry{n, cost, h, seq});
    }
    ++expanded;
  }
  return {};
}

}  // namespace quill::sim
