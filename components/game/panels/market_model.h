#pragma once
// What the Auction House shows, worked out from the last marketplace
// snapshot and the hero's bag: the categories and the browse rows, one good's
// order book, trade totals with the market's fee, the checks an offer or a
// fill must pass before it is sent, the labels of times and dates, and how a
// good looks (its name, glow and tags) and what the hero holds of it. Pure
// functions without state and without Qt, so every rule is tested headless.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "imports/item_kind.h"
#include "sim/core/timestamp.h"
#include "sim/economy/marketplace_records.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::client {

enum class MarketCategory { all, quillCoins, weapons, ammunition, armor, jewelry, potions, runes, gems, materials };
inline constexpr std::array<MarketCategory, 10> kMarketCategories = {
    MarketCategory::all,     MarketCategory::quillCoins, MarketCategory::weapons, MarketCategory::ammunition,
    MarketCategory::armor,   MarketCategory::jewelry,    MarketCategory::potions, MarketCategory::runes,
    MarketCategory::gems,    MarketCategory::materials,
};
[[nodiscard]] const char* marketCategoryLabel(MarketCategory category);

enum class MarketSort { alphabetical, bestSell, bestBuy, volume };
inline constexpr std::array<MarketSort, 4> kMarketSorts = {MarketSort::alphabetical, MarketSort::bestSell,
                                                          MarketSort::bestBuy, MarketSort::volume};
[[nodiscard]] const char* marketSortLabel(MarketSort sort);

// The market's limits, the same the simulation holds every request to.
inline constexpr std::int64_t kMarketMaxQuantity = 10'000;
inline constexpr std::int64_t kMarketMaxUnitPrice = 100'000'000'000;
inline constexpr std::int64_t kMarketOfferSlots = 20;
inline constexpr std::int64_t kMarketLifetimeSeconds = 604'800;

[[nodiscard]] MarketCategory marketCategoryForItem(std::optional<sim::ItemKind> kind);
[[nodiscard]] MarketCategory marketCategoryForKey(const sim::MarketplaceItemKey& key);
// Keys with open units per category, every such key also under `all`.
[[nodiscard]] std::map<MarketCategory, std::int64_t> marketCategoryOfferCounts(
    const std::vector<sim::MarketplaceCatalogSummary>& summaries);

[[nodiscard]] const sim::MarketplaceItemKey& quillCoinsKey();
[[nodiscard]] bool isQuillCoinsKey(const sim::MarketplaceItemKey& key);

struct MarketCatalogEntry {
  std::int64_t itemClassId = 0;
};

struct MarketBrowseRow {
  sim::MarketplaceItemKey key;
  std::string name;
  MarketCategory category = MarketCategory::materials;
  std::optional<std::int64_t> highestBuyPrice;
  std::optional<std::int64_t> lowestSellPrice;
  std::int64_t sellQuantity = 0;
  std::int64_t buyQuantity = 0;
  [[nodiscard]] bool listed() const { return sellQuantity + buyQuantity >= 1; }
};

[[nodiscard]] std::vector<MarketBrowseRow> buildMarketBrowseRows(
    const std::vector<MarketCatalogEntry>& catalog, MarketCategory category, bool activeOnly,
    std::string_view searchText, MarketSort sort, const std::vector<sim::MarketplaceCatalogSummary>& summaries);

struct MarketOrderBook {
  // Open units only; cheapest asks and dearest bids first, older first at one price.
  std::vector<sim::MarketplaceOffer> sellOffers;
  std::vector<sim::MarketplaceOffer> buyOffers;

  [[nodiscard]] std::optional<std::int64_t> lowestAsk() const;
  [[nodiscard]] std::optional<std::int64_t> highestBid() const;
  [[nodiscard]] std::int64_t supply() const;
  [[nodiscard]] std::int64_t demand() const;

  [[nodiscard]] static MarketOrderBook forKey(const std::vector<sim::MarketplaceOffer>& offers,
                                              const sim::MarketplaceItemKey& key);
};

// Quantity times unit price, or none outside the market's bounds.
[[nodiscard]] std::optional<std::int64_t> marketTradeGross(std::int64_t quantity, std::int64_t unitPrice);
// "Total 1,234" under an offer's price, in the player's language: the amount
// goes into the table's sentence, which may put it anywhere.
[[nodiscard]] std::string marketTotalLine(std::int64_t gross);

struct MarketplaceRules {
  // The total less the market's fee: the simulation's own fee function, so
  // what a dialog promises is what reaches the seller's Mailbox.
  [[nodiscard]] static std::int64_t sellerProceeds(std::int64_t total);
  [[nodiscard]] static std::int64_t fee(std::int64_t total);
};

struct MarketTradeQuote {
  std::optional<std::int64_t> grossGold;
  [[nodiscard]] std::int64_t fee() const;
  [[nodiscard]] std::int64_t sellerProceeds() const;
};

struct MarketOfferDraft {
  std::int64_t quantity = 0;
  std::int64_t unitPriceGold = 0;
  bool operator==(const MarketOfferDraft&) const = default;
};

