#pragma once
// Declarative message schemas. A message's schema is the table of its keys in
// wire order: key, member, reader/writer, and when the key is written. One
// generic encoder and one generic decoder walk every schema, so the reading
// rules (number coercions, null as missing, wrong kinds as type errors) live
// in one place and a message is a struct plus its table.
//
// Convention: a record's member initialisers are its wire read defaults. The
// decoder starts from a value-initialised record and overwrites only the keys
// that are present and not null.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "sim/core/ordered_map.h"
#include "sim/core/timestamp.h"
#include "sim/core/timestamp_text.h"
#include "sim/protocol/wire_json.h"
#include "sim/protocol/wire_list_codecs.h"
#include "sim/protocol/wire_read.h"
#include "sim/protocol/wire_write.h"

// Schemas are constexpr, so the compiler sees that a hook pointer is never
// null and warns about checking it; the check is what makes a hook optional.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Waddress"

namespace quill::sim::wire {

enum class When : std::uint8_t {
  Always,      // written even when null or empty
  NotNull,     // optional holds a value
  NotEmpty,    // string, list or map not empty (an optional string: present and not empty)
  True,        // bool is true
  False,       // bool is false
  Positive,    // number greater than 0
  NonZero,     // number not 0
  NotDefault,  // differs from the reader's default
  Never,       // never written; derived on reading (samples still set it)
  Custom,      // the field's own predicate over the whole record
};

// ---------------------------------------------------------------------------
// Enumerations travel by the names of their values. An enum opts in by
// specialising wireNames with its names in declaration order.
template <class E>
inline constexpr std::array<std::string_view, 0> wireNames{};

template <class E>
concept WireEnum = std::is_enum_v<E> &&(wireNames<E>.size() > 0);

template <WireEnum E>
[[nodiscard]] constexpr std::string_view enumName(E e) {
  const auto i = static_cast<std::size_t>(e);
  return i < wireNames<E>.size() ? wireNames<E>[i] : wireNames<E>[0];
}

// The first value whose name equals the text, else the fallback.
template <WireEnum E>
[[nodiscard]] constexpr E enumFromName(std::string_view name, E fallback) {
  for (std::size_t i = 0; i < wireNames<E>.size(); ++i) {
    if (wireNames<E>[i] == name) return static_cast<E>(i);
  }
  return fallback;
}

// ---------------------------------------------------------------------------
// Schemas.
struct NoSchema {};
template <class T>
inline constexpr NoSchema wireSchema{};

template <class T>
concept HasWireSchema = !std::is_same_v<std::remove_cvref_t<decltype(wireSchema<T>)>, NoSchema>;

// Records that bring their own JSON form (content records owned by other
// areas): static toJson, and fromJson that either always gives a record or
// gives absent for input it does not accept.
template <class R>
concept SelfCodedRecord = requires(const R& r, const Json& j) {
  { R::toJson(r) } -> std::convertible_to<Json>;
  { R::fromJson(j) } -> std::same_as<R>;
};
template <class R>
concept SelfCodedOptionalRecord = requires(const R& r, const Json& j) {
  { R::toJson(r) } -> std::convertible_to<Json>;
  { R::fromJson(j) } -> std::same_as<std::optional<R>>;
};

template <class T, class M, class C>
struct Field {
  std::string_view key;
  M T::*member;
  C codec;
  When when = When::Always;
  bool (*writeIf)(const T&) = nullptr;
};

// Which of a schema's keys a message holds with a value (present and not
// null), for the hooks that follow the table; both readers answer it, the one
// of the text only for keys of the record's own schema.
class PresentKeys {
 public:
  explicit PresentKeys(const Json& obj) : _obj(&obj) {}
  PresentKeys(const std::string_view* keys, const bool* present, std::size_t count)
      : _keys(keys), _present(present), _count(count) {}
  [[nodiscard]] bool has(std::string_view key) const {
    if (_obj != nullptr) return presentValue(*_obj, key) != nullptr;
    for (std::size_t i = 0; i < _count; ++i) {
      if (_keys[i] == key) return _present[i];
    }
    return false;
  }

