#pragma once
// The interface's text widgets. Each holds the English source text and shows
// it in the current language, cleaned of the signs the small fonts draw
// poorly (`GameUiTheme::sanitizeDisplayText`), with the letter spacing of its
// font dropped for Thai and Devanagari; a change of language shows anew the
// next time the widget is shown or painted. Names, chat lines and texts
// composed in the language already pass `translate` false.
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace quill::client {

class GameUiText : public QLabel {
 public:
  explicit GameUiText(const QString& source = {}, bool translate = true, QWidget* parent = nullptr);
  void setSource(const QString& source, bool translate = true);
  [[nodiscard]] const QString& source() const { return _source; }
  // The letter spacing the font keeps where the script allows it.
  void setLetterSpacing(double spacing);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void render();
  QString _source;
  bool _translate = true;
  double _letterSpacing = 0;
  int _revision = -1;
};

// The same text, which the player may select and copy (an error to report,
// a server's last word); the letter spacing is left as the font has it.
class GameUiSelectableText final : public GameUiText {
 public:
  explicit GameUiSelectableText(const QString& source = {}, QWidget* parent = nullptr);
};

// Of several wordings, longest first, the first whose one line fits the
// widget's width; the last, when even it is too wide, is drawn shrunk to the
// width rather than cut.
class FirstFitTextLabel final : public QWidget {
 public:
  explicit FirstFitTextLabel(QStringList candidates = {}, QWidget* parent = nullptr);
  void setAlignment(Qt::Alignment alignment);
  void setColor(const QColor& color);
  // The wording shown at the current width, translated and cleaned.
  [[nodiscard]] QString shown() const;
  [[nodiscard]] int shownIndex() const;
  // How much the last wording is shrunk to fit (1 when it is not).
  [[nodiscard]] double shrink() const;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  [[nodiscard]] QStringList rendered() const;
  QStringList _candidates;
  Qt::Alignment _alignment = Qt::AlignLeft | Qt::AlignVCenter;
  QColor _color;
};

// A number over an icon (a stack's count, a cooldown): filled in its colour
// over a black rim whose width grows with the font
// (`OutlinedNumberText::strokeWidthFor`), so it reads over any picture.
class OutlinedNumberLabel final : public QWidget {
 public:
  explicit OutlinedNumberLabel(const QString& text = {}, QWidget* parent = nullptr);
  void setText(const QString& text);
  void setColor(const QColor& color);
  [[nodiscard]] QString text() const { return _text; }
  [[nodiscard]] double rimWidth() const;
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _text;
  QColor _color;
};

}  // namespace quill::client
