#pragma once
// What one client keeps by actor id (the look of each player it was sent,
// the version of each sheet), as the shard remembers it for that client.
// A crowd's viewer remembers about a thousand ids: kept by a 64-bit hash
// of the id in one sorted array, an id costs its hash and its value, where
// a hash map's node and its own copy of the id cost over a hundred. Two ids
// of one client's memory sharing a hash is as unlikely as two looks sharing
// one, which the looks' own hashes already take for granted. The hashes and
// the values lie in two arrays, so a narrow value takes no padding, and the
// arrays grow by a quarter at a time: a memory of a thousand ids holds
// little room it does not use.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace quill::sim {

template <class Value>
class ActorIdMemory {
 public:
  [[nodiscard]] std::size_t size() const noexcept { return _keys.size(); }
  [[nodiscard]] bool contains(std::string_view actorId) const { return find(actorId) != nullptr; }
  // The value kept for the id, or none.
  [[nodiscard]] const Value* find(std::string_view actorId) const {
    const std::uint64_t key = keyOf(actorId);
    const auto it = std::lower_bound(_keys.begin(), _keys.end(), key);
    return it != _keys.end() && *it == key ? &_values[static_cast<std::size_t>(it - _keys.begin())] : nullptr;
  }
  // Keeps `value` for the id; true when the id was not kept before.
  bool set(std::string_view actorId, Value value) {
    const std::uint64_t key = keyOf(actorId);
    const auto it = std::lower_bound(_keys.begin(), _keys.end(), key);
    const auto at = it - _keys.begin();
    if (it != _keys.end() && *it == key) {
      _values[static_cast<std::size_t>(at)] = value;
      return false;
    }
    if (_keys.size() == _keys.capacity()) {
      const std::size_t room = _keys.size() + _keys.size() / 4 + 8;
      _keys.reserve(room);
      _values.reserve(room);
    }
    _keys.insert(_keys.begin() + at, key);
    _values.insert(_values.begin() + at, value);
    return true;
  }
  // Forgets every id; the room stays, as a full memory starts over.
  void clear() noexcept {
    _keys.clear();
    _values.clear();
  }

 private:
  static std::uint64_t keyOf(std::string_view actorId) noexcept { return std::hash<std::string_view>{}(actorId); }
  std::vector<std::uint64_t> _keys;
  std::vector<Value> _values;
};

}  // namespace quill::sim
