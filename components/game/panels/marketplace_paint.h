/*
 * Drawing starts from plain values (a code point, a string, a tone number) and ends in calls on
 * the caller's QPainter. The glyph, caption and paragraph painters set the font and pen they need
 * and do not put the old ones back, so code that draws after them must set its own. A name is
 * drawn in two steps: one helper breaks it into lines by measured width, the other draws those
 * lines and answers the height, which lets a caller place what comes below.
 */
#pragma once
// The Auction House's look, shared by the files its window is drawn in: its
// colours, the icon font's glyphs and the small text and glyph painters.
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>

#include "client/ui/theme.h"
#include "components/game/hud/hud_views.h"
#include "components/game/panels/market_controls.h"
#include "components/game/panels/market_model.h"
#include "components/game/panels/panel_paint.h"
#include "sim/economy/marketplace_records.h"

namespace quill::client::marketplace_paint {

using namespace panel_paint;

// The market's colour language.
inline const QColor kSell{0xE5, 0x9A, 0x5B};
inline const QColor kBuy{0x7D, 0xB9, 0x84};
inline const QColor kDanger{0xC4, 0x5C, 0x5C};
inline const QColor kPrice{0xF2, 0xCB, 0x6B};
inline const QColor kHint{0x8A, 0x7A, 0x66};
inline const QColor kRule{0x6B, 0x53, 0x40};
inline const QColor kAccentBrown{0x9A, 0x7A, 0x3A};
inline const QColor kPremium{0xF0, 0x8A, 0x4B};
inline const QColor kHighlight{0x3D, 0x2F, 0x21};
inline const QColor kRowEven{0x23, 0x1B, 0x16};
inline const QColor kRowOdd{0x1C, 0x16, 0x12};
inline const QColor kBase{0x17, 0x12, 0x0F};

// Glyphs of the icon font.
namespace glyph {
// Each code point here fits in 16 bits, so one char16_t holds it and drawGlyph can build its text
// from a single QChar. A glyph above 0xFFFF would need a surrogate pair and would not fit this
// type.
constexpr char16_t store = 0xE8D1;
constexpr char16_t receipt = 0xE8B0;
constexpr char16_t mail = 0xE158;
constexpr char16_t drafts = 0xE151;
constexpr char16_t fire = 0xE80E;
constexpr char16_t gavel = 0xE90E;
constexpr char16_t arrowUpRight = 0xE0B2;
constexpr char16_t shield = 0xE32A;
constexpr char16_t diamond = 0xEAD5;
constexpr char16_t flask = 0xEA4B;
constexpr char16_t sparkle = 0xE65F;
constexpr char16_t hexagon = 0xEB39;
constexpr char16_t grass = 0xF205;
constexpr char16_t search = 0xE8B6;
constexpr char16_t sort = 0xE8D5;
constexpr char16_t radioOn = 0xE837;
constexpr char16_t dot = 0xE061;
constexpr char16_t hourglass = 0xE88B;
constexpr char16_t hourglassOff = 0xEF53;
constexpr char16_t storageBox = 0xE1A1;
constexpr char16_t moveToInbox = 0xE168;
constexpr char16_t download = 0xE2C4;
constexpr char16_t undo = 0xE166;
constexpr char16_t saleTag = 0xE54E;
constexpr char16_t bag = 0xE54C;
constexpr char16_t payments = 0xE263;
constexpr char16_t backpack = 0xE8F9;
constexpr char16_t lock = 0xE897;
constexpr char16_t info = 0xE88E;
constexpr char16_t warning = 0xE002;
constexpr char16_t error = 0xE000;
constexpr char16_t check = 0xE86C;
constexpr char16_t refresh = 0xE5D5;
constexpr char16_t back = 0xE5C4;
constexpr char16_t add = 0xE145;
constexpr char16_t remove = 0xE15B;
constexpr char16_t arrow = 0xE5C8;
constexpr char16_t close = 0xE5CD;
constexpr char16_t checkBox = 0xE834;
constexpr char16_t checkBoxBlank = 0xE835;
constexpr char16_t searchOff = 0xEA76;
}  // namespace glyph

// Unscoped on purpose of use: the values turn into int by themselves, which is the form toneOf
// takes.
enum Tone { primary, secondary, buyTone, sellTone, dangerTone };

// A number outside the enum falls to the default and gives the secondary tone, just as `secondary`
// itself does.
inline MarketButtonTone toneOf(int tone) {
  switch (tone) {
    case primary: return MarketButtonTone::primary;
    case buyTone: return MarketButtonTone::buy;
    case sellTone: return MarketButtonTone::sell;
    case dangerTone: return MarketButtonTone::danger;
    default: return MarketButtonTone::secondary;
  }
}

// Reads 0xRRGGBB and ignores the top eight bits, so the colour is always opaque. For example
// 0xE59A5B gives 229, 154, 91, the same colour as kSell.
inline QColor rgb(std::uint32_t v) {
  return QColor(static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF));
}

