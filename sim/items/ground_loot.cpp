/*
 * Converts piles between records, spawn events and inventory entries, keeps the store's indexes in
 * step, and searches for a free tile. The key map owns the records, while the tile and floor
 * indexes hold only keys, so a query goes from index to key to record. Each change must therefore
 * update the indexes together with the key map, taking the old position out before the record is
 * replaced or erased. A separate number per key remembers when it was first stored.
 */
#include "sim/items/ground_loot.h"

#include <algorithm>

#include "sim/core/numbers.h"

namespace quill::sim {

// The values are matched to the event's fields by position, so their order must follow its
// declaration. Swapping neighbours of the same type, such as gold and currencyAmount, would still
// compile. The placement time is not carried over.
GroundLootSpawnedEvent GroundLootSnapshot::toSpawnedEvent() const {
  return GroundLootSpawnedEvent{lootKey,
                                floorId,
                                tileX,
                                tileY,
                                itemClassId,
                                gold,
                                currencyAmount,
                                count,
                                isCurrency,
                                attackElement,
                                enhanceLevel,
                                materialTier,
                                boundPlayerName,
                                itemInstanceId,
                                wearRemainingSeconds,
                                appliedShardClassIds,
                                reservedFor,
                                craft};
}

GroundLootSnapshot GroundLootSnapshot::fromSpawnedEvent(const GroundLootSpawnedEvent& e) {
  GroundLootSnapshot s;
  s.lootKey = e.lootKey;
  s.floorId = e.floorId;
  s.tileX = e.tileX;
  s.tileY = e.tileY;
  s.itemClassId = e.itemClassId;
  s.gold = e.gold;
  s.currencyAmount = e.currencyAmount;
  s.count = e.count;
  s.isCurrency = e.isCurrency;
  s.attackElement = e.attackElement;
  s.enhanceLevel = e.enhanceLevel;
  s.materialTier = e.materialTier;
  s.boundPlayerName = e.boundPlayerName;
  s.reservedFor = e.reservedFor;
  s.craft = e.craft;
  s.itemInstanceId = e.itemInstanceId;
  s.wearRemainingSeconds = e.wearRemainingSeconds;
  s.appliedShardClassIds = e.appliedShardClassIds;
  return s;
}

// The count comes from the caller, not the entry, so part of a stack can be put down. The pile
// starts unreserved, and currency() still reports true if the class is a coin.
GroundLootSnapshot GroundLootSnapshot::fromInventoryEntry(const HeadlessInventoryEntry& entry, std::int64_t count,
                                                          std::int64_t floorId, const std::string& lootKey,
                                                          std::int64_t tileX, std::int64_t tileY) {
  GroundLootSnapshot s;
  s.lootKey = lootKey;
  s.floorId = floorId;
  s.tileX = tileX;
  s.tileY = tileY;
  s.itemClassId = entry.itemClassId;
  s.count = count;
  s.attackElement = entry.attackElement;
  s.enhanceLevel = entry.enhanceLevel;
  s.materialTier = entry.materialTier;
  s.boundPlayerName = entry.boundPlayerName;
  s.craft = entry.craft;
  s.itemInstanceId = entry.itemInstanceId;
  s.wearRemainingSeconds = entry.wearRemainingSeconds;
  s.appliedShardClassIds = entry.appliedShardClassIds;
  return s;
}

std::vector<const GroundLootSnapshot*> GroundLootStore::at(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
  std::vector<const GroundLootSnapshot*> out;
  const auto it = _byTile.find(FloorTile{floorId, x, y});
  if (it == _byTile.end()) return out;
  out.reserve(it->second.size());
  for (const std::string& key : it->second) {
    if (const GroundLootSnapshot* s = _byKey.get(key)) out.push_back(s);
  }
  // A key stored again onto this tile joined its list last; store order is the first storing's.
  if (out.size() > 1) {
    // If A and B lie here and A is stored again, the tile lists B, A; their numbers 0 and 1 put A
    // first again.
    std::stable_sort(out.begin(), out.end(), [&](const GroundLootSnapshot* a, const GroundLootSnapshot* b) {
      return orderOf(a->lootKey) < orderOf(b->lootKey);
    });
  }
  return out;
}

std::uint64_t GroundLootStore::orderOf(const std::string& key) const {
  const auto it = _order.find(key);
  // An unknown key gives 0, which is also the first stored key's number, so this cannot tell
  // whether a key exists.
  return it == _order.end() ? 0 : it->second;
}

bool GroundLootStore::anyAt(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
  const auto it = _byTile.find(FloorTile{floorId, x, y});
  return it != _byTile.end() && !it->second.empty();
}

// Follows the floor index's own order, without the sort that at() applies.
std::vector<const GroundLootSnapshot*> GroundLootStore::onFloor(std::int64_t floorId) const {
  std::vector<const GroundLootSnapshot*> out;
  const auto it = _byFloor.find(floorId);
  if (it == _byFloor.end()) return out;
  out.reserve(it->second.size());
  it->second.forEach([&](const std::string& key, char) {
    if (const GroundLootSnapshot* s = _byKey.get(key)) out.push_back(s);
  });
  return out;
}

// Finds the index entries through the record's own floor and tile, so it needs the record as it
// was indexed. Lists left empty are erased, so the indexes do not keep growing as piles come and
// go.
void GroundLootStore::unindex(const GroundLootSnapshot& r) {
  if (const auto it = _byTile.find(FloorTile{r.floorId, r.tileX, r.tileY}); it != _byTile.end()) {
    std::erase(it->second, r.lootKey);
    if (it->second.empty()) _byTile.erase(it);
  }
  if (const auto it = _byFloor.find(r.floorId); it != _byFloor.end()) {
    it->second.erase(r.lootKey);
    if (it->second.empty()) _byFloor.erase(it);
  }
}

void GroundLootStore::store(GroundLootSnapshot record) {
  // Without this, a pile stored again elsewhere would stay listed on its old tile as well, and
  // at() would return it for both.
  if (const GroundLootSnapshot* old = _byKey.get(record.lootKey)) unindex(*old);
  _byTile[FloorTile{record.floorId, record.tileX, record.tileY}].push_back(record.lootKey);
  _byFloor[record.floorId].insert_or_assign(record.lootKey, 0);
  const std::string key = record.lootKey;
  // A key stored again keeps its first number. The counter advances even then, so numbers can have
  // gaps but still rise.
  _order.try_emplace(key, _nextOrder++);
  _byKey.insert_or_assign(key, std::move(record));
}

bool GroundLootStore::remove(const std::string& key) {
  const GroundLootSnapshot* old = _byKey.get(key);
  if (old == nullptr) return false;
  unindex(*old);
  // Forgetting the number means the same key stored later counts as new and goes last.
  _order.erase(key);
  return _byKey.erase(key);
}

void GroundLootStore::clear() {
  _byKey.clear();
  _byTile.clear();
  _byFloor.clear();
  // The counter is not reset, so piles stored afterwards continue the numbering.
  _order.clear();
}

std::optional<TileXY> firstFreeGroundLootTileExpanding(const LootTileTest& free, std::int64_t x, std::int64_t y) {
  const auto at = [&](std::int64_t tx, std::int64_t ty) -> std::optional<TileXY> {
    if (free(tx, ty)) return TileXY{tx, ty};
    return std::nullopt;
  };
  if (auto t = at(x, y)) return t;
  for (std::int64_t r = 1; r <= 8; ++r) {
    for (std::int64_t cx = x - r; cx <= x + r; ++cx) {
      if (auto t = at(cx, y - r)) return t;
      if (auto t = at(cx, y + r)) return t;
    }
    // The corners were tested with the rows above, so the side columns leave them out. Ring 1 is 6
    // + 2 = 8 tiles, and a search that finds nothing tests 17 x 17 = 289.
    for (std::int64_t cy = y - r + 1; cy <= y + r - 1; ++cy) {
      if (auto t = at(x - r, cy)) return t;
      if (auto t = at(x + r, cy)) return t;
    }
  }
  return std::nullopt;
}

}  // namespace quill::sim
