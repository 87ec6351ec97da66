/*
 * Labels a floor once by flood fill, so that a later question about two tiles costs two array
 * reads. The constructor scans row by row and numbers the areas from 0 in the order it meets them.
 */
#include "sim/map/floor_region_labels.h"

namespace quill::sim {

FloorRegionLabels::FloorRegionLabels(const ObstacleLayer& layer)
    : _width(layer.width()), _height(layer.height()),
      _labels(static_cast<std::size_t>(_width * _height), kNoRegion) {
  std::vector<std::int64_t> stack;
  for (std::int64_t y = 0; y < _height; ++y) {
    for (std::int64_t x = 0; x < _width; ++x) {
      const std::size_t start = static_cast<std::size_t>(y * _width + x);
      if (_labels[start] != kNoRegion || !layer.isWalkable(x, y)) continue;
      const std::int32_t label = _count++;
      // A tile is labelled when pushed, not when taken, so it enters the stack only once.
      _labels[start] = label;
      stack.push_back(static_cast<std::int64_t>(start));
      while (!stack.empty()) {
        const std::int64_t at = stack.back();
        stack.pop_back();
        // Undoes y * _width + x: at width 200, index 1003 is x 3, y 5.
        const std::int64_t cx = at % _width;
        const std::int64_t cy = at / _width;
        for (std::int64_t dy = -1; dy <= 1; ++dy) {
          for (std::int64_t dx = -1; dx <= 1; ++dx) {
            const std::int64_t nx = cx + dx;
            const std::int64_t ny = cy + dy;
            // Diagonals count even between two blocked tiles.
            if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= _width || ny >= _height) continue;
            const std::size_t n = static_cast<std::size_t>(ny * _width + nx);
            if (_labels[n] != kNoRegion || !layer.isWalkable(nx, ny)) continue;
            _labels[n] = label;
            stack.push_back(static_cast<std::int64_t>(n));
          }
        }
      }
    }
  }
}

std::int32_t FloorRegionLabels::regionAt(std::int64_t x, std::int64_t y) const noexcept {
  if (x < 0 || y < 0 || x >= _width || y >= _height) return kNoRegion;
  return _labels[static_cast<std::size_t>(y * _width + x)];
}

// A default-built object has no tiles, so it answers true for any pair.
bool FloorRegionLabels::mayConnect(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) const noexcept {
  const std::int32_t a = regionAt(x0, y0);
  const std::int32_t b = regionAt(x1, y1);
  return a == kNoRegion || b == kNoRegion || a == b;
}

}  // namespace quill::sim
