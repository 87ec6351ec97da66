/*
 * Turns marketplace data into what the screens show and checks what a player enters. The commodity
 * key ties it together: the same key finds a good's summary, its offers in the order book, its
 * entries in the bag, and its name, glow and tags. Bag, gold, offers and the current time are
 * passed in by the caller, and the functions keep no changing state between calls. The checks
 * return a sentence for the player, or nothing when they have no objection; they do not send or
 * reserve anything themselves.
 */
#include "components/game/panels/market_model.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>

#include "components/game/panels/inventory_rules.h"
#include "components/game/panels/item_details.h"
#include "components/game/panels/panel_phrase.h"
#include "imports/damage_element.h"
#include "imports/item_catalog.h"
#include "imports/item_display.h"
#include "sim/economy/marketplace_authority.h"

namespace quill::client {
namespace {

// Works byte by byte. The cast to unsigned char matters because tolower is undefined for negative
// values, which bytes above 127 can be in a plain char.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  // Text of blanks alone must stop here: substr would otherwise be called with npos and throw.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// A key with no level, no tier and no element; a missing element and an empty one count alike.
bool plainKey(const sim::MarketplaceItemKey& key) {
  return key.enhanceLevel == 0 && key.materialTier == 0 && (!key.attackElement || key.attackElement->empty());
}

// Missing values after present ones; two missing tie.
int nullsLast(const std::optional<std::int64_t>& a, const std::optional<std::int64_t>& b, bool ascending) {
  // Returns -1, 0 or 1 like a comparison. The direction applies only to two present values, so
  // goods without a price end up last in both directions. Descending, 5 against 9 gives 1, which
  // puts 9 first.
  if (!a && !b) return 0;
  if (!a) return 1;
  if (!b) return -1;
  if (*a == *b) return 0;
  return (*a < *b) == ascending ? -1 : 1;
}

// The ticks are taken as microseconds, which is the unit the callers divide by.
std::int64_t totalMicros(sim::Timestamp later, sim::Timestamp earlier) {
  return (later - earlier).count();
}

std::string ownedSentence(const sim::MarketplaceItemKey& key, std::int64_t owned) {
  if (isQuillCoinsKey(key)) return "You only have " + formatExactCurrency(owned) + " Quill Coins";
  return "You only have " + std::to_string(owned) + " in your bag";
}

struct RejectionRow {
  std::string_view code;
  std::string_view sentence;
};
// The array's size is written out, so a new row needs the count raised too. The lookup passes over
// a row with an empty code.
constexpr std::array<RejectionRow, 15> kRejections = {{
    {"npc_not_in_range", "Stand closer to the Auctioneer"},
    {"insufficient_gold", "Not enough gold"},
    {"insufficient_quill_coins", "Not enough Quill Coins"},
    {"item_not_in_bag", "That item is not in your bag"},
    {"offer_limit", "All offer slots of that type are in use"},
    {"offer_not_found", "That offer is no longer available"},
    {"cannot_fill_own_offer", "You cannot trade with your own offer"},
    {"inventory_full", "Your bag is full - make room to collect"},
    {"inbox_empty", "Nothing to collect"},
    {"unknown_item", "That item cannot be traded on the market"},
    {"invalid_offer", "Invalid amount or price"},
    {"invalid_quantity", "Invalid amount or price"},
    {"purchase_commit_failed", "Could not save that offer. Try again."},
    {"account_state_conflict", "The market changed. Try again."},
    {"", ""},
}};

}  // namespace

const char* marketCategoryLabel(MarketCategory category) {
  switch (category) {
    case MarketCategory::all: return "All Goods";
    case MarketCategory::quillCoins: return "Quill Coins";
    case MarketCategory::weapons: return "Weapons";
    case MarketCategory::ammunition: return "Ammunition";
    case MarketCategory::armor: return "Armor";
    case MarketCategory::jewelry: return "Jewelry";
    case MarketCategory::potions: return "Potions";
    case MarketCategory::runes: return "Runes";
    case MarketCategory::gems: return "Gems & Jewels";
    case MarketCategory::materials: return "Materials";
  }
  return "Materials";
}

const char* marketSortLabel(MarketSort sort) {
  switch (sort) {
    case MarketSort::alphabetical: return "Name";
    case MarketSort::bestSell: return "Lowest price";
    case MarketSort::bestBuy: return "Highest bid";
    case MarketSort::volume: return "Most traded";
  }
  return "Name";
}

// An unknown kind, and a kind without a case here, falls under materials, so a newly added kind
// still appears somewhere. Scrolls are listed with the gems.
MarketCategory marketCategoryForItem(std::optional<sim::ItemKind> kind) {
  if (!kind) return MarketCategory::materials;
  switch (*kind) {
    case sim::ItemKind::weapon: return MarketCategory::weapons;
    case sim::ItemKind::ammo: return MarketCategory::ammunition;
    case sim::ItemKind::armor:
    case sim::ItemKind::helmet:
    case sim::ItemKind::trousers:
    case sim::ItemKind::boots: return MarketCategory::armor;
    case sim::ItemKind::necklace:
    case sim::ItemKind::ring: return MarketCategory::jewelry;
    case sim::ItemKind::healing: return MarketCategory::potions;
    case sim::ItemKind::rune: return MarketCategory::runes;
    case sim::ItemKind::scroll: return MarketCategory::gems;
    default: return MarketCategory::materials;
  }
}

// Coins are told by the kind of the key; only item keys go on to the lookup by item class.
MarketCategory marketCategoryForKey(const sim::MarketplaceItemKey& key) {
  if (key.kind == sim::MarketplaceCommodityKind::quillCoins) return MarketCategory::quillCoins;
  return MarketItemVisuals::categoryFor(key.itemClassId);
}

std::map<MarketCategory, std::int64_t> marketCategoryOfferCounts(
    const std::vector<sim::MarketplaceCatalogSummary>& summaries) {
  std::map<MarketCategory, std::int64_t> counts;
  for (const auto& s : summaries) {
    // Counts goods, not offers or units: a weapon with 40 for sale and 3 wanted adds one to
    // weapons and one to all. A category with nothing on offer gets no entry in the map, so
    // readers must allow for a missing key.
    if (s.sellQuantity + s.buyQuantity < 1) continue;
    ++counts[marketCategoryForKey(s.key)];
    ++counts[MarketCategory::all];
  }
  return counts;
}

const sim::MarketplaceItemKey& quillCoinsKey() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const sim::MarketplaceItemKey key = sim::MarketplaceItemKey::coin();
  return key;
}

