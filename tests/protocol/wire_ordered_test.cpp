// The reader of texts in the writer's own form against the general reader:
// every kind the writer writes is read in order and to the same record; any
// other form is left to the general reader, so both readers agree on it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "sim/protocol/codec.h"
#include "sim/protocol/envelope.h"
#include "sim/protocol/wire_ordered.h"
#include "sim/protocol/wire_parse.h"

namespace quill::sim {
namespace {

using wire::Json;

// The general reader's events of a list text, or none when it refuses it.
std::optional<std::vector<SimEvent>> generalReading(const std::string& list) {
  try {
    return simEventsFromWire(wire::parseWireJson(list));
  } catch (const wire::WireDecodeError&) {
    return std::nullopt;
  }
}

std::optional<std::vector<SimEvent>> textReading(const std::string& list) {
  try {
    return simEventsFromWireText(list);
  } catch (const wire::WireDecodeError&) {
    return std::nullopt;
  }
}

// One event's text read in order as an element of a list; none when the
// ordered reader leaves it to the general one.
std::optional<std::vector<SimEvent>> orderedReading(const std::string& event) {
  wire::OrderedText t(event);
  t.setDepth(1);
  std::vector<SimEvent> out;
  if (!readSimEventInWriterOrder(t, out)) {
    EXPECT_TRUE(out.empty()) << event.substr(0, 200);
    return std::nullopt;
  }
  EXPECT_TRUE(t.atEnd()) << event.substr(0, 200);
  return out;
}


TEST(WireOrderedText, EveryKindTheWriterWritesReadsInOrderToWhatTheGeneralReaderReads) {
  for (std::size_t k = 0; k < kEventKindCount; ++k) {
    const auto kind = static_cast<EventKind>(k);
    for (int seed = 0; seed < 4; ++seed) {
      const SimEvent sample = sampleEvent(kind, seed);
      const std::string text = simEventToWireText(sample);
      const auto general = generalReading("[" + text + "]");
      ASSERT_TRUE(general.has_value()) << text.substr(0, 200);
      const auto ordered = orderedReading(text);
      ASSERT_TRUE(ordered.has_value()) << "left to the general reader: " << text.substr(0, 200);
      ASSERT_EQ(ordered->size(), general->size()) << sample.tag();
      ASSERT_EQ(ordered->size(), 1u) << sample.tag();
      EXPECT_TRUE((*ordered)[0] == (*general)[0]) << sample.tag();
      EXPECT_TRUE((*ordered)[0] == sample) << sample.tag();
    }
  }
}

// Texts of a few kinds changed from the writer's form: the ordered reader
// leaves each to the general reader, and the list reader then reads what the
// tree reader reads, or refuses it where that refuses.
TEST(WireOrderedText, KeysInAnotherOrderExtraRepeatedOrOfOtherKindsAreTheGeneralReadersToRead) {
  struct Case {
    EventKind kind;
    std::string from;  // the first occurrence is replaced
    std::string to;
  };
  const Case cases[] = {
      // Out of order: the first two keys after the tag swapped.
      {EventKind::LootGrantedEvent, R"("actorId":"s1","itemClassId":3,)", R"("itemClassId":3,"actorId":"s1",)"},
      // An extra key, at the end and between two.
      {EventKind::LootGrantedEvent, R"(]})", R"(],"extra":{"a":[1,2]}})"},
      {EventKind::LootGrantedEvent, R"(,"count":)", R"(,"extra":null,"count":)"},
      // A repeated key, the same value and another.
      {EventKind::LootGrantedEvent, R"(,"count":)", R"(,"itemClassId":3,"count":)"},
      {EventKind::EquipmentChangedEvent, R"("actorId":"s1",)", R"("actorId":"s1","actorId":"s2",)"},
      {EventKind::EquipmentChangedEvent, R"({"2":{)", R"({"2":{"count":1},"2":{)"},
      {EventKind::EquipmentChangedEvent, R"("craft":{"name":)", R"("craft":{"name":"A","name":)"},
      // A tag's twin.
      {EventKind::LootGrantedEvent, R"(,"count":)", R"(,"type":"loot_granted","count":)"},
      // Values of other kinds: text for a number, a fraction for an integer,
      // a number for a text, a number for a flag, null, an object for a list.
      {EventKind::LootGrantedEvent, R"("itemClassId":3)", R"("itemClassId":"3")"},
      {EventKind::LootGrantedEvent, R"("itemClassId":3)", R"("itemClassId":3.5)"},
      {EventKind::LootGrantedEvent, R"("actorId":"s1")", R"("actorId":1)"},
      {EventKind::LootGrantedEvent, R"("appliedShardClassIds":[)", R"("appliedShardClassIds":{"a":1},"x":[)"},
      {EventKind::EquipmentChangedEvent, R"("itemClassId":)", R"("itemClassId":true,"y":)"},
      // Escapes, spaces and an integer too long for 64 bits.
      {EventKind::LootGrantedEvent, R"("actorId":"s1")", R"("actorId":"s\u0031")"},
      {EventKind::LootGrantedEvent, R"("actorId":"s1")", R"("actorId" : "s1")"},
      {EventKind::LootGrantedEvent, R"("itemClassId":3)", R"("itemClassId":123456789012345678901)"},
      // A snapshot's owner and summon id, which one codec reads from two
      // keys: the summon id alone, after a null owner or before the owner,
      // repeated, or of another kind; a motion start of another kind.
      {EventKind::EntitySnapshotEvent, R"("ownerActorId":"owner-19",)", ""},
      {EventKind::EntitySnapshotEvent, R"("ownerActorId":"owner-19")", R"("ownerActorId":null)"},
      {EventKind::EntitySnapshotEvent, R"("ownerActorId":"owner-19","summonId":"summon-19")",
       R"("summonId":"summon-19","ownerActorId":"owner-19")"},
      {EventKind::EntitySnapshotEvent, R"("summonId":"summon-19")", R"("summonId":"summon-19","summonId":"x")"},
      {EventKind::EntitySnapshotEvent, R"("summonId":"summon-19")", R"("summonId":19)"},
      {EventKind::EntitySnapshotEvent, R"("ownerActorId":"owner-19")", R"("ownerActorId":[])"},
      {EventKind::EntitySnapshotEvent, R"("fromX":168.0)", R"("fromX":"168")"},
      // A death marker short of a key, with a null, a fraction or a text
      // for a number, in another order, or of another kind.
      {EventKind::DeathMarkerEvent, R"("tileY":14,)", ""},
      {EventKind::DeathMarkerEvent, R"("tileY":14)", R"("tileY":null)"},
      {EventKind::DeathMarkerEvent, R"("tileY":14)", R"("tileY":14.75)"},
      {EventKind::DeathMarkerEvent, R"("tileY":14)", R"("tileY":"14")"},
      {EventKind::DeathMarkerEvent, R"("tileX":14,"tileY":14)", R"("tileY":14,"tileX":14)"},
      {EventKind::DeathMarkerEvent, R"("actorId":"s1",)", ""},
      {EventKind::DeathMarkerEvent, R"("marker":{)", R"("marker":"x","m":{)"},
      {EventKind::DeathMarkerEvent, R"("marker":{"floorId":102,)", R"("marker":{"floorId":102,"extra":1,)"},
      // An enhancement's older key beside the newer one: another value, the
      // newer one null or left out, the older one first or of another kind.
      {EventKind::ItemEnhancedEvent, R"("enhanceLevel":11)", R"("enhanceLevel":12)"},
      {EventKind::ItemEnhancedEvent, R"("enhanceLevelAfter":11)", R"("enhanceLevelAfter":null)"},
      {EventKind::ItemEnhancedEvent, R"("enhanceLevelAfter":11,)", ""},
      {EventKind::ItemEnhancedEvent, R"("enhanceLevelAfter":11,"enhanceLevel":11)",
       R"("enhanceLevel":11,"enhanceLevelAfter":11)"},
      {EventKind::ItemEnhancedEvent, R"("enhanceLevel":11)", R"("enhanceLevel":"11")"},
      {EventKind::ItemEnhancedEvent, R"("enhanceLevel":11)", R"("enhanceLevel":11,"enhanceLevel":11)"},
      // A joining actor's look: an older colour form, colours before it, a
      // colour out of range or of another kind, a piece of another kind.
      {EventKind::ActorJoinedEvent, R"("colorFormat":"rgb24")", R"("colorFormat":"palette")"},
      {EventKind::ActorJoinedEvent, R"("colorFormat":"rgb24",)", ""},
      {EventKind::ActorJoinedEvent, R"("hairId":"mage","colorFormat":"rgb24")",
       R"("hairId":"mage","eyeColor":5,"colorFormat":"rgb24")"},
      {EventKind::ActorJoinedEvent, R"("decalColor":7)", R"("decalColor":7.5)"},
      {EventKind::ActorJoinedEvent, R"("decalColor":7)", R"("decalColor":"7")"},
      {EventKind::ActorJoinedEvent, R"("faceId":"elf")", R"("faceId":3)"},
      {EventKind::ActorJoinedEvent, R"("appearance":{)", R"("appearance":{},"x":{)"},
      // Lines of goods: a count of another kind, keys in another order, a
      // line of another kind, a null element.
      {EventKind::ShopPurchaseEvent, R"("count":10,)", R"("count":10.5,)"},
      {EventKind::ShopPurchaseEvent, R"("attackElement":"fire","itemInstanceId")", R"("itemInstanceId":"a","attackElement")"},
      {EventKind::ShopPurchaseEvent, R"("items":[)", R"("items":[7,)"},
      {EventKind::ShopPurchaseEvent, R"("count":10,)", R"("count":null,)"},
      {EventKind::QuestRewardEvent, R"("itemClassId":505,)", R"("itemClassId":"505",)"},
      {EventKind::QuestRewardEvent, R"("itemClassId":505,"items":[)", R"("items":[],"itemClassId":505,"x":[)"},
      {EventKind::QuestRewardEvent, R"("count":2,)", R"("count":2.5,)"},
      {EventKind::QuestRewardEvent, R"(,"items":[)", R"(,"items":{},"y":[)"},
      // Granted ids, a lore id and an inspection's result of other kinds.
      {EventKind::DungeonRewardGrantedEvent, R"("itemClassIds":[1204,1300])", R"("itemClassIds":[1204,"x"])"},
      {EventKind::DungeonRewardGrantedEvent, R"("itemClassIds":[1204,1300])", R"("itemClassIds":{"a":1})"},
      {EventKind::DungeonRewardGrantedEvent, R"("itemClassIds":[1204,1300])", R"("itemClassIds":[1204.5,null])"},
      {EventKind::SignReadEvent, R"("loreId":"lore.5")", R"("loreId":5)"},
      {EventKind::StoryFlagsEvent, R"("loreId":"lore.5")", R"("loreId":["x"])"},
      {EventKind::PlayerInspectedEvent, R"("result":"ok")", R"("result":3)"},
      // Outfit progress: a counter met twice, unknown, or of another kind, a
      // sex of another kind, earned ids that are no list.
      {EventKind::OutfitProgressEvent, R"("monsterKills":5)", R"("monsterKills":5,"monsterKills":6)"},
      {EventKind::OutfitProgressEvent, R"("monsterKills":5)", R"("tailorVisits":5)"},
      {EventKind::OutfitProgressEvent, R"("monsterKills":5)", R"("monsterKills":5.5)"},
      {EventKind::OutfitProgressEvent, R"("sex":"female")", R"("sex":1)"},
      {EventKind::OutfitProgressEvent, R"(}},"newlyEarned")", R"(},"earned":{"a":1}},"newlyEarned")"},
      // Broken text the general reader refuses.
      {EventKind::LootGrantedEvent, R"("itemClassId":3)", R"("itemClassId":3,,)"},
      {EventKind::EquipmentChangedEvent, R"("craft":{)", R"("craft":{"name":"A\u00"},"z":{)"},
  };
  for (const auto& c : cases) {
    const std::string text = simEventToWireText(sampleEvent(c.kind, 1));
    const auto at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from << " not in " << text.substr(0, 200);
    std::string changed = text;
    changed.replace(at, c.from.size(), c.to);
    EXPECT_FALSE(orderedReading(changed).has_value()) << changed.substr(0, 200);
    // Alone and between two events in the writer's form.
    const std::string before = simEventToWireText(sampleEvent(EventKind::LootGrantedEvent, 4));
    for (const std::string& list : {"[" + changed + "]", "[" + before + "," + changed + "," + before + "]"}) {
      const auto general = generalReading(list);
      const auto read = textReading(list);
      ASSERT_EQ(general.has_value(), read.has_value()) << list.substr(0, 300);
      if (general) {
        EXPECT_TRUE(*general == *read) << list.substr(0, 300);
      }
    }
  }
}

// Texts in the writer's form that hold what the writer would not write (a
// colour out of range, a null colour, an older key equal to the newer one's
// start, a snapshot's owner alone): read in order, and to what the general
// reader reads.
TEST(WireOrderedText, ValuesTheWriterWouldNotWriteReadInOrderAsTheGeneralReaderReadsThem) {
  struct Case {
    EventKind kind;
    std::string from;
    std::string to;
  };
  const Case cases[] = {
      {EventKind::ActorJoinedEvent, R"("decalColor":7)", R"("decalColor":16777216)"},
      {EventKind::ActorJoinedEvent, R"("decalColor":7)", R"("decalColor":-1)"},
      {EventKind::ActorJoinedEvent, R"("decalColor":7)", R"("decalColor":null)"},
      {EventKind::AppearanceUpdatedEvent, R"("hairColor":1056818,)", ""},
      {EventKind::ItemEnhancedEvent, R"("enhanceLevelAfter":11,"enhanceLevel":11)", R"("enhanceLevel":0)"},
      {EventKind::ItemEnhancedEvent, R"("enhanceLevel":11)", R"("enhanceLevel":null)"},
      {EventKind::EntitySnapshotEvent, R"(,"summonId":"summon-19")", ""},
      {EventKind::ShopPurchaseEvent, R"(,"attackElement":"fire")", ""},
      {EventKind::ShopPurchaseEvent, R"("items":[)", R"("items":[null,)"},
      {EventKind::ShopPurchaseEvent, R"("inventory":[)", R"("inventory":[null,)"},
      {EventKind::QuestRewardEvent, R"([{"itemClassId":505,"count":2,)", R"([{"itemClassId":505,"count":0,)"},
      {EventKind::QuestRewardEvent, R"("items":[{)", R"("items":[{"itemClassId":0,"count":1},{)"},
      {EventKind::QuestRewardEvent, R"("gainedGold":5,)", ""},
      {EventKind::DungeonRewardGrantedEvent, R"("itemClassIds":[1204,1300])", R"("itemClassIds":[0,-3,1300])"},
      {EventKind::SignReadEvent, R"("loreId":"lore.5")", R"("loreId":"")"},
      {EventKind::OutfitProgressEvent, R"("monsterKills":5)", R"("monsterKills":-5)"},
      {EventKind::OutfitProgressEvent, R"("hollowheartKills":1125899906842624)", R"("hollowheartKills":9000000000000000)"},
      {EventKind::OutfitProgressEvent, R"("sex":"female")", R"("sex":"other")"},
      {EventKind::OutfitProgressEvent, R"(}},"newlyEarned")", R"(},"earned":["x","y"]},"newlyEarned")"},
      {EventKind::OutfitProgressEvent, R"("stats":{"monsterKills":5,"hollowheartKills":1125899906842624})", R"("stats":{})"},
      {EventKind::PlayerInspectedEvent, R"("result":"ok")", R"("result":"from a newer peer")"},
      {EventKind::EntitySnapshotEvent, R"("summonId":"summon-19")", R"("summonId":null)"},
  };
  for (const auto& c : cases) {
    const std::string text = simEventToWireText(sampleEvent(c.kind, 1));
    const auto at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from << " not in " << text.substr(0, 200);
    std::string changed = text;
    changed.replace(at, c.from.size(), c.to);
    const auto ordered = orderedReading(changed);
    ASSERT_TRUE(ordered.has_value()) << "left to the general reader: " << changed.substr(0, 300);
    const auto general = generalReading("[" + changed + "]");
    ASSERT_TRUE(general.has_value()) << changed.substr(0, 300);
    EXPECT_TRUE(*ordered == *general) << changed.substr(0, 300);
  }
}

// A value nested near the wire's depth limit, read through a field the
// ordered reader hands to the general one, at the depth of its place in a
// bare list and in a server frame: the limit falls where it falls for the
// whole text.
TEST(WireOrderedText, ValuesHandedToTheGeneralReaderKeepTheDepthOfTheirPlace) {
  const Json base = simEventToJson(sampleEvent(EventKind::CombatStateEvent, 1));
  ASSERT_TRUE(base.contains("elementProficiency"));
  for (int nest = 57; nest <= 64; ++nest) {
    std::string deep = R"({"a":)";
    for (int i = 0; i < nest; ++i) deep += "[";
    for (int i = 0; i < nest; ++i) deep += "]";
    deep += R"(,"k1":2})";
    Json obj = base;
    obj["elementProficiency"] = Json::parse(deep);  // in its place among the keys
    const std::string inOrder = obj.dump();
    obj["other"] = 1;
    const std::string withExtra = obj.dump();
    if (nest <= 61) {
      EXPECT_TRUE(orderedReading(inOrder).has_value()) << nest;
    } else {
      EXPECT_THROW((void)orderedReading(inOrder), wire::WireDecodeError) << nest;
    }
    for (const std::string& event : {inOrder, withExtra}) {
      const std::string list = "[" + event + "]";
      const auto general = generalReading(list);
      const auto read = textReading(list);
      ASSERT_EQ(general.has_value(), read.has_value()) << nest << " " << event.substr(0, 100);
      if (general) {
        EXPECT_TRUE(*general == *read) << nest;
      }

      const std::string frame = simEventsFrameTextOfItems(5, 6, event);
      std::optional<std::vector<SimEvent>> viaTree;
      try {
        viaTree = simEventsFromWire(SimEventsMessage::fromJson(wire::parseWireJson(frame)).events);
      } catch (const wire::WireDecodeError&) {
      }
      std::optional<std::vector<SimEvent>> viaText;
      try {
        viaText = simEventsFrameFromWireText(frame)->events;
      } catch (const wire::WireDecodeError&) {
      }
      ASSERT_EQ(viaTree.has_value(), viaText.has_value()) << nest << " " << frame.substr(0, 100);
      if (event == inOrder) {
        EXPECT_EQ(viaTree.has_value(), nest <= 60) << nest;
      }
      if (viaTree) {
        EXPECT_TRUE(*viaTree == *viaText) << nest;
      }
    }
    // The frame holds its list one level deeper than a bare list.
    EXPECT_EQ(generalReading("[" + inOrder + "]").has_value(), nest <= 61) << nest;
  }
}

// A stash event's stash and bag changed from the writer's form: each reads to
// what the general reader reads, or is refused where that refuses; those in
// the writer's key order are read in order. ROW stands for a stored row of
// the writer's own.
TEST(WireOrderedText, StashesAndStoredRowsReadAsTheGeneralReaderReadsThem) {
  StashUpdatedEvent base;
  base.actorId = "s1";
  base.code = StashResultCode::ok;
  base.gold = 7;
  base.inventory = {HeadlessInventoryEntry::sample(1)};
  const std::string baseText = simEventToWireText(SimEvent(base));
  const auto rowAt = baseText.find(R"("inventory":[)");
  ASSERT_NE(rowAt, std::string::npos) << baseText;
  const std::string row = baseText.substr(rowAt + 13, baseText.size() - rowAt - 13 - 2);
  ASSERT_TRUE(row.starts_with("{") && row.ends_with("}")) << row;
  const auto stashAt = baseText.find(R"("stash":)");
  const auto goldAt = baseText.find(R"(,"gold":7)");
  ASSERT_TRUE(stashAt != std::string::npos && goldAt != std::string::npos) << baseText;
  const auto withRow = [&](std::string text) {
    for (std::size_t at; (at = text.find("ROW")) != std::string::npos;) text.replace(at, 3, row);
    return text;
  };
  struct Case {
    std::string stash;
    std::string inventory;
    bool inOrder;
  };
  const std::string tab = R"({"tabId":1,"width":2,"height":2,"slots":[null,ROW,null,null]})";
  const Case cases[] = {
      {R"({"version":2,"gold":5,"quillCoins":3,"tabs":[)" + tab + "," + tab + "]}", "[ROW]", true},
      // The tab's size after its slots: the rows inside it are only known
      // at its end.
      {R"({"version":2,"tabs":[{"tabId":1,"slots":[ROW,null,null,ROW,ROW],"width":2,"height":2}]})", "[]", false},
      {R"({"version":2,"tabs":[{"slots":[ROW],"tabId":1}]})", "[]", false},
      // Rows past the tab's size are dropped; a side below zero holds none.
      {R"({"version":1,"tabs":[{"tabId":1,"width":2,"height":1,"slots":[ROW,null,ROW]}]})", "[]", true},
      {R"({"version":1,"tabs":[{"tabId":4,"width":-3,"height":2,"slots":[ROW]}]})", "[]", true},
      // A row of a wrong kind: refused inside the tab, passed over past it,
      // and no error for a row that names no usable item.
      {R"({"tabs":[{"tabId":1,"width":2,"height":1,"slots":[null,{"itemClassId":"x","count":1}]}]})", "[]", false},
      {R"({"tabs":[{"tabId":1,"width":2,"height":1,"slots":[null,null,{"itemClassId":"x","count":1}]}]})", "[]", false},
      {R"({"tabs":[{"tabId":1,"width":2,"height":1,"slots":[{"itemClassId":0,"count":1,"attackElement":5}]}]})", "[]",
       false},
      {R"({"tabs":[{"tabId":1,"width":2,"height":1,"slots":[{"itemClassId":0,"count":1}]}]})", "[]", true},
      // More slots than a stash holds.
      {R"({"tabs":[{"tabId":1,"width":100,"height":100,"slots":[]},{"tabId":2,"width":100,"height":100}]})", "[]",
       false},
      {R"({"tabs":[{"tabId":1,"width":9223372036854775,"height":9223372036854775}]})", "[]", false},
      // A balance of a wrong kind is an error only beside a tab.
      {R"({"gold":"x","tabs":[]})", "[]", false},
      {R"({"gold":"x","tabs":[)" + tab + "]}", "[]", false},
      {R"({"version":null,"gold":null,"quillCoins":null,"tabs":null})", "[]", true},
      {R"({"version":3,"gold":-5,"quillCoins":99999999999999999,"tabs":[null,)" + tab + "]}", "[]", true},
      {"{}", "[]", true},
      {"5", "[]", false},
      {R"({"tabs":[3,)" + tab + "]}", "[]", false},
      {R"({"tabs":[{"tabId":1,"width":1,"height":2,"slots":[7,ROW]}]})", "[]", false},
      {R"({"tabs":[{"tabId":1,"width":1,"height":2,"slots":null}]})", "[]", true},
      {R"({"tabs":[)" + tab + R"(],"extra":1})", "[]", false},
      {R"({"tabs":[{"tabId":1,"width":1,"height":1,"slots":[],"more":[]}]})", "[]", false},
      // Rows in other forms, in a tab and in the bag.
      {R"({"tabs":[{"tabId":1,"width":2,"height":1,"slots":[{"count":2,"itemClassId":3}]}]})",
       R"([{"count":2,"itemClassId":3}])", false},
      {R"({"tabs":[{"tabId":1,"width":2,"height":1,"slots":[{"itemClassId":3,"count":1,"x":1}]}]})",
       R"([{"itemClassId":3,"count":2,"count":3}])", false},
      {"{}", R"([{"itemClassId":3.5,"count":1},{"itemClassId":3,"count":1,"wearRemainingSeconds":"x"}])", false},
      {"{}", R"([{"itemClassId":3,"count":1,"attackElement":"fire\u0021"}])", false},
      {"{}", R"([1,ROW])", false},
      {"{}", R"({"a":ROW})", false},
      // The writer's keys with values it may hold: a wear below zero, shard
      // ids below one, the older binding key, no craft.
      {R"({"tabs":[{"tabId":1,"width":2,"height":1,"slots":[{"itemClassId":3,"count":2,"enhanceLevel":1,)"
       R"("materialTier":2,"wearRemainingSeconds":-1.5,"appliedShardClassIds":[0,-4,5],"boundPlayerName":"B",)"
       R"("craft":null}]}]})",
       R"([null,{"itemClassId":0,"count":1},ROW,{"itemClassId":3,"count":0}])", true},
  };
  for (const auto& c : cases) {
    const std::string event = baseText.substr(0, stashAt) + R"("stash":)" + withRow(c.stash) +
                              baseText.substr(goldAt, rowAt - goldAt) + R"("inventory":)" + withRow(c.inventory) + "}";
    const std::string list = "[" + event + "]";
    const auto general = generalReading(list);
    const auto read = textReading(list);
    ASSERT_EQ(general.has_value(), read.has_value()) << event;
    if (general) {
      EXPECT_TRUE(*general == *read) << event;
    }
    std::optional<std::vector<SimEvent>> ordered;
    try {
      ordered = orderedReading(event);
    } catch (const wire::WireDecodeError&) {
    }
    EXPECT_EQ(ordered.has_value(), c.inOrder) << event;
    if (ordered) {
      ASSERT_TRUE(general.has_value()) << event;
      EXPECT_TRUE(*ordered == *general) << event;
    }
  }
}

// The marketplace's offers, parcels and summaries and a trade's lines put in
// a sample event in place of its own: those in their writer's key order and
// kinds are read in order, the rest by the general reader, and both readings
// of the list give the same events or refuse it alike.
TEST(WireOrderedText, MarketplaceRecordsAndTradeLinesReadAsTheGeneralReaderReadsThem) {
  struct Case {
    EventKind kind;
    const char* key;
    std::string value;
    bool inOrder;
  };
  const std::string itemKey =
      R"({"kind":"item","itemClassId":5,"enhanceLevel":1,"materialTier":2,"attackElement":"fire"})";
  const std::string times = R"("createdAt":"2026-01-02T03:04:05.250Z","expiresAt":"2026-01-03T03:04:05.000Z")";
  const std::string offer = R"({"id":"o1","side":"buy","key":)" + itemKey +
                            R"(,"unitPriceGold":3,"remainingQuantity":2,"originalQuantity":4,"status":"active",)" +
                            times + "}";
  const std::string entries =
      R"([{"itemInstanceId":"itm_x","itemClassId":7,"count":2,"enhanceLevel":1,"materialTier":0,)"
      R"("attackElement":"ice","appliedShardClassIds":[0,-3,9]},{"itemClassId":7,"count":0},{"itemClassId":0,"count":3},)"
      R"(null,{"itemClassId":8,"count":1}])";
  const std::string ownOffer = R"({"id":"o2","ownerId":"p","side":"sell","key":)" + itemKey +
                               R"(,"unitPriceGold":1,"remainingQuantity":1,"originalQuantity":1,"status":"filled",)"
                               R"("escrowItems":)" +
                               entries + R"(,"escrowGold":5,"escrowQuillCoins":6,)" + times + "}";
  const std::string parcel = R"({"id":"i1","ownerId":"p","gold":3,"quillCoins":0,"items":)" + entries +
                             R"(,"createdAt":"2026-01-02T03:04:05.000Z","reason":"expired"})";
  const std::string summary =
      R"({"key":{"kind":"quillCoins","itemClassId":0,"enhanceLevel":0,"materialTier":0},"lowestSellPrice":4,)"
      R"("sellQuantity":2,"buyQuantity":0})";
  const EventKind market = EventKind::MarketplaceSnapshotEvent;
  const EventKind trade = EventKind::TradeUpdatedEvent;
  const Case cases[] = {
      {market, "offers", "[" + offer + "," + offer + "]", true},
      {market, "offers", "[]", true},
      {market, "offers", "null", true},
      // Keys the writer leaves out, a null element, names and times the
      // records read as their fallbacks.
      {market, "offers", R"([{"id":"o"},{},null,{"side":"nope","status":"gone","createdAt":"not a time"}])", true},
      {market, "offers", R"([{"key":{"kind":"quillCoins","attackElement":"fire"},"unitPriceGold":2}])", true},
      {market, "myOffers", "[" + ownOffer + "]", true},
      {market, "inbox", "[" + parcel + "," + parcel + "]", true},
      {market, "summaries", "[" + summary + R"(,{"key":{},"highestBuyPrice":-2,"buyQuantity":1}])", true},
      {trade, "selfItems", R"([{"itemInstanceId":"itm_a","quantity":2,"itemClassId":9},{"itemInstanceId":"b","quantity":1}])",
       true},
      {trade, "partnerItems", R"([{},{"quantity":-1}])", true},
      // Keys in another order, extra and repeated keys.
      {market, "offers", R"([{"side":"buy","id":"o"}])", false},
      {market, "offers", R"([{"id":"o","ownerAccountId":"acc"}])", false},
      {market, "offers", R"([{"id":"o","id":"p"}])", false},
      {market, "offers", R"([{"key":{"itemClassId":5,"kind":"item"}}])", false},
      {market, "myOffers", R"([{"escrowItems":[{"count":1,"itemClassId":3}]}])", false},
      {market, "inbox", R"([{"items":[{"itemClassId":3,"count":1,"wearRemainingSeconds":4}]}])", false},
      {market, "inbox", R"([{"gold":1,"reason":"r","reason":"s"}])", false},
      {trade, "selfItems", R"([{"quantity":1,"itemInstanceId":"x"}])", false},
      {trade, "selfItems", R"([{"itemInstanceId":"x","extra":1}])", false},
      // Values of other kinds, escapes, nulls inside records, other lists.
      {market, "offers", R"([{"unitPriceGold":2.5}])", false},
      {market, "offers", R"([{"id":5}])", false},
      {market, "offers", R"([{"id":null}])", false},
      {market, "offers", R"([{"key":null}])", false},
      {market, "offers", R"([{"key":5}])", false},
      {market, "offers", R"([{"side":7}])", false},
      {market, "offers", R"([{"createdAt":7}])", false},
      {market, "offers", R"([{"id":"o\u0031"}])", false},
      {market, "offers", R"([3,{"id":"o"}])", false},
      {market, "offers", R"({"id":"o"})", false},
      {market, "inbox", R"([{"items":null}])", false},
      {market, "inbox", R"([{"items":[{"itemClassId":"x","count":1}]}])", false},
      {market, "inbox", R"([{"items":[{"itemClassId":3,"count":0,"attackElement":5}]}])", false},
      {market, "inbox", R"([{"items":[{"itemClassId":3,"count":1,"appliedShardClassIds":[1.5]}]}])", false},
      {market, "summaries", R"([{"lowestSellPrice":null}])", false},
      {market, "summaries", R"([{"highestBuyPrice":1e300}])", false},
      {market, "summaries", R"([{"sellQuantity":123456789012345678901}])", false},
      {trade, "selfItems", R"([{"itemInstanceId":"x","quantity":1.5}])", false},
      {trade, "selfItems", R"([{"itemInstanceId":"x","quantity":1,"itemClassId":null}])", false},
      {trade, "partnerItems", R"("none")", false},
  };
  for (const auto& c : cases) {
    Json obj = simEventToJson(sampleEvent(c.kind, 2));
    ASSERT_TRUE(obj.contains(c.key)) << c.key;
    obj[c.key] = "@@";  // in its place among the keys
    std::string event = wire::dumpWireJson(obj);
    event.replace(event.find(R"("@@")"), 4, c.value);
    const std::string list = "[" + event + "]";
    const auto general = generalReading(list);
    const auto read = textReading(list);
    ASSERT_EQ(general.has_value(), read.has_value()) << event.substr(0, 400);
    if (general) {
      EXPECT_TRUE(*general == *read) << event.substr(0, 400);
    }
    std::optional<std::vector<SimEvent>> ordered;
    try {
      ordered = orderedReading(event);
    } catch (const wire::WireDecodeError&) {
    }
    EXPECT_EQ(ordered.has_value(), c.inOrder) << event.substr(0, 400);
    if (ordered) {
      ASSERT_TRUE(general.has_value()) << event.substr(0, 400);
      EXPECT_TRUE(*ordered == *general) << event.substr(0, 400);
    }
  }
}

TEST(WireOrderedText, NumbersReadAsTheGeneralReaderReadsThem) {
  // Integers within eighteen digits; a fraction, an exponent or more digits
  // is not an integer to this reader.
  const std::pair<std::string, std::optional<std::int64_t>> integers[] = {
      {"0", 0},
      {"-0", 0},
      {"7", 7},
      {"-42", -42},
      {"999999999999999999", 999999999999999999LL},
      {"-999999999999999999", -999999999999999999LL},
      {"1000000000000000000", std::nullopt},
      {"01", std::nullopt},
      {"1.0", std::nullopt},
      {"1e2", std::nullopt},
      {"-", std::nullopt},
      {"+1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, want] : integers) {
    wire::OrderedText t(text);
    std::int64_t got = -1;
    const bool read = t.integer(got) && t.atEnd();
    EXPECT_EQ(read ? std::optional<std::int64_t>(got) : std::nullopt, want) << text;
  }
  // Doubles as the writer writes them, to the same value as the tree's.
  // Those whose digits and power of ten a double holds exactly and those
  // just past either bound, read another way.
  for (const std::string text :
       {"12.5", "-0.25", "1e21", "1E-7", "2.2250738585072014e-08", "0.1", "3", "12345678.123456789", "-1.5e+30",
        "4.4444444444444445e+92", "-0.0", "0.3", "2.675", "1e22", "1e-22", "-1.25e-21", "123.456e20", "1e23",
        "4.5e-23", "9007199254740992e-5", "9007199254740993e-5", "90071992547409.93", "0.0000000000000001",
        "7.0e+00", "1.7976931348623157e+30", "5e-22", "33.333333333333336"}) {
    wire::OrderedText t(text);
    double got = 0;
    ASSERT_TRUE(t.number(got) && t.atEnd()) << text;
    EXPECT_EQ(got, wire::parseWireJson("[" + text + "]")[0].get<double>()) << text;
  }
  // Beyond the writer's range (more digits than a double needs, exponents
  // of three digits) the general reader decides: it reads a fraction with
  // a long whole part otherwise than its decimal value.
  for (const std::string text :
       {"1.", ".5", "1e", "1e+", "-", "1e400", "1e100", "2.2250738585072014e-308", "12345678901234567890", "NaN",
        "0x10", "123456789.123456789", "4444444444444444444444.5",
        "444444444444444444444444444444444444444444444444444444444444444444444444444444444444444444466.5"}) {
    wire::OrderedText t(text);
    double got = 0;
    EXPECT_FALSE(t.number(got) && t.atEnd()) << text;
  }
}

TEST(WireOrderedText, TextsWithEscapesControlsOrBrokenUtf8AreNotTaken) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {R"("plain")", "plain"},
      {R"("")", ""},
      {"\"Bj\xc3\xb6rk\"", "Bj\xc3\xb6rk"},
      {"\"a long text of more than eight bytes \xe2\x82\xac\"", "a long text of more than eight bytes \xe2\x82\xac"},
      {R"("a\"b")", std::nullopt},
      {R"("a\\b")", std::nullopt},
      {"\"tab\there\"", std::nullopt},
      {"\"bad \xc3\x28 byte\"", std::nullopt},
      {"\"\xed\xa0\x80\"", std::nullopt},  // a surrogate's bytes
      {R"("unclosed)", std::nullopt},
  };
  for (const auto& [text, want] : cases) {
    wire::OrderedText t(text);
    std::string_view got;
    const bool read = t.string(got) && t.atEnd();
    EXPECT_EQ(read ? std::optional<std::string>(std::string(got)) : std::nullopt, want) << text;
  }
}

// The end of an object handed to the general reader: quotes, escapes and
// brackets inside texts do not count, wherever they fall among the blocks the
// search looks at a time.
TEST(WireOrderedText, AnObjectsEndIsFoundPastTextsHoldingBracketsQuotesAndEscapes) {
  // The object's end as a plain walk of its bytes finds it.
  const auto byByte = [](const std::string& text) -> std::optional<std::size_t> {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (inString) {
        if (c == '\\') {
          ++i;
        } else if (c == '"') {
          inString = false;
        }
      } else if (c == '"') {
        inString = true;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        return i + 1;
      }
    }
    return std::nullopt;
  };
  const std::string pieces[] = {R"("a")", R"("}]")", R"("\"")", R"("\\")", R"("x\\\"}")", "[", "]", "{", "}", ",",
                                ":",     "12",      R"("{[")", "null",   R"("\u007d")", R"("long text without stops")"};
  std::uint32_t state = 12345;
  for (int round = 0; round < 3000; ++round) {
    std::string text = "{";
    const int n = 1 + round % 40;
    for (int i = 0; i < n; ++i) {
      state = state * 1664525u + 1013904223u;
      text += pieces[(state >> 16) % std::size(pieces)];
    }
    if (round % 2 == 0) text += "}}}]]}";
    const auto want = byByte(text);
    const char* got = wire::endOfOrderedObject(text.data(), text.data() + text.size());
    ASSERT_EQ(got ? std::optional<std::size_t>(static_cast<std::size_t>(got - text.data())) : std::nullopt, want)
        << text;
  }
  const std::string plain = R"({"k":"v","list":[1,{"a":"]"}],"s":"\"}"} tail)";
  EXPECT_EQ(wire::endOfOrderedObject(plain.data(), plain.data() + plain.size()), plain.data() + plain.size() - 5);
  EXPECT_EQ(wire::endOfOrderedObject(plain.data() + 1, plain.data() + plain.size()), nullptr);  // not an object
}

}  // namespace
}  // namespace quill::sim
