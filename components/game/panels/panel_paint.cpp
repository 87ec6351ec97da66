/*
 * Stateless painting helpers that draw on the caller's painter. Text goes through drawLine, which
 * cleans it and fits it to its box, and button lays such a line over a frameBox. The frame, line
 * and button helpers leave their pen, brush or font set on the painter, so a caller sets its own
 * before drawing further. The coin and count helpers save and restore the painter around their
 * work.
 */
#include "components/game/panels/panel_paint.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <algorithm>

#include "client/l10n/l10n.h"
#include "client/ui/theme.h"
#include "client/ui/ui_text.h"
#include "components/game/hud/hud_views.h"

namespace quill::client::panel_paint {

QColor withAlpha(QColor c, double a) {
  c.setAlphaF(a);
  return c;
}

QString uiText(const std::string& text) {
  return displayText(QString::fromStdString(text));
}

void drawLine(QPainter& p, const QRectF& box, const QString& text, double px, const QColor& color, Qt::Alignment align,
              int weight, double minPx) {
  if (box.width() <= 0 || box.height() <= 0 || text.isEmpty()) return;
  // Names and numbers come here untranslated; they are cleaned all the same.
  const QString clean = cleanDisplayText(text);
  // The size starts no higher than the box and drops in half steps: 13 asked for in a box 10 high
  // tries 10, 9.5 and so on down to `minPx`. In a box lower than `minPx` the loop never runs, and
  // only the ellipsis below makes the text fit.
  double size = std::min(px, box.height());
  QFont font = theme::interfaceFont(size, weight);
  while (size > minPx && QFontMetricsF(font).horizontalAdvance(clean) > box.width()) {
    size -= 0.5;
    font = theme::interfaceFont(size, weight);
  }
  p.setFont(font);
  p.setPen(color);
  const QString shown = QFontMetricsF(font).elidedText(clean, Qt::ElideRight, box.width());
  p.drawText(box, align | Qt::TextSingleLine, shown);
}

void frameBox(QPainter& p, const QRectF& r, const QColor& fill, const QColor& border, double radius, double width) {
  p.setPen(QPen(border, width));
  p.setBrush(fill);
  // A stroke is centred on its path, so the path is inset by half the width to keep the border
  // inside `r`: 0.5 on each side for a width of 1.
  p.drawRoundedRect(r.adjusted(width / 2, width / 2, -width / 2, -width / 2), radius, radius);
}

void button(QPainter& p, const QRectF& r, const QString& label, bool primary, bool enabled, bool destructive) {
  if (r.isEmpty()) return;
  // Destructive wins over primary: a button with both flags takes the outlined look below.
  if (primary && !destructive) {
    frameBox(p, r, enabled ? kGold : withAlpha(kCardTitle, 0.35), enabled ? kGold : kMuted, 5);
    drawLine(p, r.adjusted(6, 0, -6, 0), label, 13, enabled ? kHeaderStrip : kMuted, Qt::AlignCenter, QFont::DemiBold);
  } else {
    const QColor tone = destructive ? kRed : (enabled ? kLight : kMuted);
    frameBox(p, r, withAlpha(kButtonDark, 0.8), destructive ? withAlpha(kRed, 0.8) : kCellBorder, 5);
    drawLine(p, r.adjusted(6, 0, -6, 0), label, 12, tone, Qt::AlignCenter);
  }
}

void iconButton(QPainter& p, const QRectF& r, char16_t glyph, bool enabled, double px) {
  if (r.isEmpty()) return;
  frameBox(p, r, withAlpha(kButtonDark, 0.8), kCellBorder, 5);
  p.save();
  p.setFont(theme::iconFont(px));
  p.setPen(enabled ? kLight : kMuted);
  p.drawText(r, Qt::AlignCenter, QString(QChar(glyph)));
  p.restore();
}

void goldCoin(QPainter& p, const QRectF& disc) {
  const double d = disc.width();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kGold.darker(160), 1));
  p.setBrush(kGold);
  p.drawEllipse(disc);
  p.setPen(QPen(kGold.darker(130), 1));
  p.setBrush(Qt::NoBrush);
  // The inset is taken from the width on both axes, so the ring is even only in a square disc; one
  // 20 wide gets a ring 11.2 wide.
  p.drawEllipse(disc.adjusted(d * 0.22, d * 0.22, -d * 0.22, -d * 0.22));
  p.restore();
}

void outlinedCount(QPainter& p, const QRectF& tile, const QString& count, double px, const QColor& color) {
  // Lining figures: the interface face's old-style ones sink to its small letters' height.
  QFont font = theme::figuresFont(px, QFont::Bold);
  const QFontMetricsF metrics(font);
  // addText places text by the left end of its baseline, so the advance and the descent are taken
  // off to align the count right and bottom.
  const QPointF baseline(tile.right() - 2 - metrics.horizontalAdvance(count), tile.bottom() - 1 - metrics.descent());
  QPainterPath path;
  path.addText(baseline, font, count);
  const double rim = OutlinedNumberText::strokeWidthFor(px);
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setBrush(Qt::NoBrush);
  // Order matters: the wider shadow, one lower, then the rim, and the fill last, so it covers the
  // half of the strokes that falls inside the digits.
  p.setPen(QPen(QColor(0, 0, 0, 90), rim + 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(path.translated(0, 1));
  p.setPen(QPen(QColor(0, 0, 0, 230), rim, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(path);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawPath(path);
  p.restore();
}

}  // namespace quill::client::panel_paint