 private:
  const Json* _obj = nullptr;
  const std::string_view* _keys = nullptr;
  const bool* _present = nullptr;
  std::size_t _count = 0;
};

template <class T, class... Fs>
struct Schema {
  std::tuple<Fs...> fields;
  // Runs after the keys are read; false makes the whole message decode to
  // nothing. It sees the whole object, so the text reader builds its tree.
  bool (*afterRead)(const Json& obj, T& record) = nullptr;
  // Runs after the keys are read, before afterRead, knowing only which keys
  // held a value; the text reader answers that without a tree.
  bool (*afterReadKeys)(const PresentKeys& keys, T& record) = nullptr;
  // Runs after the keys are written, for keys that follow no table rule.
  void (*afterWrite)(const T& record, Json& obj) = nullptr;

  [[nodiscard]] constexpr Schema withAfterRead(bool (*fn)(const Json&, T&)) const {
    Schema s = *this;
    s.afterRead = fn;
    return s;
  }
  [[nodiscard]] constexpr Schema withAfterReadKeys(bool (*fn)(const PresentKeys&, T&)) const {
    Schema s = *this;
    s.afterReadKeys = fn;
    return s;
  }
};

template <class T, class... Fs>
[[nodiscard]] constexpr Schema<T, Fs...> schema(Fs... fs) {
  return Schema<T, Fs...>{std::tuple<Fs...>{fs...}};
}

template <class T>
[[nodiscard]] Json encodeRecord(const T& record);
template <class T>
bool decodeRecordInto(const Json& obj, T& record);
template <class T>
[[nodiscard]] T sampleRecord(int seed);
template <class T>
void encodeRecordText(const T& record, WireWriter& w);

// ---------------------------------------------------------------------------
// Codecs. Each has read (value present and not null), write and sample (a
// value different from the default, for round-trip tests and benchmarks). A
// codec with readWhole reads from the whole message instead.

struct StringCodec {
  void read(const Json& v, std::string& out, std::string_view key) const { out = readString(v, key); }
  void read(const Json& v, std::optional<std::string>& out, std::string_view key) const { out = readString(v, key); }
  [[nodiscard]] Json write(const std::string& s) const { return writeString(s); }
  [[nodiscard]] Json write(const std::optional<std::string>& s) const { return s ? writeString(*s) : Json(); }
  void writeText(const std::string& s, WireWriter& w) const { w.string(s); }
  void writeText(const std::optional<std::string>& s, WireWriter& w) const { s ? w.string(*s) : w.null(); }
  [[nodiscard]] std::string sample(const std::string& def, int seed) const {
    std::string s = "s";  // appended for the same g++ 12 warning as below
    s += std::to_string(seed);
    return s == def ? s + "x" : s;
  }
  [[nodiscard]] std::optional<std::string> sample(const std::optional<std::string>&, int seed) const {
    // Appended, not prefixed: g++ 12 at -O3 warns falsely (stringop-overflow)
    // about a literal + std::string temporary inlined into some schemas.
    std::string s = "o";
    s += std::to_string(seed);
    return s;
  }
};

struct IntCodec {
  void read(const Json& v, std::int64_t& out, std::string_view key) const { out = readInt(v, key); }
  void read(const Json& v, std::optional<std::int64_t>& out, std::string_view key) const { out = readInt(v, key); }
  [[nodiscard]] Json write(std::int64_t v) const { return Json(v); }
  [[nodiscard]] Json write(const std::optional<std::int64_t>& v) const { return v ? Json(*v) : Json(); }
  void writeText(std::int64_t v, WireWriter& w) const { w.integer(v); }
  void writeText(const std::optional<std::int64_t>& v, WireWriter& w) const { v ? w.integer(*v) : w.null(); }
  [[nodiscard]] std::int64_t sample(std::int64_t def, int seed) const { return def + seed + 1; }
  [[nodiscard]] std::optional<std::int64_t> sample(const std::optional<std::int64_t>&, int seed) const {
    return seed + 2;
  }
};

// A count a player asks for (how many to sell, buy or take): a fraction is a
// mistyped field, refused, where cutting it toward zero would quietly act on
// another amount than the one asked. A whole number written as 2.0 reads as 2.
struct WholeNumberCodec : IntCodec {
  void read(const Json& v, std::int64_t& out, std::string_view key) const { out = whole(v, key); }
  void read(const Json& v, std::optional<std::int64_t>& out, std::string_view key) const { out = whole(v, key); }
  static std::int64_t whole(const Json& v, std::string_view key) {
    if (v.is_number_float() && std::trunc(v.get<double>()) != v.get<double>()) {
      throwTypeError(key, "a whole number", v);
    }
    return readInt(v, key);
  }
};
inline constexpr WholeNumberCodec kWholeNumber{};

struct DoubleCodec {
  void read(const Json& v, double& out, std::string_view key) const { out = readDouble(v, key); }
  void read(const Json& v, std::optional<double>& out, std::string_view key) const { out = readDouble(v, key); }
  [[nodiscard]] Json write(double v) const { return Json(v); }
  [[nodiscard]] Json write(const std::optional<double>& v) const { return v ? Json(*v) : Json(); }
  void writeText(double v, WireWriter& w) const { w.number(v); }
  void writeText(const std::optional<double>& v, WireWriter& w) const { v ? w.number(*v) : w.null(); }
  [[nodiscard]] double sample(double def, int seed) const { return def + seed + 1.5; }
  [[nodiscard]] std::optional<double> sample(const std::optional<double>&, int seed) const { return seed + 0.25; }
};

// A double that is most often whole (a walking speed of 32 pixels a second)
// is written without its ".0" when it is: every reader of a double takes an
// integer as well, and a move is the most frequent thing the server sends.
struct WholeDoubleCodec : DoubleCodec {
  [[nodiscard]] static bool whole(double v) { return v == std::trunc(v) && std::abs(v) < 9.0e15; }
  [[nodiscard]] Json write(double v) const {
    return whole(v) ? Json(static_cast<std::int64_t>(v)) : DoubleCodec::write(v);
  }
  void writeText(double v, WireWriter& w) const {
    if (whole(v)) {
      w.integer(static_cast<std::int64_t>(v));
    } else {
      w.number(v);
    }
  }
};

// Only a JSON boolean decides; anything else keeps the default, so the same
// reader serves "true only for true" and "false only for false".
struct BoolCodec {
  void read(const Json& v, bool& out, std::string_view) const {
    if (v.is_boolean()) out = v.get<bool>();
  }
  [[nodiscard]] Json write(bool v) const { return Json(v); }
  void writeText(bool v, WireWriter& w) const { w.boolean(v); }
  [[nodiscard]] bool sample(bool def, int) const { return !def; }
};

// true, false, or absent for missing or null; any other kind is a type error.
struct OptionalBoolCodec {
  void read(const Json& v, std::optional<bool>& out, std::string_view key) const {
    if (!v.is_boolean()) throwTypeError(key, "a boolean", v);
    out = v.get<bool>();
  }
  [[nodiscard]] Json write(const std::optional<bool>& v) const { return v ? Json(*v) : Json(); }
  void writeText(const std::optional<bool>& v, WireWriter& w) const { v ? w.boolean(*v) : w.null(); }
  [[nodiscard]] std::optional<bool> sample(const std::optional<bool>&, int seed) const { return seed % 2 == 0; }
};

// A string holding an ISO-8601 time; a wrong kind or unparseable text is absent.
struct TimestampCodec {
  void read(const Json& v, std::optional<Timestamp>& out, std::string_view) const {
    out = v.is_string() ? parseIsoTimestamp(v.get_ref<const std::string&>()) : std::nullopt;
  }
  [[nodiscard]] Json write(const std::optional<Timestamp>& v) const {
    return v ? Json(formatIsoTimestamp(*v)) : Json();
  }
  void writeText(const std::optional<Timestamp>& v, WireWriter& w) const {
    if (!v) {
      w.null();
      return;
    }
    char text[kIsoTimestampMaxBytes];
    w.string(std::string_view(text, static_cast<std::size_t>(writeIsoTimestamp(*v, text) - text)));
  }
  [[nodiscard]] std::optional<Timestamp> sample(const std::optional<Timestamp>&, int seed) const {
    return timestampFromMillis(1'767'323'045'000LL + seed * 1000LL);
  }
};

template <WireEnum E>
struct EnumCodec {
  bool strict = false;  // a value that is not a string is a type error
  void read(const Json& v, E& out, std::string_view key) const {
    // A wrong kind keeps the record's default, which is not always the
    // enumeration's first value.
    if (!v.is_string()) {
      if (strict) throwTypeError(key, "a string", v);
      return;
    }
    out = enumFromName(v.get_ref<const std::string&>(), out);
  }
  void read(const Json& v, std::optional<E>& out, std::string_view key) const {
    if (!v.is_string()) {
      if (strict) throwTypeError(key, "a string", v);
      return;
    }
    E fallback = out.value_or(E{});
    out = enumFromName(v.get_ref<const std::string&>(), fallback);
  }
  [[nodiscard]] Json write(E e) const { return Json(std::string(enumName(e))); }
  [[nodiscard]] Json write(const std::optional<E>& e) const { return e ? write(*e) : Json(); }
  void writeText(E e, WireWriter& w) const { w.string(enumName(e)); }
  void writeText(const std::optional<E>& e, WireWriter& w) const { e ? w.string(enumName(*e)) : w.null(); }
  [[nodiscard]] E sample(E def, int seed) const {
    const std::size_t n = wireNames<E>.size();
    auto e = static_cast<E>(static_cast<std::size_t>(seed) % n);
    if (e == def && n > 1) e = static_cast<E>((static_cast<std::size_t>(e) + 1) % n);
    return e;
  }
  [[nodiscard]] std::optional<E> sample(const std::optional<E>&, int seed) const { return sample(E{}, seed); }
};

// A nested record: read by its own reader when the value is an object; any
// other kind reads the default record (or absent for an optional record).
template <class R>
struct RecordCodec {
  void read(const Json& v, R& out, std::string_view key) const;
  void read(const Json& v, std::optional<R>& out, std::string_view key) const;
  [[nodiscard]] Json write(const R& r) const;
  [[nodiscard]] Json write(const std::optional<R>& r) const { return r ? write(*r) : Json(); }
  void writeText(const R& r, WireWriter& w) const;
  void writeText(const std::optional<R>& r, WireWriter& w) const { r ? writeText(*r, w) : w.null(); }
  [[nodiscard]] R sample(const R&, int seed) const;
  [[nodiscard]] std::optional<R> sample(const std::optional<R>&, int seed) const { return sample(R{}, seed); }
};

// A list of records: object elements are read, other elements skipped.
template <class R>
struct RecordListCodec {
  NonArray nonArray = NonArray::TypeError;
  void read(const Json& v, std::vector<R>& out, std::string_view key) const {
    out.clear();
    if (!v.is_array()) {
      if (nonArray == NonArray::TypeError) throwTypeError(key, "an array", v);
      return;
    }
    checkListLength(v, key);
    out.reserve(v.size());
    RecordCodec<R> one;
    for (const auto& e : v) {
      if (!e.is_object()) continue;
      R r{};
      one.read(e, r, key);
      out.push_back(std::move(r));
    }
  }
  [[nodiscard]] Json write(const std::vector<R>& list) const {
    Json a = Json::array();
    RecordCodec<R> one;
    for (const auto& r : list) a.push_back(one.write(r));
    return a;
  }
  void writeText(const std::vector<R>& list, WireWriter& w) const {
    RecordCodec<R> one;
    w.beginArray();
    for (const auto& r : list) {
      w.element();
      one.writeText(r, w);
    }
    w.endArray();
  }
  [[nodiscard]] std::vector<R> sample(const std::vector<R>&, int seed) const {
    RecordCodec<R> one;
    return {one.sample(R{}, seed), one.sample(R{}, seed + 1)};
  }
};

// Whether a text is valid UTF-8, so that the tree writer keeps it as it is
// (most texts are ASCII, looked at eight bytes at a time). In wire_write.cpp.
[[nodiscard]] bool isValidWireText(std::string_view s) noexcept;

// A map keyed by text, written as the tree writer writes it: each key in the
// map's order, its value by valueText. Distinct keys stay distinct on the
// wire unless two of them are broken UTF-8 that mends to one text; then
// nothing is written and false tells the caller to write the map's tree,
// which keeps the first place and the last value.
template <class Map, class F>
bool writeTextKeyedMap(const Map& m, WireWriter& w, F valueText) {
  for (const auto& entry : m) {
    if (!isValidWireText(entry.first)) return false;
  }
  w.beginObject();
  for (const auto& [k, v] : m) {
    w.key(k);
    valueText(v);
  }
  w.endObject();
  return true;
}

// map (string -> int): a non-object reads empty; values that are not numbers
// are skipped, or read as 0.
struct StringIntMapCodec {
  bool nonNumbersAsZero = false;
  void read(const Json& v, OrderedMap<std::string, std::int64_t>& out, std::string_view key) const {
    out.clear();
    if (!v.is_object()) return;
    checkListLength(v, key);
    for (const auto& [k, value] : v.items()) {
      if (value.is_number()) {
        out.insert_or_assign(k, numberToInt(value));
      } else if (nonNumbersAsZero) {
        out.insert_or_assign(k, 0);
      }
    }
  }
  [[nodiscard]] Json write(const OrderedMap<std::string, std::int64_t>& m) const {
    Json o = Json::object();
    for (const auto& [k, value] : m) o[writeString(k).get<std::string>()] = value;
    return o;
  }
  void writeText(const OrderedMap<std::string, std::int64_t>& m, WireWriter& w) const {
    if (!writeTextKeyedMap(m, w, [&](std::int64_t v) { w.integer(v); })) w.json(write(m));
  }
  [[nodiscard]] OrderedMap<std::string, std::int64_t> sample(const OrderedMap<std::string, std::int64_t>&,
                                                             int seed) const {
    return {{"k" + std::to_string(seed), seed + 1}, {"m" + std::to_string(seed), 2}};
  }
};

// Parses decimal text as an integer key; white space, signs other than a
// leading minus, and trailing text do not parse.
[[nodiscard]] std::optional<std::int64_t> parseIntegerKey(std::string_view text);

// map with integer keys written as decimal text; keys that do not parse are
// skipped; values through the value codec.
template <class V, class VC>
struct IntKeyMapCodec {
  VC valueCodec{};
  bool skipNonObjectValues = false;
  void read(const Json& v, OrderedMap<std::int64_t, V>& out, std::string_view key) const {
    out.clear();
    if (!v.is_object()) return;
    checkListLength(v, key);
    for (const auto& [k, value] : v.items()) {
      const auto id = parseIntegerKey(k);
      if (!id || value.is_null()) continue;
      if (skipNonObjectValues && !value.is_object()) continue;
      V item{};
      valueCodec.read(value, item, key);
      out.insert_or_assign(*id, std::move(item));
    }
  }
  [[nodiscard]] Json write(const OrderedMap<std::int64_t, V>& m) const {
    Json o = Json::object();
    for (const auto& [k, value] : m) o[std::to_string(k)] = valueCodec.write(value);
    return o;
  }
  // The map's keys are distinct numbers, so their texts are distinct keys.
  void writeText(const OrderedMap<std::int64_t, V>& m, WireWriter& w) const;
  [[nodiscard]] OrderedMap<std::int64_t, V> sample(const OrderedMap<std::int64_t, V>&, int seed) const {
    OrderedMap<std::int64_t, V> m;
    m.insert_or_assign(seed + 2, valueCodec.sample(V{}, seed));
    m.insert_or_assign(1, valueCodec.sample(V{}, seed + 1));
    return m;
  }
};

// ---------------------------------------------------------------------------
// The default codec of each member type.
template <class M, class = void>
struct DefaultCodecFor;
template <>
struct DefaultCodecFor<std::string> {
  using type = StringCodec;
};
template <>
struct DefaultCodecFor<std::optional<std::string>> {
  using type = StringCodec;
};
template <>
struct DefaultCodecFor<std::int64_t> {
  using type = IntCodec;
};
template <>
struct DefaultCodecFor<std::optional<std::int64_t>> {
  using type = IntCodec;
};
template <>
struct DefaultCodecFor<double> {
  using type = DoubleCodec;
};
template <>
struct DefaultCodecFor<std::optional<double>> {
  using type = DoubleCodec;
};
template <>
struct DefaultCodecFor<bool> {
  using type = BoolCodec;
};
template <>
struct DefaultCodecFor<std::optional<bool>> {
  using type = OptionalBoolCodec;
};
template <>
struct DefaultCodecFor<std::optional<Timestamp>> {
  using type = TimestampCodec;
};
template <>
struct DefaultCodecFor<OrderedMap<std::string, std::int64_t>> {
  using type = StringIntMapCodec;
};
template <WireEnum E>
struct DefaultCodecFor<E> {
  using type = EnumCodec<E>;
};
template <WireEnum E>
struct DefaultCodecFor<std::optional<E>> {
  using type = EnumCodec<E>;
};
template <class R>
struct DefaultCodecFor<R, std::enable_if_t<HasWireSchema<R> || SelfCodedRecord<R>>> {
  using type = RecordCodec<R>;
};
template <class R>
struct DefaultCodecFor<std::optional<R>,
                       std::enable_if_t<HasWireSchema<R> || SelfCodedRecord<R> || SelfCodedOptionalRecord<R>>> {
  using type = RecordCodec<R>;
};

template <class M>
using DefaultCodec = typename DefaultCodecFor<M>::type;

// field(key, member [, codec] [, when])
template <class T, class M>
[[nodiscard]] constexpr auto field(std::string_view key, M T::*member, When when = When::Always) {
  return Field<T, M, DefaultCodec<M>>{key, member, DefaultCodec<M>{}, when};
}
template <class T, class M, class C>
requires(!std::is_same_v<C, When>)
    [[nodiscard]] constexpr auto field(std::string_view key, M T::*member, C codec, When when = When::Always) {
  return Field<T, M, C>{key, member, codec, when};
}
// A key whose writing depends on other fields of the record.
template <class T, class M>
[[nodiscard]] constexpr auto fieldIf(std::string_view key, M T::*member, bool (*writeIf)(const T&)) {
  return Field<T, M, DefaultCodec<M>>{key, member, DefaultCodec<M>{}, When::Custom, writeIf};
}
template <class T, class M, class C>
[[nodiscard]] constexpr auto fieldIf(std::string_view key, M T::*member, C codec, bool (*writeIf)(const T&)) {
  return Field<T, M, C>{key, member, codec, When::Custom, writeIf};
}

// ---------------------------------------------------------------------------
// The generic walk.
namespace detail {

template <class M>
struct IsOptional : std::false_type {};
template <class M>
struct IsOptional<std::optional<M>> : std::true_type {};

template <class M>
[[nodiscard]] bool isEmptyValue(const M& v) {
  if constexpr (IsOptional<M>::value) {
    if (!v) return true;
    return isEmptyValue(*v);
  } else if constexpr (requires { v.empty(); }) {
    return v.empty();
  } else {
    return false;
  }
}

template <class M>
[[nodiscard]] bool isPositive(const M& v) {
  if constexpr (IsOptional<M>::value) {
    return v && isPositive(*v);
  } else if constexpr (std::is_arithmetic_v<M>) {
    return v > 0;
  } else {
    return true;
  }
}

template <class M>
[[nodiscard]] bool isNonZero(const M& v) {
  if constexpr (IsOptional<M>::value) {
    return v && isNonZero(*v);
  } else if constexpr (std::is_arithmetic_v<M>) {
    return v != 0;
  } else {
    return true;
  }
}

// Whether a field is written, under its rule W. A field is written from its
// record's schema, so its rule is known when the program is built and only
// that rule's case is compiled for it, not every case for every field of
// every record.
template <When W, class T, class M, class C>
[[nodiscard]] bool shouldWriteAs(const Field<T, M, C>& f, const T& record) {
  const M& v = record.*(f.member);
  if constexpr (W == When::Always) {
    return true;
  } else if constexpr (W == When::NotNull) {
    if constexpr (IsOptional<M>::value) return v.has_value();
    return true;
  } else if constexpr (W == When::NotEmpty) {
    return !isEmptyValue(v);
  } else if constexpr (W == When::True) {
    if constexpr (std::is_same_v<M, bool>) return v;
    return true;
  } else if constexpr (W == When::False) {
    if constexpr (std::is_same_v<M, bool>) return !v;
    return true;
  } else if constexpr (W == When::Positive) {
    return isPositive(v);
  } else if constexpr (W == When::NonZero) {
    return isNonZero(v);
  } else if constexpr (W == When::NotDefault) {
    static const T defaults{};
    return !(v == defaults.*(f.member));
  } else if constexpr (W == When::Never) {
    return false;
  } else {
    static_assert(W == When::Custom);
    return f.writeIf != nullptr && f.writeIf(record);
  }
}

// The rule of the record's I-th field, as a constant.
template <class T, std::size_t I>
inline constexpr When kFieldWhen = std::get<I>(wireSchema<T>.fields).when;

// Schema keys are unique, so writing appends without the lookup that the
// object's operator[] makes for every key.
inline void appendKey(Json& obj, std::string_view key, Json value) {
  auto& entries = static_cast<std::vector<std::pair<const std::string, Json>>&>(obj.get_ref<Json::object_t&>());
  entries.emplace_back(std::string(key), std::move(value));
}

// The record's I-th field into the object.
template <std::size_t I, class T, class M, class C>
void writeField(const Field<T, M, C>& f, const T& record, Json& obj) {
  if (!shouldWriteAs<kFieldWhen<T, I>>(f, record)) return;
  if constexpr (requires { f.codec.writeWhole(record.*(f.member), f.key, obj); }) {
    f.codec.writeWhole(record.*(f.member), f.key, obj);
  } else {
    appendKey(obj, f.key, f.codec.write(record.*(f.member)));
  }
}

// Every field of the record into the object, in schema order.
template <class T>
void writeFieldsOf(const T& record, Json& obj) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (writeField<I>(std::get<I>(wireSchema<T>.fields), record, obj), ...);
  }(std::make_index_sequence<std::tuple_size_v<std::remove_cvref_t<decltype(wireSchema<T>.fields)>>>());
}

