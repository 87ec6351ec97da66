/*
 * Draws the interface's words in three ways: a label that remembers its source, a line that picks
 * the wording that fits, and a number with a rim. All of them pass their text through shownText,
 * which translates it on request and then cleans it. GameUiText stores the result in its QLabel,
 * so it compares L10n's revision with the one it last rendered to know when that is stale. The
 * other two keep only source text and render it at each measure and paint, so they need no
 * revision.
 */
#include "components/game/hud/game_ui_text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "client/l10n/l10n.h"
#include "components/game/hud/hud_views.h"

namespace quill::client {

namespace {

QString shownText(const QString& source, bool translate) {
  const QString text = translate ? L10n::render(source) : source;
  return QString::fromStdString(GameUiTheme::sanitizeDisplayText(text.toStdString()));
}

}  // namespace

GameUiText::GameUiText(const QString& source, bool translate, QWidget* parent)
    : QLabel(parent), _source(source), _translate(translate) {
  // Plain text keeps markup inside a name or chat line from being read as formatting.
  setTextFormat(Qt::PlainText);
  render();
}

void GameUiText::setSource(const QString& source, bool translate) {
  // The revision belongs to the test: the same source must still be rendered again after a change
  // of language.
  if (source == _source && translate == _translate && _revision == L10n::revision()) return;
  _source = source;
  _translate = translate;
  render();
}

void GameUiText::setLetterSpacing(double spacing) {
  _letterSpacing = spacing;
  render();
}

void GameUiText::render() {
  _revision = L10n::revision();
  const QString shown = shownText(_source, _translate);
  // The second test lets a return to 0 clear a spacing set earlier; with both at 0 the font is
  // left alone.
  if (_letterSpacing != 0 || font().letterSpacing() != 0) {
    QFont f = font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, GameUiTheme::scriptSafeLetterSpacing(_letterSpacing, shown.toStdString()));
    setFont(f);
  }
  // QLabel is touched only when the words differ, since render also runs from within a paint.
  if (text() != shown) setText(shown);
}

bool GameUiText::event(QEvent* event) {
  // Rendered before QLabel handles the event, so it already works with the new words.
  if ((event->type() == QEvent::Show || event->type() == QEvent::LanguageChange) && _revision != L10n::revision())
    render();
  return QLabel::event(event);
}

void GameUiText::paintEvent(QPaintEvent* event) {
  // Another language chosen while it stood shown: its next paint shows it.
  if (_revision != L10n::revision()) render();
  QLabel::paintEvent(event);
}

GameUiSelectableText::GameUiSelectableText(const QString& source, QWidget* parent) : GameUiText(source, true, parent) {
  // QLabel picks a focus policy of its own in this call, so setFocusPolicy has to come after it.
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // Selected with the pointer, never focused: the keys stay the game's.
  setFocusPolicy(Qt::NoFocus);
  setContextMenuPolicy(Qt::DefaultContextMenu);
}

