#pragma once
// The amount dialog as the player sees and handles it, one look and one set
// of controls for every screen that asks how many: the stash's withdrawals
// and gold, the forge's offerings and returns. The title, the item's name,
// an optional hint, the read-out, the minus button, the slider and the plus
// button in a row, then Cancel and the confirm button. The screen owns the
// AmountSliderState and says what a confirm or a cancel does.
#include <QPointF>
#include <QRectF>
#include <map>
#include <string>

#include "components/game/panels/amount_slider.h"

class QPainter;
class QKeyEvent;

namespace quill::client {

struct AmountSliderLayout {
  QRectF box;
  QRectF hint;
  QRectF value;
  QRectF minus;
  QRectF plus;
  QRectF track;
  QRectF cancel;
  QRectF confirm;
  // The parts by their keys ("amount-slider-dialog", "amount-slider", ...).
  [[nodiscard]] std::map<std::string, QRectF> keys() const;
};

enum class AmountSliderPart { outside, box, minus, plus, track, cancel, confirm };

// What a key press asks of the screen that shows the dialog.
enum class AmountSliderKey { ignored, handled, confirm, cancel };

// The dialog centred in `area` (the screen it covers).
[[nodiscard]] AmountSliderLayout amountSliderLayout(const QRectF& area, const AmountSliderState& state);
[[nodiscard]] AmountSliderPart amountSliderPartAt(const AmountSliderLayout& layout, QPointF at);
// The scrim over `area`, then the dialog.
void paintAmountSlider(QPainter& p, const QRectF& area, const AmountSliderLayout& layout,
                       const AmountSliderState& state);
// The slider follows the pointer's x.
void slideAmountTo(AmountSliderState& state, const AmountSliderLayout& layout, double x);
// Digits, Backspace and the step keys change the state here; Enter and
// Escape are the screen's to carry out.
[[nodiscard]] AmountSliderKey amountSliderKey(AmountSliderState& state, int key);
// The same for a key event, where a held key's repeats count only for the
// step keys: a held digit, Backspace or Enter counts once (a held 2 asks
// for 2, not 22), while held arrows and plus and minus keep stepping.
[[nodiscard]] AmountSliderKey amountSliderKey(AmountSliderState& state, const QKeyEvent& event);

}  // namespace quill::client
