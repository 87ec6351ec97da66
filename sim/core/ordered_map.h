#pragma once
// A map that keeps insertion order: wherever a map's order reaches an event,
// a save or the wire, iteration must be the order entries were added. Small
// maps are searched linearly; past a few dozen entries a hash index keeps
// lookups constant, so a peer that sends a large map cannot make reading it
// quadratic.
#include <algorithm>
#include <memory>
#include <unordered_map>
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
  OrderedMap(const OrderedMap& o) : _entries(o._entries) {}
  OrderedMap(OrderedMap&&) noexcept = default;
  OrderedMap& operator=(const OrderedMap& o) {
    if (this != &o) {
      _entries = o._entries;
      _index.reset();
    }
    return *this;
  }
  OrderedMap& operator=(OrderedMap&&) noexcept = default;

  [[nodiscard]] bool empty() const noexcept { return _entries.empty(); }
  [[nodiscard]] std::size_t size() const noexcept { return _entries.size(); }
  void clear() noexcept {
    _entries.clear();
    _index.reset();
  }
  void reserve(std::size_t n) { _entries.reserve(n); }

  iterator begin() noexcept { return _entries.begin(); }
  iterator end() noexcept { return _entries.end(); }
  const_iterator begin() const noexcept { return _entries.begin(); }
  const_iterator end() const noexcept { return _entries.end(); }

  iterator find(const K& key) { return _entries.begin() + static_cast<std::ptrdiff_t>(position(key)); }
  const_iterator find(const K& key) const { return _entries.begin() + static_cast<std::ptrdiff_t>(position(key)); }
  [[nodiscard]] bool contains(const K& key) const { return position(key) != _entries.size(); }

  // Keeps the position of an existing key, so a rewrite does not reorder.
  V& insert_or_assign(const K& key, V value) {
    const std::size_t at = position(key);
    if (at != _entries.size()) {
      _entries[at].second = std::move(value);
      return _entries[at].second;
    }
    return append(key, std::move(value));
  }
  V& operator[](const K& key) {
    const std::size_t at = position(key);
    if (at != _entries.size()) return _entries[at].second;
    return append(key, V{});
  }
  bool erase(const K& key) {
    const std::size_t at = position(key);
    if (at == _entries.size()) return false;
    _entries.erase(_entries.begin() + static_cast<std::ptrdiff_t>(at));
    _index.reset();  // positions moved; rebuilt on the next large lookup
    return true;
  }
  [[nodiscard]] const V* get(const K& key) const {
    const std::size_t at = position(key);
    return at == _entries.size() ? nullptr : &_entries[at].second;
  }

  friend bool operator==(const OrderedMap& a, const OrderedMap& b) { return a._entries == b._entries; }

 private:
  static constexpr std::size_t kIndexFrom = 32;

  std::size_t position(const K& key) const {
    if (_entries.size() < kIndexFrom) {
      const auto it =
          std::find_if(_entries.begin(), _entries.end(), [&](const value_type& e) { return e.first == key; });
      return static_cast<std::size_t>(it - _entries.begin());
    }
    if (!_index) {
      _index = std::make_unique<std::unordered_map<K, std::size_t>>();
      _index->reserve(_entries.size() * 2);
      for (std::size_t i = 0; i < _entries.size(); ++i) _index->emplace(_entries[i].first, i);
    }
    const auto it = _index->find(key);
    return it == _index->end() ? _entries.size() : it->second;
  }

  V& append(const K& key, V value) {
    _entries.emplace_back(key, std::move(value));
    if (_index) _index->emplace(key, _entries.size() - 1);
    return _entries.back().second;
  }

  std::vector<value_type> _entries;
  mutable std::unique_ptr<std::unordered_map<K, std::size_t>> _index;
};

}  // namespace quill::sim
