#pragma once
// The card that celebrates a won arena match: "Victory!", the experience,
// the gold and the gem the win brought, and "Return to the city". It shows
// while the client arena state holds a reward and blocks the game meanwhile;
// the way out of the arena is the victory's own, not the button's.
#include <QWidget>
#include <functional>
#include <string>

#include "client/core/notifier.h"

class QLabel;
class QPushButton;

namespace quill::client {

class ArenaVictoryState;

class ArenaVictoryOverlay final : public QWidget {
 public:
  // `onContinue` runs after the reward is cleared (the game saves there).
  ArenaVictoryOverlay(std::string dataFolder, ArenaVictoryState& state, std::function<void()> onContinue,
                      QWidget* parent);
  void refresh();
  void place();

  [[nodiscard]] QLabel* experience() const { return _experience; }
  [[nodiscard]] QLabel* gold() const { return _gold; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  std::string _dataFolder;
  ArenaVictoryState& _state;
  std::function<void()> _onContinue;
  QWidget* _card = nullptr;
  QLabel* _experience = nullptr;
  QLabel* _gold = nullptr;
  QWidget* _gemRow = nullptr;
  QLabel* _gemIcon = nullptr;
  QLabel* _gemName = nullptr;
  QPushButton* _continue = nullptr;
  Subscription _listening;
};

}  // namespace quill::client
