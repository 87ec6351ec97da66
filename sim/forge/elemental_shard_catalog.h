#pragma once
// The regular elemental crystal shards 9600..9617 (id = 9600 + 3 x element +
// tier) and the gold price of binding one into an item's socket.
#include <algorithm>
#include <cstdint>
#include <optional>

namespace quill::sim {

struct ElementalShardCatalog {
  static constexpr std::int64_t kEmptySocket = 9599;

  [[nodiscard]] static constexpr bool isSalvageableShardId(std::int64_t id) noexcept {
    return id >= 9600 && id <= 9617;
  }
  [[nodiscard]] static constexpr bool isEmptySocket(std::int64_t id) noexcept { return id == kEmptySocket; }
  // (id - 9600) mod 3 for a regular shard, else -1.
  [[nodiscard]] static constexpr std::int64_t tierIndexForRegularId(std::int64_t id) noexcept {
    return isSalvageableShardId(id) ? (id - 9600) % 3 : -1;
  }
  // The speed factor of an ice shard's slow: 30 % gives 0.7; nothing slows
  // at 0 % or below.
  [[nodiscard]] static constexpr double iceSlowFactorForPercent(double percent) noexcept {
    return percent > 0 ? std::clamp(1.0 - percent / 100.0, 0.0, 1.0) : 1.0;
  }
  // 5 -> 150000 ... 9 -> 1000000; none below 5; from 10 on x 3 / 2 a group.
  [[nodiscard]] static std::optional<std::int64_t> socketCostCapForGroup(std::int64_t group) noexcept;
  [[nodiscard]] static std::int64_t applyGoldCostForGroupAndShardTier(std::int64_t group, std::int64_t tier) noexcept;
};

}  // namespace quill::sim
