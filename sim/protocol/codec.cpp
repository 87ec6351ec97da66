#include "sim/protocol/codec.h"

#include <algorithm>
#include <bit>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "sim/protocol/wire_parse.h"
#include "sim/protocol/wire_read.h"
#include "sim/protocol/wire_registry.h"

namespace quill::sim {
namespace wire {

const WireTables& wireTables() {
  static const WireTables tables = [] {
    WireTables t;
    registerProgressionWire(t);
    registerSessionWire(t);
    registerMovementWire(t);
    registerItemsWire(t);
    registerAltarsWire(t);
    registerCombatWire(t);
    registerForgeWire(t);
    registerStatusWire(t);
    registerStashTradeWire(t);
    registerMarketWire(t);
    registerPartyWire(t);
    registerQuestWire(t);
    registerInstanceWire(t);
    for (const auto& ops : t.intents) {
      if (!ops.writeFields || !ops.fromWire) throw std::logic_error("wire: an intent kind has no codec");
    }
    for (const auto& ops : t.events) {
      if (!ops.writeFields || !ops.fromWire || !ops.textAt) throw std::logic_error("wire: an event kind has no codec");
    }
    return t;
  }();
  return tables;
}

namespace {

// Every message of a frame looks its tag up: an open-addressed table by a
// hash of the tag costs one or two comparisons where a sorted search of a few
// hundred tags cost eight.
template <class Kind, std::size_t N>
struct TagIndex {
  static constexpr std::size_t kSlots = std::bit_ceil(N * 4);
  static constexpr std::uint16_t kEmpty = 0xFFFF;
  static_assert(N < kEmpty);
  std::array<std::string_view, N> tags{};
  std::array<std::uint16_t, kSlots> slots{};

