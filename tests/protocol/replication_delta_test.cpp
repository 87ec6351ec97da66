/*
 * Pins the helpers that tell one server run from another, decide what a world snapshot replaces,
 * and recognise rejection texts. They work on plain values, so each test stands alone.
 */
#include <gtest/gtest.h>

#include "sim/protocol/replication_delta.h"

namespace quill::sim {
namespace {

TEST(ReplicationDelta, EpochIsSixteenHexDigits) {
  const std::string a = newSimEpoch();
  ASSERT_EQ(a.size(), 16u);
  for (char c : a) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << a;
  // A second call must differ, since restart detection compares epochs.
  EXPECT_NE(a, newSimEpoch());
}

// Two known epochs decide alone: an equal one is no restart even from 9 down to 2, and a different
// one is a restart even up to 20. With one epoch missing, 9 to 5 counts as a restart and 9 to 9
// doesn't.
TEST(ReplicationDelta, RestartDetection) {
  EXPECT_FALSE(simWelcomeFromRestartedServer(9, "a", "a", 2));
  EXPECT_TRUE(simWelcomeFromRestartedServer(9, "a", "b", 20));
  EXPECT_TRUE(simWelcomeFromRestartedServer(9, std::nullopt, "b", 5));
  EXPECT_FALSE(simWelcomeFromRestartedServer(9, "a", std::nullopt, 9));
}

// A missing reason acts as a full replacement, while an unknown one applies only gameplay.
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

// Case, a leading prefix and trailing spaces are ignored, but words after the phrase prevent a
// match.
TEST(ReplicationDelta, AuthRejectionTexts) {
  EXPECT_TRUE(SimAuthMessages::isRejection("Error: INVALID TOKEN   "));
  EXPECT_TRUE(SimAuthMessages::isRejection("sim: signed in on another device or session expired"));
  EXPECT_FALSE(SimAuthMessages::isRejection("invalid token received"));
  EXPECT_FALSE(SimAuthMessages::isRejection(""));
}

}  // namespace
}  // namespace quill::sim
