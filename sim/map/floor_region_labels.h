#pragma once
// Connected walkable areas of one floor: two tiles carry the same label when
// an 8-connected walk over statically walkable tiles joins them. Every walk
// test of the world (players, bots, monsters, summons) accepts only tiles the
// obstacle layer calls walkable, so tiles in different areas can never be
// joined by any search: the chase rules answer such goals as unreachable
// without spending a single node expansion.
#include <cstdint>
#include <vector>

#include "sim/map/tile_collision.h"

namespace quill::sim {

class FloorRegionLabels {
 public:
  static constexpr std::int32_t kNoRegion = -1;

  FloorRegionLabels() = default;
  explicit FloorRegionLabels(const ObstacleLayer& layer);

  // The area of the tile; kNoRegion off the grid or on a blocked tile.
  [[nodiscard]] std::int32_t regionAt(std::int64_t x, std::int64_t y) const noexcept;
  // False only when both tiles are walkable and lie in different areas; a
  // blocked end tells nothing, since a search may start or end beside it.
  [[nodiscard]] bool mayConnect(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) const noexcept;

  // Tests look inside through these.
  // Read only: tests count the areas through it.
  [[nodiscard]] std::int32_t regionCount() const noexcept { return _count; }

 private:
  std::int64_t _width = 0;
  std::int64_t _height = 0;
  std::int32_t _count = 0;
  std::vector<std::int32_t> _labels;  // row-major
};

}  // namespace quill::sim
