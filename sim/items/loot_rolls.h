#pragma once
// The loot rolls of a kill: the gold a monster drops, split into coin piles,
// and the item drops of its loot table with the two universal jewels.
#include <cstdint>
#include <optional>
#include <vector>

#include "imports/creature_balance.h"
#include "sim/items/currency.h"

namespace quill::sim {

class Random;

struct LootDrop {
  std::int64_t itemClassId = 0;
  std::int64_t count = 1;
  std::int64_t materialTier = 0;
  bool operator==(const LootDrop&) const = default;
};

// At most 100 coins of one metal.
struct CurrencyDrop {
  CurrencyMetal metal = CurrencyMetal::gold;
  std::int64_t coins = 0;
  bool operator==(const CurrencyDrop&) const = default;
};

// The loot table row the rolls read; the creature catalog's rows are it.
using LootTableRow = CreatureBalanceLootEntry;

inline constexpr std::int64_t kUniversalJewelA = 8504;
inline constexpr std::int64_t kUniversalJewelB = 8505;
inline constexpr double kUniversalJewelChance = 0.01;
inline constexpr std::int64_t kMaxCoinsPerDrop = 100;

// The gold of one kill before the group and the rates.
[[nodiscard]] std::int64_t rollGoldAmount(std::int64_t experience, std::int64_t maxHp, Random& random);
// 1 for no group or a group of 1 or less; 1 + (min(group, 11) - 1) x 0.65 above.
[[nodiscard]] double goldGroupMultiplier(std::optional<std::int64_t> group) noexcept;
// Crystal drops while above 9,999, then platinum while above 99, then gold,
// each drop at most 100 coins.
[[nodiscard]] std::vector<CurrencyDrop> decomposeGoldValue(std::int64_t gold);
// Nothing two times in three; else the rolled gold, scaled and split.
[[nodiscard]] std::vector<CurrencyDrop> rollGoldPileAmounts(std::int64_t dropMultiplier, std::int64_t experience,
                                                            std::int64_t maxHp, std::optional<std::int64_t> group,
                                                            Random& random, std::int64_t dropRateBonusPercent = 0);

// The class ids of a group whose unique flag is the one asked for; none below group 1.
using GroupPool = std::vector<std::int64_t> (*)(std::int64_t group, bool unique);
[[nodiscard]] std::vector<std::int64_t> itemIdsInGroupPool(std::int64_t group, bool unique);
// min(1, the chance x the multiplier, raised by the percent); 0 for a chance of 0 or less.
[[nodiscard]] double scaledDropChance(double chance, std::int64_t dropMultiplier, std::int64_t dropRateBonusPercent);

[[nodiscard]] std::vector<LootDrop> rollMonsterItemDrops(const std::vector<LootTableRow>& rows, Random& random,
                                                         std::int64_t dropMultiplier,
                                                         GroupPool pool = &itemIdsInGroupPool,
                                                         std::int64_t dropRateBonusPercent = 0);

struct PartitionedLootDrops {
  std::vector<LootDrop> items;
  std::vector<CurrencyDrop> currency;
};
// Coin items become currency drops of at most 100 coins; other drops keep their order.
[[nodiscard]] PartitionedLootDrops partitionCurrencyLootDrops(const std::vector<LootDrop>& drops);

}  // namespace quill::sim
