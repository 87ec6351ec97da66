#pragma once
// The look the bag, stash, chest and loot filter screens share: their
// colours, and the boxes, lines and buttons they are drawn of.
#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <string>

namespace quill::client::panel_paint {

inline const QColor kGold{0xD4, 0xA8, 0x4B};
inline const QColor kMuted{0x8A, 0x7A, 0x66};
inline const QColor kText{0xED, 0xE3, 0xD0};
inline const QColor kLight{0xC4, 0xB4, 0x9A};
inline const QColor kCellFill{0x18, 0x13, 0x10};
inline const QColor kCellBorder{0x6B, 0x53, 0x40};
inline const QColor kUniqueBorder{0x8E, 0x4F, 0x5F};
inline const QColor kRed{0xC4, 0x5C, 0x5C};
inline const QColor kSurface{0x1F, 0x18, 0x14};
inline const QColor kHeaderStrip{0x16, 0x11, 0x0E};
inline const QColor kCardTitle{0x9A, 0x7A, 0x3A};
inline const QColor kButtonDark{0x34, 0x2A, 0x22};
inline const QColor kBackdrop{0x0C, 0x09, 0x08, 0xCC};

[[nodiscard]] QColor withAlpha(QColor c, double a);
// The text in the player's language, cleaned as every interface text is.
[[nodiscard]] QString uiText(const std::string& text);

// One line in the box, cleaned of the signs the small fonts draw poorly
// (names and numbers come untranslated): the font shrinks down to `minPx`
// to fit, then the text is cut with an ellipsis, so no text runs out of its box.
void drawLine(QPainter& p, const QRectF& box, const QString& text, double px, const QColor& color,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, int weight = QFont::Normal, double minPx = 8);
void frameBox(QPainter& p, const QRectF& r, const QColor& fill, const QColor& border, double radius = 4,
              double width = 1);
void button(QPainter& p, const QRectF& r, const QString& label, bool primary, bool enabled, bool destructive = false);
// An outlined button showing one icon of the icon font, `px` high, dimmed while disabled.
void iconButton(QPainter& p, const QRectF& r, char16_t glyph, bool enabled, double px = 16);
// A gold coin filling the disc: a darker rim and an inner ring.
void goldCoin(QPainter& p, const QRectF& disc);
// A stack's count at a tile's bottom right (2 from its right, 1 from its
// foot), `px` high: the colour over a black rim and a soft dark shadow, so
// it reads over any item picture.
void outlinedCount(QPainter& p, const QRectF& tile, const QString& count, double px = 9, const QColor& color = kText);

}  // namespace quill::client::panel_paint
