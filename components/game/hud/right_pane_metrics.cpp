/*
 * Computes the sizes of the right pane's map, gear and spell blocks, and how neighbouring HUD
 * parts give way to one another. Slot size follows from the pane's inner width, block heights
 * follow from slot size, and their sum decides whether the spells fit. The throttle at the end is
 * separate: it spaces out refreshes and remembers one that was refused.
 */
#include "components/game/hud/right_pane_metrics.h"

#include <algorithm>
#include <cmath>

#include "components/game/hud/game_screen_layout.h"

namespace quill::client {

int DockSlots::columnsFor(double width) {
  // The last column needs no gap after it, so one gap is added to the width before dividing.
  return std::max(static_cast<int>(std::floor((width + kGap) / kSlot)), kMinColumns);
}

double DockSlots::slotSize(double width) {
  const int c = columnsFor(width);
  // The slots stretch to fill the width exactly, with c - 1 gaps between them. When the minimum
  // column count needs more gap than there is width, the result is negative and becomes 0.
  const double slot = (width - (c - 1) * kGap) / c;
  return slot < 0 ? 0 : slot;
}

double RightPaneMetrics::inner() const {
  return std::max(width - 14, 0.0);
}
int RightPaneMetrics::columns() const {
  return DockSlots::columnsFor(inner());
}
double RightPaneMetrics::slotSize() const {
  return DockSlots::slotSize(inner());
}
double RightPaneMetrics::gearWidth() const {
  return slotSize() * 3 + 8 + 14;
}
double RightPaneMetrics::gearHeight() const {
  return slotSize() * 4 + 12 + 14;
}
double RightPaneMetrics::spellsHeight() const {
  // Integer division rounded up, so a partly filled last row still counts: 20 cells in 6 columns
  // would give 25 / 6 = 4 rows.
  const int rows = (kCells + columns() - 1) / columns();
  return rows * slotSize() + std::max(rows - 1, 0) * DockSlots::kGap + 14;
}
double RightPaneMetrics::mapBlockHeight() const {
  const double m = std::min(0.66 * width - 3 - 6, 0.5 * height);
  return std::max(m, 0.0) + 30 + 3;
}
double RightPaneMetrics::heightWithSpells() const {
  return mapBlockHeight() + 6 + gearHeight() + 6 + spellsHeight();
}
double RightPaneMetrics::paneMapSize(bool withSpells) const {
  const double base = std::max(std::min(0.66 * width - 3 - 6, 0.5 * height), 0.0);
  // The 33 is the 30 + 3 that mapBlockHeight adds around the map. Spare height can enlarge the map
  // up to the pane's width less 3, but never shrinks it below the base size.
  double spare = height - 33 - 6 - gearHeight() - 6 - 120;
  if (withSpells) spare -= spellsHeight() + 6;
  return std::max(base, std::min(width - 3, spare));
}

bool rightPaneFitsSpells(HudSize outer) {
  const RightPaneMetrics m{std::max(outer.width - 12, 0.0), std::max(outer.height - 12, 0.0)};
  return m.heightWithSpells() <= m.height;
}

std::optional<bool> rightPaneHasRoomForSpells(const GameScreenLayout* layout, double topBarHeight,
                                              double topBarFullHeight) {
  if (layout == nullptr || !layout->rightDock) return std::nullopt;
  // The part of the top bar not currently showing is taken off the dock's height, so the answer
  // stays the same while the bar slides: full 80 and showing 50 deducts 30.
  const double covered = topBarFullHeight > 0 ? std::max(topBarFullHeight - topBarHeight, 0.0) : 0;
  const engine::Rect& dock = *layout->rightDock;
  return rightPaneFitsSpells({dock.width(), dock.height() - covered});
}

std::pair<double, double> hotbarInsetsOverWorld(const GameScreenLayout* layout) {
  if (layout == nullptr) return {10, 10};
  return {std::max(layout->worldWindow.left + 4, 10.0),
          std::max(layout->screenSize.width - layout->worldWindow.right + 4, 10.0)};
}

double dockedChatLift(double leftInset, double hudScale, double screenWidth) {
  if (leftInset <= 0) return 0;
  const double chatWidth = std::clamp(640 * hudScale + 20, 0.0, std::max(screenWidth, 0.0));
  // Lifts the chat when a 400-wide strip beside the left inset would reach the centred chat. At
  // scale 1 with inset 300, a 1920 screen gives 706 > 630 and a lift of 140.8; a 2560 screen gives
  // 706 < 950 and none.
  if (leftInset + 6 + 400 > (screenWidth - chatWidth) / 2) {
    return 50 * hudScale + 6 * hudScale + 10 + 72 * hudScale + 2.8;
  }
  return 0;
}

GearStatusRowLayout layoutGearStatusRow(double maxWidth, HudSize gearSize,
                                        const std::function<double(double width)>& statusHeightFor,
                                        GearStatusRowRules rules) {
  GearStatusRowLayout out;
  const double gw = std::min(gearSize.width, maxWidth);
  const double gh = gearSize.height;
  out.gear = engine::Rect::fromLTWH(maxWidth - gw, 0, gw, gh);
  const double room = maxWidth - gw - rules.gap;
  // The minimum width is tested first, so the height callback is not asked about a room that is
  // too narrow or negative.
  if (room >= rules.minStatusWidth && statusHeightFor(room) <= gh + 0.5) {
    out.sideBySide = true;
    out.status = engine::Rect::fromLTWH(0, 0, room, gh);
    out.size = {maxWidth, gh};
    return out;
  }
  const double cardHeight = statusHeightFor(maxWidth);
  out.status = engine::Rect::fromLTWH(0, gh + rules.gap, maxWidth, cardHeight);
  out.size = {maxWidth, gh + rules.gap + cardHeight};
  return out;
}

bool CombatRefreshThrottle::request(double nowSeconds) {
  // A refused request leaves _last alone, so repeated requests cannot postpone the next refresh;
  // they collapse into one pending flag that due retries.
  if (_last && nowSeconds - *_last < kMinIntervalSeconds) {
    _pending = true;
    return false;
  }
  _last = nowSeconds;
  _pending = false;
  return true;
}

bool CombatRefreshThrottle::due(double nowSeconds) {
  if (!_pending) return false;
  return request(nowSeconds);
}

}  // namespace quill::client
