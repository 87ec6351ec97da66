#pragma once
// Which chambers of a room-layout floor a corridor joins, and the order in
// which the chambers are visited: a randomised spanning tree over the
// centres, a second link for dead ends, a few short extra links, and a visit
// from one end of the longest hop path to the other.
#include <cstdint>
#include <utility>
#include <vector>

namespace quill::sim {

class Random;

struct RoomGraphPoint {
  std::int64_t x = 0;
  std::int64_t y = 0;
};

struct RoomGraph {
  static constexpr std::int64_t kUnreachable = 1 << 20;

  std::vector<std::size_t> order;                          // every node once, start first, far end last
  std::vector<std::pair<std::size_t, std::size_t>> edges;  // a < b, in link order

  [[nodiscard]] static RoomGraph build(const std::vector<RoomGraphPoint>& points, Random& random);
  [[nodiscard]] static std::vector<std::int64_t> _bfs(const std::vector<std::vector<std::size_t>>& neighbours,
                                                      std::size_t start);
};

}  // namespace quill::sim
