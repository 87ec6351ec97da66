#include "components/game/world/activity_summon_prompt.h"

#include <algorithm>
#include <cmath>

#include "client/l10n/l10n.h"
#include "components/game/hud/activity_summon_state.h"

namespace quill::client {

ActivitySummonPrompt::ActivitySummonPrompt(ActivitySummonState& state, std::function<void(bool accept)> answer,
                                           QWidget* parent)
    : AnswerCard({.name = QStringLiteral("game-activity-summon"),
                  .title = std::nullopt,
                  .yes = QStringLiteral("Join"),
                  .yesKey = QStringLiteral("join")},
                 std::move(answer), parent),
      _state(state) {
  // The seconds left count down while the card shows.
  _tick.setInterval(250);
  connect(&_tick, &QTimer::timeout, this, [this] { refresh(); });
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
  if (!_tick.isActive()) _tick.start();
  showLine(line);
}

}  // namespace quill::client
