// A co-op world relays a player's unchanged pose again after a while, so
// the others can tell a player at rest from one whose client stopped; a
// server's crowd hears a pose only when it changed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "imports/catalog_bootstrap.h"
#include "imports/coop_world_content.h"
#include "sim/core/asset_bundle.h"
#include "sim/core/clock.h"
#include "sim/protocol/wire_parse.h"
#include "sim/server/coop_world_host.h"
#include "sim/server/pose_relay_gate.h"

namespace quill::sim::testing {
namespace {

using Json = wire::Json;

// Tests the rule for repeating an unchanged pose at two levels. The first test calls the gate
// directly and passes the time in as seconds, so no clock is involved. The second puts two players
// through a whole host: both are admitted, connect, say hello and report ready, and what the host
// sends them is collected as parsed JSON. Time there moves by hand, so the result does not depend
// on how fast the machine runs.
TEST(PoseRelayGate, AnUnchangedPoseGoesAgainOnlyOnceTheKeepAliveIsDue) {
  const Json still{{"floorId", 100}, {"x", 16.0}, {"y", 16.0}, {"facingX", 1}};
  PoseRelayGate quiet;
  EXPECT_TRUE(quiet.admit(still, 10.0));
  EXPECT_FALSE(quiet.admit(still, 12.0));
  EXPECT_FALSE(quiet.admit(still, 100.0)) << "without a keep-alive an unchanged pose never goes again";

  PoseRelayGate kept;
  kept.setKeepAliveSeconds(0.75);
  EXPECT_TRUE(kept.admit(still, 10.0));
  EXPECT_FALSE(kept.admit(still, 10.5));
  // The wait counts from the last pose let through: 10.8 is 0.8 after 10.0 and passes, while 11.0
  // is just 0.2 after 10.8 and fails.
  EXPECT_TRUE(kept.admit(still, 10.8));
  EXPECT_FALSE(kept.admit(still, 11.0));
  // The budget still bounds it: a flood of keep-alives is not relayed past it.
  int relayed = 0;
  for (int i = 0; i < 100; ++i) relayed += kept.admit(still, 20.0 + i) ? 1 : 0;
  EXPECT_EQ(relayed, 100);
  PoseRelayGate burst;
  burst.setKeepAliveSeconds(0.01);
  relayed = 0;
  // A hundred calls 0.02 apart span 1.98 seconds, and each step exceeds the 0.01 keep-alive, so
  // the budget alone can refuse here. Hence the bound of one burst plus two seconds of relays.
  for (int i = 0; i < 100; ++i) relayed += burst.admit(still, 30.0 + i * 0.02) ? 1 : 0;
  EXPECT_LE(relayed, static_cast<int>(PoseRelayGate::kRelayBurst + 2 * PoseRelayGate::kRelaysPerSecond) + 1);
}

const CoopWorldContent& content() {
  // Loaded once, on first use. The bundle is gone when the lambda returns, so the content has to
  // stand without it.
  static const CoopWorldContent c = [] {
    const char* root = std::getenv("QUILL_SOURCE_DIR");
    FolderAssetBundle bundle(root != nullptr ? root : ".");
    return loadCoopWorldContent(&bundle);
  }();
  return c;
}

TEST(CoopPoseKeepAlive, AGuestStandingStillIsStillHeardByTheOtherPlayer) {
  ManualClock clock(timestampFromMillis(1'700'000'000'000));
  std::vector<Json> toAda, toBram;
  CoopWorldHost host(content(), 5, clock);
  host.admit("t-a", {.accountId = "acc-a", .characterId = "c-a", .sessionId = "s1", .name = "Ada"},
             Json{{"floorId", 100}, {"tileX", 105}, {"tileY", 70}});
  host.admit("t-b", {.accountId = "acc-b", .characterId = "c-b", .sessionId = "s2", .name = "Bram"},
             Json{{"floorId", 100}, {"tileX", 106}, {"tileY", 70}});
  auto ada = host.connect([&](std::string text) { toAda.push_back(wire::parseWireJson(text)); }, [] {});
  auto bram = host.connect([&](std::string text) { toBram.push_back(wire::parseWireJson(text)); }, [] {});
  const auto hello = [](const std::string& token, const std::string& characterId) {
    return Json{{"t", "sim_hello"}, {"clientSimVersion", 1}, {"shardId", "coop"}, {"token", token},
                {"characterId", characterId}}
        .dump();
  };
  ada->receive(hello("t-a", "c-a"));
  bram->receive(hello("t-b", "c-b"));
  ada->receive(R"({"t":"sim_ready"})");
  bram->receive(R"({"t":"sim_ready"})");
  const auto run = [&](double seconds) {
    // The clock and the host move by the same 50 ms, so timestamps and simulated time stay
    // together.
    for (double t = 0; t < seconds; t += 0.05) {
      clock.advanceMillis(50);
      host.advance(0.05);
    }
  };
  run(0.5);
  const auto posesOfBram = [&] {
    // The count is cumulative over all Ada has received. The type is tested first because reading
    // a missing "pose" from a const Json is undefined.
    return std::count_if(toAda.begin(), toAda.end(), [](const Json& m) {
      return m.value("t", "") == "sim_pose" && m["pose"].value("peerId", "") == "chr-c-b";
    });
  };
  const std::string still =
      Json{{"t", "sim_pose"}, {"pose", {{"floorId", 100}, {"x", 106 * 16.0}, {"y", 70 * 16.0}, {"facingX", 1}}}}
          .dump();
  bram->receive(still);
  EXPECT_EQ(posesOfBram(), 1);
  run(0.3);
  bram->receive(still);
  EXPECT_EQ(posesOfBram(), 1) << "a repeat at once tells Ada nothing";
  // With the 0.3 before it, this puts the next repeat about 0.9 seconds after the pose that was
  // relayed; the refused repeat in between must not restart the wait.
  run(0.6);
  bram->receive(still);
  EXPECT_EQ(posesOfBram(), 2) << "a repeat after the keep-alive says Bram's client lives";
  // The world's standing is stamped on the repeat as on any pose.
  const auto last = std::find_if(toAda.rbegin(), toAda.rend(), [](const Json& m) { return m.value("t", "") == "sim_pose"; });
  ASSERT_NE(last, toAda.rend());
  EXPECT_EQ((*last)["pose"]["name"], "Bram");
  EXPECT_TRUE((*last)["pose"].contains("level"));
}

}  // namespace
}  // namespace quill::sim::testing
