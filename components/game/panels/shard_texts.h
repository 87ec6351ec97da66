#pragma once
// The words the item card gives the elemental shards: what a shard bound
// into a weapon or a piece of armour blesses it with, what a shard item
// would grant, and the open socket waiting for one. The numbers are read
// from the shard effects combat applies, so the card never promises what a
// fight does not give.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imports/item_kind.h"
#include "sim/forge/elemental_shard_catalog.h"

namespace quill::client {

struct ShardPassiveDisplay {
  std::string heading;
  std::string title;
  std::string body;
  bool operator==(const ShardPassiveDisplay&) const = default;
};

class ShardPassiveCopy {
 public:
  // One line per socket of a weapon or armour piece, in socket order; a
  // shard item's own two blessings; nothing for any other item.
  [[nodiscard]] static std::vector<ShardPassiveDisplay> linesFor(const std::vector<std::int64_t>& shards,
                                                                 std::int64_t itemClassId,
                                                                 std::optional<sim::ItemKind> kind);
  [[nodiscard]] static std::optional<ShardPassiveDisplay> weaponBlessing(std::int64_t shardClassId, bool awakened);
  [[nodiscard]] static std::optional<ShardPassiveDisplay> armorBlessing(std::int64_t shardClassId, bool awakened);
  // A whole percent without decimals, any other with one.
  [[nodiscard]] static std::string _pct(double percent);
  [[nodiscard]] static std::string _title(const std::string& name, std::int64_t tierIndex);
};

class ShardForgeUi {
 public:
  // As linesFor, with the kind read from the item catalog.
  [[nodiscard]] static std::vector<ShardPassiveDisplay> passiveLinesFor(const std::vector<std::int64_t>& shards,
                                                                        std::int64_t itemClassId);
  // "+7% life steal" and so on: what binding the shard gives a weapon;
  // "Unavailable" for anything but a regular shard.
  [[nodiscard]] static std::string effectPreviewForShardId(std::int64_t shardClassId);
  // The forge asks another price than the player saw: nothing was spent.
  [[nodiscard]] static std::string priceChangedMessage(std::int64_t goldNow);
  // The needed gold first, then what the player holds.
  [[nodiscard]] static std::string insufficientGoldMessage(std::int64_t have, std::int64_t need);
  [[nodiscard]] static bool isRegularShard(std::int64_t itemClassId) {
    return itemClassId >= 9600 && itemClassId <= 9617;
  }
  [[nodiscard]] static bool isClusterShard(std::int64_t itemClassId) {
    return sim::ElementalShardCatalog::isClusterShardId(itemClassId);
  }
};

}  // namespace quill::client
