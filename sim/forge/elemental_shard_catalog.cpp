#include "sim/forge/elemental_shard_catalog.h"

#include "sim/core/numbers.h"

namespace quill::sim {

std::optional<std::int64_t> ElementalShardCatalog::socketCostCapForGroup(std::int64_t group) noexcept {
  switch (group) {
    case 5:
      return 150'000;
    case 6:
      return 250'000;
    case 7:
      return 400'000;
    case 8:
      return 600'000;
    case 9:
      return 1'000'000;
    default:
      break;
  }
  if (group < 10) return std::nullopt;
  std::int64_t cap = 1'000'000;
  for (std::int64_t g = 10; g <= group && cap < INT64_MAX / 3; ++g) cap = cap * 3 / 2;
  return cap;
}

std::int64_t ElementalShardCatalog::applyGoldCostForGroupAndShardTier(std::int64_t group, std::int64_t tier) noexcept {
  const std::int64_t g = group < 0 ? 0 : group;
  const std::int64_t t = (tier == 1 || tier == 2) ? tier : 0;
  static constexpr std::int64_t kCapFactor[] = {1, 3, 8};
  static constexpr std::int64_t kBase[] = {10, 15, 20};
  const auto cap = socketCostCapForGroup(g);
  const std::optional<std::int64_t> tierCap =
      cap ? std::optional<std::int64_t>(saturatingMul(*cap, kCapFactor[t])) : std::nullopt;
  if (tierCap && g > 9) return *tierCap;
  std::int64_t price = 1;
  for (std::int64_t i = 0; i < g; ++i) price = saturatingMul(price, kBase[t]);
  price = saturatingAdd(price, 10);
  if (tierCap && price >= *tierCap) return *tierCap;
  return price;
}

}  // namespace quill::sim
