// The running server tells its operator in the log how long its steps take.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "live_server.h"
#include "sim/server/world_sim_log.h"

namespace quill::testing {
namespace {

// Swaps the shared log's sink for one that keeps only step-time lines, runs a live server for a
// while, then checks what was caught. One test polls until two reports have come; the other sets
// the period to zero and expects none. The server lives in an inner block, so it is gone before
// the sink is replaced and the captured locals go out of use.
TEST(StepReport, TheLogGetsEachPeriodsStepTimesWithItsWorstStep) {
  std::mutex m;
  std::vector<std::string> reports;
  sim::WorldSimLog::shared().setSink([&](std::string_view line) {
    if (line.find("step times") == std::string_view::npos) return;
    const std::lock_guard lock(m);
    reports.emplace_back(line);
  });
  {
    LiveServer s("step-report", {.stepReportSeconds = 0.25});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      {
        const std::lock_guard lock(m);
        // Two reports, not one, show that the report repeats.
        if (reports.size() >= 2) break;
      }
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no step report in the log";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  sim::WorldSimLog::shared().setSink([](std::string_view) {});
  for (const std::string& line : reports) {
    SCOPED_TRACE(line);
    for (const char* key : {"steps=", "players=0", "p50Ms=", "p99Ms=", "worstMs=", "overBudget="}) {
      EXPECT_NE(line.find(key), std::string::npos) << key;
    }
    // A period holds about five steps of 50 ms; the report counts them, never none.
    const std::size_t at = line.find("steps=");
    ASSERT_NE(at, std::string::npos);
    // stoi stops at the first character that is no digit, so "steps=5 players=0" gives 5.
    EXPECT_GT(std::stoi(line.substr(at + 6)), 0);
  }
}

TEST(StepReport, ZeroTurnsTheReportOff) {
  std::mutex m;
  int reports = 0;
  sim::WorldSimLog::shared().setSink([&](std::string_view line) {
    if (line.find("step times") == std::string_view::npos) return;
    const std::lock_guard lock(m);
    ++reports;
  });
  {
    LiveServer s("step-report-off", {.stepReportSeconds = 0});
    // Longer than the 0.25 s period of the test above, which would have reported by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
  sim::WorldSimLog::shared().setSink([](std::string_view) {});
  EXPECT_EQ(reports, 0);
}

}  // namespace
}  // namespace quill::testing
