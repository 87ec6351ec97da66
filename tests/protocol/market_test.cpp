// Marketplace, shop and inspection messages: cart maps, fallbacks of the
// purchase events, the commodity and inspection enumerations, and what a
// marketplace snapshot lets a client see.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/protocol/codec.h"
#include "wire_test_support.h"

namespace quill::sim {
namespace {

using test::decodeEvent;
using test::decodeIntent;
using test::keysOf;
using wire::Json;

// Searches depth first through objects and arrays and stops at the first match. A scalar has no
// keys, so it falls through to false.
bool containsKeyAnywhere(const Json& v, const std::string& key) {
  if (v.is_object()) {
    for (const auto& [k, child] : v.items()) {
      if (k == key || containsKeyAnywhere(child, key)) return true;
    }
  } else if (v.is_array()) {
    for (const auto& child : v) {
      if (containsKeyAnywhere(child, key)) return true;
    }
  }
  return false;
}

// Compares key lists as ordered vectors, so moving a field in a writer fails here even when the
// JSON content stays equal.
TEST(MarketWire, KeysAreWrittenInTableOrder) {
  ShopPurchaseEvent p;
  p.requestId = "shop-1-1";
  p.actorId = "p1";
  p.items = {ShopPurchaseLine::sample(0)};
  // An empty bag that is present still writes its "inventory" key. Only an unset optional leaves
  // it out, as PurchaseDefaultsAndAnAbsentBag checks.
  p.inventory = std::vector<InventoryEntrySnapshot>{};
  p.goldAfter = 10;
  p.currencyAfter = 10;
  EXPECT_EQ(keysOf(simEventToJson(p)),
            (std::vector<std::string>{"type", "actorId", "requestId", "goldSpent", "vendorId", "currencyId",
                                      "currencySpent", "items", "inventory", "goldAfter", "currencyAfter"}));

  // Only the element is set here, yet the other keys all appear: this intent writes its defaults,
  // including the empty request id.
  CreateMarketplaceSellOfferIntent sell;
  sell.attackElement = "fire";
  EXPECT_EQ(keysOf(simIntentToJson(sell)),
            (std::vector<std::string>{"type", "requestId", "commodityKind", "inventoryIndex", "itemClassId",
                                      "enhanceLevel", "materialTier", "attackElement", "quantity", "unitPriceGold"}));

  ShopPurchaseRejectedEvent r;
  r.requestId = "shop-1-2";
  r.currencyId = "quillCoins";
  r.currencyAfter = 3;
  EXPECT_EQ(keysOf(simEventToJson(r)),
            (std::vector<std::string>{"type", "actorId", "reason", "requestId", "currencyId", "currencyAfter"}));
}

// The default vendor and the empty request id are read but not written back, while "quantities" is
// written even when it has no entries. The second half sets every field and expects each of them
// in the text.
TEST(MarketWire, CartWithOnlyTypeReadsDefaultsAndWritesOnlyQuantities) {
  const auto cart = decodeIntent<ShopBuyCartIntent>(R"({"type":"shop_buy_cart"})");
  EXPECT_EQ(cart.vendorId, "ulf");
  EXPECT_EQ(cart.requestId, "");
  EXPECT_TRUE(cart.quantities.empty());
  EXPECT_TRUE(cart.wandElements.empty());
  EXPECT_EQ(simIntentToJson(cart), Json::parse(R"({"type":"shop_buy_cart","quantities":{}})"));

  ShopBuyCartIntent personal;
  personal.vendorId = "personal";
  personal.requestId = "shop-9-1";
  // The map is keyed by integer, but JSON object keys are text, so 8501 has to come out as "8501".
  personal.quantities.insert_or_assign(8501, 2);
  personal.wandElements.insert_or_assign(8501, "fire");
  EXPECT_EQ(simIntentToJson(personal),
            Json::parse(R"({"type":"shop_buy_cart","vendorId":"personal","requestId":"shop-9-1",
                            "quantities":{"8501":2},"wandElements":{"8501":"fire"}})"));
}

// A bad key and a bad value are treated differently. "x" and "85.1" are not whole numbers, so
// their entries are dropped. Under a good key, null becomes 0 and keeps its entry, and 3.9 is cut
// to 3.
TEST(MarketWire, CartQuantitiesSkipBadKeysAndReadNullAsZero) {
  const auto cart = decodeIntent<ShopBuyCartIntent>(
      R"({"type":"shop_buy_cart","quantities":{"8501":2,"x":5,"8502":null,"85.1":1,"8503":3.9}})");
  OrderedMap<std::int64_t, std::int64_t> expected{{8501, 2}, {8502, 0}, {8503, 3}};
  EXPECT_EQ(cart.quantities, expected);

  // A list in place of the whole map reads as an empty cart, but a string, boolean or list as the
  // quantity of a valid key refuses the message.
  EXPECT_TRUE(decodeIntent<ShopBuyCartIntent>(R"({"type":"shop_buy_cart","quantities":[1,2]})").quantities.empty());
  for (const char* value : {R"("2")", "true", "[2]"}) {
    const Json obj = Json::parse(std::string(R"({"type":"shop_buy_cart","quantities":{"8501":)") + value + "}}");
    EXPECT_THROW((void)simIntentFromJson(obj, "p"), wire::WireDecodeError) << value;
  }
}

// More lenient than the quantities: a number or null under a good key drops just that entry
// instead of failing or storing a default. "y" goes despite its string value, because its key is
// not a number.
TEST(MarketWire, WandElementsKeepOnlyStrings) {
  const auto cart = decodeIntent<ShopBuyCartIntent>(
      R"({"type":"shop_buy_cart","wandElements":{"8501":"fire","8502":3,"8503":null,"y":"ice"}})");
  OrderedMap<std::int64_t, std::string> expected{{8501, "fire"}};
  EXPECT_EQ(cart.wandElements, expected);
}

// Only a real JSON true sets the flag. The string "true" reads as false without an error, and a
// false flag is then left out of the written keys.
TEST(MarketWire, SellSlotDefaultsToSlotZeroAndWritesSellAllOnlyWhenTrue) {
  const auto sell = decodeIntent<SellInventorySlotIntent>(R"({"type":"sell_inventory_slot","sellAll":"true"})");
  EXPECT_EQ(sell.inventoryIndex, 0);
  EXPECT_FALSE(sell.sellAll);
  EXPECT_EQ(keysOf(simIntentToJson(sell)), (std::vector<std::string>{"type", "inventoryIndex"}));

  const auto all = decodeIntent<SellInventorySlotIntent>(R"({"type":"sell_inventory_slot","sellAll":true})");
  EXPECT_TRUE(simIntentToJson(all)["sellAll"].get<bool>());
}

// Matching is case-sensitive, so "quillcoins" does not name the coin and falls back to item, as
// null does. Both offer intents must agree on this, hence the paired decode for each case.
TEST(MarketWire, CommodityKindIsAnExactNameAndOtherKindsFail) {
  struct Case {
    const char* kind;
    MarketplaceCommodityKind expected;
  };
  const Case cases[] = {{R"("quillCoins")", MarketplaceCommodityKind::quillCoins},
                        {R"("Item")", MarketplaceCommodityKind::item},
                        {R"("quillcoins")", MarketplaceCommodityKind::item},
                        {"null", MarketplaceCommodityKind::item}};
  for (const auto& c : cases) {
    const auto sell = decodeIntent<CreateMarketplaceSellOfferIntent>(
        std::string(R"({"type":"create_marketplace_sell_offer","commodityKind":)") + c.kind + "}");
    EXPECT_EQ(sell.commodityKind, c.expected) << c.kind;
    const auto buy = decodeIntent<CreateMarketplaceBuyOfferIntent>(
        std::string(R"({"type":"create_marketplace_buy_offer","commodityKind":)") + c.kind + "}");
    EXPECT_EQ(buy.commodityKind, c.expected) << c.kind;
  }
  // The fallback covers unknown names and null only; a number in this key refuses the whole
  // message.
  for (const char* tag : {"create_marketplace_sell_offer", "create_marketplace_buy_offer"}) {
    const Json obj = Json::parse(std::string(R"({"type":")") + tag + R"(","commodityKind":1})");
    EXPECT_THROW((void)simIntentFromJson(obj, "p"), wire::WireDecodeError) << tag;
  }
  // A missing index reads as -1 here, unlike sell_inventory_slot, where it reads as slot 0.
  // Sharing one default between the two would break one of these tests.
  const auto bare = decodeIntent<CreateMarketplaceSellOfferIntent>(R"({"type":"create_marketplace_sell_offer"})");
  EXPECT_EQ(bare.inventoryIndex, -1);
  EXPECT_EQ(simIntentToJson(bare)["commodityKind"], "item");
}

// The round trip is deliberately not exact: an empty id is dropped on writing, so the second
// decode finds no entryId at all.
TEST(MarketWire, AnEmptyInboxEntryIdIsWrittenAsCollectEverything) {
  const auto one = decodeIntent<CollectMarketplaceInboxIntent>(R"({"type":"collect_marketplace_inbox","entryId":""})");
  const Json back = simIntentToJson(one);
  EXPECT_EQ(keysOf(back), (std::vector<std::string>{"type", "requestId"}));
  EXPECT_FALSE(decodeIntent<CollectMarketplaceInboxIntent>(back.dump()).entryId);
}

// These intents write "requestId" even when it is empty, whereas shop_buy_cart omits an empty one.
TEST(MarketWire, MarketplaceIntentsWithoutRequestIdWriteTheEmptyId) {
  for (const char* tag : {"browse_marketplace", "cancel_marketplace_offer", "fill_marketplace_offer",
                          "collect_marketplace_inbox", "create_marketplace_buy_offer"}) {
    const auto intent = simIntentFromJson(Json::parse(std::string(R"({"type":")") + tag + R"("})"), "p");
    ASSERT_TRUE(intent) << tag;
    EXPECT_EQ(simIntentToJson(*intent)["requestId"], "") << tag;
  }
}

// The fallback depends on whether a value is present, not on whether it is zero. With goldSpent
// 40, a missing or null currencySpent gives 40, but an explicit 0 stays 0. Without either key the
// result is 0, and 12.8 is cut to 12.
TEST(MarketWire, CurrencySpentFallsBackToGoldSpent) {
  struct Case {
    const char* keys;
    std::int64_t currencySpent;
  };
  const Case cases[] = {
      {R"("goldSpent":40)", 40},
      {R"("goldSpent":40,"currencySpent":null)", 40},
      {R"("goldSpent":40,"currencySpent":7)", 7},
      {R"("goldSpent":40,"currencySpent":0)", 0},
      {R"("currencySpent":12.8)", 12},
      {"", 0},
  };
  for (const auto& c : cases) {
    // The comma is added only when the case has keys; for the empty case it would leave a trailing
    // comma and the text would not parse.
    const auto p =
        decodeEvent<ShopPurchaseEvent>(std::string(R"({"type":"shop_purchase")") + (*c.keys ? "," : "") + c.keys + "}");
    EXPECT_EQ(p.currencySpent, c.currencySpent) << c.keys;
  }
  // A string is not taken as absent, so it refuses the message rather than falling back to the
  // gold amount.
  EXPECT_THROW((void)simEventFromJson(Json::parse(R"({"type":"shop_purchase","currencySpent":"7"})")),
               wire::WireDecodeError);
}

// The number 4 in the item list is skipped, leaving one line whose missing count reads as 1.
// Optional parts that were absent on reading must stay absent on writing.
TEST(MarketWire, PurchaseDefaultsAndAnAbsentBag) {
  const auto p = decodeEvent<ShopPurchaseEvent>(R"({"type":"shop_purchase","items":[{"itemClassId":8501}, 4]})");
  EXPECT_EQ(p.currencyId, "gold");
  EXPECT_EQ(p.vendorId, "ulf");
  EXPECT_FALSE(p.requestId);
  EXPECT_FALSE(p.inventory);
  ASSERT_EQ(p.items.size(), 1u);
  EXPECT_EQ(p.items[0].count, 1);
  const Json back = simEventToJson(p);
  EXPECT_FALSE(back.contains("inventory"));
  EXPECT_FALSE(back.contains("requestId"));
  EXPECT_EQ(keysOf(back["items"][0]), (std::vector<std::string>{"itemClassId", "count"}));

  // An empty list means a bag that is known to be empty, which must stay distinct from no bag in
  // the message.
  const auto empty = decodeEvent<ShopPurchaseEvent>(R"({"type":"shop_purchase","inventory":[]})");
  ASSERT_TRUE(empty.inventory);
  EXPECT_TRUE(empty.inventory->empty());
  EXPECT_THROW((void)simEventFromJson(Json::parse(R"({"type":"shop_purchase","inventory":{}})")),
               wire::WireDecodeError);
  // An entry that is not an object is dropped, but an object holding a count of the wrong kind
  // fails the whole purchase.
  EXPECT_THROW((void)simEventFromJson(Json::parse(R"({"type":"shop_purchase","items":[{"count":"2"}]})")),
               wire::WireDecodeError);

  EXPECT_EQ(decodeEvent<ShopPurchaseRejectedEvent>(R"({"type":"shop_purchase_rejected"})").reason, "rejected");
}

// The lookup answers through a pointer, null for an event that is neither kind of purchase answer.
// The non-null checks are ASSERTs so that the test stops before dereferencing.
TEST(MarketWire, BothPurchaseAnswersExposeTheCartRequestId) {
  ShopPurchaseEvent p;
  p.requestId = "shop-5-3";
  ShopPurchaseRejectedEvent r;
  r.requestId = "shop-5-4";
  const SimEvent purchase = p;
  const SimEvent refusal = r;
  const SimEvent other = MarketplaceRejectedEvent{};
  ASSERT_NE(shopPurchaseResultRequestId(purchase), nullptr);
  EXPECT_EQ(*shopPurchaseResultRequestId(purchase), "shop-5-3");
  ASSERT_NE(shopPurchaseResultRequestId(refusal), nullptr);
  EXPECT_EQ(*shopPurchaseResultRequestId(refusal), "shop-5-4");
  EXPECT_EQ(shopPurchaseResultRequestId(other), nullptr);
}

// Unlike commodityKind, this enumeration never refuses a message: numbers, booleans, null and
// names in the wrong case all become unknownTarget.
TEST(MarketWire, InspectionResultFallsBackToUnknownTargetForAnyOtherValue) {
  struct Case {
    const char* result;
    PlayerInspectResult expected;
  };
  const Case cases[] = {
      {R"("ok")", PlayerInspectResult::ok},
      {R"("targetNotInProtectionZone")", PlayerInspectResult::targetNotInProtectionZone},
      {R"("Ok")", PlayerInspectResult::unknownTarget},
      {"3", PlayerInspectResult::unknownTarget},
      {"true", PlayerInspectResult::unknownTarget},
      {"null", PlayerInspectResult::unknownTarget},
  };
  for (const auto& c : cases) {
    const auto ev =
        decodeEvent<PlayerInspectedEvent>(std::string(R"({"type":"player_inspected","result":)") + c.result + "}");
    EXPECT_EQ(ev.result, c.expected) << c.result;
  }
}

// The key list has no "equipment", and reading that text back gives an empty map again, so nothing
// is lost by the omission.
TEST(MarketWire, AnEmptyEquipmentMapIsLeftOut) {
  PlayerInspectedEvent ev;
  ev.actorId = "viewer";
  ev.result = PlayerInspectResult::viewerMoving;
  const Json obj = simEventToJson(ev);
  EXPECT_EQ(keysOf(obj), (std::vector<std::string>{"type", "actorId", "targetActorId", "targetName", "result"}));
  EXPECT_EQ(obj["result"], "viewerMoving");
  EXPECT_TRUE(decodeEvent<PlayerInspectedEvent>(obj.dump()).equipment.empty());
}

// ---------------------------------------------------------------------------
// Marketplace snapshots.

MarketplaceSnapshotEvent snapshotWithOwnersAndEscrow() {
  // The same offer goes into both the public list and the owner's list, so tests can compare the
  // two written forms. Neither copy is reduced beforehand, which leaves it to the writer to drop
  // the private fields.
  MarketplaceSnapshotEvent ev;
  ev.actorId = "char-1";
  MarketplaceOffer mine = MarketplaceOffer::sample(1);
  mine.status = MarketplaceOfferStatus::active;
  ev.offers = {mine, MarketplaceOffer::sample(2)};
  ev.myOffers = {mine};
  ev.inbox = {MarketplaceInboxEntry::sample(1)};
  ev.summaries = {MarketplaceCatalogSummary::sample(1)};
  return ev;
}

// Searches the whole tree, so an account id nested in an offer, parcel or summary would be found
// too. The key lists then fix the three forms: public offers show no owner or escrow, the owner's
// offers show both, and inbox entries keep ownerId.
TEST(MarketplaceSnapshotWire, NoAccountIdLeavesInASnapshot) {
  const Json obj = simEventToJson(snapshotWithOwnersAndEscrow());
  EXPECT_FALSE(containsKeyAnywhere(obj, "ownerAccountId")) << obj.dump();
  EXPECT_EQ(keysOf(obj["offers"][0]),
            (std::vector<std::string>{"id", "side", "key", "unitPriceGold", "remainingQuantity", "originalQuantity",
                                      "status", "createdAt", "expiresAt"}));
  EXPECT_EQ(keysOf(obj["myOffers"][0]),
            (std::vector<std::string>{"id", "ownerId", "side", "key", "unitPriceGold", "remainingQuantity",
                                      "originalQuantity", "status", "escrowItems", "escrowGold", "escrowQuillCoins",
                                      "createdAt", "expiresAt"}));
  EXPECT_EQ(keysOf(obj["inbox"][0]),
            (std::vector<std::string>{"id", "ownerId", "gold", "quillCoins", "items", "createdAt", "reason"}));
}

// Decoding cannot restore what the writer left out, so the result is compared with the reduced
// copies of the source rather than the source itself. This also ties publicCopy, clientOwnerCopy
// and clientCopy to the written forms: a field changed in one place only breaks the equality.
// Summaries have no reduced form and must return whole.
TEST(MarketplaceSnapshotWire, ReadBackOffersCarryOnlyWhatTheirFormShows) {
  const auto source = snapshotWithOwnersAndEscrow();
  const auto back = decodeEvent<MarketplaceSnapshotEvent>(simEventToJson(source).dump());
  ASSERT_EQ(back.offers.size(), 2u);
  EXPECT_EQ(back.offers[0].ownerId, "");
  EXPECT_EQ(back.offers[0].ownerAccountId, "");
  EXPECT_TRUE(back.offers[0].escrowItems.empty());
  EXPECT_EQ(back.offers[0].escrowGold, 0);
  EXPECT_EQ(back.offers[0], source.offers[0].publicCopy());
  ASSERT_EQ(back.myOffers.size(), 1u);
  EXPECT_EQ(back.myOffers[0], source.myOffers[0].clientOwnerCopy());
  EXPECT_EQ(back.myOffers[0].ownerId, "char-1");
  ASSERT_EQ(back.inbox.size(), 1u);
  EXPECT_EQ(back.inbox[0], source.inbox[0].clientCopy());
  EXPECT_EQ(back.summaries, source.summaries);
}

// One offer gathers the tolerated faults. The text "sword" in place of a key object gives the
// default key, "soon" gives the zero time, 12.9 is cut to 12, and missing side and status read as
// sell and active. The trailing 7 is skipped. The escrow in the public list is ignored, even
// though it is an object and not a list.
TEST(MarketplaceSnapshotWire, OfferReaderDefaultsAndLenientTimes) {
  const auto ev = decodeEvent<MarketplaceSnapshotEvent>(
      R"({"type":"marketplace_snapshot","offers":[{"unitPriceGold":12.9,"key":"sword","expiresAt":"soon",
          "createdAt":"2026-01-02T03:04:05.123456Z","escrowItems":{"0":{}}}, 7]})");
  ASSERT_EQ(ev.offers.size(), 1u);
  const auto& o = ev.offers[0];
  EXPECT_EQ(o.side, MarketplaceSide::sell);
  EXPECT_EQ(o.status, MarketplaceOfferStatus::active);
  EXPECT_EQ(o.unitPriceGold, 12);
  EXPECT_EQ(o.key, MarketplaceItemKey{});
  EXPECT_EQ(o.expiresAt, Timestamp{});
  // The fraction must survive to the microsecond; keeping only milliseconds would return .123 for
  // .123456.
  EXPECT_EQ(formatIsoTimestamp(o.createdAt), "2026-01-02T03:04:05.123456Z");
  EXPECT_TRUE(o.escrowItems.empty());
}

// An entry needs a nonzero class and a positive count. The first four fail on count 0, count -2,
// class 0 and a missing count, so only class 6 remains. A missing count is not read as 1 here,
// unlike in a purchase line. In the shard list "x" is dropped and 4.5 is cut to 4.
TEST(MarketplaceSnapshotWire, EscrowAndInboxEntriesWithoutClassOrCountDropOut) {
  const auto ev = decodeEvent<MarketplaceSnapshotEvent>(
      R"({"type":"marketplace_snapshot",
          "myOffers":[{"escrowItems":[{"itemClassId":5,"count":0},{"itemClassId":5,"count":-2},{"itemClassId":0,"count":3},
                                      {"itemClassId":5},{"itemClassId":6,"count":2,"appliedShardClassIds":[3,"x",4.5]}]}],
          "inbox":[{"items":[{"itemClassId":9,"count":1,"wearRemainingSeconds":2.5}]}]})");
  ASSERT_EQ(ev.myOffers.size(), 1u);
  ASSERT_EQ(ev.myOffers[0].escrowItems.size(), 1u);
  EXPECT_EQ(ev.myOffers[0].escrowItems[0].itemClassId, 6);
  EXPECT_EQ(ev.myOffers[0].escrowItems[0].appliedShardClassIds, (std::vector<std::int64_t>{3, 4}));
  ASSERT_EQ(ev.inbox.size(), 1u);
  ASSERT_EQ(ev.inbox[0].items.size(), 1u);
  // The remaining wear time keeps its fraction, unlike the integer fields, which are cut to whole
  // numbers.
  EXPECT_EQ(ev.inbox[0].items[0].wearRemainingSeconds, 2.5);
  EXPECT_EQ(ev.inbox[0].ownerAccountId, "");
}

