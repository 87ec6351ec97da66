// The batch gate: batches applied once and in order, baselines that never go
// back, the floor-interest gate, and the roster merge.
#include <gtest/gtest.h>

#include <iterator>

#include "net/batch_gate.h"
#include "net/sim_session.h"

namespace quill::client {
namespace {

using D = ReplicationBatchDecision;

TEST(BatchGate, SequencesOnAFreshConsumer) {
  ReplicationBatchConsumer gate;
  const std::pair<std::optional<std::int64_t>, D> steps[] = {{5, D::apply}, {6, D::apply}, {6, D::duplicate},
                                                             {4, D::stale}, {8, D::gap},   {7, D::apply}};
  for (const auto& [seq, expected] : steps) {
    const auto d = gate.decide(seq);
    EXPECT_EQ(d, expected) << *seq;
    if (d == D::apply) gate.markApplied(*seq);
  }
  EXPECT_EQ(gate.decide(std::nullopt), D::stale);
  ReplicationBatchConsumer fresh;
  EXPECT_EQ(fresh.decide(std::nullopt), D::legacy);
  EXPECT_EQ(fresh.decide(0), D::legacy);
}

TEST(BatchGate, BaselineReanchorsAndNeverGoesBack) {
  ReplicationBatchConsumer gate;
  gate.absorbBaseline(10);
  EXPECT_EQ(gate.decide(10), D::duplicate);
  EXPECT_EQ(gate.decide(12), D::gap);
  EXPECT_EQ(gate.decide(11), D::apply);
  gate.markApplied(11);
  gate.absorbBaseline(8);
  EXPECT_EQ(gate.baselineSeq(), 11);
}

TEST(BatchGate, FloorInterestSnapshotsOnlyMoveForward) {
  FloorInterestBaselineConsumer gate;
  const std::optional<std::string> changed = std::string(sim::kSnapshotReasonFloorInterestChanged);
  EXPECT_TRUE(gate.shouldApply(9, changed));
  EXPECT_FALSE(gate.shouldApply(7, changed));
  EXPECT_TRUE(gate.shouldApply(0, changed));
  EXPECT_TRUE(gate.shouldApply(3, std::string("recovery")));
}

TEST(BatchGate, RosterSnapshotChangesOnlyTheRoster) {
  SimWorldSnapshot first;
  first.tick = 5;
  first.actorId = "p1";
  first.entities = {sim::wire::Json{{"id", "m1"}}};
  SimWorldSnapshot roster;
  roster.tick = 9;
  roster.hasOnlineRoster = true;
  roster.onlinePlayers = {sim::wire::Json{{"name", "Wren"}}};
  EXPECT_EQ(mergeHudRosterSnapshot(std::nullopt, roster).tick, 9);
  const auto merged = mergeHudRosterSnapshot(first, roster);
  EXPECT_EQ(merged.tick, 9);
  EXPECT_EQ(merged.actorId, "p1");
  EXPECT_EQ(merged.entities.size(), 1u);
  ASSERT_EQ(merged.rosterPlayers().size(), 1u);
  EXPECT_EQ(merged.rosterPlayers()[0]["name"], "Wren");
}

TEST(WorldFailover, DestinationsByReleaseThenFreePlacesThenShard) {
  const std::vector<WorldSummary> worlds = {
      {.shardId = "A", .playerCount = 0, .maxPlayers = 100, .releaseMatch = ReleaseMatch::newer},
      {.shardId = "C", .playerCount = 90, .maxPlayers = 100, .releaseMatch = ReleaseMatch::same},
      {.shardId = "B", .playerCount = 10, .maxPlayers = 100, .releaseMatch = ReleaseMatch::same},
      {.shardId = "full", .playerCount = 70, .maxPlayers = 70, .releaseMatch = ReleaseMatch::same},
      {.shardId = "here", .playerCount = 0, .maxPlayers = 100, .releaseMatch = ReleaseMatch::same},
      {.shardId = "", .playerCount = 0, .maxPlayers = 100},
  };
  std::vector<QString> order;
  for (const auto& w : selectDrainDestinations("here", worlds)) order.push_back(w.shardId);
  EXPECT_EQ(order, (std::vector<QString>{"B", "C", "A"}));
}

// A move to a named world (a party joined there) goes to it, even full (the
// world decides), and back to the world it left should it not take the
// player; without a name, or naming the world it is in, it is the drain's.
TEST(WorldFailover, AMoveToANamedWorldTriesItThenTheWayBack) {
  const std::vector<WorldSummary> worlds = {
      {.shardId = "A", .playerCount = 0, .maxPlayers = 100, .releaseMatch = ReleaseMatch::same},
      {.shardId = "full", .playerCount = 70, .maxPlayers = 70, .releaseMatch = ReleaseMatch::same},
      {.shardId = "here", .playerCount = 0, .maxPlayers = 100, .releaseMatch = ReleaseMatch::same},
  };
  const struct {
    std::optional<QString> destination;
    std::vector<QString> order;
  } cases[] = {
      {QStringLiteral("full"), {"full", "here"}},
      {QStringLiteral("A"), {"A", "here"}},
      {QStringLiteral("gone"), {"here"}},
      {QStringLiteral("here"), {"A"}},
      {std::nullopt, {"A"}},
      {QString(), {"A"}},
  };
  for (const auto& c : cases) {
    std::vector<QString> order;
    for (const auto& w : selectMoveDestinations("here", c.destination, worlds)) order.push_back(w.shardId);
    EXPECT_EQ(order, c.order) << c.destination.value_or(QStringLiteral("(none)")).toStdString();
  }
}

// The pause after each failed attempt: doubling to eight seconds for the
// quick six, then the fifteen-second cap until the last.
TEST(Recovery, BackoffDoublesToEightSecondsThenWaitsTheCap) {
  const int expected[] = {1000,  1000,  2000,  4000,  8000,  8000,  15000, 15000, 15000,
                          15000, 15000, 15000, 15000, 15000, 15000, 15000, 15000};
  static_assert(std::size(expected) == kMaxReconnectAttempts + 1);
  int total = 0;
  for (int attempt = 0; attempt <= kMaxReconnectAttempts; ++attempt) {
    EXPECT_EQ(SimSession::reconnectBackoffMs(attempt), expected[attempt]) << attempt;
    if (attempt >= 1 && attempt < kMaxReconnectAttempts) total += SimSession::reconnectBackoffMs(attempt);
  }
  // The pauses between the first and the last attempt: the link keeps trying about three minutes.
  EXPECT_EQ(total, 173000);
}

}  // namespace
}  // namespace quill::client
