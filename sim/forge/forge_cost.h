#pragma once
// What a forge action costs: gold, Soul Shards and materials by item class,
// the materials in the order the cost names them.
#include <cstdint>
#include <utility>

#include "sim/core/ordered_map.h"

namespace quill::sim {

class ForgeCost {
 public:
  static constexpr std::int64_t kSoulShardItemClassId = 8536;

  ForgeCost() = default;
  ForgeCost(std::int64_t gold, std::int64_t soulShards, OrderedMap<std::int64_t, std::int64_t> materials)
      : _gold(gold), _soulShards(soulShards), _materials(std::move(materials)) {}

  [[nodiscard]] std::int64_t gold() const noexcept { return _gold; }
  [[nodiscard]] std::int64_t soulShards() const noexcept { return _soulShards; }
  [[nodiscard]] const OrderedMap<std::int64_t, std::int64_t>& materials() const noexcept { return _materials; }
  // What is paid: the materials, then the Soul Shards when there are any.
  [[nodiscard]] OrderedMap<std::int64_t, std::int64_t> items() const;
  // The same gold; Soul Shards and every material count times the factor
  // (saturating).
  [[nodiscard]] ForgeCost withMaterialsTimes(std::int64_t factor) const;
  [[nodiscard]] static ForgeCost zero() { return {}; }

  bool operator==(const ForgeCost&) const = default;

 private:
  std::int64_t _gold = 0;
  std::int64_t _soulShards = 0;
  OrderedMap<std::int64_t, std::int64_t> _materials;
};

}  // namespace quill::sim
