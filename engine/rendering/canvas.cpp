/*
 * Packs colours into words and gives the batch draws base versions that pass each shape on to the
 * backend's own drawLine or drawRect.
 */
#include "engine/rendering/canvas.h"

#include <algorithm>
#include <cmath>

namespace quill::engine {

std::uint32_t Color::toArgb32() const {
  auto channel = [](float v) {
    // Clamping keeps a channel from spilling into its neighbour's bits; 0.5 becomes 127.5 and
    // rounds to 128.
    return static_cast<std::uint32_t>(std::lround(std::clamp(static_cast<double>(v), 0.0, 1.0) * 255.0));
  };
  return (channel(a) << 24) | (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

void Canvas::drawLines(std::span<const Vector2> ends, const Paint& paint) {
  // Testing `i + 1` also holds for an empty span, where the unsigned `size() - 1` would wrap.
  for (std::size_t i = 0; i + 1 < ends.size(); i += 2) drawLine(ends[i], ends[i + 1], paint);
}

void Canvas::drawRects(std::span<const Rect> rects, const Paint& paint) {
  for (const Rect& rect : rects) drawRect(rect, paint);
}

void Canvas::drawColoredRects(std::span<const ColoredRect> rects, BlendMode mode) {
  Paint paint;
  paint.blendMode = mode;
  paint.isAntiAlias = false;
  for (const ColoredRect& r : rects) {
    paint.color = Color::fromArgb32(r.argb);
    drawRect(r.rect, paint);
  }
}

}  // namespace quill::engine
