#pragma once
// One A* search on the 8-connected tile grid for every mover. Its order is
// fully fixed (node order, neighbour order, heap rules), so the simulation and
// every client find the same path on the same grid. It reads the grid only
// through the caller's predicates and keeps nothing between calls.
//
// The heap order (f, then h, then discovery number) is a strict order over
// all entries of one search: a tile keeps its discovery number for life and is
// pushed again only with a smaller g. The pop sequence is therefore fixed by
// the set of entries alone, whatever heap holds them, which lets the common
// case keep its nodes in flat arrays and its heap as packed integer keys and
// still expand the very same tiles in the very same order as the general one.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "sim/map/path_landmarks.h"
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

// Every tile the search's inBounds accepts lies in [0, width) x [0, height).
struct PathGridSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

struct PathSearchOptions {
  std::int64_t limit = 120;
  // The floor's extent, where the caller knows it: a long search then keeps
  // its nodes in flat arrays over the floor instead of a hash map.
  std::optional<PathGridSize> grid;
  // Distances to the floor's landmarks, taken over tiles that include every
  // tile this search may pass: a long search then expands far fewer tiles.
  // The path is as short as without; among paths as short it may take
  // another. Used only with a grid of the table's size and its costs.
  const PathLandmarks* landmarks = nullptr;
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

inline constexpr TileXY kNeighbours[] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};

// The flat search area carries a one-tile border that reads as off the grid,
// so neighbours need no bounds test. Each cell's hot word holds the search's
// stamp (a cell of another search holds nothing yet), its flags and the
// direction its parent lies in; the rest is touched only for reached tiles.
inline constexpr std::uint32_t kAsked = 1;     // passability known
inline constexpr std::uint32_t kPassable = 2;  // in bounds and passable
inline constexpr std::uint32_t kKnown = 4;     // reached by the search
inline constexpr std::uint32_t kClosed = 8;
inline constexpr unsigned kParentShift = 4;  // 3 bits: index into kNeighbours
inline constexpr unsigned kStampShift = 8;   // 24 bits
inline constexpr std::uint32_t kStampLimit = std::uint32_t{1} << 24;

struct FlatNode {
  std::int32_t g = 0;
  std::uint32_t seq = 0;
  std::uint16_t x = 0;  // within the area, border included
  std::uint16_t y = 0;
};

// The rectangle a search may touch and how its heap keys pack (f, h, seq)
// into one integer whose order is theirs.
struct FlatPlan {
  std::int64_t x0 = 0, y0 = 0, width = 0, height = 0;
  unsigned hShift = 0;  // bits of seq
  unsigned fShift = 0;  // bits of seq and h
};

// The plan, or none where the values do not fit (huge costs, limits or
// coordinates), which the general search then serves.
[[nodiscard]] std::optional<FlatPlan> planFlat(std::int64_t straight, std::int64_t diagonal, std::int64_t maxExpansions,
                                               std::int64_t limit, std::int64_t startX, std::int64_t startY,
                                               std::int64_t goalX, std::int64_t goalY,
                                               const std::optional<PathGridSize>& grid,
                                               std::int64_t hCeiling = 0) noexcept;

// One thread's cells, discovery list and heap, reused by its searches.
struct FlatScratch {
  std::vector<std::uint32_t> state;
  std::vector<FlatNode> nodes;
  std::vector<std::uint32_t> bySeq;  // discovery number -> cell
  std::vector<std::uint64_t> heap;
  std::vector<std::uint32_t> slot;      // discovery number -> heap index
  std::vector<std::uint32_t> pushedAt;  // discovery number -> expansions popped when its entry went in
  std::vector<std::uint64_t> popped;    // keys of the tiles popped, in order
  // Entries a cheaper way replaced, and when each went in: the general
  // search leaves them in its heap, which only matters at its very end.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> replaced;
  std::uint32_t stamp = 0;
  bool busy = false;
  // Readies the padded area of the plan; answers the row stride.
  std::int64_t begin(const FlatPlan& plan);
};
// None while this thread's scratch is already in a search (a predicate that
// itself searches): that inner search takes the general way.
[[nodiscard]] FlatScratch* claimFlatScratch() noexcept;
void releaseFlatScratch(FlatScratch& s) noexcept;

