#pragma once
// Small shared rules of replication: shard epochs and restart detection,
// snapshot reasons, and the server texts that mean a sign-in is no longer
// valid.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quill::sim {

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
