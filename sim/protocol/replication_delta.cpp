/*
 * Holds stateless rules for replication. newSimEpoch draws a random text that
 * simWelcomeFromRestartedServer can compare to tell one server run from another. The three
 * snapshot rules read a reason text, and a missing reason passes all of them.
 */
#include "sim/protocol/replication_delta.h"

#include <openssl/rand.h>

#include <stdexcept>

#include "sim/core/text.h"

namespace quill::sim {

std::string newSimEpoch() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("secure random source failed");
  constexpr char kHex[] = "0123456789abcdef";
  std::string out(16, '0');
  // Keeps the low four bits of each byte, so 0xA7 gives '7' and 16 bytes give 16 digits.
  for (std::size_t i = 0; i < 16; ++i) out[i] = kHex[bytes[i] & 0x0F];
  return out;
}

bool simWelcomeFromRestartedServer(std::int64_t lastAppliedTick, const std::optional<std::string>& knownEpoch,
                                   const std::optional<std::string>& welcomeEpoch, std::int64_t welcomeTick) {
  // Two known epochs settle it and the ticks are ignored; without both, a tick behind the last
  // applied one is the only sign of a restart.
  if (knownEpoch && welcomeEpoch) return *knownEpoch != *welcomeEpoch;
  return welcomeTick < lastAppliedTick;
}

bool snapshotReasonIsFullReplace(const std::optional<std::string>& reason) {
  if (!reason) return true;
  return *reason == "login" || *reason == "reconnect" || *reason == "recovery" || *reason == "manual_refresh";
}

bool shouldProjectMonstersFromWorldSnapshot(const std::optional<std::string>& reason) {
  // A missing reason has already returned true on the left, so *reason is never read from an empty
  // optional.
  return snapshotReasonIsFullReplace(reason) || *reason == "floor_interest_changed" || *reason == "teleport";
}

bool snapshotReasonAppliesGameplayProjection(const std::optional<std::string>& reason) {
  return !reason || *reason != "online_roster";
}

bool SimAuthMessages::isRejection(std::string_view message) {
  const std::string text = toLowerAscii(trimAscii(message));
  const auto endsWith = [&](std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  // Only the end is compared, so a longer description in front does not matter, while text after
  // the phrase does.
  return endsWith("invalid token") || endsWith("signed in on another device or session expired");
}

}  // namespace quill::sim
