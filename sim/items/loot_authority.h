#pragma once
// Picking up ground loot. The rules only answer with events: for each pile
// taken its LootGrantedEvent immediately followed by its
// LootRemovedFromGroundEvent; the world's event applier then moves the
// pile into the purse or the bag.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/items/ground_loot.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;

struct LootAuthority {
  // How far a pull reaches: piles on the actor's floor closer than this.
  static constexpr std::int64_t kPullRangeTiles = 4;
  // How far a pickup by key or tile reaches from the actor's own tile.
  static constexpr std::int64_t kPickupRangeTiles = 1;

  [[nodiscard]] static std::vector<SimEvent> applyPickupLoot(HeadlessDungeonState& world,
                                                             const PickupLootIntent& intent);
  [[nodiscard]] static std::vector<SimEvent> applyPickupNearby(HeadlessDungeonState& world,
                                                               const PickupNearbyLootIntent& intent);
  [[nodiscard]] static std::vector<SimEvent> applyPullLoot(HeadlessDungeonState& world, const PullLootIntent& intent);
  [[nodiscard]] static std::vector<SimEvent> applySetLootFilter(HeadlessDungeonState& world,
                                                                const SetLootFilterIntent& intent);

  [[nodiscard]] static std::uint64_t chebyshevTiles(std::int64_t x1, std::int64_t y1, std::int64_t x2,
                                                    std::int64_t y2) noexcept;
  // The grant of one pile to the actor, with the instance id it will take.
  [[nodiscard]] static LootGrantedEvent _grantEvent(const std::string& actorId, const GroundLootSnapshot& pile,
                                                    const std::optional<std::string>& plannedInstanceId);
  // Takes the given piles in order: those that pass the filter, are not kept
  // for another account and fit beside the ones taken before them.
  // Reads a picked-up recipe into the actor's codex when its loot filter
  // asks for it: the events of the reading, or none when the pickup goes on
  // as an ordinary one. The forge installs it; without one nothing is read.
  using RecipeReader = std::optional<std::vector<SimEvent>> (*)(HeadlessDungeonState& world,
                                                                const std::string& actorId, std::int64_t itemClassId,
                                                                const std::optional<std::string>& ownerKey);
  static void installRecipeReader(RecipeReader reader) noexcept;

  [[nodiscard]] static std::vector<SimEvent> takePiles(HeadlessDungeonState& world, const HeadlessActor& actor,
                                                       const std::vector<const GroundLootSnapshot*>& piles);
};

}  // namespace quill::sim
