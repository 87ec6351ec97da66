#pragma once
// The glow of the enhanced armour pieces a figure wears, each over its own
// pixels: the legs, the chest (with the hands that lie over it), the boots
// and the helmet, in that order, each at its own level and with its
// sparkles kept to the piece and a pixel about it. A look without pieces
// (an outfit, or the four sheets of a customisable body) has no piece of
// its own to glow over: the body armour's level glows over the whole
// figure instead, as before.
#include <QImage>
#include <QRect>
#include <QRectF>
#include <array>
#include <cstdint>
#include <functional>

#include "appearance/character_sheets.h"
#include "engine/math/vector2.h"

namespace quill::client {

struct PieceGlow {
  // The two rectangles of the hands in a frame (16 x 32 pixels), a row
  // lower on the odd frames of the walk, over which the chest's glow also
  // lies.
  [[nodiscard]] static std::array<QRect, 2> handRects(int frame);
  // Where a piece's sparkles may go: its pixels and one pixel about them,
  // within the frame and a pixel round it; the whole frame for a piece
  // without pixels.
  [[nodiscard]] static QRectF pieceArea(const PixelRect& bounds);
  // The glows of the pieces of `sheets` over frame `frame` of the view row
  // `row`, into a 16 x 32 picture (clear where nothing glows); `levelOf`
  // turns a piece's enhancement into the level shown (0 with the glow off).
  // False, with the picture left clear, when no piece glows.
  static bool paint(QImage& into, const CharacterSheets& sheets, int frame, int row, double t,
                    const std::function<std::int64_t(std::int64_t)>& levelOf);
  // The same laid over a figure whose frame's top-left corner is `topLeft`
  // (world pixels), mirrored as the figure is; false when no piece glows.
  static bool draw(engine::Canvas& canvas, engine::Vector2 topLeft, const CharacterSheets& sheets, int frame, int row,
                   bool mirror, double t, const std::function<std::int64_t(std::int64_t)>& levelOf);
};

}  // namespace quill::client
