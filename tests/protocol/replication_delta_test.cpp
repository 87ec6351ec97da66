#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sim/protocol/replication_delta.h"

namespace quill::sim {
namespace {

using wire::Json;

TEST(ReplicationDelta, FingerprintIgnoresKeyOrder) {
  const auto a = jsonFingerprint(Json::parse(R"({"b":1,"a":true})"));
  EXPECT_EQ(a, "a=true;b=1;");
  EXPECT_EQ(a, jsonFingerprint(Json::parse(R"({"a":true,"b":1})")));
  EXPECT_NE(a, jsonFingerprint(Json::parse(R"({"a":true,"b":2})")));
  EXPECT_EQ(jsonFingerprint(Json::parse(R"({"s":"x","n":null})")), "n=null;s=x;");
}

TEST(ReplicationDelta, FingerprintSortsKeysByUtf16Units) {
  // U+FF21 sorts after U+1F600 in UTF-8 byte order but before it in UTF-16.
  const Json o = Json::parse("{\"\xF0\x9F\x98\x80\":1,\"\xEF\xBC\xA1\":2}");
  EXPECT_EQ(jsonFingerprint(o), "\xF0\x9F\x98\x80=1;\xEF\xBC\xA1=2;");
}

TEST(ReplicationDelta, DiffReportsChangesOnceAndRemovals) {
  P2pEntityReplicationState s;
  const Json p1 = Json::parse(R"({"id":1,"x":10})");
  const Json p2 = Json::parse(R"({"id":2,"x":20})");
  auto d = s.diffPoses({p1, p2});
  EXPECT_EQ(d.changedPoses.size(), 2u);
  EXPECT_TRUE(d.removedIds.empty());
  d = s.diffPoses({p1, p2});
  EXPECT_TRUE(d.changedPoses.empty());
  EXPECT_TRUE(d.removedIds.empty());
  const Json p2moved = Json::parse(R"({"id":2,"x":21})");
  d = s.diffPoses({p2moved});
  ASSERT_EQ(d.changedPoses.size(), 1u);
  EXPECT_EQ(d.changedPoses[0], p2moved);
  EXPECT_EQ(d.removedIds, std::vector<std::int64_t>{1});
  EXPECT_EQ(s.sequence(), 0);  // the publisher numbers deltas itself
}

TEST(ReplicationDelta, PoseWithoutIdCountsAsUnseen) {
  P2pEntityReplicationState s;
  (void)s.diffPoses({Json::parse(R"({"id":4,"x":1})")});
  const auto d = s.diffPoses({Json::parse(R"({"x":1})"), Json::parse(R"({"id":null})")});
  EXPECT_TRUE(d.changedPoses.empty());
  EXPECT_EQ(d.removedIds, std::vector<std::int64_t>{4});
  EXPECT_THROW((void)s.diffPoses({Json::parse(R"({"id":"4"})")}), wire::WireDecodeError);
  const auto cut = s.diffPoses({Json::parse(R"({"id":7.9})")});
  EXPECT_EQ(s.baseline().size(), 1u);
  EXPECT_TRUE(s.baseline().contains(7));
}

TEST(ReplicationDelta, FullBaselineMakesEveryPoseChangedOnce) {
  P2pEntityReplicationState s;
  (void)s.diffPoses({Json::parse(R"({"id":1})"), Json::parse(R"({"id":2})")});
  s.absorbFullBaseline({1, 2}, 9);
  EXPECT_EQ(s.sequence(), 9);
  const auto d = s.diffPoses({Json::parse(R"({"id":1})"), Json::parse(R"({"id":2})")});
  EXPECT_EQ(d.changedPoses.size(), 2u);
  EXPECT_EQ(s.nextSequence(), 10);
}

TEST(ReplicationDelta, EpochIsSixteenHexDigits) {
  const std::string a = newSimEpoch();
  ASSERT_EQ(a.size(), 16u);
  for (char c : a) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << a;
  EXPECT_NE(a, newSimEpoch());
}

TEST(ReplicationDelta, RestartDetection) {
  EXPECT_FALSE(simWelcomeFromRestartedServer(9, "a", "a", 2));
  EXPECT_TRUE(simWelcomeFromRestartedServer(9, "a", "b", 20));
  EXPECT_TRUE(simWelcomeFromRestartedServer(9, std::nullopt, "b", 5));
  EXPECT_FALSE(simWelcomeFromRestartedServer(9, "a", std::nullopt, 9));
}

TEST(ReplicationDelta, SnapshotReasons) {
  struct Case {
    std::optional<std::string> reason;
    bool full, monsters, gameplay;
  };
  const Case cases[] = {
      {std::nullopt, true, true, true},
      {"login", true, true, true},
      {"reconnect", true, true, true},
      {"recovery", true, true, true},
      {"manual_refresh", true, true, true},
      {"floor_interest_changed", false, true, true},
      {"teleport", false, true, true},
      {"online_roster", false, false, false},
      {"something_new", false, false, true},
  };
  for (const auto& c : cases) {
    const std::string label = c.reason.value_or("null");
    EXPECT_EQ(snapshotReasonIsFullReplace(c.reason), c.full) << label;
    EXPECT_EQ(shouldProjectMonstersFromWorldSnapshot(c.reason), c.monsters) << label;
    EXPECT_EQ(snapshotReasonAppliesGameplayProjection(c.reason), c.gameplay) << label;
  }
}

TEST(ReplicationDelta, AuthRejectionTexts) {
  EXPECT_TRUE(SimAuthMessages::isRejection("Error: INVALID TOKEN   "));
  EXPECT_TRUE(SimAuthMessages::isRejection("sim: signed in on another device or session expired"));
  EXPECT_FALSE(SimAuthMessages::isRejection("invalid token received"));
  EXPECT_FALSE(SimAuthMessages::isRejection(""));
}

}  // namespace
}  // namespace quill::sim
