#include "components/game/hud/death_overlay.h"

#include "client/core/game_sfx.h"
#include "client/l10n/l10n.h"

#include <QLabel>

#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include "components/game/hud/game_ui_text.h"

namespace quill::client {

DeathOverlay::DeathOverlay(std::function<void()> startOver, QWidget* parent)
    : QWidget(parent), _startOver(std::move(startOver)) {
  setObjectName(QStringLiteral("death-overlay"));
  auto* column = new QVBoxLayout(this);
  column->setAlignment(Qt::AlignCenter);
  _title = new GameUiText(QStringLiteral("You are dead."), true, this);
  _title->setObjectName(QStringLiteral("death-overlay-title"));
  _title->setTextFormat(Qt::PlainText);
  _title->setAlignment(Qt::AlignCenter);
  _title->setStyleSheet(QStringLiteral("color: #F0D8C8; font-size: 34px; font-weight: bold; background: transparent;"));
  _button = new QPushButton(L10n::render(QStringLiteral("Start over")), this);
  _button->setObjectName(QStringLiteral("death-overlay-start-over"));
  // Clicked, never focused: a focused button kept the keys once the overlay
  // hid, and Enter already rises from the game's own keys.
  _button->setFocusPolicy(Qt::NoFocus);
  _button->setStyleSheet(
      QStringLiteral("QPushButton { color: #EDE3D0; background: #3A2418; border: 2px solid #D4A84B;"
                     " border-radius: 8px; padding: 8px 22px; font-size: 18px; }"));
  column->addWidget(_title, 0, Qt::AlignHCenter);
  column->addSpacing(18);
  column->addWidget(_button, 0, Qt::AlignHCenter);
  connect(_button, &QPushButton::clicked, this, [this] {
    if (!_startOver) return;
    // A respawn that fails keeps the screen; the player can press again.
    // The press clicks as every HUD control does, unless the respawn
    // sounded of its own.
    try {
      GameSfx::withClick(_startOver)();
    } catch (const std::exception&) {
    }
  });
  hide();
}

void DeathOverlay::follow(const PlayerDeathState& state, bool travelling) {
  const bool wanted = state.dead() && !travelling;
  if (wanted == isVisible()) return;
  if (wanted) {
    // Worded when shown, not when built: the language may have been chosen
    // after the overlay was made.
    _button->setText(L10n::render(QStringLiteral("Start over")));
    if (parentWidget() != nullptr) setGeometry(parentWidget()->rect());
    show();
    raise();
  } else {
    hide();
  }
}

void DeathOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 0, 0, 150));
  // The world's name plates and bars show through the dim; the words stand
  // on a plate of their own, so a monster's name over the hero never cuts
  // through them.
  if (_title == nullptr) return;
  const QRect plate = _title->geometry().adjusted(-kTitlePlateMargin, -kTitlePlateMargin / 2, kTitlePlateMargin,
                                                  kTitlePlateMargin / 2);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(12, 8, 6, 235));
  p.drawRoundedRect(plate, 10, 10);
}

}  // namespace quill::client
