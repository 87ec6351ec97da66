/*
 * Maps regular shard ids to element and tier and back, edits socket lists, and prices the binding
 * of a shard. Socket lists are plain id vectors in which kEmptySocket marks an open place, and the
 * edits return new vectors. Prices grow as a power of the gear group until a cap takes over, with
 * saturating or bounded arithmetic against overflow.
 */
#include "sim/forge/elemental_shard_catalog.h"

#include <algorithm>

#include "sim/core/numbers.h"

namespace quill::sim {

namespace {
// The position is the element part of the id, so reordering this list changes what existing ids
// mean.
constexpr DamageElement kShardElements[] = {DamageElement::blood,     DamageElement::fire,  DamageElement::ice,
                                            DamageElement::lightning, DamageElement::earth, DamageElement::death};
}  // namespace

std::optional<DamageElement> ElementalShardCatalog::elementForRegularId(std::int64_t id) noexcept {
  if (!isSalvageableShardId(id)) return std::nullopt;
  // Id 9607 gives 7 / 3 = 2, ice; the range check above keeps the index within 0..5.
  return kShardElements[(id - 9600) / 3];
}

std::optional<std::int64_t> ElementalShardCatalog::regularIdFor(DamageElement element, std::int64_t tier) noexcept {
  if (tier < 0 || tier > 2) return std::nullopt;
  for (std::int64_t i = 0; i < 6; ++i) {
    if (kShardElements[i] == element) return 9600 + 3 * i + tier;
  }
  return std::nullopt;
}

bool ElementalShardCatalog::targetKindAcceptsShards(ItemKind kind) noexcept {
  return kind == ItemKind::weapon || kind == ItemKind::armor || kind == ItemKind::helmet ||
         kind == ItemKind::trousers || kind == ItemKind::boots;
}

std::vector<std::int64_t> ElementalShardCatalog::withShardSocketed(const std::vector<std::int64_t>& shards,
                                                                   std::int64_t shardId) {
  std::vector<std::int64_t> out = shards;
  const auto open = std::find(out.begin(), out.end(), kEmptySocket);
  if (open != out.end()) {
    *open = shardId;
  } else {
    out.push_back(shardId);
  }
  return out;
}

std::vector<std::int64_t> ElementalShardCatalog::filledShards(const std::vector<std::int64_t>& shards) {
  std::vector<std::int64_t> out;
  for (const std::int64_t id : shards) {
    if (id != kEmptySocket) out.push_back(id);
  }
  return out;
}

std::int64_t ElementalShardCatalog::emptySocketCount(const std::vector<std::int64_t>& shards) noexcept {
  return std::count(shards.begin(), shards.end(), kEmptySocket);
}

std::int64_t ElementalShardCatalog::applyGoldCostForRegularShard(std::int64_t shardId, std::int64_t group) noexcept {
  const std::int64_t tier = tierIndexForRegularId(shardId);
  // Tier -1 has to be caught here, because the price function treats an unknown tier as 0 and
  // would charge for it.
  return tier < 0 ? 0 : applyGoldCostForGroupAndShardTier(group, tier);
}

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
  // Group 10 gives 1500000 and group 11 gives 2250000. Stopping once cap reaches INT64_MAX / 3
  // keeps cap * 3 from overflowing and bounds the loop for huge groups.
  for (std::int64_t g = 10; g <= group && cap < INT64_MAX / 3; ++g) cap = cap * 3 / 2;
  return cap;
}

std::int64_t ElementalShardCatalog::applyGoldCostForGroupAndShardTier(std::int64_t group, std::int64_t tier) noexcept {
  const std::int64_t g = group < 0 ? 0 : group;
  const std::int64_t t = (tier == 1 || tier == 2) ? tier : 0;
  static constexpr std::int64_t kCapFactor[] = {1, 3, 8};
  static constexpr std::int64_t kBase[] = {10, 15, 20};
  const std::optional<std::int64_t> cap = socketCostCapForGroup(g);
  const bool capped = cap.has_value();
  const std::int64_t tierCap = capped ? saturatingMul(*cap, kCapFactor[t]) : 0;
  // Above group 9 the cap is itself the price, so the power loop runs at most nine times.
  if (capped && g > 9) return tierCap;
  std::int64_t price = 1;
  for (std::int64_t i = 0; i < g; ++i) price = saturatingMul(price, kBase[t]);
  price = saturatingAdd(price, 10);
  // Tier 0 at group 5 costs 100000 + 10, under its cap of 150000; at group 6 the 1000010 is cut to
  // 250000.
  if (capped && price >= tierCap) return tierCap;
  return price;
}

}  // namespace quill::sim
