#include "engine/qt/game_widget.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "engine/qt/qpainter_canvas.h"
#include "engine/qt/qt_engine_services.h"

namespace quill::engine {

namespace {

// The pointer id of the mouse; touch points keep their own ids above it.
constexpr int kMousePointer = 1;
constexpr int kTouchPointerBase = 1000;

constexpr std::array<std::pair<int, LogicalKey>, 33> kSpecialKeys{{
    {Qt::Key_Left, LogicalKey::arrowLeft},
    {Qt::Key_Right, LogicalKey::arrowRight},
    {Qt::Key_Up, LogicalKey::arrowUp},
    {Qt::Key_Down, LogicalKey::arrowDown},
    {Qt::Key_Return, LogicalKey::enter},
    {Qt::Key_Enter, LogicalKey::enter},
    {Qt::Key_Escape, LogicalKey::escape},
    {Qt::Key_Tab, LogicalKey::tab},
    {Qt::Key_Backspace, LogicalKey::backspace},
    {Qt::Key_Delete, LogicalKey::deleteKey},
    {Qt::Key_Home, LogicalKey::home},
    {Qt::Key_End, LogicalKey::end},
    {Qt::Key_PageUp, LogicalKey::pageUp},
    {Qt::Key_PageDown, LogicalKey::pageDown},
    {Qt::Key_Shift, LogicalKey::shiftLeft},
    {Qt::Key_Control, LogicalKey::controlLeft},
    {Qt::Key_Alt, LogicalKey::altLeft},
    {Qt::Key_Meta, LogicalKey::metaLeft},
    {Qt::Key_Space, LogicalKey::space},
    {Qt::Key_F1, LogicalKey::f1},
    {Qt::Key_F2, LogicalKey::f2},
    {Qt::Key_F3, LogicalKey::f3},
    {Qt::Key_F4, LogicalKey::f4},
    {Qt::Key_F5, LogicalKey::f5},
    {Qt::Key_F6, LogicalKey::f6},
    {Qt::Key_F7, LogicalKey::f7},
    {Qt::Key_F8, LogicalKey::f8},
    {Qt::Key_F9, LogicalKey::f9},
    {Qt::Key_F10, LogicalKey::f10},
    {Qt::Key_F11, LogicalKey::f11},
    {Qt::Key_F12, LogicalKey::f12},
    {Qt::Key_AltGr, LogicalKey::altRight},
    {Qt::Key_Backtab, LogicalKey::tab},
}};

// The symbols Shift types on the keys of the number row and the punctuation
// keys of a US keyboard, with the plain character of each key.
constexpr std::array<std::pair<int, char>, 21> kShiftedSymbols{{
    {Qt::Key_Exclam, '1'},      {Qt::Key_At, '2'},          {Qt::Key_NumberSign, '3'},  {Qt::Key_Dollar, '4'},
    {Qt::Key_Percent, '5'},     {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'},   {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'},   {Qt::Key_ParenRight, '0'},  {Qt::Key_Underscore, '-'},  {Qt::Key_Plus, '='},
    {Qt::Key_BraceLeft, '['},   {Qt::Key_BraceRight, ']'},  {Qt::Key_Bar, '\\'},       {Qt::Key_Colon, ';'},
    {Qt::Key_QuoteDbl, '\''},   {Qt::Key_Less, ','},        {Qt::Key_Greater, '.'},     {Qt::Key_Question, '/'},
    {Qt::Key_AsciiTilde, '`'},
}};

AppLifecycleState fromQt(Qt::ApplicationState state) {
  switch (state) {
    case Qt::ApplicationActive:
      return AppLifecycleState::resumed;
    case Qt::ApplicationInactive:
      return AppLifecycleState::inactive;
    case Qt::ApplicationHidden:
      return AppLifecycleState::hidden;
    case Qt::ApplicationSuspended:
      return AppLifecycleState::paused;
  }
  return AppLifecycleState::resumed;
}

int buttonsOf(Qt::MouseButtons buttons) {
  int out = 0;
  if (buttons & Qt::LeftButton) out |= kPrimaryButton;
  if (buttons & Qt::RightButton) out |= kSecondaryButton;
  if (buttons & Qt::MiddleButton) out |= kMiddleButton;
  return out;
}

PointerDeviceKind kindOf(const QInputDevice* device) {
  if (device == nullptr) return PointerDeviceKind::unknown;
  switch (device->type()) {
    case QInputDevice::DeviceType::Mouse:
      return PointerDeviceKind::mouse;
    case QInputDevice::DeviceType::TouchScreen:
      return PointerDeviceKind::touch;
    case QInputDevice::DeviceType::TouchPad:
      return PointerDeviceKind::trackpad;
    case QInputDevice::DeviceType::Stylus:
    case QInputDevice::DeviceType::Airbrush:
      return PointerDeviceKind::stylus;
    default:
      return PointerDeviceKind::unknown;
  }
}

}  // namespace

LogicalKey logicalKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers) {
  if (modifiers.testFlag(Qt::ShiftModifier)) {
    // Qt names a shifted key by the symbol it types; the game knows the key
    // by its plain character, so Shift+1 is still the first hotbar key.
    for (const auto& [shifted, plain] : kShiftedSymbols) {
      if (shifted == qtKey) return static_cast<LogicalKey>(static_cast<std::uint32_t>(plain));
    }
  }
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
    return static_cast<LogicalKey>(static_cast<std::uint32_t>('a' + (qtKey - Qt::Key_A)));
  }
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
    return static_cast<LogicalKey>(static_cast<std::uint32_t>('0' + (qtKey - Qt::Key_0)));
  }
  for (const auto& [code, key] : kSpecialKeys) {
    if (code == qtKey) return key;
  }
  if (qtKey > 0 && qtKey < 0x110000 && qtKey != Qt::Key_unknown) {
    return static_cast<LogicalKey>(QChar::toLower(static_cast<char32_t>(qtKey)));
  }
  return LogicalKey::none;
}

