/*
 * Works out the rectangles of the action bar without drawing or keeping anything. compute() builds
 * a row along the view's foot, taking slot sizes from actionBarSlotSizing(), while grid() fills
 * the same structure with square cells. slotAt() and contains() test the finished rectangles, so
 * they serve both forms.
 */
#include "components/game/hud/action_bar_layout.h"

#include <algorithm>
#include <cmath>

namespace quill::client {

// At scale 1 the nine gaps take 54. An inner width of 620 gives shares of 56.6, 480 gives
// floor(42.6) = 42, and 400 gives 34, below the floor of 36, so the answer is 48 with scrolls set.
ActionBarSlotSizing actionBarSlotSizing(double innerWidth, double scale) {
  const double s = scale;
  ActionBarSlotSizing sizing;
  const double gaps = (ActionBarLayout::kSlots - 1) * ActionBarLayout::kGap * s;
  if (innerWidth >= 520 * s) {
    sizing.equalShares = true;
    sizing.side = (innerWidth - gaps) / ActionBarLayout::kSlots;
    return sizing;
  }
  const double f = std::floor((innerWidth - gaps) / ActionBarLayout::kSlots);
  if (f >= 36 * s) {
    sizing.side = std::min(f, 48 * s);
    return sizing;
  }
  sizing.side = 48 * s;
  sizing.scrolls = true;
  return sizing;
}

namespace {

// The height the bar takes at scale 1 for its widest panel: slots, the
// panel's padding, the quick row and the margins.
constexpr double kFullHeight = ActionBarLayout::kSlotHeight + 2 * ActionBarLayout::kPanelPadY + ActionBarLayout::kGap +
                               ActionBarLayout::kQuickSize + ActionBarLayout::kBottom;

}  // namespace

// At scale 1 the full bar is 138 high (56 + 16 + 6 + 44 + 16). A view 240 high allows it 96, so a
// requested scale of 1 becomes about 0.70.
std::optional<ActionBarLayout> ActionBarLayout::compute(const engine::Rect& view, double scale, double leftInset,
                                                        double rightInset, double bottomInset, bool showPullLoot) {
  // NaN would pass through min and clamp below and end up in every rectangle.
  if (!std::isfinite(scale)) scale = 1;
  if (view.width() < kMinViewWidth || view.height() < kMinViewHeight) return std::nullopt;
  // A large scale on a small view would have the bar take most of it: the
  // bar grows no taller than two fifths of the view.
  const double s = std::clamp(std::min(scale, view.height() * 0.4 / kFullHeight), 0.5, 3.0);
  // A negative inset counts as zero, so it cannot push the bar outside the view.
  const double left = view.left + std::max(0.0, leftInset);
  const double right = view.right - std::max(0.0, rightInset);
  const double available = right - left;
  const double padX = kPanelPadX * s;
  const double padY = kPanelPadY * s;
  const double gap = kGap * s;
  if (available <= 2 * padX + kSlots) return std::nullopt;
  const double panelWidth = std::min(kMaxPanelWidth * s, available);
  const double inner = panelWidth - 2 * padX;
  ActionBarSlotSizing sizing = actionBarSlotSizing(inner, s);
  double slotWidth = sizing.side;
  // Equal shares vary in width but keep a fixed height; slots of the other sizings are square.
  double slotHeight = sizing.equalShares ? kSlotHeight * s : sizing.side;
  if (sizing.scrolls) {
    // A row that would run past the panel shrinks to fit it instead: a slot
    // out of sight is a key the player cannot see.
    slotWidth = (inner - (kSlots - 1) * gap) / kSlots;
    // Set before the panel's height is worked out, so the panel gets lower along with its slots.
    // An inner width of 400 gives 34.6, not rounded down, and the row fills it exactly.
    slotHeight = slotWidth;
  }
  const double rowWidth = kSlots * slotWidth + (kSlots - 1) * gap;
  const double quick = kQuickSize * s;
  const double panelHeight = slotHeight + 2 * padY;
  const double bottom = view.bottom - std::max(0.0, bottomInset) - kBottom * s;

  ActionBarLayout layout;
  layout.scale = s;
  const double panelLeft = left + (available - panelWidth) / 2;
  layout.panel = engine::Rect::fromLTWH(panelLeft, bottom - panelHeight, panelWidth, panelHeight);
  // Splits what rounding down left over: with an inner width of 480, ten slots of 42 and their
  // gaps take 474, leaving 3 on each side.
  const double rowLeft = panelLeft + padX + (inner - rowWidth) / 2;
  for (int i = 0; i < kSlots; ++i) {
    layout.slots[static_cast<std::size_t>(i)] =
        engine::Rect::fromLTWH(rowLeft + i * (slotWidth + gap), layout.panel.top + padY, slotWidth, slotHeight);
  }
  // The quick row stands over the panel's right end.
  const double quickTop = layout.panel.top - gap - quick;
  const double quickRight = layout.panel.right - 10 * s;
  // Placed from the right: mana first, then health and the loot key, each one step further left.
  layout.manaPotion = engine::Rect::fromLTWH(quickRight - quick, quickTop, quick, quick);
  layout.healthPotion = layout.manaPotion.shift(-(quick + gap), 0);
  if (showPullLoot) layout.pullLoot = layout.healthPotion.shift(-(quick + gap), 0);
  // Counts from the view's own bottom, so a bottom inset is part of the reserved height.
  layout.reservedHeight = view.bottom - quickTop;
  return layout;
}

ActionBarLayout ActionBarLayout::grid(const engine::Rect& area, int columns, double side, double gap, double scale) {
  ActionBarLayout out;
  out.scale = std::clamp(scale, 0.5, 3.0);
  const int cols = std::max(columns, 1);
  // A negative or non-finite side collapses the cells to zero size.
  const double cell = std::isfinite(side) ? std::max(side, 0.0) : 0.0;
  constexpr int kCells = kSlots + 2;
  // Rounds up so that a partly filled last row counts: 12 cells in 5 columns make 3 rows.
  const int rows = (kCells + cols - 1) / cols;
  // With more columns than cells the width covers just the 12 cells, which keeps the last one at
  // the right edge.
  const int used = std::min(cols, kCells);
  const double width = used * cell + (used - 1) * gap;
  const double height = rows * cell + (rows - 1) * gap;
  const double left = area.right - width;
  // A grid taller than its area starts at the area's top and runs over below, rather than above
  // it.
  const double top = area.top + std::max(0.0, (area.height() - height) / 2);
  const auto at = [&](int i) {
    return engine::Rect::fromLTWH(left + (i % cols) * (cell + gap), top + (i / cols) * (cell + gap), cell, cell);
  };
  for (int i = 0; i < kSlots; ++i) out.slots[static_cast<std::size_t>(i)] = at(i);
  out.healthPotion = at(kSlots);
  out.manaPotion = at(kSlots + 1);
  out.panel = engine::Rect::fromLTWH(left, top, width, height);
  return out;
}

std::optional<int> ActionBarLayout::slotAt(engine::Vector2 point) const {
  for (int i = 0; i < kSlots; ++i) {
    if (slots[static_cast<std::size_t>(i)].contains(point)) return i;
  }
  return std::nullopt;
}

// In a row the potion keys stand above the panel and need their own tests; in a grid the panel
// already covers them.
bool ActionBarLayout::contains(engine::Vector2 point) const {
  if (panel.contains(point) || healthPotion.contains(point) || manaPotion.contains(point)) return true;
  return pullLoot && pullLoot->contains(point);
}

}  // namespace quill::client
