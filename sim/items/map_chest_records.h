#pragma once
// The chests a floor's zone data fills and which of them a player has
// emptied. A chest stands in the floor map's items layer for everyone; what
// it holds is content (the floor's zones), and each player finds it once.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <nlohmann/json_fwd.hpp>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "sim/world/headless_inventory_entry.h"

namespace quill::sim {

struct MapChestItem {
  std::int64_t itemClassId = 0;
  std::int64_t count = 1;
  bool operator==(const MapChestItem&) const = default;
};

struct MapChest {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::vector<MapChestItem> items;
  bool operator==(const MapChest&) const = default;
};

// The zones' "chests": [{"x", "y", "items": [{"itemClassId", "count"}]}].
// An entry without a place is dropped, and so is an item row without a
// positive class id; a count is brought into 1 to kMaxMapChestItemCount. A later
// entry for the same tile replaces an earlier one.
inline constexpr std::int64_t kMaxMapChestItemCount = 10'000;
[[nodiscard]] std::vector<MapChest> parseMapChests(const nlohmann::ordered_json& zoneData);

struct MapChestKey {
  std::int64_t floorId = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool operator==(const MapChestKey&) const = default;
};

// One player's opened chests, oldest first, and what each holds now: a chest
// the ledger does not name still holds what the floor put in it; one it names
// holds the rows kept for it (none: empty). Only chests that exist are ever
// recorded, but the record is bounded all the same, since it travels in the
// player's sheet and a sheet is read from outside. Chests holding something
// are never pushed out by the bound: they may hold what the player put there.
class MapChestLedger {
 public:
  static constexpr std::size_t kMaxEntries = 4096;
  // How many chests the player may fill by storing, and how many rows a
  // chest takes from the bag.
  static constexpr std::size_t kMaxFilledChests = 512;
  static constexpr std::size_t kChestCapacity = 25;
  // A chest read back keeps at most this many rows (the floor may fill one
  // past its capacity; nothing the player does can).
  static constexpr std::size_t kMaxReadRows = 64;

  [[nodiscard]] bool contains(std::int64_t floorId, std::int64_t x, std::int64_t y) const;
  // Records the chest as emptied.
  void record(std::int64_t floorId, std::int64_t x, std::int64_t y);
  // Records the chest as holding these rows (none: emptied).
  void keep(std::int64_t floorId, std::int64_t x, std::int64_t y, std::vector<HeadlessInventoryEntry> rows);
  // The rows kept for a recorded chest; none for a chest not recorded.
  [[nodiscard]] const std::vector<HeadlessInventoryEntry>* kept(std::int64_t floorId, std::int64_t x,
                                                                std::int64_t y) const;
  [[nodiscard]] std::size_t filledChests() const { return _rows.size(); }
  [[nodiscard]] std::size_t size() const { return _order.size(); }
  [[nodiscard]] const std::deque<MapChestKey>& entries() const { return _order; }

  // The sheet form: [[floorId, x, y], ...], oldest first; a chest holding
  // something carries its rows fourth, in the sheet's row form.
  [[nodiscard]] nlohmann::ordered_json toJson() const;
  // A missing or damaged record reads as what it holds that is whole: an
  // entry that is not three whole numbers (and an optional row list) is
  // dropped, and so is a row naming no usable item, never failing the sheet
  // it came in.
  [[nodiscard]] static MapChestLedger fromJson(const nlohmann::ordered_json& json);

  bool operator==(const MapChestLedger& other) const { return _order == other._order && _rows == other._rows; }

 private:
  struct KeyHash {
    std::size_t operator()(const MapChestKey& k) const noexcept;
  };
  void trim();
  std::unordered_set<MapChestKey, KeyHash> _keys;
  std::deque<MapChestKey> _order;
  std::unordered_map<MapChestKey, std::vector<HeadlessInventoryEntry>, KeyHash> _rows;
};

}  // namespace quill::sim
