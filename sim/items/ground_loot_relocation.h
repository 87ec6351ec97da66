#pragma once
// When a temporary instance floor closes, its ground loot moves to the city
// instead of vanishing with the floor.
#include <cstdint>
#include <set>
#include <vector>

#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessDungeonState;

struct GroundLootRelocationAuthority {
  // Every pile on a temporary floor (id below -999) of the set, in store
  // order, moves with its key and contents to a free tile around the
  // destination; one GroundLootRelocatedEvent a pile.
  [[nodiscard]] static std::vector<SimEvent> relocateEphemeralInstanceLootToCity(
      HeadlessDungeonState& world, std::int64_t destFloorId, std::int64_t destX, std::int64_t destY,
      const std::set<std::int64_t>& floorIds);
};

}  // namespace quill::sim
