#pragma once
// The per-kind operations behind SimIntent and SimEvent. Each family's
// source registers its records here; the codec dispatches through the tables.
// Only family sources and the codec include this header.
#include <array>
#include <optional>
#include <string>

#include "sim/protocol/sim_message.h"
#include "sim/protocol/wire_direct.h"
#include "sim/protocol/wire_schema.h"

namespace quill::sim::wire {

struct IntentOps {
  void (*writeFields)(const void* record, Json& obj) = nullptr;
  void (*writeText)(const void* record, WireWriter& w) = nullptr;
  std::optional<SimIntent> (*fromJson)(const Json& obj, const std::string& sender) = nullptr;
  const std::string& (*actorId)(const void* record) = nullptr;
  SimIntent (*withActorId)(const void* record, const std::string& actorId) = nullptr;
  bool (*equals)(const void* a, const void* b) = nullptr;
  SimIntent (*sample)(int seed) = nullptr;
  std::vector<std::string_view> (*keys)() = nullptr;
};

struct EventOps {
  void (*writeFields)(const void* record, Json& obj) = nullptr;
  void (*writeText)(const void* record, WireWriter& w) = nullptr;
  std::optional<SimEvent> (*fromJson)(const Json& obj) = nullptr;
  // The same decode from the text's own object; its tag was read before.
  std::optional<SimEvent> (*fromWire)(WireObject& obj) = nullptr;
  bool (*equals)(const void* a, const void* b) = nullptr;
  SimEvent (*sample)(int seed) = nullptr;
  std::vector<std::string_view> (*keys)() = nullptr;
};

struct WireTables {
  std::array<IntentOps, kIntentKindCount> intents{};
  std::array<EventOps, kEventKindCount> events{};
};

[[nodiscard]] const WireTables& wireTables();

// The hook check is the one of wire_schema.h, with the same false warning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Waddress"
template <class T>
void writeFieldsInto(const T& record, Json& obj) {
  const auto& s = wireSchema<T>;
  std::apply([&](const auto&... f) { (detail::writeField(f, record, obj), ...); }, s.fields);
  if (s.afterWrite) s.afterWrite(record, obj);
}
#pragma GCC diagnostic pop

template <IntentRecord T>
void registerIntent(WireTables& t) {
  t.intents[static_cast<std::size_t>(IntentTraits<T>::kind)] = IntentOps{
      [](const void* r, Json& obj) { writeFieldsInto(*static_cast<const T*>(r), obj); },
      [](const void* r, WireWriter& w) { encodeFieldsText(*static_cast<const T*>(r), w); },
      [](const Json& obj, const std::string& sender) -> std::optional<SimIntent> {
        T r{};
        if (!decodeRecordInto(obj, r)) return std::nullopt;
        r.actorId = sender;
        return SimIntent(std::move(r));
      },
      [](const void* r) -> const std::string& { return static_cast<const T*>(r)->actorId; },
      [](const void* r, const std::string& actorId) {
        T copy = *static_cast<const T*>(r);
        copy.actorId = actorId;
        return SimIntent(std::move(copy));
      },
      [](const void* a, const void* b) { return *static_cast<const T*>(a) == *static_cast<const T*>(b); },
      [](int seed) {
        T r = sampleRecord<T>(seed);
        r.actorId = "sample-actor";
        return SimIntent(std::move(r));
      },
      [] { return schemaKeys<T>(); },
  };
}

template <EventRecord T>
void registerEvent(WireTables& t) {
  t.events[static_cast<std::size_t>(EventTraits<T>::kind)] = EventOps{
      [](const void* r, Json& obj) { writeFieldsInto(*static_cast<const T*>(r), obj); },
      [](const void* r, WireWriter& w) { encodeFieldsText(*static_cast<const T*>(r), w); },
      [](const Json& obj) -> std::optional<SimEvent> {
        T r{};
        if (!decodeRecordInto(obj, r)) return std::nullopt;
        return SimEvent(std::move(r));
      },
      [](WireObject& obj) -> std::optional<SimEvent> {
        T r{};
        if (!decodeFieldsFrom(obj, r)) return std::nullopt;
        return SimEvent(std::move(r));
      },
      [](const void* a, const void* b) { return *static_cast<const T*>(a) == *static_cast<const T*>(b); },
      [](int seed) { return SimEvent(sampleRecord<T>(seed)); },
      [] { return schemaKeys<T>(); },
  };
}

}  // namespace quill::sim::wire

// Defines register<Name>Wire for a family from its two X lists.
#define QUILL_WIRE_REGISTER_INTENT_(T, tag) registerIntent<::quill::sim::T>(tables);
#define QUILL_WIRE_REGISTER_EVENT_(T, tag) registerEvent<::quill::sim::T>(tables);
#define QUILL_WIRE_FAMILY(Name, INTENTS, EVENTS)                              \
  void register##Name##Wire([[maybe_unused]] WireTables& tables) {           \
    INTENTS(QUILL_WIRE_REGISTER_INTENT_)                                      \
    EVENTS(QUILL_WIRE_REGISTER_EVENT_)                                        \
  }
