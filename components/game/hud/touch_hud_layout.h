#pragma once
// The touch scheme's layout: where the walk control and the action arc stand
// by default, the zones the player may drag each into, and the places of the
// arc's attack, pickup, hotbar, page and potion buttons. All lengths are
// logical pixels; angles are radians in screen terms (y grows downwards), so
// -pi points left and -pi/2 up.
#include <optional>
#include <vector>

#include "client/settings/hud_layout_offsets.h"
#include "engine/math/vector2.h"
#include "sim/items/inventory_potion_policy.h"

namespace quill::client {

struct SafeInsets {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

class HudLayoutGeometry {
 public:
  // The default places on a screen of `size`: the walk control at the lower
  // left (the arrow pad is its 152 s square with 18 round it, the stick
  // 132 s), the action arc's `clusterSize` square at the lower right.
  [[nodiscard]] static HudLayoutGeometry compute(const SafeInsets& insets, engine::Vector2 size, bool arrowPad,
                                                 double clusterSize, double scale);

  [[nodiscard]] bool portrait() const { return _size.y > _size.x; }
  [[nodiscard]] engine::Vector2 size() const { return _size; }

  // Tests look inside through these.
  [[nodiscard]] const engine::Rect& walkRect() const { return _walk; }
  [[nodiscard]] const engine::Rect& actionsRect() const { return _actions; }

  [[nodiscard]] const engine::Rect& defaultRect(HudControl control) const {
    return control == HudControl::walk ? _walk : _actions;
  }
  // The walk control keeps to the left half, the actions to the right half,
  // both below the top fifth of the screen.
  [[nodiscard]] engine::Rect zone(HudControl control) const;
  // The offset kept inside the zone; a default place already reaching out of
  // it may stay but not move further out.
  [[nodiscard]] HudOffset clamp(HudControl control, HudOffset offset) const;
  [[nodiscard]] engine::Rect rect(HudControl control, HudOffset offset) const;

 private:
  engine::Vector2 _size;
  SafeInsets _insets;
  engine::Rect _walk;
  engine::Rect _actions;
};

// A drag of a control's handle by `delta` in the editor's working copy.
[[nodiscard]] HudLayoutOffsets dragHudControl(const HudLayoutOffsets& working, const HudLayoutGeometry& geometry,
                                              HudControl control, HudOffset delta);

struct MobileActionArcSlot {
  int index = 0;
  engine::Vector2 centre;
  double size = 0;
};

struct MobilePotionArcSlot {
  sim::PotionCarryKind kind = sim::PotionCarryKind::health;
  engine::Vector2 centre;
  double size = 0;
};

// Points relative to the top-left corner of the arc's square.
struct MobileActionArcLayout {
  double arcRadius = 0;
  double clusterSize = 0;
  engine::Vector2 attackCenter;
  engine::Vector2 pickupCenter;
  engine::Vector2 pageCenter;
  std::vector<MobileActionArcSlot> arcSlots;
  // Both potions, or none when they would touch another button.
  std::vector<MobilePotionArcSlot> potionSlots;
  double attackSize = 0;
  double pickupSize = 0;
  double pageButtonSize = 0;

  [[nodiscard]] static MobileActionArcLayout compute(double arcRadius, double clusterSize, double scale);
  // t = 0 is straight left of the centre, t = 1 straight above it.
  [[nodiscard]] static engine::Vector2 pointOnArc(engine::Vector2 centre, double radius, double t);
  // The width the pickup and attack buttons take from the square's right edge.
  [[nodiscard]] double attackOnlyWidth() const { return clusterSize - (pickupCenter.x - pickupSize / 2); }
};

}  // namespace quill::client
