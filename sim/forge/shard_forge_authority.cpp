/*
 * Checks a request to bind a shard, then writes the shard into the target's socket list and takes
 * the gold and one shard from the actor. The checks all come before the first write, so an early
 * return leaves the actor as it was. Success answers with the result event, followed by an
 * equipment event built from the changed actor.
 */
#include "sim/forge/shard_forge_authority.h"

#include "imports/item_balance.h"
#include "sim/core/numbers.h"
#include "sim/forge/elemental_shard_catalog.h"
#include "sim/forge/forge_crafting_authority.h"
#include "sim/items/gear_rules.h"
#include "sim/items/inventory_snapshots.h"
#include "sim/items/item_bindings.h"
#include "sim/items/item_instance_ids.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {

std::vector<SimEvent> ShardForgeAuthority::applyShard(const ApplyShardIntent& intent, HeadlessDungeonState& world) {
  HeadlessActor* actor = world.actorState(intent.actorId);
  if (actor == nullptr || !ItemInstanceIds::isValid(intent.shardItemInstanceId) ||
      !ItemInstanceIds::isValid(intent.targetItemInstanceId) || !HolyForgeAccess::actorMayUse(world, *actor)) {
    return {};
  }
  std::vector<HeadlessInventoryEntry>& bag = actor->inventory;
  const std::int64_t shardRow = intent.shardInventoryIndex;
  if (shardRow < 0 || shardRow >= static_cast<std::int64_t>(bag.size())) return {};
  const HeadlessInventoryEntry& shardStack = bag[static_cast<std::size_t>(shardRow)];
  // The index alone is not enough, since the bag may have changed after the request was made: the
  // row must still hold the named instance.
  if (shardStack.itemInstanceId != intent.shardItemInstanceId ||
      !ElementalShardCatalog::isSalvageableShardId(shardStack.itemClassId) || shardStack.count < 1) {
    return {};
  }
  // Copied out, because shardStack refers to a row that may be erased further down.
  const std::int64_t shardClass = shardStack.itemClassId;
  // Exactly one of the bag row and the equipment slot names the target.
  if (intent.targetInventoryIndex.has_value() == intent.targetSlotIndex.has_value()) return {};
  HeadlessInventoryEntry* target = nullptr;
  if (intent.targetInventoryIndex) {
    const std::int64_t row = *intent.targetInventoryIndex;
    // The shard's own row cannot be its target.
    if (row < 0 || row >= static_cast<std::int64_t>(bag.size()) || row == shardRow) return {};
    target = &bag[static_cast<std::size_t>(row)];
  } else {
    const auto it = actor->equipment.find(*intent.targetSlotIndex);
    if (it == actor->equipment.end()) return {};
    target = &it->second;
  }
  if (target->itemInstanceId != intent.targetItemInstanceId || !actorOwnsBinding(*actor, *target)) return {};
  if (!CrystalSlotRules::canSocket(shardClass, target->appliedShardClassIds, target->itemClassId)) return {};
  const ItemBalanceEntry* record = ItemBalanceData::entryFor(target->itemClassId);
  // An item without a balance row is priced as group 0, and a price of 0 or less ends the request.
  const std::int64_t price =
      ElementalShardCatalog::applyGoldCostForRegularShard(shardClass, record == nullptr ? 0 : record->group);
  if (price <= 0) return {};
  // Filled before the gold test, so both answers name the same item and shard. On a refusal
  // goldSpent still holds the price asked.
  ItemShardAppliedEvent e;
  e.actorId = actor->id;
  e.goldSpent = price;
  e.shardClassId = shardClass;
  e.targetInventoryIndex = intent.targetInventoryIndex;
  e.targetSlotIndex = intent.targetSlotIndex;
  e.itemClassId = target->itemClassId;
  e.itemInstanceId = target->itemInstanceId;
  if (actor->gold < price) {
    e.success = false;
    e.reason = "insufficient_gold";
    e.goldAfter = actor->gold;
    return {SimEvent(std::move(e))};
  }
  // The target is changed before the shard row can leave, so its pointer stays good.
  target->appliedShardClassIds = ElementalShardCatalog::withShardSocketed(target->appliedShardClassIds, shardClass);
  actor->gold = saturatingSub(actor->gold, price);
  HeadlessInventoryEntry& stack = bag[static_cast<std::size_t>(shardRow)];
  // True only when the last unit goes and the row is erased, which moves later rows up by one. The
  // event keeps the target index from before that: with the shard in row 2 and the target in row
  // 5, it says 5 while the item now sits in row 4.
  e.shardConsumed = stack.count <= 1;
  if (e.shardConsumed) {
    bag.erase(bag.begin() + shardRow);
  } else {
    --stack.count;
  }
  e.success = true;
  e.goldAfter = actor->gold;
  return {SimEvent(std::move(e)), SimEvent(equipmentChangedEventFor(actor->id, *actor))};
}

}  // namespace quill::sim
