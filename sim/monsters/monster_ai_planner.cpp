/*
 * Picks the next tiles for a monster that chases, keeps its distance, flees or roams. The pickers
 * hold no state: they test tiles through the caller's canStep and return a step or none. A chase
 * tries cheap greedy steps first and turns to bounded path searches around the target when those
 * fail; buildChaseStepPrefix then strings the result into a short queue of steps. Searches draw on
 * a PathFrameBudget the caller may share between calls, so the order of planning can change who
 * still gets a search.
 */
#include "sim/monsters/monster_ai_planner.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

namespace quill::sim {
namespace {

// The order of these tables is part of the behaviour: the pickers replace a candidate only by a
// better one, so among equals the earlier entry wins.
constexpr std::array<TileXY, 4> kOrthogonal = {{{0, -1}, {0, 1}, {-1, 0}, {1, 0}}};
constexpr std::array<TileXY, 4> kDiagonal = {{{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}};
constexpr std::array<TileXY, 8> kRowOrder = {{{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}};
constexpr std::array<TileXY, 8> kMeleeSlots = {{{0, -1}, {0, 1}, {-1, 0}, {1, 0}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}}};

constexpr std::int64_t kFleeSearchQueueCap = 48;

TileXY plus(TileXY a, TileXY d) noexcept { return TileXY{a.x + d.x, a.y + d.y}; }

}  // namespace

bool MonsterAiPlanner::inMeleeReach(double ax, double ay, double bx, double by) noexcept {
  // The larger axis gap counts, so a diagonal offset of (16,16) gives 1 and is in reach, while
  // (17,0) gives 1.0625 and is not.
  const double d = std::max(std::fabs(bx - ax), std::fabs(by - ay)) / 16.0;
  return !std::isnan(d) && d <= 1.0;
}

std::int64_t MonsterAiPlanner::kiteDistanceTiles(std::int64_t range, std::optional<std::int64_t> configured) noexcept {
  // Returning early also keeps the clamp valid, whose lower bound 1 must not exceed range. With
  // range 3 and nothing configured the default 4 becomes 3; a configured 0 becomes 1.
  if (range < 2) return range;
  return std::clamp<std::int64_t>(configured.value_or(4), 1, range);
}

// Short-range monsters never flee. Others without a clear line close in to regain it, unless the
// target is adjacent. With a clear line they hold only at the exact kite distance: for range 6 and
// the default 4, distance 5 chases, 4 holds and 3 flees.
MonsterMoveIntent MonsterAiPlanner::intent(std::int64_t range, std::int64_t distance,
                                           std::optional<std::int64_t> configuredKite, bool lineClear) noexcept {
  if (range <= 1) return distance <= range ? MonsterMoveIntent::hold : MonsterMoveIntent::chase;
  if (!lineClear) return distance <= 1 ? MonsterMoveIntent::flee : MonsterMoveIntent::chase;
  const std::int64_t k = kiteDistanceTiles(range, configuredKite);
  if (distance > k) return MonsterMoveIntent::chase;
  if (distance < k) return MonsterMoveIntent::flee;
  return MonsterMoveIntent::hold;
}

// Takes the step with the smallest Chebyshev distance, then the smallest Manhattan distance, and
// only if it beats standing still. From (0,0) to (5,2), the tiles (1,-1), (1,0) and (1,1) all
// leave 4, and (1,1) wins with Manhattan 5.
std::optional<TileXY> MonsterAiPlanner::pickDirectChaseStep(TileTest canStep, TileXY f, TileXY t) {
  if (inGridMelee(f, t)) return std::nullopt;
  std::int64_t bestC = _cheb(f, t);
  std::int64_t bestM = _manhattan(f, t);
  std::optional<TileXY> best;
  for (const TileXY& d : kRowOrder) {
    const TileXY n = plus(f, d);
    if (!canStep(n.x, n.y)) continue;
    const std::int64_t c = _cheb(n, t);
    if (c > bestC) continue;
    const std::int64_t m = _manhattan(n, t);
    if (c < bestC || m < bestM) {
      best = n;
      bestC = c;
      bestM = m;
    }
  }
  return best;
}

// Does not stop at inGridMelee, so beside the target it can return the target's own tile if
// canStep allows it. pickMeleeSlotStep needs this, as it passes a slot as the target.
std::optional<TileXY> MonsterAiPlanner::pickChaseStep(TileTest canStep, TileXY f, TileXY t) {
  const std::int64_t m0 = _manhattan(f, t);
  if (m0 == 0) return std::nullopt;
  const std::int64_t c0 = _cheb(f, t);
  const std::int64_t dx0 = std::llabs(t.x - f.x);
  const std::int64_t dy0 = std::llabs(t.y - f.y);
  const bool majorX = dx0 >= dy0;

  std::optional<TileXY> best;
  std::int64_t bestC = 0;
  bool bestMajor = false;
  for (const TileXY& d : kOrthogonal) {
    const TileXY n = plus(f, d);
    if (!canStep(n.x, n.y) || _manhattan(n, t) >= m0) continue;
    const bool major = majorX ? std::llabs(n.x - t.x) < dx0 : std::llabs(n.y - t.y) < dy0;
    const std::int64_t c = _cheb(n, t);
    // A step that shortens only the minor axis is no progress here. From (0,0) to (3,3) x counts
    // as major, so (1,0) qualifies but (0,1) leaves the distance at 3 and is skipped; with x
    // blocked, the diagonal pass below finds (1,1).
    if (!(c < c0 || major)) continue;
    if (!best || c < bestC || (c == bestC && major && !bestMajor)) {
      best = n;
      bestC = c;
      bestMajor = major;
    }
  }
  if (best) return best;

  std::int64_t bestM = 0;
  for (const TileXY& d : kDiagonal) {
    const TileXY n = plus(f, d);
    if (!canStep(n.x, n.y)) continue;
    const std::int64_t m = _manhattan(n, t);
    if (m >= m0) continue;
    const std::int64_t c = _cheb(n, t);
    if (!best || m < bestM || (m == bestM && c < bestC)) {
      best = n;
      bestM = m;
      bestC = c;
    }
  }
  return best;
}

std::optional<TileXY> MonsterAiPlanner::pickMeleeSlotStep(TileTest canStep, std::int64_t maxExpansions, TileXY f,
                                                          PathFrameBudget* budget, TileXY t) {
  if (inGridMelee(f, t)) return std::nullopt;
  // At most eight slots, held and sorted in place: every chasing monster
  // that has no queued step asks this, often several times a plan.
  std::array<TileXY, kMeleeSlots.size()> slots;
  std::size_t n = 0;
  for (const TileXY& d : kMeleeSlots) {
    const TileXY s = plus(t, d);
    if (canStep(s.x, s.y)) slots[n++] = s;
  }
  if (n == 0) return std::nullopt;
  const auto nearer = [&](const TileXY& a, const TileXY& b) {
    const std::int64_t ca = _cheb(f, a);
    const std::int64_t cb = _cheb(f, b);
    if (ca != cb) return ca < cb;
    return _manhattan(f, a) < _manhattan(f, b);
  };
  // Insertion keeps equal slots in their order, as a stable sort does.
  for (std::size_t i = 1; i < n; ++i) {
    const TileXY s = slots[i];
    std::size_t j = i;
    for (; j > 0 && nearer(s, slots[j - 1]); --j) slots[j] = slots[j - 1];
    slots[j] = s;
  }
  const std::span<const TileXY> sorted(slots.data(), n);
  // Every slot gets the greedy try, nearest first, before any search runs, because the searches
  // are what spends the budget.
  for (const TileXY& s : sorted) {
    if (auto step = pickChaseStep(canStep, f, s)) return step;
  }
  return _pickSlotSearchStep(canStep, maxExpansions, f, budget, sorted, t);
}

std::optional<TileXY> MonsterAiPlanner::_pickSlotSearchStep(TileTest canStep, std::int64_t maxExpansions, TileXY f,
                                                            PathFrameBudget* budget, std::span<const TileXY> slots,
                                                            TileXY t) {
  std::int64_t minX = std::min(f.x, t.x);
  std::int64_t maxX = std::max(f.x, t.x);
  std::int64_t minY = std::min(f.y, t.y);
  std::int64_t maxY = std::max(f.y, t.y);
  for (const TileXY& s : slots) {
    minX = std::min(minX, s.x);
    maxX = std::max(maxX, s.x);
    minY = std::min(minY, s.y);
    maxY = std::max(maxY, s.y);
  }
  // The margin leaves room for detours while bounding the search. From (0,0) to (4,0) with all
  // eight slots open, the box spans x -6 to 11 and y -7 to 7.
  minX -= 6;
  minY -= 6;
  maxX += 6;
  maxY += 6;
  const auto inBox = [&](std::int64_t x, std::int64_t y) { return x >= minX && x <= maxX && y >= minY && y <= maxY; };
  for (const TileXY& s : slots) {
    const PathResult r = findPathResult(canStep, 2, 3, budget, inBox, maxExpansions, f.x, f.y, s.x, s.y);
    if (r.status == PathStatus::found && !r.path.empty()) return r.path.front();
  }
  return std::nullopt;
}

PathResult MonsterAiPlanner::planChasePath(TileTest canStep, bool lineClear, TileXY f, PathPlanner fallback, TileXY t,
                                           std::int64_t maxExpansions, PathFrameBudget* pathBudget) {
  if (lineClear) {
    std::optional<TileXY> step = pickDirectChaseStep(canStep, f, t);
    if (!step) step = pickChaseStep(canStep, f, t);
    if (!step) step = pickMeleeSlotStep(canStep, maxExpansions, f, pathBudget, t);
    // Marked found although it holds one step and need not reach t; callers must plan again from
    // there.
    if (step) return PathResult{PathStatus::found, {*step}};
  }
  return fallback();
}

std::optional<TileXY> MonsterAiPlanner::_greedyThenSlot(TileTest canStep, std::int64_t maxExpansions, TileXY f,
                                                        PathFrameBudget* budget, TileXY t) {
  if (auto step = pickChaseStep(canStep, f, t)) return step;
  return pickMeleeSlotStep(canStep, maxExpansions, f, budget, t);
}

std::optional<TileXY> MonsterAiPlanner::resolveChaseStep(TileTest canStep, std::int64_t maxExpansions, TileXY f,
                                                         PathFrameBudget* budget, const PathResult& r, TileXY t) {
  if (inGridMelee(f, t)) return std::nullopt;
  const std::int64_t d = _cheb(f, t);
  // A free melee slot outranks the path's own first step, which is used only when no slot step
  // turns up.
  if (r.status == PathStatus::found || r.status == PathStatus::aborted) {
    if (auto slot = pickMeleeSlotStep(canStep, maxExpansions, f, budget, t)) return slot;
  }
  switch (r.status) {
    case PathStatus::found: {
      if (r.path.empty()) return std::nullopt;
      const TileXY p = r.path.front();
      const bool accepted = canStep(p.x, p.y);
      if (p == t && !accepted) {
        if (d > 2) return std::nullopt;
        return _greedyThenSlot(canStep, maxExpansions, f, budget, t);
      }
      if (accepted) return p;
      return _greedyThenSlot(canStep, maxExpansions, f, budget, t);
    }
    case PathStatus::aborted:
      return _greedyThenSlot(canStep, maxExpansions, f, budget, t);
    // Within distance 2 any greedy step will do. Farther away only a diagonal one is taken, which
    // pickChaseStep offers just when no orthogonal step qualified; otherwise the monster stays
    // put.
    case PathStatus::unreachable: {
      const std::optional<TileXY> g = pickChaseStep(canStep, f, t);
      if (!g) return std::nullopt;
      if (d <= 2) return g;
      const bool diagonal = g->x != f.x && g->y != f.y;
      return diagonal ? g : std::nullopt;
    }
  }
  return std::nullopt;
}

std::vector<TileXY> MonsterAiPlanner::buildChaseStepPrefix(TileTest canStep, bool lineClear, TileXY f,
                                                           const PathResult& r, TileXY t, std::int64_t maxExpansions,
                                                           PathFrameBudget* pathBudget) {
  std::vector<TileXY> out;
  if (inGridMelee(f, t)) return out;
  const std::optional<TileXY> first = resolveChaseStep(canStep, maxExpansions, f, pathBudget, r, t);
  if (!first) return out;
  out.push_back(*first);
  TileXY c = *first;
  if (!lineClear && r.status == PathStatus::found && !r.path.empty()) {
    // If the first step came from a slot instead of the path, the path is joined at its start, and
    // the adjacency test below ends the prefix when the two do not connect.
    std::size_t i = r.path.front() == *first ? 1 : 0;
    while (out.size() < 3 && i < r.path.size()) {
      const TileXY n = r.path[i++];
      if (_cheb(c, n) > 1 || n == c) break;
      if (!canStep(n.x, n.y)) break;
      // A path tile already in melee is not queued, so the prefix ends before it. The clear-line
      // loop tests the current tile instead and so does queue the step that enters melee.
      if (inGridMelee(n, t)) break;
      out.push_back(n);
      c = n;
    }
  } else if (lineClear) {
    while (out.size() < 3) {
      if (inGridMelee(c, t)) break;
      std::optional<TileXY> n = pickDirectChaseStep(canStep, c, t);
      if (!n) n = pickChaseStep(canStep, c, t);
      if (!n) n = pickMeleeSlotStep(canStep, maxExpansions, c, pathBudget, t);
      if (!n || _cheb(c, *n) > 1 || *n == c) break;
      out.push_back(*n);
      c = *n;
    }
  }
  return out;
}

// Never steps closer in Chebyshev distance. Fleeing from (2,0) at (0,0), increaseOnly accepts just
// (-1,0) among the orthogonal steps; without it, a blocked (-1,0) gives way to the sideways
// (0,-1), which keeps distance 2.
std::optional<TileXY> MonsterAiPlanner::_pickFleeFromDeltas(TileTest canStep, TileXY f, TileXY h,
                                                            const TileTest* hasShotLos, bool requireShotLos,
                                                            bool increaseOnly, bool diagonal) {
  const std::int64_t e = _cheb(f, h);
  std::optional<TileXY> best;
  std::int64_t bestD = increaseOnly ? e : -1;
  const auto& deltas = diagonal ? kDiagonal : kOrthogonal;
  for (const TileXY& d : deltas) {
    const TileXY n = plus(f, d);
    if (!canStep(n.x, n.y)) continue;
    if (requireShotLos && hasShotLos != nullptr && !(*hasShotLos)(n.x, n.y)) continue;
    const std::int64_t c = _cheb(n, h);
    if (c < e || (increaseOnly && c <= e)) continue;
    if (c > bestD) {
      best = n;
      bestD = c;
    }
  }
  return best;
}

// Breadth-first over orthogonal steps, for cases where the way out first leads sideways. It aims
// for the best tile seen, not the first good one, and returns only the first step towards it.
std::optional<TileXY> MonsterAiPlanner::_pickFleeSearchStep(TileTest canStep, TileXY f, TileXY h,
                                                            const TileTest* hasShotLos, bool requireShotLos,
                                                            PathFrameBudget* budget) {
  const std::int64_t e0 = _cheb(f, h);
  const std::int64_t m0 = _manhattan(f, h);
  std::vector<TileXY> queue{f};
  struct Seen {
    std::int64_t depth;
    TileXY parent;
  };
  std::unordered_map<TileXY, Seen, TileXYHash> seen;
  seen.emplace(f, Seen{0, f});
  std::optional<TileXY> best;
  std::int64_t bestC = e0, bestM = m0, bestDepth = std::int64_t{1} << 30;
  // The cap is tested once per expanded tile, so the last expansion may pass it. When the budget
  // runs dry, the best tile found so far still counts.
  for (std::size_t i = 0; i < queue.size() && static_cast<std::int64_t>(queue.size()) <= kFleeSearchQueueCap; ++i) {
    if (budget != nullptr) {
      if (budget->remaining < 1) break;
      --budget->remaining;
    }
    // A copy, since push_back below may move the queue's storage.
    const TileXY q = queue[i];
    const std::int64_t depthQ = seen.at(q).depth;
    for (const TileXY& d : kOrthogonal) {
      const TileXY n = plus(q, d);
      if (n == h || seen.contains(n) || !canStep(n.x, n.y)) continue;
      if (requireShotLos && hasShotLos != nullptr && !(*hasShotLos)(n.x, n.y)) continue;
      seen.emplace(n, Seen{depthQ + 1, q});
      queue.push_back(n);
      const std::int64_t c = _cheb(n, h);
      const std::int64_t m = _manhattan(n, h);
      if (!(c > e0 || (c == e0 && m > m0))) continue;
      if (!best || c > bestC || (c == bestC && m > bestM) || (c == bestC && m == bestM && depthQ + 1 < bestDepth)) {
        best = n;
        bestC = c;
        bestM = m;
        bestDepth = depthQ + 1;
      }
    }
  }
  if (!best) return std::nullopt;
  // Walks back through the parents to the tile whose parent is f. This ends because best is never
  // f itself, which is in seen from the start.
  TileXY at = *best;
  while (!(seen.at(at).parent == f)) at = seen.at(at).parent;
  return at;
}

// Gaining distance outranks keeping the shot: steps that do both come first, then steps that lose
// the line of sight, and only at the end sideways steps that merely keep the distance. Both
// searches use the same budget, so the first can starve the second.
std::optional<TileXY> MonsterAiPlanner::pickFleeStep(TileTest canStep, TileXY f, TileXY h, const TileTest* hasShotLos,
                                                     PathFrameBudget* pathBudget) {
  if (_cheb(f, h) == 0) return std::nullopt;
  const auto greedy = [&](bool requireShotLos, bool increaseOnly) {
    if (auto s = _pickFleeFromDeltas(canStep, f, h, hasShotLos, requireShotLos, increaseOnly, false)) return s;
    return _pickFleeFromDeltas(canStep, f, h, hasShotLos, requireShotLos, increaseOnly, true);
  };
  if (hasShotLos != nullptr) {
    if (auto s = greedy(true, true)) return s;
    if (auto s = _pickFleeSearchStep(canStep, f, h, hasShotLos, true, pathBudget)) return s;
  }
  if (auto s = greedy(false, true)) return s;
  if (auto s = _pickFleeSearchStep(canStep, f, h, hasShotLos, false, pathBudget)) return s;
  if (hasShotLos != nullptr) {
    if (auto s = greedy(true, false)) return s;
  }
  return greedy(false, false);
}

std::optional<TileXY> MonsterAiPlanner::pickRoamStep(TileTest canStep, TileXY home, std::int64_t radius, TileXY f,
                                                     Random& random) {
  std::vector<TileXY> options;
  for (const TileXY& d : kOrthogonal) {
    const TileXY n = plus(f, d);
    // The radius applies to the destination, so a monster more than one tile beyond it finds no
    // option and stays: at distance 5 with radius 3, each neighbour is still at least 4 away.
    if (_cheb(n, home) <= radius && canStep(n.x, n.y)) options.push_back(n);
  }
  // Leaves before the draw, so a blocked monster does not advance the random sequence.
  if (options.empty()) return std::nullopt;
  return options[static_cast<std::size_t>(random.nextInt(static_cast<std::int64_t>(options.size())))];
}

}  // namespace quill::sim
