#include "sim/items/map_chest_records.h"

namespace quill::sim {

std::string MapChestLedger::keyOf(const std::string& actorId, std::int64_t floorId, std::int64_t x, std::int64_t y) {
  // The floor and tile first: an actor id may hold any character.
  return std::to_string(floorId) + ":" + std::to_string(x) + ":" + std::to_string(y) + ":" + actorId;
}

bool MapChestLedger::contains(const std::string& actorId, std::int64_t floorId, std::int64_t x,
                              std::int64_t y) const {
  return _keys.contains(keyOf(actorId, floorId, x, y));
}

void MapChestLedger::record(const std::string& actorId, std::int64_t floorId, std::int64_t x, std::int64_t y) {
  std::string key = keyOf(actorId, floorId, x, y);
  if (!_keys.insert(key).second) return;
  _order.push_back(std::move(key));
  while (_order.size() > kMaxEntries) {
    _keys.erase(_order.front());
    _order.pop_front();
  }
}

}  // namespace quill::sim
