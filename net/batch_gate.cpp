/*
 * Judges whether replication batches and floor snapshots may be applied, and builds and merges the
 * snapshot records. decide never moves the baseline: the caller must report an applied batch
 * through markApplied, or the one after it looks like a gap. absorbBaseline re-anchors the gate to
 * a snapshot, and the floor consumer keeps a separate baseline of its own.
 */
#include "net/batch_gate.h"

#include <nlohmann/json.hpp>

namespace quill::client {

ReplicationBatchDecision ReplicationBatchConsumer::decide(std::optional<std::int64_t> batchSeq) {
  // Batches without a positive number are legacy until the first numbered batch or baseline
  // arrives, and stale from then on.
  if (!batchSeq || *batchSeq <= 0) {
    return _seenSequenced ? ReplicationBatchDecision::stale : ReplicationBatchDecision::legacy;
  }
  const std::int64_t seq = *batchSeq;
  // With a baseline of 7, batch 7 is a duplicate, 6 is stale, 8 applies and 9 is a gap.
  if (_seenSequenced) {
    if (seq == _baselineSeq) return ReplicationBatchDecision::duplicate;
    if (seq < _baselineSeq) return ReplicationBatchDecision::stale;
    if (seq > _baselineSeq + 1) return ReplicationBatchDecision::gap;
    return ReplicationBatchDecision::apply;
  }
  // Set before the tests, so even a first batch that is refused ends the legacy phase.
  _seenSequenced = true;
  if (seq == _baselineSeq) return ReplicationBatchDecision::duplicate;
  if (seq < _baselineSeq) return ReplicationBatchDecision::stale;
  // After a reset the first sequenced batch is applied whatever its number.
  if (_baselineSeq > 0 && seq != _baselineSeq + 1) return ReplicationBatchDecision::gap;
  return ReplicationBatchDecision::apply;
}

void ReplicationBatchConsumer::markApplied(std::int64_t seq) {
  if (seq > _baselineSeq) _baselineSeq = seq;
}

// A baseline of 0 on a fresh gate also counts as seen: batch 1 then applies, while batch 5 is a
// gap and no longer a free first batch.
void ReplicationBatchConsumer::absorbBaseline(std::int64_t seq) {
  if (!_seenSequenced || seq >= _baselineSeq) {
    _baselineSeq = seq;
    _seenSequenced = true;
  }
}

void ReplicationBatchConsumer::reset() {
  _baselineSeq = 0;
  _seenSequenced = false;
}

// Call once per snapshot, since a yes also records the number: the same snapshot asked about twice
// gives true, then false. Other reasons, or none, pass without touching the baseline.
bool FloorInterestBaselineConsumer::shouldApply(std::int64_t baselineSeq, const std::optional<std::string>& reason) {
  if (reason != sim::kSnapshotReasonFloorInterestChanged || baselineSeq <= 0) return true;
  if (baselineSeq <= _baselineSeq) return false;
  _baselineSeq = baselineSeq;
  return true;
}

SimWorldSnapshot SimWorldSnapshot::fromMessage(const sim::SimSnapshotMessage& m, std::int64_t sessionTick,
                                               const std::string& sessionActorId) {
  SimWorldSnapshot s;
  s.tick = sessionTick;
  s.actorId = !m.actorId.empty() ? m.actorId : sessionActorId;
  s.baselineSeq = m.baselineSeq.value_or(0);
  s.snapshotReason = m.snapshotReason;
  s.scopeFloorIds = m.scopeFloorIds;
  s.replayExhausted = m.replayExhausted;
  s.floorDynamics = m.floorDynamics;
  if (m.actor.is_object()) s.actor = m.actor;
  s.groundLoot = m.groundLoot;
  s.entities = m.entities;
  s.players = m.players;
  // Tells a roster that was sent empty from one that was not sent, which the list alone cannot
  // show.
  s.hasOnlineRoster = m.onlinePlayers.has_value();
  if (m.onlinePlayers) s.onlinePlayers = *m.onlinePlayers;
  if (m.instance.is_object()) s.instance = m.instance;
  return s;
}

SimWorldSnapshot mergeHudRosterSnapshot(const std::optional<SimWorldSnapshot>& previous,
                                        const SimWorldSnapshot& incoming) {
  if (!previous) return incoming;
  // Starting from the old snapshot keeps its entities, loot and baselineSeq.
  SimWorldSnapshot merged = *previous;
  merged.tick = incoming.tick;
  if (!incoming.actorId.empty()) merged.actorId = incoming.actorId;
  if (incoming.hasOnlineRoster) {
    merged.onlinePlayers = incoming.onlinePlayers;
    merged.hasOnlineRoster = true;
  }
  return merged;
}

}  // namespace quill::client
