/*
 * Turns English source texts into what the widgets show: translated, then cleaned of the signs.
 * Each widget keeps its source texts and rebuilds the shown ones in refresh(), which its L10nScope
 * runs once during construction and again on language changes, and which the source and tooltip
 * setters run after storing a new value. The scope is the last data member of each widget, so the
 * fields refresh() reads are initialised before its first run.
 */
#include "client/ui/ui_text.h"

#include <QPainter>
#include <utility>

#include "client/l10n/game_locale.h"
#include "client/l10n/l10n.h"
#include "client/ui/theme.h"

namespace quill::client {

std::string cleanDisplayText(std::string_view text) {
  static constexpr std::pair<std::string_view, std::string_view> kSigns[] = {
      {"\u00D7", "x"},   {"\u00B7", "-"},  {"\u2014", "-"},  {"\u2013", "-"}, {"\u2022", "-"},
      {"\u2026", "..."}, {"\u2192", "->"}, {"\u2190", "<-"}, {"\u2605", "*"},
  };
  std::string out;
  // Enough for the whole result: no replacement is longer than its sign in UTF-8 ("…" is three
  // bytes and so is "..."; "×" is two and becomes one).
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    bool replaced = false;
    // Every sign is a multi-byte sequence, so plain ASCII is copied at once.
    if (static_cast<unsigned char>(text[i]) >= 0x80) {
      for (const auto& [sign, plain] : kSigns) {
        if (text.substr(i, sign.size()) == sign) {
          out += plain;
          i += sign.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

QString cleanDisplayText(const QString& text) {
  // Most texts hold none of the signs: they are shown as they are.
  for (const QChar c : text) {
    if (c.unicode() >= 0x80) return QString::fromStdString(cleanDisplayText(text.toStdString()));
  }
  return text;
}

QString displayText(const QString& source, bool translate) {
  return cleanDisplayText(translate ? L10n::render(source) : source);
}

QString displayText(const QString& source, const L10nValues& values) {
  return cleanDisplayText(L10n::trf(source, values));
}

L10nScope::L10nScope(std::function<void()> refresh) : _subscription(GameLocale::instance(), refresh) {
  refresh();
}

UiText::UiText(QString source, QWidget* parent, bool translate)
    : QLabel(parent), _source(std::move(source)), _translate(translate), _scope([this] { refresh(); }) {
  setTextFormat(Qt::PlainText);
}

void UiText::setSource(const QString& source) {
  if (source == _source) return;
  _source = source;
  refresh();
}

void UiText::refresh() {
  // Set before the text, also on the first run from the constructor, so that a name such as
  // "<b>x</b>" shows its tags instead of being read as markup.
  setTextFormat(Qt::PlainText);
  setText(displayText(_source, _translate));
}

UiButton::UiButton(QString source, QWidget* parent, char16_t glyph)
    : QPushButton(parent), _source(std::move(source)), _glyph(glyph), _scope([this] { refresh(); }) {}

void UiButton::setSource(const QString& source) {
  if (source == _source) return;
  _source = source;
  refresh();
}

void UiButton::setTooltipSource(const QString& source) {
  _tooltip = source;
  refresh();
}

void UiButton::setGlyph(char16_t glyph) {
  if (glyph == _glyph) return;
  _glyph = glyph;
  // refresh() draws an icon only for a non-zero glyph, so the old one has to be taken off here.
  if (_glyph == 0) setIcon(QIcon());
  refresh();
}

void UiButton::setKind(const char* kind) {
  // The kind is itself the name of a property set to true, which style sheet selectors can match.
  // A style sheet does not look again when a property changes later, so set it before the button
  // is first shown.
  setProperty(kind, true);
}

void UiButton::setBusy(bool busy) {
  if (busy == _busy) return;
  _busy = busy;
  refresh();
  update();
}

void UiButton::refresh() {
  // A button's "&" marks a shortcut letter; the interface texts mean a plain ampersand.
  QString shown = displayText(_source);
  // "Save & exit" becomes "Save && exit", which is drawn with one "&"; _source keeps the single
  // one.
  shown.replace(u'&', QStringLiteral("&&"));
  setText(_busy ? QString() : shown);
  if (!_tooltip.isEmpty()) {
    setToolTip(displayText(_tooltip));
    setAccessibleName(displayText(_tooltip));
  }
  if (_glyph != 0) {
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setFont(theme::iconFont(22));
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(pixmap.rect(), Qt::AlignCenter, QString(QChar(_glyph)));
    p.end();
    setIcon(QIcon(pixmap));
  }
}

void UiButton::paintEvent(QPaintEvent* event) {
  QPushButton::paintEvent(event);
  if (!_busy) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(palette().color(QPalette::ButtonText), 2.5);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  const int d = std::min(18, height() - 8);
  const QRect arc(width() / 2 - d / 2, height() / 2 - d / 2, d, d);
  // Qt counts these angles in sixteenths of a degree: from twelve o'clock, three quarters
  // clockwise, leaving the upper left quarter open.
  p.drawArc(arc, 90 * 16, -270 * 16);
}

UiIconButton::UiIconButton(char16_t glyph, QString tooltipSource, QWidget* parent)
    : QToolButton(parent), _tooltip(std::move(tooltipSource)), _scope([this] { refresh(); }) {
  setFont(theme::iconFont(24));
  setFixedSize(44, 44);
  setCursor(Qt::PointingHandCursor);
  setGlyph(glyph);
}

void UiIconButton::setGlyph(char16_t glyph) {
  setText(QString(QChar(glyph)));
}

void UiIconButton::setTooltipSource(const QString& source) {
  _tooltip = source;
  refresh();
}

void UiIconButton::refresh() {
  setToolTip(displayText(_tooltip));
  setAccessibleName(displayText(_tooltip));
}

}  // namespace quill::client
