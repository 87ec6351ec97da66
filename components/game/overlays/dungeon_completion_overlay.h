#pragma once
// The "Dungeon Complete!" card over the game, with confetti behind it: the
// dungeon's name, the bonus experience and one card per reward item. Only
// "Claim" closes it.
#include <QGraphicsEffect>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include "client/core/notifier.h"
#include "components/game/overlays/celebration_confetti.h"
#include "components/game/overlays/dungeon_completion.h"

namespace quill::client {

// The card's entrance: it fades in while it grows from 96 % of its size to
// its own about its centre. `progress` runs from 0 to 1, already eased.
class FadeGrowEffect final : public QGraphicsEffect {
 public:
  static constexpr double kStartScale = 0.96;
  explicit FadeGrowEffect(QObject* parent = nullptr) : QGraphicsEffect(parent) {}
  void setProgress(double progress);
  [[nodiscard]] double opacity() const { return _progress; }
  [[nodiscard]] double scale() const { return kStartScale + (1 - kStartScale) * _progress; }

 protected:
  void draw(QPainter* painter) override;

 private:
  double _progress = 0;
};

class DungeonCompletionOverlay final : public QWidget {
 public:
  DungeonCompletionOverlay(DungeonCompletionState& state, QWidget* parent);
  ~DungeonCompletionOverlay() override;
  // Told after the card was claimed (the view gives the world the keyboard).
  std::function<void()> claimed;

  [[nodiscard]] QWidget* card() const { return _card.data(); }
  [[nodiscard]] CelebrationConfetti* confetti() const { return _confetti.data(); }
  // Tests look inside through this: the card's entrance, while it runs.
  [[nodiscard]] QVariantAnimation* entrance() const { return _entrance.data(); }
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
  QPointer<QVariantAnimation> _entrance;
};

}  // namespace quill::client
