// The stash bars' rules without a window: what the bulk buttons say and when
// they have something to move, the gold pills' texts, and which typed
// amounts the gold dialog takes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "components/game/panels/stash_bars.h"

namespace quill::client {
namespace {

using sim::ItemCategory;

TEST(StashBars, TheGoldDialogTakesOnlyAWholeAmountFromOneToTheMaximumItOpenedWith) {
  struct Case {
    const char* typed;
    std::optional<std::int64_t> taken;
  };
  // Surrounding white space and a leading plus are accepted, but the rest must be digits alone.
  // The last amount has twenty digits, more than a 64-bit integer holds, and must be refused, not
  // wrapped into range.
  const Case cases[] = {
      {" 250 ", 250},
      {"300", 300},
      {"1", 1},
      {"\t42\n", 42},
      {"+7", 7},
      {"0", std::nullopt},
      {"301", std::nullopt},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-5", std::nullopt},
      {"2.5", std::nullopt},
      {"25x", std::nullopt},
      {"2 5", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
    // A fresh dialog for each case, because a taken amount closes it and the next one would then
    // be refused for that reason.
    StashGoldDialog dialog;
    dialog.open(true, 300);
    EXPECT_EQ(dialog.confirm(c.typed), c.taken);
    // Refused: it stays up, as it was; taken: it closes.
    EXPECT_EQ(dialog.isOpen(), !c.taken.has_value());
    // The maximum stays readable after the dialog has closed.
    EXPECT_EQ(dialog.maximum(), 300);
  }
  StashGoldDialog closed;
  EXPECT_EQ(closed.confirm("5"), std::nullopt) << "a closed dialog gives nothing";
  // The same object can be opened again; the first argument chooses between deposit and
  // withdrawal, and the text starts at the maximum.
  closed.open(false, 12);
  EXPECT_EQ(closed.title(), "Withdraw gold");
  EXPECT_EQ(closed.startText(), "12");
  closed.cancel();
  // 5 lies within the maximum of 12, so only the cancelling can be the reason for the refusal.
  EXPECT_EQ(closed.confirm("5"), std::nullopt) << "a cancelled dialog gives nothing";
}

TEST(StashBars, TheBulkButtonsSayWhatTheFilterMovesAndFindItOnlyBelowTheCount) {
  const std::pair<ItemCategory, const char*> tips[] = {
      {ItemCategory::all, "Deposit all items into the stash"},
      {ItemCategory::weapons, "Deposit all weapons into the stash"},
      {ItemCategory::armor, "Deposit all armor into the stash"},
      {ItemCategory::consumables, "Deposit all consumables into the stash"},
      {ItemCategory::materials, "Deposit all materials into the stash"},
  };
  for (const auto& [category, tip] : tips) EXPECT_EQ(stashBulkTooltip(true, category), tip);
  EXPECT_EQ(stashBulkTooltip(false, ItemCategory::materials), "Withdraw all materials into the backpack");
  EXPECT_EQ(stashBulkTooltip(false, ItemCategory::all), "Withdraw all items into the backpack");

  // Slots: an empty one, armour, an empty one, a weapon.
  const std::vector<std::optional<ItemCategory>> slots = {std::nullopt, ItemCategory::armor, std::nullopt,
                                                          ItemCategory::weapons};
  // Hands out one slot's category, or nothing for an empty slot, and reports any index the search
  // asks for beyond the list.
  const auto at = [&](std::int64_t i) -> std::optional<ItemCategory> {
    EXPECT_LT(i, static_cast<std::int64_t>(slots.size())) << "looked past the slots";
    return slots[static_cast<std::size_t>(i)];
  };
  struct Case {
    std::int64_t count;
    ItemCategory filter;
    bool found;
  };
  // The count is an exclusive bound. The weapon sits at index 3, so four slots find it and three
  // do not. With one slot even the filter for all finds nothing, since slot 0 is empty and empty
  // slots never match.
  const Case cases[] = {
      {4, ItemCategory::all, true},      {1, ItemCategory::all, false},         {4, ItemCategory::weapons, true},
      {3, ItemCategory::weapons, false}, {2, ItemCategory::armor, true},        {4, ItemCategory::materials, false},
      {0, ItemCategory::all, false},     {4, ItemCategory::consumables, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " slots, filter " + stashFilterText(c.filter));
    EXPECT_EQ(stashAnyIn(c.count, at, c.filter), c.found);
  }
  const StashBulkButton none{.label = "Deposit all"};
  EXPECT_FALSE(none.enabled()) << "a button without an action is disabled";
}

TEST(StashBars, AGoldPillShowsTheCompactAmountAndTellsTheWholeOne) {
  const StashGoldPill bag{.icon = StashGoldPill::Icon::backpack, .label = "Backpack", .amount = 1'234'567};
  EXPECT_EQ(bag.tooltip(), "Backpack: 1,234,567 gold");
  EXPECT_NE(bag.amountText(), "1,234,567") << "the pill shows the short form";
  // The exact short form is left open; it only has to be shorter than the seven bare digits.
  EXPECT_LT(bag.amountText().size(), std::string("1234567").size());
  const StashGoldPill empty{.icon = StashGoldPill::Icon::storage, .label = "Stash", .amount = 0};
  EXPECT_EQ(empty.amountText(), "0");
  EXPECT_EQ(empty.tooltip(), "Stash: 0 gold");
  EXPECT_TRUE(stashGoldBarCompact(459.5));
  // The limit itself belongs to the wide layout; only widths below 460 are compact.
  EXPECT_FALSE(stashGoldBarCompact(460));
}

}  // namespace
}  // namespace quill::client
