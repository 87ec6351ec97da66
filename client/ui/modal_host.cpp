#include "client/ui/modal_host.h"

#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <vector>

namespace quill::client::modal {

namespace {

const QString kScrimName = QStringLiteral("modal-scrim");

// The host of the dialogs over one window: it is the scrim itself, a child of
// that window, and it keeps the dialogs open there in the order they opened.
class Scrim final : public QWidget {
 public:
  explicit Scrim(QWidget* window) : QWidget(window), _window(window) {
    setObjectName(kScrimName);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
    window->installEventFilter(this);
  }

  void push(QDialog* dialog) {
    prune();
    QObject* const key = dialog;
    if (std::find(_dialogs.begin(), _dialogs.end(), key) != _dialogs.end()) return;
    // The one below hides with `QWidget::hide`, which neither finishes it nor ends a wait on it.
    if (!_dialogs.empty()) top()->hide();
    _dialogs.emplace_back(key);
    // Its size settles only once it is shown and styled; it is centred again whenever that changes.
    dialog->installEventFilter(this);
    connect(dialog, &QDialog::finished, this, [this, key] { remove(key); });
    connect(dialog, &QObject::destroyed, this, [this, key] { remove(key); });
    cover();
    centre(dialog);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _window && event->type() == QEvent::Resize && isVisible()) {
      cover();
      if (!_dialogs.empty() && _dialogs.back()) centre(top());
      // The window's own resize handler may raise its children after this; come back on top once it has.
      QMetaObject::invokeMethod(this, [this] { raise(); }, Qt::QueuedConnection);
    }
    if (watched != _window && (event->type() == QEvent::Resize || event->type() == QEvent::Show) &&
        !_dialogs.empty() && _dialogs.back().data() == watched) {
      centre(top());
    }
    return false;
  }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 150));
  }

 private:
  void prune() {
    std::erase_if(_dialogs, [](const QPointer<QObject>& d) { return d.isNull(); });
  }

  void remove(const QObject* dialog) {
    // `destroyed` arrives after the pointer has gone null; compare addresses, never dereference.
    const auto before = _dialogs.size();
    std::erase_if(_dialogs, [dialog](const QPointer<QObject>& d) { return d.isNull() || d.data() == dialog; });
    if (_dialogs.size() == before) return;
    if (_dialogs.empty()) {
      hide();
      return;
    }
    QDialog* below = top();
    centre(below);
    below->show();
    below->raise();
    below->activateWindow();
  }

  void cover() {
    setGeometry(_window->rect());
    show();
    raise();
  }

  // Places the dialog at the middle of the window; one larger than the window keeps its top left corner over it.
  void centre(QDialog* dialog) {
    dialog->ensurePolished();
    if (!dialog->testAttribute(Qt::WA_Resized)) dialog->adjustSize();
    const QSize size = dialog->size().expandedTo(dialog->minimumSizeHint());
    const QRect area(_window->mapToGlobal(QPoint(0, 0)), _window->size());
    QPoint topLeft = area.center() - QPoint(size.width() / 2, size.height() / 2);
    topLeft.setX(std::max(topLeft.x(), area.left()));
    topLeft.setY(std::max(topLeft.y(), area.top()));
    dialog->move(topLeft);
  }

  // The newest open dialog; only called while it is alive (the list drops a dialog as it goes).
  QDialog* top() const { return static_cast<QDialog*>(_dialogs.back().data()); }

  QWidget* _window;
  // Held as objects, not dialogs: `destroyed` comes from the widget's own
  // destructor, when the dialog is no longer a QDialog, and reading it back as
  // one (as a QPointer<QDialog> does even to compare) is undefined.
  std::vector<QPointer<QObject>> _dialogs;
};

// The widget the scrim covers: the outermost ancestor, so that a dialog opened
// from another dialog (itself a window) dims the same page as the first.
QWidget* hostWindow(QWidget* widget) {
  QWidget* w = widget;
  while (w != nullptr && w->parentWidget() != nullptr) w = w->parentWidget();
  return w;
}

Scrim* scrimFor(QWidget* window, bool create) {
  if (window == nullptr) return nullptr;
  if (auto* s = window->findChild<Scrim*>(kScrimName, Qt::FindDirectChildrenOnly)) return s;
  return create ? new Scrim(window) : nullptr;
}

}  // namespace

void open(QDialog* dialog) {
  if (dialog == nullptr) return;
  QWidget* window = hostWindow(dialog->parentWidget());
  if (Scrim* scrim = scrimFor(window, true)) scrim->push(dialog);
  dialog->open();
}

int exec(QDialog* dialog) {
  // A wait of its own rather than `QDialog::exec`: hiding a dialog in `exec`
  // (as the host does while a newer one is open) would end its wait early.
  QPointer<QDialog> guard(dialog);
  QEventLoop loop;
  QObject::connect(dialog, &QDialog::finished, &loop, &QEventLoop::quit);
  QObject::connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
  open(dialog);
  if (guard && guard->isVisible()) loop.exec(QEventLoop::DialogExec);
  return guard ? guard->result() : QDialog::Rejected;
}

QWidget* scrimOver(QWidget* widget) {
  QWidget* scrim = scrimFor(hostWindow(widget), false);
  return scrim != nullptr && scrim->isVisible() ? scrim : nullptr;
}

}  // namespace quill::client::modal
