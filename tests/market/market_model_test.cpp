// The Auction House's rules without a window: the fee and totals, the checks
// an offer and a fill must pass, the time and date labels, the browse rows
// and order book, how goods look and what the bag holds of them, and the
// panel's requests with their ids, notices and dialogs.
#include <gtest/gtest.h>

#include <chrono>
#include <variant>

#include "client/l10n/l10n.h"
#include "components/game/panels/item_details.h"
#include "components/game/panels/market_model.h"
#include "components/game/panels/marketplace_panel_state.h"
#include "imports/item_catalog.h"
#include "sim/economy/marketplace_authority.h"
#include "sim/items/item_bindings.h"
#include "sim/protocol/sim_message.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

using sim::MarketplaceItemKey;
using sim::MarketplaceOffer;
using MarketOffer = sim::MarketplaceOffer;
using sim::MarketplaceSide;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// Shared start time for the offers and the panel's clock. It reads 09:05 in UTC despite the name,
// so the date label tests can see the hour and minute keep their leading zero.
const sim::Timestamp kNoon = sim::timestampFromMillis(1'741'338'300'000);  // 7 Mar 2025 09:05 UTC

// The catalog is loaded once before the first test of a suite, not before each test. Panel derives
// from this fixture and forms a suite of its own, so load() runs again for it and has to bear a
// second call.
struct Catalog : ::testing::Test {
  static void SetUpTestSuite() { sim::ItemImport::load(); }
};

// Classes of the catalog for the cases: a plain weapon, a stackable potion, a gem.
std::int64_t firstOfKind(sim::ItemKind kind) {
  for (const auto& [id, item] : sim::ItemImport::importedItems()) {
    // Unique and unmarketable classes are passed over so that the class found can be put into
    // offers and listings. Which class comes first depends on the catalog's order, so tests should
    // read names and stats from the catalog instead of expecting a given item.
    if (item.kind == kind && !item.unique && sim::isMarketableItem(id, 0, 0)) return id;
  }
  // 0 stands for no match. Tests that look the class up in the catalog or build rows from it
  // assert a positive id first.
  return 0;
}

