/*
 * Paints the market's controls into boxes the caller supplies, and measures them with the same
 * fonts, so a caller can lay out a row before drawing it. Nothing here remembers a previous paint:
 * pressed state, the time since a tab was chosen and the coin's elapsed time arrive as arguments,
 * and the caller repaints while they change. Labels pass through uiText before they are measured,
 * since a translation can be longer or shorter. The button and the side badge restore the painter
 * afterwards; the tab strip and the section heading set pen and font without restoring them.
 */
#include "components/game/panels/market_controls.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "client/ui/theme.h"
#include "components/game/panels/inventory_rules.h"
#include "components/game/panels/panel_paint.h"

namespace quill::client {

using namespace panel_paint;

namespace {

// The glyph is one UTF-16 unit of the icon font, centred in the box. Font and pen stay changed
// afterwards, so callers set their own before drawing text.
void drawIcon(QPainter& p, const QRectF& r, char16_t glyph, const QColor& c, double px) {
  p.setFont(theme::iconFont(px));
  p.setPen(c);
  p.drawText(r, Qt::AlignCenter, QString(QChar(glyph)));
}

// The spacing is in pixels per letter and does not scale with the font. Text measured without the
// same spacing would come out narrower than it is painted.
QFont spaced(double px, int weight, double spacing) {
  QFont f = theme::interfaceFont(px, weight);
  f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  return f;
}

}  // namespace

AmountStyle MarketStyle::price() {
  return AmountStyle{.px = 14, .color = market_colour::price, .weight = QFont::Medium, .tabular = true};
}

AmountStyle MarketStyle::numeric() {
  return AmountStyle{.px = 14, .color = market_colour::parchment, .weight = QFont::Normal, .tabular = true};
}

// Secondary leaves the switch for the last return, so a tone without a case of its own also gets
// the neutral colours.
MarketToneColours marketToneColours(MarketButtonTone tone) {
  switch (tone) {
    case MarketButtonTone::primary:
      return {QColor(0x7A, 0x5A, 0x26), QColor(0x4A, 0x34, 0x14), QColor(0xD4, 0xA8, 0x4B), QColor(0xFF, 0xF0, 0xC8)};
    case MarketButtonTone::buy:
      return {QColor(0x3F, 0x6A, 0x45), QColor(0x2F, 0x4A, 0x33), market_colour::buy, QColor(0xE6, 0xF7, 0xE4)};
    case MarketButtonTone::sell:
      return {QColor(0x85, 0x50, 0x2D), QColor(0x5A, 0x34, 0x20), market_colour::sell, QColor(0xFF, 0xEB, 0xDC)};
    case MarketButtonTone::danger:
      return {QColor(0x5C, 0x2A, 0x27), QColor(0x3A, 0x1A, 0x18), market_colour::danger, QColor(0xF6, 0xD9, 0xD6)};
    case MarketButtonTone::secondary:
      break;
  }
  return {QColor(0x3A, 0x2E, 0x24), QColor(0x26, 0x1E, 0x18), market_colour::rule, market_colour::parchment};
}

// ---- Button -----------------------------------------------------------------

double MarketButton::naturalWidth() const {
  // With an icon, a full-size button needs 2 * 16 + 16 + 7 = 55 pixels besides its label; a
  // compact one without an icon needs 20.
  const QFont f = spaced(labelPx(), QFont::DemiBold, 0.6);
  return 2 * inset() + (icon != 0 ? iconPx() + gap() : 0) + QFontMetricsF(f).horizontalAdvance(uiText(label));
}

// Tries half-pixel steps down from the normal size until the label fits or 8 is reached. At 8 the
// label may still be too wide, and shownLabel then cuts it. Negative room needs no guard here, as
// it only drives the size down to 8.
double MarketButton::shownLabelPx(double width) const {
  if (!expand) return labelPx();
  const double room = width - 2 * inset() - (icon != 0 ? iconPx() + gap() : 0);
  const QString text = uiText(label);
  double px = labelPx();
  while (px > 8 && QFontMetricsF(spaced(px, QFont::DemiBold, 0.6)).horizontalAdvance(text) > room) px -= 0.5;
  return px;
}

// Measures at the size already shrunk, so an expanding button gets an ellipsis only once its label
// is down at 8 pixels. A full-size button 100 wide with an icon leaves 100 - 32 - 23 = 45 for the
// text.
QString MarketButton::shownLabel(double width) const {
  const double px = shownLabelPx(width);
  const double room = std::max(0.0, width - 2 * inset() - (icon != 0 ? iconPx() + gap() : 0));
  return QFontMetricsF(spaced(px, QFont::DemiBold, 0.6)).elidedText(uiText(label), Qt::ElideRight, room);
}

void MarketButton::paint(QPainter& p, const QRectF& r, bool pressed) const {
  const MarketToneColours c = marketToneColours(tone);
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  // Multiplies the painter's opacity instead of replacing it, so a disabled button in a half-faded
  // panel is drawn at 0.5 * 0.42 = 0.21.
  if (!enabled) p.setOpacity(p.opacity() * kDisabledOpacity);
  // A soft shadow under the box.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 70));
  p.drawRoundedRect(r.translated(0, 1.5), 5, 5);
  QLinearGradient fill(r.topLeft(), r.bottomLeft());
  fill.setColorAt(0, c.top);
  fill.setColorAt(1, c.bottom);
  p.setBrush(fill);
  p.setPen(QPen(withAlpha(c.border, 0.85), 1));
  // The half-pixel inset centres the 1-pixel border on whole pixels and keeps it inside the box.
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
  // The pressed wash goes over the finished face but under icon and label, which keep their full
  // contrast. A disabled button shows no press.
  if (pressed && enabled) {
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(c.border, 0.25));
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 4, 4);
  }
  const double px = shownLabelPx(r.width());
  const QFont f = spaced(px, QFont::DemiBold, 0.6);
  const QString text = shownLabel(r.width());
  const double textW = QFontMetricsF(f).horizontalAdvance(text);
  // Icon, gap and label are centred as one group. In a button 120 wide, 16 + 7 + 50 = 73 starts
  // 23.5 from the left edge.
  const double total = (icon != 0 ? iconPx() + gap() : 0) + textW;
  double x = r.center().x() - total / 2;
  if (icon != 0) {
    drawIcon(p, QRectF(x, r.center().y() - iconPx() / 2, iconPx(), iconPx()), icon, c.label, iconPx());
    x += iconPx() + gap();
  }
  p.setFont(f);
  p.setPen(c.label);
  // The 2 spare pixels keep a rounded text width from clipping the last letter.
  p.drawText(QRectF(x, r.top(), textW + 2, r.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  p.restore();
}

// ---- Tab strip --------------------------------------------------------------

std::string MarketTabBar::badgeText(std::int64_t badge) {
  // Negative counts are treated like zero. The cap keeps the text to three characters: 99 stays
  // "99", 100 becomes "99+".
  if (badge <= 0) return {};
  return badge >= 100 ? std::string("99+") : std::to_string(badge);
}

double MarketTabBar::fadeAt(std::int64_t msSinceChoice) {
  // A clock that reads earlier than the choice counts as no fade yet. After that the rise is
  // linear: 50 ms gives 0.25, and from 200 ms on it stays at 1.
  if (msSinceChoice <= 0) return 0;
  return std::min(1.0, static_cast<double>(msSinceChoice) / kFadeMs);
}

// Cell i belongs to tabs[i], so the index of a hit cell is the tab's index. Each left edge is
// worked out from the index, not by adding widths up, so rounding does not build up along the
// strip.
std::vector<QRectF> MarketTabBar::cells(const QRectF& r) const {
  std::vector<QRectF> out;
  if (tabs.empty()) return out;
  const double w = r.width() / static_cast<double>(tabs.size());
  for (std::size_t i = 0; i < tabs.size(); ++i) out.emplace_back(r.left() + w * static_cast<double>(i), r.top(), w, r.height());
  return out;
}

void MarketTabBar::paint(QPainter& p, const QRectF& r, std::int64_t msSinceChoice) const {
  p.fillRect(r, QColor(0x14, 0x10, 0x0D));
  p.setPen(QPen(market_colour::rule, 1));
  p.drawLine(r.bottomLeft(), r.bottomRight());
  const std::vector<QRectF> boxes = cells(r);
  const double fade = fadeAt(msSinceChoice);
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const MarketTabSpec& t = tabs[i];
    const QRectF cell = boxes[i];
    // An index past the last tab selects nothing: no cell is lit, and in compact mode no label is
    // shown.
    const bool selected = i == selectedIndex;
    const QColor c = selected ? market_colour::accent : kLight;
    if (selected) {
      // Only this background fades; the gold underline and the label colour are there from the
      // first frame. The fill stops a pixel short to leave the strip's bottom rule visible.
      p.fillRect(cell.adjusted(0, 0, 0, -1), withAlpha(QColor(0x3D, 0x2F, 0x21), fade));
      p.fillRect(QRectF(cell.left(), cell.bottom() - 2, cell.width(), 2), market_colour::accent);
    }
    const QString label = uiText(t.label);
    const bool showLabel = showsLabel(i);
    const QFont f = theme::interfaceFont(14, selected ? QFont::Bold : QFont::Medium);
    // A long label gives way to the rest of the cell: 80 pixels stay free for the icon (16), the
    // gaps (8 and 6) and up to 50 of badge and margin.
    const double labelW = showLabel ? std::min(QFontMetricsF(f).horizontalAdvance(label), cell.width() - 80) : 0;
    const QString badge = QString::fromStdString(badgeText(t.badge));
    const double badgeW =
        badge.isEmpty() ? 0 : QFontMetricsF(theme::interfaceFont(11, QFont::Bold)).horizontalAdvance(badge) + 12;
    // A label of 60 and a badge of 20 make 16 + 8 + 60 + 6 + 20 = 110. The additions to x below
    // must follow the same sums, or the group drifts off centre.
    const double total = 16 + (showLabel ? 8 + labelW : 0) + (badgeW > 0 ? 6 + badgeW : 0);
    double x = cell.center().x() - total / 2;
    if (t.icon != 0) drawIcon(p, QRectF(x, cell.center().y() - 8, 16, 16), t.icon, c, 16);
    // Advances even without an icon, because the total always counts its 16 pixels.
    x += 16;
    if (showLabel) {
      drawLine(p, QRectF(x + 8, cell.top(), labelW + 1, cell.height()), label, 14, c, Qt::AlignLeft | Qt::AlignVCenter,
               selected ? QFont::Bold : QFont::Medium);
      x += 8 + labelW;
    }
    if (badgeW > 0) {
      // The radius of 9 is half the height of 18, which rounds the ends fully.
      const QRectF pill(x + 6, cell.center().y() - 9, badgeW, 18);
      frameBox(p, pill, market_colour::danger, market_colour::danger, 9);
      drawLine(p, pill, badge, 11, Qt::white, Qt::AlignCenter, QFont::Bold);
    }
  }
}

