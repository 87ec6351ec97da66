#pragma once
// Which peer messages only the host of a co-op room may send: the world's
// monsters, rewards, loot and events, and the dungeon instances. A guest
// that sends one of these would be speaking for a world it does not hold,
// so such a message counts only when its sender is the room's known host.
#include <optional>
#include <string>
#include <string_view>

namespace quill::client {

class NetMessageGuard {
 public:
  [[nodiscard]] static bool isHostOnlyType(std::optional<std::string_view> type);
  // A message of any other type is accepted from anyone; a host-only one
  // only when both ids are known, not empty and the same.
  [[nodiscard]] static bool acceptHostAuthoritative(const std::optional<std::string>& senderPeerId,
                                                    const std::optional<std::string>& hostPeerId,
                                                    std::optional<std::string_view> type);
};

}  // namespace quill::client
