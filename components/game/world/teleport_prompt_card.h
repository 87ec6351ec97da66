#pragma once
// The card that asks the player whether to be taken somewhere or to let
// someone come: a title, the question, an optional small note and two
// buttons, "Decline" and the confirming one, in the middle of a dark veil
// over the whole game that takes every click until the card is answered.
// A party member's summons and a friend's teleport request both ask with it.
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;

namespace quill::client {

class KeptLookButton;

class TeleportPromptCard : public QWidget {
 public:
  struct Content {
    QString title;
    QString message;
    // Small print under the message; none when empty.
    QString note;
    QString confirmLabel;
    bool operator==(const Content&) const = default;
  };

  // `name` names the veil; its parts are named after it ("-title",
  // "-text", "-note", "-confirm", "-decline").
  TeleportPromptCard(const QString& name, QWidget* parent);

  // Shows the card with these texts over the whole parent.
  void ask(const Content& content);
  // Puts the card away.
  void dismiss();
  // Covers the parent and keeps the card in its middle.
  void place();

  std::function<void()> onDecline;
  std::function<void()> onConfirm;

  [[nodiscard]] QWidget* card() const { return _card; }

  [[nodiscard]] QLabel* text() const { return _text; }
  [[nodiscard]] KeptLookButton* confirmButton() const { return _confirm; }
  [[nodiscard]] KeptLookButton* declineButton() const { return _decline; }

  static constexpr int kMaxCardWidth = 400;

  // Tests look inside through these.
  [[nodiscard]] QLabel* titleLabel() const { return _title; }
  [[nodiscard]] QLabel* noteLabel() const { return _note; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The veil takes the clicks meant for the world under it.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QWidget* _card = nullptr;
  QLabel* _title = nullptr;
  QLabel* _text = nullptr;
  QLabel* _note = nullptr;
  KeptLookButton* _confirm = nullptr;
  KeptLookButton* _decline = nullptr;
  Content _shown;
};

}  // namespace quill::client
