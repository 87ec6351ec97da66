// Counting and taking a quest's items from the bag: the later rows of a class
// go first, emptied rows leave the bag, and nothing is taken unless all is
// there.
#include <gtest/gtest.h>

#include <vector>

#include "sim/quests/held_items.h"
#include "sim/world/headless_actor.h"

namespace quill::sim {
namespace {

// Pushes rows straight into the inventory, in the given order and with zero or negative counts
// kept, so a test can build bags that need odd rows.
HeadlessActor bagOf(const std::vector<std::pair<std::int64_t, std::int64_t>>& rows) {
  HeadlessActor a("p", 100, 0, 0);
  for (const auto& [id, count] : rows) {
    HeadlessInventoryEntry e;
    e.itemClassId = id;
    e.count = count;
    a.inventory.push_back(e);
  }
  return a;
}

// Keeps the bag's order, so a comparison also shows which row was reduced and which one left.
std::vector<std::pair<std::int64_t, std::int64_t>> rowsOf(const HeadlessActor& a) {
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  for (const HeadlessInventoryEntry& e : a.inventory) out.emplace_back(e.itemClassId, e.count);
  return out;
}

TEST(HeldItems, OnlyPositiveRowsCount) {
  // 6 + 4 = 10; a plain sum over class 7 would give 7, because the row of -3 would be subtracted.
  const HeadlessActor a = bagOf({{7, 6}, {9, 1}, {7, 0}, {7, -3}, {7, 4}});
  EXPECT_EQ(heldItemCount(a, 7), 10);
  EXPECT_EQ(heldItemCount(a, 8), 0);
}

TEST(HeldItems, TakingEmptiesTheLaterRowsFirst) {
  HeadlessActor a = bagOf({{7, 6}, {9, 1}, {7, 4}});
  // Two lines of one class add up: 5 + 3 = 8 empties the row of 4 and takes 4 from the 6, leaving
  // 2.
  ASSERT_TRUE(consumeHeldItemLines(a, {{7, 5}, {7, 3}}));
  EXPECT_EQ(rowsOf(a), (std::vector<std::pair<std::int64_t, std::int64_t>>{{7, 2}, {9, 1}}));
}

TEST(HeldItems, RowsThatHeldNothingAreLeftWhereTheyAre) {
  HeadlessActor a = bagOf({{7, 6}, {8, 0}, {9, 1}, {7, -2}, {7, 4}});
  ASSERT_TRUE(consumeHeldItemLines(a, {{7, 5}}));
  EXPECT_EQ(rowsOf(a), (std::vector<std::pair<std::int64_t, std::int64_t>>{{7, 5}, {8, 0}, {9, 1}, {7, -2}}));
}

TEST(HeldItems, NothingIsTakenWhenALineIsShort) {
  HeadlessActor a = bagOf({{7, 6}, {9, 1}});
  // Either line alone would fit in 6, but together they ask for 7.
  EXPECT_FALSE(consumeHeldItemLines(a, {{7, 4}, {7, 3}}));
  // The first line could be paid, so this catches a take that starts before every line is checked.
  EXPECT_FALSE(consumeHeldItemLines(a, {{7, 1}, {9, 2}}));
  EXPECT_FALSE(consumeHeldItems(a, 9, 2));
  EXPECT_EQ(rowsOf(a), (std::vector<std::pair<std::int64_t, std::int64_t>>{{7, 6}, {9, 1}}));
  EXPECT_TRUE(consumeHeldItems(a, 7, 0)) << "nothing asked, nothing taken";
  EXPECT_EQ(heldItemCount(a, 7), 6);
  EXPECT_TRUE(consumeHeldItems(a, 9, 1));
  EXPECT_EQ(rowsOf(a), (std::vector<std::pair<std::int64_t, std::int64_t>>{{7, 6}}));
}

}  // namespace
}  // namespace quill::sim