template <class C, class M>
void writeValueText(const C& codec, const M& value, WireWriter& w) {
  if constexpr (requires { codec.writeText(value, w); }) {
    codec.writeText(value, w);
  } else {
    w.json(codec.write(value));
  }
}

template <class F>
inline constexpr bool kWritesWhole = false;
template <class T, class M, class C>
inline constexpr bool kWritesWhole<Field<T, M, C>> = requires(const C& c, const M& v, Json& obj) {
  c.writeWhole(v, std::string_view(), obj);
};

// A writer of the whole object may also write its keys straight to text,
// from its member and the record (what it would read back from the object).
template <class F>
inline constexpr bool kWritesTextWhole = false;
template <class T, class M, class C>
inline constexpr bool kWritesTextWhole<Field<T, M, C>> = requires(const C& c, const M& v, const T& r, WireWriter& w) {
  c.writeTextWhole(v, r, std::string_view(), w);
};

// A record is written straight to text unless a key's writer or the record's
// own hook works on the whole JSON object (they may read keys written before).
template <class T>
consteval bool writesTextDirectly() {
  constexpr auto& s = wireSchema<T>;
  if (s.afterWrite != nullptr) return false;
  return std::apply(
      [](const auto&... f) {
        return ((!kWritesWhole<std::remove_cvref_t<decltype(f)>> ||
                 kWritesTextWhole<std::remove_cvref_t<decltype(f)>>)&&...);
      },
      s.fields);
}