// A missing price means there is no offer on that side, so it stays unset and unwritten instead of
// turning into 0. Missing quantities do read as 0 and are always written.
TEST(MarketplaceSnapshotWire, SummaryPricesStayAbsentWhenMissing) {
  const auto ev = decodeEvent<MarketplaceSnapshotEvent>(
      R"({"type":"marketplace_snapshot","summaries":[{"key":{"kind":"quillCoins"},"highestBuyPrice":30,"buyQuantity":4}]})");
  ASSERT_EQ(ev.summaries.size(), 1u);
  EXPECT_FALSE(ev.summaries[0].lowestSellPrice);
  EXPECT_EQ(ev.summaries[0].highestBuyPrice, 30);
  EXPECT_EQ(ev.summaries[0].sellQuantity, 0);
  EXPECT_EQ(ev.summaries[0].key, MarketplaceItemKey::coin());
  const Json back = simEventToJson(ev)["summaries"][0];
  EXPECT_EQ(keysOf(back), (std::vector<std::string>{"key", "highestBuyPrice", "sellQuantity", "buyQuantity"}));
}

// Keys are compared by value, so the two spellings of no element must be equal or one item would
// count as two. The unknown kind "gems" reads as an item, so the fourth key equals the first.
TEST(MarketplaceSnapshotWire, KeysWithoutAnElementEqualKeysWithAnEmptyOne) {
  const auto ev = decodeEvent<MarketplaceSnapshotEvent>(
      R"({"type":"marketplace_snapshot","summaries":[{"key":{"itemClassId":120}},
          {"key":{"itemClassId":120,"attackElement":""}},{"key":{"itemClassId":120,"attackElement":"fire"}},
          {"key":{"itemClassId":120,"kind":"gems"}}]})");
  ASSERT_EQ(ev.summaries.size(), 4u);
  EXPECT_EQ(ev.summaries[0].key, ev.summaries[1].key);
  EXPECT_EQ(ev.summaries[0].key, MarketplaceItemKey::item(120));
  EXPECT_FALSE(ev.summaries[0].key == ev.summaries[2].key);
  EXPECT_EQ(ev.summaries[3].key, MarketplaceItemKey::item(120));
  // The kind takes part in the comparison, so the coin does not match an item with class 0.
  EXPECT_FALSE(MarketplaceItemKey::coin() == MarketplaceItemKey::item(0));
}

// Covers the limit of the leniency above: unknown names and missing values get defaults, but a
// number where a name belongs, or a string where a number belongs, refuses the whole snapshot even
// from inside one record. The last case gives an object where the offers list belongs.
TEST(MarketplaceSnapshotWire, RecordValuesOfTheWrongKindFailTheMessage) {
  for (const char* keys :
       {R"("offers":[{"side":1}])", R"("offers":[{"unitPriceGold":"12"}])", R"("offers":[{"key":{"kind":2}}])",
        R"("myOffers":[{"escrowItems":[{"itemClassId":"5","count":1}]}])", R"("inbox":[{"gold":"9"}])",
        R"("summaries":[{"lowestSellPrice":"4"}])", R"("offers":{"0":{}})"}) {
    const Json obj = Json::parse(std::string(R"({"type":"marketplace_snapshot",)") + keys + "}");
    EXPECT_THROW((void)simEventFromJson(obj), wire::WireDecodeError) << keys;
  }
}

}  // namespace
}  // namespace quill::sim
