/*
 * Repeats one drawing callback over an area cut into horizontal strips, each run under its own
 * clip and painter state.
 */
#include "components/game/hud/smoothed_row_bands.h"

#include <QPaintDevice>
#include <QPainter>
#include <QRectF>
#include <cmath>

namespace quill::client {

void drawInSmoothedRowBands(QPainter& painter, const QRectF& area, const std::function<void()>& draw) {
  const QPaintDevice* device = painter.device();
  const qreal ratio = device != nullptr && device->devicePixelRatioF() > 0 ? device->devicePixelRatioF() : 1.0;
  // At a ratio of 2 a band is 3 logical units high, so a 40-unit area takes 14 runs.
  const qreal band = kSmoothedBandRows / ratio;
  const int bands = static_cast<int>(std::ceil(area.height() / band));
  for (int i = 0; i < bands; ++i) {
    painter.save();
    painter.setClipRect(QRectF(area.left(), area.top() + i * band, area.width(), band), Qt::IntersectClip);
    draw();
    painter.restore();
  }
}

}  // namespace quill::client
