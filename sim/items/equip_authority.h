#pragma once
// Moving items between the bag and the worn slots. A refusal answers with no
// events; a success with the actor's one EquipmentChangedEvent.
#include <cstdint>
#include <vector>

#include "sim/protocol/messages_items.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;

struct EquipAuthority {
  // Slot -2 lets the rules choose: the slot of the item's kind, a free hand
  // or ring first, else the pair's slots in turn.
  [[nodiscard]] static std::vector<SimEvent> applyEquipItem(HeadlessDungeonState& world, const EquipItemIntent& intent);
  // Into the bag; with no room for it the item stays worn.
  [[nodiscard]] static std::vector<SimEvent> applyUnequipItem(HeadlessDungeonState& world,
                                                              const UnequipItemIntent& intent);
  [[nodiscard]] static std::vector<SimEvent> applyMoveEquipment(HeadlessDungeonState& world,
                                                                const MoveEquipmentIntent& intent);
  [[nodiscard]] static std::vector<SimEvent> applyReorderInventory(HeadlessDungeonState& world,
                                                                   const ReorderInventoryIntent& intent);
  [[nodiscard]] static EquipmentChangedEvent equipmentChangedEvent(const std::string& actorId,
                                                                   const HeadlessActor& actor);
  // Takes off worn body pieces the actor's class may not wear (slots 2, 8, 9
  // and 10). Each goes to the bag; one the full bag cannot take is set down
  // at the actor's feet, as taking it off by hand would. The ground's events,
  // then the actor's EquipmentChangedEvent; none when nothing was taken off.
  [[nodiscard]] static std::vector<SimEvent> stripIneligibleArmor(HeadlessDungeonState& world, HeadlessActor& actor);
  // Whether the actor may wear the class in the slot (kind, armour weight, binding).
  [[nodiscard]] static bool canWear(const HeadlessActor& actor, std::int64_t slot, const HeadlessInventoryEntry& entry);
  [[nodiscard]] static std::int64_t quickEquipSlot(HeadlessActor& actor, std::int64_t itemClassId);
};

}  // namespace quill::sim