bool isQuillCoinsKey(const sim::MarketplaceItemKey& key) {
  return key.kind == sim::MarketplaceCommodityKind::quillCoins;
}

// Works in three stages: gather one row per distinct good, drop those the category, search or
// active switch rules out, then sort the rest. Rows come from the coins, then the catalogue, then
// the summaries of enhanced, tiered or elemental variants the catalogue does not hold.
std::vector<MarketBrowseRow> buildMarketBrowseRows(const std::vector<MarketCatalogEntry>& catalog,
                                                   MarketCategory category, bool activeOnly,
                                                   std::string_view searchText, MarketSort sort,
                                                   const std::vector<sim::MarketplaceCatalogSummary>& summaries) {
  // Lowered and trimmed once here; the names are lowered when compared, so case does not matter. A
  // search of blanks alone counts as no search.
  const std::string query = lower(trimmed(searchText));
  // Keyed by the key's own equality (a missing element is the empty one).
  std::vector<const sim::MarketplaceCatalogSummary*> index;
  // Scans the summaries for each row and lets the last match win if a key appears twice. The
  // pointers lead into the caller's vector, which must stay unchanged during the call.
  const auto summaryFor = [&](const sim::MarketplaceItemKey& key) -> const sim::MarketplaceCatalogSummary* {
    const sim::MarketplaceCatalogSummary* found = nullptr;
    for (const auto* s : index) {
      if (s->key == key) found = s;
    }
    return found;
  };
  for (const auto& s : summaries) index.push_back(&s);
  // A good without a summary still gets its row, with the price and quantity fields left at their
  // defaults, so goods nobody trades can be browsed.
  const auto rowFor = [&](const sim::MarketplaceItemKey& key) {
    MarketBrowseRow row{.key = key, .name = MarketItemVisuals::name(key), .category = marketCategoryForKey(key)};
    if (const auto* s = summaryFor(key)) {
      row.highestBuyPrice = s->highestBuyPrice;
      row.lowestSellPrice = s->lowestSellPrice;
      row.sellQuantity = s->sellQuantity;
      row.buyQuantity = s->buyQuantity;
    }
    return row;
  };
  // The coins go in by hand and are marked as seen at once, so nothing later can add a second row
  // for them.
  std::vector<MarketBrowseRow> rows{rowFor(quillCoinsKey())};
  std::vector<sim::MarketplaceItemKey> seen{quillCoinsKey()};
  // Also records the key when it is new, so a second call with the same key returns false.
  const auto unseen = [&](const sim::MarketplaceItemKey& key) {
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) return false;
    seen.push_back(key);
    return true;
  };
  for (const MarketCatalogEntry& e : catalog) {
    const auto key = sim::MarketplaceItemKey::item(e.itemClassId);
    if (unseen(key)) rows.push_back(rowFor(key));
  }
  for (const auto& s : summaries) {
    // Plain items are left to the catalogue pass: a plain summary for an item the catalogue leaves
    // out gets no row.
    if (isQuillCoinsKey(s.key) || plainKey(s.key)) continue;
    if (unseen(s.key)) rows.push_back(rowFor(s.key));
  }
  // The category always applies. A search text replaces the active-only switch, so typing a name
  // also finds goods with no offers. The coins are exempt from that switch, but not from category
  // or search.
  std::erase_if(rows, [&](const MarketBrowseRow& r) {
    if (category != MarketCategory::all && category != r.category) return true;
    if (!query.empty()) return lower(r.name).find(query) == std::string::npos;
    return activeOnly && !isQuillCoinsKey(r.key) && !r.listed();
  });
  // The order for names and for ties: coins first, then goods with offers before those without,
  // then the name regardless of case.
  const auto byName = [](const MarketBrowseRow& a, const MarketBrowseRow& b) {
    const bool ca = isQuillCoinsKey(a.key);
    const bool cb = isQuillCoinsKey(b.key);
    if (ca != cb) return ca;
    if (a.listed() != b.listed()) return a.listed();
    return lower(a.name) < lower(b.name);
  };
  // The chosen figure decides first and byName settles ties. Under a price or volume sort the
  // coins therefore take the place their figures give them. Rows equal in everything keep the
  // order they were gathered in.
  std::stable_sort(rows.begin(), rows.end(), [&](const MarketBrowseRow& a, const MarketBrowseRow& b) {
    int first = 0;
    switch (sort) {
      case MarketSort::alphabetical: break;
      case MarketSort::bestSell: first = nullsLast(a.lowestSellPrice, b.lowestSellPrice, true); break;
      case MarketSort::bestBuy: first = nullsLast(a.highestBuyPrice, b.highestBuyPrice, false); break;
      case MarketSort::volume: {
        // Volume is the sell and buy quantities added together, larger first.
        const std::int64_t va = a.sellQuantity + a.buyQuantity;
        const std::int64_t vb = b.sellQuantity + b.buyQuantity;
        first = va == vb ? 0 : (va > vb ? -1 : 1);
        break;
      }
    }
    if (first != 0) return first < 0;
    return byName(a, b);
  });
  return rows;
}

