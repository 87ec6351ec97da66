#include "sim/items/map_chest_authority.h"

#include <map>

#include "imports/item_catalog.h"
#include "sim/items/inventory_grant.h"
#include "sim/items/item_stacking.h"
#include "sim/items/loot_authority.h"
#include "sim/items/map_chest_records.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {

const MapChest* MapChestAuthority::chestAt(const HeadlessDungeonState& world, std::int64_t floorId, std::int64_t x,
                                           std::int64_t y) {
  if (!world.collision.isMapChestTile(floorId, x, y)) return nullptr;
  const std::vector<MapChest>* chests = world.mapChestsByFloor.get(floorId);
  if (chests == nullptr) return nullptr;
  for (const MapChest& c : *chests) {
    if (c.x == x && c.y == y) return &c;
  }
  return nullptr;
}

std::vector<SimEvent> MapChestAuthority::applyOpen(HeadlessDungeonState& world, const OpenMapChestIntent& intent) {
  HeadlessActor* a = world.actorState(intent.actorId);
  if (a == nullptr || a->hp < 1) return {};
  MapChestOpenedEvent opened{a->id, a->floorId, intent.tileX, intent.tileY, false, "", {}};
  const auto refuse = [&](const char* reason) {
    opened.reason = reason;
    return std::vector<SimEvent>{SimEvent(opened)};
  };
  const MapChest* chest = chestAt(world, a->floorId, intent.tileX, intent.tileY);
  if (chest == nullptr) return refuse("no_chest");
  if (LootAuthority::chebyshevTiles(a->tileX(), a->tileY(), intent.tileX, intent.tileY) >
      static_cast<std::uint64_t>(kOpenRangeTiles)) {
    return refuse("too_far");
  }
  if (a->openedMapChests.contains(a->floorId, intent.tileX, intent.tileY)) return refuse("already_opened");
  std::vector<SimEvent> events;
  // A working copy of the bag takes each grant in turn, so each row's planned
  // instance id is the one its grant gives and the fit of every row counts
  // the rows before it.
  std::vector<HeadlessInventoryEntry> bag = a->inventory;
  std::map<std::int64_t, HeadlessInventoryEntry> worn = a->equipment;
  std::vector<GroundLootSnapshot> pending;
  for (const MapChestItem& item : chest->items) {
    // A row naming no item of the catalog holds nothing; the content test
    // keeps the pack's rows real.
    if (ItemImport::byId(item.itemClassId) == nullptr) continue;
    GroundLootSnapshot row;
    row.floorId = a->floorId;
    row.tileX = intent.tileX;
    row.tileY = intent.tileY;
    row.itemClassId = item.itemClassId;
    row.count = item.count;
    // A full bag leaves the chest closed for this player, to be opened again with room.
    if (!world.canAcceptItem(a->id, row, pending)) return refuse("bag_full");
    std::optional<std::string> planned;
    if (!row.currency()) {
      planned = planLootGrantInstanceId(bag, worn, &headlessStackableItem, row.itemClassId);
      if (!applyAmmoSlotGrant(worn, row.count, row.itemClassId, planned)) {
        applyBagItemGrant(bag, row.count, &headlessStackableItem, row.itemClassId, {.itemInstanceId = planned});
      }
    }
    events.emplace_back(LootAuthority::_grantEvent(a->id, row, planned));
    opened.itemClassIds.push_back(row.itemClassId);
    pending.push_back(std::move(row));
  }
  a->openedMapChests.record(a->floorId, intent.tileX, intent.tileY);
  opened.ok = true;
  events.emplace_back(opened);
  return events;
}

}  // namespace quill::sim
