#include "sim/map/grid_path_search.h"

#include <algorithm>

namespace quill::sim::path_detail {

void heapPush(std::vector<Entry>& heap, Entry e) {
  heap.push_back(e);
  std::size_t i = heap.size() - 1;
  while (i > 0) {
    const std::size_t parent = (i - 1) / 2;
    if (!before(heap[i], heap[parent])) break;
    std::swap(heap[i], heap[parent]);
    i = parent;
  }
}

Entry heapPop(std::vector<Entry>& heap) {
  const Entry top = heap.front();
  heap.front() = heap.back();
  heap.pop_back();
  std::size_t i = 0;
  while (true) {
    const std::size_t left = 2 * i + 1;
    const std::size_t right = left + 1;
    if (left >= heap.size()) break;
    // The right child only when it comes strictly before the left one.
    std::size_t child = left;
    if (right < heap.size() && before(heap[right], heap[left])) child = right;
    if (!before(heap[child], heap[i])) break;
    std::swap(heap[i], heap[child]);
    i = child;
  }
  return top;
}

std::int64_t heuristic(std::int64_t x, std::int64_t y, std::int64_t gx, std::int64_t gy, std::int64_t straight,
                       std::int64_t diagonal) noexcept {
  const std::int64_t dx = x > gx ? x - gx : gx - x;
  const std::int64_t dy = y > gy ? y - gy : gy - y;
  if (diagonal >= 2 * straight) return straight * (dx + dy);
  const std::int64_t lo = std::min(dx, dy);
  const std::int64_t hi = std::max(dx, dy);
  return diagonal * lo + straight * (hi - lo);
}

}  // namespace quill::sim::path_detail
