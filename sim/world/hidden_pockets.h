#pragma once
// The rules of hidden pockets: reading them from a floor's document, the
// lookups, admitting a visitor, and the per-step check that warns visitors
// and sends back those whose time is up, who step on the exit or who are
// inside without a visit.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "sim/protocol/sim_message.h"
#include "sim/world/hidden_pocket_records.h"

namespace quill::sim {

class HeadlessDungeonState;

// The document's "hiddenPockets" list, in order. Malformed entries are
// skipped; a present value of the wrong type in an otherwise sound entry is
// a ContentError, which fails the reading of the whole list.
[[nodiscard]] std::vector<HiddenPocket> parseHiddenPockets(const nlohmann::ordered_json& document,
                                                           std::int64_t floorId);

class HiddenPocketAuthority {
 public:
  static constexpr double kWarningSeconds = 60;
  // Others (not the asker, not bots) standing inside, dead ones included.
  [[nodiscard]] static std::int64_t occupants(const HeadlessDungeonState& world, const HiddenPocket& pocket,
                                              const std::string& actorId);
  [[nodiscard]] static bool hasRoomFor(const HeadlessDungeonState& world, const HiddenPocket& pocket,
                                       const std::string& actorId);
  [[nodiscard]] static std::vector<SimEvent> startVisit(HeadlessDungeonState& world, const std::string& actorId,
                                                        const HiddenPocket& pocket);
  [[nodiscard]] static std::vector<SimEvent> tick(HeadlessDungeonState& world, bool sweep);
};

// One simulation step: nothing at all without pockets; strays are swept
// once per simulated second.
[[nodiscard]] std::vector<SimEvent> tickHiddenPockets(HeadlessDungeonState& world, double dt);

}  // namespace quill::sim
