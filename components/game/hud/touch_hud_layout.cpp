/*
 * Computes where the touch controls go, with no drawing or stored state. HudLayoutGeometry gives
 * the movement and action controls their default rectangles and limits how far a drag may shift
 * them. MobileActionArcLayout places the buttons inside the action cluster, in coordinates that
 * start at the cluster's top left.
 */
#include "components/game/hud/touch_hud_layout.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quill::client {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The range is widened to include 0, so the default position stays allowed even when it lies
// outside the zone. It also keeps low from exceeding high, which std::clamp requires: 12 and -5
// become 0 and 0. A NaN or infinite offset counts as no offset.
double clampAxis(double offset, double low, double high) {
  if (!std::isfinite(offset)) return 0;
  return std::clamp(offset, std::min(low, 0.0), std::max(high, 0.0));
}

double squared(engine::Vector2 a, engine::Vector2 b) {
  const double dx = a.x - b.x;
  const double dy = a.y - b.y;
  return dx * dx + dy * dy;
}

}  // namespace

HudLayoutGeometry HudLayoutGeometry::compute(const SafeInsets& insets, engine::Vector2 size, bool arrowPad,
                                             double clusterSize, double scale) {
  HudLayoutGeometry g;
  g._size = size;
  g._insets = insets;
  // A square screen counts as landscape.
  const bool portrait = size.y > size.x;
  const double walkSide = arrowPad ? 152 * scale + 36 : 132 * scale;
  const double walkLeft = (portrait ? -16.0 : 16.0) + (arrowPad ? 0.0 : 28.0);
  const double gap = insets.bottom + 6 + (portrait ? 36.0 : 16.0) + (arrowPad ? 0.0 : 14.0);
  g._walk = engine::Rect::fromLTWH(walkLeft, size.y - gap - walkSide, walkSide, walkSide);
  g._actions = engine::Rect::fromLTWH(size.x - (insets.right + 6) - clusterSize,
                                      size.y - (insets.bottom + 14) - clusterSize, clusterSize, clusterSize);
  return g;
}

// The walk control gets the left half and the actions the right. The top fifth of the screen stays
// free: at height 800 without insets, a zone runs from 160 to 794.
engine::Rect HudLayoutGeometry::zone(HudControl control) const {
  const double top = _insets.top + 0.2 * _size.y;
  const double bottom = _size.y - _insets.bottom - 6;
  if (control == HudControl::walk) return engine::Rect::fromLTRB(_insets.left, top, _size.x / 2, bottom);
  return engine::Rect::fromLTRB(_size.x / 2, top, _size.x - _insets.right, bottom);
}

HudOffset HudLayoutGeometry::clamp(HudControl control, HudOffset offset) const {
  const engine::Rect base = defaultRect(control);
  const engine::Rect z = zone(control);
  return HudOffset{clampAxis(offset.x, z.left - base.left, z.right - base.right),
                   clampAxis(offset.y, z.top - base.top, z.bottom - base.bottom)};
}

engine::Rect HudLayoutGeometry::rect(HudControl control, HudOffset offset) const {
  const HudOffset clamped = clamp(control, offset);
  return defaultRect(control).shift(clamped.x, clamped.y);
}

HudLayoutOffsets dragHudControl(const HudLayoutOffsets& working, const HudLayoutGeometry& geometry, HudControl control,
                                HudOffset delta) {
  const bool portrait = geometry.portrait();
  // The stored offset is clamped before the drag is added, so an excess has no dead travel. With a
  // stored 100 and a limit of 40, dragging by -10 gives 30 at once.
  const HudOffset current = geometry.clamp(control, working.of(control, portrait));
  const HudOffset moved = geometry.clamp(control, HudOffset{current.x + delta.x, current.y + delta.y});
  return working.withOffset(control, moved, portrait);
}

engine::Vector2 MobileActionArcLayout::pointOnArc(engine::Vector2 centre, double radius, double t) {
  // With y growing downward, t = 0 lies left of the centre and t = 1 straight above it.
  const double theta = t * kPi / 2 - kPi;
  return engine::Vector2(centre.x + radius * std::cos(theta), centre.y + radius * std::sin(theta));
}

MobileActionArcLayout MobileActionArcLayout::compute(double arcRadius, double clusterSize, double scale) {
  const double s = scale;
  MobileActionArcLayout l;
  l.arcRadius = arcRadius;
  l.clusterSize = clusterSize;
  l.attackSize = 78 * s;
  // Leaves 12 scaled pixels between the attack button and the cluster's right and bottom edges.
  const double e = clusterSize - 12 * s - l.attackSize / 2;
  l.attackCenter = engine::Vector2(e, e);
  l.pickupSize = 46 * s;
  l.pickupCenter = engine::Vector2(e - l.attackSize / 2 - 8 * s - l.pickupSize / 2, e + 24 * s);
  const double slotSize = 54 * s;
  for (int i = 0; i < 5; ++i) {
    // Dividing by 4.0 puts slots on both ends of the quarter circle, 22.5 degrees apart.
    l.arcSlots.push_back({i, pointOnArc(l.attackCenter, arcRadius, i / 4.0), slotSize});
  }
  l.pageButtonSize = 28 * s;
  const engine::Vector2 first = l.arcSlots.front().centre;
  l.pageCenter = engine::Vector2(first.x - slotSize / 2 - 8 * s - l.pageButtonSize / 2, first.y - 4 * s);

  // The potions sit between the attack button and the slots, both or neither.
  const double potionSize = 48 * s;
  const double g = potionSize / 2;
  const double gap = 3 * s;
  // The nearest and farthest distances at which a potion clears the attack button and the slots.
  // At scale 1 they are 66 and arcRadius - 54, so a radius below 120 leaves no room and
  // potionSlots stays empty.
  const double inner = l.attackSize / 2 + g + gap;
  const double outer = arcRadius - slotSize / 2 - g - gap;
  if (outer < inner) return l;
  const double r = inner + (outer - inner) * 0.65;
  const std::array<MobilePotionArcSlot, 2> potions{
      MobilePotionArcSlot{sim::PotionCarryKind::health, pointOnArc(l.attackCenter, r, 0.22), potionSize},
      MobilePotionArcSlot{sim::PotionCarryKind::mana, pointOnArc(l.attackCenter, r, 0.78), potionSize}};
  struct Circle {
    engine::Vector2 centre;
    double radius;
  };
  // The ring distance alone does not rule out the loot and page buttons or a slot beside a potion,
  // so each circle is checked. One collision drops both potions; touching at exactly the gap is
  // allowed.
  std::vector<Circle> obstacles{
      {l.attackCenter, l.attackSize / 2},
      {l.pickupCenter, l.pickupSize / 2},
      {engine::Vector2(l.pageCenter.x, l.pageCenter.y - l.pageButtonSize / 2 - gap), l.pageButtonSize / 2},
      {engine::Vector2(l.pageCenter.x, l.pageCenter.y + l.pageButtonSize / 2 + gap), l.pageButtonSize / 2}};
  for (const MobileActionArcSlot& slot : l.arcSlots) obstacles.push_back({slot.centre, slot.size / 2});
  for (const MobilePotionArcSlot& p : potions) {
    for (const Circle& o : obstacles) {
      const double keep = o.radius + g + gap;
      if (squared(p.centre, o.centre) < keep * keep) return l;
    }
  }
  const double apart = 2 * g + gap;
  if (squared(potions[0].centre, potions[1].centre) < apart * apart) return l;
  l.potionSlots.assign(potions.begin(), potions.end());
  return l;
}

}  // namespace quill::client
