#pragma once
// Smoothed shapes drawn a few device rows at a time. Qt's raster painter
// hands a smoothed fill or outline of more than about ninety spans to its
// thread pool and waits for it, and a rounded box of a HUD button's height
// at twice the scale is that many: on a loaded machine the pool's threads
// wait for a processor and the frame waits with them. Clipped to whole
// device rows, each pixel takes the coverage it takes drawn whole, and a
// band of a few rows stays on the painting thread.
#include <functional>

class QPainter;
class QRectF;

namespace quill::client {

// Device rows a band: a rounded corner of up to 12 px at twice the scale
// crosses six rows in fewer spans than the pool is given.
inline constexpr int kSmoothedBandRows = 6;

// Runs `draw` once for each band of `kSmoothedBandRows` device rows of
// `area` (in the painter's coordinates, which are its device's logical
// ones), the painter clipped to the band and restored after it.
void drawInSmoothedRowBands(QPainter& painter, const QRectF& area, const std::function<void()>& draw);

}  // namespace quill::client
