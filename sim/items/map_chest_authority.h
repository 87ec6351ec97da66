#pragma once
// Chests that floor maps place in their items layer: a player standing
// within two tiles opens one and takes its contents into the bag, once per
// player and chest. The floor map is the only source of chests, so a peer
// cannot open a chest the map does not have.
#include <cstdint>
#include <vector>

#include "sim/protocol/messages_altars.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessDungeonState;

struct MapChestAuthority {
  static constexpr std::int64_t kOpenRangeTiles = 2;
  // What every map chest holds: one test axe.
  static constexpr std::int64_t kContentsItemClassId = 342;

  // Refusals: "no_chest", "too_far", "already_opened", "bag_full"; nothing
  // for an unknown or fallen actor.
  [[nodiscard]] static std::vector<SimEvent> applyOpen(HeadlessDungeonState& world, const OpenMapChestIntent& intent);
};

}  // namespace quill::sim