  // Seven letters and the length tell almost every tag apart; a hash of all
  // its letters cost more than the comparisons it saved.
  static std::size_t hash(std::string_view s) noexcept { return static_cast<std::size_t>(wireKeyHash(s) >> 32); }
  explicit TagIndex(const std::string_view (&list)[N]) {
    slots.fill(kEmpty);
    for (std::size_t i = 0; i < N; ++i) {
      tags[i] = list[i];
      std::size_t at = hash(list[i]) & (kSlots - 1);
      while (slots[at] != kEmpty) {
        // A tag listed twice keeps its first kind.
        if (tags[slots[at]] == list[i]) break;
        at = (at + 1) & (kSlots - 1);
      }
      if (slots[at] == kEmpty) slots[at] = static_cast<std::uint16_t>(i);
    }
  }
  [[nodiscard]] std::optional<Kind> find(std::string_view tag) const {
    for (std::size_t at = hash(tag) & (kSlots - 1); slots[at] != kEmpty; at = (at + 1) & (kSlots - 1)) {
      if (wire::sameWireKey(tags[slots[at]], tag)) return static_cast<Kind>(slots[at]);
    }
    return std::nullopt;
  }
};

// Step 1 of every decode: no tag (missing or null) reads as nothing, a tag that
// is not a string is a type error.
std::optional<std::string_view> readTag(const Json& obj) {
  if (!obj.is_object()) return std::nullopt;
  const auto it = obj.find("type");
  if (it == obj.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throwTypeError("type", "a string", *it);
  return std::string_view(it->get_ref<const std::string&>());
}

}  // namespace
}  // namespace wire

using wire::Json;

std::optional<IntentKind> intentKindForTag(std::string_view tag) {
  static const wire::TagIndex<IntentKind, kIntentKindCount> index(kIntentTags);
  return index.find(tag);
}
std::optional<EventKind> eventKindForTag(std::string_view tag) {
  static const wire::TagIndex<EventKind, kEventKindCount> index(kEventTags);
  return index.find(tag);
}

bool readSimEventInWriterOrder(wire::OrderedText& t, std::vector<SimEvent>& out) {
  const int depth = t.depth();
  if (!t.take(std::string_view(R"({"type":)")) || !t.enter()) return false;
  std::string_view tag;
  if (!t.string(tag)) return false;
  const auto kind = eventKindForTag(tag);
  if (!kind) return false;
  const auto read = wire::wireTables().events[static_cast<std::size_t>(*kind)].fromOrderedText;
  if (read == nullptr || !read(t, out)) return false;
  t.setDepth(depth);
  return true;
}

Json simIntentToJson(const SimIntent& intent) {
  Json obj = Json::object();
  obj["type"] = std::string(intent.tag());
  wire::wireTables().intents[static_cast<std::size_t>(intent.kind())].writeFields(intent.record(), obj);
  return obj;
}

Json simEventToJson(const SimEvent& event) {
  Json obj = Json::object();
  obj["type"] = std::string(event.tag());
  wire::wireTables().events[static_cast<std::size_t>(event.kind())].writeFields(event.record(), obj);
  return obj;
}

namespace {

// Each kind's opening, "{" and its "type" key with the tag, as the writer
// writes them, made once: every message starts so, and its tag is a long
// part of a short message.
template <std::size_t N>
std::array<std::string, N> openingsOf(const std::string_view (&tags)[N]) {
  std::array<std::string, N> openings;
  for (std::size_t i = 0; i < N; ++i) {
    wire::WireWriter w(openings[i]);
    w.beginObject();
    w.plainKey("type");
    w.string(tags[i]);
  }
  return openings;
}

const std::string& intentOpening(IntentKind kind) {
  static const auto openings = openingsOf(kIntentTags);
  return openings[static_cast<std::size_t>(kind)];
}
const std::string& eventOpening(EventKind kind) {
  static const auto openings = openingsOf(kEventTags);
  return openings[static_cast<std::size_t>(kind)];
}

}  // namespace

void writeSimIntent(const SimIntent& intent, wire::WireWriter& w) {
  w.raw(intentOpening(intent.kind()));
  wire::wireTables().intents[static_cast<std::size_t>(intent.kind())].writeText(intent.record(), w);
  w.endObject();
}

void writeSimEvent(const SimEvent& event, wire::WireWriter& w) {
  w.raw(eventOpening(event.kind()));
  wire::wireTables().events[static_cast<std::size_t>(event.kind())].writeText(event.record(), w);
  w.endObject();
}

std::string simIntentToWireText(const SimIntent& intent) {
  std::string out;
  wire::WireWriter w(out);
  writeSimIntent(intent, w);
  // Trimmed before it is returned: the text must not rest on the writer
  // going out of scope after the return value is made.
  w.finish();
  return out;
}

std::string simEventToWireText(const SimEvent& event) {
  std::string out;
  wire::WireWriter w(out);
  writeSimEvent(event, w);
  w.finish();
  return out;
}

std::string simEventsToWireText(const std::vector<SimEvent>& events) {
  std::string out;
  // About what a mixed batch takes, so a batch seldom grows its text.
  out.reserve(events.size() * 256);
  wire::WireWriter w(out);
  w.beginArray();
  for (const auto& e : events) {
    w.element();
    writeSimEvent(e, w);
  }
  w.endArray();
  w.finish();
  return out;
}

std::optional<SimIntent> simIntentFromJson(const Json& obj, const std::string& senderActorId) {
  const auto tag = wire::readTag(obj);
  if (!tag) return std::nullopt;
  const auto kind = intentKindForTag(*tag);
  if (!kind) return std::nullopt;
  return wire::wireTables().intents[static_cast<std::size_t>(*kind)].fromJson(obj, senderActorId);
}

std::optional<SimEvent> simEventFromJson(const Json& obj) {
  const auto tag = wire::readTag(obj);
  if (!tag) return std::nullopt;
  const auto kind = eventKindForTag(*tag);
  if (!kind) return std::nullopt;
  return wire::wireTables().events[static_cast<std::size_t>(*kind)].fromJson(obj);
}

std::vector<SimEvent> simEventsFromWire(const Json& events) {
  std::vector<SimEvent> out;
  if (!events.is_array()) return out;
  wire::checkListLength(events, "events");
  out.reserve(events.size());
  for (const auto& e : events) {
    if (!e.is_object()) continue;
    if (auto ev = simEventFromJson(e)) out.push_back(std::move(*ev));
  }
  return out;
}

std::optional<SimIntent> simIntentFromWire(wire::WireObject& obj, const std::string& senderActorId) {
  const auto tag = obj.peekTag("type");
  if (tag.state == wire::WireObject::TagState::Other) {
    throw wire::WireDecodeError("wire: \"type\" expects a string, got " + std::string(wire::wireKindName(tag.kind)));
  }
  if (tag.state == wire::WireObject::TagState::Missing) {
    // The lookup matches the key as written; a tag written with escapes is
    // found by the tree reader.
    return simIntentFromJson(obj.tree(), senderActorId);
  }
  const auto kind =
      tag.state == wire::WireObject::TagState::Text ? intentKindForTag(tag.text) : std::optional<IntentKind>();
  if (!kind) {
    obj.check();  // decodes to nothing, still checked
    return std::nullopt;
  }
  return wire::wireTables().intents[static_cast<std::size_t>(*kind)].fromWire(obj, senderActorId);
}

namespace {

// One event object, as simEventsFromWire reads it from the tree.
void readEventObject(wire::WireObject& obj, std::vector<SimEvent>& out) {
  const auto tag = obj.peekTag("type");
  if (tag.state == wire::WireObject::TagState::Other) {
    throw wire::WireDecodeError("wire: \"type\" expects a string, got " + std::string(wire::wireKindName(tag.kind)));
  }
  if (tag.state == wire::WireObject::TagState::Missing) {
    // The lookup matches the key as written; a tag written with escapes is
    // found by the tree reader.
    if (auto ev = simEventFromJson(obj.tree())) out.push_back(std::move(*ev));
    return;
  }
  const auto kind =
      tag.state == wire::WireObject::TagState::Text ? eventKindForTag(tag.text) : std::optional<EventKind>();
  if (!kind) {
    obj.check();  // decodes to nothing, still checked
    return;
  }
  if (auto ev = wire::wireTables().events[static_cast<std::size_t>(*kind)].fromWire(obj)) {
    out.push_back(std::move(*ev));
  }
}

// The events of a list value, as simEventsFromWire reads them from the tree.
void readEventsFrom(wire::WireValue list, std::vector<SimEvent>& out) {
  list.forEachElement([&](wire::WireValue e) {
    if (e.kind() != wire::WireKind::Object) {
      e.check();
      return;
    }
    e.withObject([&](wire::WireObject& obj) { readEventObject(obj, out); });
  });
}

// One element of a list of events: read in the writer's order, or else cut
// out and read by the general reader at its place in the list (which refuses
// it where the whole text's reading would). False when it is no object.
bool readOrderedEventElement(wire::OrderedText& t, std::vector<SimEvent>& out) {
  // Each element starts at the list's own depth, as the whole text's reading
  // counts it.
  const int depth = t.depth();
  const char* start = t.at();
  const std::size_t before = out.size();
  if (readSimEventInWriterOrder(t, out)) return true;
  out.erase(out.begin() + static_cast<std::ptrdiff_t>(before), out.end());
  const char* end = wire::endOfOrderedObject(start, t.end());
  if (end == nullptr) return false;
  wire::readWireTextAt(std::string_view(start, static_cast<std::size_t>(end - start)), depth, [&](wire::WireValue e) {
    e.withObject([&](wire::WireObject& obj) { readEventObject(obj, out); });
  });
  t.moveTo(end);
  t.setDepth(depth);
  return true;
}

// A list of events as the writer writes it, each event read as above. False
// when the list itself is not in the writer's form: out is then to be read
// again by the general reader from the start.
bool readOrderedEvents(wire::OrderedText& t, std::vector<SimEvent>& out) {
  return wire::readOrderedList<wire::OrderedNulls::Read>(t, out, readOrderedEventElement);
}

// An envelope integer as the tree reader takes it; none for null.
std::optional<std::int64_t> envelopeInt(wire::WireValue v, std::string_view key) {
  const wire::WireKind k = v.kind();
  if (k == wire::WireKind::Number) {
    if (const auto i = v.exactInt()) return *i;
  }
  const wire::Json j = v.tree();
  if (j.is_null()) return std::nullopt;
  return wire::readInt(j, key);
}

}  // namespace

std::vector<SimEvent> simEventsFromWireText(std::string_view text) {
  std::vector<SimEvent> out;
  if (text.size() <= wire::kMaxWireFrameBytes) {
    wire::OrderedText ordered(text);
    if (readOrderedEvents(ordered, out) && ordered.atEnd()) return out;
    out.clear();
  }
  wire::readWireText(text, [&](wire::WireValue root) {
    if (root.kind() != wire::WireKind::Array) {
      root.check();
      return;
    }
    readEventsFrom(root, out);
  });
  return out;
}

std::optional<SimEventsFrame> simEventsFrameFromWireText(std::string_view text) {
  if (text.size() <= wire::kMaxWireFrameBytes) {
    // The server's own frame head, its numbers and its list, in that order.
    wire::OrderedText t(text);
    SimEventsFrame f;
    std::int64_t batchSeq = 0;
    if (t.take(std::string_view(R"({"t":"sim_events","tick":)")) && t.enter() && t.integer(f.tick) &&
        t.take(std::string_view(R"(,"batchSeq":)")) && t.integer(batchSeq) &&
        t.take(std::string_view(R"(,"events":)")) && readOrderedEvents(t, f.events) && t.take('}') && t.atEnd()) {
      f.hasTick = true;
      f.batchSeq = batchSeq;
      return f;
    }
  }
  std::optional<SimEventsFrame> frame;
  wire::readWireText(text, [&](wire::WireValue root) {
    if (root.kind() != wire::WireKind::Object) {
      root.check();
      return;
    }
    root.withObject([&](wire::WireObject& obj) {
      const auto tag = obj.peekTag("t");
      if (tag.state != wire::WireObject::TagState::Text || tag.text != "sim_events") {
        obj.check();
        return;
      }
      SimEventsFrame f;
      obj.forEachField([&](std::string_view key, wire::WireValue v) {
        if (key == "tick") {
          f.hasTick = true;
          f.tick = envelopeInt(v, key).value_or(0);
        } else if (key == "batchSeq") {
          f.batchSeq = envelopeInt(v, key);
        } else if (key == "events") {
          const wire::WireKind k = v.kind();
          if (k == wire::WireKind::Array) {
            readEventsFrom(v, f.events);
          } else {
            const wire::Json j = v.tree();
            if (!j.is_null()) wire::throwTypeError(key, "a list", j);
          }
        } else {
          v.check();
        }
      });
      frame = std::move(f);
    });
  });
  return frame;
}

const std::string& SimIntent::actorId() const {
  return wire::wireTables().intents[static_cast<std::size_t>(_kind)].actorId(_record.get());
}

bool operator==(const SimIntent& a, const SimIntent& b) {
  if (a._kind != b._kind) return false;
  if (a._record == b._record) return true;
  return wire::wireTables().intents[static_cast<std::size_t>(a._kind)].equals(a._record.get(), b._record.get());
}

bool operator==(const SimEvent& a, const SimEvent& b) {
  if (a._kind != b._kind) return false;
  if (a._record == b._record) return true;
  return wire::wireTables().events[static_cast<std::size_t>(a._kind)].equals(a._record.get(), b._record.get());
}

std::optional<std::string> simEventTextAt(const SimEvent& event, std::string_view key) {
  return wire::wireTables().events[static_cast<std::size_t>(event.kind())].textAt(event.record(), key);
}
std::optional<std::int64_t> simEventIntAt(const SimEvent& event, std::string_view key) {
  return wire::wireTables().events[static_cast<std::size_t>(event.kind())].intAt(event.record(), key);
}

SimIntent sampleIntent(IntentKind kind, int seed) {
  return wire::wireTables().intents[static_cast<std::size_t>(kind)].sample(seed);
}
SimEvent sampleEvent(EventKind kind, int seed) {
  return wire::wireTables().events[static_cast<std::size_t>(kind)].sample(seed);
}
std::vector<std::string_view> intentWireKeys(IntentKind kind) {
  return wire::wireTables().intents[static_cast<std::size_t>(kind)].keys();
}
std::vector<std::string_view> eventWireKeys(EventKind kind) {
  return wire::wireTables().events[static_cast<std::size_t>(kind)].keys();
}

}  // namespace quill::sim
