#pragma once
// An insertion-ordered map with hashed lookup, for the world's registries
// (actors, monsters, overlays) that hold hundreds of entries and are read
// on every step. Iteration is insertion order; a rewrite keeps its place;
// erasing leaves a hole that later compaction removes, so erasing never
// reorders the survivors.
#include <cstddef>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quill::sim {

template <class K, class V, class Hash = std::hash<K>>
class IndexedOrderedMap {
 public:
  [[nodiscard]] std::size_t size() const noexcept { return _index.size(); }
  [[nodiscard]] bool empty() const noexcept { return _index.empty(); }
  [[nodiscard]] bool contains(const K& key) const { return _index.contains(key); }

  [[nodiscard]] V* get(const K& key) {
    const auto it = _index.find(key);
    return it == _index.end() ? nullptr : &_slots[it->second]->second;
  }
  [[nodiscard]] const V* get(const K& key) const {
    const auto it = _index.find(key);
    return it == _index.end() ? nullptr : &_slots[it->second]->second;
  }

  V& insert_or_assign(const K& key, V value) {
    if (const auto it = _index.find(key); it != _index.end()) {
      _slots[it->second]->second = std::move(value);
      return _slots[it->second]->second;
    }
    _index.emplace(key, _slots.size());
    _slots.emplace_back(std::in_place, key, std::move(value));
    return _slots.back()->second;
  }

  bool erase(const K& key) {
    const auto it = _index.find(key);
    if (it == _index.end()) return false;
    _slots[it->second].reset();
    _index.erase(it);
    if (_slots.size() > 16 && _index.size() * 2 < _slots.size()) compact();
    return true;
  }

  void clear() noexcept {
    _slots.clear();
    _index.clear();
  }

  // Visits the entries in insertion order. The callback must not add or
  // remove entries; loops that may change the map walk keys() instead.
  template <class F>
  void forEach(F&& f) const {
    for (const auto& slot : _slots) {
      if (slot) f(slot->first, slot->second);
    }
  }
  template <class F>
  void forEach(F&& f) {
    for (auto& slot : _slots) {
      if (slot) f(slot->first, slot->second);
    }
  }

  // A copy of the keys in insertion order.
  [[nodiscard]] std::vector<K> keys() const {
    std::vector<K> out;
    out.reserve(_index.size());
    for (const auto& slot : _slots) {
      if (slot) out.push_back(slot->first);
    }
    return out;
  }

 private:
  void compact() {
    std::vector<std::optional<std::pair<K, V>>> kept;
    kept.reserve(_index.size());
    for (auto& slot : _slots) {
      if (slot) kept.push_back(std::move(slot));
    }
    _slots = std::move(kept);
    for (std::size_t i = 0; i < _slots.size(); ++i) _index[_slots[i]->first] = i;
  }

  std::vector<std::optional<std::pair<K, V>>> _slots;
  std::unordered_map<K, std::size_t, Hash> _index;
};

}  // namespace quill::sim
