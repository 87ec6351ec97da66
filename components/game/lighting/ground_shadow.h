#pragma once
// The small dark ellipse under a body, built of one-pixel rows so it stays
// crisp pixel art at any zoom.
#include <vector>

#include "engine/rendering/canvas.h"

namespace quill::client {

class GroundShadow {
 public:
  // Row widths, the top row first; every row shares the parity of the width
  // and so one centre column.
  [[nodiscard]] static std::vector<int> rowWidths(double width);
  [[nodiscard]] static int rowsFor(double width);
  // The rows stacked up from the pixel row of `bottomY`, centred on
  // `centreX`, in black at `opacity`; nothing for no opacity or width.
  static void paint(engine::Canvas& canvas, double opacity, double bottomY, double centreX, double width);
};

}  // namespace quill::client
