/*
 * Moves loot piles off temporary floors in two passes: the first walks the store and only notes
 * keys, the second rewrites floor and tile in a copy of each pile and stores it. The returned
 * events follow the same order, and the world has already changed when the caller gets them.
 */
#include "sim/items/ground_loot_relocation.h"

#include "sim/protocol/messages_items.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {

std::vector<SimEvent> GroundLootRelocationAuthority::relocateEphemeralInstanceLootToCity(
    HeadlessDungeonState& world, std::int64_t destFloorId, std::int64_t destX, std::int64_t destY,
    const std::set<std::int64_t>& floorIds) {
  // Keys are gathered first so that no pile is stored while forEach is still walking the store.
  std::vector<std::string> moving;
  world.groundLoot.forEach([&](const GroundLootSnapshot& s) {
    if (s.floorId < -999 && floorIds.contains(s.floorId)) moving.push_back(s.lootKey);
  });
  std::vector<SimEvent> events;
  for (const std::string& key : moving) {
    const GroundLootSnapshot* pile = world.groundLoot.byKey(key);
    if (pile == nullptr) continue;
    GroundLootSnapshot moved = *pile;
    // Looked up anew for each pile, after the previous one has been stored at its tile.
    const TileXY tile = world._lootTile(destFloorId, destX, destY);
    GroundLootRelocatedEvent e;
    e.lootKey = key;
    // The old position must be read before the lines below overwrite it in the copy.
    e.fromFloorId = moved.floorId;
    e.fromTileX = moved.tileX;
    e.fromTileY = moved.tileY;
    moved.floorId = destFloorId;
    moved.tileX = tile.x;
    moved.tileY = tile.y;
    e.floorId = destFloorId;
    e.tileX = tile.x;
    e.tileY = tile.y;
    e.itemClassId = moved.itemClassId;
    e.gold = moved.gold;
    e.currencyAmount = moved.currencyAmount;
    e.count = moved.count;
    e.isCurrency = moved.isCurrency;
    e.attackElement = moved.attackElement;
    e.enhanceLevel = moved.enhanceLevel;
    e.materialTier = moved.materialTier;
    e.placedAtSimSeconds = moved.placedAtSimSeconds;
    // Stored as it is, never merged: the pile keeps its key and contents.
    world.groundLoot.store(std::move(moved));
    events.emplace_back(std::move(e));
  }
  return events;
}

}  // namespace quill::sim
