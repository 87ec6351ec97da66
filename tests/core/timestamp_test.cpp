/*
 * Reads ISO text into instants, writes instants back as UTC text, and compares both directions
 * against fixed tables. Zoned text gives the same result on any machine, while zone-less text
 * follows the TZ variable, so the tests that depend on it set TZ and call tzset before parsing.
 */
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
  // This instant lies half a second before the epoch, so its count is negative, yet the fraction
  // must still run forward from second 59.
  EXPECT_EQ(formatIsoTimestamp(*parseIsoTimestamp("1969-12-31T23:59:59.5Z")), "1969-12-31T23:59:59.500Z");
}

TEST(Timestamp, OffsetsConvertToUtc) {
  struct Case {
    const char* text;
    const char* utc;
  };
  // The offset is subtracted to reach UTC: 03:04 at +02:00 is 01:04, and 03:04 at -0130 is 04:34.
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

// The text forms that travel in saves and on the wire: every one of these must
// read as the same instant and write back as the same text.
TEST(Timestamp, AcceptedFormsReadAsTheseInstants) {
  struct Case {
    const char* text;
    const char* utc;
  };
  // Fraction digits past the sixth are cut, not rounded, so .999999999 stays .999999 and never
  // carries into the next second. Hour 24 is read only as exact midnight and becomes 00:00 of the
  // following day.
  const Case cases[] = {
      {"2024-02-29T12:00:00Z", "2024-02-29T12:00:00.000Z"},
      {"2000-02-29T00:00:00Z", "2000-02-29T00:00:00.000Z"},
      {"2026-01-02t03:04:05z", "2026-01-02T03:04:05.000Z"},
      {"2026-01-02 03:04:05Z", "2026-01-02T03:04:05.000Z"},
      {"2026-01-02T03Z", "2026-01-02T03:00:00.000Z"},
      {"2026-01-02T03:04Z", "2026-01-02T03:04:00.000Z"},
      {"2026-01-02Z", "2026-01-02T00:00:00.000Z"},
      {"2026-01-02+01:00", "2026-01-01T23:00:00.000Z"},
      {"2026-01-02T24:00Z", "2026-01-03T00:00:00.000Z"},
      {"2026-01-02T24:00:00.000Z", "2026-01-03T00:00:00.000Z"},
      {"2026-01-02T03:04:05,5Z", "2026-01-02T03:04:05.500Z"},
      {"2026-01-02T03:04:05.000001Z", "2026-01-02T03:04:05.000001Z"},
      {"2026-01-02T03:04:05.001000Z", "2026-01-02T03:04:05.001Z"},
      {"2026-01-02T03:04:05.1234567Z", "2026-01-02T03:04:05.123456Z"},
      {"2026-01-02T03:04:05.999999999Z", "2026-01-02T03:04:05.999999Z"},
      {"2026-01-02T03:04:05+02", "2026-01-02T01:04:05.000Z"},
      {"2026-01-02T03:04:05+0200", "2026-01-02T01:04:05.000Z"},
      {"2026-01-02T00:10:00-00:30", "2026-01-02T00:40:00.000Z"},
      {"2026-01-02T00:00:00+23:59", "2026-01-01T00:01:00.000Z"},
      {"2026-12-31T23:30:00-01:00", "2027-01-01T00:30:00.000Z"},
      {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00.000Z"},
      {"9999-12-31T23:59:59.999Z", "9999-12-31T23:59:59.999Z"},
      {"1970-01-01T00:00:00Z", "1970-01-01T00:00:00.000Z"},
      {"1969-12-31T23:59:59.999999Z", "1969-12-31T23:59:59.999999Z"},
      {"\t2026-01-02T03:04:05Z\n", "2026-01-02T03:04:05.000Z"},
  };
  for (const auto& c : cases) {
    const auto t = parseIsoTimestamp(c.text);
    ASSERT_TRUE(t) << c.text;
    EXPECT_EQ(formatIsoTimestamp(*t), c.utc) << c.text;
    // Parsing the expected text too proves that both spellings name one instant, not merely that
    // they print alike.
    EXPECT_EQ(parseIsoTimestamp(c.utc), t) << c.utc;
  }
}

TEST(Timestamp, RefusesMalformedAndOutOfRangeText) {
  // 1900 is divisible by 100 but not by 400, so it has no 29 February, while 2000 in the table
  // above does.
  for (const char* bad :
       {"2023-02-29", "1900-02-29T00:00Z", "2026-04-31", "2026-00-10", "2026-01-00", "2026-1-02", "26-01-02",
        "2026/01/02", "2026-01-02T", "2026-01-02T3:04", "2026-01-02T03:", "2026-01-02T03:04:", "2026-01-02T03:4",
        "2026-01-02T03:60Z", "2026-01-02T03:04:60Z", "2026-01-02T24:00:01Z", "2026-01-02T24:01Z",
        "2026-01-02T24:00:00.1Z", "2026-01-02T03:04:05.Z", "2026-01-02T03:04:05+24", "2026-01-02T03:04:05+02:60",
        "2026-01-02T03:04:05+02:", "2026-01-02T03:04:05+020", "2026-01-02T03:04:05+2", "2026-01-02T03:04:05+02:00Z",
        "2026-01-02T03:04:05ZZ", "2026-01-02T03:04:05 Z", "2026-01-02TT03:04", "2026-01-02x", "   "}) {
    EXPECT_FALSE(parseIsoTimestamp(bad)) << bad;
  }
}

TEST(Timestamp, WritesInstantsAroundTheEpochAndTheEdgesOfTheCalendar) {
  struct Case {
    std::int64_t micros;
    const char* utc;
  };
  // One microsecond before zero must borrow from the second, minute, hour and day, giving
  // 23:59:59.999999 of the day before. Year 0 and year -1 start 31,536,000 seconds apart, which is
  // 365 days.
  const Case cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {-1, "1969-12-31T23:59:59.999999Z"},
      {-1000, "1969-12-31T23:59:59.999Z"},
      {1'000, "1970-01-01T00:00:00.001Z"},
      {951'782'400'000'000, "2000-02-29T00:00:00.000Z"},
      {253'402'300'799'999'000, "9999-12-31T23:59:59.999Z"},
      {253'402'300'800'000'000, "10000-01-01T00:00:00.000Z"},
      {-62'167'219'200'000'000, "0000-01-01T00:00:00.000Z"},
      {-62'167'219'200'000'001, "-0001-12-31T23:59:59.999999Z"},
      {-62'198'755'200'000'000, "-0001-01-01T00:00:00.000Z"},
  };
  for (const auto& c : cases) {
    const Timestamp t{std::chrono::microseconds{c.micros}};
    // Year 10000 is written with five digits and the parser refuses that, so its row alone expects
    // no value on the way back.
    EXPECT_EQ(formatIsoTimestamp(t), c.utc) << c.micros;
    // What is written reads back, years before 1 BC too.
    EXPECT_EQ(parseIsoTimestamp(formatIsoTimestamp(t)), c.micros < 253'402'300'800'000'000 ? std::optional(t) : std::nullopt)
        << c.micros;
  }
  EXPECT_EQ(timestampToMillis(timestampFromMillis(-1)), -1);
  EXPECT_EQ(formatIsoTimestamp(timestampFromMillis(1'767'323'045'123)), "2026-01-02T03:04:05.123Z");
}

// Text without a zone is the local wall time, with the zone's daylight rules.
TEST(Timestamp, ZonelessTextFollowsTheLocalZone) {
  // getenv's pointer may stop being valid once setenv runs, so the old value is copied into a
  // string first.
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  // In this POSIX form the sign is reversed: CET-1 is one hour ahead of UTC, and CEST two hours
  // ahead from the last Sunday of March to the last Sunday of October. Noon is thus 11:00Z in
  // January and 10:00Z in July, and midnight on 15 July is 22:00Z on the 14th.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  EXPECT_EQ(formatIsoTimestamp(*parseIsoTimestamp("2026-01-15T12:00:00")), "2026-01-15T11:00:00.000Z");
  EXPECT_EQ(formatIsoTimestamp(*parseIsoTimestamp("2026-07-15T12:00:00.25")), "2026-07-15T10:00:00.250Z");
  EXPECT_EQ(formatIsoTimestamp(*parseIsoTimestamp("2026-07-15")), "2026-07-14T22:00:00.000Z");
  EXPECT_EQ(formatIsoTimestamp(*parseIsoTimestamp("2026-07-15T12:00:00Z")), "2026-07-15T12:00:00.000Z");
  // A variable that was unset before is removed again, since an empty TZ is not the same as none.
  // The tzset after it makes the C library take up the restored zone.
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
}  // namespace quill::sim
