#pragma once
// Schema decoding straight from the text (wire_value.h): each key of the
// object is matched to its schema field and read by a typed reader; a value
// of a kind that reader does not take is built as a tree and handed to the
// tree reader of the same codec, so the two paths keep one set of rules.
// Records with hooks that look at the whole object are read as trees.
#include <bit>
#include <nlohmann/json.hpp>
#include <utility>

#include "sim/protocol/shared_codecs.h"
#include "sim/protocol/wire_schema.h"
#include "sim/protocol/wire_value.h"

// The hook checks are the ones of wire_schema.h, with the same false warning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Waddress"

namespace quill::sim::wire {

template <class T>
bool decodeFieldsFrom(WireObject& obj, T& record);

namespace direct {

template <class F>
inline constexpr bool kReadsWhole = false;
template <class T, class M, class C>
inline constexpr bool kReadsWhole<Field<T, M, C>> = requires(const C& c, const Json& obj, M& out) {
  c.readWhole(obj, std::string_view(), out);
};

// A reader of the whole object may also take its keys one by one from the
// text: true when the key is one of its own, read into its member.
template <class F>
inline constexpr bool kReadsKeysFromText = false;
template <class T, class M, class C>
inline constexpr bool kReadsKeysFromText<Field<T, M, C>> = requires(const C& c, WireValue v, M& out) {
  { c.readKeyFrom(std::string_view(), v, out) } -> std::same_as<bool>;
};

template <class A, class B>
constexpr bool sameMember(const A& a, const B& b) {
  if constexpr (std::is_same_v<decltype(a.member), decltype(b.member)>) {
    return a.member == b.member;
  } else {
    return false;
  }
}

// The text is read in its own key order, the tree in the schema's; the two
// agree only while no two keys fill the same member.
template <class T>
consteval bool keysFillDistinctMembers() {
  return std::apply(
      [](const auto&... f) {
        return ([](const auto& one) {
          return std::apply([&](const auto&... g) { return (int(sameMember(one, g)) + ...); }, wireSchema<T>.fields) ==
                 1;
        }(f) && ...);
      },
      wireSchema<T>.fields);
}

template <class T>
consteval bool readsDirectly() {
  constexpr auto& s = wireSchema<T>;
  if (s.afterRead != nullptr) return false;
  if (!keysFillDistinctMembers<T>()) return false;
  return std::apply(
      [](const auto&... f) {
        return ((!kReadsWhole<std::remove_cvref_t<decltype(f)>> ||
                 kReadsKeysFromText<std::remove_cvref_t<decltype(f)>>)&&...);
      },
      s.fields);
}

// Each fast reader returns false, without touching the value, when the value
// is of a kind it leaves to the tree reader.
template <class M>
bool fast(const StringCodec&, WireValue v, WireKind k, M& out, std::string_view) {
  if (k != WireKind::String) return false;
  if constexpr (std::is_same_v<M, std::string>) {
    out.assign(v.string());  // into the member's own buffer, no temporary
  } else {
    out = std::string(v.string());
  }
  return true;
}

template <class M>
bool fast(const IntCodec&, WireValue v, WireKind k, M& out, std::string_view) {
  if (k != WireKind::Number) return false;
  const auto i = v.exactInt();
  if (!i) return false;
  out = *i;
  return true;
}

template <class M>
bool fast(const DoubleCodec&, WireValue v, WireKind k, M& out, std::string_view) {
  if (k != WireKind::Number) return false;
  out = v.number();
  return true;
}

template <class M>
bool fast(const WholeDoubleCodec&, WireValue v, WireKind k, M& out, std::string_view) {
  if (k != WireKind::Number) return false;
  out = v.number();
  return true;
}

inline bool fast(const BoolCodec&, WireValue v, WireKind k, bool& out, std::string_view) {
  if (k != WireKind::Boolean) return false;
  out = v.boolean();
  return true;
}

inline bool fast(const OptionalBoolCodec&, WireValue v, WireKind k, std::optional<bool>& out, std::string_view) {
  if (k != WireKind::Boolean) return false;
  out = v.boolean();
  return true;
}

template <WireEnum E>
bool fast(const EnumCodec<E>&, WireValue v, WireKind k, E& out, std::string_view) {
  if (k != WireKind::String) return false;
  out = enumFromName(v.string(), out);
  return true;
}

template <WireEnum E>
bool fast(const EnumCodec<E>&, WireValue v, WireKind k, std::optional<E>& out, std::string_view) {
  if (k != WireKind::String) return false;
  out = enumFromName(v.string(), out.value_or(E{}));
  return true;
}

template <class R>
inline constexpr bool kSchemaRecord = HasWireSchema<R> && !SelfCodedRecord<R> && !SelfCodedOptionalRecord<R>;

// Records of other areas that read themselves from the text.
template <class R>
concept ReadsFromWire = SelfCodedRecord<R> && requires(WireObject& o) {
  { R::fromWire(o) } -> std::same_as<R>;
};

template <class R>
requires kSchemaRecord<R>
bool fast(const RecordCodec<R>&, WireValue v, WireKind k, R& out, std::string_view) {
  if (k != WireKind::Object) return false;
  out = R{};
  v.withObject([&](WireObject& o) { decodeFieldsFrom(o, out); });
  return true;
}

template <ReadsFromWire R>
bool fast(const RecordCodec<R>&, WireValue v, WireKind k, R& out, std::string_view) {
  if (k != WireKind::Object) return false;
  v.withObject([&](WireObject& o) { out = R::fromWire(o); });
  return true;
}

inline bool fast(const EquipmentSnapshotsCodec&, WireValue v, WireKind k, EquipmentSnapshots& out, std::string_view) {
  if (k != WireKind::Object) return false;
  v.withObject([&](WireObject& o) { out = equipmentSnapshotsFromWire(o); });
  return true;
}

// A crafted part reads as its tree reader reads it: anything but an object
// with a name is none.
inline bool fast(const RecordCodec<CraftedItemData>&, WireValue v, WireKind, std::optional<CraftedItemData>& out,
                 std::string_view) {
  out = craftedItemFromWire(v);
  return true;
}

template <class R>
requires kSchemaRecord<R>
bool fast(const RecordCodec<R>&, WireValue v, WireKind k, std::optional<R>& out, std::string_view) {
  if (k != WireKind::Object) return false;
  R r{};
  bool ok = false;
  v.withObject([&](WireObject& o) { ok = decodeFieldsFrom(o, r); });
  if (ok) {
    out = std::move(r);
  } else {
    out.reset();
  }
  return true;
}

template <class R>
requires(kSchemaRecord<R> || ReadsFromWire<R>) bool fast(const RecordListCodec<R>& codec, WireValue v, WireKind k,
                                                         std::vector<R>& out, std::string_view key) {
  if (k != WireKind::Array) return false;
  out.clear();
  const RecordCodec<R> one;
  v.forEachElement([&](WireValue e) {
    const WireKind ek = e.kind();
    if (ek != WireKind::Object) {
      e.check();  // skipped, still checked
      return;
    }
    // Read in its place in the list, not moved there.
    fast(one, e, ek, out.emplace_back(), key);
  });
  (void)codec;
  return true;
}

inline bool fast(const StringListCodec& codec, WireValue v, WireKind k, std::vector<std::string>& out,
                 std::string_view key) {
  if (k != WireKind::Array) return false;
  out.clear();
  v.forEachElement([&](WireValue e) {
    if (e.kind() == WireKind::String) {
      std::string s(e.string());
      if (s.empty() && codec.elems == Elems::SkipNonStringsAndEmpty) return;
      out.push_back(std::move(s));
      return;
    }
    const Json j = e.tree();
    if (codec.elems == Elems::NonStringsToText) {
      out.push_back(jsonScalarText(j));
    } else if (codec.elems == Elems::NonStringsAsEmpty) {
      out.emplace_back();
    } else if (codec.elems == Elems::MustBeString) {
      throwTypeError(key, "strings", j);
    }
  });
  return true;
}

inline bool fast(const IntListCodec& codec, WireValue v, WireKind k, std::vector<std::int64_t>& out,
                 std::string_view key) {
  if (k != WireKind::Array) return false;
  out.clear();
  v.forEachElement([&](WireValue e) {
    const WireKind ek = e.kind();
    if (ek == WireKind::Number) {
      if (const auto i = e.exactInt()) {
        out.push_back(*i);
        return;
      }
    }
    const Json j = e.tree();
    if (j.is_number()) {
      out.push_back(numberToInt(j));
    } else if (codec.elems == Elems::MustBeNumber) {
      throwTypeError(key, "numbers", j);
    } else if (codec.elems == Elems::NonNumbersAsZero) {
      out.push_back(0);
    } else if (codec.elems == Elems::NonNumbersAsMinusOne) {
      out.push_back(-1);
    }
  });
  return true;
}

// A number as numberToInt reads its tree: exact integers straight from the
// text, any other number (a fraction, beyond 64 bits) through its scalar.
inline std::int64_t intFromWire(WireValue v) {
  const auto i = v.exactInt();
  return i ? *i : numberToInt(v.tree());
}

inline bool fast(const TimestampCodec&, WireValue v, WireKind k, std::optional<Timestamp>& out, std::string_view) {
  if (k == WireKind::String) {
    out = parseIsoTimestamp(v.string());
  } else {
    v.check();
    out.reset();
  }
  return true;
}

// Positive ids only, as nullableIntFromJson reads them.
inline bool fast(const NullablePositiveIntCodec&, WireValue v, WireKind k, std::optional<std::int64_t>& out,
                 std::string_view) {
  out.reset();
  if (k != WireKind::Number) {
    v.check();
    return true;
  }
  if (const std::int64_t id = intFromWire(v); id > 0) out = id;
  return true;
}

// A map keyed by text: each field's value read by `value` from the value and
// its kind (a value of another kind than a number is checked first), none
// leaving the key out. A map that is no object reads empty; a repeated key
// is refused by the walk.
template <class V, class F>
void readTextKeyedMapFrom(WireValue v, WireKind k, OrderedMap<std::string, V>& out, F value) {
  out.clear();
  if (k != WireKind::Object) {
    v.check();
    return;
  }
  v.withObject([&](WireObject& o) {
    o.forEachField([&](std::string_view key, WireValue e) {
      const WireKind ek = e.kind();
      if (ek != WireKind::Number) e.check();
      if (std::optional<V> read = value(e, ek)) out.insert_or_assign(std::string(key), *read);
    });
  });
}

inline bool fast(const StringIntMapCodec& codec, WireValue v, WireKind k, OrderedMap<std::string, std::int64_t>& out,
                 std::string_view) {
  readTextKeyedMapFrom(v, k, out, [&](WireValue e, WireKind ek) -> std::optional<std::int64_t> {
    if (ek == WireKind::Number) return intFromWire(e);
    return codec.nonNumbersAsZero ? std::optional<std::int64_t>(0) : std::nullopt;
  });
  return true;
}

// A list that is no array is left to the tree reader when that is a type
// error, so the error's text is the tree reader's own.
inline bool fast(const NullableIntListCodec& codec, WireValue v, WireKind k,
                 std::vector<std::optional<std::int64_t>>& out, std::string_view key) {
  if (k != WireKind::Array) {
    if (codec.nonArray == NonArray::TypeError) return false;
    v.check();
    out.clear();
    return true;
  }
  out.clear();
  v.forEachElement([&](WireValue e) {
    const WireKind ek = e.kind();
    if (ek == WireKind::Number) {
      out.emplace_back(intFromWire(e));
      return;
    }
    if (ek != WireKind::Null && codec.otherElementsAreTypeErrors) throwTypeError(key, "numbers or null", e.tree());
    e.check();
    if (ek == WireKind::Null) out.emplace_back();
  });
  return true;
}

template <class C, class M>
bool fast(const C&, WireValue, WireKind, M&, std::string_view) {
  return false;
}

// The value of a key known to be the field's; present is set when it held a
// value.
// The commonest fields, an integer or a text of its own kind, read without
// asking the value's kind first; false leaves the value to the walk below.
template <class C, class M>
bool readPlainly(const C&, WireValue v, M& out) {
  if constexpr (std::is_same_v<C, IntCodec> &&
                (std::is_same_v<M, std::int64_t> || std::is_same_v<M, std::optional<std::int64_t>>)) {
    const auto i = v.exactInt();
    if (!i) return false;
    out = *i;
    return true;
  } else if constexpr (std::is_same_v<C, StringCodec> && std::is_same_v<M, std::string>) {
    std::string_view s;
    if (!v.stringIf(s)) return false;
    out.assign(s);
    return true;
  } else {
    (void)v;
    (void)out;
    return false;
  }
}

template <class T, class M, class C>
void readFieldValue(const Field<T, M, C>& f, WireValue v, T& record, bool& present) {
  M& out = record.*(f.member);
  if (readPlainly(f.codec, v, out)) {
    present = true;
    return;
  }
  const WireKind k = v.kind();
  if (k == WireKind::Null) {
    v.check();  // null reads as missing
    return;
  }
  present = true;
  if (!fast(f.codec, v, k, out, f.key)) f.codec.read(v.tree(), out, f.key);
}

// True when the key is the field's; present is set when it held a value.
template <class T, class M, class C>
bool readFieldFrom(const Field<T, M, C>& f, std::string_view key, WireValue v, T& record, bool& present) {
  if constexpr (kReadsKeysFromText<Field<T, M, C>>) {
    // A key such a codec takes counts as held, null or not.
    if (!f.codec.readKeyFrom(key, v, record.*(f.member))) return false;
    present = true;
    return true;
  } else {
    if (!sameWireKey(f.key, key)) return false;
    readFieldValue(f, v, record, present);
    return true;
  }
}

template <class T>
constexpr auto schemaKeyArray() {
  return std::apply([](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.key...}; },
                    wireSchema<T>.fields);
}

// Where each key of a schema sits, found by its hash and one comparison
// instead of a comparison with every key before it. A key two fields share
// is the first one's, as the walk in table order finds it. Fields whose codec
// takes keys of its own are left out: they are asked in their turn.
template <class T>
struct SchemaKeyIndex {
  static constexpr auto kKeys = schemaKeyArray<T>();
  static constexpr std::size_t kCount = kKeys.size();
  static constexpr std::size_t kSlots = std::bit_ceil(kCount * 2 + 2);
  static constexpr std::uint8_t kEmpty = 0xFF;
  static_assert(kCount < kEmpty, "a schema of more keys than the index holds");
  static constexpr auto kOwnKeys = std::apply(
      [](const auto&... f) {
        return std::array<bool, sizeof...(f)>{kReadsKeysFromText<std::remove_cvref_t<decltype(f)>>...};
      },
      wireSchema<T>.fields);
  static constexpr bool kAnyOwnKeys = [] {
    for (const bool own : kOwnKeys) {
      if (own) return true;
    }
    return false;
  }();

