#include "engine/qt/picture_lay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quill::engine {

// A picture drawn unscaled onto whole device pixels, source-over or
// replacing, laid straight into `pixels` (the image's own, under `world`)
// as the painter would lay it: a kept picture of the ground, the overlay or
// the darkness, every frame. False, with nothing drawn, where the picture
// does not land one for one on whole pixels.
bool layUnscaled(const HardFillTarget& pixels, const QTransform& world, const QImage& image, const Rect& src,
                 const Rect& dst, BlendMode mode) {
  if (image.format() != QImage::Format_ARGB32_Premultiplied) return false;
  const auto whole = [](double v) { return std::floor(v) == v && std::fabs(v) < 1e6; };
  if (!whole(src.left) || !whole(src.top) || !whole(src.right) || !whole(src.bottom)) return false;
  if (!(src.width() > 0) || !(src.height() > 0) || dst.width() != src.width() || dst.height() != src.height())
    return false;
  const QRect from(QPoint(static_cast<int>(src.left), static_cast<int>(src.top)),
                   QPoint(static_cast<int>(src.right) - 1, static_cast<int>(src.bottom) - 1));
  if (!image.rect().contains(from)) return false;
  // Only a shift by whole pixels puts each of the picture's pixels on one of the device's.
  if (world.type() > QTransform::TxTranslate) return false;
  const double x = dst.left + world.dx();
  const double y = dst.top + world.dy();
  if (!whole(x) || !whole(y)) return false;
  const QPoint at(static_cast<int>(x), static_cast<int>(y));
  if (mode == BlendMode::srcOver) {
    blendImage(pixels, at, image, from, 1.0);
    return true;
  }
  // The painter's source mode replaces each pixel with the picture's.
  const QRect area = QRect(at, from.size()) & pixels.clip;
  for (int row = area.top(); row <= area.bottom(); ++row) {
    const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(row - at.y() + from.top())) +
                       (area.left() - at.x() + from.left());
    std::memcpy(pixels.pixels + row * pixels.stride + area.left(), line,
                static_cast<std::size_t>(area.width()) * sizeof(std::uint32_t));
  }
  return true;
}

// A picture scaled up unsmoothed, source-over or replacing, laid straight
// into `pixels` under a `world` that only scales and shifts: each device
// pixel whose centre lies inside the mapped rectangle takes the picture's
// pixel under that centre. Pictures laid side by side (the map's chunks)
// then meet without a seam: the painter's own unsmoothed scaling rounds
// each picture's far edge by itself and may leave a column or a row
// between two neighbours unpainted. False, with nothing drawn, where the
// transform turns, flips or does not fit.
bool layNearestScaled(const HardFillTarget& pixels, const QTransform& world, const QImage& image, const Rect& src,
                      const Rect& dst, BlendMode mode) {
  if (image.format() != QImage::Format_ARGB32_Premultiplied) return false;
  const auto whole = [](double v) { return std::floor(v) == v && std::fabs(v) < 1e6; };
  if (!whole(src.left) || !whole(src.top) || !whole(src.right) || !whole(src.bottom)) return false;
  if (!(src.width() > 0) || !(src.height() > 0) || !(dst.width() > 0) || !(dst.height() > 0)) return false;
  const QRect from(QPoint(static_cast<int>(src.left), static_cast<int>(src.top)),
                   QPoint(static_cast<int>(src.right) - 1, static_cast<int>(src.bottom) - 1));
  if (!image.rect().contains(from)) return false;
  if (world.type() > QTransform::TxScale || !(world.m11() > 0) || !(world.m22() > 0)) return false;
  const double left = world.m11() * dst.left + world.dx();
  const double right = world.m11() * dst.right + world.dx();
  const double top = world.m22() * dst.top + world.dy();
  const double bottom = world.m22() * dst.bottom + world.dy();
  if (!(std::fabs(left) < 1e7 && std::fabs(right) < 1e7 && std::fabs(top) < 1e7 && std::fabs(bottom) < 1e7))
    return false;
  // One for one off whole pixels is the painter's own to round.
  if (std::fabs(right - left - from.width()) < 1e-9 && std::fabs(bottom - top - from.height()) < 1e-9) return false;
  // The pixels whose centres lie in [left, right) and [top, bottom).
  const int x0 = std::max(static_cast<int>(std::ceil(left - 0.5)), pixels.clip.left());
  const int x1 = std::min(static_cast<int>(std::ceil(right - 0.5)), pixels.clip.right() + 1);
  const int y0 = std::max(static_cast<int>(std::ceil(top - 0.5)), pixels.clip.top());
  const int y1 = std::min(static_cast<int>(std::ceil(bottom - 0.5)), pixels.clip.bottom() + 1);
  if (x0 >= x1 || y0 >= y1) return true;
  const double perX = from.width() / (right - left);
  const double perY = from.height() / (bottom - top);
  // The column table and the widened row are kept between calls (every
  // sprite and obstacle row of every frame comes here), each thread its own.
  thread_local std::vector<int> columns;
  thread_local std::vector<std::uint32_t> widened;
  const auto width = static_cast<std::size_t>(x1 - x0);
  if (columns.size() < width) columns.resize(width);
  for (int x = x0; x < x1; ++x) {
    const int c = static_cast<int>(std::floor((x + 0.5 - left) * perX));
    columns[static_cast<std::size_t>(x - x0)] = from.left() + std::clamp(c, 0, from.width() - 1);
  }
  // A picture scaled up repeats each of its rows over several device rows:
  // a row is widened once and then laid row after row, straight by the
  // wide blend's row.
  if (widened.size() < width) widened.resize(std::max(width, 2 * widened.size()));
  std::uint32_t* wide = widened.data();
  const bool replacing = mode == BlendMode::src;
  int widenedRow = -1;
  // Of a widened row blended over, only what lies between its first and
  // last pixel that is not clear: a clear pixel laid over another leaves it
  // as it was, and a disc (a climate's veil, laid over most of the view
  // several times a frame) is clear at the corners of its square.
  std::size_t first = 0;
  std::size_t end = width;
  for (int y = y0; y < y1; ++y) {
    const int r = std::clamp(static_cast<int>(std::floor((y + 0.5 - top) * perY)), 0, from.height() - 1);
    if (r != widenedRow) {
      const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(from.top() + r));
      for (std::size_t i = 0; i < width; ++i) wide[i] = line[columns[i]];
      widenedRow = r;
      if (!replacing) {
        first = 0;
        while (first < width && wide[first] == 0) ++first;
        end = width;
        while (end > first && wide[end - 1] == 0) --end;
      }
    }
    std::uint32_t* out = pixels.pixels + static_cast<qsizetype>(y) * pixels.stride + x0;
    if (replacing) {
      std::memcpy(out, wide, width * sizeof(std::uint32_t));
    } else if (end > first) {
      blendImageRow(out + first, wide + first, static_cast<int>(end - first));
    }
  }
  return true;
}

}  // namespace quill::engine
