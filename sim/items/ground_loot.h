#pragma once
// Loot lying on the ground: one record per pile, the store that holds a
// world's piles by key with indexes by tile and by floor, and the searches
// for a free tile to put a pile on.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/items/currency.h"
#include "sim/map/tile_key.h"
#include "sim/protocol/shared_payloads.h"
#include "sim/world/headless_inventory_entry.h"
#include "sim/world/indexed_ordered_map.h"

namespace quill::sim {

// The currency flag, or a coin class id.
[[nodiscard]] constexpr bool groundLootIsCurrency(bool isCurrency, std::int64_t itemClassId) noexcept {
  return isCurrency || (itemClassId >= 2148 && itemClassId <= 2159);
}

struct GroundLootSnapshot {
  std::string lootKey;
  std::int64_t floorId = 0;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  std::int64_t itemClassId = 0;
  std::int64_t gold = 0;
  std::int64_t currencyAmount = 0;
  std::int64_t count = 1;
  bool isCurrency = false;
  std::optional<std::string> attackElement;
  std::int64_t enhanceLevel = 0;
  std::int64_t materialTier = 0;
  std::optional<std::string> boundPlayerName;
  // The account key the pile is kept for; nobody else may take it.
  std::optional<std::string> reservedFor;
  std::optional<CraftedItemData> craft;
  std::optional<std::string> itemInstanceId;
  std::optional<double> wearRemainingSeconds;
  std::vector<std::int64_t> appliedShardClassIds;
  // The world's loot clock when the pile was first stored.
  std::optional<double> placedAtSimSeconds;

  bool operator==(const GroundLootSnapshot&) const = default;

  [[nodiscard]] bool currency() const noexcept { return groundLootIsCurrency(isCurrency, itemClassId); }
  [[nodiscard]] std::optional<CurrencyMetal> metal() const noexcept { return currencyMetalOf(itemClassId); }
  [[nodiscard]] GroundLootSpawnedEvent toSpawnedEvent() const;
  // Without a placement time.
  [[nodiscard]] static GroundLootSnapshot fromSpawnedEvent(const GroundLootSpawnedEvent& event);
  // A bag or worn entry put down: its item, the given count; not currency.
  [[nodiscard]] static GroundLootSnapshot fromInventoryEntry(const HeadlessInventoryEntry& entry, std::int64_t count,
                                                             std::int64_t floorId, const std::string& lootKey,
                                                             std::int64_t tileX, std::int64_t tileY);
};

// Records by key in the order they were first stored, with indexes by
// (floor, tile) and by floor. Storing a key again replaces it in place and
// re-indexes it; removing a key un-indexes it.
class GroundLootStore {
 public:
  [[nodiscard]] std::size_t size() const noexcept { return _byKey.size(); }
  [[nodiscard]] bool empty() const noexcept { return _byKey.empty(); }
  [[nodiscard]] const GroundLootSnapshot* byKey(const std::string& key) const { return _byKey.get(key); }
  // The records on a tile, in store order.
  [[nodiscard]] std::vector<const GroundLootSnapshot*> at(std::int64_t floorId, std::int64_t x, std::int64_t y) const;
  [[nodiscard]] bool anyAt(std::int64_t floorId, std::int64_t x, std::int64_t y) const;
  [[nodiscard]] std::vector<const GroundLootSnapshot*> onFloor(std::int64_t floorId) const;
  [[nodiscard]] std::vector<std::string> keys() const { return _byKey.keys(); }
  template <class F>
  void forEach(F&& f) const {
    _byKey.forEach([&](const std::string&, const GroundLootSnapshot& s) { f(s); });
  }

  // The position of a stored key in store order (larger is later).
  [[nodiscard]] std::uint64_t orderOf(const std::string& key) const;

  void store(GroundLootSnapshot record);
  bool remove(const std::string& key);
  void clear();

 private:
  void unindex(const GroundLootSnapshot& record);

  IndexedOrderedMap<std::string, GroundLootSnapshot> _byKey;
  std::unordered_map<FloorTile, std::vector<std::string>, FloorTileHash> _byTile;
  std::unordered_map<std::int64_t, IndexedOrderedMap<std::string, char>> _byFloor;
  std::unordered_map<std::string, std::uint64_t> _order;
  std::uint64_t _nextOrder = 0;
};

using LootTileTest = std::function<bool(std::int64_t x, std::int64_t y)>;

// The world's search: the tile, then rings 1..8 around it; in ring r the
// columns x-r..x+r (row y-r before row y+r), then the rows y-r+1..y+r-1
// (column x-r before column x+r).
[[nodiscard]] std::optional<TileXY> firstFreeGroundLootTileExpanding(const LootTileTest& free, std::int64_t x,
                                                                     std::int64_t y);

}  // namespace quill::sim
