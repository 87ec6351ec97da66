#pragma once
// The stash screen's two bars and the question behind one of them: the
// category bar (the filter both grids share, and the buttons that move a
// whole category between the bag and the active tab) and the gold bar (the
// gold on either side, and the dialog that asks how much of it to move).
// What they decide is kept here, apart from the widget that draws them.
#include <QColor>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "sim/items/item_category.h"

namespace quill::client {

// "all items", or "all " and the category's label in lower case.
[[nodiscard]] std::string stashFilterText(sim::ItemCategory filter);
// What a bulk button says it moves: "Deposit all weapons into the stash".
[[nodiscard]] std::string stashBulkTooltip(bool deposit, sim::ItemCategory filter);

// True when some index below `count` has a category (`categoryAt` gives
// one) that passes the filter: any category for `all`, else exactly it.
[[nodiscard]] bool stashAnyIn(std::int64_t count,
                              const std::function<std::optional<sim::ItemCategory>(std::int64_t)>& categoryAt,
                              sim::ItemCategory filter);

// A small button of the category bar; it is enabled exactly when it has an action.
struct StashBulkButton {
  enum class Icon { doubleRight, doubleLeft };
  Icon icon = Icon::doubleRight;
  std::string label;
  std::string tooltip;
  std::function<void()> action;
  [[nodiscard]] bool enabled() const { return static_cast<bool>(action); }
};

// One side's gold in the gold bar.
struct StashGoldPill {
  enum class Icon { backpack, storage };
  Icon icon = Icon::backpack;
  std::string label;
  std::int64_t amount = 0;
  bool compact = false;
  // The amount as drawn ("1.2k"), and the whole figure the pointer is told.
  [[nodiscard]] std::string amountText() const;
  [[nodiscard]] std::string tooltip() const;
};

// Below this width the gold bar drops the pills' labels and the buttons' words.
inline constexpr double kStashGoldBarCompactBelow = 460;
[[nodiscard]] inline bool stashGoldBarCompact(double width) {
  return width < kStashGoldBarCompactBelow;
}

// The gold dialog's rules: opened with a direction and a maximum that stay
// fixed while it is up (the gold shown when the bar was built), it takes a
// typed amount only from 1 to that maximum.
class StashGoldDialog {
 public:
  void open(bool deposit, std::int64_t maximum);
  void cancel() { _open = false; }
  // The typed text trimmed and read as a whole decimal number: within 1 to
  // the maximum the dialog closes and gives it; anything else is refused
  // without a word and the dialog stays.
  [[nodiscard]] std::optional<std::int64_t> confirm(const std::string& typed);

  [[nodiscard]] bool isOpen() const { return _open; }
  [[nodiscard]] bool deposit() const { return _deposit; }
  [[nodiscard]] std::int64_t maximum() const { return _maximum; }
  [[nodiscard]] std::string title() const { return _deposit ? "Deposit gold" : "Withdraw gold"; }
  // The field's text when it opens.
  [[nodiscard]] std::string startText() const { return std::to_string(_maximum); }

 private:
  bool _open = false;
  bool _deposit = true;
  std::int64_t _maximum = 0;
};

// The two button looks of the stash screen.
struct StashButtonStyle {
  QColor fill;
  double fillOpacity = 1;
  QColor text;
  // None: a filled button without an outline.
  std::optional<QColor> border;
  QColor disabledFill;
  double disabledOpacity = 1;
  QColor disabledText;
  double minHeight = 0;
  double typeSize = 12;
};
// Filled gold: the dialog's "Confirm" and the stash's expand button.
[[nodiscard]] StashButtonStyle stashPrimaryButtonStyle();
// Outlined dark: the gold buttons and the dialog's "Cancel".
[[nodiscard]] StashButtonStyle stashSecondaryButtonStyle();

}  // namespace quill::client
