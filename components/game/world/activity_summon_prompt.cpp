/*
 * Asks the player whether to join a summons, with the text rebuilt from the summons state on each
 * refresh. A quarter-second timer calls refresh again while a summons is pending, so the countdown
 * moves and the card goes soon after the state empties. The buttons only pass yes or no to the
 * callback.
 */
#include "components/game/world/activity_summon_prompt.h"

#include <algorithm>
#include <cmath>

#include "client/l10n/l10n.h"
#include "components/game/hud/activity_summon_state.h"
#include "components/game/overlays/kept_look_button.h"

namespace quill::client {

ActivitySummonPrompt::ActivitySummonPrompt(ActivitySummonState& state, std::function<void(bool accept)> answer,
                                           QWidget* parent)
    : TeleportPromptCard(QStringLiteral("game-activity-summon"), parent), _state(state), _answer(std::move(answer)) {
  confirmButton()->setObjectName(QStringLiteral("game-activity-summon-join"));
  onConfirm = [this] {
    if (_answer) _answer(true);
  };
  onDecline = [this] {
    if (_answer) _answer(false);
  };
  // The seconds left count down while the card shows.
  _tick.setInterval(250);
  connect(&_tick, &QTimer::timeout, this, [this] { refresh(); });
}

void ActivitySummonPrompt::refresh() {
  const auto& pending = _state.pending();
  // The timer stops here too, or it would go on firing behind a dismissed card.
  if (!pending) {
    _tick.stop();
    dismiss();
    return;
  }
  const QString title = QString::fromStdString(pending->activityTitle);
  QString note = L10n::render(QStringLiteral("Joining does not start your own activity cooldown."));
  if (const std::optional<double> left = _state.secondsLeft()) {
    // Rounded up, so 0.2 s still reads as 1, and a passed deadline reads 0 rather than a negative
    // number.
    const auto seconds = static_cast<long long>(std::ceil(std::max(0.0, *left)));
    note += QStringLiteral("\n") +
            L10n::render(msg(QStringLiteral("{seconds} s left"), {{QStringLiteral("seconds"), QString::number(seconds)}}));
  }
  ask({.title = L10n::render(title),
       .message = L10n::render(msg(QStringLiteral("{name} started {activity}. Teleport to join them?"),
                                   {{QStringLiteral("name"), QString::fromStdString(pending->fromName)},
                                    {QStringLiteral("activity"), title}})),
       .note = note,
       .confirmLabel = L10n::render(QStringLiteral("Teleport"))});
  // Starting a running QTimer restarts its interval, so frequent refreshes could hold the next
  // tick back.
  if (!_tick.isActive()) _tick.start();
}

}  // namespace quill::client
