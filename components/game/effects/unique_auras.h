#pragma once
// What a character's gear and temper show on its figure: a violet ring
// climbing the body now and then while it wears a unique armour, a red
// ground aura with fire tongues and sparks that grows with its axe rage,
// and red crackling bolts on a held unique weapon. Plain paint routines with
// no state: every frame depends only on the caller's clock and figures.
#include <optional>

#include "engine/rendering/canvas.h"
#include "imports/held_weapon_holds.h"

namespace quill::client {

// The standard cubic easing curves through (0, 0) and (1, 1).
[[nodiscard]] double easeOutCubicBezier(double x);    // controls (0, 0) and (0.58, 1)
[[nodiscard]] double easeInOutCubicBezier(double x);  // controls (0.42, 0) and (0.58, 1)

struct UniqueArmorAuraEffect {
  static constexpr double kPeriodSeconds = 5;
  static constexpr double kShownSeconds = 1.05;
  // Where the ring is and how strong at the clock; none between rings.
  struct Ring {
    engine::Vector2 centre;
    int alpha = 0;
    double halfWidth = 0;
    double halfHeight = 0;
  };
  [[nodiscard]] static std::optional<Ring> ringAt(double bodyWidth, double bodyHeight, double t);
  // `canvas` at the body box's top-left corner.
  static void paint(engine::Canvas& canvas, double bodyWidth, double bodyHeight, double t);
};

struct RageAuraEffect {
  // 0 with no rage (or no rage to be had), else the share of the most.
  [[nodiscard]] static double intensity(double maximumBonus, double currentBonus);
  // The aura's radius in pixels; 0 with no rage.
  [[nodiscard]] static double radiusFor(double maximumBonus, double currentBonus);
  [[nodiscard]] static int tongueCount(double intensity);
  [[nodiscard]] static int sparkCount(double intensity);
  static void paint(engine::Canvas& canvas, double bodyWidth, double bodyHeight, double maximumBonus, double t,
                    double currentBonus);
};

struct UniqueWeaponCracklingEffect {
  static constexpr double kPeriodSeconds = 3;
  static constexpr double kShownSeconds = 0.82;
  // The bolts' alpha byte at the clock, 0 when nothing is drawn.
  [[nodiscard]] static int alphaAt(double t);
  // In the weapon's own 16 x 16 cell (`cell` as the held weapon's frame gives it).
  static void paintInCell(engine::Canvas& canvas, const engine::Rect& cell, double t);
  // On the held weapon, in the pose it is drawn in: `origin` is the body
  // frame's top-left corner, `mirror` a left-facing body.
  static void paint(engine::Canvas& canvas, engine::Vector2 origin, bool mirror, int frame,
                    const sim::HeldWeaponPose& pose, double t);
};

}  // namespace quill::client