// A four-ary min-heap of distinct keys that knows where each discovery
// number's key sits, so a cheaper way to a tile moves its key up in place.
inline void keySiftUp(FlatScratch& s, std::size_t i, std::uint64_t key, std::uint64_t seqMask) {
  std::uint64_t* const a = s.heap.data();
  std::uint32_t* const slot = s.slot.data();
  while (i > 0) {
    const std::size_t parent = (i - 1) / 4;
    if (a[parent] < key) break;
    a[i] = a[parent];
    slot[a[i] & seqMask] = static_cast<std::uint32_t>(i);
    i = parent;
  }
  a[i] = key;
  slot[key & seqMask] = static_cast<std::uint32_t>(i);
}

inline void keyPush(FlatScratch& s, std::uint64_t key, std::uint64_t seqMask) {
  s.heap.push_back(key);
  keySiftUp(s, s.heap.size() - 1, key, seqMask);
}

inline std::uint64_t keyPop(FlatScratch& s, std::uint64_t seqMask) {
  std::uint64_t* const a = s.heap.data();
  std::uint32_t* const slot = s.slot.data();
  const std::uint64_t top = a[0];
  const std::uint64_t last = s.heap.back();
  s.heap.pop_back();
  const std::size_t n = s.heap.size();
  if (n == 0) return top;
  std::size_t i = 0;
  while (true) {
    const std::size_t first = 4 * i + 1;
    if (first >= n) break;
    std::size_t best = first;
    const std::size_t end = std::min(first + 4, n);
    for (std::size_t c = first + 1; c < end; ++c) {
      if (a[c] < a[best]) best = c;
    }
    if (last < a[best]) break;
    a[i] = a[best];
    slot[a[i] & seqMask] = static_cast<std::uint32_t>(i);
    i = best;
  }
  a[i] = last;
  slot[last & seqMask] = static_cast<std::uint32_t>(i);
  return top;
}

// Whether the general search's heap would still hold a replaced entry once
// every live one is gone: an entry leaves it only when it is the least, so
// one stays exactly when every tile popped after it went in came first.
[[nodiscard]] bool replacedEntryLeft(const FlatScratch& s);

[[nodiscard]] inline std::int64_t octile(std::int64_t dx, std::int64_t dy, std::int64_t straight,
                                         std::int64_t diagonal) noexcept {
  if (diagonal >= 2 * straight) return straight * (dx + dy);
  const std::int64_t lo = dx < dy ? dx : dy;
  const std::int64_t hi = dx < dy ? dy : dx;
  return diagonal * lo + straight * (hi - lo);
}

template <class Passable, class InBounds>
[[nodiscard]] PathResult generalSearch(Passable& isPassable, std::int64_t straightCost, std::int64_t diagonalCost,
                                       PathFrameBudget* budget, InBounds& inBounds, std::int64_t maxExpansions,
                                       std::int64_t startX, std::int64_t startY, std::int64_t goalX,
                                       std::int64_t goalY, std::int64_t limit,
                                       const PathLandmarks* landmarks = nullptr) {
  std::unordered_map<TileXY, Node, TileXYHash> nodes;
  std::vector<Entry> heap;
  const std::uint16_t* goalRow = landmarks != nullptr ? landmarks->row(goalX, goalY) : nullptr;
  const auto estimate = [&](std::int64_t x, std::int64_t y) {
    const std::int64_t h = heuristic(x, y, goalX, goalY, straightCost, diagonalCost);
    return goalRow != nullptr ? std::max(h, PathLandmarks::bound(landmarks->row(x, y), goalRow)) : h;
  };
  const std::int64_t h0 = estimate(startX, startY);
  nodes[TileXY{startX, startY}] = Node{0, h0, 0, {}, false, false};
  heapPush(heap, Entry{TileXY{startX, startY}, 0, h0, 0});
  std::int64_t counter = 1;
  std::int64_t expanded = 0;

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
      if (cost >= limit) continue;
      if (known != nodes.end() && known->second.g <= cost) continue;
      const std::int64_t seq = known != nodes.end() ? known->second.seq : counter++;
      const std::int64_t h = estimate(n.x, n.y);
      nodes[n] = Node{cost, h, seq, e.tile, true, false};
      heapPush(heap, Entry{n, cost, h, seq});
    }
    ++expanded;
  }
  return {};
}

