#pragma once
// Who may spawn bot players in a world. In solo and co-op play bots are the
// player's own; on a dedicated server they are an administrator's tool
// unless the server's setting lets every player spawn them, and a cap for
// the whole world holds however many players ask.
#include <cstdint>

namespace quill::sim {

struct VirtualPlayerPolicy {
  bool dedicatedServer = false;
  // The server setting; off unless the operator turns it on.
  bool playersMaySpawnBots = false;
  std::int64_t perOwnerCap = 4;
  std::int64_t worldCap = 100;
  // The actor "local" stands in for a requester that is not in the world;
  // only solo play has such an actor to stand in.
  bool soloPlay = false;
};

}  // namespace quill::sim
