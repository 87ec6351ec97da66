#pragma once
// An insertion-ordered map with a hash index: catalogs are walked in file
// order and looked up by id on hot paths, so neither a linear scan nor an
// unordered walk will do. Redefining a key keeps its place.
#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quill::sim {

template <class K, class V>
class CatalogMap {
 public:
  using value_type = std::pair<K, V>;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  [[nodiscard]] bool empty() const noexcept { return _entries.empty(); }
  [[nodiscard]] std::size_t size() const noexcept { return _entries.size(); }
  const_iterator begin() const noexcept { return _entries.begin(); }
  const_iterator end() const noexcept { return _entries.end(); }

  void clear() noexcept {
    _entries.clear();
    _index.clear();
  }

  V& insert_or_assign(const K& key, V value) {
    if (const auto it = _index.find(key); it != _index.end()) {
      _entries[it->second].second = std::move(value);
      return _entries[it->second].second;
    }
    _index.emplace(key, _entries.size());
    _entries.emplace_back(key, std::move(value));
    return _entries.back().second;
  }

  [[nodiscard]] const V* get(const K& key) const {
    const auto it = _index.find(key);
    return it == _index.end() ? nullptr : &_entries[it->second].second;
  }
  [[nodiscard]] bool contains(const K& key) const { return _index.contains(key); }

 private:
  std::vector<value_type> _entries;
  std::unordered_map<K, std::size_t> _index;
};

}  // namespace quill::sim
