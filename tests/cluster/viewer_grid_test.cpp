// The grid a shard finds the players near a point in.
#include "sim/server/viewer_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <vector>

namespace quill::sim {
namespace {

// Stands both for a player's tile and for the tile a search is centred on.
struct Point {
  std::int64_t floorId, x, y;
};

// Sorts the ids, so the order the grid visits its cells in doesn't matter. Duplicates stay in, so
// an id handed out twice makes the comparison fail.
std::vector<std::uint32_t> found(const ViewerGrid& grid, Point at, std::int64_t radius, std::int64_t inner = 0) {
  std::vector<std::uint32_t> out;
  grid.within(
      at.floorId, at.x, at.y, radius, [&](std::uint32_t id, std::int64_t, std::int64_t) { out.push_back(id); }, inner);
  std::sort(out.begin(), out.end());
  return out;
}

// The expected answer, from a plain scan of every point. An id is the point's index, so the result
// is already ascending and compares directly with the sorted one.
std::vector<std::uint32_t> byReading(const std::vector<Point>& points, Point at, std::int64_t radius,
                                     std::int64_t inner = 0) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t i = 0; i < points.size(); ++i) {
    const Point& p = points[i];
    // The larger of the two offsets counts: from (15, 15) to (19, 12) is max(4, 3) = 4. Both
    // bounds are inclusive, so a radius and inner of 12 keep just the ring at 12.
    const std::int64_t d = std::max(std::abs(p.x - at.x), std::abs(p.y - at.y));
    if (p.floorId == at.floorId && d <= radius && d >= inner) out.push_back(i);
  }
  return out;
}

TEST(ViewerGrid, FindsExactlyThePlayersWithinTheRangeOnTheFloorAcrossCellsAndBelowZero) {
  // Players on both sides of cell edges (0, 16, 32, -16), on two floors, and
  // several on one tile.
  std::vector<Point> points;
  for (std::int64_t x = -20; x <= 40; x += 3) {
    for (std::int64_t y = -18; y <= 36; y += 5) points.push_back({101, x, y});
  }
  // Two entries share this tile, and a search of radius 0 here must return both, ids 231 and 232.
  points.push_back({101, 15, 15});
  points.push_back({101, 15, 15});
  points.push_back({102, 15, 15});
  points.push_back({7, 0, 0});
  ViewerGrid grid;
  // The id must be the index, since byReading answers in indexes.
  for (std::uint32_t i = 0; i < points.size(); ++i) grid.add(points[i].floorId, points[i].x, points[i].y, i);
  grid.build();
  EXPECT_EQ(grid.size(), points.size());
  const std::vector<std::pair<Point, std::int64_t>> asks = {
      {{101, 15, 15}, 0},  {{101, 15, 15}, 1},  {{101, 16, 16}, 12}, {{101, 0, 0}, 12},   {{101, -1, -1}, 12},
      {{101, -16, 20}, 6}, {{101, 31, 32}, 12}, {{102, 15, 15}, 12}, {{7, 5, -5}, 6},     {{7, 20, 20}, 12},
      {{103, 15, 15}, 12}, {{101, 100, 100}, 12}, {{101, 10, 10}, 40}};
  for (const auto& [at, radius] : asks) {
    EXPECT_EQ(found(grid, at, radius), byReading(points, at, radius))
        << "floor " << at.floorId << " at " << at.x << "," << at.y << " within " << radius;
  }
  // A band: within the range, not nearer than the inner bound.
  const std::vector<std::tuple<Point, std::int64_t, std::int64_t>> bands = {
      {{101, 15, 15}, 12, 11}, {{101, 0, 0}, 12, 11}, {{101, -1, -1}, 12, 1}, {{101, 16, 16}, 12, 12},
      {{101, 31, 32}, 6, 3},   {{101, 15, 15}, 1, 1}, {{7, 0, 0}, 6, 1}};
  for (const auto& [at, radius, inner] : bands) {
    EXPECT_EQ(found(grid, at, radius, inner), byReading(points, at, radius, inner))
        << "floor " << at.floorId << " at " << at.x << "," << at.y << " from " << inner << " to " << radius;
  }
  // Each entry is given with its own tile.
  grid.within(102, 15, 15, 0, [&](std::uint32_t id, std::int64_t x, std::int64_t y) {
    // The one player on floor 102 was pushed second to last: 235 points, so id 233.
    EXPECT_EQ(id, points.size() - 2);
    EXPECT_EQ(x, 15);
    EXPECT_EQ(y, 15);
  });
  // The same search found at least the two players on that tile before the clear.
  grid.clear();
  EXPECT_TRUE(found(grid, {101, 15, 15}, 12).empty());
}

}  // namespace
}  // namespace quill::sim