std::optional<std::int64_t> MarketOrderBook::lowestAsk() const {
  // Reads the first offer, so the list must be in the order forKey gives it; the same holds for
  // the highest bid.
  return sellOffers.empty() ? std::nullopt : std::optional<std::int64_t>(sellOffers.front().unitPriceGold);
}

std::optional<std::int64_t> MarketOrderBook::highestBid() const {
  return buyOffers.empty() ? std::nullopt : std::optional<std::int64_t>(buyOffers.front().unitPriceGold);
}

std::int64_t MarketOrderBook::supply() const {
  // Adds up units, not offers: two offers with 5 and 7 left make a supply of 12.
  std::int64_t n = 0;
  for (const auto& o : sellOffers) n += o.remainingQuantity;
  return n;
}

std::int64_t MarketOrderBook::demand() const {
  std::int64_t n = 0;
  for (const auto& o : buyOffers) n += o.remainingQuantity;
  return n;
}

// Copies the matching offers, so the book stays valid when the caller's list changes but does not
// follow it. Offers that are not active or have nothing left are dropped.
MarketOrderBook MarketOrderBook::forKey(const std::vector<sim::MarketplaceOffer>& offers,
                                        const sim::MarketplaceItemKey& key) {
  MarketOrderBook book;
  for (const auto& o : offers) {
    if (o.status != sim::MarketplaceOfferStatus::active || !(o.key == key) || o.remainingQuantity <= 0) continue;
    (o.side == sim::MarketplaceSide::sell ? book.sellOffers : book.buyOffers).push_back(o);
  }
  // Cheapest first, and at one price the older offer first: asks of 12, 10 and 10 become the older
  // 10, the newer 10, then 12.
  std::stable_sort(book.sellOffers.begin(), book.sellOffers.end(), [](const auto& a, const auto& b) {
    return a.unitPriceGold != b.unitPriceGold ? a.unitPriceGold < b.unitPriceGold : a.createdAt < b.createdAt;
  });
  // The same with the price reversed: the highest bid leads, and age still favours the older
  // offer.
  std::stable_sort(book.buyOffers.begin(), book.buyOffers.end(), [](const auto& a, const auto& b) {
    return a.unitPriceGold != b.unitPriceGold ? a.unitPriceGold > b.unitPriceGold : a.createdAt < b.createdAt;
  });
  return book;
}

