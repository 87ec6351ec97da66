/*
 * Makes water ripple by redrawing thin strips of it one pixel to the left or right. For each frame
 * collect must run first: it records the strips that move and returns the area they need. draw
 * then expects an image of just that area, at `scale` image pixels to a world pixel, and copies
 * each strip from it. The recorded strips stay until the next collect.
 */
#include "components/game/map/water_wobble.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/rendering/canvas.h"

namespace quill::client {

int WaterWobble::shiftAt(std::int32_t column, std::int32_t row, int strip, double clock) {
  const double c = column;
  const double r = row;
  // A slow swell across the tiles decides where the water ripples at all.
  if (std::sin(0.7 * c + 0.31 * clock) * std::sin(0.9 * r - 0.23 * clock) < 0.35) return 0;
  // Strips are numbered on down the map, strip 3 of row 2 being 19, so the wave runs unbroken from
  // tile to tile. The inner sine bends it from column to column.
  const double v = std::sin(0.85 * (strip + 8 * r) + 1.6 * clock + 1.4 * std::sin(0.5 * c));
  if (v > 0.55) return 1;
  if (v < -0.55) return -1;
  return 0;
}

std::optional<engine::Rect> WaterWobble::collect(const TileBounds& bounds, const sim::TileMatrix* water, double clock) {
  // Reset before the early return, so a draw after a collect without water draws nothing.
  _count = 0;
  if (water == nullptr || water->empty()) return std::nullopt;
  const auto rows = static_cast<std::int32_t>(water->size());
  const std::int32_t y0 = std::max(0, bounds.startY);
  const std::int32_t y1 = std::min(rows, bounds.endY);
  double left = std::numeric_limits<double>::infinity();
  double top = left;
  double right = -left;
  double bottom = -left;
  for (std::int32_t y = y0; y < y1; ++y) {
    const sim::TileRow& row = (*water)[static_cast<std::size_t>(y)];
    const std::int32_t x0 = std::max(0, bounds.startX);
    const std::int32_t x1 = std::min(static_cast<std::int32_t>(row.size()), bounds.endX);
    for (std::int32_t x = x0; x < x1; ++x) {
      if (row[static_cast<std::size_t>(x)] <= 0) continue;
      for (int s = 0; s < kStrips; ++s) {
        const int k = shiftAt(x, y, s, clock);
        if (k == 0) continue;
        // Three numbers to a strip: x, y and shift. Room starts at 64 strips and then grows to
        // 130, so few frames allocate.
        if (_bands.size() < (_count + 1) * 3) {
          _bands.resize(3 * std::max<std::size_t>(2 * (_count + 1), 64));
        }
        const double sx = 16.0 * x;
        const double sy = 16.0 * y + 2.0 * s;
        _bands[_count * 3] = sx;
        _bands[_count * 3 + 1] = sy;
        _bands[_count * 3 + 2] = k;
        ++_count;
        // One pixel wider than the strip on both sides, because a shifted strip reads its
        // neighbour's edge pixel.
        left = std::min(left, sx - 1);
        right = std::max(right, sx + 17);
        top = std::min(top, sy);
        bottom = std::max(bottom, sy + 2);
      }
    }
  }
  if (_count == 0) return std::nullopt;
  return engine::Rect::fromLTRB(left, top, right, bottom);
}

int WaterWobble::draw(engine::Canvas& canvas, const engine::Image& image, const engine::Rect& covered, double scale) {
  if (_count == 0 || !(scale > 0)) return 0;
  // The test looks at one list alone, so both must grow together.
  if (_sources.size() < _count) {
    _sources.resize(_count * 2);
    _targets.resize(_count * 2);
  }
  const double f = scale;
  for (std::size_t i = 0; i < _count; ++i) {
    const double sx = bandX(i);
    const double sy = bandY(i);
    const int k = bandShift(i);
    // The strip shows the pixels k to its side: moved by k.
    _sources[i] = engine::Rect::fromLTWH((sx - k - covered.left) * f, (sy - covered.top) * f, 16 * f, 2 * f);
    _targets[i] = engine::Rect::fromLTWH(sx, sy, 16, 2);
  }
  engine::Paint paint;
  paint.color = engine::Color::white();
  paint.isAntiAlias = false;
  paint.filterQuality = engine::FilterQuality::none;
  for (std::size_t i = 0; i < _count; ++i) canvas.drawImageRect(image, _sources[i], _targets[i], paint);
  return static_cast<int>(_count);
}

}  // namespace quill::client
