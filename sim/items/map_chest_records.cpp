/*
 * Reads the chests of a floor's zone data and keeps, for one player, which chests were opened and
 * what they hold. In the ledger _keys answers membership, _order holds the same keys by age, and
 * _rows has an entry only for chests that hold something. Changes go through keep(), which updates
 * all three and then trims. Reading a sheet replays its entries through it too, so the same rules
 * hold for loaded data.
 */
#include "sim/items/map_chest_records.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>

#include "sim/core/numbers.h"
#include "sim/world/inventory_sheet_rows.h"
#include "sim/world/record_json.h"

namespace quill::sim {
namespace {

using Json = nlohmann::ordered_json;

std::optional<std::int64_t> wholeNumber(const Json& v) {
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // 3.0 passes as 3, while 3.5 does not survive the trip through an integer and gives none.
    if (d == static_cast<double>(saturatingInt(d))) return saturatingInt(d);
  }
  return std::nullopt;
}

std::optional<std::int64_t> wholeAt(const Json& o, const char* key) {
  const auto it = o.find(key);
  return it == o.end() ? std::nullopt : wholeNumber(*it);
}

}  // namespace

std::vector<MapChest> parseMapChests(const Json& zoneData) {
  std::vector<MapChest> out;
  if (!zoneData.is_object()) return out;
  const auto list = zoneData.find("chests");
  if (list == zoneData.end() || !list->is_array()) return out;
  for (const Json& entry : *list) {
    if (!entry.is_object()) continue;
    const auto x = wholeAt(entry, "x"), y = wholeAt(entry, "y");
    if (!x || !y) continue;
    MapChest chest{*x, *y, {}};
    if (const auto items = entry.find("items"); items != entry.end() && items->is_array()) {
      for (const Json& row : *items) {
        if (!row.is_object()) continue;
        const auto id = wholeAt(row, "itemClassId");
        if (!id || *id <= 0) continue;
        // A count that is missing or not whole becomes 1, as does 0; 50,000 becomes 10,000.
        const std::int64_t count =
            std::clamp<std::int64_t>(wholeAt(row, "count").value_or(1), 1, kMaxMapChestItemCount);
        chest.items.push_back(MapChestItem{*id, count});
      }
    }
    const auto same = std::find_if(out.begin(), out.end(), [&](const MapChest& c) { return c.x == *x && c.y == *y; });
    // The replacement takes the earlier entry's position, and it is whole: the items of the two
    // are not merged.
    if (same != out.end()) {
      *same = std::move(chest);
    } else {
      out.push_back(std::move(chest));
    }
  }
  return out;
}

std::size_t MapChestLedger::KeyHash::operator()(const MapChestKey& k) const noexcept {
  std::uint64_t h = static_cast<std::uint64_t>(k.floorId) * 0x9E3779B97F4A7C15ULL;
  // Mixing the running hash into each step makes the order of the coordinates count, so tiles (1,
  // 2) and (2, 1) are mixed differently.
  h ^= static_cast<std::uint64_t>(k.x) * 0xC2B2AE3D27D4EB4FULL + (h << 6) + (h >> 2);
  h ^= static_cast<std::uint64_t>(k.y) * 0x165667B19E3779F9ULL + (h << 6) + (h >> 2);
  return static_cast<std::size_t>(h);
}

bool MapChestLedger::contains(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
  return _keys.contains(MapChestKey{floorId, x, y});
}

void MapChestLedger::record(std::int64_t floorId, std::int64_t x, std::int64_t y) {
  keep(floorId, x, y, {});
}

void MapChestLedger::keep(std::int64_t floorId, std::int64_t x, std::int64_t y,
                          std::vector<HeadlessInventoryEntry> rows) {
  const MapChestKey key{floorId, x, y};
  // A chest already named keeps its place in _order, so changing it does not make it newer.
  if (_keys.insert(key).second) _order.push_back(key);
  if (rows.empty()) {
    // Emptied chests must leave _rows, since filledChests() counts its entries and trim() takes an
    // entry there as filled.
    _rows.erase(key);
  } else {
    _rows.insert_or_assign(key, std::move(rows));
  }
  trim();
}

void MapChestLedger::trim() {
  // The oldest emptied chests go first; a filled one only when nothing else
  // is left to go, which the bound on filled chests keeps from happening.
  auto it = _order.begin();
  while (_order.size() > kMaxEntries && it != _order.end()) {
    if (_rows.contains(*it)) {
      ++it;
      continue;
    }
    _keys.erase(*it);
    // Erasing from a deque invalidates its iterators, so the walk goes on from the one erase
    // returns. With 4,097 chests, the oldest filled and the next emptied, it is the next one that
    // goes.
    it = _order.erase(it);
  }
  while (_order.size() > kMaxEntries) {
    _keys.erase(_order.front());
    _rows.erase(_order.front());
    _order.pop_front();
  }
}

const std::vector<HeadlessInventoryEntry>* MapChestLedger::kept(std::int64_t floorId, std::int64_t x,
                                                                std::int64_t y) const {
  const MapChestKey key{floorId, x, y};
  if (!_keys.contains(key)) return nullptr;
  static const std::vector<HeadlessInventoryEntry> kEmpty;
  const auto it = _rows.find(key);
  // Null means not recorded, a pointer to an empty list means emptied. The empty list is static so
  // that it outlives the call; a pointer into _rows is good until that chest is changed or
  // dropped.
  return it == _rows.end() ? &kEmpty : &it->second;
}

Json MapChestLedger::toJson() const {
  Json out = Json::array();
  for (const MapChestKey& k : _order) {
    Json entry = Json::array({k.floorId, k.x, k.y});
    if (const auto it = _rows.find(k); it != _rows.end()) entry.push_back(inventoryToSheet(it->second));
    out.push_back(std::move(entry));
  }
  return out;
}

MapChestLedger MapChestLedger::fromJson(const Json& json) {
  MapChestLedger ledger;
  if (!json.is_array()) return ledger;
  for (const Json& entry : json) {
    if (!entry.is_array() || (entry.size() != 3 && !(entry.size() == 4 && entry[3].is_array()))) continue;
    const auto floor = wholeNumber(entry[0]), x = wholeNumber(entry[1]), y = wholeNumber(entry[2]);
    if (!floor || !x || !y) continue;
    std::vector<HeadlessInventoryEntry> rows;
    if (entry.size() == 4) {
      for (const Json& row : entry[3]) {
        // The limit counts usable rows, so damaged ones skipped before it take no room.
        if (rows.size() >= kMaxReadRows) break;
        // A chest's rows are read as they were kept: coins from the floor
        // stay coins, unlike a bag's.
        try {
          if (auto read = inventoryEntryFromSheetRow(row, SheetRowKind::gear)) rows.push_back(std::move(*read));
        } catch (const RecordFormatError&) {
          continue;
        }
      }
    }
    // Of two entries for one chest the later rows win, at the earlier one's place.
    ledger.keep(*floor, *x, *y, std::move(rows));
  }
  return ledger;
}

}  // namespace quill::sim
