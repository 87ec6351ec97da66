#include "components/game/world/dismiss_on_any_input.h"

#include <QAbstractButton>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

namespace quill::client {

DismissOnAnyInput::DismissOnAnyInput(QWidget* watched, std::function<void()> dismiss)
    : QObject(watched), _watched(watched), _dismiss(std::move(dismiss)) {
  qApp->installEventFilter(this);
}

DismissOnAnyInput::~DismissOnAnyInput() {
  qApp->removeEventFilter(this);
}

bool DismissOnAnyInput::eventFilter(QObject* watched, QEvent* event) {
  if (_dismissing || !_dismiss || _watched == nullptr || !_watched->isVisible()) return false;
  bool dismiss = false;
  if (event->type() == QEvent::KeyPress) {
    // A key passed on from the focused widget to its parents is one key.
    dismiss = !static_cast<QKeyEvent*>(event)->isAutoRepeat() && watched == QApplication::focusObject();
    if (QApplication::focusObject() == nullptr) dismiss = !static_cast<QKeyEvent*>(event)->isAutoRepeat();
  } else if (event->type() == QEvent::MouseButtonPress) {
    auto* widget = qobject_cast<QWidget*>(watched);
    dismiss = widget != nullptr && (widget == _watched || _watched->isAncestorOf(widget));
    // A press on one of the notice's own buttons is that button's: "Next"
    // shows the next notice rather than putting every one away.
    for (QWidget* w = widget; dismiss && w != nullptr && w != _watched; w = w->parentWidget()) {
      if (qobject_cast<QAbstractButton*>(w) != nullptr) dismiss = false;
    }
  }
  if (!dismiss) return false;
  // Dismissed after the key or tap has gone on its way, so the key still acts.
  _dismissing = true;
  QTimer::singleShot(0, this, [this] {
    _dismissing = false;
    if (_dismiss) _dismiss();
  });
  return false;
}

}  // namespace quill::client
