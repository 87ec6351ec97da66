#pragma once
// The way a summoned party member enters an open story activity instance by
// its id: the member is taken to the entrance if the instance still stands,
// has room, and the member is free to leave where it is.
#include <optional>
#include <string>
#include <vector>

#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessDungeonState;

struct ActivityInstanceEntry {
  // Set when the member stays where it is; the events are then empty.
  std::optional<std::string> refusal;
  std::vector<SimEvent> events;
};

// Refusal codes, in the order they are checked: "activity_closed",
// "unavailable", "already_inside", "busy", "level_required", "in_combat",
// "instance_full".
[[nodiscard]] ActivityInstanceEntry teleportIntoActivityInstance(HeadlessDungeonState& world,
                                                                 const std::string& actorId,
                                                                 const std::string& hostActorId,
                                                                 const std::string& instanceId);

}  // namespace quill::sim