// The bytes are read as UTF-8.
inline QString q(const std::string& s) {
  return QString::fromStdString(s);
}

inline void drawGlyph(QPainter& p, const QRectF& r, char16_t g, const QColor& c, double px) {
  p.setFont(theme::iconFont(px));
  p.setPen(c);
  p.drawText(r, Qt::AlignCenter, QString(QChar(g)));
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new category. The return after it serves values that match no case.
inline char16_t categoryGlyph(MarketCategory c) {
  switch (c) {
    case MarketCategory::all: return glyph::store;
    case MarketCategory::quillCoins: return glyph::fire;
    case MarketCategory::weapons: return glyph::gavel;
    case MarketCategory::ammunition: return glyph::arrowUpRight;
    case MarketCategory::armor: return glyph::shield;
    case MarketCategory::jewelry:
      return glyph::diamond;
    case MarketCategory::potions: return glyph::flask;
    case MarketCategory::runes: return glyph::sparkle;
    case MarketCategory::gems:
      return glyph::hexagon;
    case MarketCategory::materials:
      return glyph::grass;
  }
  return glyph::store;
}

// The caption style: upper case, small, spaced.
inline void caption(QPainter& p, const QRectF& r, const std::string& text, const QColor& c, double px = 10,
             Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  QFont f = theme::interfaceFont(px, QFont::DemiBold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
  p.setFont(f);
  p.setPen(c);
  // The text is put in upper case before it is elided, because capitals are usually wider. The
  // metrics come from the same spaced font that draws, so the cut matches the painted width.
  p.drawText(r, align | Qt::TextSingleLine,
             QFontMetricsF(f).elidedText(uiText(text).toUpper(), Qt::ElideRight, r.width()));
}

// Text broken into lines within the box; answers the height used.
inline double paragraph(QPainter& p, const QRectF& r, const QString& text, double px, const QColor& c,
                 Qt::Alignment align = Qt::AlignLeft) {
  const QFont f = theme::interfaceFont(px);
  p.setFont(f);
  p.setPen(c);
  // Measured with the same font, flags and box as the drawing below, so both wrap alike. The box's
  // height does not limit the result: long text can answer more than r.height().
  const QRectF used = QFontMetricsF(f).boundingRect(r, static_cast<int>(align) | Qt::TextWordWrap, text);
  p.drawText(r, static_cast<int>(align) | Qt::TextWordWrap, text);
  return used.height();
}

// A name laid in at most `maxLines` lines within the width, broken between
// words; when more is left the last line ends in an ellipsis.
inline QStringList nameLines(const QString& text, const QFont& f, double width, int maxLines = 2) {
  const QFontMetricsF m(f);
  const WrappedLines wrapped = wrapWords(text.toStdString(), width, maxLines, [&](const std::string& piece) {
    return m.horizontalAdvance(QString::fromStdString(piece));
  });
  QStringList lines;
  for (const std::string& l : wrapped.lines) lines.push_back(QString::fromStdString(l));
  // Keeps at least one line in the list, so an empty name still takes up a row and back() below
  // has something to refer to.
  if (lines.isEmpty()) lines.push_back(QString());
  // The ellipsis is added first, since the last line may fit the width and would otherwise show no
  // sign of the missing words. If the longer line no longer fits, elidedText shortens it.
  if (wrapped.truncated) lines.back() = m.elidedText(lines.back() + QStringLiteral("\u2026"), Qt::ElideRight, width);
  return lines;
}

// Draws the name's lines from the box's top, each `lineH` high; answers the height used.
inline double paintNameLines(QPainter& p, const QRectF& box, const QStringList& lines, double px, const QColor& c,
                             int weight, double lineH) {
  // The lines are drawn as given, with no new wrapping, so px and weight should match the font
  // nameLines measured with. Two lines at a lineH of 14 answer 28, and an empty list answers 0.
  double y = box.top();
  for (const QString& line : lines) {
    drawLine(p, QRectF(box.left(), y, box.width(), lineH), line, px, c, Qt::AlignLeft | Qt::AlignVCenter, weight, px);
    y += lineH;
  }
  return y - box.top();
}

}  // namespace quill::client::marketplace_paint
