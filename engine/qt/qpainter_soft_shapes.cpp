// The canvas's smoothed small shapes laid by SoftLiner instead of the painter.
#include <QRgba64>

#include "engine/qt/qpainter_canvas.h"

namespace quill::engine {

std::optional<HardFillTarget> QPainterCanvas::softTarget(const Paint& paint, std::uint32_t& premultiplied) {
  if (!paint.isAntiAlias || paint.blendMode != BlendMode::srcOver || !(paint.color.a > 0)) return std::nullopt;
  if (painter().compositionMode() != QPainter::CompositionMode_SourceOver) return std::nullopt;
  std::optional<HardFillTarget> target = ownPixels();
  if (!target) return std::nullopt;
  // Premultiplied as the painter premultiplies a brush (see hardFillTarget).
  if (!_premultiplied || _premultiplied->first != paint.color) {
    _premultiplied = std::pair(paint.color, toQColor(paint.color).rgba64().premultiplied().toArgb32());
  }
  premultiplied = _premultiplied->second;
  return target;
}

bool QPainterCanvas::drawSoftLines(std::span<const Vector2> ends, const Paint& paint) {
  const std::size_t count = ends.size() / 2;
  if (count == 0) return true;
  layDeferredWashes();
  prepare(paint, false);
  std::uint32_t colour = 0;
  const std::optional<HardFillTarget> target = softTarget(paint, colour);
  if (!target) return false;
  // The band is worked out where the ends lie and then moved onto the
  // device, so a scale (even one that differs across and down) widens the
  // pen as the painter's transform would.
  const QTransform device = painter().deviceTransform();
  _devicePoints.resize(static_cast<qsizetype>(4 * count));
  QPointF* points = _devicePoints.data();
  for (std::size_t i = 0; i < count; ++i) {
    QPointF band[4];
    if (!SoftLiner::band(QPointF(ends[2 * i].x, ends[2 * i].y), QPointF(ends[2 * i + 1].x, ends[2 * i + 1].y),
                         paint.strokeWidth, band))
      return false;
    for (int k = 0; k < 4; ++k) points[4 * i + k] = device.map(band[k]);
    // All of them or none: the lines overlap, and are laid in their order.
    if (!SoftLiner::fits(points + 4 * i, 4)) return false;
  }
  for (std::size_t i = 0; i < count; ++i) _softLiner.fill(*target, points + 4 * i, 4, colour);
  return true;
}

bool QPainterCanvas::fillSoftRects(std::span<const Rect> rects, const Paint& paint) {
  if (rects.empty()) return true;
  if (paint.style != PaintingStyle::fill) return false;
  layDeferredWashes();
  prepare(paint, false);
  std::uint32_t colour = 0;
  const std::optional<HardFillTarget> target = softTarget(paint, colour);
  if (!target) return false;
  const QTransform device = painter().deviceTransform();
  _devicePoints.resize(static_cast<qsizetype>(4 * rects.size()));
  QPointF* points = _devicePoints.data();
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const Rect& r = rects[i];
    if (!(r.right > r.left) || !(r.bottom > r.top)) return false;
    points[4 * i] = device.map(QPointF(r.left, r.top));
    points[4 * i + 1] = device.map(QPointF(r.right, r.top));
    points[4 * i + 2] = device.map(QPointF(r.right, r.bottom));
    points[4 * i + 3] = device.map(QPointF(r.left, r.bottom));
    if (!SoftLiner::fits(points + 4 * i, 4)) return false;
  }
  for (std::size_t i = 0; i < rects.size(); ++i) _softLiner.fill(*target, points + 4 * i, 4, colour);
  return true;
}

}  // namespace quill::engine
