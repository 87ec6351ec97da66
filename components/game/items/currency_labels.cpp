/*
 * Lays out an amount as text, a gap and a coin, and paints it through static functions that the
 * widgets' paintEvents call with their own text and style. The function that measures a row also
 * sizes its widget; in a narrower box the text gives way while the coin keeps its size. All amount
 * text passes through drawAmountText, which chooses between digit cells and plain text with an
 * ellipsis. The Quill Coin's frames sit in one sheet shared by the process and filled on first
 * use, and elapsed time picks the frame.
 */
#include "components/game/items/currency_labels.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <optional>

#include "client/ui/theme.h"
#include "components/game/items/item_sprites.h"

namespace quill::client {
namespace {

constexpr double kCurrencyGap = 4;

struct CoinSheet {
  // Unset means not read yet; set but empty means the read gave no frames. Keeping the two apart
  // stops a missing sheet from being read at every paint.
  std::optional<std::vector<QImage>> frames;
  std::size_t reads = 0;
};

CoinSheet& sheet() {
  static CoinSheet s;
  return s;
}

QFont fontOf(const AmountStyle& style) {
  return theme::interfaceFont(style.px, style.weight);
}

double widestDigit(const QFontMetricsF& metrics) {
  double widest = 0;
  for (char c = '0'; c <= '9'; ++c) widest = std::max(widest, metrics.horizontalAdvance(QChar(c)));
  return widest;
}

// The box of a row of that width, placed in `box` as the alignment says.
double rowLeft(const QRectF& box, double width, Qt::Alignment align) {
  // Centre is tested before right, and anything else falls to the left. A row 40 wide in a box
  // from 100 to 200 starts at 130 centred, 160 right or 100 left.
  if (align & Qt::AlignHCenter) return box.center().x() - width / 2;
  if (align & Qt::AlignRight) return box.right() - width;
  return box.left();
}

}  // namespace

// With a widest digit of 8 and a comma of 3, "1,000" takes 4 × 8 + 3 = 35, as does any other four
// digits with one comma. drawTabular must advance by the same cells or measured text would not
// fit.
double tabularWidth(const QString& text, const QFont& font) {
  const QFontMetricsF metrics(font);
  const double digit = widestDigit(metrics);
  double w = 0;
  for (const QChar c : text) w += c.isDigit() ? digit : metrics.horizontalAdvance(c);
  return w;
}

void drawTabular(QPainter& p, double x, const QRectF& box, const QString& text, const QFont& font,
                 const QColor& color) {
  const QFontMetricsF metrics(font);
  const double digit = widestDigit(metrics);
  p.setFont(font);
  p.setPen(color);
  // drawText takes the baseline, not the top. With the centre at 20, ascent 12 and descent 4 it is
  // 24, so the text spans 12 to 28, evenly about the centre.
  const double baseline = box.center().y() + (metrics.ascent() - metrics.descent()) / 2;
  for (const QChar c : text) {
    const double advance = c.isDigit() ? digit : metrics.horizontalAdvance(c);
    // The half pixel forgives rounding, so text that was measured to fit does not lose its last
    // character.
    if (x + advance > box.right() + 0.5) break;
    // Each digit centred in its cell.
    const double inset = c.isDigit() ? (digit - metrics.horizontalAdvance(c)) / 2 : 0;
    p.drawText(QPointF(x + inset, baseline), QString(c));
    x += advance;
  }
}

double amountTextWidth(const QString& text, const AmountStyle& style) {
  const QFont font = fontOf(style);
  return style.tabular ? tabularWidth(text, font) : QFontMetricsF(font).horizontalAdvance(text);
}

void drawAmountText(QPainter& p, const QRectF& box, const QString& text, const AmountStyle& style,
                    Qt::Alignment align) {
  if (box.width() <= 0 || text.isEmpty()) return;
  const QFont font = fontOf(style);
  const double w = amountTextWidth(text, style);
  // Cells are used only when the whole text fits. Otherwise even a tabular style takes the plain
  // path below, which ends in an ellipsis where drawTabular would just stop.
  if (style.tabular && w <= box.width()) {
    drawTabular(p, rowLeft(box, w, align), box, text, font, style.color);
    return;
  }
  p.setFont(font);
  p.setPen(style.color);
  const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width());
  // The mask drops any vertical flag of the caller, so the text is centred vertically on both
  // paths.
  p.drawText(box, static_cast<int>((align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
}

// ---- The Quill Coin's frames ----------------------------------------------

const std::vector<QImage>& QuillCoinAnimationCache::frames() {
  CoinSheet& s = sheet();
  if (!s.frames) {
    // Counted before loading, so a failed read counts too.
    ++s.reads;
    std::vector<QImage> cut;
    const QImage strip(QString::fromStdString(ItemSprites::dataFolder() +
                                              "/assets/images/animations/currency/quill_coin.png"));
    for (int i = 0; i < kFrameCount && !strip.isNull(); ++i) {
      const QRect cell(i * kFrameSize, 0, kFrameSize, kFrameSize);
      // A sheet narrower than four frames gives the frames it holds.
      if (!strip.rect().contains(cell)) break;
      cut.push_back(strip.copy(cell).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    // Stored even when empty, which is what marks the sheet as read. The reference returned below
    // points into this store, so it must not be kept across resetForTests.
    s.frames = std::move(cut);
  }
  return *s.frames;
}

std::size_t QuillCoinAnimationCache::sheetReads() {
  return sheet().reads;
}

int QuillCoinAnimationCache::frameAt(std::int64_t elapsedMs, std::size_t frameCount, bool animate) {
  if (!animate || frameCount == 0 || elapsedMs <= 0) return 0;
  const auto n = static_cast<std::int64_t>(frameCount);
  const std::int64_t turn = kFrameMs * n;
  // With 4 frames a turn lasts 480 ms: at 300 ms the value is 0.625, times 4 is 2.5, so frame 2;
  // at 480 ms it is frame 0 again. The clamp below keeps the index inside the list should rounding
  // reach n.
  const double value = static_cast<double>(elapsedMs % turn) / static_cast<double>(turn);
  return static_cast<int>(std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(value * n)), 0, n - 1));
}

void QuillCoinAnimationCache::resetForTests() {
  // The read count returns to 0 along with the frames.
  sheet() = CoinSheet{};
}

// ---- Gold coin --------------------------------------------------------------

GoldCoinIcon::GoldCoinIcon(double size, QWidget* parent) : QWidget(parent), _size(size) {
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(sizeHint());
}

void GoldCoinIcon::paint(QPainter& p, const QRectF& box) {
  ItemSprites::paintGoldCoin(p, box);
}

QSize GoldCoinIcon::sizeHint() const {
  // Rounded up so that a fractional coin is not clipped: a size of 14.5 gets a 15 pixel widget and
  // is still painted 14.5 wide.
  const int edge = static_cast<int>(std::ceil(_size));
  return {edge, edge};
}

void GoldCoinIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paint(p, QRectF(0, 0, _size, _size));
}

// ---- Quill Coin -------------------------------------------------------------

void QuillCoinAnimation::paint(QPainter& p, const QRectF& box, std::int64_t elapsedMs, bool animate) {
  const std::vector<QImage>& frames = QuillCoinAnimationCache::frames();
  // Without its sheet the coin is an empty square of its size.
  if (frames.empty() || box.isEmpty()) return;
  const QImage& frame = frames[static_cast<std::size_t>(QuillCoinAnimationCache::frameAt(elapsedMs, frames.size(), animate))];
  p.save();
  // Without smoothing the small frame keeps its hard pixel edges when scaled. The save and restore
  // around it hand the painter back with the caller's own hint.
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawImage(box, frame);
  p.restore();
}

// ---- Amount labels ----------------------------------------------------------

GoldAmountLabel::GoldAmountLabel(QString text, AmountStyle style, double coinSize, QWidget* parent)
    : QWidget(parent), _text(std::move(text)), _style(style), _coinSize(coinSize) {
  setAttribute(Qt::WA_TranslucentBackground);
  setMinimumSize(sizeHint());
}

void GoldAmountLabel::setText(QString text) {
  // Setting the same text again costs neither a new layout nor a repaint.
  if (text == _text) return;
  _text = std::move(text);
  setMinimumSize(sizeHint());
  // The layout must learn of the new size as well; update alone would only repaint at the old one.
  updateGeometry();
  update();
}

double GoldAmountLabel::width(const QString& text, const AmountStyle& style, double coinSize) {
  return amountTextWidth(text, style) + kCurrencyGap + coinSize;
}

QSize GoldAmountLabel::sizeHint() const {
  const double h = std::max(_coinSize, QFontMetricsF(fontOf(_style)).height());
  return {static_cast<int>(std::ceil(width(_text, _style, _coinSize))), static_cast<int>(std::ceil(h))};
}

void GoldAmountLabel::paint(QPainter& p, const QRectF& box, const QString& text, const AmountStyle& style,
                            double coinSize, Qt::Alignment align) {
  // Text of 40, the gap of 4 and a coin of 16 make 60. In a box of 50 the row is 50 and the text
  // keeps 30, cut with an ellipsis.
  const double w = std::min(box.width(), width(text, style, coinSize));
  const double x = rowLeft(box, w, align);
  // The row is already placed as asked, so inside it the text is drawn from the left.
  drawAmountText(p, QRectF(x, box.top(), std::max(0.0, w - kCurrencyGap - coinSize), box.height()), text, style,
                 Qt::AlignLeft);
  GoldCoinIcon::paint(p, QRectF(x + w - coinSize, box.center().y() - coinSize / 2, coinSize, coinSize));
}

void GoldAmountLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  paint(p, QRectF(rect()), _text, _style, _coinSize);
}

QuillCoinAmountLabel::QuillCoinAmountLabel(QString text, AmountStyle style, double coinSize, bool centred,
                                           QWidget* parent)
    : QWidget(parent), _text(std::move(text)), _style(style), _coinSize(coinSize), _centred(centred) {
  setAttribute(Qt::WA_TranslucentBackground);
  setMinimumSize(sizeHint());
  _clock.start();
  _tick.setInterval(QuillCoinAnimationCache::kFrameMs);
  // The timer only asks for a repaint; the frame comes from _clock. A late tick therefore skips
  // ahead instead of slowing the turn.
  connect(&_tick, &QTimer::timeout, this, [this] { update(); });
  _tick.start();
}

// The clock runs on through a change of text, so the coin does not start its turn over.
void QuillCoinAmountLabel::setText(QString text) {
  if (text == _text) return;
  _text = std::move(text);
  setMinimumSize(sizeHint());
  updateGeometry();
  update();
}

double QuillCoinAmountLabel::width(const QString& text, const AmountStyle& style, double coinSize) {
  return amountTextWidth(text, style) + kCurrencyGap + coinSize;
}

QSize QuillCoinAmountLabel::sizeHint() const {
  const double h = std::max(_coinSize, QFontMetricsF(fontOf(_style)).height());
  return {static_cast<int>(std::ceil(width(_text, _style, _coinSize))), static_cast<int>(std::ceil(h))};
}

QRectF QuillCoinAmountLabel::rowIn(const QRectF& box, const QString& text, const AmountStyle& style, double coinSize,
                                   bool centred) {
  const double w = std::min(box.width(), width(text, style, coinSize));
  // The width is capped at the box's, so a row too wide for it starts at the box's left edge
  // whether centred or not.
  return {centred ? box.center().x() - w / 2 : box.left(), box.top(), w, box.height()};
}

void QuillCoinAmountLabel::paint(QPainter& p, const QRectF& box, const QString& text, const AmountStyle& style,
                                 double coinSize, bool centred, std::int64_t elapsedMs, bool animate) {
  const QRectF row = rowIn(box, text, style, coinSize, centred);
  drawAmountText(p, QRectF(row.left(), row.top(), std::max(0.0, row.width() - kCurrencyGap - coinSize), row.height()), text,
                 style, Qt::AlignLeft);
  QuillCoinAnimation::paint(p, QRectF(row.right() - coinSize, row.center().y() - coinSize / 2, coinSize, coinSize),
                            elapsedMs, animate);
}

void QuillCoinAmountLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  paint(p, QRectF(rect()), _text, _style, _coinSize, _centred, _clock.elapsed());
}

}  // namespace quill::client
