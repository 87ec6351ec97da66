/*
 * Chooses where the down stair goes so that it keeps clear of the map edge and, where the floor
 * allows, of the up stair. An anchor is fitted into the allowed range, then searched outward in
 * square rings until a cell is at least two steps from the up stair. Scan order decides between
 * equal candidates, so reordering the loops moves stairs.
 */
#include "dungeon/dungeon_generator.h"

#include <algorithm>
#include <cmath>

namespace quill::sim {
namespace {

// Diagonal steps count as one, so a distance of 1 means touching, corners included.
std::int64_t chebyshev(GeneratedCell a, GeneratedCell b) {
  return std::max(std::abs(a.x - b.x), std::abs(a.y - b.y));
}

}  // namespace

// ---- Stair cells.

GeneratedCell DungeonGenerator::fitStairPadCenter(GeneratedCell c, std::int64_t size) {
  // Size 64 allows 9 to 54. The lower bound on hi keeps the clamp range valid, and sizes up to 19
  // all give 9.
  const std::int64_t hi = std::max<std::int64_t>(9, size - 10);
  return {std::clamp<std::int64_t>(c.x, 9, hi), std::clamp<std::int64_t>(c.y, 9, hi)};
}

GeneratedCell DungeonGenerator::_downStairAnchor(const std::optional<GeneratedCell>& up,
                                                 const std::vector<Chamber>& chambers, const Chamber& chamber) {
  if (chambers.size() > 1) return {chamber.x, chamber.y};
  const Room& r = chamber.room;
  const GeneratedCell corners[4] = {{r.x + 1, r.y + 1},
                                    {r.x + r.width - 2, r.y + 1},
                                    {r.x + 1, r.y + r.height - 2},
                                    {r.x + r.width - 2, r.y + r.height - 2}};
  if (!up) return corners[3];
  GeneratedCell best = corners[0];
  std::int64_t bestDist = chebyshev(best, *up);
  for (int i = 1; i < 4; ++i) {
    // Strictly greater keeps the earlier corner on a tie: in an 8 x 8 room at (10, 10) with up at
    // (11, 11), three corners lie 5 away and (16, 11) wins.
    if (chebyshev(corners[i], *up) > bestDist) {
      best = corners[i];
      bestDist = chebyshev(best, *up);
    }
  }
  return best;
}

std::optional<GeneratedCell> DungeonGenerator::_shiftStairAwayFrom(GeneratedCell c, GeneratedCell up,
                                                                   std::int64_t size) {
  // The first pass wants a gap; the second accepts any cell other than up. With c and up both at
  // (20, 20) in size 64, ring 1 only touches and ring 2 gives (18, 18).
  for (int strict = 1; strict >= 0; --strict) {
    for (std::int64_t i = 1; i <= 8; ++i) {
      for (std::int64_t dy = -i; dy <= i; ++dy) {
        for (std::int64_t dx = -i; dx <= i; ++dx) {
          if (std::max(std::abs(dx), std::abs(dy)) != i) continue;
          const GeneratedCell cand = fitStairPadCenter({c.x + dx, c.y + dy}, size);
          if (cand == up) continue;
          if (strict == 0 || chebyshev(cand, up) > 1) return cand;
        }
      }
    }
  }
  return std::nullopt;
}

GeneratedCell DungeonGenerator::_resolveDistinctStairCell(GeneratedCell anchor, const std::optional<GeneratedCell>& up,
                                                          const std::vector<Chamber>& chambers, std::int64_t size) {
  const GeneratedCell c = fitStairPadCenter(anchor, size);
  if (!up) return c;
  const auto apart = [&](GeneratedCell cell) { return cell != *up && chebyshev(cell, *up) > 1; };
  if (apart(c)) return c;
  // Checked again because the loose pass may return a touching cell.
  if (const auto s = _shiftStairAwayFrom(c, *up, size); s && apart(*s)) return *s;
  for (std::int64_t i = 2; i <= size; ++i) {
    for (std::int64_t dy = -i; dy <= i; ++dy) {
      for (std::int64_t dx = -i; dx <= i; ++dx) {
        if (std::max(std::abs(dx), std::abs(dy)) != i) continue;
        const GeneratedCell cand = fitStairPadCenter({anchor.x + dx, anchor.y + dy}, size);
        if (apart(cand)) return cand;
      }
    }
  }
  // Reached when no fitted cell is apart, as in size 20, where centres span only 9 to 10. Needs at
  // least one chamber.
  return fitStairPadCenter(_downStairAnchor(up, chambers, chambers.front()), size);
}

}  // namespace quill::sim
