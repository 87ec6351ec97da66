// Ground loot of the world: storing and merging piles, the free-tile search,
// drops from the bag and the worn gear, stacks left by a dead player, piles
// kept for one account, coin piles and the expiry of stale piles.
#include <algorithm>

#include "sim/core/numbers.h"
#include "sim/items/inventory_snapshots.h"
#include "sim/items/item_bindings.h"
#include "sim/items/item_instance_ids.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// Both records must be currency with a known metal. Two piles whose metal is missing do not match,
// because the has_value check fails before the comparison.
bool sameMetal(const GroundLootSnapshot& a, const GroundLootSnapshot& b) {
  if (!a.currency() || !b.currency()) return false;
  const auto ma = a.metal();
  return ma.has_value() && ma == b.metal();
}

// Builds a coin pile that has no placement time yet; placeLoot stamps it. The coin total is kept
// in currencyAmount while gold holds its worth, so 5 coins with a unit worth of 100 give
// currencyAmount 5 and gold 500. The product saturates instead of overflowing, and count stays 1
// because the pile is one object.
GroundLootSnapshot currencySnapshot(CurrencyMetal metal, std::int64_t coins, std::int64_t floorId,
                                    const std::string& key, std::int64_t x, std::int64_t y) {
  GroundLootSnapshot s;
  s.lootKey = key;
  s.floorId = floorId;
  s.tileX = x;
  s.tileY = y;
  s.itemClassId = metal == CurrencyMetal::gold ? 2151 : metal == CurrencyMetal::platinum ? 2155 : 2159;
  s.gold = saturatingMul(coins, currencyUnitGold(metal));
  s.currencyAmount = coins;
  s.count = 1;
  s.isCurrency = true;
  return s;
}

}  // namespace

// Stores a record and tells the caller whether it vanished into an existing pile. True means
// merged, and the callers in this file then send no spawn event for it. False means the record is
// stored under its own key, either new or written over the same key. The key test must come before
// the merge loop, or a record applied twice would find itself on the tile.
bool HeadlessDungeonState::placeLoot(GroundLootSnapshot record) {
  const double placedAt = record.placedAtSimSeconds.value_or(lootClockSeconds);
  // The world applies its own spawn events once more after it made them: a
  // record whose key is already stored is that same pile, written again in
  // place, never a second pile to merge with (which would double its coins).
  if (const GroundLootSnapshot* same = groundLoot.byKey(record.lootKey)) {
    // A rewrite without its own time keeps the stored one, so applying the same record again does
    // not lengthen the pile's life.
    record.placedAtSimSeconds = record.placedAtSimSeconds ? placedAt : same->placedAtSimSeconds;
    groundLoot.store(std::move(record));
    return false;
  }
  record.placedAtSimSeconds = placedAt;
  if (record.currency()) {
    for (const GroundLootSnapshot* existing : groundLoot.at(record.floorId, record.tileX, record.tileY)) {
      if (!sameMetal(*existing, record)) continue;
      // The merged pile starts as a copy of the one already lying there, so it keeps that pile's
      // key and tile, and the incoming key is dropped.
      GroundLootSnapshot merged = *existing;
      merged.itemClassId = canonicalCurrencyClassId(existing->itemClassId);
      merged.gold = saturatingAdd(existing->gold, record.gold);
      merged.currencyAmount = saturatingAdd(existing->currencyAmount, record.currencyAmount);
      merged.count = saturatingAdd(existing->count, record.count);
      merged.isCurrency = true;
      merged.enhanceLevel = 0;
      merged.materialTier = 0;
      merged.appliedShardClassIds.clear();
      // The older time wins: a pile placed at 100 that takes coins at 160 still counts from 100,
      // so adding coins cannot keep a pile alive for ever.
      merged.placedAtSimSeconds = std::min(existing->placedAtSimSeconds.value_or(placedAt), placedAt);
      // The store changes here, so the function returns at once and does not go on with the
      // pointers it is looping over.
      groundLoot.store(std::move(merged));
      return true;
    }
  }
  groundLoot.store(std::move(record));
  return false;
}

