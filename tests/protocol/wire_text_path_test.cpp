// The one-pass reader of event batches against the tree reader: both give the
// same events for every text, and both refuse the same texts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sim/protocol/codec.h"
#include "sim/protocol/envelope.h"
#include "sim/protocol/messages_forge.h"
#include "sim/protocol/messages_market.h"
#include "sim/protocol/messages_progression.h"
#include "sim/protocol/messages_quest.h"
#include "sim/protocol/messages_status.h"
#include "sim/protocol/messages_session.h"
#include "sim/protocol/shared_payloads.h"
#include "sim/protocol/wire_parse.h"

namespace quill::sim {
namespace {

using wire::Json;

// Either both readers refuse the text, or both give the same events.
void expectSameReading(const std::string& text) {
  // Empty stands for a refusal. A batch that was read but holds no events is a present, empty
  // vector, so "refused" and "read as nothing" stay apart in the comparison below.
  std::optional<std::vector<SimEvent>> viaTree;
  std::optional<std::vector<SimEvent>> viaText;
  // The two readers run in separate try blocks, so a refusal by the first does not keep the second
  // from running. WireDecodeError alone counts as a refusal; an exception of another type leaves
  // this helper and fails the running test.
  try {
    viaTree = simEventsFromWire(wire::parseWireJson(text));
  } catch (const wire::WireDecodeError&) {
  }
  try {
    viaText = simEventsFromWireText(text);
  } catch (const wire::WireDecodeError&) {
  }
  // This must come before the dereferences below: once both optionals agree, testing viaTree is
  // enough to know that viaText holds a value too. A failed ASSERT returns from this helper but
  // not from the calling test, whose loops go on to the next text. The message is cut to 300
  // characters because some texts hold thousands of keys.
  ASSERT_EQ(viaTree.has_value(), viaText.has_value()) << text.substr(0, 300);
  // When both readers refuse, there is nothing left to compare and the text passes. The helper
  // never says which outcome it saw, so a test that needs a certain result has to check it
  // separately.
  if (viaTree) {
    EXPECT_TRUE(*viaTree == *viaText) << text.substr(0, 300);
  }
}

// Fifteen values that between them cover every JSON type. The numbers sit at the edges of integer
// conversion: 1e300 is far outside 64 bits, -3.7 has a fraction, 18446744073709551615 fits only an
// unsigned 64-bit integer, and the next is the lowest signed one, written as a subtraction because
// its magnitude does not fit a long long literal. The containers mix plausible item rows with
// elements of other types.
std::vector<Json> oddValues() {
  Json deep = Json::array();
  // Each turn wraps the previous value in one more array. Starting from an empty array, 70 turns
  // give 71 nested levels, and the message object and batch array around it make 73 in the
  // finished text.
  for (int i = 0; i < 70; ++i) deep = Json::array({deep});
  return {
      Json(nullptr),
      Json("text"),
      Json(""),
      Json(1e300),
      Json(-3.7),
      Json(18446744073709551615ULL),
      Json(-9223372036854775807LL - 1),
      Json(true),
      Json(false),
      Json::object(),
      Json::object({{"a", Json::array({1, "x", nullptr})}, {"itemClassId", "x"}}),
      Json::array({1, "x", nullptr, Json::object(), 2.5, -1}),
      Json::array({Json::object({{"itemClassId", 7}, {"count", 2.9}, {"craft", Json::object({{"name", "N"}})}})}),
      Json::object({{"3", Json::object({{"itemClassId", 5}})}, {"x", Json::object()}, {"-2", 4}}),
      deep,
  };
}

// Writer and reader are checked as a round trip over three seeds of each event kind, all in one
// batch, so a reader that stops at the wrong place in one message also spoils those that follow
// it.
TEST(WireTextPath, EverySampleBatchReadsAsTheTreeReadsIt) {
  std::vector<SimEvent> events;
  // The cast walks the kinds by number, so it relies on the enumerators of EventKind running from
  // 0 to kEventKindCount - 1 without gaps.
  for (std::size_t k = 0; k < kEventKindCount; ++k) {
    for (int seed = 0; seed < 3; ++seed) events.push_back(sampleEvent(static_cast<EventKind>(k), seed));
  }
  const std::string text = simEventsToWireText(events);
  const auto back = simEventsFromWireText(text);
  // The count is asserted first because the loop below indexes back with positions taken from
  // events.
  ASSERT_EQ(back.size(), events.size());
  for (std::size_t i = 0; i < events.size(); ++i) EXPECT_TRUE(back[i] == events[i]) << events[i].tag();
  // The round trip alone would also pass if the writer and the text reader shared a deviation from
  // the tree reader, so the same text goes through both readers as well.
  expectSameReading(text);
}

// Crosses each kind with each of its wire keys and each odd value. One key is changed at a time,
// so a failure points to a single key and value. A new kind or key is covered as soon as
// kEventKindCount and eventWireKeys report it.
TEST(WireTextPath, OddValuesInEveryKeyReadAlike) {
  const auto odd = oddValues();
  for (std::size_t k = 0; k < kEventKindCount; ++k) {
    const auto kind = static_cast<EventKind>(k);
    const Json base = simEventToJson(sampleEvent(kind, 3));
    for (const auto key : eventWireKeys(kind)) {
      for (const auto& value : odd) {
        // A fresh copy for each value keeps an earlier odd value from lingering in the message.
        // The assignment that follows also adds the key when the sample left it out, so optional
        // keys are tried even if the sample does not write them.
        Json obj = base;
        obj[std::string(key)] = value;
        // The readers take a batch, hence the array around the one message. Text dumped from a
        // Json object holds each key once, so repeated keys can be tried only in hand-written
        // texts, as other tests here do.
        expectSameReading(wire::dumpWireJson(Json::array({obj})));
      }
    }
  }
}

TEST(WireTextPath, OddValuesInsideBagRowsReadAlike) {
  // Rows of a bag and of the equipment map, which read themselves from text.
  const Json base = simEventToJson(sampleEvent(EventKind::EquipmentChangedEvent, 2));
  const char* rowKeys[] = {"itemInstanceId",
                           "itemClassId",
                           "count",
                           "enhanceLevel",
                           "materialTier",
                           "wearRemainingSeconds",
                           "attackElement",
                           "appliedShardClassIds",
                           "boundPlayerName",
                           "craft",
                           "other"};
  for (const char* key : rowKeys) {
    for (const auto& value : oddValues()) {
      Json obj = base;
      obj["inventory"][0][key] = value;
      expectSameReading(wire::dumpWireJson(Json::array({obj})));
      // Starts again from base and not from obj, so the odd value stands in the equipment map
      // alone. The map's first entry is reached through an iterator because its key is not known
      // here, which relies on the sample wearing at least one item.
      Json eq = base;
      eq["equipment"].begin()->operator[](key) = value;
      expectSameReading(wire::dumpWireJson(Json::array({eq})));
    }
  }
}

// Stored rows (a stash's bag and its slots) and their crafted parts read
// themselves from text; a malformed key of a row that names no usable item
// is no error to either reader, since the row drops out before it is looked at.
TEST(WireTextPath, OddValuesInsideStoredRowsAndTheirCraftReadAlike) {
  const Json base = simEventToJson(sampleEvent(EventKind::StashUpdatedEvent, 2));
  // Without this check an empty bag would go unnoticed: indexing [0] on a mutable copy would
  // append a new row holding just the odd key, and the loops would no longer test a complete row.
  ASSERT_TRUE(base["inventory"].is_array() && !base["inventory"].empty());
  const char* rowKeys[] = {"itemInstanceId", "itemClassId",   "count",          "enhanceLevel",
                           "materialTier",   "wearRemainingSeconds", "attackElement", "appliedShardClassIds",
                           "boundAccountId", "boundPlayerName", "craft",          "other"};
  const char* craftKeys[] = {"name", "passives", "look", "roll", "skin", "other"};
  for (const auto& value : oddValues()) {
    for (const char* key : rowKeys) {
      Json bag = base;
      bag["inventory"][0][key] = value;
      expectSameReading(wire::dumpWireJson(Json::array({bag})));
      // The same odd row again, now with class id 0, so that both readers have to pass over the
      // odd value in a row that names no usable item. The key itemClassId is left out because the
      // 0 has just overwritten its odd value, which would repeat one text for all the values.
      Json unusable = bag;
      unusable["inventory"][0]["itemClassId"] = 0;
      if (std::string_view(key) != "itemClassId") expectSameReading(wire::dumpWireJson(Json::array({unusable})));
    }
    for (const char* key : craftKeys) {
      Json bag = base;
      // The craft is replaced by a known one before the odd key goes in, so the result does not
      // depend on whether the sample's first row carries a craft. Its passives already mix 4001,
      // 2.5 and -3, so list entries with a fraction or a negative sign are read in nearly every
      // round.
      bag["inventory"][0]["craft"] = Json::object({{"name", "Axe"}, {"passives", Json::array({4001, 2.5, -3})}});
      bag["inventory"][0]["craft"][key] = value;
      expectSameReading(wire::dumpWireJson(Json::array({bag})));
    }
  }
  // These texts combine several keys in one row, which the loops above do not. The second and
  // third differ only in the count: both carry attackElement 7, once beside a count of -1 and once
  // with no count, so the readers must agree on whether the element is looked at in either row.
  const std::string cases[] = {
      R"([{"type":"stash_updated","actorId":"a","inventory":[{"itemClassId":501,"craft":{"name":"A","look":3.7,"roll":90.5,"skin":9,"passives":[1e300,"x",8534]}}]}])",
      R"([{"type":"stash_updated","actorId":"a","inventory":[{"itemClassId":501,"count":-1,"attackElement":7}]}])",
      R"([{"type":"stash_updated","actorId":"a","inventory":[{"itemClassId":501,"attackElement":7}]}])",
      R"([{"type":"stash_updated","actorId":"a","inventory":[{"itemClassId":8534,"count":3,"wearRemainingSeconds":-1}]}])",
      R"([{"type":"stash_updated","actorId":"a","inventory":[{"itemClassId":501,"boundAccountId":null,"boundPlayerName":5}]}])",
  };
  for (const auto& text : cases) expectSameReading(text);
}

TEST(WireTextPath, OddValuesInsideTheStashReadAlike) {
  // The stash reads itself from text; its balances count only beside a tab,
  // and rows outside a tab's size are never read.
  const Json base = simEventToJson(sampleEvent(EventKind::StashUpdatedEvent, 1));
  for (const auto& value : oddValues()) {
    for (const char* key : {"version", "gold", "quillCoins", "tabs", "other"}) {
      Json obj = base;
      obj["stash"][key] = value;
      expectSameReading(wire::dumpWireJson(Json::array({obj})));
      // Copied from obj, so the odd balance or version is kept while the tab list is emptied. That
      // puts each balance once beside tabs and once without them. For the key "tabs" the empty
      // list overwrites the odd value, and the text is just the sample without tabs.
      Json noTabs = obj;
      noTabs["stash"]["tabs"] = Json::array();
      expectSameReading(wire::dumpWireJson(Json::array({noTabs})));
    }
    for (const char* key : {"tabId", "width", "height", "slots", "other"}) {
      Json obj = base;
      obj["stash"]["tabs"][0][key] = value;
      expectSameReading(wire::dumpWireJson(Json::array({obj})));
    }
    // Here the slot itself is the odd value, in the second tab, so a list, a string or a number
    // stands where a row or an empty slot would. The block after it keeps the row and makes only
    // its class id odd.
    Json slot = base;
    slot["stash"]["tabs"][1]["slots"][3] = value;
    expectSameReading(wire::dumpWireJson(Json::array({slot})));
    Json row = base;
    row["stash"]["tabs"][0]["slots"][0]["itemClassId"] = value;
    expectSameReading(wire::dumpWireJson(Json::array({row})));
  }
  // Slots before the tab's size, a broken row outside it, a tab too large.
  const std::string cases[] = {
      R"([{"type":"stash_updated","actorId":"a","stash":{"tabs":[{"slots":[{"itemClassId":5},{"itemClassId":"x"}],"width":1,"height":1}]}}])",
      R"([{"type":"stash_updated","actorId":"a","stash":{"tabs":[{"slots":[{"itemClassId":5},{"itemClassId":"x"}],"width":2,"height":1}]}}])",
      R"([{"type":"stash_updated","actorId":"a","stash":{"tabs":[{"width":-3},{"width":1000,"height":1000}]}}])",
      R"([{"type":"stash_updated","actorId":"a","stash":{"gold":"x","tabs":[]}}])",
      R"([{"type":"stash_updated","actorId":"a","stash":{"gold":-5,"quillCoins":1e300,"tabs":[{}]}}])",
  };
  // The first two texts differ only in the width. At 1 by 1 the tab has one slot and the row with
  // class id "x" lies outside it; at 2 by 1 that row lies inside. In both, width and height come
  // after the slots, so the text reader meets the rows before it knows the tab's size. The third
  // text claims 1000 by 1000, a million slots, and lists none.
  for (const auto& text : cases) expectSameReading(text);
}

// The marketplace snapshot's four record lists read themselves from text, in
// both the catalog and the owner's form; an escrow or parcel entry that names
// no usable item drops out before the rest of it is looked at.
TEST(WireTextPath, OddValuesInsideMarketplaceRecordsReadAlike) {
  const Json base = simEventToJson(sampleEvent(EventKind::MarketplaceSnapshotEvent, 2));
  // The loops below index into the first rows of these lists. On a mutable copy a missing row
  // would be created silently, so the sample is checked here, along with the nested escrow and
  // parcel lists, before anything is changed.
  for (const char* list : {"summaries", "offers", "myOffers", "inbox"}) {
    ASSERT_TRUE(base[list].is_array() && !base[list].empty()) << list;
  }
  ASSERT_FALSE(base["myOffers"][0]["escrowItems"].empty());
  ASSERT_FALSE(base["inbox"][0]["items"].empty());
  const char* offerKeys[] = {"id",        "ownerId",     "ownerAccountId",   "side",      "key",
                             "unitPriceGold", "remainingQuantity", "originalQuantity", "status", "escrowItems",
                             "escrowGold", "escrowQuillCoins", "createdAt", "expiresAt", "other"};
  const char* inboxKeys[] = {"id", "ownerId", "ownerAccountId", "gold", "quillCoins", "items", "createdAt", "reason",
                             "other"};
  const char* summaryKeys[] = {"key", "lowestSellPrice", "highestBuyPrice", "sellQuantity", "buyQuantity", "other"};
  const char* itemKeyKeys[] = {"kind", "itemClassId", "enhanceLevel", "materialTier", "attackElement", "other"};
  const char* entryKeys[] = {"itemInstanceId", "itemClassId",          "count",      "enhanceLevel",
                             "materialTier",   "attackElement",        "appliedShardClassIds", "wearRemainingSeconds",
                             "boundAccountId", "craft",                "other"};
  const auto expectAlike = [](const Json& obj) { expectSameReading(wire::dumpWireJson(Json::array({obj}))); };
  for (const auto& value : oddValues()) {
    // Each list is tried in two ways: replaced as a whole, and with an odd second element while
    // the first stays as it was. Index 1 works for a list of one row too, since the assignment
    // then appends the element.
    for (const char* list : {"summaries", "offers", "myOffers", "inbox"}) {
      Json whole = base;
      whole[list] = value;
      expectAlike(whole);
      Json element = base;
      element[list][1] = value;
      expectAlike(element);
    }
    // Both offer lists get the same keys, because the catalog's and the owner's form of an offer
    // may read a key differently. The inner loop goes one level deeper, into the item key held by
    // the offer.
    for (const char* list : {"offers", "myOffers"}) {
      for (const char* key : offerKeys) {
        Json obj = base;
        obj[list][0][key] = value;
        expectAlike(obj);
      }
      for (const char* key : itemKeyKeys) {
        Json obj = base;
        obj[list][0]["key"][key] = value;
        expectAlike(obj);
      }
    }
    for (const char* key : inboxKeys) {
      Json obj = base;
      obj["inbox"][0][key] = value;
      expectAlike(obj);
    }
    for (const char* key : summaryKeys) {
      Json obj = base;
      obj["summaries"][0][key] = value;
      expectAlike(obj);
    }
    for (const char* key : itemKeyKeys) {
      Json obj = base;
      obj["summaries"][0]["key"][key] = value;
      expectAlike(obj);
    }
    // An entry appears in two places, as an offer's escrow and as a parcel's contents, and the
    // same odd key is tried in both.
    for (const char* key : entryKeys) {
      Json escrow = base;
      escrow["myOffers"][0]["escrowItems"][0][key] = value;
      expectAlike(escrow);
      Json parcel = base;
      parcel["inbox"][0]["items"][0][key] = value;
      expectAlike(parcel);
      // Keeps the odd value and sets the count to 0, so the entry names no usable item. The key
      // "count" is skipped because its odd value has just been overwritten. The string_view
      // matters: comparing the two char pointers would compare addresses, not characters.
      Json unusable = parcel;
      unusable["inbox"][0]["items"][0]["count"] = 0;
      if (std::string_view(key) != "count") expectAlike(unusable);
    }
  }
  // Keys that depend on each other, and forms a Json object cannot hold. Two of the parcels differ
  // only in a count of 1 or 0.5 beside the same attackElement 7, which shows how a fraction below
  // one bears on the rest of the entry. The last text repeats "id", which has to be written by
  // hand.
  const std::string cases[] = {
      R"([{"type":"marketplace_snapshot","actorId":"a","offers":[{"id":"o","side":"nope","status":"filled","createdAt":"2026-01-02T03:04:05.250Z","expiresAt":"not a time"}]}])",
      R"([{"type":"marketplace_snapshot","actorId":"a","offers":[{"key":{"kind":"quillCoins","attackElement":"fire"},"unitPriceGold":2.9}]}])",
      R"([{"type":"marketplace_snapshot","actorId":"a","inbox":[{"items":[{"itemClassId":5,"count":1,"attackElement":7}]}]}])",
      R"([{"type":"marketplace_snapshot","actorId":"a","inbox":[{"items":[{"itemClassId":5,"count":0.5,"attackElement":7}]}]}])",
      R"([{"type":"marketplace_snapshot","actorId":"a","inbox":[{"items":[{"itemClassId":5,"count":2,"appliedShardClassIds":[-1,0,2.5,"x",9],"wearRemainingSeconds":-4}]}]}])",
      R"([{"type":"marketplace_snapshot","actorId":"a","summaries":[{"lowestSellPrice":null,"highestBuyPrice":1e300}]}])",
      R"([{"type":"marketplace_snapshot","actorId":"a","myOffers":[{"id":"o","id":"p"}]}])",
  };
  for (const auto& text : cases) expectSameReading(text);
}

// A purchase reads without a tree: its lines, its optional bag, and the spent
// currency that falls back to the gold spent when it is missing or null.
TEST(WireTextPath, PurchasesReadAsTheTreeReadsThem) {
  const Json base = simEventToJson(sampleEvent(EventKind::ShopPurchaseEvent, 2));
  ASSERT_TRUE(base["items"].is_array() && !base["items"].empty());
  for (const auto& value : oddValues()) {
    for (const char* key : {"itemClassId", "count", "attackElement", "itemInstanceId", "other"}) {
      Json obj = base;
      obj["items"][0][key] = value;
      expectSameReading(wire::dumpWireJson(Json::array({obj})));
    }
    Json row = base;
    row["inventory"][0]["itemClassId"] = value;
    expectSameReading(wire::dumpWireJson(Json::array({row})));
  }
  // The sample carries a currencySpent, so it is erased here to get a complete purchase without
  // one. The short texts below cover null, a number and a string for the same key.
  Json noCurrency = base;
  noCurrency.erase("currencySpent");
  const std::string cases[] = {
      wire::dumpWireJson(Json::array({noCurrency})),
      R"([{"type":"shop_purchase","actorId":"a","goldSpent":40}])",
      R"([{"type":"shop_purchase","actorId":"a","currencySpent":null,"goldSpent":40}])",
      R"([{"type":"shop_purchase","actorId":"a","currencySpent":7,"goldSpent":40}])",
      R"([{"type":"shop_purchase","actorId":"a","goldSpent":40,"currencySpent":"x"}])",
  };
  for (const auto& text : cases) expectSameReading(text);
  // Comparing the readers shows that they agree, not on what. This pins the value: with
  // currencySpent null and goldSpent 40, the event reports 40. The text is picked by position, so
  // a case inserted before it shifts the index.
  const auto read = simEventsFromWireText(cases[2]);
  ASSERT_EQ(read.size(), 1U);
  EXPECT_EQ(read[0].as<ShopPurchaseEvent>()->currencySpent, 40);
}

// A quest reward, an enhancement's result and a death marker read without a
// tree, whatever the order of the keys that decide together: the reward's
// usable lines win over its single class key, the enhancement's newer level
// over the older key, and a marker missing a key drops the message.
TEST(WireTextPath, RewardsEnhancementsAndMarkersReadAsTheTreeReadsThemInAnyKeyOrder) {
  // Several texts are the same message with its keys swapped, such as the first two rewards and
  // the first two enhancements. A one-pass reader meets the deciding key early in one and late in
  // the other, and must reach the same event either way.
  const std::string cases[] = {
      R"([{"type":"quest_reward","actorId":"a","questId":"q","itemClassId":5,"items":[{"itemClassId":8,"count":2}]}])",
      R"([{"type":"quest_reward","actorId":"a","questId":"q","items":[{"itemClassId":8,"count":2}],"itemClassId":5}])",
      R"([{"type":"quest_reward","actorId":"a","questId":"q","items":[{"itemClassId":0,"count":2}],"itemClassId":5}])",
      R"([{"type":"quest_reward","actorId":"a","questId":"q","itemClassId":5,"items":[{"itemClassId":8,"count":0}]}])",
      R"([{"type":"quest_reward","actorId":"a","questId":"q","itemClassId":5.9,"items":null}])",
      R"([{"type":"quest_reward","actorId":"a","questId":"q","itemClassId":-3}])",
      R"([{"type":"quest_reward","actorId":"a","questId":"q","items":[{"itemClassId":8,"count":2}],"itemClassId":"x"}])",
      R"([{"type":"quest_reward","actorId":"a","questId":"q","items":"x","itemClassId":5}])",
      R"([{"type":"quest_reward","actorId":"a","questId":"q","items":[3,{"itemClassId":9,"count":1},null]}])",
      R"([{"type":"item_enhanced","actorId":"a","enhanceLevel":4,"enhanceLevelAfter":6}])",
      R"([{"type":"item_enhanced","actorId":"a","enhanceLevelAfter":6,"enhanceLevel":4}])",
      R"([{"type":"item_enhanced","actorId":"a","enhanceLevel":"x","enhanceLevelAfter":6}])",
      R"([{"type":"item_enhanced","actorId":"a","enhanceLevel":"x"}])",
      R"([{"type":"item_enhanced","actorId":"a","enhanceLevelAfter":null,"enhanceLevel":4.7}])",
      R"([{"type":"item_enhanced","actorId":"a","enhanceLevel":1e300}])",
      R"([{"type":"item_enhanced","actorId":"a","enhanceLevelAfter":"x","enhanceLevel":4}])",
      R"([{"type":"death_marker","marker":{"floorId":1,"tileX":2,"tileY":3,"expiresAtEpochMs":4},"actorId":"a"}])",
      R"([{"type":"death_marker","actorId":"a","marker":{"tileY":3,"expiresAtEpochMs":4.5,"x":[],"tileX":2,"floorId":1}}])",
      R"([{"type":"death_marker","actorId":"a","marker":{"floorId":1,"tileX":2,"tileY":3}}])",
      R"([{"type":"death_marker","actorId":"a","marker":{"floorId":1,"tileX":null,"tileY":3,"expiresAtEpochMs":4}}])",
      R"([{"type":"death_marker","actorId":"a","marker":{"floorId":"1","tileY":3}}])",
      R"([{"type":"death_marker","actorId":"a","marker":null}])",
      R"([{"type":"death_marker","actorId":"a","marker":[1,2,3,4]}])",
      R"([{"type":"death_marker","actorId":"a"}])",
      R"([{"type":"death_marker","actorId":7,"marker":{"floorId":1,"tileX":2,"tileY":3,"expiresAtEpochMs":4}}])",
  };
  for (const auto& text : cases) expectSameReading(text);
  // The one line here names class 0 and is not usable, so the reward falls back to its single
  // class key and gives one item of class 5.
  const auto lines = simEventsFromWireText(cases[2]);
  ASSERT_EQ(lines.size(), 1U);
  ASSERT_EQ(lines[0].as<QuestRewardEvent>()->items.size(), 1U);
  EXPECT_EQ(lines[0].as<QuestRewardEvent>()->items[0].itemClassId, 5);
  // Both levels are present, 4 under enhanceLevel and 6 under enhanceLevelAfter, and the event
  // takes 6.
  const auto level = simEventsFromWireText(cases[9]);
  ASSERT_EQ(level.size(), 1U);
  EXPECT_EQ(level[0].as<ItemEnhancedEvent>()->enhanceLevelAfter, 6);
  // Dropping and refusing are different results. A marker without expiresAtEpochMs yields an empty
  // batch and no error, while the floorId "1" on the next line, a string, refuses the whole text
  // although that marker lacks keys as well.
  EXPECT_TRUE(simEventsFromWireText(cases[18]).empty());
  EXPECT_THROW((void)simEventsFromWireText(cases[20]), wire::WireDecodeError);

  // Odd values in every key of a marker and of a trade's offered rows.
  const Json marker = simEventToJson(sampleEvent(EventKind::DeathMarkerEvent, 1));
  const Json trade = simEventToJson(sampleEvent(EventKind::TradeUpdatedEvent, 1));
  ASSERT_TRUE(trade["selfItems"].is_array() && !trade["selfItems"].empty());
  // Uses the written samples, which are complete, so the odd key is the one thing that differs
  // from a message both readers accept.
  for (const auto& value : oddValues()) {
    for (const char* key : {"floorId", "tileX", "tileY", "expiresAtEpochMs", "other"}) {
      Json obj = marker;
      obj["marker"][key] = value;
      expectSameReading(wire::dumpWireJson(Json::array({obj})));
    }
    for (const char* key : {"itemInstanceId", "quantity", "itemClassId", "other"}) {
      Json obj = trade;
      obj["selfItems"][0][key] = value;
      expectSameReading(wire::dumpWireJson(Json::array({obj})));
    }
  }
}

// A look reads without a tree: its colours follow the colour form wherever
// that key stands (palette indices when it is missing or another form).
TEST(WireTextPath, LooksReadAsTheTreeReadsThem) {
  const std::string cases[] = {
      R"([{"type":"appearance_updated","actorId":"a","appearance":{}}])",
      R"([{"type":"appearance_updated","actorId":"a","appearance":{"hairColor":12,"colorFormat":"rgb24"}}])",
      R"([{"type":"appearance_updated","actorId":"a","appearance":{"hairColor":12,"eyeColor":12}}])",
      R"([{"type":"appearance_updated","actorId":"a","appearance":{"hairColor":300,"colorFormat":7}}])",
      R"([{"type":"appearance_updated","actorId":"a","appearance":{"skinColor":12.0,"robeColor":1e300}}])",
      R"([{"type":"appearance_updated","actorId":"a","appearance":{"hairId":null,"faceId":"elf","other":[1]}}])",
      R"([{"type":"appearance_updated","actorId":"a","appearance":{"hairColor":1,"bodyId":3}}])",
      R"([{"type":"appearance_updated","actorId":"a","appearance":[1]}])",
      R"([{"type":"actor_joined","actorId":"a","name":"A","floorId":1,"toX":2,"toY":3,"appearance":"x"}])",
      R"([{"type":"actor_joined","actorId":"a","name":"A","floorId":1,"toX":2,"toY":3,"appearance":{}}])",
      R"([{"type":"actor_joined","actorId":"a","name":"A","floorId":1,"toX":2,"toY":3,"appearance":{"faceId":[]}}])",
  };
  for (const auto& text : cases) expectSameReading(text);
  // No colorFormat is given, so the hair colour 12 is a palette index and comes back as the
  // palette's RGB value. The eye colour is not converted and stays 12, although it stands in the
  // same look.
  const auto palette = simEventsFromWireText(cases[2]);
  ASSERT_EQ(palette.size(), 1U);
  const auto& look = palette[0].as<AppearanceUpdatedEvent>()->appearance;
  EXPECT_EQ(look.hairColor, OutfitColorPalette::rgbAt(12));
  EXPECT_EQ(look.eyeColor, 12);
  const Json base = simEventToJson(sampleEvent(EventKind::ActorJoinedEvent, 1));
  // The loop needs a written look to change. If the sample had none, assigning a key would build a
  // look with that key alone.
  ASSERT_TRUE(base["appearance"].is_object());
  for (const auto& value : oddValues()) {
    for (const char* key : {"bodyId", "faceId", "hairId", "colorFormat", "hairColor", "skinColor", "decalColor",
                            "robeColor", "eyeColor", "shoeColor", "other"}) {
      Json obj = base;
      obj["appearance"][key] = value;
      expectSameReading(wire::dumpWireJson(Json::array({obj})));
    }
  }
}

// The small sheets of progression and combat read without a tree: maps of
// points and proficiencies, hotbar slots and potion binds, the weekly kill
// counter whichever of its keys comes first, the times of the last attack and
// kill, and an inspection's result of any kind.
TEST(WireTextPath, SkillsHotbarsReputationAndCombatSheetsReadAsTheTreeReadsThem) {
  const std::string cases[] = {
      R"([{"type":"skill_tree","actorId":"a","points":{"b":2,"a":1.9,"c":"x","d":null,"e":-4,"f":1e300}}])",
      R"([{"type":"skill_tree","actorId":"a","points":[1,2]}])",
      R"([{"type":"skill_tree","actorId":"a","points":{"a":1,"a":2}}])",
      R"([{"type":"skill_tree","actorId":"a","points":{"\u0061":1,"a":2}}])",
      R"([{"type":"hotbar_updated","actorId":"a","slots":[1,null,2.5,-3,18446744073709551615],"healthPotionItemId":0}])",
      R"([{"type":"hotbar_updated","actorId":"a","slots":[1,"x"]}])",
      R"([{"type":"hotbar_updated","actorId":"a","slots":{"0":1},"manaPotionItemId":7.9,"healthPotionItemId":-2}])",
      R"([{"type":"hotbar_updated","actorId":"a","slots":"x","healthPotionItemId":"7"}])",
      R"([{"type":"reputation_changed","actorId":"a","pvpWeeklyKills":{"week":"2026-W05","kills":3}}])",
      R"([{"type":"reputation_changed","actorId":"a","pvpWeeklyKills":{"kills":3.7,"week":"2026-W05"}}])",
      R"([{"type":"reputation_changed","actorId":"a","pvpWeeklyKills":{"kills":-3,"week":"2026-W05","x":[1]}}])",
      R"([{"type":"reputation_changed","actorId":"a","pvpWeeklyKills":{"week":"","kills":3}}])",
      R"([{"type":"reputation_changed","actorId":"a","pvpWeeklyKills":{"week":"2026-W05","kills":"3"}}])",
      R"([{"type":"reputation_changed","actorId":"a","pvpWeeklyKills":{"week":null,"kills":3}}])",
      R"([{"type":"reputation_changed","actorId":"a","pvpWeeklyKills":{"kills":3}}])",
      R"([{"type":"reputation_changed","actorId":"a","pvpWeeklyKills":[{"week":"2026-W05","kills":3}]}])",
      R"([{"type":"reputation_changed","actorId":"a","lastPlayerAttackAt":"2026-01-02T03:04:05.250Z","lastPlayerKillAt":"soon"}])",
      R"([{"type":"reputation_changed","actorId":"a","lastPlayerAttackAt":7,"lastPlayerKillAt":{"a":1}}])",
      R"([{"type":"combat_state","actorId":"a","elementProficiency":{"fire":3,"ice":"x","wind":2.5},"proficiencyProgress":{"fire":0.5,"ice":null,"wind":"x","earth":7}}])",
      R"([{"type":"combat_state","actorId":"a","elementProficiency":[1],"proficiencyProgress":3}])",
      R"([{"type":"combat_state","actorId":"a","proficiencyProgress":{"fire":1,"fire":2}}])",
      R"([{"type":"player_inspected","actorId":"a","targetActorId":"b","result":"targetMoving"}])",
      R"([{"type":"player_inspected","actorId":"a","targetActorId":"b","result":"no such result"}])",
      R"([{"type":"player_inspected","actorId":"a","targetActorId":"b","result":[1,{"a":1}]}])",
      R"([{"type":"player_inspected","actorId":"a","targetActorId":"b","result":{"a":1,"a":2}}])",
  };
  for (const auto& text : cases) expectSameReading(text);
  // The kill count stands before its week in this text and has a fraction; the result is still the
  // week with 3 kills, from 3.7.
  const auto kills = simEventsFromWireText(cases[9]);
  ASSERT_EQ(kills.size(), 1U);
  EXPECT_EQ(kills[0].as<ReputationChangedEvent>()->pvpWeeklyKills, (PvpWeeklyKills{"2026-W05", 3}));
  const auto slots = simEventsFromWireText(cases[4]);
  ASSERT_EQ(slots.size(), 1U);
  // Traces the slots [1, null, 2.5, -3, 18446744073709551615]: null is an empty slot, 2.5 loses
  // its fraction, -3 is kept, and the value above the signed range is held at INT64_MAX. A string
  // in a slot, as in the next check, is an error and not an empty slot.
  const std::vector<std::optional<std::int64_t>> expected = {1, std::nullopt, 2, -3, INT64_MAX};
  EXPECT_EQ(slots[0].as<HotbarUpdatedEvent>()->slots, expected);
  EXPECT_THROW((void)simEventsFromWireText(cases[5]), wire::WireDecodeError);

  // Odd values inside each map, list and counter.
  const Json skills = simEventToJson(sampleEvent(EventKind::SkillTreeEvent, 1));
  const Json hotbar = simEventToJson(sampleEvent(EventKind::HotbarUpdatedEvent, 1));
  const Json reputation = simEventToJson(sampleEvent(EventKind::ReputationChangedEvent, 1));
  const Json combat = simEventToJson(sampleEvent(EventKind::CombatStateEvent, 1));
  ASSERT_TRUE(skills["points"].is_object() && hotbar["slots"].is_array());
  ASSERT_TRUE(reputation["pvpWeeklyKills"].is_object() && combat["proficiencyProgress"].is_object());
  const auto expectAlike = [](const Json& obj) { expectSameReading(wire::dumpWireJson(Json::array({obj}))); };
  for (const auto& value : oddValues()) {
    // The odd entry goes in under a new key "z", so the sample's own entries are read beside it.
    // The variable obj is assigned from a clean sample before each further change, which keeps the
    // changes from piling up.
    Json obj = skills;
    obj["points"]["z"] = value;
    expectAlike(obj);
    obj = hotbar;
    obj["slots"][1] = value;
    expectAlike(obj);
    for (const char* key : {"week", "kills", "other"}) {
      obj = reputation;
      obj["pvpWeeklyKills"][key] = value;
      expectAlike(obj);
    }
    for (const char* map : {"elementProficiency", "proficiencyProgress"}) {
      obj = combat;
      obj[map]["z"] = value;
      expectAlike(obj);
    }
  }
}

// The piles and monster snapshots of every step are written and read without
// a tree: the snapshot's motion start stands in for a missing one and its
// disposition travels as two keys; a pile is the world snapshot's form of it.
TEST(WireTextPath, MonsterSnapshotsAndPilesReadAndWriteAsTheirTrees) {
  // Hand-made events for combinations the samples may not have: no disposition, just one half of
  // it, a motion start on one axis, and a pile first nearly bare and then with a craft, shards and
  // wear.
  std::vector<SimEvent> variants;
  EntitySnapshotEvent still{.entityId = 7, .worldX = 120.5, .worldY = -8};
  variants.emplace_back(still);
  EntitySnapshotEvent ownerOnly = still;
  ownerOnly.disposition.ownerActorId = "p1";  // not a summon: not written
  variants.emplace_back(ownerOnly);
  EntitySnapshotEvent summonOnly = still;
  summonOnly.disposition.summonId = "s1";
  summonOnly.fromX = 3.25;
  variants.emplace_back(summonOnly);
  GroundLootSpawnedEvent pile{.lootKey = "L1", .count = 3, .isCurrency = true};
  variants.emplace_back(pile);
  pile.craft = sampleEvent(EventKind::GroundLootSpawnedEvent, 2).as<GroundLootSpawnedEvent>()->craft;
  pile.appliedShardClassIds = {8504, 8505};
  pile.wearRemainingSeconds = 0.5;
  variants.emplace_back(pile);
  for (const SimEvent& e : variants) {
    // The direct writer must give the same bytes as dumping the tree, so key order and number form
    // count too. The read below then uses that text in a batch of one event.
    EXPECT_EQ(simEventToWireText(e), wire::dumpWireJson(simEventToJson(e))) << e.tag();
    expectSameReading(simEventsToWireText({e}));
  }
  for (const auto& value : oddValues()) {
    for (const char* key : {"ownerActorId", "summonId", "fromX", "fromY"}) {
      Json obj = simEventToJson(sampleEvent(EventKind::EntitySnapshotEvent, 4));
      obj[key] = value;
      expectSameReading(wire::dumpWireJson(Json::array({obj})));
    }
  }
}

// Both readers take a Json value here, not text: one reads the bare pile record, the other the
// event message. For each odd key they must accept or refuse together, and the record they give
// must be equal.
TEST(WireTextPath, APileReadsAsTheWorldSnapshotReadsIt) {
  const Json base = simEventToJson(sampleEvent(EventKind::GroundLootSpawnedEvent, 5));
  for (const auto key : eventWireKeys(EventKind::GroundLootSpawnedEvent)) {
    for (const auto& value : oddValues()) {
      Json obj = base;
      obj[std::string(key)] = value;
      std::optional<GroundLootSpawnedEvent> asPile;
      std::optional<SimEvent> asEvent;
      try {
        asPile = wire::groundLootSpawnedFromJson(obj);
      } catch (const wire::WireDecodeError&) {
      }
      try {
        asEvent = simEventFromJson(obj);
      } catch (const wire::WireDecodeError&) {
      }
      ASSERT_EQ(asPile.has_value(), asEvent.has_value()) << key << " " << value.dump();
      // Both have refused, so there is no record to compare. An empty asEvent may come from an
      // exception or from a reader that returned nothing; either counts as a refusal.
      if (!asPile) continue;
      ASSERT_TRUE(asEvent->is<GroundLootSpawnedEvent>());
      EXPECT_EQ(*asEvent->as<GroundLootSpawnedEvent>(), *asPile) << key << " " << value.dump();
      const Json record = wire::groundLootSpawnedToJson(*asPile);
      // Rebuilds the event's text from the pile record by putting the type first and copying the
      // record's keys after it in order. The comparison is by text, so a key the event writer
      // places elsewhere fails even when all the values match.
      Json written = Json::object();
      written["type"] = "ground_loot_spawned";
      for (const auto& [k, v] : record.items()) written[k] = v;
      EXPECT_EQ(simEventToWireText(*asEvent), wire::dumpWireJson(written)) << key;
    }
  }
}

// The client's reading of a whole "sim_events" message against the tree's.
TEST(WireTextPath, EventFramesReadAsTheTreeReadsThem) {
  struct Read {
    bool hasTick = false;
    std::int64_t tick = 0;
    std::optional<std::int64_t> batchSeq;
    std::vector<SimEvent> events;
  };
  const auto viaTree = [](const std::string& text) -> std::optional<Read> {
    try {
      const Json m = wire::parseWireJson(text);
      // The order matters: contains is asked only of an object, and m["t"] is looked up only once
      // the key is known to exist, because indexing a const Json by a missing key is not allowed.
      if (!m.is_object() || !m.contains("t") || m["t"] != "sim_events") return std::nullopt;
      const auto batch = SimEventsMessage::fromJson(m);
      return Read{m.contains("tick"), batch.tick, batch.batchSeq, simEventsFromWire(batch.events)};
    } catch (const wire::WireDecodeError&) {
      return Read{true, -1, -1, {}};
    }
  };
  const auto viaText = [](const std::string& text) -> std::optional<Read> {
    try {
      auto f = simEventsFrameFromWireText(text);
      if (!f) return std::nullopt;
      return Read{f->hasTick, f->tick, f->batchSeq, std::move(f->events)};
    } catch (const wire::WireDecodeError&) {
      return Read{true, -1, -1, {}};
    }
  };
  std::vector<SimEvent> events;
  for (std::size_t k = 0; k < kEventKindCount; ++k) events.push_back(sampleEvent(static_cast<EventKind>(k), 2));
  const std::string list = simEventsToWireText(events);
  // The frame writer takes the items without their brackets, so the first and last character of
  // the list are cut off: "[a,b]" has 5 characters and substr(1, 3) leaves "a,b". The view points
  // into list, which outlives the call.
  const std::string cases[] = {
      simEventsFrameTextOfItems(41, 7, std::string_view(list).substr(1, list.size() - 2)),
      simEventsFrameTextOfItems(0, 1, ""),
      R"({"t":"sim_events","tick":null,"events":null})",
      R"({"t":"sim_events","batchSeq":2.5,"events":[]})",
      R"({"t":"sim_events","tick":"x","events":[]})",
      R"({"t":"sim_events","tick":1,"events":{}})",
      R"({"t":"sim_events","tick":1,"events":[{"type":"chat","type":"chat"}]})",
      R"({"t":"sim_events","tick":1,"tick":2,"events":[]})",
      R"({"t":"sim_events","tick":1,"events":[]} x)",
      R"({"t":"sim_welcome","tick":1})",
      R"({"t":7})",
      R"([1])",
  };
  for (const auto& text : cases) {
    const auto a = viaTree(text);
    const auto b = viaText(text);
    ASSERT_EQ(a.has_value(), b.has_value()) << text.substr(0, 200);
    if (!a) continue;
    EXPECT_EQ(a->hasTick, b->hasTick) << text.substr(0, 200);
    EXPECT_EQ(a->tick, b->tick) << text.substr(0, 200);
    EXPECT_EQ(a->batchSeq, b->batchSeq) << text.substr(0, 200);
    EXPECT_TRUE(a->events == b->events) << text.substr(0, 200);
  }
  // A refused frame has no events, so two refusals would pass the loop above. This makes sure the
  // full frame was really read, with one event for each kind.
  EXPECT_EQ(viaText(cases[0])->events.size(), events.size());
}

TEST(WireTextPath, FramesBothReadersRefuseOrSkipAlike) {
  const std::string cases[] = {
      R"([{"type":"chat","type":"heartbeat_ack"}])",
      R"([{"type":"heartbeat_ack","typ\u0065":"chat"}])",
      R"([{"typ\u0065":"heartbeat_ack","type":"chat"}])",
      R"([{"typ\u0065":"heartbeat_ack","actorId":"a"}])",
      R"([{"actorId":"a","type":"heartbeat_ack"}])",
      R"([{"actorId":"a","actorId":"b","type":"heartbeat_ack"}])",
      R"([{"type":7}])",
      R"([{"type":null,"x":1}])",
      R"([{"type":"no_such_event","x":[1,{"a":1,"a":2}]}])",
      R"([{"type":"no_such_event","x":[1,2}])",
      R"([{"type":"heartbeat_ack","x":tru}])",
      R"([{"type":"heartbeat_ack"}] x)",
      R"([{"type":"heartbeat_ack"},])",
      R"([1,"a",null,[{"type":"heartbeat_ack"}],{"type":"heartbeat_ack"}])",
      R"({"type":"heartbeat_ack"})",
      R"("text")",
      R"(12)",
      R"()",
      R"([{"type":"equipment_changed","actorId":"a","equipment":{"1":{"count":1,"count":2}}}])",
      R"([{"type":"equipment_changed","actorId":"a","inventory":[{"craft":{"name":"A","name":"B"}}]}])",
      R"([{"type":"trade_completed","actorId":"a","inventory":[{"itemClassId":"x"}]}])",
      // A broken separator right after the tag, which the walk passes over.
      R"([{"type":"heartbeat_ack":[1],"actorId":"a"}])",
      R"([{"type":"no_such_event":1}}])",
  };
  // The table does not say which texts are refused and which are read with elements skipped; the
  // tree reader's answer is the reference for each.
  for (const auto& text : cases) expectSameReading(text);

  // Builds one message with 5000 distinct unknown keys, "k0" to "k4999", to see that both readers
  // treat a very wide object alike. The text stays open until the call adds the closing brackets.
  std::string many = R"([{"type":"heartbeat_ack")";
  for (int i = 0; i < 5000; ++i) many += ",\"k" + std::to_string(i) + "\":0";
  expectSameReading(many + "}]");
  // Seventy arrays inside the message and the batch make 72 levels, written by hand under a key
  // beside the tag.
  std::string deep = R"([{"type":"heartbeat_ack","x":)";
  for (int i = 0; i < 70; ++i) deep += "[";
  for (int i = 0; i < 70; ++i) deep += "]";
  expectSameReading(deep + "}]");
  EXPECT_THROW((void)simEventsFromWireText(std::string(wire::kMaxWireFrameBytes + 1, ' ')), wire::WireDecodeError);
}

}  // namespace
}  // namespace quill::sim
