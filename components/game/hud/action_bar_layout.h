#pragma once
// Where the bottom action bar puts its panel, its ten slots and the quick row
// of potion keys above it, for a view and an interface scale. Every size
// grows with the scale, and the whole bar (its labels too) always stays
// inside the view: a view too narrow for ten slots shrinks them, and one too
// small for the bar at all shows none.
#include <array>
#include <optional>

#include "engine/math/vector2.h"

namespace quill::client {

struct ActionBarSlotSizing {
  // Each slot's side.
  double side = 0;
  // True when the slots share the row evenly; false when they keep their
  // natural side in a row of that width.
  bool equalShares = false;
  // True when even the smallest side leaves the row wider than the panel.
  bool scrolls = false;
};

// From the panel's inner width w at scale s: from 520s on, ten equal shares;
// below it floor((w - 54s) / 10) capped at 48s while that is at least 36s,
// else 48s in a row that would scroll.
[[nodiscard]] ActionBarSlotSizing actionBarSlotSizing(double innerWidth, double scale);

struct ActionBarLayout {
  static constexpr int kSlots = 10;
  // Logical pixels at scale 1.
  static constexpr double kMaxPanelWidth = 640;
  static constexpr double kPanelPadX = 10;
  static constexpr double kPanelPadY = 8;
  static constexpr double kGap = 6;
  static constexpr double kBottom = 16;
  static constexpr double kSlotHeight = 56;
  static constexpr double kQuickSize = 44;
  // The least room a shown bar needs: smaller views (a thumbnail of the
  // world) are left to the world alone.
  static constexpr double kMinViewWidth = 400;
  static constexpr double kMinViewHeight = 240;

  double scale = 1;
  engine::Rect panel;
  std::array<engine::Rect, kSlots> slots{};
  // The potion keys of the quick row: health ("R") then mana ("E").
  engine::Rect healthPotion;
  engine::Rect manaPotion;
  // The pull-loot key left of them, when the bar shows one.
  std::optional<engine::Rect> pullLoot;
  // From the top of the quick row to the view's bottom: what texts drawn
  // at the foot (chat lines, messages) keep clear of.
  double reservedHeight = 0;

  // The bar of a view at `scale`, between `leftInset` and `rightInset`, none
  // when the view has no room for it. Scales are clamped to 0.5..3.
  [[nodiscard]] static std::optional<ActionBarLayout> compute(const engine::Rect& view, double scale,
                                                              double leftInset = 0, double rightInset = 0,
                                                              double bottomInset = 0, bool showPullLoot = true);
  // The bar as a grid of square cells of `side`, `columns` to a row with
  // `gap` between them, right-aligned and centred upright in `area` (the
  // docked pane's card): the ten slots row by row, then the health and mana
  // potions. Nothing is reserved at the view's foot.
  [[nodiscard]] static ActionBarLayout grid(const engine::Rect& area, int columns, double side, double gap,
                                            double scale);
  [[nodiscard]] std::optional<int> slotAt(engine::Vector2 point) const;
  // The bar's whole area: taps in it are the bar's, never a walk.
  [[nodiscard]] bool contains(engine::Vector2 point) const;
};

}  // namespace quill::client
