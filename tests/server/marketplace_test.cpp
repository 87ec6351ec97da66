// The marketplace: its rules, the store's all-or-nothing commit and the
// coordinator that joins them, on the small test catalog.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "imports/quest_content.h"
#include "items/item_fixture.h"
#include "sim/core/clock.h"
#include "sim/economy/marketplace_authority.h"
#include "sim/items/sheet_revision.h"
#include "sim/map/floor_ids.h"
#include "sim/server/account_stash_store.h"
#include "sim/server/actor_lock_table.h"
#include "sim/server/marketplace_coordinator.h"
#include "sim/server/marketplace_store.h"
#include "sim/server/trade_transaction_store.h"

namespace quill::sim::testing {
namespace {

using Json = wire::Json;

// Builds an instance id by repeating one digit 32 times after the prefix, so '1' and '2' give two
// ids that can never be equal. Tests use it when they must follow one particular item from the bag
// into escrow or a parcel.
std::string itemId(char digit) {
  return "itm_" + std::string(32, digit);
}

// Runs the market's rules directly on a plain in-memory state, with no store or coordinator
// between. Tests fill a bag or purse through actor(), send one request through apply(), then read
// the returned events, the actor and the state. The market works on this same state object, so a
// test may also plant parcels in it or reset it between requests.
class MarketRulesTest : public ItemCatalogTest {
 protected:
  void SetUp() override {
    ItemCatalogTest::SetUp();
    w.add("s", 3, 3);
    w.add("b", 4, 3);
  }
  // Returns the live actor, not a copy, so writing to its bag or gold changes what the next
  // request sees. The lookup is not checked, so only ids already added to the world may be passed.
  HeadlessActor& actor(const std::string& id) { return *w.world().actorState(id); }
  std::vector<SimEvent> apply(const MarketplaceRequest& r) { return market.apply(r, w.world()); }
  // Yields the reason only when exactly one rejection came back; any other count reads as "ok". It
  // says nothing about what else the events hold.
  static std::string reason(const std::vector<SimEvent>& events) {
    const auto r = eventsOf<MarketplaceRejectedEvent>(events);
    return r.size() == 1 ? r[0].reason : std::string("ok");
  }
  // Falls back to a default snapshot when none was sent, so a missing answer looks like an empty
  // market. Tests that expect emptiness should check another field too.
  static MarketplaceSnapshotEvent snapshotOf(const std::vector<SimEvent>& events) {
    const auto s = eventsOf<MarketplaceSnapshotEvent>(events);
    return s.empty() ? MarketplaceSnapshotEvent{} : s[0];
  }
  // The two defaults matter. Index -1 names no row, so the goods are sought from the end of the
  // bag, and the fixed id "r1" makes a second call with the defaults a repeat of the first
  // request, not a new sale.
  CreateMarketplaceSellOfferIntent sell(std::int64_t classId, std::int64_t quantity, std::int64_t price,
                                        std::int64_t index = -1, const std::string& requestId = "r1") {
    return CreateMarketplaceSellOfferIntent{.actorId = "s",
                                            .requestId = requestId,
                                            .inventoryIndex = index,
                                            .itemClassId = classId,
                                            .quantity = quantity,
                                            .unitPriceGold = price};
  }
  // Needs at least one offer in the state, since the first element is read unchecked. Finished
  // offers stay in the map, so with several listed it gives whichever comes first.
  std::string onlyOfferId() const { return state.offers.begin()->first; }

