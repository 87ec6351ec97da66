#include "components/game/world/top_overlay_view.h"

#include "client/l10n/l10n.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "components/game/hud/game_ui_text.h"
#include "components/game/overlays/kept_look_button.h"
#include "components/game/overlays/warp_points_panel.h"

namespace quill::client {

namespace {

// A full-screen panel dims the world under it and takes every click.
class PanelBackdrop final : public QWidget {
 public:
  PanelBackdrop(bool dim, QWidget* parent) : QWidget(parent), _dim(dim) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!_dim) return;
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 150));
  }

 private:
  bool _dim;
};

QString objectNameOf(const char* title) {
  QString name = QString::fromLatin1(title).toLower();
  name.replace(QLatin1Char(' '), QLatin1Char('-'));
  return QStringLiteral("panel-card-") + name;
}

}  // namespace

std::optional<TopPanel> shownTopPanel(const TopOverlayStateManager& manager) {
  for (TopPanel panel : kTopPanelShowOrder) {
    if (manager.isOpen(panel)) return panel;
  }
  return std::nullopt;
}

QWidget* keyboardHolder(const QWidget* inWindow) {
  if (QWidget* focused = QApplication::focusWidget()) return focused;
  return inWindow != nullptr ? inWindow->window()->focusWidget() : nullptr;
}

TopOverlayView::TopOverlayView(TopOverlayPorts ports, QWidget* host)
    : QObject(host), _host(host), _manager(std::make_unique<TopOverlayStateManager>(std::move(ports))) {
  _listener = _manager->addListener([this] { refresh(); });
  _keys.worldMapOpen = [this] { return _worldMapOpen; };
  _keys.openWorldMap = [this] { openWorldMap(); };
  _keys.closeWorldMap = [this] { closeWorldMap(); };
  qApp->installEventFilter(this);
}

TopOverlayView::~TopOverlayView() {
  qApp->removeEventFilter(this);
  _manager->removeListener(_listener);
  // The panel screens it made live in the host but hold this view's
  // manager, which goes with it: they go first, those closed but not yet
  // deleted too.
  for (const QPointer<QWidget>& screen : _madeScreens) delete screen.data();
}

void TopOverlayView::setPanelScreen(TopPanel panel, PanelScreenFactory factory) {
  _screens[TopOverlayStateManager::index(panel)] = std::move(factory);
}

void TopOverlayView::setPanelDrawnByWorld(TopPanel panel, std::function<bool()> drawnByWorld) {
  _drawnByWorld[TopOverlayStateManager::index(panel)] = std::move(drawnByWorld);
}

void TopOverlayView::openWorldMap() {
  if (_worldMapOpen) return;
  _worldMapOpen = true;
  refresh();
}

void TopOverlayView::closeWorldMap() {
  if (!_worldMapOpen) return;
  _worldMapOpen = false;
  refresh();
  _manager->restoreGameFocus();
}

QWidget* TopOverlayView::makeCard(const char* title, std::function<void()> close, bool dim) {
  auto* backdrop = new PanelBackdrop(dim, _host);
  backdrop->setObjectName(objectNameOf(title));
  auto* card = new QWidget(backdrop);
  card->setObjectName(QStringLiteral("panel-card"));
  card->setAttribute(Qt::WA_StyledBackground);
  card->setStyleSheet(
      QStringLiteral("QWidget#panel-card { background: rgba(20,16,12,240); border: 2px solid #D4A84B;"
                     " border-radius: 10px; }"));
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(24, 18, 24, 18);
  layout->setSpacing(12);
  auto* heading = new GameUiText(QString::fromUtf8(title), true, card);
  heading->setObjectName(QStringLiteral("panel-card-title"));
  heading->setAlignment(Qt::AlignCenter);
  heading->setStyleSheet(
      QStringLiteral("color: #D4A84B; font-size: 22px; font-weight: bold; background: transparent;"));
  auto* text = new GameUiText(QStringLiteral("This panel is not ready yet."), true, card);
  text->setObjectName(QStringLiteral("panel-card-text"));
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  text->setStyleSheet(QStringLiteral("color: #EDE3D0; font-size: 15px; background: transparent;"));
  auto* button = new KeptLookButton(L10n::render(QStringLiteral("Close")), card);
  button->setObjectName(QStringLiteral("panel-card-close"));
  button->setStyleSheet(QStringLiteral("font-size: 15px; padding: 6px 22px;"));
  // Clicked, never focused: the keys stay the game's.
  button->setFocusPolicy(Qt::NoFocus);
  QObject::connect(button, &QPushButton::clicked, backdrop, [close = std::move(close)] { close(); });
  layout->addWidget(heading);
  layout->addWidget(text);
  layout->addWidget(button, 0, Qt::AlignCenter);
  return backdrop;
}

QWidget* TopOverlayView::makePanel(TopPanel panel) {
  if (const auto& factory = _screens[TopOverlayStateManager::index(panel)]) {
    if (QWidget* screen = factory(_host, *_manager)) {
      std::erase_if(_madeScreens, [](const QPointer<QWidget>& w) { return w.isNull(); });
      _madeScreens.emplace_back(screen);
      return screen;
    }
  }
  return makeCard(
      topPanelTitle(panel), [this, panel] { _manager->close(panel); }, panel != TopPanel::warpPoints);
}

