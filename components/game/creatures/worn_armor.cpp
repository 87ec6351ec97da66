/*
 * Reduces the worn pieces in a GearAuras record to what a figure shows: its armour layers, and the
 * lowest enhancement level across a full set.
 */
#include "components/game/creatures/worn_armor.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>

#include "appearance/layered_character_sheets.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::client {

ArmorLayerSet wornArmorLayers(const sim::GearAuras& auras) {
  std::map<std::int64_t, sim::HeadlessInventoryEntry> equipment;
  for (const sim::WornLook& piece : auras.worn) {
    // Keyed by slot, so a later piece for the same slot replaces the earlier one.
    equipment[piece.slot] = sim::HeadlessInventoryEntry{
        .itemClassId = piece.itemClassId, .enhanceLevel = piece.enhanceLevel, .materialTier = piece.materialTier};
  }
  return EquipmentArmorLayers::of(equipment);
}

std::int64_t wornFullSetLevel(const sim::GearAuras& auras) {
  // Returning here for an empty list keeps the maximum that seeds the search below from being
  // handed back.
  if (auras.worn.size() < std::size(sim::WornLook::kSlots)) return 0;
  std::int64_t lowest = std::numeric_limits<std::int64_t>::max();
  for (const sim::WornLook& piece : auras.worn) lowest = std::min(lowest, piece.enhanceLevel);
  return lowest;
}

}  // namespace quill::client
