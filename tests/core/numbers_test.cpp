/*
 * Checks that the 64-bit helpers clamp at the ends of the range instead of overflowing, and that
 * modulo and division round down for negative numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sim/core/numbers.h"

namespace quill::sim {
namespace {

constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
constexpr auto kMin = std::numeric_limits<std::int64_t>::min();

TEST(Numbers, DoublesSaturateAtTheIntegerRange) {
  struct Case {
    double in;
    std::int64_t out;
  };
  // 9223372036854775808.0 is 2^63, one more than kMax, so a plain cast would be undefined;
  // not-a-number gives 0.
  const Case cases[] = {{2.9, 2}, {-2.9, -2}, {1e300, kMax}, {-1e300, kMin}, {9223372036854775808.0, kMax},
                        {-9223372036854775808.0, kMin}, {std::nan(""), 0}, {INFINITY, kMax}, {-INFINITY, kMin}};
  for (const auto& c : cases) EXPECT_EQ(saturatingInt(c.in), c.out) << c.in;
}

TEST(Numbers, ArithmeticSaturates) {
  EXPECT_EQ(saturatingAdd(kMax, 1), kMax);
  EXPECT_EQ(saturatingAdd(kMin, -1), kMin);
  EXPECT_EQ(saturatingSub(kMin, 1), kMin);
  // The true result, 2^63, is one too large, so it stops at kMax.
  EXPECT_EQ(saturatingSub(0, kMin), kMax);
  EXPECT_EQ(saturatingMul(kMax / 2, 3), kMax);
  EXPECT_EQ(saturatingMul(kMax / 2, -3), kMin);
  EXPECT_EQ(saturatingMul(-7, 6), -42);
}

TEST(Numbers, PositiveModAndFloorDiv) {
  EXPECT_EQ(positiveMod(-1, 16), 15);
  EXPECT_EQ(positiveMod(33, 16), 1);
  EXPECT_EQ(floorDiv(-1, 16), -1);
  EXPECT_EQ(floorDiv(-16, 16), -1);
  // -17 / 16 is rounded down to -2, where C++ division gives -1.
  EXPECT_EQ(floorDiv(-17, 16), -2);
  EXPECT_EQ(floorDiv(31, 16), 1);
}

}  // namespace
}  // namespace quill::sim