  std::array<std::uint8_t, kSlots> slots{};

  static constexpr std::size_t slotOf(std::string_view key) {
    return static_cast<std::size_t>(wireKeyHash(key) >> 40) & (kSlots - 1);
  }
  constexpr SchemaKeyIndex() {
    for (auto& s : slots) s = kEmpty;
    for (std::size_t i = 0; i < kCount; ++i) {
      if (kOwnKeys[i]) continue;
      std::size_t at = slotOf(kKeys[i]);
      bool listed = false;
      while (slots[at] != kEmpty) {
        if (kKeys[slots[at]] == kKeys[i]) listed = true;
        at = (at + 1) & (kSlots - 1);
      }
      if (!listed) slots[at] = static_cast<std::uint8_t>(i);
    }
  }
  // The key's field, or kCount for a key no plain field has.
  [[nodiscard]] std::size_t find(std::string_view key) const noexcept {
    for (std::size_t at = slotOf(key); slots[at] != kEmpty; at = (at + 1) & (kSlots - 1)) {
      if (sameWireKey(kKeys[slots[at]], key)) return slots[at];
    }
    return kCount;
  }
};
template <class T>
inline constexpr SchemaKeyIndex<T> kSchemaKeyIndex{};

// The field at a place of the schema, read from its value; for the table of
// readers by place.
template <class T, std::size_t I>
void readFieldAt(WireValue v, T& record, bool* present) {
  const auto& f = std::get<I>(wireSchema<T>.fields);
  readFieldValue(f, v, record, present[I]);
}
template <class T, std::size_t... I>
constexpr auto fieldReaders(std::index_sequence<I...>) {
  using Reader = void (*)(WireValue, T&, bool*);
  return std::array<Reader, sizeof...(I)>{&readFieldAt<T, I>...};
}

}  // namespace direct

