#pragma once
// Ground loot by network key and by tile. Every key is in all three maps or
// in none, and a tile's key list disappears when it empties, so the index
// never holds more than what lies on the ground now.
#include <algorithm>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "components/game/map/map_layer.h"

namespace quill::client {

template <class V>
class GroundLootTileIndex {
 public:
  // Putting a key again moves it to its new tile and to the end of that
  // tile's order (and of `values`).
  void put(const std::string& key, std::int32_t x, std::int32_t y, V value) {
    (void)remove(key);
    _order.push_back(key);
    _byKey.emplace(key, Entry{std::move(value), GridPosition{x, y}, std::prev(_order.end())});
    _keysByTile[{x, y}].push_back(key);
  }

  std::optional<V> remove(const std::string& key) {
    const auto it = _byKey.find(key);
    if (it == _byKey.end()) return std::nullopt;
    V value = std::move(it->second.value);
    const GridPosition tile = it->second.tile;
    _order.erase(it->second.order);
    _byKey.erase(it);
    if (const auto t = _keysByTile.find({tile.x, tile.y}); t != _keysByTile.end()) {
      std::erase(t->second, key);
      if (t->second.empty()) _keysByTile.erase(t);
    }
    return value;
  }

  [[nodiscard]] const V* operator[](const std::string& key) const {
    const auto it = _byKey.find(key);
    return it == _byKey.end() ? nullptr : &it->second.value;
  }
  [[nodiscard]] std::optional<GridPosition> tileOf(const std::string& key) const {
    const auto it = _byKey.find(key);
    if (it == _byKey.end()) return std::nullopt;
    return it->second.tile;
  }

  // The values on a tile in the order they were put.
  [[nodiscard]] std::vector<V> at(std::int32_t x, std::int32_t y) const {
    std::vector<V> out;
    const auto t = _keysByTile.find({x, y});
    if (t == _keysByTile.end()) return out;
    for (const std::string& key : t->second) {
      if (const V* v = (*this)[key]) out.push_back(*v);
    }
    return out;
  }

  [[nodiscard]] std::vector<V> values() const {
    std::vector<V> out;
    out.reserve(_order.size());
    for (const std::string& key : _order) out.push_back(_byKey.at(key).value);
    return out;
  }
  [[nodiscard]] std::size_t size() const { return _byKey.size(); }

  void clear() {
    _byKey.clear();
    _keysByTile.clear();
    _order.clear();
  }

  // Tests look inside through these.
  [[nodiscard]] bool hasTile(std::int32_t x, std::int32_t y) const { return _keysByTile.contains({x, y}); }
  [[nodiscard]] std::size_t tileCount() const { return _keysByTile.size(); }

 private:
  struct Entry {
    V value;
    GridPosition tile;
    std::list<std::string>::iterator order;
  };
  std::unordered_map<std::string, Entry> _byKey;
  std::map<std::pair<std::int32_t, std::int32_t>, std::vector<std::string>> _keysByTile;
  std::list<std::string> _order;  // keys in the order they were put
};

}  // namespace quill::client
