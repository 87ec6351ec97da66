#pragma once
// The co-op roles, and what the game view of solo play closes with when the
// player starts a co-op room: the character list then enters the co-op world
// with the same save in that role.

namespace quill::client {

enum class CoopRole { host, guest };

struct CoopLaunchRequest {
  CoopRole role = CoopRole::host;
};

}  // namespace quill::client
