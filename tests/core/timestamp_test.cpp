#include <gtest/gtest.h>

#include <cstdlib>

#include "sim/core/timestamp.h"

namespace quill::sim {
namespace {

TEST(Timestamp, FormatsMillisecondsAndMicrosecondsOnlyWhenNeeded) {
  const auto t = parseIsoTimestamp("2026-01-02T03:04:05Z");
  ASSERT_TRUE(t);
  EXPECT_EQ(formatIsoTimestamp(*t), "2026-01-02T03:04:05.000Z");
  EXPECT_EQ(formatIsoTimestamp(*parseIsoTimestamp("2026-01-02T03:04:05.123456Z")), "2026-01-02T03:04:05.123456Z");
  EXPECT_EQ(formatIsoTimestamp(*parseIsoTimestamp("1969-12-31T23:59:59.5Z")), "1969-12-31T23:59:59.500Z");
}

TEST(Timestamp, OffsetsConvertToUtc) {
  struct Case {
    const char* text;
    const char* utc;
  };
  const Case cases[] = {
      {"2026-01-02T03:04:05+02:00", "2026-01-02T01:04:05.000Z"},
      {"2026-01-02T03:04:05-0130", "2026-01-02T04:34:05.000Z"},
      {"  2026-01-02T03:04:05.7Z  ", "2026-01-02T03:04:05.700Z"},
      {"2026-01-02", nullptr},  // zone-less: local midnight, checked below
  };
  for (const auto& c : cases) {
    const auto t = parseIsoTimestamp(c.text);
    ASSERT_TRUE(t) << c.text;
    if (c.utc) {
      EXPECT_EQ(formatIsoTimestamp(*t), c.utc) << c.text;
    }
  }
}

TEST(Timestamp, LocalTimeWithoutZone) {
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(formatIsoTimestamp(*parseIsoTimestamp("2026-03-01T10:00:00")), "2026-03-01T10:00:00.000Z");
}

TEST(Timestamp, RejectsWhatIsNoDate) {
  for (const char* bad : {"", "soon", "2026-13-01", "2026-02-30", "2026-01-02T25:00", "2026-01-02T03:04:05Q",
                          "2026-01-02T03:04:05+25:00"}) {
    EXPECT_FALSE(parseIsoTimestamp(bad)) << bad;
  }
}

}  // namespace
}  // namespace quill::sim