FirstFitTextLabel::FirstFitTextLabel(QStringList candidates, QWidget* parent)
    : QWidget(parent), _candidates(std::move(candidates)), _color(0xED, 0xE3, 0xD0) {
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void FirstFitTextLabel::setAlignment(Qt::Alignment alignment) {
  _alignment = alignment;
  update();
}

void FirstFitTextLabel::setColor(const QColor& color) {
  _color = color;
  update();
}

QStringList FirstFitTextLabel::rendered() const {
  QStringList out;
  out.reserve(_candidates.size());
  for (const QString& c : _candidates) out.push_back(shownText(c, true));
  return out;
}

// Measured afresh from the current font, width and language on each call; -1 means there are no
// candidates.
int FirstFitTextLabel::shownIndex() const {
  const QStringList texts = rendered();
  if (texts.isEmpty()) return -1;
  std::vector<std::string> candidates;
  candidates.reserve(static_cast<std::size_t>(texts.size()));
  for (const QString& t : texts) candidates.push_back(t.toStdString());
  const QFontMetricsF metrics(font());
  return static_cast<int>(FirstFitText::pick(candidates, width(), [&](const std::string& line) {
    return metrics.horizontalAdvance(QString::fromStdString(line));
  }));
}

QString FirstFitTextLabel::shown() const {
  const int i = shownIndex();
  return i < 0 ? QString() : rendered().at(i);
}

double FirstFitTextLabel::shrink() const {
  const int i = shownIndex();
  if (i < 0 || i + 1 != _candidates.size() || width() <= 0) return 1;
  const double wide = QFontMetricsF(font()).horizontalAdvance(shown());
  return wide > width() ? width() / wide : 1;
}

QSize FirstFitTextLabel::sizeHint() const {
  const QFontMetricsF metrics(font());
  const QStringList texts = rendered();
  // Asks for room for the first wording, the longest by the class's rule.
  const double wide = texts.isEmpty() ? 0 : metrics.horizontalAdvance(texts.front());
  return {static_cast<int>(std::ceil(wide)), static_cast<int>(std::ceil(metrics.height()))};
}

QSize FirstFitTextLabel::minimumSizeHint() const {
  // A minimum width of 0 lets a layout squeeze the widget, which is what brings the shorter
  // wordings into use.
  return {0, sizeHint().height()};
}

void FirstFitTextLabel::paintEvent(QPaintEvent*) {
  const QString text = shown();
  if (text.isEmpty()) return;
  QPainter p(this);
  p.setPen(_color);
  p.setFont(font());
  const double factor = shrink();
  if (factor >= 1) {
    p.drawText(rect(), static_cast<int>(_alignment) | Qt::TextSingleLine, text);
    return;
  }
  // Shrunk, the wording spans the whole width, so only its line is placed.
  p.translate(0, height() * (1 - factor) / 2);
  // The rectangle below is divided by the factor to undo this scaling: at 0.8 a width of 200
  // becomes 250, drawn as 200. The shift above centres the lower line, 2 pixels down for a height
  // of 20.
  p.scale(factor, factor);
  p.drawText(QRectF(0, 0, width() / factor, height()),
             static_cast<int>((_alignment & Qt::AlignVertical_Mask) | Qt::AlignLeft) | Qt::TextSingleLine, text);
}

OutlinedNumberLabel::OutlinedNumberLabel(const QString& text, QWidget* parent)
    : QWidget(parent), _text(text), _color(0xED, 0xE3, 0xD0) {
  setAttribute(Qt::WA_TranslucentBackground);
  // Clicks and hovers pass through to the widget beneath the number.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void OutlinedNumberLabel::setText(const QString& text) {
  if (text == _text) return;
  _text = text;
  // The size hint follows the text, so the layout must ask again; a new colour needs only a
  // repaint.
  updateGeometry();
  update();
}

void OutlinedNumberLabel::setColor(const QColor& color) {
  _color = color;
  update();
}

double OutlinedNumberLabel::rimWidth() const {
  // A font sized in points reports a pixel size of -1, so the point size stands in, and 14 if
  // neither is positive.
  const double size = font().pixelSize() > 0 ? font().pixelSize() : font().pointSizeF();
  return OutlinedNumberText::strokeWidthFor(size > 0 ? size : 14);
}

QSize OutlinedNumberLabel::sizeHint() const {
  const QFontMetricsF metrics(font());
  const QString shown = shownText(_text, true);
  // Half the stroke falls outside the letters on each side, so one whole rim is added to the width
  // and to the height.
  const double rim = rimWidth();
  return {static_cast<int>(std::ceil(metrics.horizontalAdvance(shown) + rim)),
          static_cast<int>(std::ceil(metrics.height() + rim))};
}

void OutlinedNumberLabel::paintEvent(QPaintEvent*) {
  const QString shown = shownText(_text, true);
  if (shown.isEmpty()) return;
  const QFontMetricsF metrics(font());
  const double rim = rimWidth();
  QPainterPath path;
  // addText places the baseline, not the top: with a rim of 4 and an ascent of 12 it lies at y 14,
  // leaving 2 pixels above for the stroke.
  path.addText(QPointF(rim / 2, rim / 2 + metrics.ascent()), font(), shown);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The rim is a stroke round the letters with round joins; the fill over it
  // keeps the letters' own shape.
  p.strokePath(path, QPen(Qt::black, rim, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.fillPath(path, _color);
}

}  // namespace quill::client
