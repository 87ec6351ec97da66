#pragma once
// A new character's one starting choice of home town: the story flags it
// sets and, for a land other than the mainland, the move to that land's home.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/map/residence.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessDungeonState;
struct Land;
struct ChooseStartingResidenceIntent;

struct ResidenceSettlement {
  std::vector<std::string> flags;              // set true, "residence.chosen" last
  std::optional<RespawnDestination> moveTo;    // none: stay where one stands
};

class ResidenceAuthority {
 public:
  [[nodiscard]] static std::vector<SimEvent> chooseStarting(const ChooseStartingResidenceIntent& intent,
                                                            HeadlessDungeonState& world);
  [[nodiscard]] static ResidenceSettlement settlementOf(const Land& land);
  [[nodiscard]] static std::optional<ResidenceSettlement> newCharacterStart(const StoryFlagTest& flags,
                                                                            const std::string& landId,
                                                                            std::int64_t level);
};

}  // namespace quill::sim
