// The text writer against the tree writer: for every message kind the two
// give the same bytes, so a reader can never tell which path wrote a frame.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "sim/protocol/codec.h"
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
      {Json(UINT64_MAX), [](wire::WireWriter& w) { w.unsignedInteger(UINT64_MAX); }},
  };
  for (const auto& c : cases) {
    std::string out;
    wire::WireWriter w(out);
    c.write(w);
    EXPECT_EQ(out, wire::dumpWireJson(c.tree));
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
    Json tree = Json::object();
    tree["first"] = plain;
    tree[key + "2"] = escaped;
    tree[key + "3"] = accented;
    EXPECT_EQ(out, wire::dumpWireJson(tree)) << n;
    std::string alone;
    wire::WireWriter one(alone);
    one.string(plain);
    EXPECT_EQ(alone, wire::dumpWireJson(Json(plain))) << n;
    alone.clear();
    one.string(escaped);
    EXPECT_EQ(alone, wire::dumpWireJson(Json(escaped))) << n;
  }
}

TEST(WireText, AnEventEncodedOnceGoesIntoManyBatches) {
  const SimEvent e = sampleEvent(EventKind::HeartbeatAckEvent, 2);
  const wire::SharedWireText once = encodeEventOnce(e);
  std::string batch;
  wire::WireWriter w(batch);
  w.beginObject();
  w.key("t");
  w.string("sim_events");
  w.key("events");
  w.beginArray();
  for (int i = 0; i < 2; ++i) {
    w.element();
    w.raw(*once);
  }
  w.endArray();
  w.endObject();
  const Json back = wire::parseWireJson(batch);
  const auto events = simEventsFromWire(back["events"]);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], e);
  EXPECT_EQ(events[1], e);
  EXPECT_EQ(simEventsToWireText({e, e}), wire::dumpWireJson(back["events"]));
}

}  // namespace
}  // namespace quill::sim
