#pragma once
// What the bag screen's layout, input and painting share, each in its own file.
#include <QFont>
#include <QRectF>
#include <QString>
#include <vector>

namespace quill::client::inventory_overlay_parts {

// Where a card's stat chips stand, from the top left of its body: a flow that
// wraps, 10 pixels apart across and 8 between rows; a chip whose value runs
// past 28 characters takes the body's whole width, so a gem's effect is not cut
// to a stub.
[[nodiscard]] std::vector<QRectF> cardChipRects(const std::vector<QString>& values, double bodyWidth, double chipWidth,
                                                double chipHeight);

// The two-line header of a narrow upright window, 72 high: the title's line
// (36, as high as its close button) this far below the top, the subtitle's
// two lines of 14 under it.
inline constexpr double kTwoLineHeaderTop = 4;
inline constexpr double kTwoLineTitleLine = 36;

// The icon font's mosaic at the left of an item card's header.
inline constexpr char16_t kCardHeaderGlyph = 0xE660;

// The bag's scrollbar thumb over the rows in view, at least 24 pixels long.
[[nodiscard]] QRectF thumbRect(const QRectF& bar, int rows, int rowsShown, double scroll);
// A card's footnote in lines that fit its width (forge notes run to a few sentences).
[[nodiscard]] std::vector<QString> footnoteLines(const QString& text, double width);

// An ability card's text: italic, smaller on a small card.
[[nodiscard]] QFont abilityCardFont(bool small);
// An ability card's text in the lines its width holds: each line the text
// itself breaks (a rite's title, then each thing it does) wrapped at its words,
// a word wider than the card at any letter. No line is dropped.
[[nodiscard]] std::vector<QString> abilityCardLines(const QString& text, double width, bool small);
// The height of an ability card of that many lines: a one-line card keeps the
// card's own height, each further line adds the font's line spacing.
[[nodiscard]] double abilityCardHeight(std::size_t lines, bool small);

}  // namespace quill::client::inventory_overlay_parts
