#pragma once
// Where the players of a shard stood at the end of the last step, by floor
// and square cell, so finding those within a few tiles of a point reads the
// cells around it instead of every player: delivery asks this for every
// event, pose and settled pair, and a scan of the whole roster each time
// was most of a crowded step.
#include <cstdint>
#include <vector>

namespace quill::sim {

class ViewerGrid {
 public:
  // Tiles a side of a cell; queries reach a few tiles at most, so a point's
  // range spans two cells a side, rarely three.
  static constexpr std::int64_t kCellTiles = 16;

  void clear() { _entries.clear(); }
  void add(std::int64_t floorId, std::int64_t x, std::int64_t y, std::uint32_t id);
  // Orders what was added; queries read it until the next clear.
  void build();
  [[nodiscard]] std::size_t size() const noexcept { return _entries.size(); }

  // Calls `f(id, x, y)` for every entry on `floorId` within `radius`
  // tiles (Chebyshev) of (x, y), and not nearer than `inner`, each once,
  // with the entry's own tile.
  template <class F>
  void within(std::int64_t floorId, std::int64_t x, std::int64_t y, std::int64_t radius, F&& f,
              std::int64_t inner = 0) const;

 private:
  struct Entry {
    std::int64_t floorId, cy, cx, x, y;
    std::uint32_t id;
  };
  static std::int64_t cellOf(std::int64_t tile) noexcept {
    // Rounded down for negative tiles as well, so a cell is always kCellTiles wide.
    return tile >= 0 ? tile / kCellTiles : -((-tile + kCellTiles - 1) / kCellTiles);
  }
  [[nodiscard]] std::size_t firstAtOrAfter(std::int64_t floorId, std::int64_t cy, std::int64_t cx) const;
  std::vector<Entry> _entries;
};

template <class F>
void ViewerGrid::within(std::int64_t floorId, std::int64_t x, std::int64_t y, std::int64_t radius, F&& f,
                        std::int64_t inner) const {
  const std::int64_t cx0 = cellOf(x - radius), cx1 = cellOf(x + radius);
  for (std::int64_t cy = cellOf(y - radius); cy <= cellOf(y + radius); ++cy) {
    // The cells of one row lie together, in order of cx.
    for (std::size_t i = firstAtOrAfter(floorId, cy, cx0); i < _entries.size(); ++i) {
      const Entry& e = _entries[i];
      if (e.floorId != floorId || e.cy != cy || e.cx > cx1) break;
      const std::int64_t dx = e.x > x ? e.x - x : x - e.x, dy = e.y > y ? e.y - y : y - e.y;
      if (dx <= radius && dy <= radius && (dx >= inner || dy >= inner)) f(e.id, e.x, e.y);
    }
  }
}

}  // namespace quill::sim
