#pragma once
// A card over the top of the game that asks the player one thing and takes a
// yes or a no: an optional title, a line of plain text (it names other
// players, so never markup) and two buttons that never take the keyboard
// from the game.
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace quill::client {

class KeptLookButton;

class AnswerCard : public QWidget {
 public:
  struct Words {
    QString name;  // the object name; its parts are named after it
    std::optional<QString> title;
    QString yes;     // the first button's English text
    QString yesKey;  // its part of the buttons' object names ("accept", "join")
  };
  AnswerCard(const Words& words, std::function<void(bool yes)> answer, QWidget* parent);

  // Keeps the card centred under the top of the parent.
  void place();

  [[nodiscard]] QLabel* text() const { return _text; }
  [[nodiscard]] KeptLookButton* yesButton() const { return _yes; }
  [[nodiscard]] KeptLookButton* declineButton() const { return _decline; }

 protected:
  // Shows the card with the line (set only when it changed), raised once.
  void showLine(const QString& line);

 private:
  std::function<void(bool)> _answer;
  QLabel* _text = nullptr;
  KeptLookButton* _yes = nullptr;
  KeptLookButton* _decline = nullptr;
};

}  // namespace quill::client
