#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/core/random.h"

namespace quill::sim {
namespace {

std::vector<std::uint64_t> draws(SeededRandom& r, int n) {
  std::vector<std::uint64_t> out;
  for (int i = 0; i < n; ++i) out.push_back(r.nextU64());
  return out;
}

TEST(SeededRandom, ASeedGivesOneSequence) {
  SeededRandom a(99);
  SeededRandom b(99);
  SeededRandom c(100);
  const auto first = draws(a, 8);
  EXPECT_EQ(first, draws(b, 8));
  EXPECT_NE(first, draws(c, 8));
}

TEST(SeededRandom, BoundedDrawsStayInRange) {
  SeededRandom r(5);
  for (const std::int64_t bound : {1, 2, 3, 7, 1000}) {
    for (int i = 0; i < 200; ++i) {
      const std::int64_t v = r.nextInt(bound);
      ASSERT_GE(v, 0);
      ASSERT_LT(v, bound);
    }
  }
  EXPECT_EQ(r.nextInt(0), 0);
  EXPECT_EQ(r.nextInt(-4), 0);
  for (int i = 0; i < 200; ++i) {
    const double d = r.nextDouble();
    ASSERT_GE(d, 0.0);
    ASSERT_LT(d, 1.0);
  }
}

// The test programs fix the default sources' seeds: a stream begun again
// replays its sources in order, so a failed test can be run again alike.
TEST(DefaultRandom, UnderTestAStreamReplaysItsSources) {
  beginDefaultRandomStream(41);
  DefaultRandom first;
  DefaultRandom second;
  const auto a = draws(first, 6);
  const auto b = draws(second, 6);
  beginDefaultRandomStream(41);
  DefaultRandom firstAgain;
  DefaultRandom secondAgain;
  EXPECT_EQ(a, draws(firstAgain, 6));
  EXPECT_EQ(b, draws(secondAgain, 6));
  // Sources made one after another still differ (ids drawn from two are not alike).
  EXPECT_NE(a, b);
  beginDefaultRandomStream(42);
  DefaultRandom other;
  EXPECT_NE(a, draws(other, 6));
}

}  // namespace
}  // namespace quill::sim
