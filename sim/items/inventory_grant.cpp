/*
 * Puts granted items into a bag or the ammunition slot, predicts the instance id such a grant will
 * give, and finds, counts and takes units from bag rows. Planning and granting share the same
 * stacking and id tests, so an id planned on a bag and passed into the grant is the one the item
 * ends up with, as long as the bag has not changed in between. Purchase lines are planned by
 * running both steps on a working copy. Rows are plain vector entries, so an index holds only
 * until rows are removed.
 */
#include "sim/items/inventory_grant.h"

#include <algorithm>
#include <unordered_set>

#include "imports/item_balance.h"
#include "imports/weapon_family.h"
#include "sim/core/numbers.h"
#include "sim/core/random.h"
#include "sim/items/inventory_potion_policy.h"
#include "sim/items/item_class_lookups.h"
#include "sim/items/item_instance_ids.h"
#include "sim/items/loot_filter_config.h"

namespace quill::sim {
namespace {

// A class that is not bound gets no binding even when a name is given. For a bound one, a
// non-empty boundPlayerName wins over bindUniqueTo; an empty string counts as absent.
std::optional<std::string> bindingFor(std::int64_t itemClassId, const BagGrantFields& f) {
  if (!BoundItemClasses::isBoundClass(itemClassId)) return std::nullopt;
  if (f.boundPlayerName && !f.boundPlayerName->empty()) return f.boundPlayerName;
  if (f.bindUniqueTo && !f.bindUniqueTo->empty()) return f.bindUniqueTo;
  return std::nullopt;
}

bool idUsed(const std::vector<HeadlessInventoryEntry>& bag, const std::string& id) {
  return std::any_of(bag.begin(), bag.end(),
                     [&](const HeadlessInventoryEntry& e) { return e.itemInstanceId && *e.itemInstanceId == id; });
}

// With no test given nothing stacks, and a unique class gets a row for each unit even if the test
// accepts it.
bool stacks(StackableTest stackable, std::int64_t itemClassId) {
  return stackable != nullptr && stackable(itemClassId) && !isUniqueItemClass(itemClassId);
}

}  // namespace

void applyBagItemGrant(std::vector<HeadlessInventoryEntry>& bag, std::int64_t count, StackableTest stackable,
                       std::int64_t itemClassId, const BagGrantFields& f) {
  if (itemClassId <= 0 || count <= 0) return;
  // The grant is refused whole, not cut to fit: with 95 health potions carried, a grant of 10 adds
  // none.
  if (!InventoryPotionPolicy::canAddToInventory(count, bag, itemClassId)) return;
  // A given id that a row of the bag already holds would name two items at
  // once; such a grant takes a new id instead.
  const bool givenValid = ItemInstanceIds::hasValid(f.itemInstanceId) && !idUsed(bag, *f.itemInstanceId);
  if (stacks(stackable, itemClassId)) {
    for (HeadlessInventoryEntry& e : bag) {
      if (e.itemClassId != itemClassId) continue;
      // Only the count, and perhaps the id, of the existing row change; its enhancement, tier,
      // element and binding stay, and those of the grant are ignored.
      e.count = saturatingAdd(e.count, count);
      if (!ItemInstanceIds::hasValid(e.itemInstanceId)) {
        e.itemInstanceId = givenValid ? *f.itemInstanceId : ItemInstanceIds::generate();
      }
      return;
    }
    HeadlessInventoryEntry e;
    e.itemInstanceId = givenValid ? *f.itemInstanceId : ItemInstanceIds::generate();
    e.itemClassId = itemClassId;
    e.count = count;
    e.enhanceLevel = f.enhanceLevel;
    e.materialTier = f.materialTier;
    e.attackElement = f.attackElement;
    e.boundPlayerName = bindingFor(itemClassId, f);
    bag.push_back(std::move(e));
    return;
  }
  // Rows of single items take their tier from the class; the materialTier of the grant counts only
  // for a new stack.
  const std::int64_t tier = GearTiers::forgedTier(itemClassId);
  for (std::int64_t i = 0; i < count; ++i) {
    HeadlessInventoryEntry e;
    // An id names one item, so only the first row may take the given one: three units with id A
    // become A and two new ids.
    e.itemInstanceId = (i == 0 && givenValid) ? *f.itemInstanceId : ItemInstanceIds::generate();
    e.itemClassId = itemClassId;
    e.count = 1;
    e.enhanceLevel = f.enhanceLevel;
    e.materialTier = tier;
    // Resolved inside the loop, so each wand of a grant makes its own roll. A given element is
    // used as it stands, "physical" included.
    e.attackElement = f.attackElement ? f.attackElement : SimWandInfusion::resolveElement(itemClassId, f.random);
    e.wearRemainingSeconds = f.wearRemainingSeconds;
    e.appliedShardClassIds = f.appliedShardClassIds;
    e.boundPlayerName = bindingFor(itemClassId, f);
    e.craft = f.craft;
    bag.push_back(std::move(e));
  }
}

// Takes the worn class rather than the equipment map, so that the grant and the planner decide by
// the same rule.
bool ammoGrantGoesToAmmoSlot(std::optional<std::int64_t> wornAmmoClassId, std::int64_t itemClassId) {
  if (itemClassId < 1 || ItemBalanceData::kindFor(itemClassId) != ItemKind::ammo) return false;
  return !wornAmmoClassId || *wornAmmoClassId == itemClassId;
}

bool applyAmmoSlotGrant(std::map<std::int64_t, HeadlessInventoryEntry>& equipment, std::int64_t count,
                        std::int64_t itemClassId, const std::optional<std::string>& itemInstanceId) {
  if (count <= 0) return false;
  const auto worn = equipment.find(kAmmoSlot);
  const std::optional<std::int64_t> wornClass =
      worn == equipment.end() ? std::nullopt : std::optional<std::int64_t>(worn->second.itemClassId);
  // On false the equipment is untouched, so the caller can still send the units elsewhere.
  if (!ammoGrantGoesToAmmoSlot(wornClass, itemClassId)) return false;
  if (worn == equipment.end()) {
    HeadlessInventoryEntry e;
    e.itemInstanceId = ItemInstanceIds::hasValid(itemInstanceId) ? *itemInstanceId : ItemInstanceIds::generate();
    e.itemClassId = itemClassId;
    e.count = count;
    equipment.emplace(kAmmoSlot, std::move(e));
    return true;
  }
  HeadlessInventoryEntry& e = worn->second;
  e.count = saturatingAdd(e.count, count);
  // The worn stack keeps a valid id of its own; the given id only fills a gap.
  if (!ItemInstanceIds::hasValid(e.itemInstanceId)) {
    e.itemInstanceId = ItemInstanceIds::hasValid(itemInstanceId) ? *itemInstanceId : ItemInstanceIds::generate();
  }
  return true;
}

// Must mirror the id choice in applyBagItemGrant. A newly generated id holds only if the caller
// passes it into the grant, which would otherwise generate another.
std::string planBagGrantInstanceId(const std::vector<HeadlessInventoryEntry>& bag, StackableTest stackable,
                                   std::int64_t itemClassId, const std::optional<std::string>& preferred) {
  const bool preferredValid = ItemInstanceIds::hasValid(preferred) && !idUsed(bag, *preferred);
  if (stacks(stackable, itemClassId)) {
    for (const HeadlessInventoryEntry& e : bag) {
      if (e.itemClassId != itemClassId) continue;
      // The search ends at the first row of the class, valid id or not, because the grant adds to
      // that row too.
      if (ItemInstanceIds::hasValid(e.itemInstanceId)) return *e.itemInstanceId;
      // The grant gives the row the preferred id, or a new one.
      return preferredValid ? *preferred : ItemInstanceIds::generate();
    }
  }
  if (preferredValid) return *preferred;
  return ItemInstanceIds::generate();
}

std::string planLootGrantInstanceId(const std::vector<HeadlessInventoryEntry>& bag,
                                    const std::map<std::int64_t, HeadlessInventoryEntry>& equipment,
                                    StackableTest stackable, std::int64_t itemClassId,
                                    const std::optional<std::string>& preferred) {
  const auto worn = equipment.find(kAmmoSlot);
  const std::optional<std::int64_t> wornClass =
      worn == equipment.end() ? std::nullopt : std::optional<std::int64_t>(worn->second.itemClassId);
  // Ammunition of another class than the worn one fails this test and is planned as a bag item.
  if (ammoGrantGoesToAmmoSlot(wornClass, itemClassId)) {
    if (worn != equipment.end() && ItemInstanceIds::hasValid(worn->second.itemInstanceId)) {
      return *worn->second.itemInstanceId;
    }
    return ItemInstanceIds::hasValid(preferred) ? *preferred : ItemInstanceIds::generate();
  }
  return planBagGrantInstanceId(bag, stackable, itemClassId, preferred);
}

// Two lines of one stackable class get the same id: the first creates the row in the working copy,
// the second finds it there. Planned against the untouched bag, they could get two ids for one
// stack.
std::vector<ShopPurchaseLine> assignInstanceIdsToGrantLines(const std::vector<HeadlessInventoryEntry>& bag,
                                                            StackableTest stackable,
                                                            const std::vector<ShopPurchaseLine>& lines) {
  std::vector<HeadlessInventoryEntry> work = bag;
  std::vector<ShopPurchaseLine> out;
  out.reserve(lines.size());
  for (const ShopPurchaseLine& line : lines) {
    ShopPurchaseLine l = line;
    // A line that fails this test is still copied out unchanged, so the result matches the input
    // position by position.
    if (l.itemClassId >= 1 && l.count >= 1) {
      l.itemInstanceId = planBagGrantInstanceId(work, stackable, l.itemClassId, l.itemInstanceId);
      applyBagItemGrant(work, l.count, stackable, l.itemClassId,
                        {.itemInstanceId = l.itemInstanceId, .attackElement = l.attackElement});
    }
    out.push_back(std::move(l));
  }
  return out;
}

bool backfillItemInstanceIds(std::vector<HeadlessInventoryEntry>& rows) {
  // One allocator serves all rows, since a repeated id shows only against the ids claimed before
  // it.
  ItemInstanceIdAllocator ids;
  for (HeadlessInventoryEntry& e : rows) e.itemInstanceId = ids.claim(e.itemInstanceId);
  return ids.changed();
}

std::int64_t InventoryRowLookup::resolve(const std::vector<HeadlessInventoryEntry>& bag, std::int64_t index,
                                         const std::optional<std::string>& itemInstanceId,
                                         std::optional<std::int64_t> itemClassId) {
  const auto size = static_cast<std::int64_t>(bag.size());
  // With a valid id the index is just a first guess, which still finds the right row after rows
  // have shifted; the class is not compared.
  if (ItemInstanceIds::hasValid(itemInstanceId)) {
    if (index >= 0 && index < size && bag[static_cast<std::size_t>(index)].itemInstanceId == itemInstanceId) {
      return index;
    }
    for (std::int64_t i = 0; i < size; ++i) {
      if (bag[static_cast<std::size_t>(i)].itemInstanceId == itemInstanceId) return i;
    }
    // An id that is not found does not fall back to the index, which may now point at another
    // item.
    return -1;
  }
  if (index < 0 || index >= size) return -1;
  if (itemClassId && *itemClassId > 0 && bag[static_cast<std::size_t>(index)].itemClassId != *itemClassId) return -1;
  return index;
}

// Example: rows of one class hold 3 and 5, and 7 units are asked for at index 1. That row gives 5
// and leaves, the first gives 2 and keeps 1, and 7 is returned. When the class holds too little,
// the result is below `units`.
std::int64_t InventoryRowLookup::consumeUnits(std::vector<HeadlessInventoryEntry>& bag, std::int64_t index,
                                              std::int64_t units) {
  if (index < 0 || index >= static_cast<std::int64_t>(bag.size()) || units < 1) return 0;
  const std::int64_t classId = bag[static_cast<std::size_t>(index)].itemClassId;
  std::int64_t taken = 0;
  const auto takeFrom = [&](std::size_t i) {
    HeadlessInventoryEntry& e = bag[i];
    // A negative count is read as 0; otherwise n would be negative, raising the row and lowering
    // `taken`.
    const std::int64_t n = std::min(units - taken, std::max<std::int64_t>(e.count, 0));
    e.count -= n;
    taken += n;
  };
  takeFrom(static_cast<std::size_t>(index));
  // The row at the index may be visited again, but it has nothing left whenever units are still
  // wanted.
  for (std::size_t i = 0; i < bag.size() && taken < units; ++i) {
    if (bag[i].itemClassId == classId) takeFrom(i);
  }
  // Rows are erased only after the taking is done, so the indexes above stay valid. Rows of the
  // class that were already empty go as well, and indexes the caller holds may have shifted.
  std::erase_if(bag, [&](const HeadlessInventoryEntry& e) { return e.itemClassId == classId && e.count <= 0; });
  return taken;
}

std::int64_t InventoryRowLookup::heldUnits(const std::vector<HeadlessInventoryEntry>& bag, std::int64_t itemClassId) {
  std::int64_t total = 0;
  for (const HeadlessInventoryEntry& e : bag) {
    // Rows without units are skipped, so a negative count cannot lower the total.
    if (e.itemClassId == itemClassId && e.count > 0) total = saturatingAdd(total, e.count);
  }
  return total;
}

bool SimWandInfusion::rollsOnCreate(std::int64_t itemClassId) {
  const ItemBalanceEntry* e = ItemBalanceData::entryFor(itemClassId);
  // A class with an element of its own never rolls, which keeps this in step with the order in
  // resolveElement.
  if (e == nullptr || e->kind != ItemKind::weapon || e->manaPerShot <= 0 || e->attackElement) return false;
  const std::optional<std::string_view> explicitFamily =
      e->weaponFamily ? std::optional<std::string_view>(*e->weaponFamily) : std::nullopt;
  return resolveWeaponFamily(e->name, e->twoHanded, e->usesAmmo, explicitFamily) == WeaponFamily::wand;
}

std::optional<std::string> SimWandInfusion::resolveElement(std::int64_t itemClassId, Random* random,
                                                           const std::optional<std::string>& specified) {
  // "physical" counts as not specified, so a wand that rolls can still get an element.
  if (specified && *specified != "physical") return specified;
  if (const ItemBalanceEntry* e = ItemBalanceData::entryFor(itemClassId); e != nullptr && e->attackElement) {
    return e->attackElement;
  }
  // Reached only when the class has no fixed element. The random source is drawn from only for a
  // wand that rolls, so other items leave its sequence as it was.
  if (random != nullptr && rollsOnCreate(itemClassId)) {
    const auto& names = wandElementNames();
    return names[static_cast<std::size_t>(random->nextInt(static_cast<std::int64_t>(names.size())))];
  }
  return std::nullopt;
}

}  // namespace quill::sim
