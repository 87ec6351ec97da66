// The text writer against the tree writer: for every message kind the two
// give the same bytes, so a reader can never tell which path wrote a frame.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "sim/protocol/codec.h"
#include "sim/protocol/message_list.h"
#include "sim/protocol/wire_parse.h"
#include "sim/protocol/wire_read.h"
#include "sim/protocol/wire_write.h"

namespace quill::sim {
namespace {

using wire::Json;

TEST(WireText, EveryEventKindWritesTheBytesOfItsTree) {
  for (std::size_t k = 0; k < kEventKindCount; ++k) {
    for (const int seed : {0, 3, 17}) {
      const SimEvent e = sampleEvent(static_cast<EventKind>(k), seed);
      EXPECT_EQ(simEventToWireText(e), wire::dumpWireJson(simEventToJson(e))) << e.tag();
    }
    const SimEvent bare = simEventFromJson(Json{{"type", std::string(eventTag(static_cast<EventKind>(k)))}})
                              .value_or(sampleEvent(static_cast<EventKind>(k), 1));
    EXPECT_EQ(simEventToWireText(bare), wire::dumpWireJson(simEventToJson(bare))) << bare.tag();
  }
}

TEST(WireText, EveryIntentKindWritesTheBytesOfItsTree) {
  for (std::size_t k = 0; k < kIntentKindCount; ++k) {
    for (const int seed : {0, 3, 17}) {
      const SimIntent i = sampleIntent(static_cast<IntentKind>(k), seed);
      EXPECT_EQ(simIntentToWireText(i), wire::dumpWireJson(simIntentToJson(i))) << i.tag();
    }
  }
}

// Delivery reads an event's subject from the record: the same answer as a
// look at the written object, for keys written by plain fields, by hooks and
// by whole-object writers alike.
TEST(WireText, AKeysValueIsReadFromTheRecordAsTheTreeHoldsIt) {
  const char* keys[] = {"actorId",  "entityId",     "toActorId", "hostActorId", "fromActorId",
                        "summonId", "ownerActorId", "lootKey",   "floorId"};
  for (std::size_t k = 0; k < kEventKindCount; ++k) {
    const auto kind = static_cast<EventKind>(k);
    std::vector<SimEvent> events;
    for (const int seed : {0, 5}) events.push_back(sampleEvent(kind, seed));
    if (auto bare = simEventFromJson(Json{{"type", std::string(eventTag(kind))}})) events.push_back(*bare);
    for (const SimEvent& e : events) {
      const Json obj = simEventToJson(e);
      for (const char* key : keys) {
        const auto it = obj.find(key);
        const std::optional<std::string> text =
            it != obj.end() && it->is_string() ? std::optional<std::string>(it->get<std::string>()) : std::nullopt;
        const std::optional<std::int64_t> number = it != obj.end() && it->is_number_integer()
                                                       ? std::optional<std::int64_t>(it->get<std::int64_t>())
                                                       : std::nullopt;
        EXPECT_EQ(simEventTextAt(e, key), text) << e.tag() << " " << key;
        EXPECT_EQ(simEventIntAt(e, key), number) << e.tag() << " " << key;
      }
    }
  }
}

TEST(WireText, ScalarsMatchTheTreeWriter) {
  struct Case {
    Json tree;
    void (*write)(wire::WireWriter&);
  };
  const Case cases[] = {
      {Json("a\"b\\c\n\t\x01\x1f\x7f"), [](wire::WireWriter& w) { w.string("a\"b\\c\n\t\x01\x1f\x7f"); }},
      {Json("h\xC3\xA9llo \xF0\x9F\x90\x89"), [](wire::WireWriter& w) { w.string("h\xC3\xA9llo \xF0\x9F\x90\x89"); }},
      {wire::writeString("bad \xFF\xC3 name"), [](wire::WireWriter& w) { w.string("bad \xFF\xC3 name"); }},
      {Json(2.0), [](wire::WireWriter& w) { w.number(2.0); }},
      {Json(0.1), [](wire::WireWriter& w) { w.number(0.1); }},
      {Json(-1e300), [](wire::WireWriter& w) { w.number(-1e300); }},
      {Json(1.5e-7), [](wire::WireWriter& w) { w.number(1.5e-7); }},
      {Json(std::nan("")), [](wire::WireWriter& w) { w.number(std::nan("")); }},
      {Json(std::numeric_limits<double>::infinity()),
       [](wire::WireWriter& w) { w.number(std::numeric_limits<double>::infinity()); }},
      {Json(INT64_MIN), [](wire::WireWriter& w) { w.integer(INT64_MIN); }},
      {Json(INT64_MAX), [](wire::WireWriter& w) { w.integer(INT64_MAX); }},
      // Across each edge of the digits' pairs and of the one-digit shortcut.
      {Json(0), [](wire::WireWriter& w) { w.integer(0); }},
      {Json(9), [](wire::WireWriter& w) { w.integer(9); }},
      {Json(10), [](wire::WireWriter& w) { w.integer(10); }},
      {Json(-1), [](wire::WireWriter& w) { w.integer(-1); }},
      {Json(-10), [](wire::WireWriter& w) { w.integer(-10); }},
      {Json(99), [](wire::WireWriter& w) { w.integer(99); }},
      {Json(100), [](wire::WireWriter& w) { w.integer(100); }},
      {Json(-101), [](wire::WireWriter& w) { w.integer(-101); }},
      {Json(1234567890123), [](wire::WireWriter& w) { w.integer(1234567890123); }},
  };
  for (const auto& c : cases) {
    std::string out;
    wire::WireWriter w(out);
    c.write(w);
    w.finish();
    EXPECT_EQ(out, wire::dumpWireJson(c.tree));
  }
}

// Numbers written as exact decimals of 1/1024ths, and every other double, are
// the tree writer's bytes: across the edge of fifteen significant digits,
// of 10^9 and of each fraction length, signed and unsigned; and integers
// across each edge of their digit count.
TEST(WireText, NumbersOfEveryFormMatchTheTreeWriter) {
  const auto same = [](double v) {
    std::string out;
    wire::WireWriter w(out);
    w.number(v);
    w.finish();
    return out == wire::dumpWireJson(Json(v));
  };
  std::size_t differ = 0;
  std::uint32_t state = 7;
  for (std::int64_t k = 0; k <= (1 << 20); ++k) {
    const double unit = static_cast<double>(k) / 1024.0;
    state = state * 1664525u + 1013904223u;
    const double wide = static_cast<double>(state % 1'000'000'000u) + static_cast<double>(k % 1024) / 1024.0;
    for (const double v : {unit, -unit, wide, -wide, unit * 1000003.0, unit / 3.0, wide + 0.1}) {
      if (!same(v)) ++differ;
    }
  }
  for (const double v : {999'999'999.5, 1e9, 1e9 + 0.5, 123'456'789.0009765625, 12'345.0009765625, 1234.0009765625,
                         0.0009765625, -0.0, 0.0, 1e15, 1e16, 5e-5, 1e300, 4503599627370495.5, 0.1, 2.0 / 3.0}) {
    if (!same(v)) ++differ;
  }
  EXPECT_EQ(differ, 0u);
  for (std::uint64_t p = 1; p <= 1'000'000'000'000'000'000ULL; p *= 10) {
    for (const std::uint64_t u : {p - 1, p, p + 1, p * 5}) {
      for (const std::int64_t v : {static_cast<std::int64_t>(u), -static_cast<std::int64_t>(u)}) {
        std::string out;
        wire::WireWriter w(out);
        w.integer(v);
        w.finish();
        EXPECT_EQ(out, wire::dumpWireJson(Json(v))) << v;
      }
    }
  }
}

// Texts of one to three pieces of every sort, one to six bytes long: plain
// letters, controls, quotes, backslashes, DEL, a two-byte UTF-8 letter and a
// broken byte, in every place of the text.
TEST(WireText, ShortTextsOfEveryByteMatchTheTreeWriter) {
  const std::string pieces[] = {"a", "Z", " ", "\x01", "\x1f", "\"", "\\", "\x7f", "\xc3\xa9", "\xff", "\n", "~"};
  std::vector<std::string> texts;
  for (const auto& a : pieces) {
    texts.push_back(a);
    for (const auto& b : pieces) {
      texts.push_back(a + b);
      for (const auto& c : pieces) texts.push_back(a + b + c);
    }
  }
  for (const auto& t : texts) {
    std::string out;
    wire::WireWriter w(out);
    w.string(t);
    w.finish();
    EXPECT_EQ(out, wire::dumpWireJson(wire::writeString(t))) << t;
  }
}

// Short texts and keys are written in one piece, longer ones piece by piece:
// every length across that edge, plain and needing escapes, in an object
// after other keys, gives the tree writer's bytes.
TEST(WireText, TextsAndKeysOfEveryLengthMatchTheTreeWriter) {
  for (std::size_t n = 0; n <= 140; ++n) {
    std::string plain(n, 'k');
    for (std::size_t i = 0; i < n; ++i) plain[i] = static_cast<char>('a' + i % 26);
    const std::string escaped = plain + "\"\n";
    const std::string accented = plain + "\xC3\xA9";
    const std::string key = plain.empty() ? "k" : plain;
    std::string out;
    wire::WireWriter w(out);
    w.beginObject();
    w.plainKey("first");
    w.string(plain);
    w.plainKey(key + "2");
    w.string(escaped);
    w.plainKey(key + "3");
    w.string(accented);
    w.endObject();
    w.finish();
    Json tree = Json::object();
    tree["first"] = plain;
    tree[key + "2"] = escaped;
    tree[key + "3"] = accented;
    EXPECT_EQ(out, wire::dumpWireJson(tree)) << n;
    std::string alone;
    {
      wire::WireWriter one(alone);
      one.string(plain);
      one.finish();
      EXPECT_EQ(alone, wire::dumpWireJson(Json(plain))) << n;
      // The writer goes on after the text it was trimmed to.
      one.string(escaped);
      one.finish();
      EXPECT_EQ(alone, wire::dumpWireJson(Json(plain)) + wire::dumpWireJson(Json(escaped))) << n;
    }
    alone.clear();
    {
      wire::WireWriter again(alone);
      again.string(escaped);
    }
    EXPECT_EQ(alone, wire::dumpWireJson(Json(escaped))) << n;
  }
}

// The writer appends after what the string already holds, minds its last
// character for the first comma, and keeps every byte as its room grows many
// times over; what it wrote is there once it is done.
TEST(WireText, AWriterAppendsAfterTheTextBeforeItAndKeepsItAllAsItGrows) {
  Json tree = Json::array();
  tree.push_back("before");
  std::string out = R"(["before")";
  {
    wire::WireWriter w(out);
    for (int i = 0; i < 3000; ++i) {
      w.element();
      if (i % 3 == 0) {
        w.integer(i * 7919 - 11'000);
        tree.push_back(i * 7919 - 11'000);
      } else {
        const std::string text = "t" + std::string(static_cast<std::size_t>(i % 40), static_cast<char>('a' + i % 26));
        w.string(text);
        tree.push_back(text);
      }
    }
    w.endArray();
  }
  EXPECT_EQ(out, wire::dumpWireJson(tree));
  std::string empty;
  {
    wire::WireWriter w(empty);
    w.element();
    w.integer(5);
  }
  EXPECT_EQ(empty, "5");
}

// A string reserved with room to spare is written in place, never moved, however
// many steps its room takes and however long one piece is; one reserved too
// small, or not at all, grows and keeps every byte.
TEST(WireText, AStringReservedAheadIsWrittenInPlaceAndOneTooSmallGrows) {
  const std::string longText(20'000, 'L');
  const std::string longerText(70'000, 'M');
  Json tree = Json::array();
  const auto write = [&](wire::WireWriter& w, bool record) {
    w.beginArray();
    for (int i = 0; i < 4000; ++i) {
      w.element();
      const std::string text = "e" + std::to_string(i * 31) + std::string(static_cast<std::size_t>(i % 23), 'x');
      w.string(text);
      if (record) tree.push_back(text);
      if (i == 1000 || i == 3000) {
        w.element();
        w.string(i == 1000 ? longText : longerText);
        if (record) tree.push_back(i == 1000 ? longText : longerText);
      }
    }
    w.endArray();
  };
  std::string measured;
  {
    wire::WireWriter w(measured);
    write(w, true);
  }
  const std::string expected = wire::dumpWireJson(tree);
  ASSERT_EQ(measured, expected);
  for (const std::size_t reserved :
       {std::size_t{0}, std::size_t{1000}, expected.size() / 2, expected.size(), expected.size() + 100'000}) {
    std::string out;
    out.reserve(reserved);
    const char* before = out.data();
    {
      wire::WireWriter w(out);
      write(w, false);
    }
    EXPECT_EQ(out, expected) << reserved;
    if (reserved > expected.size()) {
      EXPECT_EQ(out.data(), before) << reserved;
    }
  }
}

// The kinds whose keys were written through a tree and are now written
// straight to text (the enhancement's older level key, the quest reward's
// lines and mirrored class, a purchase's lines and bag, a crafted part, a
// look, a trade's rows, maps keyed by text, the weekly kills, the outfit
// counts, a passed-through payload, a death marker, reward ids, a lore id):
// each case gives the tree
// writer's bytes, with texts to escape, accented and broken UTF-8, numbers at
// the ends of 64 bits and optional keys left out.
TEST(WireText, KindsWrittenStraightToTextMatchTheTreeWriter) {
  const std::string escaped = "a\"b\\c\n\t\x01\x1f";
  const std::string accented = "h\xC3\xA9llo \xF0\x9F\x90\x89";
  const std::string broken = "bad \xFF\xC3 name";
  const ShopPurchaseLine plainLine{7, 1, std::nullopt, std::nullopt};
  const ShopPurchaseLine fullLine{INT64_MAX, INT64_MIN, escaped, accented};
  const ShopPurchaseLine brokenLine{-1, 0, broken, std::nullopt};
  const ShopPurchaseLine zeroLine{0, 3, std::nullopt, broken};
  const std::vector<SimEvent> cases = {
      SimEvent(ItemEnhancedEvent{}),
      SimEvent(ItemEnhancedEvent{.actorId = escaped,
                                 .gemKind = accented,
                                 .gemConsumed = true,
                                 .success = true,
                                 .itemClassId = INT64_MAX,
                                 .itemInstanceId = broken,
                                 .targetInventoryIndex = INT64_MIN,
                                 .targetSlotIndex = 0,
                                 .enhanceLevelBefore = -1,
                                 .enhanceLevelAfter = INT64_MAX,
                                 .materialTier = INT64_MIN}),
      SimEvent(ItemEnhancedEvent{.actorId = "a", .targetSlotIndex = 4, .enhanceLevelAfter = 12}),
      SimEvent(QuestRewardEvent{}),
      SimEvent(QuestRewardEvent{escaped, accented, INT64_MAX, INT64_MIN, {fullLine, plainLine}}),
      SimEvent(QuestRewardEvent{"p", "q", 0, 5, {zeroLine, fullLine}}),
      SimEvent(QuestRewardEvent{broken, "", -3, 0, {brokenLine}}),
      SimEvent(ShopPurchaseEvent{}),
      SimEvent(ShopPurchaseEvent{.requestId = escaped,
                                 .actorId = accented,
                                 .goldSpent = INT64_MIN,
                                 .items = {fullLine, brokenLine, zeroLine},
                                 .vendorId = broken,
                                 .currencyId = "",
                                 .currencySpent = INT64_MAX,
                                 .goldAfter = 0,
                                 .currencyAfter = INT64_MIN}),
      SimEvent(ShopPurchaseEvent{.actorId = "b", .items = {plainLine}}),
      SimEvent(ShopPurchaseEvent{.actorId = "c",
                                 .inventory = std::vector<InventoryEntrySnapshot>{InventoryEntrySnapshot::sample(3),
                                                                                  InventoryEntrySnapshot{}}}),
      SimEvent(ShopPurchaseEvent{.actorId = "d", .inventory = std::vector<InventoryEntrySnapshot>{}}),
      SimEvent(LootGrantedEvent{.actorId = "e", .craft = CraftedItemData{escaped, {INT64_MAX, -1}, 3, 0, 9}}),
      SimEvent(LootGrantedEvent{.actorId = "f", .craft = CraftedItemData{accented, {}, 0, INT64_MIN, 0}}),
      SimEvent(LootGrantedEvent{.actorId = "g", .craft = CraftedItemData{broken, {1}, 1, 1, 1}}),
      SimEvent(ActorJoinedEvent{}),
      SimEvent(ActorJoinedEvent{.actorId = escaped, .name = accented, .appearance = CharacterPieceAppearance{}}),
      SimEvent(ActorJoinedEvent{.actorId = "h",
                                .floorId = INT64_MIN,
                                .toX = INT64_MAX,
                                .appearance = CharacterPieceAppearance{.bodyId = escaped,
                                                                       .faceId = accented,
                                                                       .hairId = broken,
                                                                       .hairColor = 0,
                                                                       .robeColor = 0xFFFFFF,
                                                                       .shoeColor = INT64_MAX}}),
      SimEvent(AppearanceUpdatedEvent{
          .actorId = "i", .appearance = CharacterPieceAppearance{.skinColor = 1, .decalColor = 2, .eyeColor = 3}}),
      // A trade's offered rows, with and without their class.
      SimEvent(TradeUpdatedEvent{}),
      SimEvent(TradeUpdatedEvent{.actorId = escaped,
                                 .tradeId = accented,
                                 .offerRevision = INT64_MAX,
                                 .selfGold = INT64_MIN,
                                 .selfItems = {TradeOfferLine{escaped, INT64_MAX, INT64_MIN}, TradeOfferLine{}},
                                 .partnerItems = {TradeOfferLine{broken, -1, std::nullopt}},
                                 .partnerReady = true,
                                 .selfConfirmed = true}),
      // Maps keyed by text: escapes, accents, a broken key, one that mends
      // into another, big numbers and fractions.
      SimEvent(CombatStateEvent{}),
      SimEvent(CombatStateEvent{.actorId = "j",
                                .elementProficiency = {{escaped, INT64_MAX}, {accented, INT64_MIN}, {"", 0}},
                                .proficiencyProgress = {{"fire", 0.1}, {escaped, -1e300}, {accented, 2.0}},
                                .physicalResistancePercent = 1.5e-7}),
      SimEvent(CombatStateEvent{.actorId = "k",
                                .elementProficiency = {{broken, 3}, {"bad \xEF\xBF\xBD\xEF\xBF\xBD name", 4}},
                                .proficiencyProgress = {{broken, 0.5}, {"ice", std::nan("")}}}),
      SimEvent(SkillTreeEvent{}),
      SimEvent(SkillTreeEvent{.actorId = "l",
                              .points = {{"zeta", 2}, {escaped, INT64_MAX}, {accented, 1}, {"none", 0}, {"less", -4}},
                              .learnedNodeId = escaped,
                              .goldAfter = INT64_MIN}),
      SimEvent(SkillTreeEvent{.actorId = "m", .points = {{broken, 1}, {"b", 2}}, .reset = true, .notice = broken}),
      SimEvent(ReputationChangedEvent{}),
      SimEvent(ReputationChangedEvent{.actorId = "n",
                                      .reputation = accented,
                                      .lastPlayerAttackAt = timestampFromMillis(1'767'323'045'123LL),
                                      .pvpWeeklyKills = PvpWeeklyKills{escaped, INT64_MAX}}),
      SimEvent(ReputationChangedEvent{.actorId = "o", .pvpWeeklyKills = PvpWeeklyKills{broken, 1}}),
      SimEvent(ReputationChangedEvent{.actorId = "p", .pvpWeeklyKills = PvpWeeklyKills{"2026-W05", 0}}),
      SimEvent(OutfitProgressEvent{}),
      SimEvent(OutfitProgressEvent{
          .actorId = "q",
          .progress = OutfitProgress{CharacterSex::female,
                                     {{OutfitStat::dezoduTasks, INT64_MAX}, {OutfitStat::manaLeeched, 0}},
                                     {escaped, accented, broken}},
          .newlyEarned = {escaped, broken}}),
      SimEvent(OutfitProgressEvent{
          .actorId = "r", .progress = OutfitProgress{CharacterSex::male, {{OutfitStat::kemetTasks, -1}}, {}}}),
      SimEvent(DebugProgressionAppliedEvent{}),
      SimEvent(DebugProgressionAppliedEvent{
          .actorId = "s",
          .experience = INT64_MAX,
          .combatSkills = JsonObjectPayload(Json{{escaped, Json{{"xp", INT64_MIN}, {"f", 0.1}}}, {accented, Json::array({1, "x"})}})}),
      SimEvent(DebugProgressionAppliedEvent{
          .actorId = "t", .combatSkills = JsonObjectPayload(Json{{broken, 1}, {"sword", Json{{"name", broken}}}})}),
      SimEvent(DeathMarkerEvent{}),
      SimEvent(DeathMarkerEvent{.actorId = escaped, .marker = DeathMarker{INT64_MIN, -1, 0, INT64_MAX}}),
      SimEvent(DungeonRewardGrantedEvent{}),
      SimEvent(DungeonRewardGrantedEvent{.actorId = accented,
                                         .classId = broken,
                                         .gainedExperience = INT64_MIN,
                                         .itemClassIds = {INT64_MAX, 1},
                                         .laidItemClassIds = {7}}),
      SimEvent(StoryFlagsEvent{}),
      SimEvent(StoryFlagsEvent{.actorId = "u",
                               .flags = {escaped, accented, broken},
                               .clearedFlags = {"gone"},
                               .message = escaped,
                               .loreId = accented}),
      SimEvent(StoryFlagsEvent{.actorId = "v", .flags = {}, .loreId = broken}),
  };
  // A stash's empty slots are written in runs: runs at the start, in the
  // middle and at the end, longer than one piece of them, and tabs without
  // slots or with nothing but rows.
  std::vector<SimEvent> stashes;
  const auto slotsOf = [](std::string_view pattern) {
    std::vector<std::optional<HeadlessInventoryEntry>> slots;
    int seed = 0;
    for (const char c : pattern) {
      if (c == 'r') {
        slots.emplace_back(HeadlessInventoryEntry::sample(seed++));
      } else {
        slots.emplace_back(std::nullopt);
      }
    }
    return slots;
  };
  for (const std::string& pattern :
       {std::string(), std::string("."), std::string("r"), std::string(31, '.'), std::string(32, '.'),
        std::string(33, '.'), std::string(100, '.'), "r" + std::string(70, '.'), std::string(70, '.') + "r",
        std::string(".r.r..rr") + std::string(40, '.') + "r.", std::string("rrr")}) {
    AccountStashSnapshot stash;
    stash.tabs.push_back(StashTabSnapshot{.tabId = 1,
                                          .width = static_cast<std::int64_t>(pattern.size()),
                                          .height = 1,
                                          .slots = slotsOf(pattern)});
    stash.tabs.push_back(StashTabSnapshot{.tabId = 2, .width = 0, .height = 0, .slots = {}});
    stashes.emplace_back(StashUpdatedEvent{.actorId = pattern, .stash = stash});
  }
  std::vector<SimEvent> all = cases;
  all.insert(all.end(), stashes.begin(), stashes.end());
  for (const SimEvent& e : all) {
    const std::string text = simEventToWireText(e);
    EXPECT_EQ(text, wire::dumpWireJson(simEventToJson(e))) << e.tag();
    // And the text reads back as the tree does.
    const auto viaText = simEventsFromWireText("[" + text + "]");
    const auto viaTree = simEventsFromWire(wire::parseWireJson("[" + text + "]"));
    EXPECT_EQ(viaText, viaTree) << text;
  }
  // And the empty slots read back where they were.
  for (const SimEvent& e : stashes) {
    const auto back = simEventsFromWireText("[" + simEventToWireText(e) + "]");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], e) << e.as<StashUpdatedEvent>()->actorId;
  }
}

TEST(WireText, AnEventEncodedOnceGoesIntoManyBatches) {
  const SimEvent e = sampleEvent(EventKind::HeartbeatAckEvent, 2);
  // Written once, as the server keeps an event's text for its whole audience.
  const std::string once = simEventToWireText(e);
  std::string batch;
  wire::WireWriter w(batch);
  w.beginObject();
  w.key("t");
  w.string("sim_events");
  w.key("events");
  w.beginArray();
  for (int i = 0; i < 2; ++i) {
    w.element();
    w.raw(once);
  }
  w.endArray();
  w.endObject();
  w.finish();
  const Json back = wire::parseWireJson(batch);
  const auto events = simEventsFromWire(back["events"]);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], e);
  EXPECT_EQ(events[1], e);
  EXPECT_EQ(simEventsToWireText({e, e}), wire::dumpWireJson(back["events"]));
}

}  // namespace
}  // namespace quill::sim