// A tile qualifies when it holds no loot, lies inside the floor's obstacle layer, can be walked
// and is not a stair. A floor without a layer skips the bounds test and relies on canWalkTile.
bool HeadlessDungeonState::_tileFreeForLoot(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
  if (groundLoot.anyAt(floorId, x, y)) return false;
  if (const ObstacleLayer* layer = floorObstacles(floorId); layer != nullptr && !layer->inBounds(x, y)) return false;
  return canWalkTile(floorId, x, y, WalkQuery{.allowStairs = false}) && !isStairTile(floorId, x, y);
}

// Asks the expanding search for a free tile around the given one. When it finds none, the given
// tile is used even though it is not free, so a drop still lands somewhere.
TileXY HeadlessDungeonState::_lootTile(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
  const auto found = firstFreeGroundLootTileExpanding(
      [&](std::int64_t tx, std::int64_t ty) { return _tileFreeForLoot(floorId, tx, ty); }, x, y);
  return found.value_or(TileXY{x, y});
}

// Finds the bag position a drop request means, or -1. The class must match and the stack must not
// be empty; the instance id counts only when the request names one. A negative inventoryIndex
// means no position was given, and then the first match in bag order is taken.
std::int64_t HeadlessDungeonState::_dropStackIndex(const HeadlessActor& actor, const DropItemIntent& intent) const {
  const auto& bag = actor.inventory;
  const auto matches = [&](const HeadlessInventoryEntry& e) {
    return e.itemClassId == intent.itemClassId && e.count > 0 &&
           (!intent.itemInstanceId || e.itemInstanceId == intent.itemInstanceId);
  };
  if (intent.inventoryIndex >= 0) {
    if (intent.inventoryIndex < static_cast<std::int64_t>(bag.size()) &&
        matches(bag[static_cast<std::size_t>(intent.inventoryIndex)])) {
      return intent.inventoryIndex;
    }
    // A stale position is trusted only together with an instance id.
    if (!intent.itemInstanceId) return -1;
  }
  for (std::size_t i = 0; i < bag.size(); ++i) {
    if (matches(bag[i])) return static_cast<std::int64_t>(i);
  }
  return -1;
}

// Shared end of both drop paths. It only creates the pile, so the caller must already have taken
// the items from the bag or the gear. The count argument sets the size of the pile, which may be
// less than the stack the entry came from.
std::vector<SimEvent> HeadlessDungeonState::_putOnGroundAtActor(const HeadlessActor& actor,
                                                                const HeadlessInventoryEntry& entry,
                                                                std::int64_t count) {
  const TileXY tile = _lootTile(actor.floorId, actor.tileX(), actor.tileY());
  GroundLootSnapshot pile =
      GroundLootSnapshot::fromInventoryEntry(entry, count, actor.floorId, nextLootKey(), tile.x, tile.y);
  std::vector<SimEvent> events;
  // The event is built before placeLoot because the pile is moved into that call and must not be
  // read afterwards.
  const GroundLootSpawnedEvent spawned = pile.toSpawnedEvent();
  if (!placeLoot(std::move(pile))) events.emplace_back(spawned);
  return events;
}

// All checks run before the bag is touched, so a refused drop returns no events and changes
// nothing. On success the events are the spawn, if the pile was not merged, followed by the
// actor's changed equipment.
std::vector<SimEvent> HeadlessDungeonState::applyDropItem(const DropItemIntent& intent) {
  HeadlessActor* a = actorState(intent.actorId);
  if (a == nullptr) return {};
  const std::int64_t index = _dropStackIndex(*a, intent);
  if (index < 0) return {};
  auto& bag = a->inventory;
  HeadlessInventoryEntry& entry = bag[static_cast<std::size_t>(index)];
  if (!canDropEntry(entry)) return {};
  // A count below 1 asks for the whole stack. From a stack of 10, a request for 0 drops 10, one
  // for 3 leaves 7, and one for 11 is refused rather than cut down to 10.
  const std::int64_t count = intent.count < 1 ? entry.count : intent.count;
  if (count <= 0 || count > entry.count) return {};
  // The copy is needed because the entry is a reference into the bag, and the erase below ends its
  // life.
  HeadlessInventoryEntry dropped = entry;
  // A part of a stack leaves as an item of its own: the stack keeps its id,
  // so the id never exists twice.
  if (count < entry.count) dropped.itemInstanceId = ItemInstanceIds::generate();
  entry.count -= count;
  if (entry.count <= 0) bag.erase(bag.begin() + static_cast<std::ptrdiff_t>(index));
  std::vector<SimEvent> events = _putOnGroundAtActor(*a, dropped, count);
  events.emplace_back(equipmentChangedEventFor(a->id, *a));
  return events;
}

