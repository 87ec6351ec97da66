#include "components/game/world/friend_teleport_prompt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "client/l10n/l10n.h"
#include "components/game/hud/friend_teleport_state.h"
#include "components/game/world/kept_look_button.h"
#include "sim/core/text.h"

namespace quill::client {

FriendTeleportPrompt::FriendTeleportPrompt(FriendTeleportState& state, std::function<void(bool accept)> answer,
                                           QWidget* parent)
    : QWidget(parent), _state(state), _answer(std::move(answer)) {
  setObjectName(QStringLiteral("game-friend-teleport"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(
      QStringLiteral("QWidget#game-friend-teleport { background: rgba(20,16,12,235); border: 2px solid #D4A84B;"
                     " border-radius: 10px; }"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(18, 12, 18, 12);
  layout->setSpacing(8);
  _title = new QLabel(L10n::render(QStringLiteral("Teleport request")), this);
  _title->setAlignment(Qt::AlignCenter);
  _title->setStyleSheet(QStringLiteral("color: #D4A84B; font-size: 18px; font-weight: bold; background: transparent;"));
  layout->addWidget(_title);
  _text = new QLabel(this);
  _text->setObjectName(QStringLiteral("game-friend-teleport-text"));
  // The name comes from another player: never markup.
  _text->setTextFormat(Qt::PlainText);
  _text->setAlignment(Qt::AlignCenter);
  _text->setWordWrap(true);
  _text->setStyleSheet(QStringLiteral("color: #EDE3D0; font-size: 16px; background: transparent;"));
  layout->addWidget(_text);
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(12);
  _accept = new KeptLookButton(L10n::render(QStringLiteral("Accept")), this);
  _accept->setObjectName(QStringLiteral("game-friend-teleport-accept"));
  _decline = new KeptLookButton(L10n::render(QStringLiteral("Decline")), this);
  _decline->setObjectName(QStringLiteral("game-friend-teleport-decline"));
  for (KeptLookButton* b : {_accept, _decline}) {
    b->setStyleSheet(QStringLiteral("font-size: 15px; padding: 5px 18px;"));
    // Clicked, never focused: a focused button takes the game's keys.
    b->setFocusPolicy(Qt::NoFocus);
  }
  buttons->addStretch(1);
  buttons->addWidget(_accept);
  buttons->addWidget(_decline);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  connect(_accept, &QPushButton::clicked, this, [this] {
    if (_answer) _answer(true);
    refresh();
  });
  connect(_decline, &QPushButton::clicked, this, [this] {
    if (_answer) _answer(false);
    refresh();
  });
  _watch.setInterval(250);
  connect(&_watch, &QTimer::timeout, this, [this] {
    if (_state.generation() != _drawn) refresh();
  });
  _watch.start();
  hide();
  refresh();
}

void FriendTeleportPrompt::refresh() {
  _drawn = _state.generation();
  const auto& pending = _state.pending();
  if (!pending) {
    hide();
    return;
  }
  // A name of spaces alone still asks someone.
  const std::string_view name = sim::trimAscii(pending->requesterName);
  const std::string who = name.empty() ? std::string("Your friend") : std::string(name);
  const QString line = L10n::render(msg(QStringLiteral("{name} wants to teleport to you. Let them come?"),
                                        {{QStringLiteral("name"), QString::fromStdString(who)}}));
  if (_text->text() != line) _text->setText(line);
  if (!isVisible()) {
    show();
    raise();
  }
  place();
}

void FriendTeleportPrompt::place() {
  const QWidget* p = parentWidget();
  if (p == nullptr) return;
  setFixedWidth(std::clamp(p->width() / 3, 280, 460));
  adjustSize();
  move((p->width() - width()) / 2, std::max(8, p->height() / 8));
}

}  // namespace quill::client
