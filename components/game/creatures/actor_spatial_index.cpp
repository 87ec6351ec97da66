/*
 * Keeps two maps in step: an entry per actor with its box and packed cell key, and a list of ids
 * per occupied cell, which `update`, `remove` and `clear` must always change together.
 */
#include "components/game/creatures/actor_spatial_index.h"

#include <algorithm>

namespace quill::client {

void ActorSpatialIndex::update(ActorId id, engine::Vector2 position, engine::Vector2 size) {
  const std::uint64_t key = packKey(keyFor(position));
  auto it = _entries.find(id);
  if (it == _entries.end()) {
    _entries.emplace(id, Entry{position, size, key});
    _buckets[key].push_back(id);
    return;
  }
  it->second.position = position;
  it->second.size = size;
  if (it->second.key == key) return;
  unfile(id, it->second.key);
  it->second.key = key;
  _buckets[key].push_back(id);
}

void ActorSpatialIndex::unfile(ActorId id, std::uint64_t key) {
  auto bucket = _buckets.find(key);
  if (bucket == _buckets.end()) return;
  auto& ids = bucket->second;
  // The id must be in this bucket, as erasing the end iterator is undefined; callers therefore
  // pass the key still stored in the entry.
  ids.erase(std::find(ids.begin(), ids.end(), id));
  if (ids.empty()) _buckets.erase(bucket);
}

void ActorSpatialIndex::remove(ActorId id) {
  const auto it = _entries.find(id);
  if (it == _entries.end()) return;
  unfile(id, it->second.key);
  _entries.erase(it);
}

void ActorSpatialIndex::clear() {
  _entries.clear();
  _buckets.clear();
}

std::vector<ActorSpatialIndex::ActorId> ActorSpatialIndex::query(const engine::Rect& rect) const {
  std::vector<ActorId> out;
  forEachIn(rect, [&](ActorId id) {
    out.push_back(id);
    return true;
  });
  return out;
}

// Throws `std::out_of_range` for an unknown id.
ActorSpatialIndex::CellKey ActorSpatialIndex::keyOf(ActorId id) const {
  const std::uint64_t k = _entries.at(id).key;
  // Going through 32 bits restores the sign: cell -1 is packed as 0xFFFFFFFF and comes back as -1.
  return {static_cast<std::int32_t>(static_cast<std::uint32_t>(k >> 32)),
          static_cast<std::int32_t>(static_cast<std::uint32_t>(k & 0xFFFFFFFFu))};
}

}  // namespace quill::client