// Schema keys are written without the escape check, so each must be plain.
constexpr bool plainKeyText(std::string_view k) {
  for (const char c : k) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x80 || c == '"' || c == '\\') return false;
  }
  return true;
}
template <class T>
consteval bool keysArePlain() {
  return std::apply([](const auto&... f) { return (plainKeyText(f.key) && ...); }, wireSchema<T>.fields);
}

// A schema key as it is written after a value: comma, quotes and colon, made
// once when the program is built, so writing it is one append.
template <class T, std::size_t I>
struct QuotedSchemaKey {
  static constexpr std::string_view kKey = std::get<I>(wireSchema<T>.fields).key;
  static constexpr auto kText = [] {
    std::array<char, kKey.size() + 4> a{};
    a[0] = ',';
    a[1] = '"';
    for (std::size_t i = 0; i < kKey.size(); ++i) a[i + 2] = kKey[i];
    a[kKey.size() + 2] = '"';
    a[kKey.size() + 3] = ':';
    return a;
  }();
};

template <std::size_t I, class T, class M, class C>
void writeFieldText(const Field<T, M, C>& f, const T& record, WireWriter& w) {
  if (!shouldWriteAs<kFieldWhen<T, I>>(f, record)) return;
  if constexpr (kWritesTextWhole<Field<T, M, C>>) {
    f.codec.writeTextWhole(record.*(f.member), record, f.key, w);
  } else {
    constexpr auto& text = QuotedSchemaKey<T, I>::kText;
    w.quotedKey(std::string_view(text.data(), text.size()));
    writeValueText(f.codec, record.*(f.member), w);
  }
}

