/*
 * Carries out equip, unequip, move and reorder requests on an actor's bag and worn slots. Each
 * request first finds the actor and the item, then makes its checks, and only then changes the bag
 * and the slot map, so a refusal leaves both as they were. Equipping and moving share canWear as
 * the test of fit. Quick equip also keeps a rotation on the actor, which has to be put back when
 * the equip is refused. A separate pass takes off armour that the actor's class may not wear.
 */
#include "sim/items/equip_authority.h"

#include <algorithm>

#include "imports/item_balance.h"
#include "sim/core/numbers.h"
#include "sim/items/gear_rules.h"
#include "sim/items/inventory_snapshots.h"
#include "sim/items/item_bindings.h"
#include "sim/items/item_stacking.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// Trusts the given index only when it is in range and, if an instance id came along, when that row
// holds it. Otherwise the id is searched through the bag, so a request made before the rows
// shifted still finds its item. Without an id a bad index gives -1.
std::int64_t bagIndexFor(const HeadlessActor& a, std::int64_t index, const std::optional<std::string>& instanceId) {
  const auto size = static_cast<std::int64_t>(a.inventory.size());
  if (index >= 0 && index < size &&
      (!instanceId || a.inventory[static_cast<std::size_t>(index)].itemInstanceId == instanceId)) {
    return index;
  }
  if (!instanceId) return -1;
  for (std::int64_t i = 0; i < size; ++i) {
    if (a.inventory[static_cast<std::size_t>(i)].itemInstanceId == instanceId) return i;
  }
  return -1;
}

bool twoHanded(std::int64_t itemClassId) {
  return ItemBalanceData::twoHanded(itemClassId);
}

bool isHand(std::int64_t slot) {
  return slot == kSlotMainHand || slot == kSlotSecondHand;
}

std::int64_t otherHand(std::int64_t slot) {
  return slot == kSlotMainHand ? kSlotSecondHand : kSlotMainHand;
}

std::vector<SimEvent> changed(const HeadlessActor& a) {
  return {SimEvent(equipmentChangedEventFor(a.id, a))};
}

}  // namespace

EquipmentChangedEvent EquipAuthority::equipmentChangedEvent(const std::string& actorId, const HeadlessActor& actor) {
  return equipmentChangedEventFor(actorId, actor);
}

bool EquipAuthority::canWear(const HeadlessActor& actor, std::int64_t slot, const HeadlessInventoryEntry& entry) {
  const ItemBalanceEntry* def = ItemBalanceData::entryFor(entry.itemClassId);
  // An unknown class, an empty stack or a kind that does not belong in the slot is refused before
  // the binding and armour weight are looked at.
  if (def == nullptr || entry.count <= 0 || !GearSlots::acceptsKind(slot, def->kind)) return false;
  if (!actorOwnsBinding(actor, entry)) return false;
  if (isBodyKind(def->kind) && def->armorSubclass) {
    const auto subclass = parseArmorSubclass(*def->armorSubclass);
    // A weight name that cannot be parsed does not bar the item; stripIneligibleArmor leaves such
    // pieces on for the same reason.
    if (subclass && !ArmorEligibility::hunterClassCanWear(actor.hunterClassId, *subclass)) return false;
  }
  return true;
}

// Chooses a slot from the item's kind alone and gives -1 when there is none. The slot may be
// occupied, as applyEquipItem swaps out what it holds. For a weapon or ring with both slots taken
// this also advances the actor's rotation, so a caller that then refuses must restore it.
std::int64_t EquipAuthority::quickEquipSlot(HeadlessActor& actor, std::int64_t itemClassId) {
  const auto kind = ItemBalanceData::kindFor(itemClassId);
  if (!kind) return -1;
  const auto free = [&](std::int64_t slot) { return !actor.equipment.contains(slot); };
  switch (*kind) {
    case ItemKind::necklace:
      return kSlotNecklace;
    case ItemKind::armor:
      return kSlotBody;
    case ItemKind::helmet:
      return kSlotHelmet;
    case ItemKind::trousers:
      return kSlotTrousers;
    case ItemKind::boots:
      return kSlotBoots;
    case ItemKind::ammo:
      return kSlotAmmo;
    case ItemKind::weapon: {
      if (twoHanded(itemClassId) || free(kSlotMainHand)) return kSlotMainHand;
      const auto main = actor.equipment.find(kSlotMainHand);
      // With a two-handed weapon in the main hand the second hand may look free, but the new
      // weapon replaces the old one instead of going beside it.
      if (main != actor.equipment.end() && twoHanded(main->second.itemClassId)) return kSlotMainHand;
      if (free(kSlotSecondHand)) return kSlotSecondHand;
      QuickEquipRotation& r = actor.quickEquipRotation;
      // A stored value that is not a hand starts the rotation at the main hand; successive equips
      // then alternate between main and second hand.
      const std::int64_t slot = isHand(r.nextHandSlot) ? r.nextHandSlot : kSlotMainHand;
      r.nextHandSlot = otherHand(slot);
      return slot;
    }
    case ItemKind::ring: {
      if (free(kSlotLeftRing)) return kSlotLeftRing;
      if (free(kSlotRightRing)) return kSlotRightRing;
      QuickEquipRotation& r = actor.quickEquipRotation;
      // Anything but the right ring slot counts as the left, so an unset rotation starts on the
      // left.
      const std::int64_t slot = r.nextRingSlot == kSlotRightRing ? kSlotRightRing : kSlotLeftRing;
      r.nextRingSlot = slot == kSlotLeftRing ? kSlotRightRing : kSlotLeftRing;
      return slot;
    }
    default:
      return -1;
  }
}

