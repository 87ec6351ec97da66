/*
 * Turns a kill's experience, health and loot table into coin piles and item drops, drawing from
 * the caller's random source. Gold runs from the rolled amount through group and rate scaling to
 * the split into metals; table rows are rolled one by one, and coin items among them can be
 * partitioned afterwards. No state is kept between calls, but adding, dropping or swapping a draw
 * shifts the ones after it.
 */
#include "sim/items/loot_rolls.h"

#include <algorithm>
#include <cmath>

#include "imports/item_balance.h"
#include "sim/core/numbers.h"
#include "sim/core/random.h"
#include "sim/items/item_class_lookups.h"
#include "sim/world/world_rates.h"

namespace quill::sim {

std::int64_t rollGoldAmount(std::int64_t experience, std::int64_t maxHp, Random& random) {
  const double x = static_cast<double>(maxHp) * 0.15 + static_cast<double>(experience) * 0.2;
  // Above 5,000 the growth slows to a square root that meets the straight line at 5,000, so 20,000
  // gives 10,000.
  std::int64_t strength = x > 5000 ? saturatingInt(std::round(std::sqrt(x / 5000.0) * 5000.0))
                                   : std::max<std::int64_t>(1, saturatingInt(std::round(x)));
  const std::int64_t third = saturatingInt(std::ceil(static_cast<double>(strength) / 3.0));
  // The spread is a third of the strength either way, at least 1. With 1,000 health and 500
  // experience the strength is 250 and d is 84, so the roll lands in 166 to 334 and, divided by
  // 24, pays 7 to 14 gold.
  const std::int64_t d = std::clamp<std::int64_t>(third, 1, std::max<std::int64_t>(strength, 1));
  strength = saturatingAdd(strength, random.nextInt(2 * d + 1) - d);
  return std::max<std::int64_t>(
      1, saturatingInt(std::round(static_cast<double>(std::max<std::int64_t>(strength, 1)) / 24.0)));
}

double goldGroupMultiplier(std::optional<std::int64_t> group) noexcept {
  if (!group || *group <= 1) return 1.0;
  return 1.0 + static_cast<double>(std::min<std::int64_t>(*group, 11) - 1) * 0.65;
}

std::vector<CurrencyDrop> decomposeGoldValue(std::int64_t gold) {
  std::vector<CurrencyDrop> out;
  while (gold > 9'999) {
    // 1,234,567 gives 100 and 23 crystal, 45 platinum and 67 gold. Whatever leaves this loop is
    // below 10,000, so each later metal fits in one drop.
    const std::int64_t coins = std::min<std::int64_t>(kMaxCoinsPerDrop, gold / 10'000);
    out.push_back({CurrencyMetal::crystal, coins});
    gold -= coins * 10'000;
  }
  while (gold > 99) {
    const std::int64_t coins = std::min<std::int64_t>(kMaxCoinsPerDrop, gold / 100);
    out.push_back({CurrencyMetal::platinum, coins});
    gold -= coins * 100;
  }
  while (gold > 0) {
    const std::int64_t coins = std::min<std::int64_t>(kMaxCoinsPerDrop, gold);
    out.push_back({CurrencyMetal::gold, coins});
    gold -= coins;
  }
  return out;
}

std::vector<CurrencyDrop> rollGoldPileAmounts(std::int64_t dropMultiplier, std::int64_t experience, std::int64_t maxHp,
                                              std::optional<std::int64_t> group, Random& random,
                                              std::int64_t dropRateBonusPercent) {
  if (random.nextDouble() >= 1.0 / 3.0) return {};
  const double grouped =
      std::round(static_cast<double>(rollGoldAmount(experience, maxHp, random)) * goldGroupMultiplier(group));
  // The group factor is rounded before the rates apply: 9 gold in group 3 is 20.7, so 21, and a
  // multiplier of 2 makes it 42 before the percent.
  const std::int64_t scaled = saturatingMul(std::max<std::int64_t>(dropMultiplier, 1), saturatingInt(grouped));
  return decomposeGoldValue(WorldRateRules::applyPercent(scaled, dropRateBonusPercent));
}

std::vector<std::int64_t> itemIdsInGroupPool(std::int64_t group, bool unique) {
  std::vector<std::int64_t> out;
  if (group < 1) return out;
  for (const std::int64_t id : ItemBalanceData::idsInGroup(group)) {
    const ItemBalanceEntry* e = ItemBalanceData::entryFor(id);
    if (id > 0 && e != nullptr && e->unique == unique) out.push_back(id);
  }
  return out;
}

double scaledDropChance(double chance, std::int64_t dropMultiplier, std::int64_t dropRateBonusPercent) {
  if (!(chance > 0)) return 0;
  const double scaled = chance * static_cast<double>(std::max<std::int64_t>(dropMultiplier, 1));
  return std::min(1.0, WorldRateRules::applyChancePercent(dropRateBonusPercent, scaled));
}

std::vector<LootDrop> rollMonsterItemDrops(const std::vector<LootTableRow>& rows, Random& random,
                                           std::int64_t dropMultiplier, GroupPool pool,
                                           std::int64_t dropRateBonusPercent) {
  std::vector<LootDrop> drops;
  for (const LootTableRow& row : rows) {
    if (!(row.chance > 0)) continue;
    if (random.nextDouble() >= scaledDropChance(row.chance, dropMultiplier, dropRateBonusPercent)) continue;
    std::int64_t count = row.minCount;
    // A fixed count uses no draw; 2 to 5 adds a draw of 0 to 3 to the 2.
    if (row.minCount < row.maxCount)
      count = saturatingAdd(row.minCount, random.nextInt(row.maxCount - row.minCount + 1));
    if (count < 1) continue;
    std::int64_t itemId = row.itemId;
    if (row.itemGroup > 0 || row.uniqueGroup > 0) {
      // A group row takes a random member in place of the row's own item id, and uniqueGroup wins
      // when both groups are set. Without a pool or members the row yields nothing.
      const std::vector<std::int64_t> members =
          pool == nullptr ? std::vector<std::int64_t>{}
                          : (row.uniqueGroup > 0 ? pool(row.uniqueGroup, true) : pool(row.itemGroup, false));
      if (members.empty()) continue;
      itemId = members[static_cast<std::size_t>(random.nextInt(static_cast<std::int64_t>(members.size())))];
    }
    if (itemId < 1) continue;
    drops.push_back({itemId, count, GearTiers::hasTiers(itemId) ? GearTiers::forgedTier(itemId) : 0});
  }
  const double jewel = scaledDropChance(kUniversalJewelChance, dropMultiplier, dropRateBonusPercent);
  // Each jewel has its own draw, made even when the table is empty, so one kill can give both.
  for (const std::int64_t id : {kUniversalJewelA, kUniversalJewelB}) {
    if (random.nextDouble() < jewel) drops.push_back({id, 1, 0});
  }
  return drops;
}

PartitionedLootDrops partitionCurrencyLootDrops(const std::vector<LootDrop>& drops) {
  PartitionedLootDrops out;
  for (const LootDrop& d : drops) {
    const auto metal = currencyMetalOf(d.itemClassId);
    if (!metal) {
      out.items.push_back(d);
      continue;
    }
    // A coin stack of 250 becomes 100, 100 and 50; a count of 0 or less adds nothing.
    for (std::int64_t left = d.count; left > 0;) {
      const std::int64_t coins = std::min(left, kMaxCoinsPerDrop);
      out.currency.push_back({*metal, coins});
      left -= coins;
    }
  }
  return out;
}

}  // namespace quill::sim
