/*
 * Works out where each part of the top bar sits, from the screen size and a few switches, without
 * drawing anything. resolve handles the collapsed, compact and full forms in turn; the full form
 * splits again into one row for wide screens and stacked rows for tall ones. The side clusters
 * have fixed widths, and the health and mana bars take what is left. A separate shared slot holds
 * the geometry in force, from which TopBarCorner reads the bar's bottom edge.
 */
#include "components/game/hud/top_bar_geometry.h"

#include <algorithm>
#include <cmath>

namespace quill::client {
namespace {

using engine::Rect;

constexpr double kDotWithGap = 22 + 6;
constexpr double kVitalGap = 4;
// The shield strip rides this far above the health bar's top edge: in the
// full bar it fills the gap under the badge, touching neither.
constexpr double kShieldLift = 4;
constexpr double kCompactShieldLift = 3;
constexpr double kShieldHeight = 4;

// Turns NaN, infinities and negative sizes into 0, so they cannot spread through the rectangles.
double finiteOr0(double v) {
  return std::isfinite(v) && v > 0 ? v : 0.0;
}

}  // namespace

double topBarNavWidth(bool compact) {
  return compact ? 4 * 32 + 3 : 4 * 40 + 3;
}

// In the full bar with every switch on, this is 80 + 1 + 40 + 40 = 161, plus 28 for the connection
// dot and its gap, so 189.
double topBarRightWidth(bool compact, bool mobile, bool connected, bool settingsShown) {
  const double button = compact ? 32 : 40;
  // Chat, a divider, PvP; then settings and the fold-away button when there.
  const double box = 2 * button + 1 + (settingsShown ? button : 0) + (mobile ? button : 0);
  return box + (connected ? kDotWithGap : 0);
}

TopBarGeometry TopBarGeometry::resolve(const TopBarGeometryInputs& in) {
  TopBarGeometry g;
  const double w = finiteOr0(in.width);
  const double h = finiteOr0(in.height);
  g.form = in.form;
  // The sliver exists only on the touch scheme.
  if (g.form == TopBarForm::collapsed && !in.mobile) g.form = TopBarForm::full;
  // A square screen counts as wide. This is the only use of the height, so the rectangles depend
  // on it only through this choice.
  g.portrait = h > w;

  if (g.form == TopBarForm::collapsed) {
    g.barSize = VitalBarSize::slim;
    const double bar = vitalBarMetrics(g.barSize).height;
    g.bar = Rect::fromLTWH(0, 0, w, 18);
    g.unfold = Rect::fromLTWH(std::max(0.0, w - 36), 0, std::min(36.0, w), 18);
    const double left = 6;
    // The gap between the bars comes off before halving. At a width of 400 the unfold button
    // starts at 364, the room is 354 and each bar gets 177: health from 6 to 183, mana from 187 to
    // 364.
    const double room = std::max(0.0, g.unfold.left - left - kVitalGap);
    const double each = room / 2;
    g.health = Rect::fromLTWH(left, (18 - bar) / 2, each, bar);
    g.mana = Rect::fromLTWH(left + each + kVitalGap, (18 - bar) / 2, each, bar);
    g.shield = Rect::fromLTWH(g.health.left, g.health.top, 0, 0);
    g.buttonWidth = 36;
    g.buttonHeight = 18;
    return g;
  }

  if (g.form == TopBarForm::compact) {
    g.barSize = VitalBarSize::compact;
    g.buttonWidth = 32;
    g.buttonHeight = 26;
    constexpr double kInsetX = 6, kInsetY = 2, kRow = 26, kGap = 6;
    const double navW = topBarNavWidth(true);
    const double rightW = topBarRightWidth(true, in.mobile, in.connected, in.settingsShown);
    g.bar = Rect::fromLTWH(0, 0, w, kInsetY + kRow + kInsetY);
    g.nav = Rect::fromLTWH(kInsetX, kInsetY, navW, kRow);
    double x = g.nav.right + kGap;
    if (in.compactBadgeShown) {
      const double badgeW = std::clamp(finiteOr0(in.compactBadgeWidth), 0.0, 150.0);
      g.badge = Rect::fromLTWH(x, kInsetY, badgeW, kRow);
      x = g.badge.right + kGap;
    }
    // Held to the right edge until space runs out, then stopped at x, so on a narrow screen it
    // runs off the edge instead of covering the navigation or badge. The bars have shrunk to
    // nothing by then.
    g.right = Rect::fromLTWH(std::max(x, w - kInsetX - rightW), kInsetY, rightW, kRow);
    const double room = std::max(0.0, g.right.left - kGap - x);
    const double each = std::max(0.0, (room - kVitalGap) / 2);
    const double bar = vitalBarMetrics(g.barSize).height;
    const double top = kInsetY + (kRow - bar) / 2;
    g.health = Rect::fromLTWH(x, top, each, bar);
    g.mana = Rect::fromLTWH(x + each + kVitalGap, top, each, bar);
    g.shield = Rect::fromLTWH(g.health.left, g.health.top - kCompactShieldLift, g.health.width(), kShieldHeight);
    return g;
  }

  g.barSize = VitalBarSize::full;
  constexpr double kLeft = 8, kTop = 6, kRight = 8, kBottom = 8, kButton = 40;
  const double bar = vitalBarMetrics(g.barSize).height;
  const double vitalsH = bar + kVitalGap + bar;
  const double badgeH = std::max(finiteOr0(in.badgeHeight), 1.0);
  const double navW = topBarNavWidth(false);
  const double rightW = topBarRightWidth(false, in.mobile, in.connected, in.settingsShown);
  // Stacks mana under health and lays the shield strip above them. A negative width becomes 0
  // first, so callers may pass whatever the subtraction leaves.
  const auto vitalsAt = [&](double left, double top, double width) {
    width = std::max(0.0, width);
    g.health = Rect::fromLTWH(left, top, width, bar);
    g.mana = Rect::fromLTWH(left, top + bar + kVitalGap, width, bar);
    g.shield = Rect::fromLTWH(left, top - kShieldLift, width, kShieldHeight);
  };

  if (!g.portrait) {
    // One row: the clusters at the two ends, the badge over the bars between.
    constexpr double kGap = 10;
    // The row is as tall as the larger of a button and the badge with both bars; the clusters and
    // the middle column are then each centred in it.
    const double rowH = std::max(kButton, badgeH + kVitalGap + vitalsH);
    const double clusterTop = kTop + (rowH - kButton) / 2;
    g.nav = Rect::fromLTWH(kLeft, clusterTop, navW, kButton);
    const double middleLeft = g.nav.right + kGap;
    g.right = Rect::fromLTWH(std::max(middleLeft + kGap, w - kRight - rightW), clusterTop, rightW, kButton);
    // At a width of 1280 with a right cluster of 149, that cluster starts at 1123 and the middle
    // at 181, which leaves 1123 - 10 - 181 = 932 for the badge and bars.
    const double middleW = std::max(0.0, g.right.left - kGap - middleLeft);
    const double columnTop = kTop + (rowH - (badgeH + kVitalGap + vitalsH)) / 2;
    g.badge = Rect::fromLTWH(middleLeft, columnTop, middleW, badgeH);
    vitalsAt(middleLeft, g.badge.bottom + kVitalGap, middleW);
    g.bar = Rect::fromLTWH(0, 0, w, kTop + rowH + kBottom);
    return g;
  }

  // Standing tall: the bars across, then the clusters' row, then the badge's.
  constexpr double kRowGap = 8, kBadgeInset = 6;
  vitalsAt(kLeft, kTop, w - kLeft - kRight);
  const double rowTop = kTop + vitalsH + kRowGap;
  // A badge with its own row does not affect this one; otherwise a badge taller than a button
  // stretches the row, and the buttons are centred in it.
  const double rowH = in.badgeOnThirdRow ? kButton : std::max(kButton, badgeH);
  g.nav = Rect::fromLTWH(kLeft, rowTop + (rowH - kButton) / 2, navW, kButton);
  g.right = Rect::fromLTWH(std::max(g.nav.right, w - kRight - rightW), g.nav.top, rightW, kButton);
  double bottom = rowTop + rowH;
  if (in.badgeOnThirdRow) {
    const double top = bottom + kRowGap;
    g.badge = Rect::fromLTWH(kLeft + kBadgeInset, top, std::max(0.0, w - kLeft - kRight - 2 * kBadgeInset), badgeH);
    bottom = g.badge.bottom;
  } else {
    const double left = g.nav.right + kBadgeInset;
    g.badge = Rect::fromLTWH(left, rowTop + (rowH - badgeH) / 2, std::max(0.0, g.right.left - kBadgeInset - left),
                             badgeH);
  }
  g.bar = Rect::fromLTWH(0, 0, w, bottom + kBottom);
  return g;
}

// One slot for the whole program, handed out by mutable reference: whoever lays out the bar
// assigns it, and it is empty until then.
std::optional<TopBarGeometry>& placedTopBarGeometry() {
  static std::optional<TopBarGeometry> placed;
  return placed;
}

// Before a layout has been placed, the answer comes from a nominal wide screen with the other
// inputs at their defaults, so callers get a usable height from the start.
double TopBarCorner::barBottom() {
  if (const auto& placed = placedTopBarGeometry()) return placed->bottom();
  return TopBarGeometry::resolve({.width = 1280, .height = 720}).bottom();
}

}  // namespace quill::client
