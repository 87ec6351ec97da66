#pragma once
// The regular elemental crystal shards 9600..9617 (id = 9600 + 3 x element +
// tier) and the gold price of binding one into an item's socket.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "imports/damage_element.h"
#include "imports/item_kind.h"

namespace quill::sim {

struct ElementalShardCatalog {
  static constexpr std::int64_t kEmptySocket = 9599;
  // Crystal clusters: items of their own that the shard screens show, with
  // no element or tier, never socketed or salvaged as shards.
  static constexpr std::int64_t kFirstClusterShard = 9618;
  static constexpr std::int64_t kLastClusterShard = 9635;

  [[nodiscard]] static constexpr bool isClusterShardId(std::int64_t id) noexcept {
    return id >= kFirstClusterShard && id <= kLastClusterShard;
  }

  [[nodiscard]] static constexpr bool isSalvageableShardId(std::int64_t id) noexcept {
    return id >= 9600 && id <= 9617;
  }
  [[nodiscard]] static constexpr bool isEmptySocket(std::int64_t id) noexcept { return id == kEmptySocket; }
  // Blood, fire, ice, lightning, earth, death by (id - 9600) / 3; none for
  // anything but a regular shard (the physical element has none).
  [[nodiscard]] static std::optional<DamageElement> elementForRegularId(std::int64_t id) noexcept;
  [[nodiscard]] static std::optional<std::int64_t> regularIdFor(DamageElement element, std::int64_t tier) noexcept;
  [[nodiscard]] static bool targetKindAcceptsShards(ItemKind kind) noexcept;
  // The first empty socket takes the shard, else it is appended; the given
  // list is left as it is.
  [[nodiscard]] static std::vector<std::int64_t> withShardSocketed(const std::vector<std::int64_t>& shards,
                                                                   std::int64_t shardId);
  [[nodiscard]] static std::vector<std::int64_t> filledShards(const std::vector<std::int64_t>& shards);
  [[nodiscard]] static std::int64_t emptySocketCount(const std::vector<std::int64_t>& shards) noexcept;
  // 0 for an id that is no regular shard.
  [[nodiscard]] static std::int64_t applyGoldCostForRegularShard(std::int64_t shardId, std::int64_t group) noexcept;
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
