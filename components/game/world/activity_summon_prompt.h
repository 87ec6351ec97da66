#pragma once
// The invitation into a party member's activity, over the top of the game:
// who asks, which activity, the seconds left, and "Join" or "Decline". It
// shows whatever the summons state holds and hides when it holds nothing.
#include <QTimer>
#include <QWidget>
#include <functional>

class QLabel;

namespace quill::client {

class ActivitySummonState;
class KeptLookButton;

class ActivitySummonPrompt final : public QWidget {
 public:
  // `answer` sends the player's yes or no (the world root's answer).
  ActivitySummonPrompt(ActivitySummonState& state, std::function<void(bool accept)> answer, QWidget* parent);

  // Shows the pending summons, or hides without one.
  void refresh();
  // Keeps the card centred under the top of the parent.
  void place();

  [[nodiscard]] QLabel* text() const { return _text; }
  [[nodiscard]] KeptLookButton* joinButton() const { return _join; }
  [[nodiscard]] KeptLookButton* declineButton() const { return _decline; }

 private:
  ActivitySummonState& _state;
  std::function<void(bool)> _answer;
  QLabel* _text = nullptr;
  KeptLookButton* _join = nullptr;
  KeptLookButton* _decline = nullptr;
  QTimer _tick;
};

}  // namespace quill::client