std::optional<std::int64_t> marketTradeGross(std::int64_t quantity, std::int64_t unitPrice) {
  // The limits are tested before multiplying, so the product can never exceed the largest quantity
  // times the largest unit price. Zero and negative input gives no total instead of a total of 0.
  if (quantity < 1 || unitPrice < 1 || quantity > kMarketMaxQuantity || unitPrice > kMarketMaxUnitPrice) {
    return std::nullopt;
  }
  return quantity * unitPrice;
}

std::string marketTotalLine(std::int64_t gross) {
  return phrase("Total {amount}", {{"amount", formatExactCurrency(gross)}});
}

std::int64_t MarketplaceRules::fee(std::int64_t total) {
  // Takes the fee from the authority's own function instead of repeating the formula, so the two
  // cannot drift apart.
  return sim::MarketplaceAuthority::feeOf(total);
}

std::int64_t MarketplaceRules::sellerProceeds(std::int64_t total) {
  return total - fee(total);
}

std::int64_t MarketTradeQuote::fee() const {
  return grossGold && *grossGold > 0 ? MarketplaceRules::fee(*grossGold) : 0;
}

std::int64_t MarketTradeQuote::sellerProceeds() const {
  // A quote without a gross is worked out as a total of 0.
  return MarketplaceRules::sellerProceeds(grossGold.value_or(0));
}

// Returns the first objection only, in the order slots, amount, price, then what the player holds.
// The count is weighed against the slots of the side the sentence names.
std::optional<std::string> validateMarketOffer(std::int64_t activeOfferCount, std::int64_t gold,
                                               const sim::MarketplaceItemKey& key, std::int64_t owned,
                                               std::int64_t quantity, sim::MarketplaceSide side,
                                               std::int64_t unitPrice) {
  const bool selling = side == sim::MarketplaceSide::sell;
  if (activeOfferCount >= kMarketOfferSlots) {
    return "All " + std::to_string(kMarketOfferSlots) + " " + (selling ? "sell" : "buy") + " offer slots are in use";
  }
  if (quantity < 1) return "Enter an amount";
  if (quantity > kMarketMaxQuantity) return "At most " + formatExactCurrency(kMarketMaxQuantity) + " per offer";
  if (unitPrice < 1) return "Set a price per unit";
  if (unitPrice > kMarketMaxUnitPrice) return "Price is too high";
  if (selling && owned < quantity) return ownedSentence(key, owned);
  // A buyer must hold the gold for the whole offer when placing it: 10 units at 25 need 250, and
  // 249 is refused. The range checks above have already passed, so a gross is present here.
  if (!selling) {
    const auto gross = marketTradeGross(quantity, unitPrice);
    if (gross && *gross > gold) return "Not enough gold to reserve this offer";
  }
  return std::nullopt;
}

