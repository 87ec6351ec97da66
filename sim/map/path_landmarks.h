#pragma once
// Distances over one floor from a few far-apart tiles, the landmarks, to
// every tile, taken once for a floor whose walls do not move. The triangle
// rule gives from them a lower bound on the cost between any two tiles:
// |d(L, goal) - d(L, tile)|. A long search across a town with buildings in
// the way steers by it along the streets instead of flooding each block the
// straight-line bound points into.
//
// The bound holds for any search whose passable tiles are among the ones the
// table was taken over (a search may avoid more, never cross more), and it
// is consistent, so the search stays exact and never reopens a tile.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace quill::sim {

class PathLandmarks {
 public:
  static constexpr std::uint16_t kUnreached = 0xFFFF;
  // Larger floors are not worth the table (and their distances would not fit).
  static constexpr std::int64_t kMaxCells = std::int64_t{1} << 20;
  static constexpr int kMaxCount = 8;

  PathLandmarks() = default;

  // The table over the `width` x `height` tiles for which `passable(x, y)`
  // holds, for moves costing `straight` and `diagonal` (8 neighbours, a
  // diagonal allowed whenever its destination is passable). Empty when the
  // floor is too large or has no passable tile.
  template <class Passable>
  static PathLandmarks build(std::int64_t width, std::int64_t height, std::int64_t straight, std::int64_t diagonal,
                             Passable&& passable, int count = kMaxCount) {
    PathLandmarks t;
    if (width <= 0 || height <= 0 || width * height > kMaxCells || straight <= 0 || diagonal <= 0) return t;
    std::vector<std::uint8_t> open(static_cast<std::size_t>(width * height), 0);
    for (std::int64_t y = 0; y < height; ++y) {
      for (std::int64_t x = 0; x < width; ++x) {
        open[static_cast<std::size_t>(y * width + x)] = passable(x, y) ? 1 : 0;
      }
    }
    t._take(width, height, straight, diagonal, open, count);
    return t;
  }

  [[nodiscard]] bool empty() const noexcept { return _count == 0; }
  [[nodiscard]] int count() const noexcept { return _count; }
  [[nodiscard]] std::int64_t width() const noexcept { return _width; }
  [[nodiscard]] std::int64_t height() const noexcept { return _height; }
  // Whether the table answers for a search of these costs on a floor of this size.
  [[nodiscard]] bool serves(std::int64_t width, std::int64_t height, std::int64_t straight,
                            std::int64_t diagonal) const noexcept {
    return _count > 0 && width == _width && height == _height && straight == _straight && diagonal == _diagonal;
  }
  // No bound exceeds this.
  [[nodiscard]] std::int64_t maxDistance() const noexcept { return _maxDistance; }

  // The distances of one tile to every landmark, for `bound`.
  [[nodiscard]] const std::uint16_t* row(std::int64_t x, std::int64_t y) const noexcept {
    return &_distances[static_cast<std::size_t>((y * _width + x) * kMaxCount)];
  }
  // The lower bound between two tiles given their rows; a landmark that
  // reaches only one of them (or neither) tells nothing.
  [[nodiscard]] static std::int64_t bound(const std::uint16_t* a, const std::uint16_t* b) noexcept {
    std::int64_t best = 0;
    for (int k = 0; k < kMaxCount; ++k) {
      if (a[k] == kUnreached || b[k] == kUnreached) continue;
      const std::int64_t d = static_cast<std::int64_t>(a[k]) - static_cast<std::int64_t>(b[k]);
      best = std::max(best, d < 0 ? -d : d);
    }
    return best;
  }

 private:
  void _take(std::int64_t width, std::int64_t height, std::int64_t straight, std::int64_t diagonal,
             const std::vector<std::uint8_t>& open, int count);

  std::int64_t _width = 0, _height = 0, _straight = 0, _diagonal = 0;
  std::int64_t _maxDistance = 0;
  int _count = 0;
  // kMaxCount a tile, row-major; landmarks not taken read as unreached.
  std::vector<std::uint16_t> _distances;
};

}  // namespace quill::sim
