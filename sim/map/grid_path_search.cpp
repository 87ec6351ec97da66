#include "sim/map/grid_path_search.h"

#include <algorithm>
#include <bit>
#include <limits>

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

namespace {
constexpr std::int64_t kMaxCoordinate = std::int64_t{1} << 30;
// Larger areas than this (a floor of a million tiles) take the general way
// rather than hold that many cells for the thread.
constexpr std::int64_t kMaxFlatCells = std::int64_t{1} << 20;

unsigned bitsFor(std::uint64_t v) noexcept {
  return static_cast<unsigned>(std::bit_width(v));
}

std::int64_t absDiff(std::int64_t a, std::int64_t b) noexcept {
  return a > b ? a - b : b - a;
}
}  // namespace

std::optional<FlatPlan> planFlat(std::int64_t straight, std::int64_t diagonal, std::int64_t maxExpansions,
                                 std::int64_t limit, std::int64_t startX, std::int64_t startY, std::int64_t goalX,
                                 std::int64_t goalY, const std::optional<PathGridSize>& grid,
                                 std::int64_t hCeiling) noexcept {
  if (straight <= 0 || diagonal <= 0 || maxExpansions < 1) return std::nullopt;
  const std::int64_t maxCost = std::max(straight, diagonal);
  if (maxCost > kMaxCoordinate) return std::nullopt;
  for (const std::int64_t v : {startX, startY, goalX, goalY}) {
    if (v > kMaxCoordinate || v < -kMaxCoordinate) return std::nullopt;
  }
  // Every expanded tile's parents were expanded before it, and each step
  // costs at least the cheaper move, so no tile farther than this from the
  // start is ever asked about.
  const std::int64_t gMax = limit > 0 ? limit - 1 : 0;
  const std::int64_t reach = std::min(std::min(maxExpansions, kMaxCoordinate), gMax / std::min(straight, diagonal) + 1);
  FlatPlan plan;
  std::int64_t x1 = startX + reach;
  std::int64_t y1 = startY + reach;
  plan.x0 = startX - reach;
  plan.y0 = startY - reach;
  if (grid) {
    if (startX < 0 || startY < 0 || startX >= grid->width || startY >= grid->height) return std::nullopt;
    plan.x0 = std::max<std::int64_t>(plan.x0, 0);
    plan.y0 = std::max<std::int64_t>(plan.y0, 0);
    x1 = std::min(x1, grid->width - 1);
    y1 = std::min(y1, grid->height - 1);
  }
  plan.width = x1 - plan.x0 + 1;
  plan.height = y1 - plan.y0 + 1;
  // Area coordinates, border included, are kept in 16 bits.
  if (plan.width + 2 > 0xFFFF || plan.height + 2 > 0xFFFF || (plan.width + 2) * (plan.height + 2) > kMaxFlatCells) {
    return std::nullopt;
  }
  // g never exceeds the limit nor the costliest move times the reach; h is at
  // most the costliest move times the farthest corner's distance.
  const std::int64_t g = std::min(gMax, reach * maxCost);
  if (g > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  const std::int64_t dx = std::max(absDiff(plan.x0, goalX), absDiff(x1, goalX));
  const std::int64_t dy = std::max(absDiff(plan.y0, goalY), absDiff(y1, goalY));
  // A landmark bound never exceeds the largest landmark distance.
  const std::int64_t h = std::max(maxCost * (dx + dy), hCeiling);
  const unsigned seqBits = std::max(1u, bitsFor(static_cast<std::uint64_t>(plan.width * plan.height - 1)));
  const unsigned hBits = std::max(1u, bitsFor(static_cast<std::uint64_t>(h)));
  const unsigned fBits = std::max(1u, bitsFor(static_cast<std::uint64_t>(g + h)));
  if (seqBits + hBits + fBits > 64) return std::nullopt;
  plan.hShift = seqBits;
  plan.fShift = seqBits + hBits;
  return plan;
}

std::int64_t FlatScratch::begin(const FlatPlan& plan) {
  const std::int64_t stride = plan.width + 2;
  const std::int64_t rows = plan.height + 2;
  const auto count = static_cast<std::size_t>(stride * rows);
  if (state.size() < count) {
    state.resize(count, 0);
    nodes.resize(count);
  }
  if (++stamp == kStampLimit) {
    std::fill(state.begin(), state.end(), 0);
    stamp = 1;
  }
  // The border reads as asked and impassable.
  const std::uint32_t border = (stamp << kStampShift) | kAsked;
  for (std::int64_t x = 0; x < stride; ++x) {
    state[static_cast<std::size_t>(x)] = border;
    state[static_cast<std::size_t>((rows - 1) * stride + x)] = border;
  }
  for (std::int64_t y = 1; y + 1 < rows; ++y) {
    state[static_cast<std::size_t>(y * stride)] = border;
    state[static_cast<std::size_t>(y * stride + stride - 1)] = border;
  }
  bySeq.clear();
  heap.clear();
  slot.clear();
  pushedAt.clear();
  popped.clear();
  replaced.clear();
  return stride;
}

bool replacedEntryLeft(const FlatScratch& s) {
  if (s.replaced.empty()) return false;
  // The largest key popped from each point on.
  std::vector<std::uint64_t> laterMost(s.popped.size() + 1, 0);
  for (std::size_t i = s.popped.size(); i > 0; --i) laterMost[i - 1] = std::max(laterMost[i], s.popped[i - 1]);
  return std::any_of(s.replaced.begin(), s.replaced.end(), [&](const std::pair<std::uint64_t, std::uint32_t>& r) {
    return r.second >= s.popped.size() || laterMost[r.second] < r.first;
  });
}

FlatScratch* claimFlatScratch() noexcept {
  thread_local FlatScratch scratch;
  if (scratch.busy) return nullptr;
  scratch.busy = true;
  return &scratch;
}

void releaseFlatScratch(FlatScratch& s) noexcept {
  s.busy = false;
}

}  // namespace quill::sim::path_detail