// The player takes the opposite side of the offer: filling a sell offer costs gold, filling a buy
// offer costs goods from the bag. That is why the two last checks look reversed beside
// validateMarketOffer.
std::optional<std::string> validateMarketFill(std::int64_t gold, const sim::MarketplaceOffer& offer,
                                              std::int64_t owned, std::int64_t quantity) {
  if (quantity < 1) return "Enter an amount";
  if (offer.remainingQuantity < quantity) return "Only " + std::to_string(offer.remainingQuantity) + " available";
  // No gross means that the quantity or the unit price lies outside the market's limits.
  const auto gross = marketTradeGross(quantity, offer.unitPriceGold);
  if (!gross) return "Total value is too high";
  if (offer.side == sim::MarketplaceSide::sell && gold < *gross) return "Not enough gold";
  if (offer.side == sim::MarketplaceSide::buy && owned < quantity) return ownedSentence(offer.key, owned);
  return std::nullopt;
}

std::string marketTimeLeftLabel(sim::Timestamp expiresAt, sim::Timestamp now) {
  const std::int64_t micros = totalMicros(expiresAt, now);
  if (micros <= 0) return "Expired";
  // Every division drops the remainder and only the two largest units are shown: 25 hours and 40
  // minutes read "1d 1h", and 3 hours, 5 minutes and 59 seconds read "3h 5m".
  const std::int64_t minutes = micros / 60'000'000;
  const std::int64_t hours = minutes / 60;
  const std::int64_t days = hours / 24;
  if (days >= 1) return std::to_string(days) + "d " + std::to_string(hours % 24) + "h";
  if (hours >= 1) return std::to_string(hours) + "h " + std::to_string(minutes % 60) + "m";
  // Less than a minute still reads "1m", since "0m" would look expired while the offer is open.
  return std::to_string(std::max<std::int64_t>(1, minutes)) + "m";
}

double marketLifetimeFraction(sim::Timestamp expiresAt, sim::Timestamp now) {
  const std::int64_t seconds = totalMicros(expiresAt, now) / 1'000'000;
  // The casts avoid integer division, which would give 0 for nearly the whole lifetime. An expired
  // offer is held at 0, and one with more than a full lifetime left at 1.
  return std::clamp(static_cast<double>(seconds) / static_cast<double>(kMarketLifetimeSeconds), 0.0, 1.0);
}

std::string marketParcelDateLabel(sim::Timestamp at, std::int64_t utcOffsetSeconds) {
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  using namespace std::chrono;
  // Shifts the instant by the offset and then reads the calendar as if it were UTC. With an offset
  // of 3600, 23:30 on the 4th becomes 00:30 on the 5th, so the day changes along with the hour.
  const auto local = floor<seconds>(at) + seconds(utcOffsetSeconds);
  // Rounds down, not towards zero, which keeps the time within the day from going negative even
  // before 1970.
  const auto day = floor<days>(local);
  const year_month_day ymd(sys_days(day.time_since_epoch()));
  const auto inDay = duration_cast<minutes>(local - day);
  const auto two = [](std::int64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  // Months count from 1 and the array from 0. Hours and minutes are padded to two digits, the day
  // is not.
  return std::to_string(static_cast<unsigned>(ymd.day())) + " " + kMonths[static_cast<unsigned>(ymd.month()) - 1] +
         " " + two(inDay.count() / 60) + ":" + two(inDay.count() % 60);
}

// Asks for the offset at the given moment, not the present one, so daylight saving follows the
// date shown. tm_gmtoff is in seconds, positive east of UTC.
std::int64_t localUtcOffsetSeconds(sim::Timestamp at) {
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::seconds>(at));
  std::tm local{};
  localtime_r(&t, &local);
  return local.tm_gmtoff;
}

std::string marketplaceRejectionMessage(std::string_view reasonCode) {
  for (const RejectionRow& row : kRejections) {
    // An empty or unlisted reason matches no row and gets the general sentence below.
    if (!row.code.empty() && row.code == reasonCode) return std::string(row.sentence);
  }
  return "The Auctioneer refused the request";
}

// A seller is advised to go 1 under the lowest ask (50 gives 49, but 1 stays 1), a buyer 1 over
// the highest bid (40 gives 41). With no offer on their own side, the best price of the other side
// is used, and with neither there is no suggestion.
std::optional<std::int64_t> marketSuggestedPrice(sim::MarketplaceSide side, std::optional<std::int64_t> lowestAsk,
                                                 std::optional<std::int64_t> highestBid) {
  if (side == sim::MarketplaceSide::sell) {
    if (lowestAsk) return *lowestAsk <= 1 ? *lowestAsk : *lowestAsk - 1;
    return highestBid;
  }
  if (highestBid) return *highestBid + 1;
  return lowestAsk;
}

