#pragma once
// A friend's wish to teleport to the hero, asked over the whole game: who
// asks, and "Accept" or "Decline". It shows whatever the friend teleport
// state holds and goes when the request is answered, replaced or runs out.
#include <QTimer>
#include <cstdint>
#include <functional>

#include "components/game/world/teleport_prompt_card.h"

namespace quill::client {

class FriendTeleportState;

class FriendTeleportPrompt final : public TeleportPromptCard {
 public:
  // `answer` sends the player's yes or no (the world root's answer).
  FriendTeleportPrompt(FriendTeleportState& state, std::function<void(bool accept)> answer, QWidget* parent);

  // Shows the pending request, or goes without one.
  void refresh();

  // Tests look inside through these.
  [[nodiscard]] KeptLookButton* acceptButton() const { return confirmButton(); }

 private:
  FriendTeleportState& _state;
  std::function<void(bool)> _answer;
  // The state tells nobody of its changes: the prompt looks at it four
  // times a second and redraws when its generation moved.
  QTimer _watch;
  std::int64_t _drawn = -1;
};

}  // namespace quill::client