// Worn items leave whole; there is no partial count. The slot must still hold the class the
// request names, and the same instance if one is given, so a request made before the slot changed
// does not drop the new item.
std::vector<SimEvent> HeadlessDungeonState::applyDropEquippedItem(const DropEquippedItemIntent& intent) {
  HeadlessActor* a = actorState(intent.actorId);
  if (a == nullptr) return {};
  const auto it = a->equipment.find(intent.slotIndex);
  if (it == a->equipment.end()) return {};
  // Copied rather than referenced, because the slot is erased before the item is put on the
  // ground.
  const HeadlessInventoryEntry entry = it->second;
  if (entry.itemClassId != intent.itemClassId || entry.count <= 0) return {};
  if (intent.itemInstanceId && entry.itemInstanceId != intent.itemInstanceId) return {};
  if (!canDropEntry(entry)) return {};
  a->equipment.erase(it);
  std::vector<SimEvent> events = _putOnGroundAtActor(*a, entry, entry.count);
  events.emplace_back(equipmentChangedEventFor(a->id, *a));
  return events;
}

// Turns a whole stack into a pile near a tile without needing an actor. The caller must remove the
// stack from its owner, as nothing here does.
std::vector<SimEvent> HeadlessDungeonState::spawnGroundLootFromStack(std::int64_t floorId, std::int64_t x,
                                                                     std::int64_t y,
                                                                     const HeadlessInventoryEntry& entry) {
  const TileXY tile = _lootTile(floorId, x, y);
  GroundLootSnapshot s;
  s.lootKey = nextLootKey();
  s.floorId = floorId;
  s.tileX = tile.x;
  s.tileY = tile.y;
  s.count = entry.count;
  // Coins held as a stack become a currency pile: the class id is made canonical, the stack count
  // becomes the coin amount, and the worth is worked out from the metal. Such a pile can then
  // merge in placeLoot.
  if (const auto metal = currencyMetalOf(entry.itemClassId)) {
    s.itemClassId = canonicalCurrencyClassId(entry.itemClassId);
    s.currencyAmount = entry.count;
    s.gold = saturatingMul(entry.count, currencyUnitGold(*metal));
    s.isCurrency = true;
  } else {
    s.itemClassId = entry.itemClassId;
  }
  s.attackElement = entry.attackElement;
  s.enhanceLevel = entry.enhanceLevel;
  s.materialTier = entry.materialTier;
  s.boundPlayerName = entry.boundPlayerName;
  s.craft = entry.craft;
  // The whole entry leaves its owner, so it keeps what makes it this item: the
  // crystals socketed into it and the wear it has left would otherwise vanish
  // on the way back from the ground, and its id exists nowhere else.
  if (!s.isCurrency) {
    s.itemInstanceId = entry.itemInstanceId;
    s.wearRemainingSeconds = entry.wearRemainingSeconds;
    s.appliedShardClassIds = entry.appliedShardClassIds;
  }
  std::vector<SimEvent> events;
  const GroundLootSpawnedEvent spawned = s.toSpawnedEvent();
  if (!placeLoot(std::move(s))) events.emplace_back(spawned);
  return events;
}

// Places a single item that carries the account key both as its bound name and as its reservation.
// No instance id is set here.
std::vector<SimEvent> HeadlessDungeonState::spawnReservedLoot(const std::string& accountKey, std::int64_t floorId,
                                                              std::int64_t itemClassId, std::int64_t x,
                                                              std::int64_t y) {
  const TileXY tile = _lootTile(floorId, x, y);
  GroundLootSnapshot s;
  s.lootKey = nextLootKey();
  s.floorId = floorId;
  s.tileX = tile.x;
  s.tileY = tile.y;
  s.itemClassId = itemClassId;
  s.count = 1;
  s.boundPlayerName = accountKey;
  s.reservedFor = accountKey;
  std::vector<SimEvent> events;
  const GroundLootSpawnedEvent spawned = s.toSpawnedEvent();
  if (!placeLoot(std::move(s))) events.emplace_back(spawned);
  return events;
}

