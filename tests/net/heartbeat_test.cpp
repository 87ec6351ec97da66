// The heartbeat on a manual clock: frozen, recovery, dead, round-trip
// smoothing and a paused program.
#include <gtest/gtest.h>

#include "net/heartbeat.h"

namespace quill::client {
namespace {

// The monitor's callbacks and its clock capture this, so a Probe must stay where it was built and
// not be copied or moved. Time passes only when a test changes now.
struct Probe {
  std::int64_t now = 0;
  int pings = 0, recovers = 0, deads = 0;
  std::vector<bool> frozen;
  std::vector<std::int64_t> rtts;
  SimHeartbeatMonitor monitor{{
                                  .onPing = [this] { ++pings; },
                                  .onFrozenChanged = [this](bool f) { frozen.push_back(f); },
                                  .onDead = [this] { ++deads; },
                                  .onRecover = [this] { ++recovers; },
                                  .onRtt = [this](std::int64_t ms) { rtts.push_back(ms); },
                              },
                              [this] { return now; }};
  // Checks every 250 ms up to the given time, as the check timer would.
  void runTo(std::int64_t until) {
    // Stops at the last full step that fits. From 7900 with a limit of 8500 it checks at 8150 and
    // 8400 and leaves now at 8400.
    while (now + 250 <= until) {
      now += 250;
      monitor.evaluate();
    }
  }
};

// With no message after the start at 0, the link counts as frozen at 2000 and asks for recovery at
// 8000. Recovery is asked once per silence: four more seconds add none.
TEST(Heartbeat, FrozenThenRecoveryWhenSilent) {
  Probe p;
  p.monitor.start();
  EXPECT_EQ(p.pings, 1);
  p.runTo(1750);
  EXPECT_FALSE(p.monitor.frozen());
  p.runTo(2000);
  EXPECT_TRUE(p.monitor.frozen());
  p.runTo(7750);
  EXPECT_EQ(p.recovers, 0);
  p.runTo(8000);
  EXPECT_EQ(p.recovers, 1);
  p.runTo(12000);
  EXPECT_EQ(p.recovers, 1);
}

TEST(Heartbeat, AMessageBeforeEightSecondsPreventsRecovery) {
  Probe p;
  p.monitor.start();
  p.runTo(7750);
  // The message comes 7900 ms in, so at the last check, 8400, the silence is only 500 ms.
  p.now = 7900;
  p.monitor.recordAlive();
  EXPECT_FALSE(p.monitor.frozen());
  p.runTo(8500);
  EXPECT_EQ(p.recovers, 0);
}

TEST(Heartbeat, RoundTripIsSmoothed) {
  Probe p;
  p.monitor.start();
  p.now = 100;
  p.monitor.recordAck();
  p.monitor.sendPing();
  p.now = 300;
  p.monitor.recordAck();
  // The first sample, 100, is taken as it is. The second ping takes 300 - 100 = 200 ms and counts
  // a quarter: 100 * 3/4 + 200 / 4 = 125.
  EXPECT_EQ(p.rtts, (std::vector<std::int64_t>{100, 125}));
}

TEST(Heartbeat, APausedProgramRestartsTheWindowOrIsDead) {
  Probe p;
  p.monitor.start();
  p.runTo(1000);
  // The gap between checks restarts the silence at 6000, so recovery is due at 6000 + 8000 = 14000
  // and not at 8000.
  p.now = 6000;  // five seconds without a check
  p.monitor.evaluate();
  p.runTo(13750);
  EXPECT_EQ(p.recovers, 0);
  p.runTo(14000);
  EXPECT_EQ(p.recovers, 1);

  Probe q;
  q.monitor.start();
  // A gap this long is not forgiven with a new window: the first check after it reports the link
  // dead.
  q.now = 30000;
  q.monitor.evaluate();
  EXPECT_EQ(q.deads, 1);
  EXPECT_TRUE(q.monitor.frozen());
}

}  // namespace
}  // namespace quill::client
