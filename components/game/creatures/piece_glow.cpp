/*
 * Builds each glow in a small off-screen picture the size of a sheet frame, or a larger square for
 * the aura, and then draws that picture onto the canvas in world pixels. The pixels of the armour
 * or of the whole figure serve as the mask that UpgradeGlowPainter lights at a given level and
 * time. drawWorn is the entry that chooses between the glow by pieces and the glow of the whole
 * body, and adds the full-set aura last. Nothing is kept between calls, so the pictures are made
 * anew on every draw.
 */
#include "components/game/creatures/piece_glow.h"

#include <QPainter>
#include <algorithm>
#include <array>

#include "components/game/effects/upgrade_glow_painter.h"
#include "engine/qt/qpainter_canvas.h"
#include "sim/progression/weapon_upgrade_glow.h"

namespace quill::client {

std::array<QRect, 2> PieceGlow::handRects(int frame) {
  static constexpr int kBob[] = {0, 1, 0, 1};
  // The mask wraps the frame number into the four steps of the walk: frame 5 counts as frame 1, so
  // its hands lie on rows 25 and 26. QRect includes both corner points, which makes the hands 4 x
  // 2 and 5 x 2 pixels.
  const int bob = kBob[frame & 3];
  // Source columns 3 to 7 and 11 to 16, rows 24 to 26.
  return {QRect(QPoint(3, 24 + bob), QPoint(6, 25 + bob)), QRect(QPoint(11, 24 + bob), QPoint(15, 25 + bob))};
}

QRectF PieceGlow::pieceArea(const PixelRect& bounds) {
  const QRectF frame(0, 0, kSheetFrameWidth, kSheetFrameHeight);
  if (bounds.isEmpty()) return frame;
  // Right and bottom are exclusive edges, hence the 2 added to each side's length. Bounds of 4 to
  // 12 across and 10 to 20 down give an area of 3 to 13 and 9 to 21.
  const QRectF around(bounds.left - 1, bounds.top - 1, bounds.right - bounds.left + 2, bounds.bottom - bounds.top + 2);
  return around.intersected(frame.adjusted(-1, -1, 1, 1));
}

bool PieceGlow::paint(QImage& into, const CharacterSheets& sheets, int frame, int row, double t,
                      const std::function<std::int64_t(std::int64_t)>& levelOf) {
  into = QImage(kSheetFrameWidth, kSheetFrameHeight, QImage::Format_ARGB32_Premultiplied);
  into.fill(Qt::transparent);
  const auto* body =
      sheets.images().empty() ? nullptr : dynamic_cast<const engine::QtImage*>(sheets.images().front().get());
  const auto frameOf = [frame, row](const QImage& sheet) {
    // A sheet under three frames high has no view rows and is read from its top row. Frame 2 of
    // row 1 starts at (32, 32) in a sheet 96 pixels high, but at (32, 0) in one of 32.
    const int r = sheet.height() >= kSheetFrameHeight * 3 ? row : 0;
    return QRect(frame * kSheetFrameWidth, r * kSheetFrameHeight, kSheetFrameWidth, kSheetFrameHeight);
  };
  bool drawn = false;
  // Legs, chest, boots and helmet, the order the pieces were dressed in:
  // a later piece's glow lies over an earlier one's, as its pixels do.
  for (const ArmorLayerSlot slot : kArmorLayerSlots) {
    const auto it = std::find_if(sheets.pieces().begin(), sheets.pieces().end(),
                                 [slot](const CharacterSheets::WornPiece& p) { return p.slot == slot; });
    if (it == sheets.pieces().end()) continue;
    const std::int64_t level = levelOf ? levelOf(it->enhance) : it->enhance;
    const auto* image = dynamic_cast<const engine::QtImage*>(it->image.get());
    // A piece whose picture is missing or is no QtImage is passed over, and the others still glow.
    if (!sim::WeaponUpgradeGlow::showsGlow(level) || image == nullptr) continue;
    // The mask the glow lies on: the piece's own pixels of this frame and,
    // for the chest, the body's hands over it.
    QImage mask(kSheetFrameWidth, kSheetFrameHeight, QImage::Format_ARGB32_Premultiplied);
    // The mask starts clear for each piece, so that one piece's level never lights the pixels of
    // another.
    mask.fill(Qt::transparent);
    {
      // The inner block ends this painter before the mask is read as an image below.
      QPainter painter(&mask);
      painter.drawImage(QPoint(0, 0), image->image(), frameOf(image->image()));
      if (slot == ArmorLayerSlot::chest && body != nullptr) {
        const QRect source = frameOf(body->image());
        // The clip lets through only the hand pixels of the body; without it the chest's glow
        // would spread over the whole figure.
        for (const QRect& hand : handRects(frame)) {
          painter.save();
          painter.setClipRect(hand);
          painter.drawImage(QPoint(0, 0), body->image(), source);
          painter.restore();
        }
      }
    }
    QPainter painter(&into);
    UpgradeGlowPainter::paintWeaponWithGlow(painter, QRectF(0, 0, kSheetFrameWidth, kSheetFrameHeight), level, mask, t,
                                            pieceArea(it->bounds), true);
    drawn = true;
  }
  return drawn;
}

bool PieceGlow::draw(engine::Canvas& canvas, engine::Vector2 topLeft, const CharacterSheets& sheets, int frame, int row,
                     bool mirror, double t, const std::function<std::int64_t(std::int64_t)>& levelOf) {
  QImage glow;
  if (!paint(glow, sheets, frame, row, t, levelOf)) return false;
  const engine::QtImage picture(std::move(glow));
  engine::Paint plain;
  plain.isAntiAlias = false;
  engine::CanvasSave kept(canvas);
  // A mirrored figure is flipped about its own frame: the origin moves to the frame's right edge
  // and x runs leftwards, so source column 0 lands on column 15 and the glow stays within the same
  // 16 pixels.
  canvas.translate(topLeft.x + (mirror ? kSheetFrameWidth : 0), topLeft.y);
  if (mirror) canvas.scale(-1, 1);
  canvas.drawImageRect(picture, picture.getBoundingRect(),
                       engine::Rect::fromLTWH(0, 0, kSheetFrameWidth, kSheetFrameHeight), plain);
  return true;
}

void PieceGlow::drawBody(engine::Canvas& canvas, engine::Vector2 topLeft, const CharacterSheets& sheets, int frame,
                         int row, bool mirror, double t, std::int64_t level) {
  // The figure's own pixels are the glow's mask: every sheet of this frame,
  // laid as the body is.
  QImage body(kSheetFrameWidth, kSheetFrameHeight, QImage::Format_ARGB32_Premultiplied);
  body.fill(Qt::transparent);
  {
    QPainter painter(&body);
    // The mirroring is done here, in the mask, so the finished glow is drawn at topLeft without
    // another flip.
    if (mirror) {
      painter.translate(kSheetFrameWidth, 0);
      painter.scale(-1, 1);
    }
    for (const std::shared_ptr<engine::Image>& image : sheets.images()) {
      const auto* qt = dynamic_cast<const engine::QtImage*>(image.get());
      if (qt == nullptr) continue;
      const int r = qt->height() >= kSheetFrameHeight * 3 ? row : 0;
      painter.drawImage(QPoint(0, 0), qt->image(),
                        QRect(frame * kSheetFrameWidth, r * kSheetFrameHeight, kSheetFrameWidth, kSheetFrameHeight));
    }
  }
  QImage glow(kSheetFrameWidth, kSheetFrameHeight, QImage::Format_ARGB32_Premultiplied);
  glow.fill(Qt::transparent);
  {
    QPainter painter(&glow);
    UpgradeGlowPainter::paintWeaponWithGlow(painter, QRectF(0, 0, kSheetFrameWidth, kSheetFrameHeight), level, body, t,
                                            std::nullopt, true);
  }
  const engine::QtImage glowImage(std::move(glow));
  engine::Paint plain;
  plain.isAntiAlias = false;
  canvas.drawImageRect(glowImage, engine::Rect::fromLTWH(0, 0, kSheetFrameWidth, kSheetFrameHeight),
                       engine::Rect::fromLTWH(topLeft.x, topLeft.y, kSheetFrameWidth, kSheetFrameHeight), plain);
}

void PieceGlow::drawFullSetAura(engine::Canvas& canvas, engine::Vector2 topLeft, std::int64_t level, double t) {
  // The 16 x 32 figure sits at (16, 8) in the 48 pixel square, which leaves room for the rings
  // about it. With topLeft at (100, 50) the centre is (108, 66) and the square starts at (84, 42),
  // so the figure's place in the aura falls back on (100, 50).
  QImage aura(kAuraSize, kAuraSize, QImage::Format_ARGB32_Premultiplied);
  aura.fill(Qt::transparent);
  {
    QPainter painter(&aura);
    painter.setRenderHint(QPainter::Antialiasing, true);
    UpgradeGlowPainter::paintFullSetAura(
        painter,
        QRectF((kAuraSize - kSheetFrameWidth) / 2.0, (kAuraSize - kSheetFrameHeight) / 2.0, kSheetFrameWidth,
               kSheetFrameHeight),
        level, t);
  }
  const engine::QtImage auraImage(std::move(aura));
  engine::Paint plain;
  const engine::Vector2 centre = topLeft + engine::Vector2(kSheetFrameWidth / 2.0, kSheetFrameHeight / 2.0);
  canvas.drawImageRect(
      auraImage, engine::Rect::fromLTWH(0, 0, kAuraSize, kAuraSize),
      engine::Rect::fromLTWH(centre.x - kAuraSize / 2.0, centre.y - kAuraSize / 2.0, kAuraSize, kAuraSize), plain);
}

void PieceGlow::drawWorn(engine::Canvas& canvas, engine::Vector2 topLeft, const CharacterSheets& sheets, int frame,
                         int row, bool mirror, double t, std::int64_t bodyLevel, std::int64_t fullSetLevel,
                         const std::function<std::int64_t(std::int64_t)>& levelOf) {
  const auto shown = [&levelOf](std::int64_t level) { return levelOf ? levelOf(level) : level; };
  // Having pieces decides the branch, not whether one glows: a look whose pieces are all plain
  // gets no body glow instead. draw takes levelOf and maps each piece's level itself, while
  // drawBody expects a level already mapped. The aura further down does not wait for the sheets to
  // be ready.
  if (sheets.ready() && !sheets.pieces().empty()) {
    (void)draw(canvas, topLeft, sheets, frame, row, mirror, t, levelOf);
  } else if (const std::int64_t level = shown(bodyLevel); sheets.ready() && sim::WeaponUpgradeGlow::showsGlow(level)) {
    drawBody(canvas, topLeft, sheets, frame, row, mirror, t, level);
  }
  // The aura of a fully enhanced set rings the figure, over its body and
  // the armour it wears.
  if (const std::int64_t level = shown(fullSetLevel); level >= 1) drawFullSetAura(canvas, topLeft, level, t);
}

}  // namespace quill::client
