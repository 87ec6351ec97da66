#pragma once
// A small map that keeps insertion order: wherever a map's order reaches an
// event, a save or the wire, iteration must be the order entries were added.
// Backed by a vector; the maps it serves hold tens of entries, not thousands.
#include <algorithm>
#include <utility>
#include <vector>

namespace quill::sim {

template <class K, class V>
class OrderedMap {
 public:
  using value_type = std::pair<K, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  OrderedMap() = default;
  OrderedMap(std::initializer_list<value_type> init) {
    for (const auto& kv : init) insert_or_assign(kv.first, kv.second);
  }

  [[nodiscard]] bool empty() const noexcept { return _entries.empty(); }
  [[nodiscard]] std::size_t size() const noexcept { return _entries.size(); }
  void clear() noexcept { _entries.clear(); }
  void reserve(std::size_t n) { _entries.reserve(n); }

  iterator begin() noexcept { return _entries.begin(); }
  iterator end() noexcept { return _entries.end(); }
  const_iterator begin() const noexcept { return _entries.begin(); }
  const_iterator end() const noexcept { return _entries.end(); }

  iterator find(const K& key) {
    return std::find_if(_entries.begin(), _entries.end(), [&](const value_type& e) { return e.first == key; });
  }
  const_iterator find(const K& key) const {
    return std::find_if(_entries.begin(), _entries.end(), [&](const value_type& e) { return e.first == key; });
  }
  [[nodiscard]] bool contains(const K& key) const { return find(key) != end(); }

  // Keeps the position of an existing key, so a rewrite does not reorder.
  V& insert_or_assign(const K& key, V value) {
    if (auto it = find(key); it != end()) {
      it->second = std::move(value);
      return it->second;
    }
    _entries.emplace_back(key, std::move(value));
    return _entries.back().second;
  }
  V& operator[](const K& key) {
    if (auto it = find(key); it != end()) return it->second;
    _entries.emplace_back(key, V{});
    return _entries.back().second;
  }
  bool erase(const K& key) {
    auto it = find(key);
    if (it == end()) return false;
    _entries.erase(it);
    return true;
  }
  [[nodiscard]] const V* get(const K& key) const {
    auto it = find(key);
    return it == end() ? nullptr : &it->second;
  }

  bool operator==(const OrderedMap&) const = default;

 private:
  std::vector<value_type> _entries;
};

}  // namespace quill::sim
