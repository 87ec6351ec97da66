/*
 * Checks that an ordered map keeps a key's first position when it is rewritten, and that lookups
 * still agree with positions after an erase in a large map.
 */
#include <gtest/gtest.h>

#include <string>

#include "sim/core/ordered_map.h"

namespace quill::sim {
namespace {

TEST(OrderedMap, KeepsInsertionOrderAndPositionOnRewrite) {
  OrderedMap<std::string, int> m;
  m.insert_or_assign("b", 1);
  m.insert_or_assign("a", 2);
  m.insert_or_assign("b", 3);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m.begin()->first, "b");
  EXPECT_EQ(m.begin()->second, 3);
}

TEST(OrderedMap, LargeMapsStayConsistentThroughErase) {
  OrderedMap<std::int64_t, std::int64_t> m;
  for (std::int64_t i = 0; i < 200'000; ++i) m.insert_or_assign(i * 7, i);
  EXPECT_EQ(m.size(), 200'000u);
  EXPECT_EQ(*m.get(7 * 1234), 1234);
  EXPECT_TRUE(m.erase(7 * 10));
  EXPECT_FALSE(m.contains(70));
  EXPECT_EQ(*m.get(7 * 11), 11);  // positions after the erased entry moved
  // The loop stored only multiples of 7, so key 5 is new here and is appended as the last entry.
  m[5] = 9;
  EXPECT_EQ((m.end() - 1)->first, 5);
  OrderedMap<std::int64_t, std::int64_t> copy = m;
  EXPECT_TRUE(copy == m);
  EXPECT_EQ(*copy.get(5), 9);
}

}  // namespace
}  // namespace quill::sim
