#include "components/game/world/activity_summon_prompt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "client/l10n/l10n.h"
#include "components/game/hud/activity_summon_state.h"
#include "components/game/world/kept_look_button.h"

namespace quill::client {

ActivitySummonPrompt::ActivitySummonPrompt(ActivitySummonState& state, std::function<void(bool accept)> answer,
                                           QWidget* parent)
    : QWidget(parent), _state(state), _answer(std::move(answer)) {
  setObjectName(QStringLiteral("game-activity-summon"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(
      QStringLiteral("QWidget#game-activity-summon { background: rgba(20,16,12,235); border: 2px solid #D4A84B;"
                     " border-radius: 10px; }"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(18, 12, 18, 12);
  layout->setSpacing(8);
  _text = new QLabel(this);
  _text->setObjectName(QStringLiteral("game-activity-summon-text"));
  // Names come from other players: never markup.
  _text->setTextFormat(Qt::PlainText);
  _text->setAlignment(Qt::AlignCenter);
  _text->setWordWrap(true);
  _text->setStyleSheet(QStringLiteral("color: #EDE3D0; font-size: 16px; background: transparent;"));
  layout->addWidget(_text);
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(12);
  _join = new KeptLookButton(L10n::render(QStringLiteral("Join")), this);
  _join->setObjectName(QStringLiteral("game-activity-summon-join"));
  _decline = new KeptLookButton(L10n::render(QStringLiteral("Decline")), this);
  _decline->setObjectName(QStringLiteral("game-activity-summon-decline"));
  for (KeptLookButton* b : {_join, _decline}) {
    b->setStyleSheet(QStringLiteral("font-size: 15px; padding: 5px 18px;"));
    // Clicked, never focused: a focused button takes the game's keys.
    b->setFocusPolicy(Qt::NoFocus);
  }
  buttons->addStretch(1);
  buttons->addWidget(_join);
  buttons->addWidget(_decline);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  connect(_join, &QPushButton::clicked, this, [this] {
    if (_answer) _answer(true);
  });
  connect(_decline, &QPushButton::clicked, this, [this] {
    if (_answer) _answer(false);
  });
  // The seconds left count down while the card shows.
  _tick.setInterval(250);
  connect(&_tick, &QTimer::timeout, this, [this] { refresh(); });
  hide();
}

void ActivitySummonPrompt::refresh() {
  const auto& pending = _state.pending();
  if (!pending) {
    _tick.stop();
    hide();
    return;
  }
  QString line = L10n::render(
      QString::fromStdString(pending->fromName + " invites you to " + pending->activityTitle + "."));
  if (const std::optional<double> left = _state.secondsLeft()) {
    const auto seconds = static_cast<long long>(std::ceil(std::max(0.0, *left)));
    line += QStringLiteral("\n") +
            L10n::render(msg(QStringLiteral("{seconds} s left"), {{QStringLiteral("seconds"), QString::number(seconds)}}));
  }
  if (_text->text() != line) _text->setText(line);
  if (!_tick.isActive()) _tick.start();
  if (!isVisible()) {
    show();
    raise();
  }
  place();
}

void ActivitySummonPrompt::place() {
  const QWidget* p = parentWidget();
  if (p == nullptr) return;
  setFixedWidth(std::clamp(p->width() / 3, 280, 460));
  adjustSize();
  move((p->width() - width()) / 2, std::max(8, p->height() / 8));
}

}  // namespace quill::client
