#pragma once
// The event batch gate of the simulation link and the world snapshot record:
// batches are applied once and in order, a gap asks for a snapshot, and a
// snapshot's baseline re-anchors the gate.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/protocol/envelope.h"
#include "sim/protocol/wire_json.h"

namespace quill::client {

enum class ReplicationBatchDecision { apply, duplicate, stale, gap, legacy };

class ReplicationBatchConsumer {
 public:
  [[nodiscard]] ReplicationBatchDecision decide(std::optional<std::int64_t> batchSeq);
  void markApplied(std::int64_t seq);
  // An older baseline never lowers a known one.
  void absorbBaseline(std::int64_t seq);
  void reset();
  [[nodiscard]] std::int64_t baselineSeq() const { return _baselineSeq; }

 private:
  std::int64_t _baselineSeq = 0;
  bool _seenSequenced = false;
};

// "floor_interest_changed" snapshots are applied only when newer than the last.
class FloorInterestBaselineConsumer {
 public:
  [[nodiscard]] bool shouldApply(std::int64_t baselineSeq, const std::optional<std::string>& reason);
  void reset() { _baselineSeq = 0; }

 private:
  std::int64_t _baselineSeq = 0;
};

struct SimWorldSnapshot {
  std::int64_t tick = 0;
  std::string actorId;
  std::int64_t baselineSeq = 0;
  std::optional<std::string> snapshotReason;
  std::vector<std::int64_t> scopeFloorIds;
  bool replayExhausted = false;
  std::vector<sim::wire::Json> floorDynamics;
  sim::wire::Json actor;  // an object, or null
  std::vector<sim::wire::Json> groundLoot;
  std::vector<sim::wire::Json> entities;
  std::vector<sim::wire::Json> players;
  std::vector<sim::wire::Json> onlinePlayers;
  sim::wire::Json instance;  // an object, or null
  bool hasOnlineRoster = false;

  [[nodiscard]] const std::vector<sim::wire::Json>& rosterPlayers() const {
    return onlinePlayers.empty() ? players : onlinePlayers;
  }
  // sessionTick: the link's tick when the message has none; sessionActorId
  // likewise for "actorId".
  [[nodiscard]] static SimWorldSnapshot fromMessage(const sim::SimSnapshotMessage& message, std::int64_t sessionTick,
                                                    const std::string& sessionActorId);
};

// An "online_roster" snapshot changes only the roster, tick and actor id of
// the snapshot before it.
[[nodiscard]] SimWorldSnapshot mergeHudRosterSnapshot(const std::optional<SimWorldSnapshot>& previous,
                                                      const SimWorldSnapshot& incoming);

}  // namespace quill::client
