#pragma once
// The death screen: while the hero lies dead the world is dimmed under
// "You are dead." and a "Start over" button that respawns it at home. It
// shows no countdown. The travel veil lies over it: while the hero travels
// (a closing instance carrying its body home) the screen waits under the
// veil and comes back on arrival.
#include <QWidget>
#include <functional>

#include "components/game/character/player_death_state.h"

class QLabel;
class QPushButton;

namespace quill::client {

class DeathOverlay final : public QWidget {
 public:
  // `startOver` respawns the hero; a failure leaves the screen up, and
  // the player may press again.
  DeathOverlay(std::function<void()> startOver, QWidget* parent = nullptr);
  // Shows the overlay while the hero is dead and not travelling.
  void follow(const PlayerDeathState& state, bool travelling);
  // How far the plate under "You are dead." reaches past the words.
  static constexpr int kTitlePlateMargin = 18;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  std::function<void()> _startOver;
  QLabel* _title = nullptr;
  QPushButton* _button = nullptr;
};

}  // namespace quill::client