std::vector<SimEvent> EquipAuthority::applyEquipItem(HeadlessDungeonState& world, const EquipItemIntent& intent) {
  HeadlessActor* a = world.actorState(intent.actorId);
  if (a == nullptr) return {};
  const std::int64_t index = bagIndexFor(*a, intent.inventoryIndex, intent.itemInstanceId);
  if (index < 0) return {};
  // Copied, because the bag row is erased before the item is put on.
  const HeadlessInventoryEntry entry = a->inventory[static_cast<std::size_t>(index)];
  // A quick equip turns the rotation only once the item is known to fit.
  QuickEquipRotation rotationBefore = a->quickEquipRotation;
  // A slot named by the request goes through the same checks as one picked here, and does not turn
  // the rotation.
  const std::int64_t slot =
      intent.slotIndex == kQuickEquipSlot ? quickEquipSlot(*a, entry.itemClassId) : intent.slotIndex;
  if (!GearSlots::isSlot(slot) || !canWear(*a, slot, entry)) {
    a->quickEquipRotation = rotationBefore;
    return {};
  }

  // What leaves the worn slots for the bag: the slot's item (unless it is the
  // same ammunition, which merges), and the other hand when a two-handed
  // weapon comes in or a two-handed weapon is held there.
  std::vector<std::int64_t> freed;
  const auto worn = a->equipment.find(slot);
  const bool mergesAmmo =
      slot == kSlotAmmo && worn != a->equipment.end() && worn->second.itemClassId == entry.itemClassId;
  if (worn != a->equipment.end() && !mergesAmmo) freed.push_back(slot);
  if (isHand(slot)) {
    const auto other = a->equipment.find(otherHand(slot));
    // Either weapon being two-handed is enough: a one-handed weapon put in the second hand also
    // pushes a two-handed one out of the main hand.
    if (other != a->equipment.end() && (twoHanded(entry.itemClassId) || twoHanded(other->second.itemClassId))) {
      freed.push_back(otherHand(slot));
    }
  }
  // The equipped row leaves and each freed item adds one. A bag of 20 rows with two items freed
  // would end at 21.
  const auto rowsAfter = static_cast<std::int64_t>(a->inventory.size()) - 1 + static_cast<std::int64_t>(freed.size());
  // Only two freed items can make the bag grow. A plain swap keeps the row count, so it is allowed
  // even when the bag is full.
  if (rowsAfter > world.bagCapacity(*a) && freed.size() > 1) {
    a->quickEquipRotation = rotationBefore;
    return {};
  }

  auto& bag = a->inventory;
  bag.erase(bag.begin() + static_cast<std::ptrdiff_t>(index));
  // The item taken off takes the bag position the new one left.
  auto insertAt =
      bag.begin() + static_cast<std::ptrdiff_t>(std::min<std::int64_t>(index, static_cast<std::int64_t>(bag.size())));
  for (const std::int64_t s : freed) {
    // Stepping past each inserted row keeps the order of the freed list: from bag position 3, the
    // slot's item lands at 3 and the other hand's at 4.
    insertAt = bag.insert(insertAt, a->equipment.at(s)) + 1;
    a->equipment.erase(s);
  }
  if (mergesAmmo) {
    // The worn entry is still in the map here, because merged ammunition was never put on the
    // freed list. The bag row is already gone, so its whole count moves over.
    worn->second.count = saturatingAdd(worn->second.count, entry.count);
  } else {
    a->equipment.insert_or_assign(slot, entry);
  }
  return changed(*a);
}

