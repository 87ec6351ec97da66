/*
 * Sorts entries by floor, cell row, cell column and id, so a binary search finds where a row's
 * cells start.
 */
#include "sim/server/viewer_grid.h"

#include <algorithm>
#include <tuple>

namespace quill::sim {

void ViewerGrid::add(std::int64_t floorId, std::int64_t x, std::int64_t y, std::uint32_t id) {
  _entries.push_back({floorId, cellOf(y), cellOf(x), x, y, id});
}

void ViewerGrid::build() {
  std::sort(_entries.begin(), _entries.end(), [](const Entry& a, const Entry& b) {
    return std::tie(a.floorId, a.cy, a.cx, a.id) < std::tie(b.floorId, b.cy, b.cx, b.id);
  });
}

std::size_t ViewerGrid::firstAtOrAfter(std::int64_t floorId, std::int64_t cy, std::int64_t cx) const {
  // The key leaves out the id, so this lands on a cell's first entry, on the next cell's when it
  // is empty, or on size() when none follows.
  const auto it = std::lower_bound(_entries.begin(), _entries.end(), std::tie(floorId, cy, cx),
                                   [](const Entry& e, const std::tuple<std::int64_t&, std::int64_t&, std::int64_t&>& k) {
                                     return std::tie(e.floorId, e.cy, e.cx) < k;
                                   });
  return static_cast<std::size_t>(it - _entries.begin());
}

}  // namespace quill::sim
