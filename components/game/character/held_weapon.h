#pragma once
// A character holds its weapon as a 16 x 16 sprite over its 16 x 32 body
// frame: the hand point of the body, the grip point of the sprite, a turn
// and mirror flags make a pose per weapon family and hand, and the hand bobs
// a pixel with the walk.
#include <cstdint>
#include <functional>
#include <optional>

#include "engine/rendering/canvas.h"
#include "components/game/creatures/creature.h"
#include "imports/held_weapon_holds.h"

namespace quill::client {

inline constexpr std::int64_t kMainHandSlot = 1;
inline constexpr std::int64_t kSecondHandSlot = 3;

struct HeldWeaponLayout {
  // The pose of an item's family for one hand; the built-in pose for an
  // unknown item or family.
  [[nodiscard]] static sim::HeldWeaponPose poseFor(std::optional<std::int64_t> itemClassId, bool leftHand = false);
  [[nodiscard]] static std::optional<sim::WeaponFamily> resolveFamily(std::optional<std::int64_t> itemClassId);
};

struct HeldWeaponTransform {
  // The hand point with its walk bob: 0, -1, 0, +1 pixels for frames 0..3.
  [[nodiscard]] static engine::Vector2 handAt(const sim::HeldWeaponPose& pose, int frame);
  // Moves the canvas so the sprite's grip lies on the hand, turned and
  // mirrored; returns the rectangle to draw the sprite into.
  static engine::Rect apply(engine::Canvas& canvas, const sim::HeldWeaponPose& pose, int frame, double scale);
};

struct HeldWeaponPainter {
  // Draws the 16 x 16 top-left cell of `image` in the pose, `origin` being
  // the body frame's top-left corner and `mirror` a left-facing body.
  static void paintImage(engine::Canvas& canvas, engine::Vector2 origin, bool mirror, int frame,
                         const sim::HeldWeaponPose& pose, const engine::Image& image, double scale = 1);
  // The infused wand's glow behind it, in the same pose.
  static void paintWandGlow(engine::Canvas& canvas, engine::Vector2 origin, bool mirror, int frame,
                            const sim::HeldWeaponPose& pose, DamageElement element, double scale = 1);
  // Places the canvas in the held weapon's frame and lets `draw` paint
  // there, given the weapon's cell.
  static void paintTransformed(engine::Canvas& canvas, engine::Vector2 origin, bool mirror, int frame,
                               const sim::HeldWeaponPose& pose,
                               const std::function<void(engine::Canvas&, const engine::Rect&)>& draw,
                               double scale = 1);
};

}  // namespace quill::client
