#pragma once
// A friend's wish to teleport to the hero, over the top of the game: who asks,
// and "Accept" or "Decline". It shows whatever the friend teleport state holds
// and hides when the request is answered, replaced or runs out.
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>

class QLabel;

namespace quill::client {

class FriendTeleportState;
class KeptLookButton;

class FriendTeleportPrompt final : public QWidget {
 public:
  // `answer` sends the player's yes or no (the world root's answer).
  FriendTeleportPrompt(FriendTeleportState& state, std::function<void(bool accept)> answer, QWidget* parent);

  // Shows the pending request, or hides without one.
  void refresh();
  // Keeps the card centred under the top of the parent.
  void place();

  [[nodiscard]] QLabel* text() const { return _text; }
  [[nodiscard]] KeptLookButton* acceptButton() const { return _accept; }
  [[nodiscard]] KeptLookButton* declineButton() const { return _decline; }

 private:
  FriendTeleportState& _state;
  std::function<void(bool)> _answer;
  QLabel* _title = nullptr;
  QLabel* _text = nullptr;
  KeptLookButton* _accept = nullptr;
  KeptLookButton* _decline = nullptr;
  // The state tells nobody of its changes: the prompt looks at it four
  // times a second and redraws when its generation moved.
  QTimer _watch;
  std::int64_t _drawn = -1;
};

}  // namespace quill::client
