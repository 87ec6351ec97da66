/*
 * Turns class ids, gear groups, enhancement levels and stored shards into gold amounts and lists
 * of grants. Nothing here touches a bag or an actor, so the caller has to hand out what is
 * returned. Gold comes from the fixed tables or the item balance data, and jewels from the
 * injected random source. salvageGemRefunds joins the grants for gear, while SalvageInvestment::of
 * adds up an ItemInvestment, which refund can halve and grants can list.
 */
#include "sim/forge/salvage_rules.h"

#include <algorithm>
#include <cmath>

#include "imports/item_balance.h"
#include "sim/core/numbers.h"
#include "sim/forge/elemental_shard_catalog.h"
#include "sim/forge/forge_crafting.h"
#include "sim/items/item_class_lookups.h"

namespace quill::sim {
namespace {

// Entry group - 1 holds the gold for groups 1 to 10. salvageGoldForGroup doubles the last entry
// for groups above that, so a longer table needs its limits of 10 and 11 changed too.
constexpr std::int64_t kGroupGold[] = {100, 200, 600, 2500, 5000, 10000, 15000, 30000, 60000, 120000};

struct FixedValue {
  std::int64_t classId;
  std::int64_t gold;
};
// These values win over the balance table. isMonsterCollectible accepts the listed ids, so the
// payout is five times the figure here: 9655 gives 1500 * 5 = 7500.
constexpr FixedValue kOfferAltarValues[] = {{9636, 30000}, {9637, 50000}, {9646, 40000}, {9647, 40000},
                                            {9648, 50000}, {9651, 40000}, {9652, 40000}, {9653, 50000},
                                            {9654, 50000}, {9655, 1500},  {9656, 50000}};

std::optional<std::int64_t> fixedOfferValue(std::int64_t id) {
  for (const FixedValue& v : kOfferAltarValues) {
    if (v.classId == id) return v.gold;
  }
  return std::nullopt;
}

}  // namespace

// Rings and necklaces pass only as uniques. A kind not named here is refused, so a new gear kind
// has to be added before it can be salvaged.
bool salvageGearKindAccepted(ItemKind kind, bool unique) noexcept {
  switch (kind) {
    case ItemKind::weapon:
    case ItemKind::armor:
    case ItemKind::helmet:
    case ItemKind::trousers:
    case ItemKind::boots:
      return true;
    case ItemKind::ring:
    case ItemKind::necklace:
      return unique;
    default:
      return false;
  }
}

std::int64_t salvageGoldForGroup(std::int64_t group, bool unique) noexcept {
  if (group < 1) return 0;
  std::int64_t gold = kGroupGold[std::min<std::int64_t>(group, 10) - 1];
  // Group 12 gives 120000 * 2 * 2 = 480000, or 9600000 for a unique. The loop ends once the gold
  // reaches the maximum, so a huge group does not keep it running.
  for (std::int64_t g = 11; g <= group && gold < INT64_MAX; ++g) gold = saturatingMul(gold, 2);
  return unique ? saturatingMul(gold, 20) : gold;
}

SalvageGrant _randomRegularJewel(const SalvageRandom& nextInt) {
  return {nextInt(2) == 0 ? kBlessedGem : kSoulGem, 1};
}

std::vector<SalvageGrant> outputsForGroup(std::int64_t group, const SalvageRandom& nextInt) {
  std::vector<SalvageGrant> out;
  // A group is worth 30 hundredths of a jewel: group 4 makes 120, so one sure jewel and a 20 in
  // 100 chance of a second. Group 10 makes 300, which is three jewels and no chance draw.
  // Reordering the draws would change the outcome for the same random sequence.
  const std::int64_t units = group > 0 ? saturatingMul(group, 30) : 0;
  if (units < 1) return out;
  for (std::int64_t i = 0; i < units / 100; ++i) out.push_back(_randomRegularJewel(nextInt));
  if (const std::int64_t rest = units % 100; rest > 0 && nextInt(100) < rest)
    out.push_back(_randomRegularJewel(nextInt));
  return out;
}

std::vector<SalvageGrant> salvageSoulShardGrants(std::int64_t group, bool unique) {
  if (!unique) return {};
  // One grant carries the whole count, and a unique of group 0 or below still gives one shard.
  return {{kSoulShard, std::max<std::int64_t>(group, 1)}};
}

SalvageEnhanceGemExpectation expectedEnhanceGemsToLevel(std::int64_t enhanceLevel) noexcept {
  // Levels outside 0 to 7 are held to that range. Level 7 expects 5 + 1 / 0.65, about 6.54, of the
  // first jewel and about 1.54 of the second.
  const std::int64_t level = std::clamp<std::int64_t>(enhanceLevel, 0, 7);
  if (level == 0) return {0, 0};
  if (level <= 6) return {static_cast<double>(level), 0};
  return {5 + 1 / 0.65, 1 / 0.65};
}

SalvageGemRefundExpectation salvageGemRefundExpectation(std::int64_t enhanceLevel) noexcept {
  const SalvageEnhanceGemExpectation e = expectedEnhanceGemsToLevel(enhanceLevel);
  return {e.jewelsA * 0.5, e.jewelsB * 0.5};
}

std::vector<SalvageGrant> _flooredGrants(std::int64_t classId, double amount) {
  const std::int64_t n = saturatingInt(std::floor(amount));
  // Gives n separate grants of one unit, not one grant of n. An amount of 2.5 gives two, and
  // anything below 1 gives none.
  return n < 1 ? std::vector<SalvageGrant>{} : std::vector<SalvageGrant>(static_cast<std::size_t>(n), {classId, 1});
}

std::vector<SalvageGrant> salvageGemRefunds(std::int64_t enhanceLevel, std::int64_t group, const SalvageRandom& nextInt,
                                            bool unique) {
  // Level 7 halves to about 3.27 and 0.77, which floor to three blessed gems and no soul gem. Only
  // outputsForGroup draws at random here.
  const SalvageGemRefundExpectation refund = salvageGemRefundExpectation(enhanceLevel);
  std::vector<SalvageGrant> out = _flooredGrants(kBlessedGem, refund.jewelsA);
  for (const SalvageGrant& g : _flooredGrants(kSoulGem, refund.jewelsB)) out.push_back(g);
  for (const SalvageGrant& g : outputsForGroup(group, nextInt)) out.push_back(g);
  for (const SalvageGrant& g : salvageSoulShardGrants(group, unique)) out.push_back(g);
  return out;
}

std::vector<SalvageGrant> salvageJewelPotionGrants(std::int64_t jewelClassId, std::int64_t count) {
  if (count <= 0 || !isSalvageableJewel(jewelClassId)) return {};
  // The whole count becomes a single grant: three blessed gems give 15 mana potions, three soul
  // gems 15 health potions.
  return {{jewelClassId == kBlessedGem ? kGreaterManaPotion : kGreaterHealthPotion, saturatingMul(count, 5)}};
}

std::int64_t salvageGoldForRegularShard(std::int64_t classId) noexcept {
  static constexpr std::int64_t kGold[] = {30000, 100000, 300000};
  const std::int64_t tier = ElementalShardCatalog::tierIndexForRegularId(classId);
  return tier < 0 ? 0 : kGold[tier];
}

std::vector<SalvageGrant> salvageRegularShardJewels(const SalvageRandom& nextInt, std::int64_t classId) {
  const std::int64_t tier = ElementalShardCatalog::tierIndexForRegularId(classId);
  std::vector<SalvageGrant> out;
  // Gives one jewel more than the tier index, so tier 2 gives three. A negative tier, meaning no
  // regular shard, gives none.
  for (std::int64_t i = 0; i <= tier; ++i) out.push_back(_randomRegularJewel(nextInt));
  return out;
}

bool isMonsterCollectible(std::int64_t id) noexcept {
  return fixedOfferValue(id).has_value() || (id >= 9780 && id <= 9829) || (id >= 11300 && id <= 11321);
}

std::int64_t salvageGoldForOfferAltairItem(std::optional<std::int64_t> classId) {
  if (!classId) return 0;
  std::int64_t base = 0;
  // The fixed table is asked first, then the balance row, where negative gold counts as 0. A class
  // found in neither is worth 0.
  if (const auto fixed = fixedOfferValue(*classId)) {
    base = *fixed;
  } else if (const ItemBalanceEntry* e = ItemBalanceData::entryFor(*classId)) {
    base = std::max<std::int64_t>(0, e->salvageGold);
  }
  return isMonsterCollectible(*classId) ? saturatingMul(base, 5) : base;
}

bool isOfferAltairSalvageItem(std::int64_t id) {
  return salvageGoldForOfferAltairItem(id) > 0;
}

void ItemInvestment::addMaterial(std::int64_t classId, std::int64_t units) {
  if (units < 1) return;
  // Merging by class id lets refund halve the total of a material: 1 + 1 units return 1, while two
  // entries of 1 would return nothing.
  for (auto& [id, n] : materials) {
    if (id == classId) {
      n = saturatingAdd(n, units);
      return;
    }
  }
  materials.emplace_back(classId, units);
}

ItemInvestment ItemInvestment::refund() const {
  ItemInvestment r;
  r.gold = gold / 2;
  for (const auto& [id, n] : materials) {
    if (n / 2 >= 1) r.materials.emplace_back(id, n / 2);
  }
  return r;
}

std::vector<SalvageGrant> ItemInvestment::grants() const {
  std::vector<SalvageGrant> out;
  for (const auto& [id, n] : materials) {
    if (n > 0) out.push_back({id, n});
  }
  std::sort(out.begin(), out.end(), [](const SalvageGrant& a, const SalvageGrant& b) { return a.classId < b.classId; });
  return out;
}

ItemInvestment SalvageInvestment::of(const std::vector<std::int64_t>& shards,
                                     const std::optional<std::string>& attackElement,
                                     const std::optional<CraftedItemData>& craft, std::int64_t enhanceLevel,
                                     std::int64_t itemClassId) {
  const ItemBalanceEntry* e = ItemBalanceData::entryFor(itemClassId);
  ItemInvestment inv;
  if (e == nullptr) return inv;
  // What forging it and infusing its rites cost, by today's cost rules.
  if (const ForgeCraftClass* c = craft ? ForgeCrafting::craftClassOf(itemClassId) : nullptr) {
    const std::int64_t group = GearTiers::groupOf(itemClassId);
    auto add = [&](const ForgeCost& cost) {
      inv.gold = saturatingAdd(inv.gold, cost.gold());
      for (const auto& [id, units] : cost.items()) {
        if (units >= 1) inv.addMaterial(id, units);
      }
    };
    // The attack element is passed on for a wand only; other classes are priced without it.
    add(ForgeCrafting::baseCraftCost(*c, group, c->key == "wand" ? attackElement : std::nullopt, itemClassId));
    for (std::int64_t i = 1; i <= static_cast<std::int64_t>(craft->passives.size()); ++i) {
      add(ForgeCosts::infusionCost(*c, group, i));
    }
  }
  const std::int64_t b = std::max<std::int64_t>(e->group, 1);
  // Each pass prices the step from level i to i + 1, from 9 up to at most 20. For group 2 at level
  // 11, c is 18 and then 20: a plain item counts 19 of each gem, a unique 38 of each and 4 soul
  // shards. With an odd c the blessed gem gets the extra unit.
  for (std::int64_t i = 9; i < enhanceLevel && i < 20; ++i) {
    const std::int64_t c = b * i;
    if (e->unique) {
      inv.addMaterial(kBlessedGem, c);
      inv.addMaterial(kSoulGem, c);
      inv.addMaterial(kSoulShard, b);
    } else {
      inv.addMaterial(kBlessedGem, c - c / 2);
      inv.addMaterial(kSoulGem, c / 2);
    }
  }
  if (e->unique) {
    // Entry i costs b * i soul shards, so three entries at group 2 count 2 + 4 + 6 = 12. Entries
    // that are not regular shards count here too, unlike in the loop below.
    for (std::int64_t i = 1; i <= static_cast<std::int64_t>(shards.size()); ++i) inv.addMaterial(kSoulShard, b * i);
  }
  for (const std::int64_t shard : shards) {
    if (!ElementalShardCatalog::isSalvageableShardId(shard)) continue;
    inv.gold = saturatingAdd(inv.gold, ElementalShardCatalog::applyGoldCostForGroupAndShardTier(
                                           e->group, ElementalShardCatalog::tierIndexForRegularId(shard)));
    inv.addMaterial(shard, 1);
  }
  return inv;
}

}  // namespace quill::sim
