#pragma once
// A bounded map that keeps the most recently added keys. Eviction follows the
// order in which keys were first added: reading or replacing an entry does not
// refresh it.
#include <cstddef>
#include <list>
#include <unordered_map>
#include <utility>

namespace quill::engine {

template <class K, class V, class Hash = std::hash<K>>
class MemoryCache {
 public:
  explicit MemoryCache(std::size_t capacity = 10) : _capacity(capacity) {}

  void setValue(const K& key, V value) {
    const auto it = _index.find(key);
    if (it != _index.end()) {
      it->second->second = std::move(value);
      return;
    }
    _order.emplace_back(key, std::move(value));
    _index.emplace(key, std::prev(_order.end()));
    while (_order.size() > _capacity) {
      _index.erase(_order.front().first);
      _order.pop_front();
    }
  }

  [[nodiscard]] bool containsKey(const K& key) const { return _index.contains(key); }
  // The value under `key`, or null.
  [[nodiscard]] V* getValue(const K& key) {
    const auto it = _index.find(key);
    return it == _index.end() ? nullptr : &it->second->second;
  }
  [[nodiscard]] std::size_t size() const { return _order.size(); }
  [[nodiscard]] std::size_t capacity() const { return _capacity; }

 private:
  std::size_t _capacity;
  std::list<std::pair<K, V>> _order;
  std::unordered_map<K, typename std::list<std::pair<K, V>>::iterator, Hash> _index;
};

}  // namespace quill::engine
