/*
 * Puts the stash's category filter and gold amounts into words, tests whether a filter finds
 * anything, reads the amount typed into the gold dialog and sets two button looks. Only the dialog
 * keeps state: open() fixes direction and maximum, and confirm() gives an amount at most once
 * before it must be opened again.
 */
#include "components/game/panels/stash_bars.h"

#include <charconv>
#include <string_view>

#include "components/game/panels/inventory_rules.h"
#include "components/game/panels/panel_paint.h"
#include "sim/core/text.h"

namespace quill::client {

std::string stashFilterText(sim::ItemCategory filter) {
  if (filter == sim::ItemCategory::all) return "all items";
  return "all " + sim::toLowerAscii(itemCategoryLabel(filter));
}

std::string stashBulkTooltip(bool deposit, sim::ItemCategory filter) {
  return deposit ? "Deposit " + stashFilterText(filter) + " into the stash"
                 : "Withdraw " + stashFilterText(filter) + " into the backpack";
}

bool stashAnyIn(std::int64_t count, const std::function<std::optional<sim::ItemCategory>(std::int64_t)>& categoryAt,
                sim::ItemCategory filter) {
  for (std::int64_t i = 0; i < count; ++i) {
    const std::optional<sim::ItemCategory> category = categoryAt(i);
    // An index without a category passes no filter, not even `all`.
    if (category && (filter == sim::ItemCategory::all || *category == filter)) return true;
  }
  return false;
}

std::string StashGoldPill::amountText() const {
  return formatCompactCurrency(amount);
}

std::string StashGoldPill::tooltip() const {
  return label + ": " + formatExactCurrency(amount) + " gold";
}

void StashGoldDialog::open(bool deposit, std::int64_t maximum) {
  _open = true;
  _deposit = deposit;
  _maximum = maximum;
}

std::optional<std::int64_t> StashGoldDialog::confirm(const std::string& typed) {
  if (!_open) return std::nullopt;
  std::string_view text = typed;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  // A decimal whole number, its sign allowed: "+250" is 250, "-5" is below one.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Blank text ends here, and so does a lone "+".
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit, so "12x" leaves `end` short of the
  // text; a figure too large for 64 bits comes back as an error.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // With a maximum of 0 no amount passes, and cancel() is the way out.
  if (value < 1 || value > _maximum) return std::nullopt;
  _open = false;
  return value;
}

StashButtonStyle stashPrimaryButtonStyle() {
  using namespace panel_paint;
  return {.fill = kGold,
          .fillOpacity = 1,
          .text = kHeaderStrip,
          .border = std::nullopt,
          .disabledFill = kCardTitle,
          .disabledOpacity = 0.35,
          .disabledText = kMuted,
          .minHeight = 36,
          .typeSize = 12};
}

StashButtonStyle stashSecondaryButtonStyle() {
  using namespace panel_paint;
  // Fill and opacity are the same enabled or disabled, so the text colour alone marks a disabled
  // button.
  return {.fill = kButtonDark,
          .fillOpacity = 0.8,
          .text = kLight,
          .border = kCellBorder,
          .disabledFill = kButtonDark,
          .disabledOpacity = 0.8,
          .disabledText = kMuted,
          .minHeight = 34,
          .typeSize = 11};
}

}  // namespace quill::client