// The first check an offer fails, said as the dialog shows it; none: it may be posted.
[[nodiscard]] std::optional<std::string> validateMarketOffer(std::int64_t activeOfferCount, std::int64_t gold,
                                                             const sim::MarketplaceItemKey& key, std::int64_t owned,
                                                             std::int64_t quantity, sim::MarketplaceSide side,
                                                             std::int64_t unitPrice);
[[nodiscard]] std::optional<std::string> validateMarketFill(std::int64_t gold, const sim::MarketplaceOffer& offer,
                                                            std::int64_t owned, std::int64_t quantity);

// "2d 5h", "3h 12m", "59m", "1m" or "Expired".
[[nodiscard]] std::string marketTimeLeftLabel(sim::Timestamp expiresAt, sim::Timestamp now);
// What is left of an offer's seven days, 0 to 1.
[[nodiscard]] double marketLifetimeFraction(sim::Timestamp expiresAt, sim::Timestamp now);
inline constexpr double kMarketUrgentFraction = 0.15;
// "7 Mar 09:05" in the time zone `utcOffsetSeconds` east of UTC (the
// player's local time; fixed English months, whatever the language).
[[nodiscard]] std::string marketParcelDateLabel(sim::Timestamp at, std::int64_t utcOffsetSeconds);
// The offset of the machine's local time from UTC at a moment.
[[nodiscard]] std::int64_t localUtcOffsetSeconds(sim::Timestamp at);

// The sentence a refusal of the market is shown as.
[[nodiscard]] std::string marketplaceRejectionMessage(std::string_view reasonCode);

// The price a new offer starts from: undercut the lowest ask (never below
// 1), or outbid the highest bid; none with an empty book.
[[nodiscard]] std::optional<std::int64_t> marketSuggestedPrice(sim::MarketplaceSide side,
                                                               std::optional<std::int64_t> lowestAsk,
                                                               std::optional<std::int64_t> highestBid);
// The most a new offer may hold: what is owned to sell, what the gold pays
// for at the unit price to buy (10,000 while no price is set).
[[nodiscard]] std::int64_t marketCreateQuantityCap(sim::MarketplaceSide side, std::int64_t owned, std::int64_t gold,
                                                   std::int64_t unitPrice);
// The most of an offer the hero may take: what the gold pays for of a sell
// offer, what the bag holds for a buy offer, never past what is left.
[[nodiscard]] std::int64_t marketFillMax(const sim::MarketplaceOffer& offer, std::int64_t owned, std::int64_t gold);

// A coloured tag of a good (material tier, element).
struct MarketTag {
  std::uint32_t rgb = 0;
  std::string label;
  bool operator==(const MarketTag&) const = default;
};

// How a good looks and what the hero holds of it.
struct MarketItemVisuals {
  [[nodiscard]] static MarketCategory categoryFor(std::int64_t itemClassId);
  [[nodiscard]] static std::string name(const sim::MarketplaceItemKey& key);
  // Every class of the catalog that may be browsed, in catalog order.
  [[nodiscard]] static std::vector<MarketCatalogEntry> catalog();
  [[nodiscard]] static std::optional<std::uint32_t> glow(const sim::MarketplaceItemKey& key);
  [[nodiscard]] static std::vector<MarketTag> tags(const sim::MarketplaceItemKey& key);
  // The first bag slot holding exactly the key's goods; -1 when none does.
  [[nodiscard]] static std::int64_t firstBagIndex(const std::vector<sim::HeadlessInventoryEntry>& bag,
                                                  const sim::MarketplaceItemKey& key);
  // The coins for the coin key, else the units of matching bag slots.
  [[nodiscard]] static std::int64_t ownedCount(const std::vector<sim::HeadlessInventoryEntry>& bag,
                                               std::int64_t quillCoins, const sim::MarketplaceItemKey& key);
  [[nodiscard]] static bool matches(const sim::HeadlessInventoryEntry& entry, const sim::MarketplaceItemKey& key);
};

// The order book header's kind line and its stat tags, read from the good's
// item card as the bag and the stash show it: "Premium currency" for the
// coin, the card's kind label (or "Item"), and one neutral tag per stat
// line but the material and the enhancement, which the key's own tags say.
struct MarketDetailHeading {
  std::string kind;
  std::vector<MarketTag> statTags;
};
inline constexpr std::uint32_t kMarketStatTag = 0xC4B49A;
[[nodiscard]] MarketDetailHeading marketDetailHeading(const sim::MarketplaceItemKey& key);

inline constexpr std::uint32_t kMarketCoinGlow = 0xF08A4B;
inline constexpr std::uint32_t kMarketEnhanceGlow = 0xD4A84B;
inline constexpr std::uint32_t kMarketMaterialTag = 0xA8885C;
// The colour of an element's glow and tag; none for physical.
[[nodiscard]] std::optional<std::uint32_t> marketElementRgb(std::string_view elementName);

[[nodiscard]] sim::MarketplaceItemKey marketplaceKeyForBagItem(const sim::HeadlessInventoryEntry& entry);
// What the market takes: a marketable class, and neither bound nor crafted,
// as the simulation checks when the offer is posted.
[[nodiscard]] bool marketplaceCanListBagItem(const sim::HeadlessInventoryEntry& entry);

}  // namespace quill::client
