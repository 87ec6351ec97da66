#pragma once
// The sizes of the right dock pane beside a wide world (the minimap on top,
// the gear beside a status card, the character's offense card, and when it
// is tall enough the hotbar's twelve cells as a grid), and the small
// placement rules the HUD takes from the docks: where the desktop hotbar may
// reach under the world and how far the chat lifts above a docked bag.
#include <functional>
#include <optional>
#include <utility>

#include "components/game/hud/game_screen_layout.h"
#include "engine/math/vector2.h"

namespace quill::client {

struct GameScreenLayout;

struct DockSlots {
  static constexpr double kGap = 4;
  static constexpr double kSlot = 48;
  static constexpr int kMinColumns = 4;
  // The side of one square slot in a row this wide; at least four columns
  // are assumed, so a narrow row gets slots under 48.
  [[nodiscard]] static double slotSize(double width);
  [[nodiscard]] static int columnsFor(double width);
};

// The pane's inner size (its outer size less 12 each way) and what it fits.
struct RightPaneMetrics {
  double width = 0;
  double height = 0;

  static constexpr int kCells = 12;  // ten hotbar slots and two potions

  [[nodiscard]] double inner() const;
  [[nodiscard]] int columns() const;
  [[nodiscard]] double slotSize() const;
  [[nodiscard]] double gearWidth() const;
  [[nodiscard]] double gearHeight() const;
  [[nodiscard]] double spellsHeight() const;
  [[nodiscard]] double mapBlockHeight() const;
  [[nodiscard]] double heightWithSpells() const;
  // The docked minimap's side: its base size, grown into the height the
  // gear (and the spell grid) leave beyond a reserve of 120.
  [[nodiscard]] double paneMapSize(bool withSpells) const;
};

// Whether a right pane of this outer size shows the spell grid below the
// minimap, gear and offense card (the desktop hotbar then leaves the world).
[[nodiscard]] bool rightPaneFitsSpells(HudSize outer);

// The same for the layout's right dock, less what the expanded top bar
// covers of it; none without a layout or a right dock.
[[nodiscard]] std::optional<bool> rightPaneHasRoomForSpells(const GameScreenLayout* layout, double topBarHeight,
                                                            double topBarFullHeight);

// (left, right): how far from the screen's edges the desktop hotbar starts.
[[nodiscard]] std::pair<double, double> hotbarInsetsOverWorld(const GameScreenLayout* layout);

// How far above the bottom the chat must end when a bag is docked on the
// left and the chat would reach the hotbar's middle.
[[nodiscard]] double dockedChatLift(double leftInset, double hudScale, double screenWidth);

// The gear status row: the gear box on the right, the status card beside it
// when the card fits in the room left (at least `minStatusWidth`) without
// growing taller than the gear, else below the gear.
struct GearStatusRowLayout {
  engine::Rect gear;
  engine::Rect status;
  HudSize size;
  bool sideBySide = false;
};
struct GearStatusRowRules {
  double gap = 6;
  double minStatusWidth = 72;
};
// `statusHeightFor` answers the status card's height at an exact width.
[[nodiscard]] GearStatusRowLayout layoutGearStatusRow(double maxWidth, HudSize gearSize,
                                                      const std::function<double(double width)>& statusHeightFor,
                                                      GearStatusRowRules rules = {});

// Asks for a fresh combat display at most once every two seconds, however
// often the gear changes. A change held back is not forgotten: it is asked
// for once the two seconds have passed, or the sheet would show the gear
// before the last swap.
class CombatRefreshThrottle {
 public:
  static constexpr double kMinIntervalSeconds = 2;
  // True when a request goes out now; false holds it back.
  bool request(double nowSeconds);
  // True when a request held back may go out now (it then has).
  bool due(double nowSeconds);
  [[nodiscard]] bool pending() const { return _pending; }

 private:
  std::optional<double> _last;
  bool _pending = false;
};

}  // namespace quill::client
