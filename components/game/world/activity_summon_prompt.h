#pragma once
// The invitation into a party member's activity, over the top of the game:
// who asks, which activity, the seconds left, and "Join" or "Decline". It
// shows whatever the summons state holds and hides when it holds nothing.
#include <QTimer>
#include <functional>

#include "components/game/world/answer_card.h"

namespace quill::client {

class ActivitySummonState;

class ActivitySummonPrompt final : public AnswerCard {
 public:
  // `answer` sends the player's yes or no (the world root's answer).
  ActivitySummonPrompt(ActivitySummonState& state, std::function<void(bool accept)> answer, QWidget* parent);

  // Shows the pending summons, or hides without one.
  void refresh();

  [[nodiscard]] KeptLookButton* joinButton() const { return yesButton(); }

 private:
  ActivitySummonState& _state;
  QTimer _tick;
};

}  // namespace quill::client
