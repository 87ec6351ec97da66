/*
 * Decides from catalog entries which classes share a row, and whether two given rows may merge.
 * The class tests build on each other, from materials to the shop's rule to the bag's rule, so a
 * change to the first reaches the rest.
 */
#include "sim/items/item_stacking.h"

#include "imports/item_balance.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::sim {

bool isStackableMaterial(std::int64_t id) {
  if (isRegularCrystalShard(id)) return false;
  const ItemBalanceEntry* e = ItemBalanceData::entryFor(id);
  return e != nullptr && e->kind == ItemKind::generic && e->stackSize > 1 && !e->unique;
}

bool isStackableItem(std::int64_t id) {
  if (isRegularCrystalShard(id) || isStackableMaterial(id)) return true;
  // The unique flag is not looked at here, so a unique scroll passes this test and only
  // headlessStackableItem turns it down.
  const ItemBalanceEntry* e = ItemBalanceData::entryFor(id);
  if (e == nullptr) return false;
  return e->kind == ItemKind::healing || e->kind == ItemKind::ammo || e->kind == ItemKind::scroll ||
         e->kind == ItemKind::rune;
}

bool headlessStackableItem(std::int64_t id) {
  return !isUniqueItemClass(id) && isStackableItem(id);
}

bool isUniqueItemClass(std::int64_t id) {
  const ItemBalanceEntry* e = ItemBalanceData::entryFor(id);
  return e != nullptr && e->unique;
}

// The unique test stands apart from the handed-in test, so a caller's own stackable cannot merge
// unique items. Instance ids and wear are not compared.
bool rowsStackTogether(const HeadlessInventoryEntry& kept, const HeadlessInventoryEntry& incoming,
                       StackableTest stackable) {
  return kept.itemClassId == incoming.itemClassId && !isUniqueItemClass(kept.itemClassId) &&
         stackable(kept.itemClassId) && kept.enhanceLevel == incoming.enhanceLevel &&
         kept.materialTier == incoming.materialTier && kept.attackElement == incoming.attackElement;
}

}  // namespace quill::sim