void TopOverlayView::refresh() {
  std::optional<TopPanel> wanted = shownTopPanel(*_manager);
  if (wanted) {
    const auto& drawnByWorld = _drawnByWorld[TopOverlayStateManager::index(*wanted)];
    if (drawnByWorld && drawnByWorld()) wanted.reset();
  }
  if (wanted != _shownKind || (wanted && !_shown)) {
    if (_shown) _shown->deleteLater();
    _shown = wanted ? makePanel(*wanted) : nullptr;
    _shownKind = wanted;
  }
  // A trade the world's own window draws needs no card here.
  const auto& tradeDrawn = _drawnByWorld[TopOverlayStateManager::index(TopPanel::playerTrade)];
  const bool trade = _manager->isOpen(TopPanel::playerTrade) && !(tradeDrawn && tradeDrawn());
  if (trade != static_cast<bool>(_trade)) {
    if (_trade) _trade->deleteLater();
    _trade = trade ? makePanel(TopPanel::playerTrade) : nullptr;
  }
  // The warp list belongs to the HUD: hidden, still open, under any panel.
  const bool warp = _manager->isOpen(TopPanel::warpPoints);
  if (warp != static_cast<bool>(_warpPoints)) {
    if (_warpPoints) _warpPoints->deleteLater();
    _warpPoints = warp ? makePanel(TopPanel::warpPoints) : nullptr;
  }
  if (_worldMapOpen != static_cast<bool>(_worldMap)) {
    if (_worldMap) _worldMap->deleteLater();
    _worldMap = nullptr;
    if (_worldMapOpen) {
      // The game view opens its own map; this card stands in for it where
      // the layer runs alone.
      _worldMap = makeCard(
          "World map", [this] { closeWorldMap(); }, true);
    }
  }
  layoutCards();
}

void TopOverlayView::layoutCards() {
  const QRect area = _host->rect();
  const auto place = [&](QWidget* backdrop, bool fill) {
    if (backdrop == nullptr) return;
    auto* card = backdrop->findChild<QWidget*>(QStringLiteral("panel-card"), Qt::FindDirectChildrenOnly);
    if (card != nullptr) {
      card->setFixedWidth(std::clamp(area.width() - 40, 160, 420));
      card->adjustSize();
    }
    if (auto* warp = dynamic_cast<WarpPointsPanel*>(backdrop)) {
      // The list veils the whole screen and stands beside the HUD's button.
      warp->setGeometry(area);
      warp->place();
    } else if (fill || card == nullptr) {
      backdrop->setGeometry(area);
      if (card != nullptr) {
        card->move((area.width() - card->width()) / 2, std::max(0, (area.height() - card->height()) / 3));
      }
    } else {
      // A stand-in card for the list: in the middle, over the world.
      backdrop->setGeometry((area.width() - card->width()) / 2, area.height() / 6, card->width(), card->height());
      card->move(0, 0);
    }
    backdrop->raise();
    if (!backdrop->isVisible() && backdrop != _warpPoints) backdrop->show();
  };
  place(_warpPoints, false);
  if (_warpPoints) _warpPoints->setVisible(!_shownKind && !_trade);
  place(_shown, true);
  place(_trade, true);
  place(_worldMap, true);
}

HudKey TopOverlayView::hudKeyOf(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Escape:
      return HudKey::escape;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return HudKey::enter;
    case Qt::Key_Space:
      return HudKey::space;
    case Qt::Key_I:
      return HudKey::i;
    case Qt::Key_P:
      return HudKey::p;
    case Qt::Key_C:
      return HudKey::c;
    case Qt::Key_O:
      return HudKey::o;
    case Qt::Key_J:
      return HudKey::j;
    case Qt::Key_K:
      return HudKey::k;
    case Qt::Key_T:
      return HudKey::t;
    case Qt::Key_M:
      return HudKey::m;
    default:
      return HudKey::other;
  }
}

bool TopOverlayView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->isAutoRepeat()) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr || !_host->isVisible() || widget->window() != _host->window()) return false;
  // A dialog over the game (the loot filter) owns its keys.
  if (QApplication::activeModalWidget() != nullptr) return false;
  // A key the focused widget passed on travels up to its parents; it was
  // judged once, where it was first delivered.
  // A window left without its activation still gets the keys, at its own
  // focus widget: they are the game's all the same.
  QWidget* first = keyboardHolder(_host) != nullptr ? keyboardHolder(_host) : _host->window();
  if (widget != first) return false;
  // A dialog drawn inside the view is no modal window, yet it owns its keys
  // all the same: Escape closes it, and opens nothing behind it.
  for (QWidget* w = first; w != nullptr; w = w->parentWidget()) {
    if (qobject_cast<QDialog*>(w) != nullptr && w->isVisible()) return false;
  }
  const HudKey hud = hudKeyOf(key->key());
  if (hud == HudKey::other) return false;
  if (_keyOverride) {
    if (const std::optional<bool> taken = _keyOverride(hud)) return *taken;
  }
  return handleTopOverlayKey(*_manager, _keys, hud);
}

}  // namespace quill::client
