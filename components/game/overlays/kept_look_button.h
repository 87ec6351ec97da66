#pragma once
// A push button over the game's world. The world's widget repaints sixty
// times a second and every widget over it repaints with it; a styled button
// drawn afresh each time cost as much as a tenth of the frame. This one
// keeps its look as a picture and draws it anew only when what it shows
// changes (its size, text, state under the mouse or the press, style).
#include <QImage>
#include <QPushButton>
#include <QStyle>

namespace quill::client {

class KeptLookButton final : public QPushButton {
 public:
  explicit KeptLookButton(const QString& text, QWidget* parent = nullptr) : QPushButton(text, parent) {}

  // Tests look inside through these.
  // How many times the look was drawn anew.
  [[nodiscard]] int looksDrawn() const { return _looksDrawn; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct Key {
    QStyle::State state;
    QString text;
    QSize size;
    qreal ratio = 1;
    bool operator==(const Key&) const = default;
  };
  QImage _look;
  Key _key;
  int _looksDrawn = 0;
};

}  // namespace quill::client
