#pragma once
// The chests a floor's zone data fills and which of them a player has
// emptied. A chest stands in the floor map's items layer for everyone; what
// it holds is content (the floor's zones), and each player finds it once.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <nlohmann/json_fwd.hpp>
#include <unordered_set>
#include <vector>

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

// One player's emptied chests, oldest first. Only chests that exist are ever
// recorded, but the record is bounded all the same, since it travels in the
// player's sheet and a sheet is read from outside.
class MapChestLedger {
 public:
  static constexpr std::size_t kMaxEntries = 4096;

  [[nodiscard]] bool contains(std::int64_t floorId, std::int64_t x, std::int64_t y) const;
  void record(std::int64_t floorId, std::int64_t x, std::int64_t y);
  [[nodiscard]] std::size_t size() const { return _order.size(); }
  [[nodiscard]] const std::deque<MapChestKey>& entries() const { return _order; }

  // The sheet form: [[floorId, x, y], ...], oldest first.
  [[nodiscard]] nlohmann::ordered_json toJson() const;
  // A missing or damaged record reads as what it holds that is whole: an
  // entry that is not three whole numbers is dropped, never failing the
  // sheet it came in.
  [[nodiscard]] static MapChestLedger fromJson(const nlohmann::ordered_json& json);

  bool operator==(const MapChestLedger& other) const { return _order == other._order; }

 private:
  struct KeyHash {
    std::size_t operator()(const MapChestKey& k) const noexcept;
  };
  std::unordered_set<MapChestKey, KeyHash> _keys;
  std::deque<MapChestKey> _order;
};

}  // namespace quill::sim