  ItemWorld w;
  // Stands still until a test advances it, which lets expiry be checked to the millisecond.
  ManualClock clock{timestampFromMillis(1'700'000'000'000)};
  bool inReach = true;
  MarketplaceState state;
  // Declared last because members are built in declaration order and this one is handed the state.
  // Both callbacks read the fixture when they are called, so flipping inReach or moving the clock
  // takes effect on the next request.
  MarketplaceAuthority market{state, [this] { return clock.now(); },
                              [this](const HeadlessDungeonState&, const HeadlessActor&) { return inReach; }};
};

TEST_F(MarketRulesTest, EveryRequestNeedsItsActorARequestIdAndTheBroker) {
  EXPECT_EQ(reason(apply(BrowseMarketplaceIntent{"ghost", "r"})), "unknown_actor");
  // An id made only of spaces counts as no id at all.
  EXPECT_EQ(reason(apply(BrowseMarketplaceIntent{"s", "   "})), "invalid_request");
  inReach = false;
  EXPECT_EQ(reason(apply(BrowseMarketplaceIntent{"s", "r"})), "npc_not_in_range");
  inReach = true;
  const MarketplaceSnapshotEvent empty = snapshotOf(apply(BrowseMarketplaceIntent{"s", "r"}));
  // The actor id shows that a snapshot really arrived; the default one from snapshotOf would pass
  // the three emptiness checks below just as well.
  EXPECT_EQ(empty.actorId, "s");
  EXPECT_TRUE(empty.offers.empty() && empty.summaries.empty() && empty.myOffers.empty());
}

TEST_F(MarketRulesTest, ASellOfferHoldsTheGoodsAndARepeatIsAnsweredOnce) {
  actor("s").inventory = {entry(kOre, 8, itemId('1')), entry(kSword, 1, itemId('2'))};
  const auto first = apply(sell(kOre, 5, 12, 0));
  ASSERT_EQ(reason(first), "ok");
  // Taking goods out of the bag must tell the client once that the bag changed.
  EXPECT_EQ(eventsOf<EquipmentChangedEvent>(first).size(), 1u);
  ASSERT_EQ(state.offers.size(), 1u);
  const MarketplaceOffer& o = state.offers.begin()->second;
  EXPECT_EQ(o.remainingQuantity, 5);
  ASSERT_EQ(o.escrowItems.size(), 1u);
  EXPECT_EQ(o.escrowItems[0].count, 5);
  // 8 ore less the 5 listed leaves 3 in the row, so the goods are never in the bag and in escrow
  // at once.
  EXPECT_EQ(actor("s").inventory[0].count, 3);
  // The same request id returns the very same events. Only 3 ore are left, so a second run could
  // not have listed 5 again; the equal answer has to come from the remembered one.
  EXPECT_EQ(apply(sell(kOre, 5, 12, 0)), first);
  EXPECT_EQ(state.offers.size(), 1u);
  // The owner sees escrow and owner; everyone sees neither.
  const MarketplaceSnapshotEvent seen = snapshotOf(first);
  ASSERT_EQ(seen.offers.size(), 1u);
  // The public list is stripped of the owner and the escrow, while myOffers below carries both for
  // the same offer.
  EXPECT_TRUE(seen.offers[0].ownerId.empty() && seen.offers[0].escrowItems.empty());
  ASSERT_EQ(seen.myOffers.size(), 1u);
  EXPECT_EQ(seen.myOffers[0].ownerId, "s");
  EXPECT_EQ(seen.myOffers[0].escrowItems.size(), 1u);
  // A refusal is not remembered: the same request id runs again.
  EXPECT_EQ(reason(apply(sell(kTrinket, 1, 5, -1, "r2"))), "item_not_in_bag");
  actor("s").inventory.push_back(entry(kTrinket, 1));
  EXPECT_EQ(reason(apply(sell(kTrinket, 1, 5, -1, "r2"))), "ok");
}

TEST_F(MarketRulesTest, QuantityAndPriceBoundsAndTheOfferLimitPerSide) {
  actor("s").quillCoins = 1'000'000;
  // Turns the item sale into a coin sale: the class id 0 is only a filler, and the commodity kind
  // decides what is sold. Each call takes its own request id, as a reused one would be answered
  // from the record and test nothing.
  const auto coins = [&](std::int64_t quantity, std::int64_t price, const std::string& id) {
    CreateMarketplaceSellOfferIntent i = sell(0, quantity, price, -1, id);
    i.commodityKind = MarketplaceCommodityKind::quillCoins;
    return reason(apply(i));
  };
  // Both upper bounds are inclusive: 10,000 pieces at 100,000,000,000 each is accepted, and one
  // more of either is refused in the next two lines.
  EXPECT_EQ(coins(10'000, 100'000'000'000, "a"), "ok");
  EXPECT_EQ(coins(10'001, 1, "b"), "invalid_offer");
  EXPECT_EQ(coins(1, 100'000'000'001, "c"), "invalid_offer");
  // Adds 19 offers to the one accepted above, which makes 20; the next one is the 21st and is
  // refused.
  for (int n = 1; n < 20; ++n) ASSERT_EQ(coins(1, 1, "n" + std::to_string(n)), "ok");
  EXPECT_EQ(coins(1, 1, "full"), "offer_limit");
  actor("s").gold = 100;
  // The limit is counted per side, so a buy offer still goes through while the sell side is full.
  // Its whole price, 2 × 50 = 100, is taken from the purse when it is posted.
  EXPECT_EQ(reason(apply(CreateMarketplaceBuyOfferIntent{
                .actorId = "s", .requestId = "buy", .itemClassId = kOre, .quantity = 2, .unitPriceGold = 50})),
            "ok");
  EXPECT_EQ(actor("s").gold, 0);
  // Coins held by the accepted offers are 10,000 + 19 × 1 = 10,019. The three refused offers must
  // have taken nothing.
  EXPECT_EQ(actor("s").quillCoins, 1'000'000 - 10'019);
}

TEST_F(MarketRulesTest, AFillPaysTheSellerLessTheFeeAndFinishesTheOffer) {
  // The fee is 3 percent rounded down: 33 gives 0.99 and so 0, while 34 gives 1.02 and so 1.
  EXPECT_EQ(MarketplaceAuthority::feeOf(33), 0);
  EXPECT_EQ(MarketplaceAuthority::feeOf(34), 1);
  EXPECT_EQ(MarketplaceAuthority::feeOf(100), 3);
  EXPECT_EQ(MarketplaceAuthority::feeOf(1000), 30);
  actor("s").inventory = {entry(kOre, 10, itemId('1'))};
  ASSERT_EQ(reason(apply(sell(kOre, 10, 100, 0))), "ok");
  const std::string id = onlyOfferId();
  actor("b").gold = 2000;
  // The owner is turned away before any goods or gold move, which the full quantity still on offer
  // for the next fills depends on.
  EXPECT_EQ(reason(apply(FillMarketplaceOfferIntent{"s", "f0", id, 1})), "cannot_fill_own_offer");
  // 11 is more than the 10 on offer; the request is refused as a whole and not cut down to what is
  // left.
  EXPECT_EQ(reason(apply(FillMarketplaceOfferIntent{"b", "f1", id, 11})), "invalid_quantity");
  const auto part = apply(FillMarketplaceOfferIntent{"b", "f2", id, 4});
  ASSERT_EQ(reason(part), "ok");
  // The buyer pays the plain price, 4 × 100 = 400. The fee of 12 comes out of the seller's share
  // and is counted as burned, leaving 388 for the seller's inbox.
  EXPECT_EQ(actor("b").gold, 1600);
  EXPECT_EQ(state.goldBurned, 12);
  // The buyer's goods are a new item; the rest of the escrow keeps its id.
  const MarketplaceSnapshotEvent bought = snapshotOf(part);
  ASSERT_EQ(bought.inbox.size(), 1u);
  ASSERT_EQ(bought.inbox[0].items.size(), 1u);
  // A split stack must not leave two items with one instance id, so the part that goes to the
  // buyer gets the new one.
  EXPECT_NE(bought.inbox[0].items[0].itemInstanceId, itemId('1'));
  EXPECT_EQ(state.offers.begin()->second.escrowItems[0].itemInstanceId, itemId('1'));
  ASSERT_EQ(reason(apply(FillMarketplaceOfferIntent{"b", "f3", id, 6})), "ok");
  // The offer stays in the state with its status changed. That is why the fill and the cancel that
  // follow must be refused by status: the id is still in the map, yet it reads as not found.
  EXPECT_EQ(state.offers.begin()->second.status, MarketplaceOfferStatus::filled);
  EXPECT_EQ(reason(apply(FillMarketplaceOfferIntent{"b", "f4", id, 1})), "offer_not_found");
  EXPECT_EQ(reason(apply(CancelMarketplaceOfferIntent{"s", "c", id})), "offer_not_found");
  // The seller collects both proceeds, 388 + 582.
  ASSERT_EQ(reason(apply(CollectMarketplaceInboxIntent{"s", "k", std::nullopt})), "ok");
  // Neither fill touched the seller's purse directly. The proceeds waited as inbox parcels, and a
  // collect without a parcel id takes them all.
  EXPECT_EQ(actor("s").gold, 970);
}

TEST_F(MarketRulesTest, AnOfferExpiresAtItsTimeIntoItsOwnersInbox) {
  actor("s").inventory = {entry(kOre, 3, itemId('1'))};
  ASSERT_EQ(reason(apply(sell(kOre, 3, 10, 0))), "ok");
  // The lifetime is 604,800,000 ms, seven days. The clock stops one millisecond short first, to
  // show that the offer is still active then and expires at the exact moment.
  clock.advanceMillis(604'800'000 - 1);
  (void)apply(BrowseMarketplaceIntent{"s", "x"});
  EXPECT_EQ(state.offers.begin()->second.status, MarketplaceOfferStatus::active);
  clock.advanceMillis(1);
  // Expiry is seen on the next request, which is why a browse is sent after each step. The id "x"
  // is used again on purpose: a browse is worked out anew each time, or this one would still show
  // the old market.
  const MarketplaceSnapshotEvent after = snapshotOf(apply(BrowseMarketplaceIntent{"s", "x"}));
  EXPECT_EQ(state.offers.begin()->second.status, MarketplaceOfferStatus::expired);
  // The remaining quantity drops to zero because the goods have moved to the parcel checked below.
  // Leaving it at 3 would count them twice.
  EXPECT_EQ(state.offers.begin()->second.remainingQuantity, 0);
  ASSERT_EQ(after.inbox.size(), 1u);
  EXPECT_EQ(after.inbox[0].reason, "expired");
  EXPECT_EQ(after.inbox[0].items[0].count, 3);
}

TEST_F(MarketRulesTest, SellingTakesByIndexElseFromTheEndAndNeverBoundOrCraftedGoods) {
  actor("s").inventory = {entry(kOre, 4, itemId('1')), entry(kOre, 3, itemId('2'))};
  // The sale starts at the named row and makes up the rest elsewhere: 3 from row 1, which empties
  // and disappears, then 2 of the 4 in row 0.
  ASSERT_EQ(reason(apply(sell(kOre, 5, 10, 1))), "ok");  // the stack at 1 holds only 3
  ASSERT_EQ(actor("s").inventory.size(), 1u);
  EXPECT_EQ(actor("s").inventory[0].count, 2);
  HeadlessInventoryEntry crafted = entry(kSword, 1, itemId('3'));
  crafted.craft = CraftedItemData{.name = "Edge"};
  actor("s").inventory.push_back(crafted);
  // Row 1 exists and holds a sword, so the refusal is about this row being crafted, not about the
  // bag lacking one.
  EXPECT_EQ(reason(apply(sell(kSword, 1, 10, 1, "r2"))), "unknown_item");
  ASSERT_EQ(actor("s").inventory.size(), 2u);
  // The whole row is compared, so the refusal must leave the craft data and the id as they were,
  // not just the count.
  EXPECT_EQ(actor("s").inventory[1], crafted);
  actor("s").inventory.push_back(entry(2151, 5));
  EXPECT_EQ(reason(apply(sell(2151, 5, 10, 2, "r3"))), "unknown_item");
  // No such necklace was ever put in the bag, yet the answer is not "item_not_in_bag": whether the
  // class may be traded is decided before the bag is searched.
  EXPECT_EQ(reason(apply(sell(kUniqueNecklace, 1, 10, -1, "r4"))), "unknown_item");
}

// Part of a stack listed is an item of its own: the bag's row and the
// escrow never hold one instance id together, by index or from the end.
TEST_F(MarketRulesTest, APartOfAStackListedGetsAnIdOfItsOwn) {
  // Each case splits a stack of 5 by listing 2. The row that stays keeps its id, and the part in
  // escrow must get another.
  struct Case {
    const char* name;
    std::int64_t index;
  };
  for (const Case c : {Case{"by its index", 0}, Case{"from the end", -1}}) {
    // Clears the first case's offer, since begin() below would otherwise not be sure to find the
    // one just posted. The request ids differ per case as well, so the second is not taken for a
    // repeat.
    state = {};
    actor("s").inventory = {entry(kOre, 5, itemId('1'))};
    ASSERT_EQ(reason(apply(sell(kOre, 2, 10, c.index, std::string("p-") + c.name))), "ok") << c.name;
    ASSERT_EQ(actor("s").inventory.size(), 1u) << c.name;
    EXPECT_EQ(actor("s").inventory[0].count, 3) << c.name;
    EXPECT_EQ(actor("s").inventory[0].itemInstanceId, itemId('1')) << c.name;
    const MarketplaceOffer& offer = state.offers.begin()->second;
    ASSERT_EQ(offer.escrowItems.size(), 1u) << c.name;
    EXPECT_EQ(offer.escrowItems[0].count, 2) << c.name;
    // Checked apart from the next line because an absent id also differs from itemId('1') and
    // would let that comparison pass.
    ASSERT_TRUE(offer.escrowItems[0].itemInstanceId) << c.name;
    EXPECT_NE(offer.escrowItems[0].itemInstanceId, itemId('1')) << c.name;
  }
}

TEST_F(MarketRulesTest, CollectingTakesWhatFitsAndKeepsGoldPastTheCap) {
  // This parcel needs two free rows, the next one a single row and the third none, since it holds
  // only gold. The fourth belongs to the other actor and must never reach this one.
  MarketplaceInboxEntry goods{.id = "ibx_1",
                              .ownerId = "b",
                              .items = {entry(kSword, 1), entry(kRing, 1)},
                              .createdAt = clock.now(),
                              .reason = "purchase"};
  MarketplaceInboxEntry more{
      .id = "ibx_2", .ownerId = "b", .items = {entry(kPlate, 1)}, .createdAt = clock.now(), .reason = "purchase"};
  MarketplaceInboxEntry gold{
      .id = "ibx_3", .ownerId = "b", .gold = 10, .createdAt = clock.now(), .reason = "sale_proceeds"};
  MarketplaceInboxEntry other{.id = "ibx_4", .ownerId = "s", .gold = 5, .createdAt = clock.now(), .reason = "x"};
  for (auto* e : {&goods, &more, &gold, &other}) state.inbox.insert_or_assign(e->id, *e);
  actor("b").inventory.assign(23, entry(kTrinket, 1));
  // Without a parcel id the collect is refused here, and the gold parcel pays nothing either,
  // although it needs no room in the bag.
  EXPECT_EQ(reason(apply(CollectMarketplaceInboxIntent{"b", "c1", std::nullopt})), "inventory_full");
  EXPECT_EQ(actor("b").gold, 0);
  // Another owner's parcel answers just as a missing one would.
  EXPECT_EQ(reason(apply(CollectMarketplaceInboxIntent{"b", "c2", std::string("ibx_4")})), "inbox_empty");
  // Named by its own id, the gold parcel can be taken although the bag has no room for the others.
  ASSERT_EQ(reason(apply(CollectMarketplaceInboxIntent{"b", "c3", std::string("ibx_3")})), "ok");
  EXPECT_EQ(actor("b").gold, 10);
  // Gold that would pass the largest safe purse stays in the parcel.
  actor("b").gold = MarketplaceAuthority::kMaxGold - 5;
  MarketplaceInboxEntry rich{.id = "ibx_5", .ownerId = "b", .gold = 6, .createdAt = clock.now(), .reason = "x"};
  state.inbox.insert_or_assign(rich.id, rich);
  // 6 on top of kMaxGold - 5 would be one too many. The parcel is not split to pay the 5 that
  // would fit; all 6 stay in it.
  EXPECT_EQ(reason(apply(CollectMarketplaceInboxIntent{"b", "c4", std::string("ibx_5")})), "inventory_full");
  EXPECT_EQ(state.inbox.get("ibx_5")->gold, 6);
}

TEST(MarketItemKey, EqualKeysHashAlikeAndTheCoinKeyMatchesNoRow) {
  const MarketplaceItemKey plain = MarketplaceItemKey::item(121);
  // An element given as an empty string means the same as no element. Both forms, and the key
  // after a trip through JSON, must compare equal.
  const MarketplaceItemKey emptyElement = MarketplaceItemKey::item(121, 0, 0, std::string());
  const MarketplaceItemKey readBack = MarketplaceItemKey::fromJson(MarketplaceItemKey::toJson(emptyElement));
  for (const MarketplaceItemKey* k : {&emptyElement, &readBack}) {
    EXPECT_EQ(*k, plain);
    // Hashed containers need equal keys to hash alike; otherwise one kind of item could be filed
    // under two entries.
    EXPECT_EQ(std::hash<MarketplaceItemKey>{}(*k), std::hash<MarketplaceItemKey>{}(plain));
  }
  EXPECT_NE(MarketplaceItemKey::item(121, 0, 0, "fire"), plain);

  struct Case {
    const char* name;
    MarketplaceItemKey key;
    bool matches;
  };
  HeadlessInventoryEntry row;
  row.itemClassId = 121;
  row.count = 4;
  row.enhanceLevel = 2;
  row.materialTier = 1;
  // Set so that the first case can show that applied shards do not take part in the match, nor
  // does the count of 4.
  row.appliedShardClassIds = {9601};
  const Case cases[] = {
      {"the same kind, shards and count aside", MarketplaceItemKey::item(121, 2, 1), true},
      {"the empty element for none", MarketplaceItemKey::item(121, 2, 1, std::string()), true},
      {"another element", MarketplaceItemKey::item(121, 2, 1, "ice"), false},
      {"another level", MarketplaceItemKey::item(121, 3, 1), false},
      {"another tier", MarketplaceItemKey::item(121, 2, 0), false},
      {"another class", MarketplaceItemKey::item(122, 2, 1), false},
      {"the coin key", MarketplaceItemKey::coin(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.key.matchesEntry(row), c.matches) << c.name;
  // A row with no class id set is the closest a bag row comes to the coin key, and it still must
  // not match: coins are a balance, never a row in the bag.
  HeadlessInventoryEntry classZero;
  classZero.count = 1;
  EXPECT_FALSE(MarketplaceItemKey::coin().matchesEntry(classZero));
}

TEST_F(MarketRulesTest, SummariesListCoinsFirstThenItemsByClassLevelAndTier) {
  const auto offer = [&](const std::string& id, MarketplaceItemKey key, MarketplaceSide side, std::int64_t price,
                         std::int64_t left) {
    MarketplaceOffer o;
    o.id = id;
    o.side = side;
    o.key = std::move(key);
    o.unitPriceGold = price;
    o.remainingQuantity = o.originalQuantity = left;
    return o;
  };
  // The list is deliberately out of order. Offers 1 and 3 differ only in an unset against an empty
  // element and must fall into one group, so six offers make four summaries.
  const std::vector<MarketplaceOffer> offers = {
      offer("1", MarketplaceItemKey::item(121), MarketplaceSide::sell, 50, 3),
      offer("2", MarketplaceItemKey::item(120, 3), MarketplaceSide::buy, 9, 1),
      offer("3", MarketplaceItemKey::item(121, 0, 0, std::string()), MarketplaceSide::sell, 40, 7),
      offer("4", MarketplaceItemKey::coin(), MarketplaceSide::buy, 2, 5),
      offer("5", MarketplaceItemKey::item(120), MarketplaceSide::buy, 8, 2),
      offer("6", MarketplaceItemKey::item(120), MarketplaceSide::buy, 11, 2),
  };
  const auto s = MarketplaceAuthority::summaries(offers);
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].key, MarketplaceItemKey::coin());
  EXPECT_EQ(s[1].key, MarketplaceItemKey::item(120));
  // Class 120 at level 0 has two buy offers, at 8 and 11 for 2 pieces each: the best price is the
  // highest and the quantities add up to 4. Nobody sells it, so the sell price stays unset rather
  // than zero.
  EXPECT_EQ(s[1].highestBuyPrice, 11);
  EXPECT_EQ(s[1].buyQuantity, 4);
  EXPECT_FALSE(s[1].lowestSellPrice);
  EXPECT_EQ(s[2].key, MarketplaceItemKey::item(120, 3));
  // For sellers the best price is the lowest, 40 out of 50 and 40, with 3 + 7 = 10 pieces on sale.
  EXPECT_EQ(s[3].lowestSellPrice, 40);
  EXPECT_EQ(s[3].sellQuantity, 10);
}

// Tests the store alone, with requests built by hand instead of by the market's rules. Sheets and
// stashes are separate stores that a commit also writes to, so each refusal can be checked for
// traces in all of them.
class MarketStoreTest : public ItemCatalogTest {
 protected:
  // Remaining and original quantity start out equal because the store takes a new offer only when
  // nothing of it has been filled.
  MarketplaceOffer newOffer(const std::string& id, std::int64_t quantity) {
    MarketplaceOffer o;
    o.id = id;
    o.ownerId = "c1";
    o.ownerAccountId = "a1";
    o.key = MarketplaceItemKey::item(kOre);
    o.unitPriceGold = 10;
    o.remainingQuantity = o.originalQuantity = quantity;
    return o;
  }
  // Turns a refusal into its text. A replayed request does not throw either, so it also reads as
  // "committed"; tests that care look at the replayed flag. Exceptions of another type pass
  // through and fail the test.
  static std::string failure(MemoryMarketplaceStore& store, const MarketplaceCommitRequest& r) {
    try {
      (void)store.commit(r);
    } catch (const MarketplaceStoreException& e) {
      return e.text();
    }
    return "committed";
  }
  MemoryTradeTransactionStore sheets;
  MemoryAccountStashStore stashes;
  MemoryMarketplaceStore store{sheets, stashes};
};

TEST_F(MarketStoreTest, CommitsOnceChecksQuantitiesAndWritesNothingOnAConflict) {
  MarketplaceCommitRequest post{.accountId = "a1", .characterId = "c1", .requestId = "r1"};
  // The second half of the pair is the remaining quantity the writer believes is stored. No value
  // means that the offer is new.
  post.offerMutations = {{newOffer("mkt_1", 3), std::nullopt}};
  // A character with no sheet yet counts as revision 0, and the first write makes it 1.
  post.expectedSheetRevision = 0;
  post.gold = 40;
  EXPECT_EQ(failure(store, post), "committed");
  EXPECT_EQ(sheets.sheetOf("c1")->at("sheetRevision"), 1);
  EXPECT_EQ(sheets.sheetOf("c1")->at("gold"), 40);
  // Replayed, whatever it now holds.
  post.gold = 0;
  EXPECT_TRUE(store.commit(post).replayed);
  EXPECT_EQ(sheets.sheetOf("c1")->at("gold"), 40);
  EXPECT_TRUE(store.isRequestCommitted("a1", "r1"));
  // Request ids belong to an account, so another account may use "r1" too, as the fill below does.
  EXPECT_FALSE(store.isRequestCommitted("a2", "r1"));

  MarketplaceOffer filled = newOffer("mkt_1", 3);
  filled.remainingQuantity = 0;
  filled.status = MarketplaceOfferStatus::filled;
  MarketplaceCommitRequest fill{.accountId = "a2", .characterId = "c2", .requestId = "r1"};
  // The store holds 3, not 4, as if another server had sold one in between. The fee and the parcel
  // in the same request must then be dropped along with the offer change.
  fill.offerMutations = {{filled, 4}};
  fill.goldBurnedDelta = 1;
  fill.inboxUpserts = {MarketplaceInboxEntry{.id = "ibx_1", .ownerId = "c1", .ownerAccountId = "a1", .gold = 29}};
  EXPECT_EQ(failure(store, fill), "MarketplaceStoreException(409): revision conflict");
  EXPECT_EQ(store.state().goldBurned, 0);
  EXPECT_TRUE(store.state().inbox.empty());
  fill.offerMutations = {{filled, 3}};
  // The refused attempt used the same request id, so a conflict must not mark the id as committed.
  EXPECT_EQ(failure(store, fill), "committed");
  EXPECT_TRUE(store.load("c2").offers.empty());  // finished offers are not handed out
  EXPECT_EQ(store.load("c1").inbox.size(), 1u);
  // A removal of someone else's parcel is refused; an unknown id is passed over.
  MarketplaceCommitRequest take{.accountId = "a2", .characterId = "c2", .requestId = "r2"};
  take.inboxRemovals = {"ibx_1"};
  // The text shows null where the refusal carries no status code; the conflicts above carry 409.
  EXPECT_EQ(failure(store, take), "MarketplaceStoreException(null): inbox owner mismatch");
  take.inboxRemovals = {"ibx_9"};
  EXPECT_EQ(failure(store, take), "committed");
}

TEST_F(MarketStoreTest, RefusalsBeforeAnyWrite) {
  // One request is carried through the whole test. Each step mends the fault just refused and
  // brings in the next, so the steps depend on their order.
  MarketplaceCommitRequest r{.accountId = "a1", .characterId = "c1", .requestId = "r"};
  r.goldBurnedDelta = -1;
  EXPECT_EQ(failure(store, r), "MarketplaceStoreException(null): goldBurnedDelta cannot be negative");
  r.goldBurnedDelta = 0;
  r.offerMutations = {{newOffer("mkt_2", 2), std::nullopt}};
  r.offerMutations[0].offer.ownerId = "c9";
  EXPECT_EQ(failure(store, r), "MarketplaceStoreException(null): offer owner mismatch");
  r.offerMutations[0].offer.ownerId = "c1";
  // 1 left of 2 would be a new offer that is already partly filled.
  r.offerMutations[0].offer.remainingQuantity = 1;
  EXPECT_EQ(failure(store, r), "MarketplaceStoreException(null): invalid new offer");
  r.offerMutations[0].offer.remainingQuantity = 2;
  r.gold = 5;
  // The character has no sheet, so any expected revision but 0 is out of date. The check must come
  // before the write: no sheet may appear.
  r.expectedSheetRevision = 2;
  EXPECT_EQ(failure(store, r), "MarketplaceStoreException(409): revision conflict");
  EXPECT_FALSE(sheets.sheetOf("c1"));
  // The coin write's version check refuses the whole commit.
  r.gold.reset();
  r.expectedSheetRevision.reset();
  r.quillCoins = 3;
  r.expectedStashVersion = 7;
  EXPECT_EQ(failure(store, r), "MarketplaceStoreException(409): stash version conflict");
  // The offer itself was valid by now, yet it must not be stored when the coin write fails.
  EXPECT_TRUE(store.state().offers.empty());
  EXPECT_FALSE(store.isRequestCommitted("a1", "r"));
}

// A store that, while asked to commit, sees another server move first.
class RacingMarketStore final : public MarketplaceStore {
 public:
  // Only points to the inner store, which must outlive it. Everything but commit is passed
  // straight on.
  explicit RacingMarketStore(MarketplaceStore& inner) : _inner(&inner) {}
  MarketplaceState load(const std::string& owner) override { return _inner->load(owner); }
  bool isRequestCommitted(const std::string& a, const std::string& r) override {
    return _inner->isRequestCommitted(a, r);
  }
  MarketplaceCommitResult commit(const MarketplaceCommitRequest& r) override {
    // Counts attempts, not successes: a call that ends in the conflict below is counted too.
    ++commits;
    // Runs before the outcome is decided, so a test can change the world while the commit is still
    // under way.
    if (meanwhile) meanwhile();
    if (conflict) throw MarketplaceStoreException("revision conflict", 409);
    return _inner->commit(r);
  }
  std::function<void()> meanwhile;
  bool conflict = false;
  int commits = 0;

 private:
  MarketplaceStore* _inner;
};

// Puts the coordinator on top of the inherited world and clock. The offers live in the store here,
// so tests read store.state() and not the inherited state, which the coordinator is never given.
// Reach is granted to everyone, so inReach has no effect either.
class MarketCoordinatorTest : public MarketRulesTest {
 protected:
  // Derives the account and character from the actor, so "s" acts as "acct-s" and "c-s". The
  // answer is read as soon as handle returns, which relies on the callback having run by then; an
  // error is thrown again so that it fails the test.
  std::vector<SimEvent> handle(const std::string& actorId, const MarketplaceRequest& r) {
    std::vector<SimEvent> out;
    coordinator.handle(
        "acct-" + actorId, actorId, "c-" + actorId, r, [&](std::vector<SimEvent> e) { out = std::move(e); },
        [](const std::exception_ptr& e) { std::rethrow_exception(e); });
    return out;
  }
  // A character without a sheet is given an empty one, which is also stored, so a load never comes
  // back without a value.
  std::optional<Json> loadSheet(const std::string& accountId, const std::string& characterId) {
    Json s = sheets.sheetOf(characterId).value_or(Json::object());
    sheets.putSheet(accountId, characterId, s);
    return s;
  }
  std::string postOre() {
    actor("s").inventory = {entry(kOre, 10, itemId('1'))};
    EXPECT_EQ(reason(handle("s", sell(kOre, 10, 100, 0))), "ok");
    return store.state().offers.begin()->first;
  }

  ActorLockTable locks;
  MemoryTradeTransactionStore sheets;
  MemoryAccountStashStore stashes;
  MemoryMarketplaceStore store{sheets, stashes};
  // The coordinator is built on this wrapper and not on the store itself; otherwise commits would
  // not be counted and conflicts could not be staged.
  RacingMarketStore racing{store};
  MarketplaceCoordinator coordinator{locks,
                                     w.world(),
                                     racing,
                                     [this](const std::string& a, const std::string& c) { return loadSheet(a, c); },
                                     stashes,
                                     clock,
                                     [](const HeadlessDungeonState&, const HeadlessActor&) { return true; }};
};

TEST_F(MarketCoordinatorTest, OnlyTheConnectionsOwnActorAndAFilledRequestIdAreServed) {
  // The connection is for "s" but the request names "b". Serving it would let one player act for
  // another.
  EXPECT_EQ(reason(handle("s", BrowseMarketplaceIntent{"b", "r"})), "invalid_request");
  EXPECT_EQ(reason(handle("s", BrowseMarketplaceIntent{"s", "  "})), "invalid_request");
  EXPECT_EQ(reason(handle("s", BrowseMarketplaceIntent{"s", "r"})), "ok");
  EXPECT_EQ(racing.commits, 0);  // a browse that changes nothing is not committed
  EXPECT_EQ(coordinator.recordedAnswerCount(), 0u);
}

TEST_F(MarketCoordinatorTest, AFillIsCommittedOnceAndALateRepeatGetsTheMarketAsItIs) {
  const std::string id = postOre();
  EXPECT_EQ(sheets.sheetOf("c-s")->at("sheetRevision"), 1);
  actor("b").gold = 1000;
  const FillMarketplaceOfferIntent fill{"b", "f1", id, 4};
  const auto first = handle("b", fill);
  ASSERT_EQ(reason(first), "ok");
  EXPECT_EQ(actor("b").gold, 600);
  EXPECT_EQ(sheets.sheetOf("c-b")->at("gold"), 600);
  // The repeat is answered with the same events, and the commit count shows that the store was not
  // asked to write again.
  EXPECT_EQ(handle("b", fill), first);
  EXPECT_EQ(racing.commits, 2);  // the post and the fill
  // 601 seconds later the same request is answered with a market snapshot, and still nothing is
  // committed or charged: the offer stands at 10 - 4 = 6 and the purse at 600.
  clock.advanceMillis(601'000);
  const auto late = handle("b", fill);
  EXPECT_EQ(racing.commits, 2);
  EXPECT_EQ(snapshotOf(late).offers.at(0).remainingQuantity, 6);
  EXPECT_EQ(actor("b").gold, 600);
}

TEST_F(MarketCoordinatorTest, AConflictPutsThePlayerBackAndKeepsWhatTheWorldDidMeanwhile) {
  const std::string id = postOre();
  actor("b").gold = 1000;
  racing.conflict = true;
  racing.meanwhile = [&] { actor("b").gold += 50; };
  EXPECT_EQ(reason(handle("b", FillMarketplaceOfferIntent{"b", "f1", id, 4})), "account_state_conflict");
  // The failed fill gives back its own 400 and nothing else. Resetting the purse to the 1000 it
  // held at the start would wipe out the 50 gained while the commit was running.
  EXPECT_EQ(actor("b").gold, 1050);
  EXPECT_EQ(store.state().offers.begin()->second.remainingQuantity, 10);
  // Not remembered: the same request id may run again.
  racing.conflict = false;
  // Without clearing the hook, the second try would add another 50 and the last sum, 1050 - 400 =
  // 650, would not come out.
  racing.meanwhile = nullptr;
  EXPECT_EQ(reason(handle("b", FillMarketplaceOfferIntent{"b", "f1", id, 4})), "ok");
  EXPECT_EQ(actor("b").gold, 650);
}

TEST_F(MarketCoordinatorTest, CoinsComeFromTheAccountsStash) {
  stashes.replaceQuillCoins("acct-s", 30);
  actor("s").quillCoins = 999;  // the stash's balance, not the actor's, is the truth
  CreateMarketplaceSellOfferIntent coins = sell(0, 31, 2);
  coins.commodityKind = MarketplaceCommodityKind::quillCoins;
  // 31 is one more than the stash holds. The 999 on the actor would have covered it, so the
  // refusal shows which balance was asked.
  EXPECT_EQ(reason(handle("s", coins)), "insufficient_quill_coins");
  coins.quantity = 20;
  coins.requestId = "r2";
  ASSERT_EQ(reason(handle("s", coins)), "ok");
  EXPECT_EQ(stashes.load("acct-s").quillCoins, 10);
  // After the commit the actor's own figure is brought in line with the stash, 30 - 20 = 10,
  // replacing the 999.
  EXPECT_EQ(actor("s").quillCoins, 10);
}

// Local play: the world's facade keeps one market for the life of the world,
// open to those talking to the market's NPC within its reach only.
TEST_F(ItemCatalogTest, TheFacadeKeepsOneMarketForLocalPlay) {
  FacadeWorld f;
  const CachedFloorMap map = drawnFloor(kOpenRoom);
  // The floor is registered both with the world's collision and with its authority, and the NPC is
  // put on it at cell 5, 5.
  f.harness.world().collision.registerFloor(kCityFloorId, map, {});
  f.harness.world().authority.registerFloor(kCityFloorId, map, {});
  f.harness.world().npcs.insert_or_assign("auctioneer", HeadlessNpcSnapshot{"auctioneer", kCityFloorId, 5, 5});
  // Places an actor on the NPC's row, with 16 units to a cell. The grant stands for having spoken
  // to the NPC and is added only when asked for.
  const auto actorAt = [&](const std::string& id, std::int64_t x, bool talking) -> HeadlessActor& {
    HeadlessActor& a = f.harness.world().addActor(
        HeadlessActor(id, kCityFloorId, x * 16.0, 5 * 16.0, HeadlessActorArgs{.accountId = "a-" + id, .name = id}));
    a.gold = 500;
    if (talking) a.npcInteractGrants.insert_or_assign("auctioneer", 45.0);
    return a;
  };
  HeadlessActor& near = actorAt("near", 6, true);
  (void)actorAt("silent", 6, false);                    // beside the NPC, never spoke to it
  (void)actorAt("far", 12, true);                       // spoke to it, then walked off
  HeadlessActor& elsewhere = f.add("elsewhere", 3, 3);  // on floor 1, the grant copied
  elsewhere.npcInteractGrants.insert_or_assign("auctioneer", 45.0);
  // Each of the three misses just one condition: "silent" has no grant, "far" is 7 cells away and
  // "elsewhere" is on another floor. All get the same reason.
  for (const char* who : {"silent", "far", "elsewhere"}) {
    const auto refused = f.harness.submit(BrowseMarketplaceIntent{who, "r1"});
    ASSERT_EQ(eventsOf<MarketplaceRejectedEvent>(refused).size(), 1u) << who;
    EXPECT_EQ(eventsOf<MarketplaceRejectedEvent>(refused)[0].reason, "npc_not_in_range") << who;
  }
  (void)f.harness.submit(CreateMarketplaceBuyOfferIntent{
      .actorId = "near", .requestId = "b1", .itemClassId = kOre, .quantity = 2, .unitPriceGold = 100});
  // 500 less 2 × 100 held for the buy offer.
  EXPECT_EQ(f.harness.world().actorState("near")->gold, 300);
  const auto seen = eventsOf<MarketplaceSnapshotEvent>(f.harness.submit(BrowseMarketplaceIntent{"near", "r2"}));
  ASSERT_EQ(seen.size(), 1u);
  // The offer came in through an earlier submit, so finding it here shows that the market is kept
  // between requests.
  ASSERT_EQ(seen[0].myOffers.size(), 1u);
  EXPECT_EQ(seen[0].myOffers[0].ownerId, "near");
  EXPECT_EQ(seen[0].goldAfter, 300);
  // A grant that ran out closes the market to the one standing by it.
  near.npcInteractGrants.erase("auctioneer");
  const auto lapsed = f.harness.submit(BrowseMarketplaceIntent{"near", "r3"});
  ASSERT_EQ(eventsOf<MarketplaceRejectedEvent>(lapsed).size(), 1u);
  EXPECT_EQ(eventsOf<MarketplaceRejectedEvent>(lapsed)[0].reason, "npc_not_in_range");
}

// Every row the market takes from a bag must be its owner's to sell: a
// crafted sword taken as a later row of a sale, or a crafted sword or a
// bound recipe handed to a buy offer, stays in the bag.
TEST_F(ItemCatalogTest, NoCraftedOrBoundRowLeavesABagThroughTheMarket) {
  FacadeWorld f;
  const CachedFloorMap map = drawnFloor(kOpenRoom);
  f.harness.world().collision.registerFloor(kCityFloorId, map, {});
  f.harness.world().authority.registerFloor(kCityFloorId, map, {});
  f.harness.world().npcs.insert_or_assign("auctioneer", HeadlessNpcSnapshot{"auctioneer", kCityFloorId, 5, 5});
  // Seller and buyer stand one cell to either side of the NPC and both hold a grant, so reach
  // cannot be the cause of any refusal below.
  const auto trader = [&](const std::string& id, std::int64_t x) -> HeadlessActor& {
    HeadlessActor& a = f.harness.world().addActor(
        HeadlessActor(id, kCityFloorId, x * 16.0, 5 * 16.0, HeadlessActorArgs{.accountId = "a-" + id, .name = id}));
    a.gold = 5000;
    a.npcInteractGrants.insert_or_assign("auctioneer", 45.0);
    return a;
  };
  const auto refusal = [](const std::vector<SimEvent>& events) {
    const auto r = eventsOf<MarketplaceRejectedEvent>(events);
    return r.empty() ? std::string("ok") : r[0].reason;
  };
  HeadlessActor& seller = trader("seller", 6);
  (void)trader("buyer", 4);
  HeadlessInventoryEntry crafted = entry(kSword, 1, itemId('1'));
  crafted.craft = CraftedItemData{.name = "Edge"};
  const HeadlessInventoryEntry recipe = entry(kRecipe, 1, itemId('3'));

  // A sale of two swords from the end of the bag: the plain one first, then the crafted one.
  seller.inventory = {crafted, entry(kSword, 1, itemId('2'))};
  EXPECT_EQ(refusal(f.harness.submit(CreateMarketplaceSellOfferIntent{
                .actorId = "seller", .requestId = "s1", .itemClassId = kSword, .quantity = 2, .unitPriceGold = 10})),
            "unknown_item");
  // The plain sword was taken first and the crafted one refused after it, so the first must be put
  // back: a sale is all or nothing.
  EXPECT_EQ(seller.inventory.size(), 2u);
  // Only the presence of the crafted sword is checked, not its place, because the bag's order
  // after a refusal is not part of the rule.
  EXPECT_TRUE(std::find(seller.inventory.begin(), seller.inventory.end(), crafted) != seller.inventory.end());

  // Buy offers answered with a crafted sword and with a bound recipe.
  struct Case {
    HeadlessInventoryEntry offered;
    const char* name;
  };
  int n = 0;
  for (const Case& c : {Case{crafted, "crafted sword"}, Case{recipe, "bound recipe"}}) {
    // Gives each round its own request ids, such as "b1", "v1" and "f1", so that the second round
    // is not answered as a repeat of the first.
    const std::string r = std::to_string(++n);
    ASSERT_EQ(refusal(f.harness.submit(CreateMarketplaceBuyOfferIntent{.actorId = "buyer",
                                                                       .requestId = "b" + r,
                                                                       .itemClassId = c.offered.itemClassId,
                                                                       .quantity = 1,
                                                                       .unitPriceGold = 100})),
              "ok")
        << c.name;
    const auto seen = eventsOf<MarketplaceSnapshotEvent>(f.harness.submit(BrowseMarketplaceIntent{"buyer", "v" + r}));
    ASSERT_EQ(seen.size(), 1u);
    std::string offerId;
    for (const auto& o : seen[0].myOffers) {
      // Picked by class because the first round's offer is never filled and is still listed in the
      // second round.
      if (o.key.itemClassId == c.offered.itemClassId) offerId = o.id;
    }
    ASSERT_FALSE(offerId.empty()) << c.name;
    // The bag holds nothing but the row in question, so the fill has no plain item to fall back
    // on.
    seller.inventory = {c.offered};
    const std::int64_t gold = seller.gold;
    EXPECT_EQ(refusal(f.harness.submit(FillMarketplaceOfferIntent{"seller", "f" + r, offerId, 1})), "unknown_item")
        << c.name;
    ASSERT_EQ(seller.inventory.size(), 1u) << c.name;
    EXPECT_EQ(seller.inventory[0], c.offered) << c.name;
    // The offer pays 100, so an unchanged purse shows that no sale was made.
    EXPECT_EQ(seller.gold, gold) << c.name;
  }
  const auto after = eventsOf<MarketplaceSnapshotEvent>(f.harness.submit(BrowseMarketplaceIntent{"buyer", "v9"}));
  ASSERT_EQ(after.size(), 1u);
  EXPECT_TRUE(after[0].inbox.empty()) << "nothing bought";
  // Both buy offers are still open for their single piece, so the refused fills used up nothing.
  for (const auto& o : after[0].myOffers) EXPECT_EQ(o.remainingQuantity, 1);
}

}  // namespace
}  // namespace quill::sim::testing
