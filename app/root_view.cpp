/*
 * Shows the application's pages as a stack in one window, with the page pushed last on top. A
 * filter on the whole application lets it notice presses and paints that go to its child widgets,
 * and it reports them through optional callbacks. The interface language is applied at
 * construction and again from the locale notifier's callback.
 */
#include "app/root_view.h"

#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>

#include "client/l10n/l10n.h"

namespace quill::client {

RootView::RootView(Notifier& localeNotifier, QWidget* parent)
    : QWidget(parent), _pages(new QStackedWidget(this)), _locale(localeNotifier, [this] { applyLocale(); }) {
  setObjectName(QStringLiteral("root-view"));
  setWindowTitle(QStringLiteral("Quillmoor"));
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_pages);
  qApp->installEventFilter(this);
  applyLocale();
}

RootView::~RootView() {
  qApp->removeEventFilter(this);
}

void RootView::push(QWidget* page) {
  _pages->addWidget(page);
  _pages->setCurrentWidget(page);
}

void RootView::pop() {
  // The bottom page is never removed.
  if (_pages->count() <= 1) return;
  QWidget* top = _pages->widget(_pages->count() - 1);
  _pages->removeWidget(top);
  // removeWidget does not delete the page. Deferred deletion lets a page pop itself from its own
  // handler.
  top->deleteLater();
  _pages->setCurrentIndex(_pages->count() - 1);
}

void RootView::applyLocale() {
  // The toolkit's own controls and formats follow the interface language.
  const QLocale locale(L10n::languageCode());
  QLocale::setDefault(locale);
  setLocale(locale);
  (void)_stockTexts.switchTo(L10n::languageCode());
}

void RootView::showWhenReady() {
  move(kInitialX, kInitialY);
  resize(kInitialWidth, kInitialHeight);
  ensurePolished();
  (void)grab();
  show();
}

bool RootView::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  // A press that a child ignores travels on to its parent, so one click can run onPointerDown more
  // than once.
  if ((type == QEvent::MouseButtonPress || type == QEvent::TouchBegin) && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    // Observed, never consumed: the page handles the press as well.
    if (onPointerDown) onPointerDown();
  }
  // The grab in showWhenReady paints while the window is hidden, so isVisible keeps it from
  // counting.
  if (type == QEvent::Paint && !_firstFrameSeen && isVisible() && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    _firstFrameSeen = true;
    // The filter runs before the widget paints, so the callback waits for the event loop.
    QTimer::singleShot(0, this, [this] {
      if (onFirstFrame) onFirstFrame();
    });
  }
  return QWidget::eventFilter(watched, event);
}

void RootView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ThemeChange || event->type() == QEvent::PaletteChange) {
    if (onSystemThemeChanged) onSystemThemeChanged();
  }
  QWidget::changeEvent(event);
}

}  // namespace quill::client
