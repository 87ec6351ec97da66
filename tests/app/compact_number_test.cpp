/*
 * Pins the exact text of the compact number formatter and the list of labels offered for a
 * resource, from the fullest wording to the shortest. Both are compared as whole strings.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "client/core/compact_number.h"

namespace quill::client {
namespace {

TEST(CompactNumber, TruncatesToTenthsOfTheLargestUnit) {
  // Digits past the tenth are dropped, not rounded: 1999 gives 1.9k, and 999999 stays 999.9k.
  const std::pair<std::int64_t, const char*> cases[] = {
      {999, "999"},
      {1000, "1k"},
      {1050, "1k"},
      {1999, "1.9k"},
      {999999, "999.9k"},
      {1000000, "1kk"},
      {1250000, "1.2kk"},
      {3000000000, "3kkk"},
      {-1500, "-1.5k"},
      {0, "0"},
      {-999, "-999"},
      {INT64_MAX, "9223372036.8kkk"},
      // The smallest 64-bit value has no positive counterpart; its magnitude is formatted unsigned.
      {INT64_MIN, "-9223372036.8kkk"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(formatCompactNumber(value), text) << value;
}

TEST(CompactNumber, FullBelowRaisesButNeverLowersTheThreshold) {
  EXPECT_EQ(formatCompactNumber(9999, {.fullBelow = 10000}), "9999");
  EXPECT_EQ(formatCompactNumber(10000, {.fullBelow = 10000}), "10k");
  // A fullBelow of 500 does not shorten 700, as numbers under 1000 stay whole anyway.
  EXPECT_EQ(formatCompactNumber(700, {.fullBelow = 500}), "700");
  EXPECT_EQ(formatCompactNumber(-12000, {.fullBelow = 20000}), "-12000");
}

TEST(ResourceLabels, DistinctMostDetailedFirst) {
  // 250/900 has no shorter form, so it is listed once, not twice.
  EXPECT_EQ(resourceLabelCandidates(250, 900, {.separator = "/"}), (std::vector<std::string>{"250/900"}));
  EXPECT_EQ(resourceLabelCandidates(12345, 20000, {.separator = "/"}),
            (std::vector<std::string>{"12345/20000", "12.3k/20k"}));
  EXPECT_EQ(resourceLabelCandidates(120, 300, {.bonus = 15}), (std::vector<std::string>{"120 +15 / 300"}));
  EXPECT_EQ(resourceLabelCandidates(5500, 8000, {.bonus = 1200}),
            (std::vector<std::string>{"5500 +1200 / 8000", "5.5k +1.2k / 8k"}));
}

}  // namespace
}  // namespace quill::client
