#pragma once
// The "Dungeon Complete!" card over the game, with confetti behind it: the
// dungeon's name, the bonus experience and one card per reward item. Only
// "Claim" closes it.
#include <QPointer>
#include <QWidget>

#include "client/core/notifier.h"
#include "components/game/overlays/celebration_confetti.h"
#include "components/game/overlays/dungeon_completion.h"

class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace quill::client {

class DungeonCompletionOverlay final : public QWidget {
 public:
  DungeonCompletionOverlay(DungeonCompletionState& state, QWidget* parent);
  ~DungeonCompletionOverlay() override;
  // Told after the card was claimed (the view gives the world the keyboard).
  std::function<void()> claimed;

  [[nodiscard]] QWidget* card() const { return _card.data(); }
  [[nodiscard]] CelebrationConfetti* confetti() const { return _confetti.data(); }
  // The card's width and a reward card's, for a screen of that width.
  [[nodiscard]] static std::pair<int, int> widthsFor(int screenWidth);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();
  void place();

  DungeonCompletionState& _state;
  Notifier::ListenerId _listener = 0;
  QPointer<CelebrationConfetti> _confetti;
  QPointer<QWidget> _card;
};

}  // namespace quill::client
