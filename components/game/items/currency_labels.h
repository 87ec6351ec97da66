#pragma once
// Amounts of money with their coin, for every screen that shows gold or
// Quill Coins: the gold coin alone, an amount with the gold coin, the
// turning Quill Coin alone and an amount with it. Each is a small widget of
// its own for screens built of widgets, and each can paint itself into a
// box of a screen that paints itself (the shop, the Auction House, the
// trade window), so both draw the same. The caller formats the amount.
//
// The Quill Coin's four frames are cut from its sheet once per process and
// shared by every coin on screen; each coin keeps its own clock, so coins
// turn independently, and one that does not turn shows its first frame.
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <vector>

class QPainter;

namespace quill::client {

// The look of an amount's text. Tabular figures give every digit the same
// width, so columns of prices line up and a changing figure does not jiggle.
struct AmountStyle {
  double px = 14;
  QColor color{0xED, 0xE3, 0xD0};
  int weight = QFont::Normal;
  bool tabular = false;
};

// Text with every digit in a cell as wide as the widest digit of the font.
[[nodiscard]] double tabularWidth(const QString& text, const QFont& font);
// Draws the text so, vertically centred in the box, from `x`.
void drawTabular(QPainter& p, double x, const QRectF& box, const QString& text, const QFont& font,
                 const QColor& color);
// The width an amount's text takes in the style.
[[nodiscard]] double amountTextWidth(const QString& text, const AmountStyle& style);
// Draws an amount's text in the style, cut with an ellipsis to the box's width.
void drawAmountText(QPainter& p, const QRectF& box, const QString& text, const AmountStyle& style,
                    Qt::Alignment align);

class QuillCoinAnimationCache {
 public:
  static constexpr int kFrameSize = 16;
  static constexpr int kFrameCount = 4;
  static constexpr int kFrameMs = 120;
  // The coin's frames, cut from "assets/images/animations/currency/quill_coin.png"
  // under the item pictures' folder on first use; empty when the sheet cannot
  // be read, and then it is not read again.
  [[nodiscard]] static const std::vector<QImage>& frames();

  // The frame a turning coin shows after that long: ⌊value × frames⌋ of a
  // turn of 120 ms a frame; a coin that does not turn shows frame 0.
  [[nodiscard]] static int frameAt(std::int64_t elapsedMs, std::size_t frameCount, bool animate = true);

  // Tests look inside through these.
  // How many times the sheet was read (once per process at most).
  [[nodiscard]] static std::size_t sheetReads();
  // Forgets the frames, so a test can point the pictures elsewhere.
  static void resetForTests();

};

// The gold coin alone: the icon of the gold pile class 2151.
class GoldCoinIcon final : public QWidget {
 public:
  explicit GoldCoinIcon(double size, QWidget* parent = nullptr);
  static void paint(QPainter& p, const QRectF& box);
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double _size;
};

// The turning Quill Coin alone.
class QuillCoinAnimation final {
 public:
  // The coin at that point of its turn, for screens that paint themselves.
  static void paint(QPainter& p, const QRectF& box, std::int64_t elapsedMs, bool animate = true);
};

// An amount with the gold coin after it, 4 pixels apart.
class GoldAmountLabel final : public QWidget {
 public:
  GoldAmountLabel(QString text, AmountStyle style, double coinSize, QWidget* parent = nullptr);
  void setText(QString text);
  [[nodiscard]] const QString& text() const { return _text; }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] static double width(const QString& text, const AmountStyle& style, double coinSize);
  // The row placed in the box as the alignment says (left, centred or right).
  static void paint(QPainter& p, const QRectF& box, const QString& text, const AmountStyle& style, double coinSize,
                    Qt::Alignment align = Qt::AlignLeft);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _text;
  AmountStyle _style;
  double _coinSize;
};

// An amount with the turning Quill Coin after it, 4 pixels apart; centred in
// the width it is given when asked, else from the leading edge.
class QuillCoinAmountLabel final : public QWidget {
 public:
  QuillCoinAmountLabel(QString text, AmountStyle style, double coinSize, bool centred = false,
                       QWidget* parent = nullptr);
  void setText(QString text);
  [[nodiscard]] const QString& text() const { return _text; }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] static double width(const QString& text, const AmountStyle& style, double coinSize);
  // Where the row stands in the box: centred or from the leading edge.
  [[nodiscard]] static QRectF rowIn(const QRectF& box, const QString& text, const AmountStyle& style,
                                    double coinSize, bool centred);
  static void paint(QPainter& p, const QRectF& box, const QString& text, const AmountStyle& style, double coinSize,
                    bool centred, std::int64_t elapsedMs, bool animate = true);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _text;
  AmountStyle _style;
  double _coinSize;
  bool _centred;
  QElapsedTimer _clock;
  QTimer _tick;
};

}  // namespace quill::client
