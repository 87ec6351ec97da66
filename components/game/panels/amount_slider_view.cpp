/*
 * Turns an open AmountSliderState into rectangles, pixels and input. amountSliderLayout works out
 * every rectangle from the area and the state; hit testing, painting and dragging then read that
 * same layout, so it must be computed again when the area, the hint or the open state changes.
 * Pointer drags and keys end in calls on the state, which holds the amount, and the painter reads
 * the amount back from there.
 */
#include "components/game/panels/amount_slider_view.h"

#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

#include "client/ui/theme.h"
#include "components/game/panels/panel_paint.h"

namespace quill::client {

std::map<std::string, QRectF> AmountSliderLayout::keys() const {
  std::map<std::string, QRectF> out{{"amount-slider-dialog", box},     {"amount-slider-value", value},
                                    {"amount-slider-minus", minus},    {"amount-slider-plus", plus},
                                    {"amount-slider", track},          {"amount-slider-cancel", cancel},
                                    {"amount-slider-confirm", confirm}};
  // A closed dialog still yields the other seven keys, with empty rectangles; only the hint's key
  // is missing when there is no hint.
  if (!hint.isEmpty()) out.emplace("amount-slider-hint", hint);
  return out;
}

AmountSliderLayout amountSliderLayout(const QRectF& area, const AmountSliderState& state) {
  AmountSliderLayout l;
  // The default layout holds null rectangles, which contain no point, so every press on a closed
  // dialog comes out as outside.
  if (!state.isOpen()) return l;
  // A hint takes one more line under the item's name.
  const double hintRoom = state.hint() ? 22.0 : 0.0;
  // At least 12 pixels stay free on each side of a small area: one 300 wide gives a box of 276
  // instead of 360.
  const double w = std::min(360.0, area.width() - 24.0);
  const double h = std::min(196.0 + hintRoom, area.height() - 24.0);
  l.box = QRectF(area.left() + (area.width() - w) / 2, area.top() + (area.height() - h) / 2, w, h);
  if (state.hint()) l.hint = QRectF(l.box.left() + 14, l.box.top() + 56, w - 28, 18);
  // The row hangs from the box's bottom, so the hint's 22 pixels open up above the read-out.
  // Without a hint the box is 196 high and the row starts at 100; with one it is 218 and 122,
  // which leaves 56 to 74 for the hint and 92 to 118 for the read-out.
  const double rowY = l.box.top() + h - 96;
  l.value = QRectF(l.box.left() + 14, rowY - 30, w - 28, 26);
  l.minus = QRectF(l.box.left() + 14, rowY, 34, 34);
  l.plus = QRectF(l.box.right() - 48, rowY, 34, 34);
  // The track keeps 10 pixels from each button and, being 20 high, sits 7 down in the 34 pixel
  // row. In a box 360 wide it runs from 58 to 302.
  l.track = QRectF(l.minus.right() + 10, rowY + 7, l.plus.left() - l.minus.right() - 20, 20);
  l.confirm = QRectF(l.box.right() - 14 - 110, l.box.bottom() - 48, 110, 36);
  l.cancel = QRectF(l.confirm.left() - 10 - 100, l.box.bottom() - 48, 100, 36);
  return l;
}

// The box is tested after the controls because it contains them; asked first, it would swallow
// their presses.
AmountSliderPart amountSliderPartAt(const AmountSliderLayout& l, QPointF at) {
  if (l.minus.contains(at)) return AmountSliderPart::minus;
  if (l.plus.contains(at)) return AmountSliderPart::plus;
  // The track is thin: a press a little above or below it still takes it.
  if (l.track.adjusted(0, -8, 0, 8).contains(at)) return AmountSliderPart::track;
  if (l.cancel.contains(at)) return AmountSliderPart::cancel;
  if (l.confirm.contains(at)) return AmountSliderPart::confirm;
  if (l.box.contains(at)) return AmountSliderPart::box;
  return AmountSliderPart::outside;
}

void paintAmountSlider(QPainter& p, const QRectF& area, const AmountSliderLayout& l, const AmountSliderState& state) {
  namespace pp = panel_paint;
  if (!state.isOpen()) return;
  p.fillRect(area, pp::kBackdrop);
  pp::frameBox(p, l.box, pp::kSurface, pp::withAlpha(pp::kGold, 0.6), 8, 1.5);
  pp::drawLine(p, QRectF(l.box.left() + 14, l.box.top() + 8, l.box.width() - 28, 24), pp::uiText(state.title()), 16,
               pp::kText, Qt::AlignLeft | Qt::AlignVCenter, QFont::DemiBold);
  pp::drawLine(p, QRectF(l.box.left() + 14, l.box.top() + 34, l.box.width() - 28, 18),
               QString::fromStdString(state.itemName()), 12, pp::kLight);
  if (state.hint()) pp::drawLine(p, l.hint, pp::uiText(*state.hint()), 11, pp::kMuted);
  pp::drawLine(p, l.value, QString::fromStdString(state.readout()), 18, pp::kGold, Qt::AlignCenter, QFont::DemiBold);
  // The steps are a minus and a plus icon of 18 pixels, dimmed at their end.
  pp::iconButton(p, l.minus, theme::icon::minus, state.amount() > 1, 18);
  pp::iconButton(p, l.plus, theme::icon::plus, state.amount() < state.maximum(), 18);
  const QRectF track = l.track;
  p.setPen(Qt::NoPen);
  p.setBrush(pp::kCellBorder);
  p.drawRoundedRect(QRectF(track.left(), track.center().y() - 2, track.width(), 4), 2, 2);
  // The first piece sits at the left end and the maximum at the right: 37 of 50 gives 36 / 49,
  // about 0.73 of the track. A maximum of 1 would divide by zero, so it counts as full.
  const double f =
      state.maximum() > 1 ? static_cast<double>(state.amount() - 1) / static_cast<double>(state.maximum() - 1) : 1.0;
  p.setBrush(pp::kGold);
  p.drawRoundedRect(QRectF(track.left(), track.center().y() - 2, track.width() * f, 4), 2, 2);
  p.drawEllipse(QPointF(track.left() + track.width() * f, track.center().y()), 8, 8);
  pp::button(p, l.cancel, pp::uiText("Cancel"), false, true);
  pp::button(p, l.confirm, pp::uiText(state.confirmLabel()), true, true);
}

// The inverse of the painter's fraction. A pointer dragged past either end is held at 1 or the
// maximum. With a maximum of 50, the middle of the track gives 25.5: the position passed on may
// lie between two whole amounts.
void slideAmountTo(AmountSliderState& state, const AmountSliderLayout& l, double x) {
  // A closed dialog's layout has a track of no width, which must not be divided by.
  if (l.track.width() <= 0) return;
  const double f = std::clamp((x - l.track.left()) / l.track.width(), 0.0, 1.0);
  state.setSlider(1 + f * static_cast<double>(state.maximum() - 1));
}

AmountSliderKey amountSliderKey(AmountSliderState& state, int key) {
  // The number pad's digits come as the same keys, with the keypad modifier.
  if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    // Qt numbers the digit keys in a row, so the difference is the digit itself: Key_7 gives 7.
    state.typeDigit(key - Qt::Key_0);
    return AmountSliderKey::handled;
  }
  switch (key) {
    case Qt::Key_Backspace:
      state.backspace();
      return AmountSliderKey::handled;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return AmountSliderKey::confirm;
    case Qt::Key_Escape:
      return AmountSliderKey::cancel;
    case Qt::Key_Left:
    case Qt::Key_Minus:
      state.nudge(-1);
      return AmountSliderKey::handled;
    case Qt::Key_Right:
    case Qt::Key_Plus:
      state.nudge(1);
      return AmountSliderKey::handled;
    default:
      return AmountSliderKey::ignored;
  }
}

AmountSliderKey amountSliderKey(AmountSliderState& state, const QKeyEvent& event) {
  const int key = event.key();
  const bool steps = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Minus || key == Qt::Key_Plus;
  if (event.isAutoRepeat() && !steps) return AmountSliderKey::ignored;
  return amountSliderKey(state, key);
}

}  // namespace quill::client