// Builds an untouched offer: what is left equals what was listed, and the status stays at its
// default, which the order book counts as open. A test that needs a partly filled or closed offer
// changes the field afterwards.
MarketplaceOffer offer(std::string id, MarketplaceSide side, MarketplaceItemKey key, std::int64_t price,
                       std::int64_t left, sim::Timestamp created = kNoon) {
  MarketplaceOffer o;
  o.id = std::move(id);
  o.side = side;
  o.key = std::move(key);
  o.unitPriceGold = price;
  o.remainingQuantity = left;
  o.originalQuantity = left;
  o.createdAt = created;
  // 604,800 seconds are seven days, the same span the lifetime share is measured against. Expiry
  // moves with the creation time, so a test sets the order of expiry through `created`.
  o.expiresAt = created + seconds(604'800);
  return o;
}

// The fee is gross times 3 over 100 in whole gold, and the proceeds are gross minus that fee, so
// the two always add up to the gross. For 99 gold the exact fee is 2.97, which truncates to 2 and
// leaves 97; for 33 it is 0.99, so the seller pays nothing.
TEST(MarketMoney, TheFeeIsThreePercentTruncatedAndTheSellerGetsTheRest) {
  struct Case {
    std::int64_t gross;
    std::int64_t fee;
    std::int64_t proceeds;
  };
  // The first element has to name Case, since the loop takes the list's type from it; the braces
  // after it then convert.
  for (const Case c : {Case{33, 0, 33}, {99, 2, 97}, {100, 3, 97}, {1'000, 30, 970}, {1'000'001, 30'000, 970'001},
                       {0, 0, 0}}) {
    const MarketTradeQuote quote{c.gross};
    EXPECT_EQ(quote.fee(), c.fee) << c.gross;
    EXPECT_EQ(quote.sellerProceeds(), c.proceeds) << c.gross;
    // The same function the simulation takes its fee with.
    EXPECT_EQ(MarketplaceRules::sellerProceeds(c.gross), c.gross - sim::MarketplaceAuthority::feeOf(c.gross));
  }
  // A quote without a gross, as for a trade outside the bounds, gives zeros, so a caller can show
  // both figures without testing for a value first.
  EXPECT_EQ(MarketTradeQuote{std::nullopt}.fee(), 0);
  EXPECT_EQ(MarketTradeQuote{std::nullopt}.sellerProceeds(), 0);
}

// Each factor is checked on its own: quantity from 1 to 10,000 and unit price from 1 to
// 100,000,000,000. 10,001 at 1 gold is refused although the product is tiny. The largest allowed
// trade is 10^15, well inside 64 bits, so checking the factors first also rules out overflow in
// the product.
TEST(MarketMoney, ATradeHasAGrossOnlyWithinTheMarketsBounds) {
  struct Case {
    std::int64_t quantity;
    std::int64_t price;
    std::optional<std::int64_t> gross;
  };
  for (const Case c : {Case{1, 1, 1}, {10'000, 100'000'000'000, 1'000'000'000'000'000}, {10'001, 1, std::nullopt},
                       {0, 5, std::nullopt}, {3, 0, std::nullopt}, {1, 100'000'000'001, std::nullopt},
                       {3, 250, 750}}) {
    EXPECT_EQ(marketTradeGross(c.quantity, c.price), c.gross) << c.quantity << " x " << c.price;
  }
}

// The total under an offer's price is one sentence of the table, which puts
// the amount where its language wants it.
TEST(MarketLabels, AnOffersTotalIsTranslatedWithTheAmountInIt) {
  EXPECT_EQ(marketTotalLine(1234567), "Total 1,234,567");
  // The table installed here is shared by the whole process. The made-up language moves the amount
  // to the front, which would fail if the label were glued together from a translated word and a
  // number.
  L10n::install(QStringLiteral("xx"), {{QStringLiteral("Total {amount}"), QStringLiteral("{amount} insgesamt")}});
  EXPECT_EQ(marketTotalLine(1234567), "1,234,567 insgesamt");
  // Puts English back, because later tests compare English sentences. The checks above are
  // EXPECTs, which do not leave the test on failure, so this line is still reached.
  L10n::install(QStringLiteral("en"), {});
}

TEST(MarketChecks, AnOfferIsRefusedForTheFirstRuleItBreaks) {
  const MarketplaceItemKey sword = MarketplaceItemKey::item(5);
  // One call of the check: `open` is how many offer slots are taken, `owned` is what the seller
  // holds, and an empty `message` means the offer may be posted.
  struct Case {
    std::int64_t open;
    std::int64_t gold;
    MarketplaceItemKey key;
    std::int64_t owned;
    std::int64_t quantity;
    MarketplaceSide side;
    std::int64_t price;
    std::optional<std::string> message;
  };
  // The second row would fail on gold as well, with 0 gold for a 10 gold bid, yet the slot message
  // wins. Limits are tested from both sides: 20 open offers refuse and 19 pass; a bid of 10 at 10
  // needs 100 gold, so 99 refuses and 100 passes. Sell rows pass with 0 gold, since a seller
  // reserves goods and not gold.
  const std::vector<Case> cases = {
      {20, 0, sword, 5, 1, MarketplaceSide::sell, 10, "All 20 sell offer slots are in use"},
      {20, 0, sword, 5, 1, MarketplaceSide::buy, 10, "All 20 buy offer slots are in use"},
      {0, 0, sword, 5, 0, MarketplaceSide::sell, 10, "Enter an amount"},
      {0, 0, sword, 50'000, 10'001, MarketplaceSide::sell, 10, "At most 10,000 per offer"},
      {0, 0, sword, 5, 1, MarketplaceSide::sell, 0, "Set a price per unit"},
      {0, 0, sword, 5, 1, MarketplaceSide::sell, 100'000'000'001, "Price is too high"},
      {0, 0, sword, 2, 3, MarketplaceSide::sell, 10, "You only have 2 in your bag"},
      {0, 0, quillCoinsKey(), 1'500, 2'000, MarketplaceSide::sell, 10, "You only have 1,500 Quill Coins"},
      {0, 99, sword, 0, 10, MarketplaceSide::buy, 10, "Not enough gold to reserve this offer"},
      {0, 100, sword, 0, 10, MarketplaceSide::buy, 10, std::nullopt},
      {19, 0, sword, 3, 3, MarketplaceSide::sell, 10, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validateMarketOffer(c.open, c.gold, c.key, c.owned, c.quantity, c.side, c.price), c.message)
        << c.quantity << " at " << c.price;
  }
}

TEST(MarketChecks, AFillIsRefusedForTheFirstRuleItBreaks) {
  // In a fill the player stands on the other side of the offer: filling a sell offer costs gold,
  // filling a buy offer costs goods. The rows therefore give gold for `sell` and an owned count
  // for `buy` and `coins`.
  const MarketOffer sell = offer("s", MarketplaceSide::sell, MarketplaceItemKey::item(5), 50, 12);
  const MarketOffer buy = offer("b", MarketplaceSide::buy, MarketplaceItemKey::item(5), 50, 12);
  const MarketOffer coins = offer("c", MarketplaceSide::buy, quillCoinsKey(), 3, 12'000);
  // A unit price of 200,000,000,000 is twice the market's limit, so even one unit has no valid
  // gross. The helper sets prices unchecked, which lets the test build such an offer.
  MarketOffer dear = sell;
  dear.unitPriceGold = 200'000'000'000;
  struct Case {
    std::int64_t gold;
    // Points at the offers declared above, which must therefore outlive the table.
    const MarketOffer* o;
    std::int64_t owned;
    std::int64_t quantity;
    std::optional<std::string> message;
  };
  // The total is checked before what the player can pay. 11,000 coins at 3 gold come to just
  // 33,000, but the quantity is over 10,000, so there is no valid gross and that message comes
  // before the one about owning 1,200. For gold the limit is exact: 12 at 50 cost 600, so 599
  // refuses and 600 passes.
  const std::vector<Case> cases = {
      {1'000, &sell, 0, 0, "Enter an amount"},
      {1'000, &sell, 0, 13, "Only 12 available"},
      {1'000, &dear, 0, 1, "Total value is too high"},
      {599, &sell, 0, 12, "Not enough gold"},
      {600, &sell, 0, 12, std::nullopt},
      {0, &buy, 2, 3, "You only have 2 in your bag"},
      {0, &coins, 1'200, 11'000, "Total value is too high"},
      {0, &coins, 1'200, 5'000, "You only have 1,200 Quill Coins"},
      {0, &buy, 3, 3, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validateMarketFill(c.gold, *c.o, c.owned, c.quantity), c.message) << c.o->id << " " << c.quantity;
  }
}

// The label shows at most the two largest units and drops the rest: 25 hours 10 minutes read "1d
// 1h". Minutes are cut, not rounded, so 59 minutes 30 seconds give "59m", but anything under a
// minute still shows "1m", because "0m" would look expired. Zero and negative spans both read
// "Expired".
TEST(MarketLabels, TimeLeftReadsInDaysHoursOrMinutes) {
  struct Case {
    std::chrono::microseconds left;
    const char* label;
  };
  for (const Case c : {Case{minutes(59) + seconds(30), "59m"}, {hours(25) + minutes(10), "1d 1h"},
                       {seconds(20), "1m"}, {hours(3) + minutes(12), "3h 12m"}, {hours(53), "2d 5h"},
                       {std::chrono::microseconds(0), "Expired"}, {-seconds(5), "Expired"}}) {
    EXPECT_EQ(marketTimeLeftLabel(kNoon + c.left, kNoon), c.label);
  }
}

// The share is the seconds left over 604,800, held between 0 and 1: 302,400 left give 0.5. An
// expiry further off than a week stays at 1, and a past one at 0, so a bar drawn from the share
// cannot run over its ends.
TEST(MarketLabels, TheLifetimeShareCountsWholeSecondsOfSevenDays) {
  EXPECT_DOUBLE_EQ(marketLifetimeFraction(kNoon + seconds(604'800), kNoon), 1.0);
  EXPECT_DOUBLE_EQ(marketLifetimeFraction(kNoon + seconds(302'400), kNoon), 0.5);
  EXPECT_DOUBLE_EQ(marketLifetimeFraction(kNoon + seconds(999'999), kNoon), 1.0);
  EXPECT_DOUBLE_EQ(marketLifetimeFraction(kNoon - seconds(1), kNoon), 0.0);
  // Twenty hours are about 12 % of the week: urgent.
  EXPECT_LT(marketLifetimeFraction(kNoon + hours(20), kNoon), kMarketUrgentFraction);
  // Thirty hours are 108,000 of 604,800 seconds, about 18 %, so the urgent limit has to lie
  // between this share and that of twenty hours.
  EXPECT_GT(marketLifetimeFraction(kNoon + hours(30), kNoon), kMarketUrgentFraction);
}

// The second argument is the offset from UTC in seconds, handed in so that the result does not
// hang on the machine's time zone. The offset is applied before the date is split: ten hours back
// from 09:05 on the 7th is 23:05 on the 6th, so the day changes with it. The day has no leading
// zero, the hour does.
TEST(MarketLabels, AParcelsDateIsDayMonthAndTimeInLocalTime) {
  EXPECT_EQ(marketParcelDateLabel(kNoon, 0), "7 Mar 09:05");
  EXPECT_EQ(marketParcelDateLabel(kNoon, 3600), "7 Mar 10:05");
  EXPECT_EQ(marketParcelDateLabel(kNoon, -10 * 3600), "6 Mar 23:05");
  // One minute before the year turns, this catches a label that takes the day or month from the
  // wrong side of midnight. The label carries no year.
  const sim::Timestamp newYearsEve = sim::timestampFromMillis(1'735'689'540'000);  // 31 Dec 2024 23:59 UTC
  EXPECT_EQ(marketParcelDateLabel(newYearsEve, 0), "31 Dec 23:59");
}

TEST(MarketLabels, EveryRefusalHasItsSentenceAndAnUnknownOneAGeneralOne) {
  struct Case {
    const char* code;
    const char* sentence;
  };
  // Codes are matched exactly, including case: "Offer_Limit" gets the general sentence where
  // "offer_limit" gets its own. Two codes may share one sentence, as invalid_offer and
  // invalid_quantity do. A new code from the simulation falls to the general sentence until it is
  // given one here.
  for (const Case c : {Case{"npc_not_in_range", "Stand closer to the Auctioneer"},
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
                       {"Offer_Limit", "The Auctioneer refused the request"},
                       {"", "The Auctioneer refused the request"}}) {
    EXPECT_EQ(marketplaceRejectionMessage(c.code), c.sentence) << c.code;
  }
}

TEST(MarketDialogs, ANewOfferStartsFromABetterPriceThanTheBook) {
  struct Case {
    MarketplaceSide side;
    std::optional<std::int64_t> ask;
    std::optional<std::int64_t> bid;
    std::optional<std::int64_t> suggested;
  };
  // A seller starts one gold under the lowest ask, 250 giving 249, but never below 1, so an ask of
  // 1 is matched. A buyer starts one gold over the highest bid, 40 giving 41. When the player's
  // own side of the book is empty, the best price of the other side is taken as it is, and with
  // neither there is no suggestion.
  for (const Case c : {Case{MarketplaceSide::sell, 1, std::nullopt, 1}, {MarketplaceSide::sell, 250, 10, 249},
                       {MarketplaceSide::sell, std::nullopt, 40, 40}, {MarketplaceSide::buy, 90, 40, 41},
                       {MarketplaceSide::buy, 90, std::nullopt, 90},
                       {MarketplaceSide::buy, std::nullopt, std::nullopt, std::nullopt}}) {
    EXPECT_EQ(marketSuggestedPrice(c.side, c.ask, c.bid), c.suggested);
  }
}

// For a bid the cap is gold over price in whole units, 1,000 / 30 = 33, and never more than
// 10,000.
TEST(MarketDialogs, TheQuantityCapsFollowWhatIsOwnedOrWhatTheGoldPaysFor) {
  EXPECT_EQ(marketCreateQuantityCap(MarketplaceSide::buy, 0, 1'000, 30), 33);
  // With no price set yet there is nothing to divide by, so the cap is the market's own limit per
  // offer.
  EXPECT_EQ(marketCreateQuantityCap(MarketplaceSide::buy, 0, 1'000, 0), 10'000);
  EXPECT_EQ(marketCreateQuantityCap(MarketplaceSide::sell, 25'000, 0, 1), 10'000);
  EXPECT_EQ(marketCreateQuantityCap(MarketplaceSide::sell, 3, 0, 1), 3);
  const MarketOffer sell = offer("s", MarketplaceSide::sell, MarketplaceItemKey::item(5), 50, 12);
  const MarketOffer buy = offer("b", MarketplaceSide::buy, MarketplaceItemKey::item(5), 50, 12);
  // Filling a sell offer is limited by gold and by what is left: 300 / 50 = 6, while 100,000 gold
  // would pay for 2,000 but 12 remain. The result can be 0, which the dialog has to deal with on
  // its own.
  EXPECT_EQ(marketFillMax(sell, 0, 300), 6);
  EXPECT_EQ(marketFillMax(sell, 0, 10), 0);
  EXPECT_EQ(marketFillMax(sell, 0, 100'000), 12);
  // Filling a buy offer takes the smaller of what the player owns and what is still wanted; gold
  // plays no part.
  EXPECT_EQ(marketFillMax(buy, 0, 0), 0);
  EXPECT_EQ(marketFillMax(buy, 30, 0), 12);
}

TEST(MarketDialogs, AQuantityStepStaysWithinOneAndTheCap) {
  EXPECT_EQ(marketQuantityStep(1, -1, 5), 1);
  EXPECT_EQ(marketQuantityStep(1, +1, 5), 2);
  EXPECT_EQ(marketQuantityStep(5, +1, 5), 5);
  EXPECT_EQ(marketQuantityStep(3, +1, 0), 1) << "no cap above 0: every step gives 1";
  // The second argument is the most digits kept. Other characters are dropped first and do not
  // count towards it.
  EXPECT_EQ(marketDigitsOnly("12ab3", 10), "123");
  EXPECT_EQ(marketDigitsOnly("12345678901234", 12), "123456789012");
  // Empty text reads as 0, the same as a number too large to hold. The offer checks refuse 0 for
  // both an amount and a price, so neither case can turn into a wrong figure in a request.
  EXPECT_EQ(marketParseAmount(""), 0);
  EXPECT_EQ(marketParseAmount("07"), 7);
  EXPECT_EQ(marketParseAmount("99999999999999999999"), 0) << "past the 64-bit range reads as nothing";
}

TEST_F(Catalog, OrderBooksKeepOpenOffersOfTheKeyBestFirstAndOlderFirstAtOnePrice) {
  const MarketplaceItemKey key = MarketplaceItemKey::item(5);
  // The three offers that must not show up, "other", "empty" and "done" below, are all priced at
  // 1. If one of them slipped in it would become the lowest ask and the first row, so the checks
  // on order and price would catch it. "s2" comes before "s1" here so that their order by age must
  // come from sorting.
  std::vector<MarketOffer> offers = {
      offer("s2", MarketplaceSide::sell, key, 30, 2, kNoon + seconds(5)),
      offer("s1", MarketplaceSide::sell, key, 30, 1, kNoon),
      offer("s0", MarketplaceSide::sell, key, 20, 4),
      offer("b0", MarketplaceSide::buy, key, 10, 3),
      offer("b1", MarketplaceSide::buy, key, 15, 5),
      offer("other", MarketplaceSide::sell, MarketplaceItemKey::item(5, 3), 1, 1),
      offer("empty", MarketplaceSide::sell, key, 1, 0),
  };
  MarketOffer done = offer("done", MarketplaceSide::sell, key, 1, 3);
  // Three units are still left on this offer, so it is the status alone that keeps it out of the
  // book.
  done.status = sim::MarketplaceOfferStatus::filled;
  offers.push_back(done);
  const MarketOrderBook book = MarketOrderBook::forKey(offers, key);
  std::vector<std::string> sells;
  for (const auto& o : book.sellOffers) sells.push_back(o.id);
  EXPECT_EQ(sells, (std::vector<std::string>{"s0", "s1", "s2"}));
  ASSERT_EQ(book.buyOffers.size(), 2u);
  EXPECT_EQ(book.buyOffers.front().id, "b1");
  EXPECT_EQ(book.lowestAsk(), 20);
  EXPECT_EQ(book.highestBid(), 15);
  // Supply and demand add up units, not offers: 4 + 1 + 2 on the sell side and 3 + 5 on the buy
  // side.
  EXPECT_EQ(book.supply(), 7);
  EXPECT_EQ(book.demand(), 8);
  const MarketOrderBook none = MarketOrderBook::forKey({}, key);
  // An empty book has no price at all, which is not the same as a price of 0; the sums, however,
  // are plain zeros.
  EXPECT_EQ(none.lowestAsk(), std::nullopt);
  EXPECT_EQ(none.supply(), 0);
}

TEST_F(Catalog, BrowseRowsFilterBySearchCategoryAndActivitySortedAsAsked) {
  const std::vector<MarketCatalogEntry> catalog = MarketItemVisuals::catalog();
  ASSERT_GT(catalog.size(), 10u);
  const std::int64_t weapon = firstOfKind(sim::ItemKind::weapon);
  const std::int64_t potion = firstOfKind(sim::ItemKind::healing);
  ASSERT_GT(weapon, 0);
  ASSERT_GT(potion, 0);
  // No summaries, active only: the coin row alone.
  auto rows = buildMarketBrowseRows(catalog, MarketCategory::all, true, "", MarketSort::alphabetical, {});
  // The coin row stays although nothing is on offer for it, so coins can be listed even when the
  // ledger is otherwise empty.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(isQuillCoinsKey(rows.front().key));
  EXPECT_EQ(rows.front().name, "Quill Coins");

  // Arguments run: key, lowest ask, highest bid, units for sale, units wanted. An absent price
  // means no offers on that side.
  const auto summary = [](MarketplaceItemKey key, std::optional<std::int64_t> ask, std::optional<std::int64_t> bid,
                          std::int64_t sell, std::int64_t buy) {
    return sim::MarketplaceCatalogSummary{std::move(key), ask, bid, sell, buy};
  };
  const std::vector<sim::MarketplaceCatalogSummary> summaries = {
      summary(MarketplaceItemKey::item(weapon), 500, std::nullopt, 1, 0),
      summary(MarketplaceItemKey::item(weapon, 3), 900, 800, 1, 2),
      summary(MarketplaceItemKey::item(potion), std::nullopt, 12, 0, 7),
  };
  rows = buildMarketBrowseRows(catalog, MarketCategory::all, true, "", MarketSort::alphabetical, summaries);
  ASSERT_EQ(rows.size(), 4u) << "the coin row, both weapon keys, the potion";
  EXPECT_TRUE(isQuillCoinsKey(rows[0].key));
  // Lowest price: rows without an ask after those with one, whatever their name.
  rows = buildMarketBrowseRows(catalog, MarketCategory::all, true, "", MarketSort::bestSell, summaries);
  EXPECT_EQ(rows[0].lowestSellPrice, 500);
  EXPECT_EQ(rows[1].lowestSellPrice, 900);
  EXPECT_FALSE(rows[2].lowestSellPrice.has_value());
  EXPECT_FALSE(rows[3].lowestSellPrice.has_value());
  // Sorted by bid, the highest comes first: 800 for the enhanced weapon, then 12 for the potion.
  rows = buildMarketBrowseRows(catalog, MarketCategory::all, true, "", MarketSort::bestBuy, summaries);
  EXPECT_EQ(rows[0].highestBuyPrice, 800);
  EXPECT_EQ(rows[1].highestBuyPrice, 12);
  rows = buildMarketBrowseRows(catalog, MarketCategory::all, true, "", MarketSort::volume, summaries);
  // Volume is both sides together. The potion leads with 0 + 7, ahead of the enhanced weapon with
  // 1 + 2 and the plain one with 1 + 0.
  EXPECT_EQ(rows[0].sellQuantity + rows[0].buyQuantity, 7);
  // A category keeps its own goods; the enhanced key has a row beside the plain one.
  rows = buildMarketBrowseRows(catalog, MarketCategory::weapons, true, "", MarketSort::alphabetical, summaries);
  ASSERT_EQ(rows.size(), 2u);
  // The sum is 3 + 0 whichever of the two rows comes first, so the test does not depend on how
  // their names sort.
  EXPECT_EQ(rows[1].key.enhanceLevel + rows[0].key.enhanceLevel, 3);
  // Off: every weapon of the catalog; on with a search, unlisted matches too.
  const auto all = buildMarketBrowseRows(catalog, MarketCategory::weapons, false, "", MarketSort::alphabetical, {});
  EXPECT_GT(all.size(), 2u);
  const std::string name = sim::ItemImport::byId(potion)->name;
  // The blanks on both ends must be trimmed before matching, or no name would be found. The word
  // is cut from a real name, at most four characters, so at least the potion itself matches
  // whatever the catalog holds.
  const std::string word = "  " + name.substr(0, std::min<std::size_t>(4, name.size())) + "  ";
  rows = buildMarketBrowseRows(catalog, MarketCategory::all, true, word, MarketSort::alphabetical, {});
  EXPECT_FALSE(rows.empty()) << word;
  for (const auto& r : rows) EXPECT_NE(r.name.find(name.substr(0, 4)), std::string::npos) << r.name;
  // Counts: keys, not units, each also under "all".
  const auto counts = marketCategoryOfferCounts(summaries);
  EXPECT_EQ(counts.at(MarketCategory::all), 3);
  EXPECT_EQ(counts.at(MarketCategory::weapons), 2);
  EXPECT_EQ(counts.at(MarketCategory::potions), 1);
  // A category without offers has no entry, not an entry of 0, so look for the key before reading
  // it.
  EXPECT_FALSE(counts.contains(MarketCategory::runes));
}

TEST_F(Catalog, AGoodsGlowAndTagsFollowItsElementEnhancementAndTier) {
  const std::int64_t weapon = firstOfKind(sim::ItemKind::weapon);
  ASSERT_GT(weapon, 0);
  // Key arguments are class, enhancement, material tier and element. This weapon has both an
  // enhancement and an element, and the element's colour wins; the enhancement's own glow shows
  // when there is no element, as in the next check.
  EXPECT_EQ(MarketItemVisuals::glow(MarketplaceItemKey::item(weapon, 3, 0, "fire")), 0xF07A3Cu);
  EXPECT_EQ(MarketItemVisuals::glow(MarketplaceItemKey::item(weapon, 3)), kMarketEnhanceGlow);
  EXPECT_EQ(MarketItemVisuals::glow(MarketplaceItemKey::item(weapon, 0, 0, "physical")), std::nullopt);
  // An element the table does not know is treated like "physical": no glow, and no error.
  EXPECT_EQ(MarketItemVisuals::glow(MarketplaceItemKey::item(weapon, 0, 0, "plasma")), std::nullopt);
  EXPECT_EQ(MarketItemVisuals::glow(quillCoinsKey()), kMarketCoinGlow);
  const auto fire = MarketItemVisuals::tags(MarketplaceItemKey::item(weapon, 3, 0, "fire"));
  ASSERT_EQ(fire.size(), 1u);
  EXPECT_EQ(fire[0], (MarketTag{0xF07A3C, "Fire"}));
  // Enhancement gives a glow but no tag, which is also why the fire weapon at +3 has a single tag.
  EXPECT_TRUE(MarketItemVisuals::tags(MarketplaceItemKey::item(weapon, 3)).empty());
  EXPECT_TRUE(MarketItemVisuals::tags(quillCoinsKey()).empty());
  const auto tiered = MarketItemVisuals::tags(MarketplaceItemKey::item(weapon, 0, 2));
  ASSERT_EQ(tiered.size(), 1u);
  EXPECT_EQ(tiered[0].rgb, kMarketMaterialTag);
  EXPECT_FALSE(tiered[0].label.empty());
}

TEST_F(Catalog, TheOrderBooksHeaderReadsItsKindAndStatsFromTheItemCard) {
  const std::int64_t weapon = firstOfKind(sim::ItemKind::weapon);
  ASSERT_GT(weapon, 0);
  const MarketplaceItemKey key = MarketplaceItemKey::item(weapon, 3, 2, "fire");
  // The same goods described twice, once as a bag entry and once as a key. All four properties
  // must agree between them, or the card and the heading would be about different items.
  sim::HeadlessInventoryEntry one;
  one.itemClassId = weapon;
  one.enhanceLevel = 3;
  one.materialTier = 2;
  one.attackElement = "fire";
  const ItemDetailsViewData card = ItemDetailsViewData::fromStashEntry(one, nullptr);
  const MarketDetailHeading heading = marketDetailHeading(key);
  EXPECT_EQ(heading.kind, card.kindLabel.empty() ? std::string("Item") : card.kindLabel);
  EXPECT_NE(heading.kind, std::string(marketCategoryLabel(MarketCategory::weapons))) << "the card's kind, not the rail's";
  std::vector<std::string> expected;
  // The expected tags are worked out from the card, so the test follows changes to the catalog's
  // stats. Material and Enhance lines are left out because the heading does not repeat them among
  // the stats.
  for (const ItemStatLine& line : card.statLines) {
    if (line.label == "Material" || line.label == "Enhance") continue;
    expected.push_back(line.label + " " + line.value);
  }
  // Without this guard a weapon with no stats would compare two empty lists and pass without
  // testing anything.
  ASSERT_FALSE(expected.empty()) << "a weapon's card has a combat stat";
  std::vector<std::string> shown;
  for (const MarketTag& tag : heading.statTags) {
    EXPECT_EQ(tag.rgb, kMarketStatTag);
    shown.push_back(tag.label);
  }
  EXPECT_EQ(shown, expected);
  for (const std::string& label : shown) {
    EXPECT_FALSE(label.starts_with("Material ") || label.starts_with("Enhance ")) << label;
  }
  const MarketDetailHeading coin = marketDetailHeading(quillCoinsKey());
  EXPECT_EQ(coin.kind, "Premium currency");
  EXPECT_TRUE(coin.statTags.empty());
}

TEST_F(Catalog, TheBagIsMatchedByClassLevelTierAndElement) {
  const std::int64_t potion = firstOfKind(sim::ItemKind::healing);
  const std::int64_t weapon = firstOfKind(sim::ItemKind::weapon);
  // Slot 0 stays a default entry, an empty slot, so the first potion is at index 1 and a search
  // that counted only filled slots would give the wrong index.
  std::vector<sim::HeadlessInventoryEntry> bag(5);
  bag[1] = {.itemClassId = potion, .count = 5};
  bag[2] = {.itemClassId = potion, .count = 2, .materialTier = 1};
  bag[3] = {.itemClassId = weapon, .attackElement = "fire"};
  bag[4] = {.itemClassId = potion, .count = 3};
  // The two plain stacks add up to 5 + 3 = 8. The stack of 2 with a material tier is a different
  // good and is left out.
  EXPECT_EQ(MarketItemVisuals::ownedCount(bag, 0, MarketplaceItemKey::item(potion)), 8);
  EXPECT_EQ(MarketItemVisuals::firstBagIndex(bag, MarketplaceItemKey::item(potion)), 1);
  EXPECT_EQ(MarketItemVisuals::firstBagIndex(bag, MarketplaceItemKey::item(weapon)), -1) << "another element";
  EXPECT_EQ(MarketItemVisuals::firstBagIndex(bag, MarketplaceItemKey::item(weapon, 0, 0, "fire")), 3);
  // Coins are not kept in the bag: their count is the balance passed as second argument, and their
  // index is -1 even when the balance is not zero.
  EXPECT_EQ(MarketItemVisuals::ownedCount(bag, 77, quillCoinsKey()), 77);
  EXPECT_EQ(MarketItemVisuals::firstBagIndex(bag, quillCoinsKey()), -1);
  // Turning a bag entry into a key keeps its element, so the key found this way matches the same
  // slot again.
  EXPECT_EQ(marketplaceKeyForBagItem(bag[3]), MarketplaceItemKey::item(weapon, 0, 0, "fire"));
}

TEST_F(Catalog, BoundCraftedUniqueAndCoinGoodsCannotBeListed) {
  const std::int64_t potion = firstOfKind(sim::ItemKind::healing);
  EXPECT_TRUE(marketplaceCanListBagItem({.itemClassId = potion}));
  // A bound class stays with its owner, as the world checks when it takes the goods.
  for (const auto& [id, item] : sim::ItemImport::importedItems()) {
    if (sim::isBoundEntry({.itemClassId = id})) {
      EXPECT_FALSE(marketplaceCanListBagItem({.itemClassId = id})) << id;
    }
  }
  sim::HeadlessInventoryEntry crafted{.itemClassId = potion};
  // The entry is the same potion that was accepted above; having craft data, even empty, is what
  // makes it refused.
  crafted.craft = sim::CraftedItemData{};
  EXPECT_FALSE(marketplaceCanListBagItem(crafted));
  for (const auto& [id, item] : sim::ItemImport::importedItems()) {
    if (item.unique || item.kind == sim::ItemKind::gold) {
      EXPECT_FALSE(marketplaceCanListBagItem({.itemClassId = id})) << id;
    }
  }
  // The catalog offered for browsing must keep to the same limits as the bag, or players could
  // open books for goods nobody can list. Chests and classes drawn with a "world/" sprite are left
  // out here too.
  for (const MarketCatalogEntry& e : MarketItemVisuals::catalog()) {
    const sim::ItemData* d = sim::ItemImport::byId(e.itemClassId);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->unique || d->kind == sim::ItemKind::gold || d->kind == sim::ItemKind::chest) << e.itemClassId;
    EXPECT_FALSE(d->spriteAsset && d->spriteAsset->starts_with("world/")) << e.itemClassId;
  }
}

// The panel over a fake world: what it sent, and a hero with a purse and a bag.
struct Panel : Catalog {
  Panel() {
    hero.gold = 1'000;
    hero.inventory = {{.itemClassId = potionClass(), .count = 4}};
    // The ports read the fixture's members on each call, so a test can change the hero, the link
    // or the clock halfway and the panel sees it at once. Nothing carries out the requests: they
    // are only recorded, and gold and bag stay as the test sets them. With actorId null, requests
    // still go out as "local", the name the hero is built with.
    state.setPorts({.hero = [this] { return &hero; },
                    .canSubmit = [this] { return linked; },
                    .submit = [this](const sim::SimIntent& i) { sent.push_back(i); },
                    .now = [this] { return now; },
                    .actorId = nullptr});
  }
  static std::int64_t potionClass() { return firstOfKind(sim::ItemKind::healing); }
  // The latest request as type T, or null when none has been sent. Fetch it again after each
  // request, since adding to `sent` can move the stored intents.
  template <class T>
  const T* last() const {
    return sent.empty() ? nullptr : sent.back().template as<T>();
  }
  // An answer for the local player with nothing on offer. With no book in it, new offers get no
  // suggested price, and tests set one by hand before they confirm.
  sim::MarketplaceSnapshotEvent snapshot() const {
    sim::MarketplaceSnapshotEvent e;
    e.actorId = "local";
    return e;
  }
  sim::HeadlessActor hero{"local", 101, 0, 0};
  bool linked = true;
  sim::Timestamp now = kNoon;
  std::vector<sim::SimIntent> sent;
  // Members are destroyed in reverse order, so the panel goes before the hero, clock and list its
  // ports refer to. Keep it last.
  MarketplacePanelState state;
};

TEST_F(Panel, OpeningBrowsesFirstWithAnIdEndingInZeroAndCountsOn) {
  state.open();
  ASSERT_EQ(sent.size(), 1u);
  const auto* browse = last<sim::BrowseMarketplaceIntent>();
  ASSERT_NE(browse, nullptr);
  EXPECT_EQ(browse->actorId, "local");
  const std::string micros = std::to_string(kNoon.time_since_epoch().count());
  // An id is "mkt-", the clock's count and a running number. The number starts over with each
  // opening, so after a reopening it is the time part that tells the new "-0" from the old one.
  EXPECT_EQ(browse->requestId, "mkt-" + micros + "-0");
  now += seconds(1);
  ASSERT_TRUE(state.browse());
  EXPECT_EQ(last<sim::BrowseMarketplaceIntent>()->requestId,
            "mkt-" + std::to_string(now.time_since_epoch().count()) + "-1");
  // Opened again, the counter starts over.
  state.close();
  state.open();
  EXPECT_TRUE(last<sim::BrowseMarketplaceIntent>()->requestId.ends_with("-0"));
}

TEST_F(Panel, WithoutALinkNothingIsSentAndTheHouseIsClosed) {
  linked = false;
  state.open();
  // The link is asked before an id is made or anything is stored, so a closed house leaves no
  // trace but the notice.
  EXPECT_TRUE(sent.empty());
  ASSERT_TRUE(state.notice().has_value());
  EXPECT_EQ(state.notice()->text, "The Auction House is closed right now");
  EXPECT_TRUE(state.notice()->isError);
  EXPECT_EQ(state.requestCounter(), 0) << "no id is made for a request that does not leave";
}

TEST_F(Panel, ANoticeLastsSixSecondsForARefusalAndFourForASuccess) {
  state.open();
  state.applyEvent(snapshot());
  EXPECT_FALSE(state.notice().has_value()) << "a browse tells nothing";
  state.applyEvent(sim::MarketplaceRejectedEvent{"local", "offer_limit"});
  ASSERT_TRUE(state.notice().has_value());
  EXPECT_EQ(state.notice()->text, "All offer slots of that type are in use");
  // Notices run out by the panel's clock when they are read, with no timer to fire. At 5,999 ms
  // the refusal still shows; one more millisecond makes exactly 6,000 and it is gone.
  now += std::chrono::milliseconds(5'999);
  EXPECT_TRUE(state.notice().has_value());
  now += std::chrono::milliseconds(1);
  EXPECT_FALSE(state.notice().has_value());
  state.beginCreateOffer(sim::MarketplaceItemKey::item(potionClass()), MarketplaceSide::sell);
  // The snapshot held no offers, so the price field starts empty and confirming would fail without
  // this.
  std::get<MarketCreateOfferDialog>(state.dialog()).setPrice(7);
  ASSERT_TRUE(state.confirmDialog());
  // Any view that arrives while a success is waiting counts as the answer to it. That is why the
  // posted notice appears here although the snapshot says nothing about the offer.
  state.applyEvent(snapshot());
  ASSERT_TRUE(state.notice().has_value());
  EXPECT_EQ(state.notice()->text, "Sell offer posted for " + MarketItemVisuals::name(MarketplaceItemKey::item(potionClass())));
  EXPECT_FALSE(state.notice()->isError);
  now += std::chrono::milliseconds(3'999);
  EXPECT_TRUE(state.notice().has_value());
  now += std::chrono::milliseconds(1);
  EXPECT_FALSE(state.notice().has_value());
}

TEST_F(Panel, TheNextViewTellsTheLastRequestsSuccessAndARefreshTellsNothing) {
  state.open();
  state.applyEvent(snapshot());
  // A fill, then a refresh while the fill is unanswered: the refresh is the
  // last request, so the next view tells no success.
  state.beginFill(offer("o1", MarketplaceSide::sell, MarketplaceItemKey::item(potionClass()), 10, 3));
  ASSERT_TRUE(state.confirmDialog());
  // Just one waiting success is remembered, that of the last request sent. A refresh replaces it
  // with nothing to tell, so a view meant for the refresh cannot be taken for the fill's answer.
  ASSERT_TRUE(state.browse());
  state.applyEvent(snapshot());
  EXPECT_FALSE(state.notice().has_value());
  // A fill answered by a view: its success is told once.
  state.beginFill(offer("o1", MarketplaceSide::sell, MarketplaceItemKey::item(potionClass()), 10, 3));
  ASSERT_TRUE(state.confirmDialog());
  state.applyEvent(snapshot());
  ASSERT_TRUE(state.notice().has_value());
  EXPECT_EQ(state.notice()->text, "Purchase complete - collect it from your Mailbox");
  state.dismissNotice();
  // The success was used up by the first view, so a second one must not bring the notice back.
  state.applyEvent(snapshot());
  EXPECT_FALSE(state.notice().has_value());
  // A refusal cancels the success waiting: the view after it tells nothing.
  ASSERT_TRUE(state.collect("ibx_1"));
  ASSERT_TRUE(state.collectAll());
  // The refusal clears what was waiting, here the success of collectAll, which had itself replaced
  // that of the single parcel.
  state.applyEvent(sim::MarketplaceRejectedEvent{"local", "inventory_full"});
  EXPECT_EQ(state.notice()->text, "Your bag is full - make room to collect");
  state.dismissNotice();
  state.applyEvent(snapshot());
  EXPECT_FALSE(state.notice().has_value());
  // Without a link nothing leaves and the success waiting stays.
  ASSERT_TRUE(state.collectAll());
  linked = false;
  // A refresh that cannot leave must not replace the waiting success, since the earlier request
  // may still be answered. Its own notice is dismissed below so that the next one seen must come
  // from the view.
  EXPECT_FALSE(state.browse());
  EXPECT_EQ(state.notice()->text, "The Auction House is closed right now");
  state.dismissNotice();
  state.applyEvent(snapshot());
  ASSERT_TRUE(state.notice().has_value());
  EXPECT_EQ(state.notice()->text, "All parcels collected");
}

TEST_F(Panel, APostedOfferTakesTheDialogsAmountPriceAndBagSlot) {
  state.open();
  const auto key = MarketplaceItemKey::item(potionClass());
  state.beginCreateOffer(key, MarketplaceSide::sell);
  // The reference points into the panel's own dialog, so changes through it are what confirmDialog
  // sends. It must not be used after a confirm that succeeds or after another dialog is opened.
  auto& d = std::get<MarketCreateOfferDialog>(state.dialog());
  EXPECT_EQ(d.quantity, 4) << "the whole of what the bag holds";
  EXPECT_TRUE(d.priceText.empty()) << "no book, no suggestion";
  EXPECT_TRUE(d.validationNeutral());
  EXPECT_EQ(d.validation(), "Set a price per unit");
  // A refused confirm sends nothing and leaves the dialog open with its entries, so the test can
  // go on to type a price into it.
  EXPECT_FALSE(state.confirmDialog());
  // Typed text passes through the digit filter: the "x" is dropped and 250 is left.
  d.typePrice("25x0");
  EXPECT_EQ(d.unitPrice(), 250);
  d.quantity = 3;
  ASSERT_TRUE(state.confirmDialog());
  const auto* sell = last<sim::CreateMarketplaceSellOfferIntent>();
  ASSERT_NE(sell, nullptr);
  EXPECT_EQ(sell->inventoryIndex, 0);
  EXPECT_EQ(sell->itemClassId, potionClass());
  EXPECT_EQ(sell->quantity, 3);
  EXPECT_EQ(sell->unitPriceGold, 250);
  EXPECT_FALSE(state.dialogOpen());
  // The coin key starts at 1 and names no bag slot.
  hero.quillCoins = 50;
  state.beginCreateOffer(quillCoinsKey(), MarketplaceSide::sell);
  auto& coins = std::get<MarketCreateOfferDialog>(state.dialog());
  EXPECT_EQ(coins.quantity, 1);
  coins.setPrice(9);
  ASSERT_TRUE(state.confirmDialog());
  // -1 fits the coin key having no slot; the commodity kind is what tells the simulation that
  // coins are meant.
  EXPECT_EQ(last<sim::CreateMarketplaceSellOfferIntent>()->inventoryIndex, -1);
  EXPECT_EQ(last<sim::CreateMarketplaceSellOfferIntent>()->commodityKind, sim::MarketplaceCommodityKind::quillCoins);
  // A bid reserves gold: what 1,000 gold pays for at 30 each.
  state.beginCreateOffer(key, MarketplaceSide::buy);
  auto& bid = std::get<MarketCreateOfferDialog>(state.dialog());
  bid.setPrice(30);
  EXPECT_EQ(bid.maxQuantity(), 33);
  // The quantity can be set past the cap, so validation has to catch it: 34 at 30 cost 1,020 of
  // the 1,000 gold, while 33 cost 990.
  bid.quantity = 34;
  EXPECT_EQ(bid.validation(), "Not enough gold to reserve this offer");
  bid.quantity = 33;
  ASSERT_TRUE(state.confirmDialog());
  EXPECT_EQ(last<sim::CreateMarketplaceBuyOfferIntent>()->quantity, 33);
}

TEST_F(Panel, TheBagPickerOpensTheSellDialogOnlyForGoodsTheMarketTakes) {
  state.open();
  sim::HeadlessInventoryEntry crafted{.itemClassId = potionClass(), .count = 2};
  crafted.craft = sim::CraftedItemData{};
  hero.inventory.push_back(crafted);
  state.openInventoryPicker();
  // Slot 1 holds a potion of a class the market does take, so it is the craft data that turns it
  // away.
  state.pickFromBag(1);
  EXPECT_FALSE(state.dialogOpen()) << "a crafted item stays with its maker";
  ASSERT_TRUE(state.notice().has_value());
  EXPECT_EQ(state.notice()->text, "That item cannot be traded on the market");
  state.dismissNotice();
  // The bag has two entries, so slot 9 does not exist. A stale index gets the same notice as
  // unmarketable goods instead of reading past the end.
  state.pickFromBag(9);
  ASSERT_TRUE(state.notice().has_value());
  EXPECT_EQ(state.notice()->text, "That item cannot be traded on the market");
  state.pickFromBag(0);
  const auto* d = std::get_if<MarketCreateOfferDialog>(&state.dialog());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->inventoryIndex, 0);
  // 4 and not 6: the two crafted potions in the next slot share the class but are not counted into
  // the offer.
  EXPECT_EQ(d->quantity, 4);
  EXPECT_EQ(state.selectedKey(), MarketplaceItemKey::item(potionClass()));
}

TEST_F(Panel, AFillStartsAtWhatCanBeTakenAndOnlyAYesWithdraws) {
  state.open();
  state.beginFill(offer("o1", MarketplaceSide::sell, MarketplaceItemKey::item(potionClass()), 50, 12));
  EXPECT_EQ(std::get<MarketFillOfferDialog>(state.dialog()).quantity, 12) << "1,000 gold pays for 20, 12 are left";
  // 10 gold buys none at 50 each, so the most that can be taken is 0. The dialog still starts at
  // 1, a quantity that can be shown, and leaves the refusal to the check on confirm.
  hero.gold = 10;
  state.beginFill(offer("o2", MarketplaceSide::sell, MarketplaceItemKey::item(potionClass()), 50, 12));
  EXPECT_EQ(std::get<MarketFillOfferDialog>(state.dialog()).quantity, 1);
  EXPECT_FALSE(state.confirmDialog()) << "not enough gold";
  state.beginFill(offer("o3", MarketplaceSide::buy, MarketplaceItemKey::item(potionClass()), 50, 12));
  auto& sell = std::get<MarketFillOfferDialog>(state.dialog());
  // The offer wants 12 and the bag holds 4, so it starts at 4. Gold is still 10 here and does not
  // matter for handing over goods.
  EXPECT_EQ(sell.quantity, 4);
  ASSERT_TRUE(state.confirmDialog());
  EXPECT_EQ(last<sim::FillMarketplaceOfferIntent>()->offerId, "o3");
  EXPECT_EQ(last<sim::FillMarketplaceOfferIntent>()->quantity, 4);
  const std::size_t before = sent.size();
  // Opening the question sends nothing, and dismissing it sends nothing either; the withdrawal
  // leaves only on the confirm further down.
  state.beginCancel(offer("mine", MarketplaceSide::sell, MarketplaceItemKey::item(potionClass()), 50, 12));
  state.dismissDialog();
  EXPECT_EQ(sent.size(), before) << "kept";
  state.beginCancel(offer("mine", MarketplaceSide::sell, MarketplaceItemKey::item(potionClass()), 50, 12));
  ASSERT_TRUE(state.confirmDialog());
  EXPECT_EQ(last<sim::CancelMarketplaceOfferIntent>()->offerId, "mine");
}

TEST_F(Panel, TheEmptyLedgerSaysWhyItIsEmpty) {
  state.open();
  EXPECT_EQ(state.emptyLedgerMessage(),
            "Nobody is trading these goods right now. Turn off \"Active only\" to post the first offer.");
  state.filters().activeOnly = false;
  EXPECT_EQ(state.emptyLedgerMessage(), "No goods in this category.");
  state.filters().search = "  sword ";
  // The search is named without its surrounding blanks, as it is matched, and it takes precedence
  // over the category message.
  EXPECT_EQ(state.emptyLedgerMessage(), "No goods match \"sword\".");
  // The filters belong to the browse tab's view: another tab starts them afresh.
  EXPECT_TRUE(state.setTab(MarketplacePanelState::Tab::mailbox));
  // The result says whether the tab changed, so choosing the current tab again gives false.
  EXPECT_FALSE(state.setTab(MarketplacePanelState::Tab::mailbox));
  EXPECT_TRUE(state.filters().search.empty());
  EXPECT_TRUE(state.filters().activeOnly);
}

TEST(MarketLedgers, OwnOffersSortBySoonestExpiryAndParcelsNewestFirst) {
  // Expiry is creation plus seven days, so "late" runs out 71 hours after "soon". "gone" would run
  // out first of the three, so it would lead the list if its status were not checked.
  auto late = offer("late", MarketplaceSide::sell, MarketplaceItemKey::item(5), 1, 1, kNoon + hours(72));
  auto soon = offer("soon", MarketplaceSide::sell, MarketplaceItemKey::item(5), 1, 1, kNoon + hours(1));
  auto gone = offer("gone", MarketplaceSide::sell, MarketplaceItemKey::item(5), 1, 1);
  gone.status = sim::MarketplaceOfferStatus::expired;
  const auto active = marketActiveOffersByExpiry({late, gone, soon});
  ASSERT_EQ(active.size(), 2u);
  EXPECT_EQ(active[0].id, "soon");
  EXPECT_EQ(active[1].id, "late");
  sim::MarketplaceInboxEntry a{.id = "a", .createdAt = kNoon};
  sim::MarketplaceInboxEntry b{.id = "b", .createdAt = kNoon + seconds(1)};
  EXPECT_EQ(marketParcelsNewestFirst({a, b}).front().id, "b");
  EXPECT_EQ(marketParcelsWaiting(1), "1 parcel waiting");
  EXPECT_EQ(marketParcelsWaiting(2), "2 parcels waiting");
  EXPECT_STREQ(marketParcelTitle("purchase"), "Purchase delivered");
  EXPECT_STREQ(marketParcelTitle("sale_proceeds"), "Sale proceeds");
  EXPECT_STREQ(marketParcelTitle("expired"), "Offer expired");
  EXPECT_STREQ(marketParcelTitle("cancelled"), "Offer cancelled");
  EXPECT_STREQ(marketParcelTitle("lost_and_found"), "Parcel");
  auto part = offer("p", MarketplaceSide::sell, MarketplaceItemKey::item(5), 1, 40);
  // The helper sets both quantities to 40, so the listed amount is raised to make the offer look
  // partly sold. When the two are equal the label says "listed" instead of "left".
  part.originalQuantity = 100;
  EXPECT_EQ(marketOwnOfferProgress(part), "40 of 100 left");
  EXPECT_EQ(marketOwnOfferProgress(offer("n", MarketplaceSide::sell, MarketplaceItemKey::item(5), 1, 100)),
            "100 listed");
}

}  // namespace
}  // namespace quill::client