// Key lookups of one decode. The object type searches its keys linearly, so
// a large object a peer sent gets a sorted index once, and each schema key is
// then found in logarithmic time.
class KeyLookup {
 public:
  explicit KeyLookup(const Json& obj);
  [[nodiscard]] const Json* find(std::string_view key) const;

 private:
  const Json& _obj;
  std::vector<std::pair<std::string_view, const Json*>> _sorted;
};

template <class T, class M, class C>
void readField(const Field<T, M, C>& f, const Json& obj, const KeyLookup& keys, T& record) {
  M& out = record.*(f.member);
  if constexpr (requires { f.codec.readWhole(obj, f.key, out); }) {
    f.codec.readWhole(obj, f.key, out);
  } else {
    if (const Json* v = keys.find(f.key)) f.codec.read(*v, out, f.key);
  }
}

template <class T, class M, class C>
void sampleField(const Field<T, M, C>& f, T& record, int seed) {
  record.*(f.member) = f.codec.sample(record.*(f.member), seed);
}

}  // namespace detail

template <class T>
Json encodeRecord(const T& record) {
  static_assert(HasWireSchema<T>, "no wire schema for this record");
  Json obj = Json::object();
  const auto& s = wireSchema<T>;
  detail::writeFieldsOf(record, obj);
  if (s.afterWrite) s.afterWrite(record, obj);
  return obj;
}

