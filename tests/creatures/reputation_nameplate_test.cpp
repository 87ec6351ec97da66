/*
 * Pins how a nameplate words the time left until a better standing, from raw duration to finished
 * phrase. The first test covers the bare duration text, the second the phrase built around it, and
 * the third feeds in remaining times worked out by the reputation rules themselves. All times are
 * fixed values rather than clock readings, so the expected strings are exact.
 */
#include "components/game/creatures/reputation_nameplate.h"

#include <gtest/gtest.h>

#include <chrono>

namespace quill::client {
namespace {

using namespace std::chrono;
using sim::PlayerReputation;

TEST(ReputationNameplate, RemainingTimeReadsInItsTwoLargestUnits) {
  struct Case {
    microseconds remaining;
    const char* text;
  };
  // Zero and negative times give empty text, while 400 ms still shows as 1s. Larger units cut off
  // the remainder instead of rounding, so 59m 59s reads 59m, and a second unit of zero is left
  // out.
  const Case cases[] = {
      {microseconds(0), ""},
      {microseconds(-5), ""},
      {milliseconds(400), "1s"},
      {seconds(12), "12s"},
      {minutes(1), "1m"},
      {minutes(59) + seconds(59), "59m"},
      {hours(3), "3h"},
      {hours(3) + minutes(7) + seconds(30), "3h 7m"},
      {hours(24), "1d"},
      {hours(25) + minutes(30), "1d 1h"},
      {hours(24 * 2 + 5) + minutes(59), "2d 5h"},
      {hours(24 * 7), "7d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReputationNameplate::formatRemaining(c.remaining), c.text) << c.remaining.count() << " us";
  }
}

TEST(ReputationNameplate, TheNextStandingIsNamedWithTheTimeLeft) {
  struct Case {
    PlayerReputation current;
    microseconds remaining;
    const char* text;
  };
  // Peaceful ignores the time, having nothing above it. With no time left the phrase loses its
  // duration and starts with a capital.
  const Case cases[] = {
      {PlayerReputation::peaceful, hours(5), "Highest standing"},
      {PlayerReputation::peaceful, microseconds(0), "Highest standing"},
      {PlayerReputation::hostile, microseconds(0), "Until Neutral"},
      {PlayerReputation::hostile, hours(11) + minutes(2), "11h 2m until Neutral"},
      {PlayerReputation::neutral, hours(24 * 6 + 23), "6d 23h until Peaceful"},
      {PlayerReputation::neutral, seconds(30), "30s until Peaceful"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReputationNameplate::untilHigherRankText(c.remaining, c.current), c.text);
  }
}

TEST(ReputationNameplate, ReadsTheWorldsTimingOfAKillAndAnAttack) {
  // A fixed now matters: one microsecond more would turn 11h into 10h 59m.
  const sim::Timestamp now = sim::Timestamp(hours(1'000'000));
  // A kill an hour ago: hostile for the rest of its twelve hours.
  const std::optional<sim::Timestamp> kill = now - hours(1);
  EXPECT_EQ(sim::ReputationAuthority::statusOf(kill, kill, now), PlayerReputation::hostile);
  EXPECT_EQ(ReputationNameplate::untilHigherRankText(sim::ReputationAuthority::timeUntilHigherRank(kill, kill, now),
                                                     PlayerReputation::hostile),
            "11h until Neutral");
  // An attack two days ago and no kill: neutral for five more days.
  const std::optional<sim::Timestamp> attack = now - hours(48);
  // Seven days less the two elapsed leaves five.
  EXPECT_EQ(sim::ReputationAuthority::statusOf(attack, std::nullopt, now), PlayerReputation::neutral);
  EXPECT_EQ(ReputationNameplate::untilHigherRankText(
                sim::ReputationAuthority::timeUntilHigherRank(attack, std::nullopt, now), PlayerReputation::neutral),
            "5d until Peaceful");
}

}  // namespace
}  // namespace quill::client
