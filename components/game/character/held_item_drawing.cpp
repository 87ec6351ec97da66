#include "components/game/character/held_item_drawing.h"

#include <QImage>
#include <QPainter>
#include <memory>
#include <string>

#include "components/game/character/held_weapon.h"
#include "components/game/effects/unique_auras.h"
#include "components/game/effects/upgrade_glow_painter.h"
#include "components/game/items/ground_loot_layer.h"
#include "components/game/map/held_item_art.h"
#include "engine/cache/images.h"
#include "engine/game/quarry.h"
#include "engine/qt/qpainter_canvas.h"

namespace quill::client {

bool HeldItemDrawing::paint(engine::Canvas& canvas, engine::Vector2 origin, bool mirror, int frame,
                            const HeldItemLook& look, bool secondHand, double clockSeconds,
                            double glowPhase) {
  if (look.itemClassId <= 0) return false;
  // A sheet weapon in its forged tier's look; the item's icon otherwise.
  std::shared_ptr<engine::Image> image = HeldItemArt::imageFor(look.itemClassId);
  if (image == nullptr) {
    const std::string path = itemIconPath(look.itemClassId);
    image = engine::Quarry::images().fromCache(path);
    if (image == nullptr) {
      if (!engine::Quarry::images().containsKey(path)) (void)engine::Quarry::images().load(path);
      return false;
    }
  }
  const auto pose = HeldWeaponLayout::poseFor(look.itemClassId, secondHand);
  // An infused wand glows in its element's colour behind it.
  if (look.wandElement) HeldWeaponPainter::paintWandGlow(canvas, origin, mirror, frame, pose, *look.wandElement);
  HeldWeaponPainter::paintImage(canvas, origin, mirror, frame, pose, *image);
  // A unique weapon crackles red every few seconds.
  if (look.unique) UniqueWeaponCracklingEffect::paint(canvas, origin, mirror, frame, pose, clockSeconds);
  // An enhanced weapon glows over its own pixels, in the same pose.
  const auto* qt = dynamic_cast<const engine::QtImage*>(image.get());
  if (look.enhanceLevel < 1 || qt == nullptr) return true;
  QImage glow(16, 16, QImage::Format_ARGB32_Premultiplied);
  glow.fill(Qt::transparent);
  {
    QPainter painter(&glow);
    UpgradeGlowPainter::paintWeaponWithGlow(painter, QRectF(0, 0, 16, 16), look.enhanceLevel, qt->image(),
                                            glowPhase, std::nullopt, true);
  }
  HeldWeaponPainter::paintImage(canvas, origin, mirror, frame, pose, engine::QtImage(glow));
  return true;
}

}  // namespace quill::client
