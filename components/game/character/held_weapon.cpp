/*
 * Turns an item class into a hand pose and draws a 16 x 16 sprite, a glow or a caller's own
 * painting in that pose. An item id leads to a weapon family, and the family to a pose for one
 * hand. The three painters share one path: save the canvas, move to the body's corner, flip for a
 * left-facing body, then let the transform step place the weapon cell. Since they agree on that
 * order, layers given the same arguments line up.
 */
#include "components/game/character/held_weapon.h"

#include <numbers>

#include "components/game/items/wand_infusion.h"
#include "imports/item_catalog.h"

namespace quill::client {

std::optional<sim::WeaponFamily> HeldWeaponLayout::resolveFamily(std::optional<std::int64_t> itemClassId) {
  if (!itemClassId) return std::nullopt;
  const sim::ItemData* def = sim::ItemImport::byId(*itemClassId);
  if (def == nullptr) return std::nullopt;
  // A family set in the catalog wins; only without one is it worked out from the name,
  // two-handedness and ammo use.
  if (def->weaponFamily) return def->weaponFamily;
  return sim::resolveWeaponFamily(def->name, def->twoHanded, def->usesAmmo, std::nullopt);
}

sim::HeldWeaponPose HeldWeaponLayout::poseFor(std::optional<std::int64_t> itemClassId, bool leftHand) {
  const std::optional<sim::WeaponFamily> family = resolveFamily(itemClassId);
  // Until the holds are loaded the family has no effect, and each item gets the built-in pose.
  const sim::HeldWeaponClassPose pose =
      sim::HeldWeaponHoldImport::isLoaded() ? sim::HeldWeaponHoldImport::forFamily(family)
                                             : sim::HeldWeaponClassPose::builtInDefault();
  return leftHand ? pose.offHand : pose.mainHand;
}

engine::Vector2 HeldWeaponTransform::handAt(const sim::HeldWeaponPose& pose, int frame) {
  static constexpr int kBob[4] = {0, -1, 0, 1};
  // The mask wraps any frame number into the table: frame 5 gives index 1, so x shifts by -1. The
  // bob is sideways; y stays put.
  return engine::Vector2(pose.hand.x + kBob[frame & 3], pose.hand.y);
}

// Leaves the canvas transformed, so callers hold a save around it.
engine::Rect HeldWeaponTransform::apply(engine::Canvas& canvas, const sim::HeldWeaponPose& pose, int frame,
                                        double scale) {
  const engine::Vector2 h = handAt(pose, frame) * scale;
  canvas.translate(h.x, h.y);
  // Turning after the move to the hand and before the grip offset makes the hand the pivot.
  if (pose.rotationDegrees != 0) canvas.rotate(pose.rotationDegrees * std::numbers::pi / 180);
  canvas.translate(-pose.grip.x * scale, -pose.grip.y * scale);
  canvas.scale(pose.mirrorHorizontal ? -1 : 1, pose.mirrorVertical ? -1 : 1);
  return engine::Rect::fromLTWH(0, 0, 16 * scale, 16 * scale);
}

void HeldWeaponPainter::paintImage(engine::Canvas& canvas, engine::Vector2 origin, bool mirror, int frame,
                                   const sim::HeldWeaponPose& pose, const engine::Image& image, double scale) {
  engine::CanvasSave save(canvas);
  canvas.translate(origin.x, origin.y);
  if (mirror) {
    // A left-facing body is its side view flipped about its centre line.
    canvas.translate(16 * scale, 0);
    // With the shift above, x becomes 16 * scale - x: at scale 1, a hand at 12 lands at 4.
    canvas.scale(-1, 1);
  }
  const engine::Rect dst = HeldWeaponTransform::apply(canvas, pose, frame, scale);
  engine::Paint paint;
  paint.isAntiAlias = false;
  paint.filterQuality = engine::FilterQuality::none;
  canvas.drawImageRect(image, engine::Rect::fromLTWH(0, 0, 16, 16), dst, paint);
}

void HeldWeaponPainter::paintWandGlow(engine::Canvas& canvas, engine::Vector2 origin, bool mirror, int frame,
                                      const sim::HeldWeaponPose& pose, DamageElement element, double scale) {
  engine::CanvasSave save(canvas);
  canvas.translate(origin.x, origin.y);
  if (mirror) {
    canvas.translate(16 * scale, 0);
    canvas.scale(-1, 1);
  }
  WandInfusion::paintGlow(canvas, HeldWeaponTransform::apply(canvas, pose, frame, scale), element);
}

void HeldWeaponPainter::paintTransformed(engine::Canvas& canvas, engine::Vector2 origin, bool mirror, int frame,
                                         const sim::HeldWeaponPose& pose,
                                         const std::function<void(engine::Canvas&, const engine::Rect&)>& draw,
                                         double scale) {
  // Calling an empty function would throw, so nothing is touched.
  if (!draw) return;
  engine::CanvasSave save(canvas);
  canvas.translate(origin.x, origin.y);
  if (mirror) {
    canvas.translate(16 * scale, 0);
    canvas.scale(-1, 1);
  }
  // The transform runs while the arguments are evaluated, so the canvas is already placed when the
  // callback starts.
  draw(canvas, HeldWeaponTransform::apply(canvas, pose, frame, scale));
}

}  // namespace quill::client
