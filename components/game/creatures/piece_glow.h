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
  // The square of world pixels the full-set aura is painted in, round the figure.
  static constexpr int kAuraSize = 48;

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
  // The glow of a tempered body armour at `level` over the whole figure of
  // `sheets` (its own pixels are the mask), drawn at `topLeft`.
  static void drawBody(engine::Canvas& canvas, engine::Vector2 topLeft, const CharacterSheets& sheets, int frame,
                       int row, bool mirror, double t, std::int64_t level);
  // The rings and motes of a fully enhanced set at `level`, centred on the
  // figure whose frame's top-left corner is `topLeft`.
  static void drawFullSetAura(engine::Canvas& canvas, engine::Vector2 topLeft, std::int64_t level, double t);
  // All a figure's worn armour shows over its body, the hero's and another
  // player's alike: each enhanced piece over its own pixels, or, for a look
  // without pieces, the body armour's `bodyLevel` over the whole figure; then
  // the aura of a fully enhanced set (`fullSetLevel`, the lowest of the four
  // pieces, 0 unless all are worn). Every level goes through `levelOf` first.
  static void drawWorn(engine::Canvas& canvas, engine::Vector2 topLeft, const CharacterSheets& sheets, int frame,
                       int row, bool mirror, double t, std::int64_t bodyLevel, std::int64_t fullSetLevel,
                       const std::function<std::int64_t(std::int64_t)>& levelOf);
};

}  // namespace quill::client
