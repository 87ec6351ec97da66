#include "sim/map/path_landmarks.h"

#include <limits>

namespace quill::sim {

namespace {

constexpr std::int64_t kNeighbourDx[] = {-1, 0, 1, -1, 1, -1, 0, 1};
constexpr std::int64_t kNeighbourDy[] = {-1, -1, -1, 0, 0, 1, 1, 1};

// Costs from `source` to every open tile, by buckets of equal cost (the
// moves cost a few small integers); kUnreached where none fits 16 bits.
void distancesFrom(std::int64_t width, std::int64_t height, std::int64_t straight, std::int64_t diagonal,
                   const std::vector<std::uint8_t>& open, std::size_t source, std::vector<std::uint32_t>& out) {
  constexpr auto kFar = std::numeric_limits<std::uint32_t>::max();
  out.assign(open.size(), kFar);
  const std::int64_t ring = std::max(straight, diagonal) + 1;
  std::vector<std::vector<std::uint32_t>> buckets(static_cast<std::size_t>(ring));
  out[source] = 0;
  buckets[0].push_back(static_cast<std::uint32_t>(source));
  std::size_t pending = 1;
  for (std::int64_t d = 0; pending > 0 && d < PathLandmarks::kUnreached; ++d) {
    std::vector<std::uint32_t>& bucket = buckets[static_cast<std::size_t>(d % ring)];
    // Tiles pushed into this bucket while it is read cost more, so they
    // land in other buckets: each move costs at least one.
    for (std::size_t i = 0; i < bucket.size(); ++i) {
      const std::uint32_t at = bucket[i];
      --pending;
      if (out[at] != static_cast<std::uint32_t>(d)) continue;
      const std::int64_t x = at % width, y = at / width;
      for (int k = 0; k < 8; ++k) {
        const std::int64_t nx = x + kNeighbourDx[k], ny = y + kNeighbourDy[k];
        if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
        const auto n = static_cast<std::size_t>(ny * width + nx);
        if (open[n] == 0) continue;
        const std::int64_t cost = d + (kNeighbourDx[k] != 0 && kNeighbourDy[k] != 0 ? diagonal : straight);
        if (cost >= out[n] || cost >= PathLandmarks::kUnreached) continue;
        out[n] = static_cast<std::uint32_t>(cost);
        buckets[static_cast<std::size_t>(cost % ring)].push_back(static_cast<std::uint32_t>(n));
        ++pending;
      }
    }
    bucket.clear();
  }
}

}  // namespace

void PathLandmarks::_take(std::int64_t width, std::int64_t height, std::int64_t straight, std::int64_t diagonal,
                          const std::vector<std::uint8_t>& open, int count) {
  count = std::clamp(count, 0, kMaxCount);
  _width = width;
  _height = height;
  _straight = straight;
  _diagonal = diagonal;
  _distances.assign(open.size() * kMaxCount, kUnreached);
  // The landmarks are spread over the largest connected area, the one long
  // searches cross: a walled-off room would waste one.
  std::vector<std::int32_t> area(open.size(), -1);
  std::size_t largest = open.size(), largestSize = 0;
  std::vector<std::uint32_t> stack;
  for (std::size_t start = 0; start < open.size(); ++start) {
    if (open[start] == 0 || area[start] >= 0) continue;
    std::size_t size = 0;
    area[start] = static_cast<std::int32_t>(start);
    stack.assign(1, static_cast<std::uint32_t>(start));
    while (!stack.empty()) {
      const std::uint32_t at = stack.back();
      stack.pop_back();
      ++size;
      const std::int64_t x = at % width, y = at / width;
      for (int k = 0; k < 8; ++k) {
        const std::int64_t nx = x + kNeighbourDx[k], ny = y + kNeighbourDy[k];
        if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
        const auto n = static_cast<std::size_t>(ny * width + nx);
        if (open[n] == 0 || area[n] >= 0) continue;
        area[n] = static_cast<std::int32_t>(start);
        stack.push_back(static_cast<std::uint32_t>(n));
      }
    }
    if (size > largestSize) largest = start, largestSize = size;
  }
  if (largestSize < 2) return;
  // Each landmark the tile farthest from those taken (the first, farthest
  // from one tile of the area): far-apart landmarks bound best.
  std::vector<std::uint32_t> nearest(open.size(), std::numeric_limits<std::uint32_t>::max());
  std::vector<std::uint32_t> from;
  distancesFrom(width, height, straight, diagonal, open, largest, from);
  std::size_t next = largest;
  for (std::size_t i = 0; i < open.size(); ++i) {
    if (from[i] != std::numeric_limits<std::uint32_t>::max() && from[i] > from[next]) next = i;
  }
  for (int k = 0; k < count; ++k) {
    distancesFrom(width, height, straight, diagonal, open, next, from);
    std::size_t farthest = next;
    nearest[next] = 0;
    for (std::size_t i = 0; i < open.size(); ++i) {
      if (from[i] == std::numeric_limits<std::uint32_t>::max() || from[i] >= kUnreached) continue;
      _distances[i * kMaxCount + static_cast<std::size_t>(k)] = static_cast<std::uint16_t>(from[i]);
      _maxDistance = std::max<std::int64_t>(_maxDistance, from[i]);
      nearest[i] = std::min(nearest[i], from[i]);
      if (nearest[i] > nearest[farthest]) farthest = i;
    }
    _count = k + 1;
    if (farthest == next) break;
    next = farthest;
  }
}

}  // namespace quill::sim
