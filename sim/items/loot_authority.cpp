/*
 * Turns pickup, nearby and pull intents into events. Each of these three finds the actor, gathers
 * candidate piles in its own way and hands them to takePiles, which filters them, checks for room
 * and plans instance ids one pile at a time. Earlier piles claim room first, so the order handed
 * over decides what stays behind when space runs short. Setting the loot filter is the exception:
 * it writes to the actor directly and answers with no events.
 */
#include "sim/items/loot_authority.h"

#include <algorithm>
#include <atomic>

#include "sim/core/numbers.h"
#include "sim/items/inventory_grant.h"
#include "sim/items/item_bindings.h"
#include "sim/items/item_stacking.h"
#include "sim/items/loot_filter_rules.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// Null until a reader is installed; the release store pairs with the acquire load in takePiles.
std::atomic<LootAuthority::RecipeReader> g_recipeReader{nullptr};

}  // namespace

void LootAuthority::installRecipeReader(RecipeReader reader) noexcept {
  g_recipeReader.store(reader, std::memory_order_release);
}

std::uint64_t LootAuthority::chebyshevTiles(std::int64_t x1, std::int64_t y1, std::int64_t x2,
                                            std::int64_t y2) noexcept {
  // The larger of the two axis distances counts, so a diagonal step is 1: from (2, 3) to (5, 4) is
  // 3.
  return std::max(absDiff(x1, x2), absDiff(y1, y2));
}

// Currency and items fill different fields: a currency grant returns early and carries no instance
// id, binding or craft, so the planned id is ignored for it.
LootGrantedEvent LootAuthority::_grantEvent(const std::string& actorId, const GroundLootSnapshot& pile,
                                            const std::optional<std::string>& plannedInstanceId) {
  LootGrantedEvent g;
  g.actorId = actorId;
  g.itemClassId = pile.itemClassId;
  g.count = pile.count;
  if (pile.currency()) {
    const CurrencyMetal metal = pile.metal().value_or(CurrencyMetal::gold);
    // An amount below 1 counts as not set. A pile with count 3 and neither amount nor gold set
    // grants 3 coins, worth three times the unit value of its metal.
    g.currencyAmount = pile.currencyAmount >= 1 ? pile.currencyAmount : pile.count;
    // Merged piles can hold any number of coins: their worth saturates.
    g.gold = pile.gold >= 1 ? pile.gold : saturatingMul(g.currencyAmount, currencyUnitGold(metal));
    g.currencyItemClassId = canonicalCurrencyClassId(pile.itemClassId);
    // A pile without a known metal was priced as gold above, so its own class is replaced by one
    // fixed currency class.
    if (!pile.metal()) g.currencyItemClassId = 2151;
    return g;
  }
  g.wearRemainingSeconds = pile.wearRemainingSeconds;
  g.appliedShardClassIds = pile.appliedShardClassIds;
  g.attackElement = pile.attackElement;
  g.enhanceLevel = pile.enhanceLevel;
  g.materialTier = pile.materialTier;
  g.itemInstanceId = plannedInstanceId;
  g.boundPlayerName = pile.boundPlayerName;
  g.craft = pile.craft;
  return g;
}

std::vector<SimEvent> LootAuthority::takePiles(HeadlessDungeonState& world, const HeadlessActor& actor,
                                               const std::vector<const GroundLootSnapshot*>& piles) {
  std::vector<SimEvent> events;
  // Piles already granted in this call. The world gets them only when the events are applied, so
  // canAcceptItem must be told of them or several piles could be granted the same free room.
  std::vector<GroundLootSnapshot> pending;
  // A working copy of the bag and the ammunition slot that takes each grant
  // in turn, so the id planned for a pile is the id its grant gives even when
  // several piles of one class are taken together.
  std::vector<HeadlessInventoryEntry> bag = actor.inventory;
  std::map<std::int64_t, HeadlessInventoryEntry> worn = actor.equipment;
  for (const GroundLootSnapshot* pile : piles) {
    if (pile == nullptr) continue;
    if (!LootFilterRules::passes(*pile, actor.lootFilter, actor.forgeCodex)) continue;
    if (reservedForAnother(pile->reservedFor, actor)) continue;
    // A recipe read at once never enters the bag, so it needs no room.
    const RecipeReader reader = g_recipeReader.load(std::memory_order_acquire);
    // An empty result from the reader means that nothing was read, and the pile goes on to the
    // ordinary checks below.
    if (reader != nullptr && actor.lootFilter.autoReadRecipes && !pile->currency()) {
      if (auto read = reader(world, actor.id, pile->itemClassId, pile->boundPlayerName)) {
        events.insert(events.end(), std::make_move_iterator(read->begin()), std::make_move_iterator(read->end()));
        // A read recipe still has to leave the ground, but it gets no grant event and is not added
        // to pending.
        events.emplace_back(LootRemovedFromGroundEvent{pile->lootKey, pile->floorId, pile->tileX, pile->tileY});
        continue;
      }
    }
    // A pile that does not fit is passed over rather than ending the loop, so a later one that
    // does fit is still taken.
    if (!world.canAcceptItem(actor.id, *pile, pending)) continue;
    std::optional<std::string> planned;
    if (!pile->currency()) {
      // The id is planned against the copies as they stand before this grant; changing them first
      // would let the pile see itself as already held.
      planned = planLootGrantInstanceId(bag, worn, &headlessStackableItem, pile->itemClassId, pile->itemInstanceId);
      // The ammunition slot is tried first, and only a grant it does not take goes into the bag
      // copy.
      if (!applyAmmoSlotGrant(worn, pile->count, pile->itemClassId, planned)) {
        applyBagItemGrant(bag, pile->count, &headlessStackableItem, pile->itemClassId,
                          {.itemInstanceId = planned, .bindUniqueTo = bindingAccountKey(actor)});
      }
    }
    events.emplace_back(_grantEvent(actor.id, *pile, planned));
    events.emplace_back(LootRemovedFromGroundEvent{pile->lootKey, pile->floorId, pile->tileX, pile->tileY});
    pending.push_back(*pile);
  }
  return events;
}

