#pragma once
// The wire copies of bag and worn entries, and the world's entries built back
// from them: the same fields, always copied.
#include "sim/protocol/messages_items.h"
#include "sim/world/headless_actor.h"

namespace quill::sim {

[[nodiscard]] InventoryEntrySnapshot inventoryEntryToSnapshot(const HeadlessInventoryEntry& entry);
[[nodiscard]] HeadlessInventoryEntry inventoryEntryFromSnapshot(const InventoryEntrySnapshot& snapshot);
// The actor's bag in order and its worn entries by slot.
[[nodiscard]] EquipmentChangedEvent equipmentChangedEventFor(const std::string& actorId, const HeadlessActor& actor);

}  // namespace quill::sim
