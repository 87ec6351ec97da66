// Whether an actor's bag can take what a rule wants to give, and the plain
// grant that follows the question.
#include <set>

#include "imports/item_balance.h"
#include "sim/items/backpack_upgrade.h"
#include "sim/items/inventory_grant.h"
#include "sim/items/inventory_potion_policy.h"
#include "sim/items/item_bindings.h"
#include "sim/items/item_stacking.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {

// Answers whether a bag has room, and fills it. Each bag entry takes one slot; a stackable class
// needs a slot only for its first stack, while other items take one slot per unit. canAcceptItem
// tests one drop together with those the caller already has pending, canFitRewardQuantities tests
// a whole reward at once, and both hold potions to the carry cap. grantItemToActor changes the
// inventory and repeats only the potion test itself, so slot room has to be asked about
// beforehand.
bool HeadlessDungeonState::isStackableItem(std::int64_t itemClassId) {
  return headlessStackableItem(itemClassId);
}

std::int64_t HeadlessDungeonState::bagCapacity(const HeadlessActor& actor) const {
  return actor.inventorySize();
}

std::int64_t HeadlessDungeonState::_slotsUsed(const HeadlessActor& actor,
                                              const std::vector<GroundLootSnapshot>& pending) const {
  // Starts from the number of entries, whatever their counts, and adds what the pending drops
  // would take. With 3 entries, one of them a stack of class 7, pending drops of class 7, of a new
  // stackable class 9 twice and of two unstackable units give 3 + 0 + 1 + 2 = 6.
  auto used = static_cast<std::int64_t>(actor.inventory.size());
  std::set<std::int64_t> stacks;
  for (const HeadlessInventoryEntry& e : actor.inventory) {
    if (isStackableItem(e.itemClassId)) stacks.insert(e.itemClassId);
  }
  for (const GroundLootSnapshot& p : pending) {
    if (p.currency()) continue;
    if (isStackableItem(p.itemClassId)) {
      if (stacks.insert(p.itemClassId).second) ++used;
    } else {
      // A count of zero or less still takes one slot, and the saturating sum keeps a huge count
      // from wrapping round to a small total.
      used = saturatingAdd(used, p.count > 0 ? p.count : 1);
    }
  }
  return used;
}

bool HeadlessDungeonState::_potionGrantFits(const HeadlessActor& actor, const GroundLootSnapshot& record,
                                            const std::vector<GroundLootSnapshot>& pending) const {
  const auto kind = InventoryPotionPolicy::carryKindFor(record.itemClassId);
  if (!kind) return true;
  // Carried, offered and pending units are added up by potion kind, not by item class, so classes
  // of the same kind share one cap. Reaching the cap exactly is still allowed.
  std::int64_t units = saturatingAdd(InventoryPotionPolicy::carriedCount(actor.inventory, *kind), record.count);
  for (const GroundLootSnapshot& p : pending) {
    if (!p.currency() && InventoryPotionPolicy::carryKindFor(p.itemClassId) == kind)
      units = saturatingAdd(units, p.count);
  }
  return units <= InventoryPotionPolicy::kCarryCap;
}

bool HeadlessDungeonState::_hasMergeableStack(const HeadlessActor& actor, std::int64_t itemClassId) const {
  if (!isStackableItem(itemClassId)) return false;
  for (const HeadlessInventoryEntry& e : actor.inventory) {
    if (e.itemClassId == itemClassId) return true;
  }
  return false;
}

bool HeadlessDungeonState::_pendingHasStack(std::int64_t itemClassId,
                                            const std::vector<GroundLootSnapshot>& pending) const {
  if (!isStackableItem(itemClassId)) return false;
  for (const GroundLootSnapshot& p : pending) {
    if (p.itemClassId == itemClassId) return true;
  }
  return false;
}

bool HeadlessDungeonState::canAcceptItem(const std::string& actorId, const GroundLootSnapshot& record,
                                         const std::vector<GroundLootSnapshot>& pending) const {
  if (record.currency()) return true;
  const HeadlessActor* a = actorState(actorId);
  if (a == nullptr) return false;
  if (!_potionGrantFits(*a, record, pending)) return false;
  const auto worn = a->equipment.find(kAmmoSlot);
  const std::optional<std::int64_t> wornAmmo =
      worn == a->equipment.end() ? std::nullopt : std::optional<std::int64_t>(worn->second.itemClassId);
  // Ammo bound for the ammo slot takes no bag slot, so it is accepted before the bag is tested for
  // fullness.
  if (ammoGrantGoesToAmmoSlot(wornAmmo, record.itemClassId)) return true;
  // A full bag can still take a stackable item that joins a stack it holds, or one that a pending
  // drop is about to create.
  if (_slotsUsed(*a, pending) >= bagCapacity(*a)) {
    return _hasMergeableStack(*a, record.itemClassId) || _pendingHasStack(record.itemClassId, pending);
  }
  return true;
}

bool HeadlessDungeonState::canFitRewardQuantities(
    const std::string& actorId, const std::vector<std::pair<std::int64_t, std::int64_t>>& quantities) const {
  const HeadlessActor* a = actorState(actorId);
  if (a == nullptr || quantities.empty()) return false;
  std::set<std::int64_t> stacks;
  for (const HeadlessInventoryEntry& e : a->inventory) {
    if (isStackableItem(e.itemClassId)) stacks.insert(e.itemClassId);
  }
  std::int64_t needed = 0;
  for (const auto& [classId, quantity] : quantities) {
    if (classId <= 0 || quantity <= 0) continue;
    if (isStackableItem(classId)) {
      // Inserting the class makes later lines of it free: two lines of the same new stackable
      // class need one slot, and a class already in the bag needs none.
      if (stacks.insert(classId).second) ++needed;
    } else {
      needed = saturatingAdd(needed, quantity);
    }
  }
  const std::int64_t room = bagCapacity(*a) - static_cast<std::int64_t>(a->inventory.size());
  // The reward is taken whole or not at all: every line must fit the free slots together, and the
  // potions among them must also stay within their cap.
  return room >= needed && InventoryPotionPolicy::canGrantQuantities(a->inventory, quantities);
}

void HeadlessDungeonState::grantItemToActor(const std::string& actorId, std::int64_t itemClassId, std::int64_t count) {
  HeadlessActor* a = actorState(actorId);
  if (a == nullptr || itemClassId <= 0 || count <= 0) return;
  // The whole count is tested at once, so a grant that would pass the cap adds nothing instead of
  // a part, and the caller gets no sign of it.
  if (!InventoryPotionPolicy::canAddToInventory(count, a->inventory, itemClassId)) return;
  applyBagItemGrant(a->inventory, count, &headlessStackableItem, itemClassId,
                    {.bindUniqueTo = bindingAccountKey(*a), .random = &lootRandom()});
}

}  // namespace quill::sim
