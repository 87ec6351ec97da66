#pragma once
// Binding an elemental crystal shard into an item, in the bag or worn, for
// gold at the Holy Forge. Only a lack of gold is answered; every other
// refusal is silent and changes nothing.
#include <vector>

#include "sim/protocol/messages_forge.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessDungeonState;

class ShardForgeAuthority {
 public:
  [[nodiscard]] static std::vector<SimEvent> applyShard(const ApplyShardIntent& intent, HeadlessDungeonState& world);
};

}  // namespace quill::sim