// A coin amount of zero or less makes no pile and uses up no loot key.
std::vector<SimEvent> HeadlessDungeonState::spawnGroundCurrencyPile(CurrencyMetal metal, std::int64_t coins,
                                                                    std::int64_t floorId, std::int64_t x,
                                                                    std::int64_t y) {
  if (coins <= 0) return {};
  GroundLootSnapshot s = currencySnapshot(metal, coins, floorId, "", x, y);
  // Coins join a pile of their metal on the tile itself; only otherwise does
  // the free-tile search move them beside it.
  bool mergesHere = false;
  for (const GroundLootSnapshot* existing : groundLoot.at(floorId, x, y))
    mergesHere = mergesHere || sameMetal(*existing, s);
  // The choice must be made before the search, because _tileFreeForLoot refuses a tile that holds
  // loot and would steer the coins away from the very pile they should join. placeLoot then does
  // the actual merge.
  const TileXY tile = mergesHere ? TileXY{x, y} : _lootTile(floorId, x, y);
  s.lootKey = nextLootKey();
  s.tileX = tile.x;
  s.tileY = tile.y;
  std::vector<SimEvent> events;
  const GroundLootSpawnedEvent spawned = s.toSpawnedEvent();
  if (!placeLoot(std::move(s))) events.emplace_back(spawned);
  return events;
}

// The loot clock moves on every positive step, while the sweep waits until enough time has
// gathered. Writing the test as !(dt > 0) also turns away NaN, which would otherwise spoil the
// clock for good.
std::vector<SimEvent> HeadlessDungeonState::tickGroundLootExpiry(double dt) {
  if (!(dt > 0)) return {};
  lootClockSeconds += dt;
  lootExpiryAccumulator += dt;
  if (lootExpiryAccumulator < kLootExpiryCheckSeconds) return {};
  // The accumulator goes back to zero and drops any excess, so one long step causes a single
  // sweep. Piles are judged by the clock, so none of them loses age by this.
  lootExpiryAccumulator = 0;
  return _expireStaleGroundLoot();
}

// A pile expires once its age reaches the lifetime of its floor, the exact limit included. A pile
// without a placement time is passed over.
std::vector<SimEvent> HeadlessDungeonState::_expireStaleGroundLoot() {
  std::vector<SimEvent> events;
  std::vector<std::string> expired;
  groundLoot.forEach([&](const GroundLootSnapshot& s) {
    if (!s.placedAtSimSeconds) return;
    if (lootClockSeconds - *s.placedAtSimSeconds >= groundLootLifetimeSeconds(s.floorId)) {
      events.emplace_back(LootRemovedFromGroundEvent{s.lootKey, s.floorId, s.tileX, s.tileY});
      expired.push_back(s.lootKey);
    }
  });
  // Keys are gathered first and removed afterwards, so the store is not changed while forEach
  // walks it.
  for (const std::string& key : expired) groundLoot.remove(key);
  return events;
}

// Gathers the piles on the actor's tile and the eight around it. An unknown actor gets an empty
// list.
std::vector<const GroundLootSnapshot*> HeadlessDungeonState::nearbyLoot(const std::string& actorId) const {
  std::vector<const GroundLootSnapshot*> out;
  const HeadlessActor* a = actorState(actorId);
  if (a == nullptr) return out;
  const std::int64_t tx = a->tileX();
  const std::int64_t ty = a->tileY();
  for (std::int64_t dy = -1; dy <= 1; ++dy) {
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      for (const GroundLootSnapshot* s : groundLoot.at(a->floorId, tx + dx, ty + dy)) out.push_back(s);
    }
  }
  // The scan goes tile by tile, so the result is sorted by the store's own order. Without this the
  // sequence would depend on where the actor stands.
  std::sort(out.begin(), out.end(), [&](const GroundLootSnapshot* x, const GroundLootSnapshot* y) {
    return groundLoot.orderOf(x->lootKey) < groundLoot.orderOf(y->lootKey);
  });
  return out;
}

// With several piles on one tile this gives the first one the store lists, and null when the tile
// has none.
const GroundLootSnapshot* HeadlessDungeonState::lootAt(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
  const auto records = groundLoot.at(floorId, x, y);
  return records.empty() ? nullptr : records.front();
}

// An unknown actor gets a default filter, so callers need no null check.
LootFilterConfig HeadlessDungeonState::lootFilterFor(const std::string& actorId) const {
  const HeadlessActor* a = actorState(actorId);
  return a != nullptr ? a->lootFilter : LootFilterConfig{};
}

}  // namespace quill::sim
