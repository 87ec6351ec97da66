#pragma once
// The celebration over the game when a quest has been turned in: the screen
// dimmed under falling confetti, and a card with the quest's title, the
// experience gained and a row per reward item, put away by "Continue".
#include <QColor>
#include <QPointF>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quill::client {

class GameUiText;

class QuestCompleteState;

class QuestCompleteOverlay final : public QWidget {
 public:
  static constexpr int kMaxCardWidth = 440;
  static constexpr int kConfettiPieces = 90;

  // `onContinue` runs after the reward is put away (the game saves there).
  QuestCompleteOverlay(std::string dataFolder, QuestCompleteState& state, std::function<void()> onContinue,
                       QWidget* parent = nullptr);

  // Shows what the state holds, or hides when it holds nothing.
  void refresh();
  [[nodiscard]] QWidget* card() const { return _card; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Piece {
    QPointF at;
    QPointF velocity;
    double angle = 0;
    double spin = 0;
    QColor colour;
  };

  void placeCard();
  void scatterConfetti();
  void stepConfetti();
  QWidget* itemRow(std::int64_t itemClassId, const QString& text);

  std::string _dataFolder;
  QuestCompleteState& _state;
  std::function<void()> _onContinue;
  QWidget* _card = nullptr;
  QVBoxLayout* _rows = nullptr;
  GameUiText* _title = nullptr;
  GameUiText* _receiver = nullptr;
  GameUiText* _experience = nullptr;
  QPushButton* _continue = nullptr;
  std::vector<QWidget*> _itemRows;
  std::vector<Piece> _confetti;
  QTimer _tick;
  unsigned _seed = 0x51ed27U;
};

}  // namespace quill::client