// Reads the keys of the record's schema from the object's fields; false when
// the message's own rule says it does not decode. Keys outside the schema
// are checked and passed over.
template <class T>
bool decodeFieldsFrom(WireObject& obj, T& record) {
  static_assert(HasWireSchema<T>, "no wire schema for this record");
  if constexpr (direct::readsDirectly<T>()) {
    static constexpr auto keys = direct::schemaKeyArray<T>();
    std::array<bool, keys.size()> present{};
    using Index = direct::SchemaKeyIndex<T>;
    if constexpr (!Index::kAnyOwnKeys) {
      static constexpr auto readers =
          direct::fieldReaders<T>(std::make_index_sequence<std::tuple_size_v<decltype(wireSchema<T>.fields)>>());
      // The schema's keys are distinct, so a repeat among them is found by
      // the field it fills; the walk checks only the others.
      std::array<bool, keys.size()> taken{};
      // Only a schema that has the peeked key (an event's "type") can take
      // its twin, so only then are the taken keys compared with it.
      const std::string_view peeked = obj.peekedKey();
      const bool takesPeeked = !peeked.empty() && direct::kSchemaKeyIndex<T>.find(peeked) < keys.size();
      obj.forEachKnownField(
          [&](std::string_view key, WireValue v) {
            const std::size_t at = direct::kSchemaKeyIndex<T>.find(key);
            if (at >= keys.size()) {
              v.check();
              return false;
            }
            if (taken[at]) refuseRepeatedKey();
            taken[at] = true;
            readers[at](v, record, present.data());
            return true;
          },
          takesPeeked);
    } else {
      // A codec that takes keys of its own is asked before the plain field of
      // the key when it comes first in the table, as a walk in order asks.
      obj.forEachField([&](std::string_view key, WireValue v) {
        const std::size_t at = direct::kSchemaKeyIndex<T>.find(key);
        std::size_t i = 0;
        const bool known = std::apply(
            [&](const auto&... f) {
              return ([&](const auto& one) {
                const std::size_t me = i++;
                if constexpr (direct::kReadsKeysFromText<std::remove_cvref_t<decltype(one)>>) {
                  return me < at && direct::readFieldFrom(one, key, v, record, present[me]);
                } else {
                  if (me != at) return false;
                  direct::readFieldValue(one, v, record, present[me]);
                  return true;
                }
              }(f) || ...);
            },
            wireSchema<T>.fields);
        if (!known) v.check();
      });
    }
    if (wireSchema<T>.afterReadKeys) {
      return wireSchema<T>.afterReadKeys(PresentKeys(keys.data(), present.data(), keys.size()), record);
    }
    return true;
  } else {
    return decodeRecordInto(obj.tree(), record);
  }
}

}  // namespace quill::sim::wire

#pragma GCC diagnostic pop
