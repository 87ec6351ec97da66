/*
 * Decides by item class alone whether the forge accepts an item, so a row's level or sockets play
 * no part. Unknown classes are refused, weapons answer by their own flags, and anything else
 * follows the simulation's wearable rule.
 */
#include "components/game/forge/high_forge.h"

#include "imports/item_catalog.h"
#include "sim/progression/wearable_enhance.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::client {

bool HighForge::supportsItem(const sim::HeadlessInventoryEntry& item) {
  return supportsClass(item.itemClassId);
}

bool HighForge::supportsClass(std::int64_t itemClassId) {
  const sim::ItemData* record = sim::ItemImport::byId(itemClassId);
  if (record == nullptr) return false;
  if (record->kind == sim::ItemKind::weapon) return record->usesWeaponSheet() || record->supportsEnhanceOnly();
  return sim::WearableEnhance::supports(record);
}

}  // namespace quill::client
