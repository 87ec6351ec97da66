/*
 * Turns the pending request of the friend teleport state into the prompt's text, and its two
 * buttons into a yes or no for the answer callback. The buttons and the timer all lead to refresh,
 * which asks or dismisses by what the state holds at that moment.
 */
#include "components/game/world/friend_teleport_prompt.h"

#include "client/l10n/l10n.h"
#include "components/game/hud/friend_teleport_state.h"
#include "components/game/overlays/kept_look_button.h"
#include "sim/core/text.h"

namespace quill::client {

FriendTeleportPrompt::FriendTeleportPrompt(FriendTeleportState& state, std::function<void(bool accept)> answer,
                                           QWidget* parent)
    : TeleportPromptCard(QStringLiteral("game-friend-teleport"), parent), _state(state), _answer(std::move(answer)) {
  confirmButton()->setObjectName(QStringLiteral("game-friend-teleport-accept"));
  onConfirm = [this] {
    // The answer goes first, so the refresh after it reads the state as the callback left it.
    if (_answer) _answer(true);
    refresh();
  };
  onDecline = [this] {
    if (_answer) _answer(false);
    refresh();
  };
  _watch.setInterval(250);
  connect(&_watch, &QTimer::timeout, this, [this] {
    if (_state.generation() != _drawn) refresh();
  });
  _watch.start();
  refresh();
}

void FriendTeleportPrompt::refresh() {
  // Noted before the early return too, or an empty state would be dismissed again on each tick.
  _drawn = _state.generation();
  const auto& pending = _state.pending();
  if (!pending) {
    dismiss();
    return;
  }
  // A name of spaces alone still asks someone.
  const std::string_view name = sim::trimAscii(pending->requesterName);
  const std::string who = name.empty() ? std::string("Your friend") : std::string(name);
  ask({.title = L10n::render(QStringLiteral("Teleport request")),
       .message = L10n::render(msg(QStringLiteral("{name} wants to teleport to you. Let them come?"),
                                   {{QStringLiteral("name"), QString::fromStdString(who)}})),
       .note = QString(),
       .confirmLabel = L10n::render(QStringLiteral("Accept"))});
}

}  // namespace quill::client