// The same search as generalSearch, step for step, over the plan's flat
// cells. A tile's passability is asked once and remembered: the predicates
// answer the same for a tile throughout one search.
template <class Passable, class InBounds>
[[nodiscard]] PathResult flatSearch(FlatScratch& s, const FlatPlan& plan, Passable& isPassable,
                                    std::int64_t straightCost, std::int64_t diagonalCost, PathFrameBudget* budget,
                                    InBounds& inBounds, std::int64_t maxExpansions, std::int64_t startX,
                                    std::int64_t startY, std::int64_t goalX, std::int64_t goalY, std::int64_t limit,
                                    const PathLandmarks* landmarks) {
  const std::int64_t stride = s.begin(plan);
  std::uint32_t* const state = s.state.data();
  FlatNode* const nodes = s.nodes.data();
  const std::uint32_t fresh = s.stamp << kStampShift;
  const std::uint64_t seqMask = (std::uint64_t{1} << plan.hShift) - 1;
  const std::uint64_t hMask = (std::uint64_t{1} << (plan.fShift - plan.hShift)) - 1;
  const auto pack = [&](std::int64_t f, std::int64_t h, std::uint32_t seq) {
    return (static_cast<std::uint64_t>(f) << plan.fShift) | (static_cast<std::uint64_t>(h) << plan.hShift) | seq;
  };
  const auto distance = [](std::int64_t a, std::int64_t b) { return a > b ? a - b : b - a; };
  // Area coordinates (border included) of the origin and the goal.
  const std::int64_t ox = plan.x0 - 1;
  const std::int64_t oy = plan.y0 - 1;
  const std::int64_t gx = goalX - ox;
  const std::int64_t gy = goalY - oy;
  std::int64_t offset[8];
  for (int d = 0; d < 8; ++d) offset[d] = kNeighbours[d].y * stride + kNeighbours[d].x;
  const std::uint16_t* goalRow = landmarks != nullptr ? landmarks->row(goalX, goalY) : nullptr;
  // Of a tile in area coordinates.
  const auto estimate = [&](std::int64_t x, std::int64_t y) {
    const std::int64_t h = octile(distance(gx, x), distance(gy, y), straightCost, diagonalCost);
    return goalRow != nullptr ? std::max(h, PathLandmarks::bound(landmarks->row(ox + x, oy + y), goalRow)) : h;
  };

  const std::int64_t sx = startX - ox;
  const std::int64_t sy = startY - oy;
  const auto startCell = static_cast<std::uint32_t>(sy * stride + sx);
  const std::int64_t h0 = estimate(sx, sy);
  state[startCell] = fresh | kKnown;
  nodes[startCell] = FlatNode{0, 0, static_cast<std::uint16_t>(sx), static_cast<std::uint16_t>(sy)};
  s.bySeq.push_back(startCell);
  s.slot.push_back(0);
  s.pushedAt.push_back(0);
  keyPush(s, pack(h0, h0, 0), seqMask);
  std::uint32_t counter = 1;
  std::int64_t expanded = 0;

  while (!s.heap.empty()) {
    if ((budget != nullptr && budget->remaining < 1) || expanded >= maxExpansions) return {PathStatus::aborted, {}};
    const std::uint64_t key = keyPop(s, seqMask);
    s.popped.push_back(key);
    const auto h = static_cast<std::int64_t>((key >> plan.hShift) & hMask);
    const auto g = static_cast<std::int64_t>(key >> plan.fShift) - h;
    const std::uint32_t at = s.bySeq[key & seqMask];
    const FlatNode node = nodes[at];
    if ((state[at] & kClosed) != 0 || node.g != g) continue;
    if (budget != nullptr) --budget->remaining;
    if (node.x == gx && node.y == gy) {
      PathResult result{PathStatus::found, {}};
      for (std::uint32_t c = at; c != startCell;
           c = static_cast<std::uint32_t>(c - offset[(state[c] >> kParentShift) & 7])) {
        result.path.push_back(TileXY{ox + nodes[c].x, oy + nodes[c].y});
      }
      std::reverse(result.path.begin(), result.path.end());
      return result;
    }
    state[at] |= kClosed;
    for (int d = 0; d < 8; ++d) {
      const auto ni = static_cast<std::uint32_t>(at + offset[d]);
      std::uint32_t cell = state[ni];
      const std::int64_t nx = node.x + kNeighbours[d].x;
      const std::int64_t ny = node.y + kNeighbours[d].y;
      if ((cell & ~std::uint32_t{0xFF}) != fresh) cell = fresh;
      if ((cell & kAsked) == 0) {
        cell |= kAsked;
        if (inBounds(ox + nx, oy + ny) && isPassable(ox + nx, oy + ny)) cell |= kPassable;
        state[ni] = cell;
      }
      if ((cell & kPassable) == 0 || (cell & (kKnown | kClosed)) == (kKnown | kClosed)) continue;
      const std::int64_t cost = g + ((kNeighbours[d].x != 0 && kNeighbours[d].y != 0) ? diagonalCost : straightCost);
      if (cost >= limit) continue;
      FlatNode& n = nodes[ni];
      const bool known = (cell & kKnown) != 0;
      if (known && n.g <= cost) continue;
      const std::int64_t nh = estimate(nx, ny);
      const std::uint64_t nkey = pack(cost + nh, nh, known ? n.seq : counter);
      const auto now = static_cast<std::uint32_t>(s.popped.size());
      if (known) {
        const std::size_t i = s.slot[n.seq];
        s.replaced.emplace_back(s.heap[i], s.pushedAt[n.seq]);
        s.pushedAt[n.seq] = now;
        keySiftUp(s, i, nkey, seqMask);
      } else {
        n.seq = counter++;
        n.x = static_cast<std::uint16_t>(nx);
        n.y = static_cast<std::uint16_t>(ny);
        s.bySeq.push_back(ni);
        s.slot.push_back(0);
        s.pushedAt.push_back(now);
        keyPush(s, nkey, seqMask);
      }
      n.g = static_cast<std::int32_t>(cost);
      state[ni] = (cell & ~(std::uint32_t{7} << kParentShift)) | kKnown | (static_cast<std::uint32_t>(d) << kParentShift);
    }
    ++expanded;
  }
  // The general search would pop its replaced entries still left, each
  // after the same abort test.
  if (((budget != nullptr && budget->remaining < 1) || expanded >= maxExpansions) && replacedEntryLeft(s)) {
    return {PathStatus::aborted, {}};
  }
  return {};
}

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

  const PathLandmarks* landmarks =
      options.landmarks != nullptr && options.grid &&
              options.landmarks->serves(options.grid->width, options.grid->height, straightCost, diagonalCost)
          ? options.landmarks
          : nullptr;
  if (const std::optional<FlatPlan> plan =
          planFlat(straightCost, diagonalCost, maxExpansions, options.limit, startX, startY, goalX, goalY,
                   options.grid, landmarks != nullptr ? landmarks->maxDistance() : 0)) {
    if (FlatScratch* scratch = claimFlatScratch()) {
      struct Release {
        FlatScratch& s;
        ~Release() { releaseFlatScratch(s); }
      } release{*scratch};
      return flatSearch(*scratch, *plan, isPassable, straightCost, diagonalCost, budget, inBounds, maxExpansions,
                        startX, startY, goalX, goalY, options.limit, landmarks);
    }
  }
  return generalSearch(isPassable, straightCost, diagonalCost, budget, inBounds, maxExpansions, startX, startY, goalX,
                       goalY, options.limit, landmarks);
}

}  // namespace quill::sim
