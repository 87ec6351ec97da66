#include "components/game/party/night_reign_widgets.h"

#include <QTimer>

#include "client/l10n/l10n.h"
#include "client/settings/global_event_mutes.h"
#include "components/game/party/arena_state.h"
#include "components/game/party/night_reign_state.h"

namespace quill::client {

NightReignHudButton::NightReignHudButton(NightReignState& state, std::function<GlobalEventMutes*()> mutes,
                                         std::function<void(std::string_view)> playSound, QWidget* parent)
    : QPushButton(parent), _state(&state), _mutes(std::move(mutes)), _playSound(std::move(playSound)) {
  setObjectName(QStringLiteral("night-reign-hud-button"));
  // Clicked, never focused: a focused button would take the game's keys.
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  connect(this, &QPushButton::clicked, this, [this] {
    _state->openPopup();
    if (_playSound) _playSound("ui/click");
  });
  _listening = Subscription(state, [this] { refresh(); });
  _refreshTimer = new QTimer(this);
  _refreshTimer->setInterval(1000);
  connect(_refreshTimer, &QTimer::timeout, this, [this] {
    if (_state->isOpen() || _state->run()) refresh();
  });
  _refreshTimer->start();
  refresh();
}

void NightReignHudButton::refresh() {
  const std::optional<std::string> label = nightReignHudLabel(*_state);
  if (!label || nightReignHiddenOnHud(*_state, _mutes ? _mutes() : nullptr)) {
    hide();
    return;
  }
  // The moon, and a gold check for an enlisted player.
  QString text = QStringLiteral("\u263E ") + L10n::render(QString::fromStdString(*label));
  if (_state->enlistedTier() >= 0) text += QStringLiteral(" \u2714");
  const bool locked = _state->phase() == sim::NightReignPhase::locked;
  const QString border = locked ? QStringLiteral("#e5483b") : QStringLiteral("#9b6bff");
  const QString look = QStringLiteral(
                           "QPushButton { font-size: 12px; font-weight: 600; color: #f1e9ff; padding: 1px 8px;"
                           " background: rgba(28, 16, 48, 210); border: 1px solid %1; border-radius: 9px; }")
                           .arg(border);
  if (styleSheet() != look) setStyleSheet(look);
  if (this->text() != text) {
    setText(text);
    adjustSize();
  }
  // A HUD chip keeps its place among its siblings: raising it at every
  // refresh drew it over the panels open above the HUD (the Auction House).
  show();
}

NightReignCountdownOverlay::NightReignCountdownOverlay(NightReignState& state, std::function<GlobalEventMutes*()> mutes,
                                                       QWidget* parent)
    : QLabel(parent), _state(&state), _mutes(std::move(mutes)) {
  setObjectName(QStringLiteral("night-reign-countdown"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAlignment(Qt::AlignCenter);
  setTextFormat(Qt::RichText);
  _listening = Subscription(state, [this] { sync(); });
  hide();
  sync();
}

void NightReignCountdownOverlay::sync() {
  const std::optional<int> mark = nightReignCountdownShown(*_state, _mutes ? _mutes() : nullptr);
  if (mark != _shownMark) {
    _shownMark = mark;
    if (!mark) {
      hide();
    } else {
      const QString colour = *mark > 5 ? QStringLiteral("#b48cff") : QStringLiteral("#ff4a4a");
      // Both texts are ours; the number is drawn big, the words under it.
      setText(QStringLiteral("<div style='font-size:96pt; font-weight:800; color:%1;'>%2</div>"
                             "<div style='font-size:22pt; font-weight:bold; color:#f1e9ff;'>%3</div>")
                  .arg(colour)
                  .arg(*mark)
                  .arg(L10n::render(QStringLiteral("Night Reign begins soon")).toHtmlEscaped()));
      adjustSize();
      if (parentWidget() != nullptr) {
        move((parentWidget()->width() - width()) / 2, (parentWidget()->height() - height()) / 2);
      }
      show();
      raise();
    }
  }
  if (_state->isOpen()) {
    if (_syncTimer == nullptr) {
      _syncTimer = new QTimer(this);
      _syncTimer->setInterval(200);
      connect(_syncTimer, &QTimer::timeout, this, [this] { sync(); });
      _syncTimer->start();
    }
  } else if (_syncTimer != nullptr) {
    _syncTimer->stop();
    _syncTimer->deleteLater();
    _syncTimer = nullptr;
  }
}

ArenaTimerHud::ArenaTimerHud(ArenaTimerState& state, QWidget* parent) : QLabel(parent), _state(&state) {
  setObjectName(QStringLiteral("arena-timer-hud"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAlignment(Qt::AlignCenter);
  _listening = Subscription(state, [this] { refresh(); });
  hide();
  refresh();
}

void ArenaTimerHud::refresh() {
  const std::optional<double>& left = _state->remainingSeconds();
  if (!left) {
    hide();
    return;
  }
  const QString colour = arenaTimerUrgent(*left) ? QStringLiteral("#ff4a4a") : QStringLiteral("#ffcf5a");
  setStyleSheet(QStringLiteral("QLabel { font-size: 16px; font-weight: bold; color: %1; padding: 2px 10px;"
                               " background: rgba(20, 14, 8, 215); border: 1px solid #a0703a; border-radius: 6px; }")
                    .arg(colour));
  setText(L10n::render(QString::fromStdString(arenaTimerText(*left))));
  adjustSize();
  if (parentWidget() != nullptr) move((parentWidget()->width() - width()) / 2, y());
  show();
  raise();
}

}  // namespace quill::client
