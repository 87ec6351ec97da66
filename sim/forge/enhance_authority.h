#pragma once
// Raising an item's enhance level with an enhancement gem: "soul" (up to
// level 9, a failure drops a level), "blessed" (up to level 6, a failure
// keeps it) and "god" (always, up to 20). The gem is spent on a failure as
// well; every refusal is silent and spends nothing.
#include <vector>

#include "sim/protocol/messages_forge.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessDungeonState;

class EnhanceAuthority {
 public:
  [[nodiscard]] static std::vector<SimEvent> applyEnhanceItem(const EnhanceItemIntent& intent,
                                                              HeadlessDungeonState& world);
};

}  // namespace quill::sim
