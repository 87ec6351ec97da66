/*
 * Turns an item class, or a whole row of gear, into the gold a merchant gives for it. The first
 * matching rule sets the unit price, so jewels, shards and minerals never reach the catalog
 * lookup. Gear is priced by its group and its investment, and any other kind falls back to the
 * unit price.
 */
#include "sim/forge/item_sell_value.h"

#include "imports/item_balance.h"
#include "sim/core/numbers.h"
#include "sim/forge/elemental_shard_catalog.h"
#include "sim/forge/salvage_rules.h"
#include "sim/items/item_class_lookups.h"

namespace quill::sim {

std::int64_t ItemSellValue::unit(std::int64_t itemClassId) {
  if (isSalvageableJewel(itemClassId)) return 500;
  // Integer division drops the remainder: salvage gold of 95 gives 9, and anything below 10 gives
  // 0.
  if (ElementalShardCatalog::isSalvageableShardId(itemClassId)) return salvageGoldForRegularShard(itemClassId) / 10;
  if (GearTiers::isMineral(itemClassId)) {
    const std::int64_t g = std::max(GearTiers::groupOfMineral(GearMineralSet::weapon, itemClassId),
                                    GearTiers::groupOfMineral(GearMineralSet::armor, itemClassId));
    return 50 * g;
  }
  const ItemBalanceEntry* e = ItemBalanceData::entryFor(itemClassId);
  if (e == nullptr) return 0;
  return std::max<std::int64_t>(0, e->salvageGold);
}

std::int64_t ItemSellValue::item(std::int64_t itemClassId, std::optional<std::int64_t> group, std::int64_t enhanceLevel,
                                 const std::vector<std::int64_t>& shards, const std::optional<CraftedItemData>& craft,
                                 const std::optional<std::string>& attackElement) {
  const ItemBalanceEntry* e = ItemBalanceData::entryFor(itemClassId);
  if (e == nullptr) return 0;
  if (!salvageGearKindAccepted(e->kind, e->unique)) return unit(itemClassId);
  // A group passed by the caller wins over the catalog's group.
  const std::int64_t base = salvageGoldForGroup(group.value_or(e->group), e->unique);
  const ItemInvestment refund = SalvageInvestment::of(shards, attackElement, craft, enhanceLevel, itemClassId).refund();
  return saturatingAdd(base, refund.gold);
}

}  // namespace quill::sim
