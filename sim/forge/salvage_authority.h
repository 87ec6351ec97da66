#pragma once
// The salvager's rule: at a salvage machine or a salvage quest master, one
// bag row (one unit, or every held unit of its class) becomes gold and
// materials by the salvage tables, with half of what was invested in gear
// refunded. Every answer is one event; a refusal carries a reason code and
// changes nothing. The gold travels in the event and is credited where the
// event is applied.
#include <functional>
#include <string_view>
#include <vector>

#include "sim/protocol/messages_forge.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessDungeonState;

class SalvageAuthority {
 public:
  // Where a refusal is written down, one line each: the server's log; none
  // in local play.
  using RefusalLog = std::function<void(std::string_view line)>;
  [[nodiscard]] static std::vector<SimEvent> applySalvageItem(const SalvageItemIntent& intent,
                                                              HeadlessDungeonState& world, const RefusalLog& log = {});
  [[nodiscard]] static bool actorAtSalvager(const HeadlessDungeonState& world, const std::string& actorId);
};

}  // namespace quill::sim
