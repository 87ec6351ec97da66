// Stash and trade messages: defaults, fallback codes, the stash and bag row
// forms they carry, and the bounds on what a peer's stash may claim.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/items/item_class_lookups.h"
#include "sim/protocol/codec.h"
#include "sim/world/inventory_sheet_rows.h"
#include "sim/world/record_json.h"
#include "wire_test_support.h"

namespace quill::sim {
namespace {

using test::decodeEvent;
using test::decodeIntent;
using test::keysOf;
using wire::Json;

// Builds an instance id in the form the writer accepts: "itm_" and then 32 copies of one
// character, 36 in all. Both the length and the case count, as OnlyValidInstanceIdsAreWritten
// shows with 31 digits and with capital F.
std::string itemId(char digit) {
  std::string id = "itm_";
  id.append(32, digit);
  return id;
}

// Installs item catalog answers for one test and removes them after it.
class CatalogLookups {
 public:
  // Both lookups are set through static calls, so they affect the whole process and not just this
  // object; rows must be read and written while it is alive to see them.
  CatalogLookups(ForgedTierLookup tier, BoundClassLookup bound) {
    GearTiers::setCatalogLookup(tier);
    BoundItemClasses::setCatalogLookup(bound);
  }
  // Goes back to no lookup at all, not to whatever was installed before, so two overlapping
  // instances would leave the outer one without its answers.
  ~CatalogLookups() {
    GearTiers::setCatalogLookup(nullptr);
    BoundItemClasses::setCatalogLookup(nullptr);
  }
  // A copy's destructor would clear the lookups while the original still counts on them.
  CatalogLookups(const CatalogLookups&) = delete;
  CatalogLookups& operator=(const CatalogLookups&) = delete;
};

// The order of the expected lists matters as much as their content. The deposit's actorId is set
// but has no key of its own, while the two events do write theirs.
TEST(StashTradeWire, KeysAreWrittenInTableOrder) {
  StashDepositIntent deposit;
  deposit.actorId = "p1";
  deposit.floorId = 3;
  deposit.requestId = "stash-1-1";
  // An absent instance id writes no key, so it has to be set for the full list to appear.
  deposit.itemInstanceId = itemId('a');
  EXPECT_EQ(keysOf(simIntentToJson(deposit)),
            (std::vector<std::string>{"type", "floorId", "tileX", "tileY", "requestId", "inventoryIndex", "tabId",
                                      "stashSlot", "itemInstanceId"}));

  StashUpdatedEvent updated;
  updated.actorId = "p1";
  updated.gold = 12;
  EXPECT_EQ(keysOf(simEventToJson(updated)),
            (std::vector<std::string>{"type", "actorId", "code", "stash", "gold", "inventory"}));

  TradeCompletedEvent completed;
  EXPECT_EQ(keysOf(simEventToJson(completed)),
            (std::vector<std::string>{"type", "actorId", "tradeId", "gold", "inventory"}));
}

// The actor comes from the second argument, the sender, because the message text names none. Index
// and slot default to -1, since 0 is a real position and could not stand for "not given".
TEST(StashTradeWire, StashDepositWithOnlyTypeReadsItsDefaults) {
  const auto d = decodeIntent<StashDepositIntent>(R"({"type":"stash_deposit"})", "sender");
  EXPECT_EQ(d.actorId, "sender");
  EXPECT_EQ(d.floorId, 0);
  EXPECT_EQ(d.tileX, 0);
  EXPECT_EQ(d.tileY, 0);
  EXPECT_EQ(d.tabId, 0);
  EXPECT_EQ(d.inventoryIndex, -1);
  EXPECT_EQ(d.stashSlot, -1);
  EXPECT_EQ(d.requestId, "");
  EXPECT_FALSE(d.itemInstanceId);
  EXPECT_EQ(keysOf(simIntentToJson(d)), (std::vector<std::string>{"type", "floorId", "tileX", "tileY", "requestId",
                                                                  "inventoryIndex", "tabId", "stashSlot"}));
}

TEST(StashTradeWire, WithdrawWithoutCountOrSlotKeepsBothAbsent) {
  const auto w = decodeIntent<StashWithdrawIntent>(R"({"type":"stash_withdraw","tabId":2,"stashSlot":7})");
  EXPECT_FALSE(w.count);
  EXPECT_FALSE(w.inventoryIndex);
  const Json back = simIntentToJson(w);
  EXPECT_FALSE(back.contains("count"));
  EXPECT_FALSE(back.contains("inventoryIndex"));

  // An explicit 0 must stay apart from a missing key: a reader that tested the value rather than
  // the key's presence would lose a request for position 0.
  const auto zero = decodeIntent<StashWithdrawIntent>(R"({"type":"stash_withdraw","count":0,"inventoryIndex":0})");
  EXPECT_EQ(zero.count, 0);
  EXPECT_EQ(zero.inventoryIndex, 0);
}

// A category has three outcomes: an exact name is kept; an unknown name, null or a missing key
// reads as all; any of the tried non-string kinds throws.
TEST(StashTradeWire, BulkCategoryNamesMatchExactlyAndOtherKindsFail) {
  struct Case {
    const char* category;
    ItemCategory expected;
  };
  // Each category is raw JSON text, so names carry their own quotes and null stands bare.
  // "Weapons" shows that an unmatched name widens the request to all instead of failing it.
  const Case cases[] = {
      {R"("armor")", ItemCategory::armor}, {R"("materials")", ItemCategory::materials},
      {R"("Weapons")", ItemCategory::all}, {R"("gems")", ItemCategory::all},
      {"null", ItemCategory::all},
  };
  for (const char* tag : {"stash_deposit_all", "stash_withdraw_all"}) {
    for (const auto& c : cases) {
      const Json obj = Json::parse(std::string(R"({"type":")") + tag + R"(","category":)" + c.category + "}");
      const auto intent = simIntentFromJson(obj, "p");
      ASSERT_TRUE(intent) << obj.dump();
      // The second branch dereferences without a check of its own, which holds because the outer
      // loop supplies only these two tags.
      const ItemCategory got = intent->is<StashDepositAllIntent>() ? intent->as<StashDepositAllIntent>()->category
                                                                   : intent->as<StashWithdrawAllIntent>()->category;
      EXPECT_EQ(got, c.expected) << obj.dump();
    }
    // The default becomes explicit on the way back: a message without a category is written with
    // "all".
    const Json missing = Json::parse(std::string(R"({"type":")") + tag + R"("})");
    EXPECT_EQ(simIntentToJson(*simIntentFromJson(missing, "p"))["category"], "all") << tag;
    for (const char* wrongKind : {"3", "true", R"(["armor"])"}) {
      const Json obj = Json::parse(std::string(R"({"type":")") + tag + R"(","category":)" + wrongKind + "}");
      EXPECT_THROW((void)simIntentFromJson(obj, "p"), wire::WireDecodeError) << obj.dump();
    }
  }
}

// The fallback belongs to the event type: trade_error falls back to invalidRequest and stash_error
// to invalidItem. It covers missing and unknown names only, not values of another kind.
TEST(StashTradeWire, UnknownOrMissingCodesReadAsTheFallbackAndNonStringsFail) {
  EXPECT_EQ(decodeEvent<TradeErrorEvent>(R"({"type":"trade_error","code":"fromTheFuture"})").code,
            TradeResultCode::invalidRequest);
  EXPECT_EQ(decodeEvent<TradeErrorEvent>(R"({"type":"trade_error","code":"staleRevision"})").code,
            TradeResultCode::staleRevision);
  EXPECT_EQ(decodeEvent<StashErrorEvent>(R"({"type":"stash_error"})").code, StashResultCode::invalidItem);
  // An unrecognised spelling must not turn an error into a success, so "OK" lands on the error
  // fallback.
  EXPECT_EQ(decodeEvent<StashErrorEvent>(R"({"type":"stash_error","code":"OK"})").code, StashResultCode::invalidItem);
  EXPECT_EQ(decodeEvent<StashUpdatedEvent>(R"({"type":"stash_updated","code":"maxTabsReached"})").code,
            StashResultCode::maxTabsReached);

  // The unknown text is not kept. Decoding "x" and encoding again yields "invalidRequest", so a
  // message passed on this way changes its code.
  EXPECT_EQ(simEventToJson(decodeEvent<TradeErrorEvent>(R"({"type":"trade_error","code":"x"})"))["code"],
            "invalidRequest");
  EXPECT_EQ(simEventToJson(decodeEvent<StashErrorEvent>(R"({"type":"stash_error"})"))["code"], "invalidItem");

  for (const char* tag : {"trade_error", "stash_error", "stash_updated"}) {
    const Json obj = Json::parse(std::string(R"({"type":")") + tag + R"(","code":5})");
    EXPECT_THROW((void)simEventFromJson(obj), wire::WireDecodeError) << tag;
  }
}

// Flags are lenient where codes and numbers are strict: a string, a number or an object reads as
// false without an exception, so a malformed flag cannot mark a side as ready or confirmed.
TEST(StashTradeWire, ReadyAndConfirmedFlagsAreTrueOnlyForJsonTrue) {
  for (const char* v : {R"("true")", "1", "{}"}) {
    const auto u = decodeEvent<TradeUpdatedEvent>(std::string(R"({"type":"trade_updated","selfReady":)") + v +
                                                  R"(,"partnerConfirmed":)" + v + "}");
    EXPECT_FALSE(u.selfReady) << v;
    EXPECT_FALSE(u.partnerConfirmed) << v;
  }
  EXPECT_TRUE(decodeEvent<TradeUpdatedEvent>(R"({"type":"trade_updated","selfReady":true})").selfReady);
}

// Of the three elements only the object becomes a line; 3 and "line" are skipped. Fractional gold
// is cut, not rounded, so 2.9 becomes 2.
TEST(StashTradeWire, OfferLinesSkipNonObjectsAndKeepAClassOnlyWhenSent) {
  const auto u = decodeIntent<UpdateTradeOfferIntent>(
      R"({"type":"update_trade_offer","requestId":"off-1","expectedRevision":4,"gold":2.9,
          "items":[{"itemInstanceId":"itm_x","quantity":2}, 3, "line"]})");
  // Has to stop the test on failure, because the checks below index the first line.
  ASSERT_EQ(u.items.size(), 1u);
  EXPECT_EQ(u.items[0].itemInstanceId, "itm_x");
  EXPECT_EQ(u.items[0].quantity, 2);
  EXPECT_FALSE(u.items[0].itemClassId);
  EXPECT_EQ(u.gold, 2);
  const Json line = simIntentToJson(u)["items"][0];
  EXPECT_EQ(keysOf(line), (std::vector<std::string>{"itemInstanceId", "quantity"}));

  const auto none = decodeIntent<UpdateTradeOfferIntent>(R"({"type":"update_trade_offer"})");
  EXPECT_TRUE(none.items.empty());
}

// Skipping applies only to elements that are not objects. A wrong kind inside an object, or an
// object where the list belongs, fails the whole message. Each text runs through both the intent
// and the event, so the two readers must agree.
TEST(StashTradeWire, OfferLinesOfTheWrongKindFailTheMessage) {
  for (const char* items :
       {R"({"quantity":1})", R"([{"quantity":"2"}])", R"([{"itemInstanceId":5}])", R"([{"itemClassId":"9"}])"}) {
    const Json obj = Json::parse(std::string(R"({"type":"update_trade_offer","items":)") + items + "}");
    EXPECT_THROW((void)simIntentFromJson(obj, "p"), wire::WireDecodeError) << items;
    const Json ev = Json::parse(std::string(R"({"type":"trade_updated","partnerItems":)") + items + "}");
    EXPECT_THROW((void)simEventFromJson(ev), wire::WireDecodeError) << items;
  }
}

// Unlike offer lines, a stash that is no object and a bag that is no list do not fail the message.
// The stash becomes the standard empty one, which still has a tab, and the bag has no rows.
TEST(StashTradeWire, StashOrBagOfTheWrongKindReadsEmpty) {
  const auto u = decodeEvent<StashUpdatedEvent>(R"({"type":"stash_updated","stash":[1,2],"inventory":{"0":{}}})");
  EXPECT_EQ(u.stash, emptyAccountStash());
  EXPECT_TRUE(u.inventory.empty());
  const auto s = decodeEvent<StashUpdatedEvent>(R"({"type":"stash_updated","stash":"full","inventory":7})");
  EXPECT_EQ(s.stash, emptyAccountStash());
  EXPECT_TRUE(s.inventory.empty());
}

// An absent tradeId leaves no key when written, whereas TradeCompletedEvent writes its tradeId
// even when nothing set it.
TEST(StashTradeWire, TradeCancelledWithoutTradeIdKeepsItAbsent) {
  const auto c = decodeEvent<TradeCancelledEvent>(R"({"type":"trade_cancelled","actorId":"a","reason":"declined"})");
  EXPECT_FALSE(c.tradeId);
  EXPECT_EQ(keysOf(simEventToJson(c)), (std::vector<std::string>{"type", "actorId", "reason"}));
}

// A confirmation names the revision it confirms; an older peer's names none
// and still reads, and one naming none writes no key an older peer would meet.
TEST(StashTradeWire, AConfirmationCarriesItsRevisionOnlyWhenItNamesOne) {
  const auto named = decodeIntent<ConfirmTradeIntent>(R"({"type":"confirm_trade","requestId":"c","expectedRevision":7})");
  EXPECT_EQ(named.expectedRevision, 7);
  EXPECT_EQ(keysOf(simIntentToJson(named)), (std::vector<std::string>{"type", "requestId", "expectedRevision"}));
  const auto older = decodeIntent<ConfirmTradeIntent>(R"({"type":"confirm_trade","requestId":"c"})");
  EXPECT_FALSE(older.expectedRevision);
  EXPECT_EQ(keysOf(simIntentToJson(older)), (std::vector<std::string>{"type", "requestId"}));
  const auto zero = decodeIntent<ConfirmTradeIntent>(R"({"type":"confirm_trade","requestId":"c","expectedRevision":0})");
  EXPECT_EQ(zero.expectedRevision, 0) << "revision 0 is a revision, not its absence";
}

// The actorId sent here is ignored, not refused, and is not written back. A missing toName
// differs: it reads as empty text and its key is still written.
TEST(StashTradeWire, TradeInviteCarriesNoActorIdEitherWay) {
  const auto i = decodeEvent<TradeInviteReceivedEvent>(
      R"({"type":"trade_invite_received","actorId":"intruder","fromActorId":"a","fromName":"Ann","toActorId":"b"})");
  EXPECT_EQ(i.fromActorId, "a");
  EXPECT_EQ(i.toActorId, "b");
  EXPECT_EQ(i.toName, "");
  EXPECT_EQ(keysOf(simEventToJson(i)),
            (std::vector<std::string>{"type", "fromActorId", "fromName", "toActorId", "toName"}));
}

// A missing requestId is not an optional value: it reads as empty text and is written out as such,
// so the key is present for each of these tags.
TEST(StashTradeWire, IntentsWithoutRequestIdReadAndWriteTheEmptyId) {
  for (const char* tag : {"open_stash", "stash_expand", "stash_gold_withdraw", "accept_trade", "confirm_trade",
                          "request_trade", "set_trade_ready"}) {
    const auto intent = simIntentFromJson(Json::parse(std::string(R"({"type":")") + tag + R"("})"), "p");
    ASSERT_TRUE(intent) << tag;
    const Json back = simIntentToJson(*intent);
    ASSERT_TRUE(back.contains("requestId")) << tag;
    EXPECT_EQ(back["requestId"], "") << tag;
  }
}

// ---------------------------------------------------------------------------
// The stash as "stash_updated" carries it.

AccountStashSnapshot stashFrom(const std::string& stash) {
  // The argument is spliced in as raw JSON, so callers pass a whole value. Going through the event
  // decoder makes a bad stash throw just as it would in a real message.
  return decodeEvent<StashUpdatedEvent>(R"({"type":"stash_updated","stash":)" + stash + "}").stash;
}

// Without a usable tab the stash is replaced as a whole, not repaired in part. In the second case
// the 500 gold and 3 quillCoins are dropped and only version 4 survives.
TEST(StashSnapshotWire, WithoutAReadableTabTheStashIsEmpty) {
  EXPECT_EQ(stashFrom("{}"), emptyAccountStash());
  const auto noTabs = stashFrom(R"({"tabs":[],"gold":500,"quillCoins":3,"version":4})");
  EXPECT_EQ(noTabs, emptyAccountStash(4));
  EXPECT_EQ(noTabs.gold, 0);
  // Elements that are not objects do not count as tabs, so this list is treated like an empty one.
  EXPECT_EQ(stashFrom(R"({"tabs":[1,"x",null],"gold":500})"), emptyAccountStash());
  // Without tabs the balances are never looked at, so their kind does not matter.
  EXPECT_EQ(stashFrom(R"({"tabs":{},"gold":"lots"})"), emptyAccountStash());

  // Empty means one tab with 10 * 10 = 100 vacant slots, not a stash without tabs, so tabs[0] can
  // be indexed.
  const auto e = emptyAccountStash();
  ASSERT_EQ(e.tabs.size(), 1u);
  EXPECT_EQ(e.tabs[0].tabId, 0);
  EXPECT_EQ(e.tabs[0].width, 10);
  EXPECT_EQ(e.tabs[0].height, 10);
  EXPECT_EQ(e.tabs[0].slots.size(), 100u);
  EXPECT_EQ(e.version, 1);
}

// The slot vector takes its size from width times height even when no slots were sent, so every
// position exists and holds nothing.
TEST(StashSnapshotWire, ATabWithOnlyItsIdIsTenByTenAndEmpty) {
  const auto s = stashFrom(R"({"tabs":[{"tabId":2}]})");
  ASSERT_EQ(s.tabs.size(), 1u);
  EXPECT_EQ(s.tabs[0].tabId, 2);
  EXPECT_EQ(s.tabs[0].width, 10);
  EXPECT_EQ(s.tabs[0].height, 10);
  EXPECT_EQ(s.tabs[0].slots, std::vector<std::optional<HeadlessInventoryEntry>>(100));
  EXPECT_EQ(s.version, 1);
}

// Negative balances rise to 0, fractions are cut, and large ones stop at the maximum. 1e30 does
// not fit 64 bits, and converting such a double to an integer is undefined in C++, so the limit
// has to apply before the conversion.
TEST(StashSnapshotWire, BalancesAreClampedToWhatJsonCarriesExactly) {
  struct Case {
    const char* gold;
    std::int64_t expected;
  };
  const Case cases[] = {{"-5", 0}, {"12.9", 12}, {"9007199254740992", kMaxStashBalance}, {"1e30", kMaxStashBalance}};
  for (const auto& c : cases) {
    // The empty object counts as a tab with default values. It is needed here, because without a
    // readable tab the balances would not be read.
    const auto s = stashFrom(std::string(R"({"tabs":[{}],"gold":)") + c.gold + R"(,"quillCoins":)" + c.gold + "}");
    EXPECT_EQ(s.gold, c.expected) << c.gold;
    EXPECT_EQ(s.quillCoins, c.expected) << c.gold;
  }
}

TEST(StashSnapshotWire, SlotsFillAtMostTheTabAndRejectedRowsStayEmpty) {
  Json slots = Json::array();
  // Sends ids 600 to 749 for 100 slots. Index 99 therefore holds 699, and the last 50 rows are
  // ignored without failing the message.
  for (int i = 0; i < 150; ++i) slots.push_back(Json{{"itemClassId", 600 + i}, {"count", 1}});
  // Json::array keeps the single tab inside a list; plain nested braces can be taken for an object
  // when their elements are pairs starting with a string.
  Json stash = {{"tabs", Json::array({Json{{"width", 10}, {"height", 10}, {"slots", slots}}})}};
  auto s = stashFrom(stash.dump());
  ASSERT_EQ(s.tabs[0].slots.size(), 100u);
  ASSERT_TRUE(s.tabs[0].slots[99]);
  EXPECT_EQ(s.tabs[0].slots[99]->itemClassId, 699);

  // A rejected row leaves its own slot vacant and does not pull later rows forward. Only index 0
  // is filled; indexes 1 to 4 are rejected, and the rest were never sent.
  s = stashFrom(R"({"tabs":[{"slots":[{"itemClassId":5},null,{"itemClassId":0},"x",{"itemClassId":7,"count":0}]}]})");
  ASSERT_TRUE(s.tabs[0].slots[0]);
  EXPECT_EQ(s.tabs[0].slots[0]->itemClassId, 5);
  for (std::size_t i = 1; i < 100; ++i) EXPECT_FALSE(s.tabs[0].slots[i]) << i;
}

// The version is checked even when there are no tabs, unlike the balances. A slot that is not an
// object is merely vacant, but a slot object with a text id fails everything.
TEST(StashSnapshotWire, NumberKeysOfAnotherKindFailTheMessage) {
  for (const char* stash : {R"({"tabs":[{}],"gold":"5"})", R"({"version":"2"})", R"({"tabs":[{"width":"10"}]})",
                            R"({"tabs":[{"tabId":[0]}]})", R"({"tabs":[{"slots":[{"itemClassId":"5"}]}]})"}) {
    const Json obj = Json::parse(std::string(R"({"type":"stash_updated","stash":)") + stash + "}");
    EXPECT_THROW((void)simEventFromJson(obj), wire::WireDecodeError) << stash;
  }
}

// A tab's size is only a claim; allocating it unchecked would let one message
// take all memory.
TEST(StashSnapshotWire, AStashClaimingMoreSlotsThanAnyStashHoldsIsRefused) {
  // The second claim is 101 * 100 = 10,100 slots, just past the bound. The third overflows a
  // signed 64-bit integer when multiplied, so the refusal cannot rest on the plain product.
  for (const char* tabs : {R"([{"width":1000000000,"height":1000000000}])", R"([{"width":101,"height":100}])",
                           R"([{"width":9223372036854775807,"height":3}])"}) {
    const Json obj = Json::parse(std::string(R"({"type":"stash_updated","stash":{"tabs":)") + tabs + "}}");
    EXPECT_THROW((void)simEventFromJson(obj), wire::WireDecodeError) << tabs;
  }
  Json many = Json::array();
  // No tab is too large by itself here. At the default size, 101 tabs claim 10,100 slots together,
  // so checking each tab alone would let them through.
  for (int i = 0; i < 101; ++i) many.push_back(Json{{"tabId", i}});
  EXPECT_THROW((void)simEventFromJson(Json{{"type", "stash_updated"}, {"stash", {{"tabs", many}}}}),
               wire::WireDecodeError);

  // Exactly 10,000 slots is still accepted, which fixes the bound as inclusive.
  const auto largest = stashFrom(R"({"tabs":[{"width":100,"height":100}]})");
  EXPECT_EQ(largest.tabs[0].slots.size(), 10'000u);
  // A negative width is raised to 0 instead of refused. That leaves 0 * 10 slots, so the row sent
  // with it has nowhere to go and is dropped.
  const auto negative = stashFrom(R"({"tabs":[{"width":-4,"height":10,"slots":[{"itemClassId":5}]}]})");
  EXPECT_EQ(negative.tabs[0].width, 0);
  EXPECT_TRUE(negative.tabs[0].slots.empty());
}

TEST(StashSnapshotWire, WrittenStashReadsBackWhole) {
  const AccountStashSnapshot stash = AccountStashSnapshot::sample(3);
  StashUpdatedEvent ev;
  ev.actorId = "p";
  ev.code = StashResultCode::ok;
  ev.stash = stash;
  const Json obj = simEventToJson(ev);
  EXPECT_EQ(keysOf(obj["stash"]), (std::vector<std::string>{"version", "gold", "quillCoins", "tabs"}));
  EXPECT_EQ(keysOf(obj["stash"]["tabs"][0]), (std::vector<std::string>{"tabId", "width", "height", "slots"}));
  // A vacant slot is written as null, not left out, because a slot's place in the list is its only
  // position.
  EXPECT_TRUE(obj["stash"]["tabs"][0]["slots"][1].is_null());
  EXPECT_EQ(decodeEvent<StashUpdatedEvent>(obj.dump()).stash, stash);
}

// ---------------------------------------------------------------------------
// Bag rows as "stash_updated" and the stash slots carry them.

std::vector<HeadlessInventoryEntry> bagFrom(const std::string& rows) {
  return decodeEvent<StashUpdatedEvent>(R"({"type":"stash_updated","inventory":)" + rows + "}").inventory;
}

// A bag closes up over rejected rows, unlike stash slots: the last of eight elements ends up at
// index 0. A missing count reads as 1, while an explicit 0 rejects the row.
TEST(SheetRowsWire, RowsThatNameNoUsableItemDropOut) {
  const auto bag = bagFrom(R"([{"itemClassId":0}, {"count":3}, {"itemClassId":2150}, {"itemClassId":2999},
                               {"itemClassId":40,"count":0}, {"itemClassId":-3}, 4, {"itemClassId":41}])");
  ASSERT_EQ(bag.size(), 1u);
  EXPECT_EQ(bag[0].itemClassId, 41);
  EXPECT_EQ(bag[0].count, 1);
}

// Id and count have to change together: 3 of item 8534 become 3 * 2 = 6 of item 8505.
TEST(SheetRowsWire, TheRetiredDoubleStackReadsAsTwiceItsReplacement) {
  const auto bag = bagFrom(R"([{"itemClassId":8534,"count":3}])");
  ASSERT_EQ(bag.size(), 1u);
  EXPECT_EQ(bag[0].itemClassId, 8505);
  EXPECT_EQ(bag[0].count, 6);
}

// Unusable wear values read as absent, and unusable shard entries are dropped one by one: 0, -4
// and "7" go, 12 stays, and 5.0 becomes 5. The instance id's form is not checked on reading.
TEST(SheetRowsWire, WearShardsAndInstanceIdsAreReadLeniently) {
  const auto bag = bagFrom(R"([{"itemClassId":40,"wearRemainingSeconds":-1,"appliedShardClassIds":[0,12,-4,5.0,"7"],
                                "itemInstanceId":"not-an-id","enhanceLevel":2.7},
                               {"itemClassId":41,"wearRemainingSeconds":"soon","appliedShardClassIds":{"a":1}}])");
  ASSERT_EQ(bag.size(), 2u);
  EXPECT_FALSE(bag[0].wearRemainingSeconds);
  EXPECT_EQ(bag[0].appliedShardClassIds, (std::vector<std::int64_t>{12, 5}));
  EXPECT_EQ(bag[0].itemInstanceId, "not-an-id");
  EXPECT_EQ(bag[0].enhanceLevel, 2);
  EXPECT_FALSE(bag[1].wearRemainingSeconds);
  EXPECT_TRUE(bag[1].appliedShardClassIds.empty());
}

// The form check happens on writing. A malformed id costs only its key and the row itself stays,
// so an id such as "not-an-id" can be read but does not survive being written again.
TEST(SheetRowsWire, OnlyValidInstanceIdsAreWritten) {
  HeadlessInventoryEntry valid;
  valid.itemClassId = 40;
  valid.itemInstanceId = itemId('f');
  HeadlessInventoryEntry shortId = valid;
  shortId.itemInstanceId = "itm_" + std::string(31, 'f');
  HeadlessInventoryEntry upper = valid;
  upper.itemInstanceId = "itm_" + std::string(32, 'F');
  StashUpdatedEvent ev;
  ev.inventory = {valid, shortId, upper};
  const Json rows = simEventToJson(ev)["inventory"];
  EXPECT_EQ(rows[0]["itemInstanceId"], itemId('f'));
  EXPECT_FALSE(rows[1].contains("itemInstanceId"));
  EXPECT_FALSE(rows[2].contains("itemInstanceId"));
  EXPECT_EQ(keysOf(rows[1]), (std::vector<std::string>{"itemClassId", "count", "enhanceLevel", "materialTier"}));
}

TEST(SheetRowsWire, TierAndBindingComeFromTheItemRules) {
  // With no catalog installed, the tier sent by the peer is ignored in favour of 0 and no item
  // counts as bound, so both binding names are dropped.
  const auto bag = bagFrom(
      R"([{"itemClassId":40,"materialTier":7,"boundPlayerName":"Wren"},{"itemClassId":77,"boundAccountId":"acct-1"}])");
  ASSERT_EQ(bag.size(), 2u);
  EXPECT_EQ(bag[0].materialTier, 0);
  EXPECT_FALSE(bag[0].boundPlayerName);
  EXPECT_FALSE(bag[1].boundPlayerName);

  // Must stay in scope to the end of the test, since the writer further down consults the binding
  // rule too. Item 40 gets tier 2 and is unbound; item 77 is bound.
  const CatalogLookups catalog([](std::int64_t id) -> std::int64_t { return id == 40 ? 2 : 0; },
                               [](std::int64_t id) { return id == 77; });
  // The catalog's 2 replaces the sent 7. For the bound item, boundAccountId wins over
  // boundPlayerName and fills the boundPlayerName field; an empty account id counts as no binding.
  const auto known = bagFrom(R"([{"itemClassId":40,"materialTier":7,"boundPlayerName":"Wren"},
                                 {"itemClassId":77,"boundAccountId":"acct-1","boundPlayerName":"Wren"},
                                 {"itemClassId":77,"boundAccountId":""}])");
  ASSERT_EQ(known.size(), 3u);
  EXPECT_EQ(known[0].materialTier, 2);
  EXPECT_FALSE(known[0].boundPlayerName);
  EXPECT_EQ(known[1].boundPlayerName, "acct-1");
  EXPECT_FALSE(known[2].boundPlayerName);

  StashUpdatedEvent ev;
  ev.inventory = known;
  // Set by hand because the reader would have dropped it. This shows that the writer also
  // withholds a binding from an unbound item.
  ev.inventory[0].boundPlayerName = "Wren";
  const Json rows = simEventToJson(ev)["inventory"];
  EXPECT_FALSE(rows[0].contains("boundAccountId"));
  EXPECT_EQ(rows[1]["boundAccountId"], "acct-1");
  EXPECT_FALSE(rows[1].contains("boundPlayerName"));
}

// These keys are strict, in contrast to wear and shards: one wrong kind in one row fails the whole
// message, not just that row.
TEST(SheetRowsWire, RowKeysOfTheWrongKindFailTheMessage) {
  for (const char* row : {R"({"itemClassId":"40"})", R"({"itemClassId":40,"count":true})",
                          R"({"itemClassId":40,"materialTier":"2"})", R"({"itemClassId":40,"attackElement":3})",
                          R"({"itemClassId":40,"itemInstanceId":9})", R"({"itemClassId":40,"boundAccountId":1})"}) {
    const Json obj = Json::parse(std::string(R"({"type":"stash_updated","inventory":[)") + row + "]}");
    EXPECT_THROW((void)simEventFromJson(obj), wire::WireDecodeError) << row;
  }
}

TEST(SheetRowsWire, InvalidUtf8NeverReachesTheJsonWriter) {
  HeadlessInventoryEntry e;
  e.itemClassId = 40;
  // In UTF-8 the byte C3 must be followed by a byte from 80 to BF, and 28 is not one. The JSON
  // library's dump throws on such text by default, so simEventToJson has to replace it first.
  e.attackElement = std::string("fi\xC3\x28re");
  StashUpdatedEvent ev;
  ev.inventory = {e};
  // The same row goes into a stash slot as well, so both places that write rows are covered. A new
  // event's stash already has its first tab.
  ev.stash.tabs[0].slots[4] = e;
  const Json obj = simEventToJson(ev);
  EXPECT_NO_THROW((void)obj.dump());
  EXPECT_NE(obj["inventory"][0]["attackElement"].get<std::string>(), *e.attackElement);
}

}  // namespace
}  // namespace quill::sim