// The record's keys (no braces) after keys already written to the open object.
template <class T>
void encodeFieldsText(const T& record, WireWriter& w) {
  static_assert(HasWireSchema<T>, "no wire schema for this record");
  if constexpr (detail::writesTextDirectly<T>()) {
    static_assert(detail::keysArePlain<T>(), "a schema key needs escaping");
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (detail::writeFieldText<I>(std::get<I>(wireSchema<T>.fields), record, w), ...);
    }(std::make_index_sequence<std::tuple_size_v<std::remove_cvref_t<decltype(wireSchema<T>.fields)>>>());
  } else {
    const Json obj = encodeRecord(record);
    for (const auto& [k, v] : obj.items()) {
      w.key(k);
      w.json(v);
    }
  }
}

template <class T>
void encodeRecordText(const T& record, WireWriter& w) {
  w.beginObject();
  encodeFieldsText(record, w);
  w.endObject();
}

// Reads the keys of the record's schema into record; false when the message's
// own rule says it does not decode.
template <class T>
bool decodeRecordInto(const Json& obj, T& record) {
  static_assert(HasWireSchema<T>, "no wire schema for this record");
  const auto& s = wireSchema<T>;
  const detail::KeyLookup keys(obj);
  std::apply([&](const auto&... f) { (detail::readField(f, obj, keys, record), ...); }, s.fields);
  if (s.afterReadKeys && !s.afterReadKeys(PresentKeys(obj), record)) return false;
  return s.afterRead ? s.afterRead(obj, record) : true;
}

