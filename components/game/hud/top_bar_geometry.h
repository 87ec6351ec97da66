#pragma once
// Where the top bar puts its pieces along the top of the game stage: in a
// wide window one strip (the navigation buttons, the level badge over the
// two vital bars across the middle, the right-hand buttons); in a tall one
// the vital bars across the whole width over a row of the two clusters,
// the badge between them or on a third row; the compact form one short
// row; folded away on the touch scheme, a sliver with the two bars. The
// world's HUD draws the strip and the bars where this says and the widgets
// stand where it says, so the two never drift apart; everything under the
// bar (the buttons, the chips, the minimap, the panels kept clear of it)
// starts at its foot. Plain values, so the rules are tested without a window.
#include <cstdint>
#include <optional>

#include "engine/math/vector2.h"

namespace quill::client {

enum class TopBarForm { full, compact, collapsed };
// The bars' three sizes: the full bar's, the compact row's, the sliver's.
enum class VitalBarSize { full, compact, slim };

struct VitalBarMetrics {
  double height = 18;
  double textSize = 12;
};
[[nodiscard]] constexpr VitalBarMetrics vitalBarMetrics(VitalBarSize size) {
  switch (size) {
    case VitalBarSize::compact:
      return {14, 10};
    case VitalBarSize::slim:
      return {12, 9};
    case VitalBarSize::full:
      break;
  }
  return {18, 12};
}

struct TopBarGeometryInputs {
  // The stage the bar lies across, in logical pixels.
  double width = 0;
  double height = 0;
  TopBarForm form = TopBarForm::full;
  bool mobile = false;
  bool connected = false;
  // The settings button is there only where settings can be opened.
  bool settingsShown = true;
  // The full badge's height as laid out (a long class name takes two lines).
  double badgeHeight = kBadgeHeight;
  // In a tall window: the badge's name does not fit between the clusters.
  bool badgeOnThirdRow = false;
  // The compact badge: whether the row has room for it, and its width.
  bool compactBadgeShown = false;
  double compactBadgeWidth = 0;

  // One line of the class name over the level, with the badge's margins.
  static constexpr double kBadgeHeight = 35;
};

struct TopBarGeometry {
  TopBarForm form = TopBarForm::full;
  bool portrait = false;
  VitalBarSize barSize = VitalBarSize::full;
  // The strip's own rectangle, from the stage's top edge across its width.
  engine::Rect bar;
  // The clusters and the badge; empty when not shown.
  engine::Rect nav;
  engine::Rect badge;
  engine::Rect right;
  // The two vital bars and the overheal shield's strip over the health bar.
  engine::Rect health;
  engine::Rect mana;
  engine::Rect shield;
  // The sliver's button that brings the bar back.
  engine::Rect unfold;
  // A button's side in this form and the gap between the dot and the box.
  double buttonWidth = 40;
  double buttonHeight = 40;

  [[nodiscard]] static TopBarGeometry resolve(const TopBarGeometryInputs& in);
  // Where the pieces under the bar may start.
  [[nodiscard]] double bottom() const { return bar.bottom; }
  bool operator==(const TopBarGeometry&) const = default;
};

// The width of the navigation cluster (four buttons, three dividers) and of
// the right-hand cluster (the dot while connected, then the chat, PvP,
// settings and, on the touch scheme, the fold-away button) in a form.
[[nodiscard]] double topBarNavWidth(bool compact);
[[nodiscard]] double topBarRightWidth(bool compact, bool mobile, bool connected, bool settingsShown);

// The geometry the top bar over the game stage was last laid out with, in
// the stage's coordinates; none while no bar stands over a stage.
[[nodiscard]] std::optional<TopBarGeometry>& placedTopBarGeometry();

// What the bar and the column of buttons under its left end (the purse
// line, then Leave and Host co-op, then the night reign's chip) keep from
// the pieces drawn over the world.
struct TopBarCorner {
  static constexpr double kUnderBar = 18 + 4 + 40 + 4 + 40;
  static constexpr double kRight = 12 + 265;
  // The bar's foot over the stage as last laid out, or the full bar's of
  // a wide window while none is.
  [[nodiscard]] static double barBottom();
  [[nodiscard]] static double bottom() { return barBottom() + kUnderBar; }
};

}  // namespace quill::client