GameWidget::GameWidget(std::shared_ptr<QuarryGame> game, QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_AcceptTouchEvents);
  _clock.start();
  _gestureTimer.setSingleShot(true);
  connect(&_gestureTimer, &QTimer::timeout, this, [this] {
    _host->advanceTime(now());
    scheduleLongTap();
  });
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { _host->lifecycleStateChanged(fromQt(state)); });
  }
  _host = std::make_unique<GameHost>(static_cast<GameHostPlatform&>(*this), std::move(game));
}

GameWidget::~GameWidget() {
  _gestureTimer.stop();
  _host.reset();
}

void GameWidget::setGame(std::shared_ptr<QuarryGame> game) {
  _host->setGame(std::move(game));
  if (width() > 0 || height() > 0) _host->layout(Vector2(width(), height()));
}

Vector2 GameWidget::globalToLocal(Vector2 global) const {
  const QPointF local = mapFromGlobal(QPointF(global.x, global.y));
  return {local.x(), local.y()};
}

std::unique_ptr<FrameTicker> GameWidget::createTicker() {
  return std::make_unique<QtFrameTicker>();
}

void GameWidget::scheduleMicrotask(std::function<void()> task) {
  QTimer::singleShot(0, this, std::move(task));
}

void GameWidget::resetPaintStats() {
  _paintStats = {};
  _lastPaintNs = -1;
}

void GameWidget::paintEvent(QPaintEvent*) {
  const std::int64_t start = _clock.nsecsElapsed();
  if (_lastPaintNs >= 0) {
    _paintStats.longestGapMs = std::max(_paintStats.longestGapMs, static_cast<double>(start - _lastPaintNs) / 1e6);
  }
  _lastPaintNs = start;
  ++_paintStats.frames;
  struct Timed {
    GameWidget& w;
    std::int64_t start;
    ~Timed() {
      w._paintStats.longestPaintMs =
          std::max(w._paintStats.longestPaintMs, static_cast<double>(w._clock.nsecsElapsed() - start) / 1e6);
    }
  } timed{*this, start};
  QPainter painter(this);
  if (_host->content() == GameHost::Content::failed) {
    painter.fillRect(rect(), Qt::black);
    QString message = QStringLiteral("The game failed to load.");
    try {
      if (_host->loadError()) std::rethrow_exception(_host->loadError());
    } catch (const std::exception& e) {
      message += QStringLiteral("\n") + QString::fromUtf8(e.what());
    } catch (...) {
    }
    painter.setPen(Qt::white);
    painter.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, message);
    return;
  }
  QPainterCanvas canvas(painter);
  // Black where the game draws nothing; a game whose picture covers the
  // whole widget costs no fill under it.
  canvas.fillBeforeFirstDrawing(Qt::black);
  _host->paint(canvas);
}

void GameWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _host->layout(Vector2(width(), height()));
}

void GameWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  _host->layout(Vector2(width(), height()));
}

bool GameWidget::hasPrimaryFocus() const {
  if (hasFocus()) return true;
  // A text field or a button the window's focus moved to keeps the keys.
  return QApplication::focusWidget() == nullptr && window()->focusWidget() == this;
}

