/*
 * Converts inventory rows to and from their snapshot form and builds the equipment event of an
 * actor from them. The event carries the full bag and all equipment, not just what changed.
 */
#include "sim/items/inventory_snapshots.h"

namespace quill::sim {

// Values are passed by position, so their order must match the members of the snapshot; two
// swapped integers would still compile.
InventoryEntrySnapshot inventoryEntryToSnapshot(const HeadlessInventoryEntry& e) {
  return InventoryEntrySnapshot{e.itemInstanceId, e.itemClassId,          e.count,
                                e.enhanceLevel,   e.materialTier,         e.wearRemainingSeconds,
                                e.attackElement,  e.appliedShardClassIds, e.boundPlayerName,
                                e.craft};
}

// The reverse of the function above; a field added to one must be added to both, or it is lost on
// the way back.
HeadlessInventoryEntry inventoryEntryFromSnapshot(const InventoryEntrySnapshot& s) {
  return HeadlessInventoryEntry{s.itemInstanceId, s.itemClassId,          s.count,
                                s.enhanceLevel,   s.materialTier,         s.wearRemainingSeconds,
                                s.attackElement,  s.appliedShardClassIds, s.boundPlayerName,
                                s.craft};
}

EquipmentChangedEvent equipmentChangedEventFor(const std::string& actorId, const HeadlessActor& actor) {
  EquipmentChangedEvent ev;
  ev.actorId = actorId;
  ev.inventory.reserve(actor.inventory.size());
  // Rows keep their bag order, so an index into the event's list is also an index into the bag.
  for (const HeadlessInventoryEntry& e : actor.inventory) ev.inventory.push_back(inventoryEntryToSnapshot(e));
  for (const auto& [slot, e] : actor.equipment) ev.equipment.insert_or_assign(slot, inventoryEntryToSnapshot(e));
  return ev;
}

}  // namespace quill::sim