// A seller is bound by what they own, a buyer by whole units their gold covers: 1000 gold at 30
// gives 33. Until a price is set a buyer gets the full maximum, which also avoids dividing by
// zero.
std::int64_t marketCreateQuantityCap(sim::MarketplaceSide side, std::int64_t owned, std::int64_t gold,
                                     std::int64_t unitPrice) {
  if (side == sim::MarketplaceSide::sell) return std::clamp<std::int64_t>(owned, 0, kMarketMaxQuantity);
  if (unitPrice <= 0) return kMarketMaxQuantity;
  return std::clamp<std::int64_t>(gold / unitPrice, 0, kMarketMaxQuantity);
}

std::int64_t marketFillMax(const sim::MarketplaceOffer& offer, std::int64_t owned, std::int64_t gold) {
  if (offer.side == sim::MarketplaceSide::sell) {
    if (offer.unitPriceGold <= 0) return offer.remainingQuantity;
    // Whole units only: 100 gold at 30 pays for 3, even if 5 remain. The check above keeps a price
    // of zero out of the division.
    return std::min(gold / offer.unitPriceGold, offer.remainingQuantity);
  }
  return std::min(owned, offer.remainingQuantity);
}

MarketCategory MarketItemVisuals::categoryFor(std::int64_t itemClassId) {
  // An id the import does not know has no kind and so lands among the materials.
  const sim::ItemData* d = sim::ItemImport::byId(itemClassId);
  return marketCategoryForItem(d != nullptr ? std::optional<sim::ItemKind>(d->kind) : std::nullopt);
}

std::string MarketItemVisuals::name(const sim::MarketplaceItemKey& key) {
  if (isQuillCoinsKey(key)) return "Quill Coins";
  // Only the enhance level goes into the name; material tier and element are shown by tags().
  return sim::ItemDisplay::nameForId(key.itemClassId, key.enhanceLevel);
}

// Lists each tradable item once, in its plain form. Gold, chests, uniques and items whose sprite
// lies under "world/" are left out, and the last check asks about level 0 and tier 0 only, so
// variants have to come from the summaries.
std::vector<MarketCatalogEntry> MarketItemVisuals::catalog() {
  std::vector<MarketCatalogEntry> entries;
  for (const auto& [id, d] : sim::ItemImport::importedItems()) {
    if (d.kind == sim::ItemKind::gold || d.kind == sim::ItemKind::chest || d.unique) continue;
    if (d.spriteAsset && d.spriteAsset->starts_with("world/")) continue;
    if (!sim::isMarketableItem(id, 0, 0)) continue;
    entries.push_back({id});
  }
  return entries;
}

// Physical damage has no colour of its own, and callers then show neither an element glow nor an
// element tag.
std::optional<std::uint32_t> marketElementRgb(std::string_view elementName) {
  switch (sim::damageElementFromName(elementName)) {
    case sim::DamageElement::blood: return 0xD8545C;
    case sim::DamageElement::fire: return 0xF07A3C;
    case sim::DamageElement::ice: return 0x8CC8F0;
    case sim::DamageElement::lightning: return 0xE8D86A;
    case sim::DamageElement::earth: return 0x9FBF6A;
    case sim::DamageElement::death: return 0xB08CD8;
    case sim::DamageElement::physical: return std::nullopt;
  }
  return std::nullopt;
}

// The first match wins: coins, then element, then enhancement. An enhanced fire item glows in the
// fire colour; an enhanced one whose element has no colour falls through to the enhancement glow.
std::optional<std::uint32_t> MarketItemVisuals::glow(const sim::MarketplaceItemKey& key) {
  if (isQuillCoinsKey(key)) return kMarketCoinGlow;
  if (key.attackElement && !key.attackElement->empty()) {
    if (const auto rgb = marketElementRgb(*key.attackElement)) return rgb;
  }
  if (key.enhanceLevel >= 1) return kMarketEnhanceGlow;
  return std::nullopt;
}

