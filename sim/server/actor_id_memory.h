#pragma once
// What one client keeps by actor id (the look of each player it was sent,
// the version of each sheet), as the shard remembers it for that client.
// A crowd's viewer remembers about a thousand ids: kept by a 64-bit hash
// of the id in one sorted array, an id costs 16 bytes, where a hash map's
// node and its own copy of the id cost over a hundred. Two ids of one
// client's memory sharing a hash is as unlikely as two looks sharing one,
// which the looks' own hashes already take for granted.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace quill::sim {

class ActorIdMemory {
 public:
  [[nodiscard]] std::size_t size() const noexcept { return _entries.size(); }
  [[nodiscard]] bool contains(std::string_view actorId) const { return find(actorId) != nullptr; }
  // The value kept for the id, or none.
  [[nodiscard]] const std::uint64_t* find(std::string_view actorId) const {
    const std::uint64_t key = keyOf(actorId);
    const auto it = lowerBound(_entries, key);
    return it != _entries.end() && it->first == key ? &it->second : nullptr;
  }
  // Keeps `value` for the id; true when the id was not kept before.
  bool set(std::string_view actorId, std::uint64_t value) {
    const std::uint64_t key = keyOf(actorId);
    const auto it = lowerBound(_entries, key);
    if (it != _entries.end() && it->first == key) {
      it->second = value;
      return false;
    }
    _entries.insert(it, {key, value});
    return true;
  }
  // Forgets every id; the room stays, as a full memory starts over.
  void clear() noexcept { _entries.clear(); }

 private:
  static std::uint64_t keyOf(std::string_view actorId) noexcept { return std::hash<std::string_view>{}(actorId); }
  using Entry = std::pair<std::uint64_t, std::uint64_t>;
  template <class Entries>
  static auto lowerBound(Entries& entries, std::uint64_t key) -> decltype(entries.begin()) {
    return std::lower_bound(entries.begin(), entries.end(), key, [](const Entry& e, std::uint64_t k) { return e.first < k; });
  }
  std::vector<Entry> _entries;
};

}  // namespace quill::sim
