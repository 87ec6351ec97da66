#pragma once
// Many small rectangles of one flat colour each (sparks, motes, the rows of
// a glowing disc) gathered over a frame and handed to the canvas in one call
// per 16,000, not one call each. A layer owns its batches; a batch is never
// shared between layers. Typical use: clear, add while walking a pool, then
// flush with the layer's blend.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/rendering/canvas.h"

namespace quill::engine {

class RectBatch {
 public:
  static constexpr std::size_t kMaxPerDraw = 16000;

  // One rectangle, in the caller's (world) pixels; a colour whose alpha is
  // 0 draws nothing and is not kept.
  void add(std::uint32_t argb, double x, double y, double width, double height);
  // Draws what was gathered, in runs of at most kMaxPerDraw, and empties it.
  void flush(Canvas& canvas, BlendMode mode);
  void clear() { _count = 0; }

  [[nodiscard]] std::size_t count() const { return _count; }
  // How many rectangles the batch holds room for before it grows.
  [[nodiscard]] std::size_t capacity() const { return _rects.size(); }
  [[nodiscard]] const ColoredRect& at(std::size_t i) const { return _rects[i]; }

 private:
  // Kept between frames and grown by doubling, so a frame allocates nothing.
  std::vector<ColoredRect> _rects;
  std::size_t _count = 0;
};

}  // namespace quill::engine
