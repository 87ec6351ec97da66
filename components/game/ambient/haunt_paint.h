/*
 * Stateless helpers that read a tile grid with a fallback, turn a view into a range of cells and
 * pack an opacity into a colour.
 */
#pragma once

// The small helpers the haunted land's layers and its ward share.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "components/game/ambient/haunted_layers.h"
#include "engine/rendering/canvas.h"

namespace quill::client::haunt_paint {

inline constexpr double kPi = 3.141592653589793;

// Thousandths from 0 to 0.999, never 1: a hash of 2999 gives 0.999.
inline double unit(std::uint32_t h) {
  return static_cast<double>(h % 1000) / 1000.0;
}

// Columns are checked against their own row, so rows may differ in length.
inline std::int32_t gidAt(const sim::TileMatrix* m, std::int64_t x, std::int64_t y, std::int32_t none) {
  if (m == nullptr || y < 0 || x < 0 || static_cast<std::size_t>(y) >= m->size()) return none;
  const sim::TileRow& row = (*m)[static_cast<std::size_t>(y)];
  return static_cast<std::size_t>(x) < row.size() ? row[static_cast<std::size_t>(x)] : none;
}

// Left, top, right, bottom, with both ends meant as included: a view 320 wide from 0 with margin 3
// spans columns -3 to 23.
inline CellRange cellRange(const engine::Rect& view, std::int64_t margin) {
  return {static_cast<std::int64_t>(std::floor(view.left / 16)) - margin,
          static_cast<std::int64_t>(std::floor(view.top / 16)) - margin,
          static_cast<std::int64_t>(std::ceil(view.right / 16)) + margin,
          static_cast<std::int64_t>(std::ceil(view.bottom / 16)) + margin};
}

// Replaces whatever alpha the colour had; 0.5 becomes 128.
inline std::uint32_t withAlpha(std::uint32_t argb, double a) {
  return (argb & 0x00FFFFFFu) | (static_cast<std::uint32_t>(std::lround(std::clamp(a, 0.0, 1.0) * 255)) << 24);
}

}  // namespace quill::client::haunt_paint
