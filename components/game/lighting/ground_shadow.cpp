/*
 * Works out a body's shadow as a list of row widths and draws it as one-pixel-high rectangles on
 * whole coordinates. paint takes the widths from a per-thread store for common sizes, or straight
 * from rowWidths for larger ones, then hands all the rows to the canvas in one call.
 */
#include "components/game/lighting/ground_shadow.h"

#include <algorithm>
#include <array>
#include <span>
#include <cmath>

namespace quill::client {

int GroundShadow::rowsFor(double width) {
  return std::max(static_cast<int>(std::round(width / 5)), 2);
}

std::vector<int> GroundShadow::rowWidths(double width) {
  if (!std::isfinite(width) || width <= 0) return {};
  const int w = static_cast<int>(std::round(std::min(width, 4096.0)));
  const int n = rowsFor(w);
  if (n == 2) return {std::max(w - 2, 1), std::max(w, 1)};
  std::vector<int> rows(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double c = (i + 0.5) / n * 2 - 1;
    const int h = static_cast<int>(std::round(std::sqrt(1 - c * c) * w / 2));
    // Rounding plus the parity of w can overshoot. A width of 15 has 3 rows: the middle half-width
    // 7.5 rounds to 8 and gives 17, cut back to 15, while the outer ones round to 6 and give 13.
    int row = 2 * h + w % 2;
    if (row > w) row -= 2;
    rows[static_cast<std::size_t>(i)] = std::max(row, 1);
  }
  return rows;
}

void GroundShadow::paint(engine::Canvas& canvas, double opacity, double bottomY, double centreX, double width) {
  if (!(opacity > 0) || !(width > 0) || !std::isfinite(bottomY) || !std::isfinite(centreX)) return;
  engine::Paint p;
  p.isAntiAlias = false;
  p.color = engine::Color::black().withAlpha(std::clamp(opacity, 0.0, 1.0));
  // Every body of a frame has a shadow: the rows of the usual widths are
  // worked out once, and each shadow is one draw of its rows.
  constexpr int kKept = 128;
  static thread_local std::array<std::vector<int>, kKept + 1> kept;
  const int w = static_cast<int>(std::round(std::min(width, 4096.0)));
  std::vector<int> own;
  const std::vector<int>* rows = &own;
  if (w <= kKept) {
    // rowWidths rounds the same way, so widths that share a slot have the same rows.
    std::vector<int>& slot = kept[static_cast<std::size_t>(w)];
    if (slot.empty()) slot = rowWidths(width);
    rows = &slot;
  } else {
    own = rowWidths(width);
  }
  const auto n = static_cast<int>(rows->size());
  // An infinite width ends here: w is capped at 4096, but rowWidths returns no rows for it.
  if (n == 0) return;
  const double b = std::floor(bottomY);
  // 64 rows are enough for widths up to 322 without a heap allocation.
  std::array<engine::Rect, 64> stack;
  std::vector<engine::Rect> heap;
  std::span<engine::Rect> out(stack.data(), std::min<std::size_t>(rows->size(), stack.size()));
  if (rows->size() > stack.size()) {
    heap.resize(rows->size());
    out = heap;
  }
  for (int i = 0; i < n; ++i) {
    const int wi = (*rows)[static_cast<std::size_t>(i)];
    // Rows of one parity lose the same fraction to the floor and stay aligned: at centre 50, rows
    // of 13 and 15 start at 43 and 42, both centred on 49.5.
    out[static_cast<std::size_t>(i)] = engine::Rect::fromLTWH(std::floor(centreX - wi / 2.0), b - (n - 1 - i), wi, 1);
  }
  canvas.drawRects(out, p);
}

}  // namespace quill::client
