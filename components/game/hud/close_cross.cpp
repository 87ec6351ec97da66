/*
 * Draws the cross as two round-capped diagonals on a transparent pixmap, once per colour, and
 * stores the results as the icon's Normal and Disabled pictures.
 */
#include "components/game/hud/close_cross.h"

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPen>
#include <QPixmap>

#include <algorithm>

namespace quill::client {

QIcon closeCrossIcon(int side, const QColor& colour, const QColor& disabledColour) {
  auto draw = [side](const QColor& c) {
    QPixmap pm(side * 2, side * 2);
    // With the ratio set before painting, the coordinates below run from 0 to side, not to the
    // doubled pixel size.
    pm.setDevicePixelRatio(2.0);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Side 14 gives a stroke of 2; side 7 would give 1 and is held at 1.6.
    p.setPen(QPen(c, std::max(1.6, side / 7.0), Qt::SolidLine, Qt::RoundCap));
    const double in = side * 0.22;
    p.drawLine(QPointF(in, in), QPointF(side - in, side - in));
    p.drawLine(QPointF(side - in, in), QPointF(in, side - in));
    return pm;
  };
  QIcon icon;
  icon.addPixmap(draw(colour), QIcon::Normal);
  icon.addPixmap(draw(disabledColour), QIcon::Disabled);
  return icon;
}

}  // namespace quill::client
