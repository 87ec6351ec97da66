#pragma once
// A party member's summons into the activity they started, asked over the
// whole game: the activity, who started it, the seconds left, and
// "Teleport" or "Decline". It shows whatever the summons state holds and
// goes when it holds nothing.
#include <QTimer>
#include <functional>

#include "components/game/world/teleport_prompt_card.h"

namespace quill::client {

class ActivitySummonState;

class ActivitySummonPrompt final : public TeleportPromptCard {
 public:
  // `answer` sends the player's yes or no (the world root's answer).
  ActivitySummonPrompt(ActivitySummonState& state, std::function<void(bool accept)> answer, QWidget* parent);

  // Shows the pending summons, or goes without one.
  void refresh();

  // Tests look inside through these.
  [[nodiscard]] KeptLookButton* joinButton() const { return confirmButton(); }

 private:
  ActivitySummonState& _state;
  std::function<void(bool)> _answer;
  QTimer _tick;
};

}  // namespace quill::client
