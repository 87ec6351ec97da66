#pragma once
// Offering items at altars: the checks both kinds share, the offer altar's
// journey to its destination and the summon altar's boss.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/items/altar_records.h"
#include "sim/protocol/messages_altars.h"
#include "sim/protocol/sim_message.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::sim {

class HeadlessDungeonState;

// The codes travel by these names.
enum class OfferAltairCode {
  ok,
  noAltar,
  wrongActor,
  dead,
  notAltarTile,
  notAdjacent,
  inCombat,
  wrongItem,
  missingKey,
  badIndex,
  destinationClosed,
  pocketFull,
  destinationBlocked,
};
[[nodiscard]] const char* offerAltairCodeName(OfferAltairCode code) noexcept;

struct OfferAltairFacts {
  std::int64_t actorHp = 0;
  std::string actorId;
  std::int64_t actorTileX = 0;
  std::int64_t actorTileY = 0;
  bool inFight = false;
  std::string intentActorId;
  std::vector<HeadlessInventoryEntry> inventory;
  std::vector<std::int64_t> selectedIndices;
  bool isAltarTile = false;
  bool destinationOpen = true;
  bool destinationWalkable = true;
  bool pocketRoom = true;
};

struct OfferAltairDecision {
  OfferAltairCode code = OfferAltairCode::ok;
  std::vector<HeadlessInventoryEntry> inventoryAfter;
};

struct OfferAltairAuthority {
  // The checks shared by both altars, in their order; ok with the bag after
  // the offer (each asked item taken once, keys kept).
  [[nodiscard]] static OfferAltairDecision consumeConfiguredItem(const OfferAltairFacts& facts, std::int64_t altarX,
                                                                 std::int64_t altarY,
                                                                 const std::vector<std::int64_t>& itemIds,
                                                                 const std::vector<std::int64_t>& keyItemIds);
  [[nodiscard]] static OfferAltairDecision evaluate(const OfferAltairFacts& facts, const OfferAltair* altar);
};

struct SummonAltairAuthority {
  [[nodiscard]] static std::vector<SimEvent> apply(const SummonAltairIntent& intent, HeadlessDungeonState& world,
                                                   const SummonAltair* altar, bool isAltarTile);
};

// The world's handlers: find the altar at the intent's tile on the actor's floor.
[[nodiscard]] std::vector<SimEvent> applySummonAltair(HeadlessDungeonState& world, const SummonAltairIntent& intent);
[[nodiscard]] std::vector<SimEvent> applyOfferAltair(HeadlessDungeonState& world, const OfferAltairIntent& intent);

}  // namespace quill::sim
