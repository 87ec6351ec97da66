#include "sim/items/map_chest_records.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>

#include "sim/core/numbers.h"

namespace quill::sim {
namespace {

using Json = nlohmann::ordered_json;

std::optional<std::int64_t> wholeNumber(const Json& v) {
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float()) {
    const double d = v.get<double>();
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
        const std::int64_t count =
            std::clamp<std::int64_t>(wholeAt(row, "count").value_or(1), 1, kMaxMapChestItemCount);
        chest.items.push_back(MapChestItem{*id, count});
      }
    }
    const auto same = std::find_if(out.begin(), out.end(), [&](const MapChest& c) { return c.x == *x && c.y == *y; });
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
  h ^= static_cast<std::uint64_t>(k.x) * 0xC2B2AE3D27D4EB4FULL + (h << 6) + (h >> 2);
  h ^= static_cast<std::uint64_t>(k.y) * 0x165667B19E3779F9ULL + (h << 6) + (h >> 2);
  return static_cast<std::size_t>(h);
}

bool MapChestLedger::contains(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
  return _keys.contains(MapChestKey{floorId, x, y});
}

void MapChestLedger::record(std::int64_t floorId, std::int64_t x, std::int64_t y) {
  const MapChestKey key{floorId, x, y};
  if (!_keys.insert(key).second) return;
  _order.push_back(key);
  while (_order.size() > kMaxEntries) {
    _keys.erase(_order.front());
    _order.pop_front();
  }
}

Json MapChestLedger::toJson() const {
  Json out = Json::array();
  for (const MapChestKey& k : _order) out.push_back(Json::array({k.floorId, k.x, k.y}));
  return out;
}

MapChestLedger MapChestLedger::fromJson(const Json& json) {
  MapChestLedger ledger;
  if (!json.is_array()) return ledger;
  for (const Json& entry : json) {
    if (!entry.is_array() || entry.size() != 3) continue;
    const auto floor = wholeNumber(entry[0]), x = wholeNumber(entry[1]), y = wholeNumber(entry[2]);
    if (floor && x && y) ledger.record(*floor, *x, *y);
  }
  return ledger;
}

}  // namespace quill::sim
