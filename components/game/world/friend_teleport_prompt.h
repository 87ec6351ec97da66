#pragma once
// A friend's wish to teleport to the hero, over the top of the game: who asks,
// and "Accept" or "Decline". It shows whatever the friend teleport state holds
// and hides when the request is answered, replaced or runs out.
#include <QTimer>
#include <cstdint>
#include <functional>

#include "components/game/world/answer_card.h"

namespace quill::client {

class FriendTeleportState;

class FriendTeleportPrompt final : public AnswerCard {
 public:
  // `answer` sends the player's yes or no (the world root's answer).
  FriendTeleportPrompt(FriendTeleportState& state, std::function<void(bool accept)> answer, QWidget* parent);

  // Shows the pending request, or hides without one.
  void refresh();

  [[nodiscard]] KeptLookButton* acceptButton() const { return yesButton(); }

 private:
  FriendTeleportState& _state;
  // The state tells nobody of its changes: the prompt looks at it four
  // times a second and redraws when its generation moved.
  QTimer _watch;
  std::int64_t _drawn = -1;
};

}  // namespace quill::client
