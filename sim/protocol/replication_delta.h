#pragma once
// Small shared rules of replication: the pose baseline a publisher keeps for
// its peers, pose fingerprints, shard epochs and restart detection, snapshot
// reasons, and the server texts that mean a sign-in is no longer valid.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/core/ordered_map.h"
#include "sim/protocol/wire_json.h"

namespace quill::sim {

// Order-independent text of an object's keys and values; equal objects give
// equal fingerprints whatever their key order.
[[nodiscard]] std::string jsonFingerprint(const wire::Json& object);

class P2pEntityReplicationState {
 public:
  struct Diff {
    std::vector<std::int64_t> removedIds;
    std::vector<wire::Json> changedPoses;
  };

  [[nodiscard]] std::int64_t sequence() const noexcept { return _sequence; }
  [[nodiscard]] const OrderedMap<std::int64_t, std::string>& baseline() const noexcept { return _baseline; }

  std::int64_t nextSequence() noexcept { return ++_sequence; }

  // Poses without an id are ignored (and so count as unseen); an id of a
  // kind other than a number is a wire type error.
  [[nodiscard]] Diff diffPoses(const std::vector<wire::Json>& poses);

  // For a full resend: every given id is reported changed once by the next diff.
  void absorbFullBaseline(const std::vector<std::int64_t>& ids, std::int64_t sequence);

 private:
  std::int64_t _sequence = 0;
  OrderedMap<std::int64_t, std::string> _baseline;
};

// 16 lower-case hex digits from the secure random source.
[[nodiscard]] std::string newSimEpoch();

[[nodiscard]] bool simWelcomeFromRestartedServer(std::int64_t lastAppliedTick,
                                                 const std::optional<std::string>& knownEpoch,
                                                 const std::optional<std::string>& welcomeEpoch,
                                                 std::int64_t welcomeTick);

[[nodiscard]] bool snapshotReasonIsFullReplace(const std::optional<std::string>& reason);
[[nodiscard]] bool shouldProjectMonstersFromWorldSnapshot(const std::optional<std::string>& reason);
[[nodiscard]] bool snapshotReasonAppliesGameplayProjection(const std::optional<std::string>& reason);

struct SimAuthMessages {
  // The server's fatal texts for a token that does not verify and for a
  // session another sign-in replaced, also inside a longer description.
  [[nodiscard]] static bool isRejection(std::string_view message);
};

}  // namespace quill::sim
