/*
 * Lets a living player within reach open a map chest, look into it, take one row or store one.
 * What a chest holds comes from the player's own ledger once that names the chest, and from the
 * floor's content until then, so one player's changes do not show in another's chest. Opening and
 * taking update the ledger and hand the items over as grant events, while storing takes the row
 * out of the bag here. The checks come before the first change to the player, so a refusal leaves
 * bag and ledger as they were.
 */
#include "sim/items/map_chest_authority.h"

#include <algorithm>
#include <map>

#include "imports/item_catalog.h"
#include "sim/core/numbers.h"
#include "sim/items/currency.h"
#include "sim/items/inventory_grant.h"
#include "sim/items/inventory_snapshots.h"
#include "sim/items/item_bindings.h"
#include "sim/items/item_stacking.h"
#include "sim/items/loot_authority.h"
#include "sim/items/map_chest_records.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {

const MapChest* MapChestAuthority::chestAt(const HeadlessDungeonState& world, std::int64_t floorId, std::int64_t x,
                                           std::int64_t y) {
  // The pointer returned leads into the world's list of chests, so it holds only while that list
  // is unchanged.
  if (!world.collision.isMapChestTile(floorId, x, y)) return nullptr;
  const std::vector<MapChest>* chests = world.mapChestsByFloor.get(floorId);
  if (chests == nullptr) return nullptr;
  for (const MapChest& c : *chests) {
    if (c.x == x && c.y == y) return &c;
  }
  return nullptr;
}

