/*
 * Decides by message type and sender whether a peer message may be taken, keeping no state of its
 * own.
 */
#include "net/net_message_guard.h"

#include <algorithm>
#include <array>

namespace quill::client {

namespace {
// The size must follow the list: a spare slot would hold an empty text, and a message with an
// empty type would then count as host-only.
constexpr std::array<std::string_view, 10> kHostOnlyTypes = {
    "entity_delta",   "kill_reward",    "loot_spawn",           "loot_despawn",
    "loot_grant",     "sim_events",     "instance_open",        "instance_close",
    "instance_boss_killed", "instance_boss_fight_started"};
}  // namespace

bool NetMessageGuard::isHostOnlyType(std::optional<std::string_view> type) {
  // A message without a type is not host-only, so `acceptHostAuthoritative` lets it through.
  if (!type) return false;
  return std::find(kHostOnlyTypes.begin(), kHostOnlyTypes.end(), *type) != kHostOnlyTypes.end();
}

bool NetMessageGuard::acceptHostAuthoritative(const std::optional<std::string>& senderPeerId,
                                              const std::optional<std::string>& hostPeerId,
                                              std::optional<std::string_view> type) {
  if (!isHostOnlyType(type)) return true;
  // Two missing or two empty ids would compare equal, so presence is required first.
  return hostPeerId && senderPeerId && !hostPeerId->empty() && !senderPeerId->empty() &&
         *hostPeerId == *senderPeerId;
}

}  // namespace quill::client