// ---- Section heading ----------------------------------------------------------

void MarketSectionHeader::paint(QPainter& p, const QRectF& r) const {
  // Takes the 6-pixel margins of kHeight off again, leaving an 18-pixel row; a box under 12 high
  // gives an empty row instead of a negative one.
  const QRectF row(r.left(), r.top() + 6, r.width(), std::max(0.0, r.height() - 12));
  double x = row.left();
  if (icon != 0) {
    drawIcon(p, QRectF(x, row.center().y() - 7, 14, 14), icon, color, 14);
    x += 20;
  }
  const QFont f = spaced(11, QFont::DemiBold, 1.6);
  // Capitals are made after translation and before measuring, so the width is that of the text
  // drawn.
  const QString head = uiText(title).toUpper();
  const double titleW = std::min(QFontMetricsF(f).horizontalAdvance(head), row.right() - x);
  p.setFont(f);
  p.setPen(color);
  p.drawText(QRectF(x, row.top(), titleW + 2, row.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             head);
  x += titleW + 8;
  const QString tail = uiText(trailing);
  const double tailW =
      trailing.empty() ? 0 : QFontMetricsF(theme::interfaceFont(12, QFont::Medium)).horizontalAdvance(tail) + 2;
  // The rule fills what title and trailing text leave. In a row from 0 to 300 with a title ending
  // at 90 and a tail of 40, it runs from 98 to 250; with no space left it is skipped.
  const double ruleEnd = row.right() - (tailW > 0 ? tailW + 10 : 0);
  if (ruleEnd > x) {
    QLinearGradient g(QPointF(x, 0), QPointF(ruleEnd, 0));
    g.setColorAt(0, withAlpha(color, 0.6));
    g.setColorAt(1, withAlpha(color, 0));
    p.fillRect(QRectF(x, row.center().y(), ruleEnd - x, 1), g);
  }
  if (tailW > 0) {
    drawLine(p, QRectF(row.right() - tailW, row.top(), tailW, row.height()), tail, 12, kLight,
             Qt::AlignRight | Qt::AlignVCenter, QFont::Medium);
  }
}

// ---- Ledger line ---------------------------------------------------------------

MarketLedgerLayout marketLedgerLayout(double width, double labelNatural, double amountNatural) {
  // Label and amount are capped so that at least 16 pixels stay for the leader. At width 200 with
  // both texts too long, the label gets 110, the amount 74 and the leader 16, which is 4 dots.
  // Space a short label leaves goes to the dots, not to the amount. The count stops at 200 dots.
  MarketLedgerLayout out;
  out.labelWidth = std::min(labelNatural, 0.55 * width);
  out.amountWidth = std::max(0.0, std::min(amountNatural, 0.45 * width - 16));
  const double leader = std::max(0.0, width - out.labelWidth - out.amountWidth);
  // A hair over the whole dot, so a leader of exactly 16 holds 4 whatever the rounding.
  out.dots = std::clamp(static_cast<int>(leader / 4 + 1e-9), 0, 200);
  return out;
}

// ---- Amounts ------------------------------------------------------------------

QString MarketGoldAmount::text() const {
  if (!amount) return QStringLiteral("-");
  return QString::fromStdString(compact ? formatCompactCurrency(*amount) : formatExactCurrency(*amount));
}

std::string MarketGoldAmount::tooltip() const {
  if (!compact || !amount) return {};
  return formatExactCurrency(*amount) + " gold";
}

void MarketGoldAmount::paint(QPainter& p, const QRectF& r, Qt::Alignment align) const {
  // A missing amount is drawn as the dash alone, without a coin. The caller's style still applies;
  // the small hint style is only the fallback.
  if (!amount) {
    AmountStyle muted = style.value_or(AmountStyle{.px = 12, .color = market_colour::hint});
    drawAmountText(p, r, text(), muted, align);
    return;
  }
  const AmountStyle s = style.value_or(MarketStyle::price());
  // The coin leads, 4 pixels before the figure; the row shrinks to a narrow space.
  const double textW = std::min(amountTextWidth(text(), s), std::max(0.0, r.width() - iconSize - 4));
  const double total = iconSize + 4 + textW;
  double x = r.left();
  // Coin and figure move as one row. In a box 100 wide with a 16 coin and a figure of 40 the row
  // is 60, so it starts at 40 when right-aligned and at 20 when centred. Centring is tested last
  // and wins if both flags are set.
  if (align & Qt::AlignRight) x = r.right() - total;
  if (align & Qt::AlignHCenter) x = r.center().x() - total / 2;
  GoldCoinIcon::paint(p, QRectF(x, r.center().y() - iconSize / 2, iconSize, iconSize));
  // Drawn left-aligned whatever was asked for, because x already holds the alignment of the whole
  // row.
  drawAmountText(p, QRectF(x + iconSize + 4, r.top(), textW + 1, r.height()), text(), s, Qt::AlignLeft);
}

QString MarketQuillAmount::text() const {
  return QString::fromStdString(compact ? formatCompactCurrency(amount) : formatExactCurrency(amount));
}

std::string MarketQuillAmount::tooltip() const {
  return compact ? formatExactCurrency(amount) + " Quill Coins" : std::string();
}

// Lays out like the gold amount. The elapsed time reaches only the coin, so the figure stays still
// while the coin moves.
void MarketQuillAmount::paint(QPainter& p, const QRectF& r, std::int64_t elapsedMs, Qt::Alignment align) const {
  AmountStyle s = MarketStyle::price();
  s.color = market_colour::premium;
  const double textW = std::min(amountTextWidth(text(), s), std::max(0.0, r.width() - iconSize - 4));
  const double total = iconSize + 4 + textW;
  double x = r.left();
  if (align & Qt::AlignRight) x = r.right() - total;
  if (align & Qt::AlignHCenter) x = r.center().x() - total / 2;
  QuillCoinAnimation::paint(p, QRectF(x, r.center().y() - iconSize / 2, iconSize, iconSize), elapsedMs, animate);
  drawAmountText(p, QRectF(x + iconSize + 4, r.top(), textW + 1, r.height()), text(), s, Qt::AlignLeft);
}

// ---- Side badge ------------------------------------------------------------------

QString MarketSideBadge::label() const {
  return sell ? uiText("SELL") : uiText("BUY");
}

double MarketSideBadge::width() const {
  // Measured in the player's language, so a longer word keeps inside its capsule.
  return QFontMetricsF(spaced(9, QFont::Bold, 1.2)).horizontalAdvance(label()) + 12;
}

// A corner radius of half the height makes the capsule. The font must match the one width()
// measures, or the word no longer fits its 6 pixels of margin on each side.
void MarketSideBadge::paint(QPainter& p, const QRectF& r) const {
  const QColor c = sell ? market_colour::sell : market_colour::buy;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setBrush(withAlpha(c, 0.14));
  p.setPen(QPen(withAlpha(c, 0.7), 1));
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2, r.height() / 2);
  p.setFont(spaced(9, QFont::Bold, 1.2));
  p.setPen(c);
  p.drawText(r, Qt::AlignCenter, label());
  p.restore();
}

}  // namespace quill::client