void GameWidget::handleKey(QKeyEvent* event, bool down) {
  if (!down && event->isAutoRepeat()) {
    event->accept();
    return;
  }
  LogicalKey key = logicalKeyFromQt(event->key(), event->modifiers());
  // A key keeps the name it went down with until it comes up: one pressed
  // plain and let go under Shift or AltGr is reported by the symbol it would
  // type then, and its release must still reach what the press started.
  if (const quint32 scanCode = event->nativeScanCode(); scanCode != 0) {
    if (down) {
      const auto [it, fresh] = _keysByScanCode.try_emplace(scanCode, key);
      if (event->isAutoRepeat()) {
        key = it->second;
      } else if (!fresh) {
        it->second = key;
      }
    } else if (const auto it = _keysByScanCode.find(scanCode); it != _keysByScanCode.end()) {
      key = it->second;
      _keysByScanCode.erase(it);
    }
  }
  KeyEvent e;
  e.logicalKey = key;
  e.character = event->text().toStdString();
  if (down) {
    e.type = event->isAutoRepeat() ? KeyEventType::repeat : KeyEventType::down;
    if (key != LogicalKey::none) _keysPressed.insert(key);
  } else {
    e.type = KeyEventType::up;
    _keysPressed.erase(key);
  }
  if (_host->handleKeyEvent(e, _keysPressed) == KeyEventResult::handled) {
    event->accept();
  } else {
    event->ignore();
  }
}

void GameWidget::keyPressEvent(QKeyEvent* event) {
  handleKey(event, true);
}
void GameWidget::keyReleaseEvent(QKeyEvent* event) {
  handleKey(event, false);
}

void GameWidget::focusOutEvent(QFocusEvent* event) {
  // Releases that happen while another element has focus never reach the
  // game; forgetting the held keys, and letting the game hear them come up,
  // keeps them from sticking.
  const KeySet held = std::exchange(_keysPressed, {});
  _keysByScanCode.clear();
  _host->releaseKeys(held);
  QWidget::focusOutEvent(event);
}

bool GameWidget::focusNextPrevChild(bool) {
  // Moving the focus on Tab handed the keyboard to a button over the game:
  // Tab never reached the game, and Escape and the arrows went to the button.
  return false;
}

void GameWidget::mousePressEvent(QMouseEvent* event) {
  if (event->source() != Qt::MouseEventNotSynthesized) return;
  const QPointF g = event->globalPosition();
  const PointerEventData data{kMousePointer, Vector2(g.x(), g.y()), kindOf(event->device()),
                              buttonsOf(event->buttons()), now()};
  // The mouse is one pointer: it goes down with its first button, and a
  // button pressed while another is held only changes what it holds.
  if (event->buttons() != event->button()) {
    _host->pointerMove(data);
    return;
  }
  _host->pointerDown(data);
  scheduleLongTap();
}

void GameWidget::mouseMoveEvent(QMouseEvent* event) {
  if (event->source() != Qt::MouseEventNotSynthesized) return;
  const QPointF g = event->globalPosition();
  _host->pointerMove(
      {kMousePointer, Vector2(g.x(), g.y()), kindOf(event->device()), buttonsOf(event->buttons()), now()});
}

void GameWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->source() != Qt::MouseEventNotSynthesized) return;
  const QPointF g = event->globalPosition();
  const PointerEventData data{kMousePointer, Vector2(g.x(), g.y()), kindOf(event->device()),
                              buttonsOf(event->buttons()), now()};
  // Letting go of a right click while the left button is held neither taps
  // nor drops what the left button holds: the pointer is up only when the
  // last button is.
  if (event->buttons() != Qt::NoButton) {
    _host->pointerMove(data);
    return;
  }
  _host->pointerUp(data);
  scheduleLongTap();
}

void GameWidget::touch(QTouchEvent* event) {
  const PointerDeviceKind kind = kindOf(event->device());
  for (const QEventPoint& point : event->points()) {
    const int id = kTouchPointerBase + point.id();
    const QPointF g = point.globalPosition();
    const PointerEventData data{id, Vector2(g.x(), g.y()), kind, kPrimaryButton, now()};
    switch (point.state()) {
      case QEventPoint::State::Pressed:
        _activeTouches.insert(id);
        _host->pointerDown(data);
        break;
      case QEventPoint::State::Updated:
        _host->pointerMove(data);
        break;
      case QEventPoint::State::Released:
        _activeTouches.erase(id);
        _host->pointerUp(data);
        break;
      default:
        break;
    }
  }
  scheduleLongTap();
}

bool GameWidget::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
      touch(static_cast<QTouchEvent*>(event));
      event->accept();
      return true;
    case QEvent::TouchCancel: {
      const auto touches = _activeTouches;
      _activeTouches.clear();
      for (const int id : touches) _host->pointerCancel(id);
      event->accept();
      return true;
    }
    default:
      return QWidget::event(event);
  }
}

void GameWidget::scheduleLongTap() {
  const auto deadline = _host->nextDeadline();
  if (!deadline) {
    _gestureTimer.stop();
    return;
  }
  const double wait = std::max(0.0, *deadline - now());
  _gestureTimer.start(static_cast<int>(std::ceil(wait * 1000.0)));
}

}  // namespace quill::engine
