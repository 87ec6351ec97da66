#pragma once
// One value kept together with the inputs it was computed from.
#include <optional>
#include <tuple>
#include <utility>

namespace quill::engine {

template <class V, class... Keys>
class ValueCache {
 public:
  // False when nothing is cached or any stored input differs from the given one.
  [[nodiscard]] bool isCacheValid(const Keys&... keys) const {
    return _value.has_value() && _keys == std::tuple<Keys...>(keys...);
  }
  // Stores copies of the inputs with the value and returns the value.
  const V& updateCache(V value, const Keys&... keys) {
    _value = std::move(value);
    _keys = std::tuple<Keys...>(keys...);
    return *_value;
  }
  [[nodiscard]] const std::optional<V>& value() const { return _value; }

 private:
  std::optional<V> _value;
  std::tuple<Keys...> _keys;
};

}  // namespace quill::engine
