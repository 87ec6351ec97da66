// The frame ticker keeps a display's 60 frames a second: its ticks lie on
// a 60 Hz grid from the start, and a late one moves the grid on instead of
// sending the next ticks in a burst to catch up.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/qt/qt_engine_services.h"

namespace quill::engine {
namespace {

constexpr std::int64_t kPeriod = 1'000'000'000LL / 60;

TEST(FrameTicker, EachTickIsDueOnTheGridAndALateOneMovesIt) {
  struct Case {
    std::int64_t due;
    std::int64_t fired;
    std::int64_t next;
  };
  const std::vector<Case> cases{
      {0, 0, kPeriod},                              // on time: the next grid moment
      {kPeriod, kPeriod + 3'000'000, 2 * kPeriod},  // a little late: still the grid's
      {kPeriod, 2 * kPeriod - 1, 2 * kPeriod},      // just short of a period late
      {kPeriod, 2 * kPeriod, 3 * kPeriod},          // a whole period late: moved on
      {kPeriod, 5 * kPeriod + 7, 6 * kPeriod + 7},  // stalled: one period after it fired
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QtFrameTicker::nextDueNs(c.due, c.fired, kPeriod), c.next) << c.due << " fired at " << c.fired;
  }
  // Sixty ticks on time span exactly one second: no frame more than a
  // display shows, none less.
  std::int64_t due = 0;
  for (int i = 0; i < 60; ++i) due = QtFrameTicker::nextDueNs(due, due, kPeriod);
  EXPECT_EQ(due, 60 * kPeriod);
  EXPECT_LE(std::abs(due - 1'000'000'000LL), 60);
}

TEST(FrameTicker, TheWaitIsRoundedUpToWholeMillisecondsAndNeverNegative) {
  struct Case {
    std::int64_t now;
    std::int64_t due;
    int ms;
  };
  const std::vector<Case> cases{
      {0, kPeriod, 17}, {1'000'000, kPeriod, 16}, {kPeriod, kPeriod, 0}, {kPeriod + 5, kPeriod, 0}, {0, 1, 1},
      {0, 16'000'000, 16},
  };
  for (const Case& c : cases) EXPECT_EQ(QtFrameTicker::waitMs(c.now, c.due), c.ms) << c.now << " to " << c.due;
}

TEST(FrameTicker, ARunningTickerFiresNoMoreThanSixtyTimesASecond) {
  QtFrameTicker ticker;
  std::vector<std::int64_t> ticks;
  ticker.setCallback([&](std::int64_t elapsed) { ticks.push_back(elapsed); });
  QElapsedTimer clock;
  clock.start();
  ticker.start();
  ASSERT_TRUE(ticker.isActive());
  QTest::qWait(1000);
  const std::int64_t ran = clock.nsecsElapsed();
  ticker.stop();
  ASSERT_FALSE(ticks.empty());
  EXPECT_EQ(ticks.front(), 0);
  for (std::size_t i = 1; i < ticks.size(); ++i) EXPECT_GT(ticks[i], ticks[i - 1]);
  // A steady 16 ms would give 62 or 63 here; a loaded machine gives fewer,
  // never more than the grid's moments in the time it ran, and the first.
  EXPECT_LE(static_cast<std::int64_t>(ticks.size()), ran / kPeriod + 1);
  const std::size_t stopped = ticks.size();
  QTest::qWait(50);
  EXPECT_EQ(ticks.size(), stopped);
}

}  // namespace
}  // namespace quill::engine