namespace {

GroundLootSnapshot pileOf(const HeadlessInventoryEntry& row, std::int64_t floorId, std::int64_t x, std::int64_t y) {
  return GroundLootSnapshot::fromInventoryEntry(row, row.count, floorId, "", x, y);
}

// What the player's chest holds: the rows kept for it once opened, else what
// the floor puts in it. A floor row naming no item of the catalog holds
// nothing; the content test keeps the pack's rows real.
std::vector<HeadlessInventoryEntry> rowsOf(const HeadlessActor& a, const MapChest& chest) {
  // An emptied chest is kept with an empty list, not as null, so it ends here and is not filled
  // from the floor again. The caller gets a copy and must hand it to keep() for a change to last.
  if (const auto* kept = a.openedMapChests.kept(a.floorId, chest.x, chest.y)) return *kept;
  std::vector<HeadlessInventoryEntry> rows;
  for (const MapChestItem& item : chest.items) {
    if (ItemImport::byId(item.itemClassId) == nullptr) continue;
    HeadlessInventoryEntry row;
    row.itemClassId = item.itemClassId;
    row.count = item.count;
    rows.push_back(std::move(row));
  }
  return rows;
}

// Actor and chest are both set or both null. When null, answer carries the refusal, or an empty
// actor id when there is no one to answer.
struct Reach {
  HeadlessActor* actor = nullptr;
  const MapChest* chest = nullptr;
  MapChestContentsEvent answer;
};

// The actor and its chest when it stands within reach; else the refusal,
// ready to send (nothing at all for an unknown or fallen actor).
Reach reach(HeadlessDungeonState& world, const std::string& actorId, std::int64_t x, std::int64_t y) {
  Reach r;
  HeadlessActor* a = world.actorState(actorId);
  if (a == nullptr || a->hp < 1) return r;
  r.answer = MapChestContentsEvent{a->id, a->floorId, x, y, false, "", MapChestLedger::kChestCapacity, {}};
  const MapChest* chest = MapChestAuthority::chestAt(world, a->floorId, x, y);
  if (chest == nullptr) {
    r.answer.reason = "no_chest";
    return r;
  }
  // The longer of the two axis distances counts: a chest 2 tiles over and 2 down is within reach,
  // one 3 tiles over is not.
  if (LootAuthority::chebyshevTiles(a->tileX(), a->tileY(), x, y) >
      static_cast<std::uint64_t>(MapChestAuthority::kOpenRangeTiles)) {
    r.answer.reason = "too_far";
    return r;
  }
  r.actor = a;
  r.chest = chest;
  return r;
}

// Builds the reply of look, take and store from the rows as they stand. A refusal given here
// replaces the reason reach() set; without either the reply is ok. Items go out in row order, and
// applyTake's index counts in that same order.
std::vector<SimEvent> answer(Reach& r, const std::vector<HeadlessInventoryEntry>& rows, const char* refusal = nullptr) {
  if (r.answer.actorId.empty()) return {};
  r.answer.ok = refusal == nullptr && r.answer.reason.empty();
  if (refusal != nullptr) r.answer.reason = refusal;
  r.answer.items.clear();
  for (const HeadlessInventoryEntry& row : rows) r.answer.items.push_back(inventoryEntryToSnapshot(row));
  return {SimEvent(r.answer)};
}

}  // namespace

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
  const std::vector<HeadlessInventoryEntry> rows = rowsOf(*a, *chest);
  // A chest the floor fills with nothing still opens once, with no items; only after it is
  // recorded does an empty one refuse.
  if (rows.empty() && a->openedMapChests.contains(a->floorId, intent.tileX, intent.tileY)) {
    return refuse("already_opened");
  }
  std::vector<SimEvent> events;
  // A working copy of the bag takes each grant in turn, so each row's planned
  // instance id is the one its grant gives and the fit of every row counts
  // the rows before it.
  std::vector<HeadlessInventoryEntry> bag = a->inventory;
  std::map<std::int64_t, HeadlessInventoryEntry> worn = a->equipment;
  std::vector<GroundLootSnapshot> pending;
  for (const HeadlessInventoryEntry& item : rows) {
    GroundLootSnapshot row = pileOf(item, a->floorId, intent.tileX, intent.tileY);
    // A full bag leaves the chest as it is, to be opened again with room.
    if (!world.canAcceptItem(a->id, row, pending)) return refuse("bag_full");
    std::optional<std::string> planned;
    // Coins carry no planned instance id and skip the working copies; pending still counts them
    // for the fit of later rows.
    if (!row.currency()) {
      planned = planLootGrantInstanceId(bag, worn, &headlessStackableItem, row.itemClassId, item.itemInstanceId);
      // Ammunition goes to its worn slot when that takes it, and only otherwise to the bag, which
      // is why worn is copied too.
      if (!applyAmmoSlotGrant(worn, row.count, row.itemClassId, planned)) {
        applyBagItemGrant(bag, row.count, &headlessStackableItem, row.itemClassId, {.itemInstanceId = planned});
      }
    }
    events.emplace_back(LootAuthority::_grantEvent(a->id, row, planned));
    opened.itemClassIds.push_back(row.itemClassId);
    pending.push_back(std::move(row));
  }
  // Reached only when every row fits. A refusal in the loop drops the events gathered so far, so
  // of five rows with room for four none is granted and the chest is not recorded.
  a->openedMapChests.record(a->floorId, intent.tileX, intent.tileY);
  opened.ok = true;
  events.emplace_back(opened);
  return events;
}

std::vector<SimEvent> MapChestAuthority::applyLook(HeadlessDungeonState& world, const LookIntoMapChestIntent& intent) {
  Reach r = reach(world, intent.actorId, intent.tileX, intent.tileY);
  if (r.actor == nullptr) return answer(r, {});
  // Looking records nothing, so an untouched chest goes on reading from the floor's content.
  return answer(r, rowsOf(*r.actor, *r.chest));
}

