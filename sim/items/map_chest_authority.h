#pragma once
// Chests that floor maps place in their items layer: a player standing
// within two tiles opens one and takes what the floor's zone data puts in it
// into the bag, once per player and chest. A chest is both: the map's chest
// tile and the zones' entry for it, so a peer cannot open a chest the map
// does not have, and no chest holds what content did not give it.
#include <cstdint>
#include <vector>

#include "sim/protocol/messages_altars.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessDungeonState;
struct MapChest;

struct MapChestAuthority {
  static constexpr std::int64_t kOpenRangeTiles = 2;

  // Refusals: "no_chest", "too_far", "already_opened", "bag_full"; nothing
  // for an unknown or fallen actor. What the chest holds is taken whole or
  // not at all.
  [[nodiscard]] static std::vector<SimEvent> applyOpen(HeadlessDungeonState& world, const OpenMapChestIntent& intent);

  // The zones' chest at a tile that the floor's map also has, or none.
  [[nodiscard]] static const MapChest* chestAt(const HeadlessDungeonState& world, std::int64_t floorId, std::int64_t x,
                                               std::int64_t y);
};

}  // namespace quill::sim
