#include "components/game/world/friend_teleport_prompt.h"

#include <string>
#include <string_view>

#include "client/l10n/l10n.h"
#include "components/game/hud/friend_teleport_state.h"
#include "sim/core/text.h"

namespace quill::client {

FriendTeleportPrompt::FriendTeleportPrompt(FriendTeleportState& state, std::function<void(bool accept)> answer,
                                           QWidget* parent)
    : AnswerCard({.name = QStringLiteral("game-friend-teleport"),
                  .title = QStringLiteral("Teleport request"),
                  .yes = QStringLiteral("Accept"),
                  .yesKey = QStringLiteral("accept")},
                 [this, answer = std::move(answer)](bool yes) {
                   if (answer) answer(yes);
                   refresh();
                 },
                 parent),
      _state(state) {
  _watch.setInterval(250);
  connect(&_watch, &QTimer::timeout, this, [this] {
    if (_state.generation() != _drawn) refresh();
  });
  _watch.start();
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
  showLine(L10n::render(msg(QStringLiteral("{name} wants to teleport to you. Let them come?"),
                            {{QStringLiteral("name"), QString::fromStdString(who)}})));
}

}  // namespace quill::client
