/*
 * Gathers rectangles in a vector whose size is the room available while `_count` marks those in
 * use, so emptying the batch keeps the memory.
 */
#include "engine/rendering/rect_batch.h"

#include <algorithm>
#include <span>

namespace quill::engine {

void RectBatch::add(std::uint32_t argb, double x, double y, double width, double height) {
  if ((argb >> 24) == 0) return;
  if (_count == _rects.size()) _rects.resize(std::max<std::size_t>(2 * _count, 64));
  _rects[_count++] = ColoredRect{.rect = Rect::fromLTWH(x, y, width, height), .argb = argb};
}

void RectBatch::flush(Canvas& canvas, BlendMode mode) {
  // 40,000 rectangles go out as 16,000, 16,000 and 8,000.
  for (std::size_t from = 0; from < _count; from += kMaxPerDraw) {
    const std::size_t n = std::min(kMaxPerDraw, _count - from);
    canvas.drawColoredRects(std::span<const ColoredRect>(_rects.data() + from, n), mode);
  }
  _count = 0;
}

}  // namespace quill::engine
