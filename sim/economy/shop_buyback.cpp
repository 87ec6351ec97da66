/*
 * Works out what the shops pay by taking the highest of several values and then limiting it by the
 * shops' own asking price. The unit and whole-row methods share the same helpers, but the row
 * method also counts enhancement and lifts the limit for improved gear. No state is kept between
 * calls; everything is computed from the shop catalog and the item values.
 */
#include "sim/economy/shop_buyback.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "imports/shop_catalog.h"
#include "sim/core/numbers.h"
#include "sim/forge/item_sell_value.h"

namespace quill::sim {
namespace {

constexpr std::int64_t kShopBuybackBlessedGem = 8504;
constexpr std::int64_t kShopBuybackSoulGem = 8505;
constexpr std::int64_t kGemPrice = 500;

bool isGem(std::int64_t itemClassId) {
  return itemClassId == kShopBuybackBlessedGem || itemClassId == kShopBuybackSoulGem;
}

std::int64_t quarterOfShopPrice(std::int64_t itemClassId) {
  const std::optional<double> cheapest = ShopBuyback::cheapestGoldUnitPrice(itemClassId);
  if (!cheapest || *cheapest <= 0) return 0;
  // Rounds to the nearest whole number but pays at least 1: an asking price of 10 gives 2.5 and so
  // 3, and a price of 1 gives 1.
  return std::max<std::int64_t>(1, saturatingInt(std::round(*cheapest / 4.0)));
}

std::int64_t capToShopPrice(std::int64_t itemClassId, std::int64_t price) {
  const std::optional<double> cheapest = ShopBuyback::cheapestGoldUnitPrice(itemClassId);
  if (!cheapest) return price;
  // An asking price of 5 caps at 2, and one of 1.5 caps at 1. An item given away counts as price
  // 0, so its cap is 0 as well.
  const std::int64_t cap =
      *cheapest >= 2 ? saturatingInt(std::floor(*cheapest / 2.0)) : saturatingInt(std::floor(*cheapest));
  return std::min(price, cap);
}

std::int64_t groupZeroPrice() {
  return ShopBuyback::groupBuyPrice(0).value_or(0);
}

}  // namespace

std::optional<std::int64_t> ShopBuyback::groupBuyPrice(std::int64_t group) {
  std::optional<std::int64_t> price;
  for (const auto& [vendorId, vendor] : ShopBalanceData::vendors()) {
    if (const std::int64_t* p = vendor.buyPriceByGroup.get(group)) price = *p;
  }
  return price;
}

std::optional<double> ShopBuyback::cheapestGoldUnitPrice(std::int64_t itemClassId) {
  std::optional<double> best;
  for (const auto& [vendorId, vendor] : ShopBalanceData::vendors()) {
    const ShopOffer* offer = vendor.offers.get(itemClassId);
    if (offer == nullptr) continue;
    // Tested before the currency, so a free offer in coins counts too. The cap then keeps plain
    // free goods from being turned into gold.
    if (offer->price < 1) return 0.0;
    if (offer->currency != ShopCurrency::gold) continue;
    // An offer of 10 items for 25 gold costs 2.5 each. A count below 1 is read as 1, which avoids
    // a division by zero.
    const double unit =
        static_cast<double>(offer->price) / static_cast<double>(std::max<std::int64_t>(1, offer->count));
    if (!best || unit < *best) best = unit;
  }
  return best;
}

std::int64_t ShopBuyback::enhanceBonus(std::int64_t enhanceLevel) {
  if (enhanceLevel <= 0) return 0;
  if (enhanceLevel <= 9) return 500 * enhanceLevel;
  std::int64_t bonus = 4'500;
  // +9 gives 4,500, +10 gives 9,000 and +11 gives 18,000. The loop also ends once the bonus
  // saturates, so a huge level does not keep it running.
  for (std::int64_t level = 10; level <= enhanceLevel && bonus < std::numeric_limits<std::int64_t>::max(); ++level) {
    bonus = saturatingMul(bonus, 2);
  }
  return bonus;
}

std::int64_t ShopBuyback::buybackUnitPrice(std::int64_t itemClassId, std::int64_t group) {
  if (isGem(itemClassId)) return kGemPrice;
  std::int64_t value = ItemSellValue::unit(itemClassId);
  if (group >= 1) {
    if (const std::optional<std::int64_t> p = groupBuyPrice(group)) value = std::max(value, *p);
  }
  // The value is raised first and capped last. With a group price of 80 and an asking price of
  // 100, the quarter of 25 changes nothing and the cap brings 80 down to 50.
  value = std::max(value, quarterOfShopPrice(itemClassId));
  if (value <= 0) value = groupZeroPrice();
  return capToShopPrice(itemClassId, value);
}

std::int64_t ShopBuyback::buybackPrice(std::int64_t itemClassId, std::int64_t group, std::int64_t enhanceLevel,
                                       const std::vector<std::int64_t>& appliedShardClassIds,
                                       const std::optional<CraftedItemData>& craft,
                                       const std::optional<std::string>& attackElement) {
  if (isGem(itemClassId)) return kGemPrice;
  std::int64_t value =
      ItemSellValue::item(itemClassId, group, enhanceLevel, appliedShardClassIds, craft, attackElement);
  if (group >= 1) {
    // The enhancement bonus is added only on top of a positive group price: 200 at +10 gives
    // 9,200.
    if (const std::optional<std::int64_t> p = groupBuyPrice(group); p && *p > 0) {
      value = std::max(value, saturatingAdd(*p, enhanceBonus(enhanceLevel)));
    }
  }
  value = std::max(value, quarterOfShopPrice(itemClassId));
  if (value <= 0) value = groupZeroPrice();
  // Enhanced, socketed and crafted items keep their full worth.
  if (enhanceLevel < 1 && appliedShardClassIds.empty() && !craft) value = capToShopPrice(itemClassId, value);
  return value;
}

}  // namespace quill::sim