template <class T>
T sampleRecord(int seed) {
  T record{};
  if constexpr (HasWireSchema<T>) {
    int i = seed;
    std::apply([&](const auto&... f) { (detail::sampleField(f, record, i++), ...); }, wireSchema<T>.fields);
  }
  return record;
}

// The keys of a record's schema in wire order, for tests of key order.
template <class T>
std::vector<std::string_view> schemaKeys() {
  std::vector<std::string_view> keys;
  std::apply([&](const auto&... f) { (keys.push_back(f.key), ...); }, wireSchema<T>.fields);
  return keys;
}

template <class R>
void RecordCodec<R>::read(const Json& v, R& out, std::string_view) const {
  if constexpr (SelfCodedRecord<R>) {
    out = R::fromJson(v);
  } else if constexpr (SelfCodedOptionalRecord<R>) {
    out = R::fromJson(v).value_or(R{});
  } else {
    out = R{};
    if (v.is_object()) decodeRecordInto(v, out);
  }
}
template <class R>
void RecordCodec<R>::read(const Json& v, std::optional<R>& out, std::string_view) const {
  if constexpr (SelfCodedOptionalRecord<R>) {
    out = R::fromJson(v);
  } else if constexpr (SelfCodedRecord<R>) {
    if (v.is_object()) {
      out = R::fromJson(v);
    } else {
      out.reset();
    }
  } else {
    if (!v.is_object()) {
      out.reset();
      return;
    }
    R r{};
    if (decodeRecordInto(v, r)) {
      out = std::move(r);
    } else {
      out.reset();
    }
  }
}
template <class R>
Json RecordCodec<R>::write(const R& r) const {
  if constexpr (SelfCodedRecord<R> || SelfCodedOptionalRecord<R>) {
    return R::toJson(r);
  } else {
    return encodeRecord(r);
  }
}
template <class R>
void RecordCodec<R>::writeText(const R& r, WireWriter& w) const {
  if constexpr (requires { R::writeText(r, w); }) {
    R::writeText(r, w);
  } else if constexpr (SelfCodedRecord<R> || SelfCodedOptionalRecord<R>) {
    w.json(R::toJson(r));
  } else {
    encodeRecordText(r, w);
  }
}

template <class V, class VC>
void IntKeyMapCodec<V, VC>::writeText(const OrderedMap<std::int64_t, V>& m, WireWriter& w) const {
  w.beginObject();
  for (const auto& [k, value] : m) {
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), k).ptr;
    w.plainKey(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
    detail::writeValueText(valueCodec, value, w);
  }
  w.endObject();
}

template <class R>
R RecordCodec<R>::sample(const R&, int seed) const {
  if constexpr (requires { R::sample(seed); }) {
    return R::sample(seed);
  } else {
    return sampleRecord<R>(seed);
  }
}

}  // namespace quill::sim::wire

#pragma GCC diagnostic pop
