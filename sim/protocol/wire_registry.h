#pragma once
// The per-kind operations behind SimIntent and SimEvent. Each family's
// source registers its records here; the codec dispatches through the tables.
// Only family sources and the codec include this header.
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "sim/protocol/sim_message.h"
#include "sim/protocol/wire_direct.h"
#include "sim/protocol/wire_ordered.h"
#include "sim/protocol/wire_schema.h"

namespace quill::sim::wire {

struct IntentOps {
  void (*writeFields)(const void* record, Json& obj) = nullptr;
  void (*writeText)(const void* record, WireWriter& w) = nullptr;
  std::optional<SimIntent> (*fromJson)(const Json& obj, const std::string& sender) = nullptr;
  // The same decode from the text's own object; its tag was read before.
  std::optional<SimIntent> (*fromWire)(WireObject& obj, const std::string& sender) = nullptr;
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
  std::optional<std::string> (*textAt)(const void* record, std::string_view key) = nullptr;
  std::optional<std::int64_t> (*intAt)(const void* record, std::string_view key) = nullptr;
  // The same decode from a text in the writer's form, its tag read before;
  // false when the text is not in that form (nothing is then pushed). None
  // for kinds whose fields this reader does not take.
  bool (*fromOrderedText)(OrderedText& text, std::vector<SimEvent>& out) = nullptr;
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
  detail::writeFieldsOf(record, obj);
  if (s.afterWrite) s.afterWrite(record, obj);
}
#pragma GCC diagnostic pop

namespace detail {

// What the written object holds under a key, read from the record: a field
// of the key written by a plain codec answers for itself; any other writer
// (hooks, whole-object writers, codecs of other kinds) is asked through the
// tree it writes.
template <class V, class T>
std::optional<V> valueAt(const T& record, std::string_view key) {
  enum class Seen { none, plain, other };
  Seen seen = Seen::none;
  std::optional<V> out;
  const auto look = [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
    const auto& f = std::get<I>(wireSchema<T>.fields);
    using F = std::remove_cvref_t<decltype(f)>;
    if (seen != Seen::none || f.key != key) return;
    using M = std::remove_cvref_t<decltype(record.*(f.member))>;
    if constexpr (std::is_same_v<V, std::string> &&
                  std::is_same_v<std::remove_cvref_t<decltype(f.codec)>, StringCodec> &&
                  (std::is_same_v<M, std::string> || std::is_same_v<M, std::optional<std::string>>)&&!kWritesWhole<F>) {
      seen = Seen::plain;
      if (!shouldWriteAs<kFieldWhen<T, I>>(f, record)) return;
      const M& v = record.*(f.member);
      if constexpr (std::is_same_v<M, std::string>) {
        out = v;
      } else if (v) {
        out = *v;
      }
    } else if constexpr (std::is_same_v<V, std::int64_t> &&
                         std::is_same_v<std::remove_cvref_t<decltype(f.codec)>, IntCodec> &&
                         (std::is_same_v<M, std::int64_t> ||
                          std::is_same_v<M, std::optional<std::int64_t>>)&&!kWritesWhole<F>) {
      seen = Seen::plain;
      if (!shouldWriteAs<kFieldWhen<T, I>>(f, record)) return;
      const M& v = record.*(f.member);
      if constexpr (std::is_same_v<M, std::int64_t>) {
        out = v;
      } else if (v) {
        out = *v;
      }
    } else {
      seen = Seen::other;
    }
  };
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (look(std::integral_constant<std::size_t, I>()), ...);
  }(std::make_index_sequence<std::tuple_size_v<std::remove_cvref_t<decltype(wireSchema<T>.fields)>>>());
  if (seen == Seen::plain) return out;
  constexpr bool keysOfTheirOwn =
      std::apply([](const auto&... f) { return (kWritesWhole<std::remove_cvref_t<decltype(f)>> || ... || false); },
                 wireSchema<T>.fields);
  if (seen == Seen::none && writesTextDirectly<T>() && !keysOfTheirOwn) return std::nullopt;
  const Json obj = encodeRecord(record);
  const auto it = obj.find(key);
  if (it == obj.end()) return std::nullopt;
  if constexpr (std::is_same_v<V, std::string>) {
    if (it->is_string()) return it->template get<std::string>();
  } else {
    if (it->is_number_integer()) return it->template get<std::int64_t>();
  }
  return std::nullopt;
}

}  // namespace detail

// An event whose table has a rule over the whole object, which the ordered
// reader of tables cannot follow, may still read its own writer's form: a
// specialization's read(text, record, decoded) takes the text from just past
// the tag through the closing brace as readFields does (decoded false when
// the message decodes to nothing), and says false for any other form.
template <class T>
struct OrderedEventReader {};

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
      [](WireObject& obj, const std::string& sender) -> std::optional<SimIntent> {
        T r{};
        if (!decodeFieldsFrom(obj, r)) return std::nullopt;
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
        // The record is read where the event keeps it, so it is not moved.
        auto r = std::make_shared<T>();
        if (!decodeFieldsFrom(obj, *r)) return std::nullopt;
        return SimEvent(std::shared_ptr<const T>(std::move(r)));
      },
      [](const void* a, const void* b) { return *static_cast<const T*>(a) == *static_cast<const T*>(b); },
      [](int seed) { return SimEvent(sampleRecord<T>(seed)); },
      [] { return schemaKeys<T>(); },
      [](const void* r, std::string_view key) { return detail::valueAt<std::string>(*static_cast<const T*>(r), key); },
      [](const void* r, std::string_view key) { return detail::valueAt<std::int64_t>(*static_cast<const T*>(r), key); },
  };
  constexpr bool kOwnReader = requires(OrderedText& text, T& r, bool& decoded) {
    { OrderedEventReader<T>::read(text, r, decoded) } -> std::same_as<bool>;
  };
  if constexpr (kOwnReader || ordered::eventReadsInOrder<T>()) {
    t.events[static_cast<std::size_t>(EventTraits<T>::kind)].fromOrderedText = [](OrderedText& text,
                                                                                 std::vector<SimEvent>& out) {
      auto r = std::make_shared<T>();
      bool decoded = false;
      bool read = false;
      if constexpr (kOwnReader) {
        read = OrderedEventReader<T>::read(text, *r, decoded);
      } else {
        read = ordered::readFields(text, *r, false, decoded);
      }
      if (!read) return false;
      if (decoded) out.emplace_back(std::shared_ptr<const T>(std::move(r)));
      return true;
    };
  }
}

}  // namespace quill::sim::wire

// Defines register<Name>Wire for a family from its two X lists.
#define QUILL_WIRE_REGISTER_INTENT_(T, tag) registerIntent<::quill::sim::T>(tables);
#define QUILL_WIRE_REGISTER_EVENT_(T, tag) registerEvent<::quill::sim::T>(tables);
#define QUILL_WIRE_FAMILY(Name, INTENTS, EVENTS)                   \
  void register##Name##Wire([[maybe_unused]] WireTables& tables) { \
    INTENTS(QUILL_WIRE_REGISTER_INTENT_)                           \
    EVENTS(QUILL_WIRE_REGISTER_EVENT_)                             \
  }