// Material comes first, then element. The enhance level gets no tag because the name carries it.
std::vector<MarketTag> MarketItemVisuals::tags(const sim::MarketplaceItemKey& key) {
  std::vector<MarketTag> tags;
  if (isQuillCoinsKey(key)) return tags;
  if (key.materialTier > 0) {
    tags.push_back({kMarketMaterialTag, sim::ItemDisplay::materialLabelForId(key.itemClassId, key.materialTier)});
  }
  if (key.attackElement && !key.attackElement->empty()) {
    if (const auto rgb = marketElementRgb(*key.attackElement)) {
      std::string label = *key.attackElement;
      // The element was found not to be empty above, so there is a first letter to raise: "fire"
      // becomes "Fire".
      label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
      tags.push_back({*rgb, label});
    }
  }
  return tags;
}

bool MarketItemVisuals::matches(const sim::HeadlessInventoryEntry& e, const sim::MarketplaceItemKey& key) {
  // All four item fields must agree, with a missing element equal to an empty one. A coin key
  // matches no entry, which is why ownedCount deals with coins first.
  return key.kind == sim::MarketplaceCommodityKind::item && e.itemClassId == key.itemClassId &&
         e.enhanceLevel == key.enhanceLevel && e.materialTier == key.materialTier &&
         key.attackElement.value_or("") == e.attackElement.value_or("");
}

std::int64_t MarketItemVisuals::firstBagIndex(const std::vector<sim::HeadlessInventoryEntry>& bag,
                                              const sim::MarketplaceItemKey& key) {
  for (std::size_t i = 0; i < bag.size(); ++i) {
    // Entries without a positive class id are passed over, yet still count towards the index, so
    // the result is a position in the whole bag. It is -1 when nothing matches.
    if (bag[i].itemClassId > 0 && matches(bag[i], key)) return static_cast<std::int64_t>(i);
  }
  return -1;
}

std::int64_t MarketItemVisuals::ownedCount(const std::vector<sim::HeadlessInventoryEntry>& bag,
                                           std::int64_t quillCoins, const sim::MarketplaceItemKey& key) {
  // Coins are read from the balance passed in, while items are added up over all matching entries:
  // stacks of 20 and 5 give 25.
  if (isQuillCoinsKey(key)) return quillCoins;
  std::int64_t n = 0;
  for (const auto& e : bag) {
    if (e.itemClassId > 0 && matches(e, key)) n += e.count;
  }
  return n;
}

sim::MarketplaceItemKey marketplaceKeyForBagItem(const sim::HeadlessInventoryEntry& e) {
  std::optional<std::string> element;
  // An empty element is turned into a missing one, so that a bag item without an element always
  // gives the same form of key.
  if (e.attackElement && !e.attackElement->empty()) element = e.attackElement;
  return sim::MarketplaceItemKey::item(e.itemClassId, e.enhanceLevel, e.materialTier, element);
}

bool marketplaceCanListBagItem(const sim::HeadlessInventoryEntry& e) {
  // Both must agree: the first looks at class, level and tier alone, the second at the whole bag
  // entry.
  return sim::isMarketableItem(e.itemClassId, e.enhanceLevel, e.materialTier) && sim::canListOnMarketplace(e);
}

MarketDetailHeading marketDetailHeading(const sim::MarketplaceItemKey& key) {
  MarketDetailHeading out;
  if (isQuillCoinsKey(key)) {
    out.kind = "Premium currency";
    return out;
  }
  // One of the good, as it would lie in the bag: no shards, no craft record.
  sim::HeadlessInventoryEntry entry;
  entry.itemClassId = key.itemClassId;
  entry.count = 1;
  entry.enhanceLevel = key.enhanceLevel;
  entry.materialTier = key.materialTier;
  entry.attackElement = key.attackElement;
  const ItemDetailsViewData card = ItemDetailsViewData::fromStashEntry(entry, nullptr);
  out.kind = card.kindLabel.empty() ? std::string("Item") : card.kindLabel;
  for (const ItemStatLine& line : card.statLines) {
    // Tier and level already appear in the tags and the name. The lines are recognised by their
    // label text, so renaming a label on the card would bring its line back here.
    if (line.label == "Material" || line.label == "Enhance") continue;
    out.statTags.push_back(MarketTag{.rgb = kMarketStatTag, .label = line.label + " " + line.value});
  }
  return out;
}

}  // namespace quill::client
