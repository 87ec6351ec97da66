#pragma once
// The five codec operations of the simulation's wire form.
#include <optional>
#include <string>
#include <vector>

#include "sim/protocol/sim_message.h"
#include "sim/protocol/wire_json.h"
#include "sim/protocol/wire_write.h"

namespace quill::sim {
namespace wire {
class WireObject;
}

// Tests look inside through these. "type" first, then the message's keys in
// table order; never fails. The program writes events with the text writer
// below; this tree form is what the tests compare its bytes against.
[[nodiscard]] wire::Json simIntentToJson(const SimIntent& intent);
[[nodiscard]] wire::Json simEventToJson(const SimEvent& event);

// The same text as dumping the JSON above, written without building it.
[[nodiscard]] std::string simIntentToWireText(const SimIntent& intent);
[[nodiscard]] std::string simEventToWireText(const SimEvent& event);
void writeSimIntent(const SimIntent& intent, wire::WireWriter& w);
void writeSimEvent(const SimEvent& event, wire::WireWriter& w);
// Tests look inside through these. A JSON list of events, each written once:
// the program writes a player's batch item by item (simEventsFrameTextOfItems);
// the tests, the benchmark and the fuzzer write whole lists through this, and
// read them through simEventsFromWireText.
[[nodiscard]] std::string simEventsToWireText(const std::vector<SimEvent>& events);

// Nothing for a missing or unknown tag; the acting actor is always the
// sender, whatever the object holds. Throws wire::WireDecodeError for a value
// of a JSON kind the reader does not accept.
[[nodiscard]] std::optional<SimIntent> simIntentFromJson(const wire::Json& obj, const std::string& senderActorId);
[[nodiscard]] std::optional<SimEvent> simEventFromJson(const wire::Json& obj);
// The same from an object of a text read in one pass (wire_value.h), without
// a tree: what simIntentFromJson of that object's tree gives.
[[nodiscard]] std::optional<SimIntent> simIntentFromWire(wire::WireObject& obj, const std::string& senderActorId);

// Skips elements that are not objects or decode to nothing; a type error in
// any element fails the whole batch.
[[nodiscard]] std::vector<SimEvent> simEventsFromWire(const wire::Json& events);
// The same from a frame's text in one pass, without a tree: what
// simEventsFromWire(parseWireJson(text)) gives, and refused where that is
// (both throw wire::WireDecodeError, though not always with the same text).
// The program reads whole frames (simEventsFrameFromWireText, through the
// same walk); the tests, the benchmark and the fuzzer read bare lists here.
[[nodiscard]] std::vector<SimEvent> simEventsFromWireText(std::string_view text);

// A "sim_events" message read from its text in one pass, its events straight
// into records: what SimEventsMessage::fromJson(parseWireJson(text)) and
// simEventsFromWire of its list give. None when the text holds another
// message; a text the tree readers refuse throws wire::WireDecodeError.
struct SimEventsFrame {
  bool hasTick = false;  // the "tick" key is there, null or not
  std::int64_t tick = 0;
  std::optional<std::int64_t> batchSeq;
  std::vector<SimEvent> events;
};
[[nodiscard]] std::optional<SimEventsFrame> simEventsFrameFromWireText(std::string_view text);

// What the event's written form holds under a key when that is a text, or an
// integer, read from the record without writing it.
[[nodiscard]] std::optional<std::string> simEventTextAt(const SimEvent& event, std::string_view key);
[[nodiscard]] std::optional<std::int64_t> simEventIntAt(const SimEvent& event, std::string_view key);

[[nodiscard]] std::optional<IntentKind> intentKindForTag(std::string_view tag);
[[nodiscard]] std::optional<EventKind> eventKindForTag(std::string_view tag);

// Tests look inside through these. A representative record of each kind,
// every field away from its default, for the round-trip tests, the benchmark
// and the fuzzer's seeds; the program never makes a sample.
[[nodiscard]] SimIntent sampleIntent(IntentKind kind, int seed);
[[nodiscard]] SimEvent sampleEvent(EventKind kind, int seed);
// Tests look inside through these. The keys of a kind in wire order, for the
// tests of key order and of every key's wrong kinds.
[[nodiscard]] std::vector<std::string_view> intentWireKeys(IntentKind kind);
[[nodiscard]] std::vector<std::string_view> eventWireKeys(EventKind kind);

}  // namespace quill::sim
