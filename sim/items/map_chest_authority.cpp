#include "sim/items/map_chest_authority.h"

#include "imports/item_catalog.h"
#include "sim/items/inventory_grant.h"
#include "sim/items/item_stacking.h"
#include "sim/items/loot_authority.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {

std::vector<SimEvent> MapChestAuthority::applyOpen(HeadlessDungeonState& world, const OpenMapChestIntent& intent) {
  const HeadlessActor* a = world.actorState(intent.actorId);
  if (a == nullptr || a->hp < 1) return {};
  MapChestOpenedEvent opened{a->id, a->floorId, intent.tileX, intent.tileY, false, "", {}};
  const auto refuse = [&](const char* reason) {
    opened.reason = reason;
    return std::vector<SimEvent>{SimEvent(opened)};
  };
  if (!world.collision.isMapChestTile(a->floorId, intent.tileX, intent.tileY)) return refuse("no_chest");
  if (LootAuthority::chebyshevTiles(a->tileX(), a->tileY(), intent.tileX, intent.tileY) >
      static_cast<std::uint64_t>(kOpenRangeTiles)) {
    return refuse("too_far");
  }
  if (world.openedMapChests.contains(a->id, a->floorId, intent.tileX, intent.tileY)) return refuse("already_opened");
  std::vector<SimEvent> events;
  if (ItemImport::byId(kContentsItemClassId) != nullptr) {
    GroundLootSnapshot axe;
    axe.floorId = a->floorId;
    axe.tileX = intent.tileX;
    axe.tileY = intent.tileY;
    axe.itemClassId = kContentsItemClassId;
    // A full bag leaves the chest closed for this player, to be opened again with room.
    if (!world.canAcceptItem(a->id, axe)) return refuse("bag_full");
    const std::string planned =
        planLootGrantInstanceId(a->inventory, a->equipment, &headlessStackableItem, axe.itemClassId);
    events.emplace_back(LootAuthority::_grantEvent(a->id, axe, planned));
    opened.itemClassIds.push_back(axe.itemClassId);
  }
  world.openedMapChests.record(a->id, a->floorId, intent.tileX, intent.tileY);
  opened.ok = true;
  events.emplace_back(opened);
  return events;
}

}  // namespace quill::sim
