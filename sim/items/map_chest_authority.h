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

  // Takes everything the player's chest holds. Refusals: "no_chest",
  // "too_far", "already_opened" (it holds nothing), "bag_full"; nothing for an
  // unknown or fallen actor. What the chest holds is taken whole or not at all.
  [[nodiscard]] static std::vector<SimEvent> applyOpen(HeadlessDungeonState& world, const OpenMapChestIntent& intent);

  // The three below answer with a MapChestContentsEvent (the chest after the
  // change, or the refusal with the chest as it stands) and change nothing
  // when refused. Refusals of all three: "no_chest", "too_far".
  [[nodiscard]] static std::vector<SimEvent> applyLook(HeadlessDungeonState& world,
                                                       const LookIntoMapChestIntent& intent);
  // One chest row, whole, into the bag; also "no_item", "bag_full".
  [[nodiscard]] static std::vector<SimEvent> applyTake(HeadlessDungeonState& world,
                                                       const TakeFromMapChestIntent& intent);
  // One bag row, whole, into the chest, folded into a like stack when one
  // is there; also "no_item", "not_yours" (bound to another player), "coins",
  // "chest_full" and "too_many_chests" (the player keeps things in as many
  // chests as the ledger holds filled).
  [[nodiscard]] static std::vector<SimEvent> applyStore(HeadlessDungeonState& world,
                                                        const StoreInMapChestIntent& intent);

  // The zones' chest at a tile that the floor's map also has, or none.
  [[nodiscard]] static const MapChest* chestAt(const HeadlessDungeonState& world, std::int64_t floorId, std::int64_t x,
                                               std::int64_t y);
};

}  // namespace quill::sim
