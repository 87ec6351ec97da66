#pragma once
// The texts with which the world refuses a logout, and how the client knows
// a refusal when the server sends one.
#include <string>
#include <string_view>

namespace quill::client {

inline constexpr std::string_view kFightStatusLogoutRefusal = "Cannot log out while fight status is active.";

// The combat status rule's refusal for a player still in combat (targeted,
// combat seconds left).
[[nodiscard]] std::string logoutRejectedMessage(bool targeted, double secondsLeft);
// A text that refuses a logout: the fight status text, the targeted text, or
// any text beginning "Cannot log out yet.".
[[nodiscard]] bool isLogoutRefusalText(std::string_view text);

}  // namespace quill::client