std::vector<SimEvent> EquipAuthority::applyUnequipItem(HeadlessDungeonState& world, const UnequipItemIntent& intent) {
  HeadlessActor* a = world.actorState(intent.actorId);
  if (a == nullptr) return {};
  const auto worn = a->equipment.find(intent.slotIndex);
  if (worn == a->equipment.end()) return {};
  HeadlessInventoryEntry entry = worn->second;
  // A stackable item joins the first bag row of its class and needs no free row, so this comes
  // before the capacity check and works with a full bag.
  if (headlessStackableItem(entry.itemClassId)) {
    for (HeadlessInventoryEntry& e : a->inventory) {
      if (e.itemClassId != entry.itemClassId) continue;
      e.count = saturatingAdd(e.count, entry.count);
      a->equipment.erase(worn);
      return changed(*a);
    }
  }
  if (static_cast<std::int64_t>(a->inventory.size()) >= world.bagCapacity(*a)) return {};
  a->inventory.push_back(std::move(entry));
  a->equipment.erase(worn);
  return changed(*a);
}

std::vector<SimEvent> EquipAuthority::applyMoveEquipment(HeadlessDungeonState& world,
                                                         const MoveEquipmentIntent& intent) {
  HeadlessActor* a = world.actorState(intent.actorId);
  if (a == nullptr || intent.fromSlot == intent.toSlot || !GearSlots::isSlot(intent.toSlot)) return {};
  const auto from = a->equipment.find(intent.fromSlot);
  // The moved item must fit its new slot, and an item already there must fit the old one, or
  // neither moves.
  if (from == a->equipment.end() || !canWear(*a, intent.toSlot, from->second)) return {};
  const auto to = a->equipment.find(intent.toSlot);
  if (to != a->equipment.end() && !canWear(*a, intent.fromSlot, to->second)) return {};
  // Held apart because the source slot is overwritten or erased before the target slot is filled.
  HeadlessInventoryEntry moving = from->second;
  if (to != a->equipment.end()) {
    from->second = to->second;
  } else {
    a->equipment.erase(from);
  }
  a->equipment.insert_or_assign(intent.toSlot, std::move(moving));
  return changed(*a);
}

std::vector<SimEvent> EquipAuthority::applyReorderInventory(HeadlessDungeonState& world,
                                                            const ReorderInventoryIntent& intent) {
  HeadlessActor* a = world.actorState(intent.actorId);
  if (a == nullptr) return {};
  const auto size = static_cast<std::int64_t>(a->inventory.size());
  if (intent.fromIndex < 0 || intent.fromIndex >= size || intent.toIndex < 0 || intent.toIndex >= size ||
      intent.fromIndex == intent.toIndex) {
    return {};
  }
  auto& bag = a->inventory;
  HeadlessInventoryEntry moving = std::move(bag[static_cast<std::size_t>(intent.fromIndex)]);
  bag.erase(bag.begin() + static_cast<std::ptrdiff_t>(intent.fromIndex));
  // The target index counts in the list after removal, so the item ends exactly there: moving A
  // from 0 to 2 in A, B, C, D gives B, C, A, D. The highest allowed index then equals the
  // shortened size and appends.
  bag.insert(bag.begin() + static_cast<std::ptrdiff_t>(intent.toIndex), std::move(moving));
  return changed(*a);
}

std::vector<SimEvent> EquipAuthority::stripIneligibleArmor(HeadlessDungeonState& world, HeadlessActor& actor) {
  std::vector<SimEvent> events;
  bool moved = false;
  for (const std::int64_t slot : {kSlotBody, kSlotHelmet, kSlotTrousers, kSlotBoots}) {
    const auto it = actor.equipment.find(slot);
    if (it == actor.equipment.end()) continue;
    const ItemBalanceEntry* def = ItemBalanceData::entryFor(it->second.itemClassId);
    // Pieces with no known weight stay on, since there is nothing to judge them by.
    if (def == nullptr || !def->armorSubclass) continue;
    const auto subclass = parseArmorSubclass(*def->armorSubclass);
    if (!subclass || ArmorEligibility::hunterClassCanWear(actor.hunterClassId, *subclass)) continue;
    const HeadlessInventoryEntry piece = it->second;
    // Checked for each piece, as an earlier one may have taken the last free row.
    if (static_cast<std::int64_t>(actor.inventory.size()) < world.bagCapacity(actor)) {
      actor.inventory.push_back(piece);
    } else {
      // Only recipes and charts are bound, so armour may always go onto the ground.
      for (SimEvent& e : world._putOnGroundAtActor(actor, piece, piece.count)) events.push_back(std::move(e));
    }
    // The loop walks a fixed list of slots and not the map, so erasing here does not disturb it.
    actor.equipment.erase(slot);
    moved = true;
  }
  // One event covers all the pieces taken off, and it follows any ground events.
  if (moved) events.emplace_back(equipmentChangedEvent(actor.id, actor));
  return events;
}

}  // namespace quill::sim