std::vector<SimEvent> LootAuthority::applyPickupLoot(HeadlessDungeonState& world, const PickupLootIntent& intent) {
  const HeadlessActor* a = world.actorState(intent.actorId);
  if (a == nullptr) return {};
  std::vector<const GroundLootSnapshot*> piles;
  if (intent.lootKey) {
    if (const GroundLootSnapshot* pile = world.lootByKey(*intent.lootKey)) piles.push_back(pile);
  } else {
    piles = world.groundLoot.at(a->floorId, intent.tileX, intent.tileY);
  }
  // The client names the pile; the world decides whether the actor stands by it.
  std::erase_if(piles, [&](const GroundLootSnapshot* p) {
    // A key says nothing about floor or distance, so both are tested here. For an actor at (5, 5),
    // a pile at (6, 4) is 1 away and stays, while one at (7, 5) is 2 away and is dropped.
    return p->floorId != a->floorId ||
           chebyshevTiles(p->tileX, p->tileY, a->tileX(), a->tileY()) > static_cast<std::uint64_t>(kPickupRangeTiles);
  });
  return takePiles(world, *a, piles);
}

std::vector<SimEvent> LootAuthority::applyPickupNearby(HeadlessDungeonState& world,
                                                       const PickupNearbyLootIntent& intent) {
  const HeadlessActor* a = world.actorState(intent.actorId);
  if (a == nullptr) return {};
  // No range test is made here: nearbyLoot alone chooses the piles.
  return takePiles(world, *a, world.nearbyLoot(intent.actorId));
}

std::vector<SimEvent> LootAuthority::applyPullLoot(HeadlessDungeonState& world, const PullLootIntent& intent) {
  const HeadlessActor* a = world.actorState(intent.actorId);
  if (a == nullptr) return {};
  std::vector<const GroundLootSnapshot*> piles;
  // A range of 4 means closer than 4, so the offsets run from -3 to 3 and cover 7 by 7 tiles.
  const std::int64_t reach = kPullRangeTiles - 1;
  for (std::int64_t dy = -reach; dy <= reach; ++dy) {
    for (std::int64_t dx = -reach; dx <= reach; ++dx) {
      for (const GroundLootSnapshot* p : world.groundLoot.at(a->floorId, a->tileX() + dx, a->tileY() + dy)) {
        piles.push_back(p);
      }
    }
  }
  // The scan collects piles row by row around the actor. Sorting by the ground's own order keeps
  // the actor's position from deciding which piles get the room first.
  std::sort(piles.begin(), piles.end(), [&](const GroundLootSnapshot* x, const GroundLootSnapshot* y) {
    return world.groundLoot.orderOf(x->lootKey) < world.groundLoot.orderOf(y->lootKey);
  });
  return takePiles(world, *a, piles);
}

std::vector<SimEvent> LootAuthority::applySetLootFilter(HeadlessDungeonState& world,
                                                        const SetLootFilterIntent& intent) {
  // The filter comes from the client, so its bounds and element names are enforced before it is
  // stored. An unknown actor changes nothing.
  if (HeadlessActor* a = world.actorState(intent.actorId)) a->lootFilter = intent.filter.sanitized();
  return {};
}

}  // namespace quill::sim