std::vector<SimEvent> MapChestAuthority::applyTake(HeadlessDungeonState& world, const TakeFromMapChestIntent& intent) {
  Reach r = reach(world, intent.actorId, intent.tileX, intent.tileY);
  if (r.actor == nullptr) return answer(r, {});
  HeadlessActor& a = *r.actor;
  std::vector<HeadlessInventoryEntry> rows = rowsOf(a, *r.chest);
  if (intent.index < 0 || intent.index >= static_cast<std::int64_t>(rows.size())) return answer(r, rows, "no_item");
  const HeadlessInventoryEntry taken = rows[static_cast<std::size_t>(intent.index)];
  GroundLootSnapshot pile = pileOf(taken, a.floorId, intent.tileX, intent.tileY);
  if (!world.canAcceptItem(a.id, pile)) return answer(r, rows, "bag_full");
  std::optional<std::string> planned;
  if (!pile.currency()) {
    planned = planLootGrantInstanceId(a.inventory, a.equipment, &headlessStackableItem, pile.itemClassId,
                                      taken.itemInstanceId);
  }
  rows.erase(rows.begin() + intent.index);
  // The first take moves the chest into the ledger: of three floor rows, taking index 1 keeps rows
  // 0 and 2, and the floor's content is not read while the ledger names the chest. Taking the last
  // row leaves it recorded as emptied.
  a.openedMapChests.keep(a.floorId, intent.tileX, intent.tileY, rows);
  std::vector<SimEvent> events{SimEvent(LootAuthority::_grantEvent(a.id, pile, planned))};
  for (SimEvent& e : answer(r, rows)) events.push_back(std::move(e));
  return events;
}

std::vector<SimEvent> MapChestAuthority::applyStore(HeadlessDungeonState& world, const StoreInMapChestIntent& intent) {
  Reach r = reach(world, intent.actorId, intent.tileX, intent.tileY);
  if (r.actor == nullptr) return answer(r, {});
  HeadlessActor& a = *r.actor;
  std::vector<HeadlessInventoryEntry> rows = rowsOf(a, *r.chest);
  const std::int64_t index = InventoryRowLookup::resolve(a.inventory, intent.inventoryIndex, intent.itemInstanceId);
  if (index < 0 || index >= static_cast<std::int64_t>(a.inventory.size())) return answer(r, rows, "no_item");
  // A reference into the bag, so each use of row has to come before the erase.
  const HeadlessInventoryEntry& row = a.inventory[static_cast<std::size_t>(index)];
  if (row.itemClassId < 1 || row.count < 1) return answer(r, rows, "no_item");
  if (isCurrencyClassId(row.itemClassId)) return answer(r, rows, "coins");
  if (!actorOwnsBinding(a, row)) return answer(r, rows, "not_yours");
  const auto like = std::find_if(rows.begin(), rows.end(), [&](const HeadlessInventoryEntry& kept) {
    return rowsStackTogether(kept, row, &headlessStackableItem);
  });
  // Folding needs no free row, so a chest with all 25 rows taken still accepts a like stack.
  if (like == rows.end() && rows.size() >= MapChestLedger::kChestCapacity) return answer(r, rows, "chest_full");
  // Every filled chest stays in the ledger for good, so only so many may be.
  const auto* kept = a.openedMapChests.kept(a.floorId, intent.tileX, intent.tileY);
  // Storing into a chest already kept as filled adds none to the count; one emptied or not yet
  // recorded does, and is refused once 512 are filled.
  const bool keptFilled = kept != nullptr && !kept->empty();
  if (!keptFilled && a.openedMapChests.filledChests() >= MapChestLedger::kMaxFilledChests) {
    return answer(r, rows, "too_many_chests");
  }
  if (like != rows.end()) {
    like->count = saturatingAdd(like->count, row.count);
  } else {
    rows.push_back(row);
  }
  a.inventory.erase(a.inventory.begin() + index);
  a.openedMapChests.keep(a.floorId, intent.tileX, intent.tileY, rows);
  // Built after the erase, so the event shows the bag without the stored row.
  std::vector<SimEvent> events{SimEvent(equipmentChangedEventFor(a.id, a))};
  for (SimEvent& e : answer(r, rows)) events.push_back(std::move(e));
  return events;
}

}  // namespace quill::sim
