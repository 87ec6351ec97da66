#pragma once
// Reading a text in the form our own writer gives it: no spaces, each
// record's keys in its table's order, values in the writer's own notation.
// Each key is compared with the one the table expects next and its value read
// straight into the record, with no callback per field and no key lookup.
//
// This reader says "read" or "not in the writer's form", and refuses nothing
// itself. Whatever it does not take (another key order, an extra or repeated
// key, a value of another kind, an escape, a number it would have to round,
// anything near a bound of the wire) is left to the general reader, which
// gives the answer, refusals included; so does a field whose codec it does
// not know, whose value the general reader's own code reads (and may refuse)
// at its place. So the two readers agree on every text this one takes, and
// the general reader decides every other one.
#include <concepts>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "sim/protocol/shared_codecs.h"
#include "sim/protocol/sim_message.h"
#include "sim/protocol/wire_direct.h"
#include "sim/protocol/wire_json.h"
#include "sim/protocol/wire_schema.h"

// The hook checks are the ones of wire_schema.h, with the same false warning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Waddress"

namespace quill::sim {
struct SheetRowFields;
struct CharacterPieceAppearance;
struct ShopPurchaseLine;
struct OutfitProgress;
}  // namespace quill::sim

namespace quill::sim::wire {

class OrderedText {
 public:
  OrderedText(const char* at, const char* end) : _at(at), _end(end) {}
  explicit OrderedText(std::string_view text) : _at(text.data()), _end(text.data() + text.size()) {}

  [[nodiscard]] const char* at() const { return _at; }
  [[nodiscard]] const char* end() const { return _end; }
  void moveTo(const char* at) { _at = at; }
  [[nodiscard]] bool atEnd() const { return _at == _end; }
  [[nodiscard]] bool next(char c) const { return _at != _end && *_at == c; }

  bool take(char c) {
    if (_at == _end || *_at != c) return false;
    ++_at;
    return true;
  }
  [[gnu::always_inline]] bool take(std::string_view s) {
    if (static_cast<std::size_t>(_end - _at) < s.size() || std::memcmp(_at, s.data(), s.size()) != 0) return false;
    _at += s.size();
    return true;
  }

  // Entering an object or a list, within the wire's depth.
  bool enter() { return ++_depth <= kMaxWireDepth; }
  void leave() { --_depth; }
  void setDepth(int depth) { _depth = depth; }
  [[nodiscard]] int depth() const { return _depth; }

  // A string without escapes or control characters, its bytes valid UTF-8,
  // within the wire's text length; the view is into the text.
  bool string(std::string_view& out);
  // An integer written as such (no fraction or exponent) that fits 64 bits
  // with room to spare. Inline: most fields are integers.
  bool integer(std::int64_t& out) {
    const char* p = _at;
    const bool negative = p != _end && *p == '-';
    if (negative) ++p;
    if (p == _end || !digit(*p)) return false;
    const char* digits = p;
    std::int64_t value = 0;
    if (*p == '0') {
      ++p;
    } else {
      // Eighteen digits always fit; a longer one is left to the general reader.
      while (p != _end && digit(*p)) {
        if (p - digits == 18) return false;
        value = value * 10 + (*p - '0');
        ++p;
      }
    }
    if (p != _end && (digit(*p) || *p == '.' || *p == 'e' || *p == 'E')) return false;
    out = negative ? -value : value;
    _at = p;
    return true;
  }
  // Any number, read as the general reader reads it as a double.
  bool number(double& out);
  bool boolean(bool& out);
  bool null() { return take(std::string_view("null")); }

 private:
  static bool digit(char c) { return c >= '0' && c <= '9'; }

  const char* _at;
  const char* _end;
  int _depth = 0;
};

// Whether a list's null elements are passed over, as the general reader
// passes an element that is no object where it reads records, or met by the
// element's own reader (which leaves a null it does not read to the general
// reader).
enum class OrderedNulls : bool { Passed, Read };

// A list in the writer's form: its bracket entered within the wire's depth,
// each element counted against the wire's list limit, and each one read by
// readElement(text, out), which adds what it reads to out (emptied once the
// bracket is open) and says whether the element was in the writer's form.
// False when the list is not.
template <OrderedNulls Nulls = OrderedNulls::Passed, class Out, class ReadElement>
[[gnu::always_inline]] inline bool readOrderedList(OrderedText& text, Out& out, ReadElement&& readElement) {
  if (!text.take('[') || !text.enter()) return false;
  out.clear();
  if (!text.take(']')) {
    std::size_t count = 0;
    do {
      if (++count > kMaxWireListLength) return false;
      if constexpr (Nulls == OrderedNulls::Passed) {
        if (text.null()) continue;
      }
      if (!readElement(text, out)) return false;
    } while (text.take(','));
    if (!text.take(']')) return false;
  }
  text.leave();
  return true;
}

// The end of the object that starts at `at` (just past its closing brace),
// strings and nesting minded but nothing else checked; null when the text
// ends first. For handing one element of a list to the general reader.
[[nodiscard]] const char* endOfOrderedObject(const char* at, const char* end);

// The next value handed to the general reader at its place (the depth of the
// object that holds it) and passed; false when its end is not found. What
// the general reader refuses in it is refused here alike.
bool readOrderedValueGenerally(OrderedText& t, FnRef<void(WireValue)> fn);

// Records of other areas that read themselves in the writer's order.
bool readOrderedInventoryEntry(OrderedText& t, InventoryEntrySnapshot& out);
bool readOrderedCraftedItem(OrderedText& t, std::optional<CraftedItemData>& out);
bool readOrderedEquipment(OrderedText& t, EquipmentSnapshots& out);
// A stored row's keys into the fields its rules take (out starts empty).
bool readOrderedSheetRowFields(OrderedText& t, SheetRowFields& out);
// The stash in its stored form and a list of stored rows, read as their
// codecs read them.
struct StashSnapshotCodec;
struct SheetRowsCodec;
bool readOrderedStash(OrderedText& t, AccountStashSnapshot& out);
bool readOrderedSheetRows(OrderedText& t, std::vector<HeadlessInventoryEntry>& out);
// A look as its codec reads it (codecs_progression.h).
template <class R>
struct ForeignRecordCodec;
bool readOrderedAppearance(OrderedText& t, CharacterPieceAppearance& out);
bool readOrderedAppearance(OrderedText& t, std::optional<CharacterPieceAppearance>& out);
// Outfit progress as its codec reads it (codecs_progression.h).
bool readOrderedOutfitProgress(OrderedText& t, OutfitProgress& out);
// One line of goods as ShopPurchaseLine::fromWire reads it.
bool readOrderedPurchaseLine(OrderedText& t, ShopPurchaseLine& out);

namespace ordered {

// What a field's codec and member read as, when this reader takes them. Only
// the exact codec types: a codec made from another may read differently.
enum class Reads : std::uint8_t {
  Nothing,
  Integer,
  WholeNumber,
  Number,
  Flag,
  OptionalFlag,
  Text,
  Name,
  Record,
  OptionalRecord,
  RecordList,
  InventoryEntry,
  InventoryList,
  CraftedItem,
  Equipment,
  IntegerList,
  TextList,
  Time,
  PositiveId,
  Stash,
  SheetRows,
  Appearance,
  PurchaseLines,
  Outfit,
  // A codec of another file with an in-order reader of its own.
  Own,
  // Any other codec: its value is cut out of the text and read by the
  // general reader's own code for the field.
  General,
};

template <class T>
consteval bool readsInOrder();

template <class M, class... Ms>
inline constexpr bool kOneOf = (std::is_same_v<M, Ms> || ...);

template <class C>
struct EnumOf {
  using type = void;
};
template <class E>
struct EnumOf<EnumCodec<E>> {
  using type = E;
};

// A codec names itself as the one its own in-order reader is for, so a codec
// made from it, which may read otherwise, does not inherit the reader.
template <class C, class M>
concept OwnOrderedReader = std::is_same_v<typename C::ReadsInOrder, C> && requires(OrderedText& t, M& out) {
  { C::readInOrder(t, out) } -> std::same_as<bool>;
};

template <class C, class M>
consteval Reads readsAs() {
  using I = std::int64_t;
  if constexpr (requires { typename C::ReadsInOrder; }) {
    return OwnOrderedReader<C, M> ? Reads::Own : Reads::Nothing;
  } else if constexpr (std::is_same_v<C, IntCodec> && kOneOf<M, I, std::optional<I>>) {
    return Reads::Integer;
  } else if constexpr (std::is_same_v<C, WholeNumberCodec> && kOneOf<M, I, std::optional<I>>) {
    return Reads::WholeNumber;
  } else if constexpr (kOneOf<C, DoubleCodec, WholeDoubleCodec> && kOneOf<M, double, std::optional<double>>) {
    return Reads::Number;
  } else if constexpr (std::is_same_v<C, BoolCodec> && std::is_same_v<M, bool>) {
    return Reads::Flag;
  } else if constexpr (std::is_same_v<C, OptionalBoolCodec> && std::is_same_v<M, std::optional<bool>>) {
    return Reads::OptionalFlag;
  } else if constexpr (std::is_same_v<C, StringCodec> && kOneOf<M, std::string, std::optional<std::string>>) {
    return Reads::Text;
  } else if constexpr (!std::is_void_v<typename EnumOf<C>::type>) {
    using E = typename EnumOf<C>::type;
    return kOneOf<M, E, std::optional<E>> ? Reads::Name : Reads::Nothing;
  } else if constexpr (std::is_same_v<C, RecordCodec<InventoryEntrySnapshot>> &&
                       std::is_same_v<M, InventoryEntrySnapshot>) {
    return Reads::InventoryEntry;
  } else if constexpr (std::is_same_v<C, RecordCodec<CraftedItemData>> &&
                       std::is_same_v<M, std::optional<CraftedItemData>>) {
    return Reads::CraftedItem;
  } else if constexpr (std::is_same_v<C, RecordListCodec<InventoryEntrySnapshot>> &&
                       std::is_same_v<M, std::vector<InventoryEntrySnapshot>>) {
    return Reads::InventoryList;
  } else if constexpr (std::is_same_v<C, EquipmentSnapshotsCodec> && std::is_same_v<M, EquipmentSnapshots>) {
    return Reads::Equipment;
  } else if constexpr (std::is_same_v<C, IntListCodec> && std::is_same_v<M, std::vector<I>>) {
    return Reads::IntegerList;
  } else if constexpr (std::is_same_v<C, StringListCodec> && std::is_same_v<M, std::vector<std::string>>) {
    return Reads::TextList;
  } else if constexpr (std::is_same_v<C, TimestampCodec> && std::is_same_v<M, std::optional<Timestamp>>) {
    return Reads::Time;
  } else if constexpr (std::is_same_v<C, NullablePositiveIntCodec> && std::is_same_v<M, std::optional<I>>) {
    return Reads::PositiveId;
  } else if constexpr (std::is_same_v<C, StashSnapshotCodec> && std::is_same_v<M, AccountStashSnapshot>) {
    return Reads::Stash;
  } else if constexpr (std::is_same_v<C, SheetRowsCodec> && std::is_same_v<M, std::vector<HeadlessInventoryEntry>>) {
    return Reads::SheetRows;
  } else if constexpr (std::is_same_v<C, ForeignRecordCodec<CharacterPieceAppearance>> &&
                       kOneOf<M, CharacterPieceAppearance, std::optional<CharacterPieceAppearance>>) {
    return Reads::Appearance;
  } else if constexpr (std::is_same_v<C, RecordListCodec<ShopPurchaseLine>> &&
                       std::is_same_v<M, std::vector<ShopPurchaseLine>>) {
    return Reads::PurchaseLines;
  } else if constexpr (std::is_same_v<C, ForeignRecordCodec<OutfitProgress>> && std::is_same_v<M, OutfitProgress>) {
    return Reads::Outfit;
  } else {
    return Reads::Nothing;
  }
}

template <class C, class M>
struct RecordReads {
  static constexpr Reads value = Reads::Nothing;
};
template <class R>
struct RecordReads<RecordCodec<R>, R> {
  static constexpr Reads value = direct::kSchemaRecord<R> && readsInOrder<R>() ? Reads::Record : Reads::Nothing;
};
template <class R>
struct RecordReads<RecordCodec<R>, std::optional<R>> {
  static constexpr Reads value =
      direct::kSchemaRecord<R> && readsInOrder<R>() ? Reads::OptionalRecord : Reads::Nothing;
};
template <class R>
struct RecordReads<RecordListCodec<R>, std::vector<R>> {
  static constexpr Reads value = direct::kSchemaRecord<R> && readsInOrder<R>() ? Reads::RecordList : Reads::Nothing;
};

template <class F>
struct FieldReads;
template <class T, class M, class C>
struct FieldReads<Field<T, M, C>> {
  static constexpr Reads plain = readsAs<C, M>();
  static constexpr Reads own = plain != Reads::Nothing ? plain : RecordReads<C, M>::value;
  // A codec that reads keys of its own or the whole object is not one
  // field's value: such a record is not read in order at all, unless the
  // codec reads its own keys in the order its writer writes them.
  static constexpr bool kWhole = direct::kReadsWhole<Field<T, M, C>> || direct::kReadsKeysFromText<Field<T, M, C>>;
  static constexpr Reads value = plain == Reads::Own ? Reads::Own
                                 : kWhole            ? Reads::Nothing
                                 : own != Reads::Nothing ? own
                                                         : Reads::General;
};

template <class T>
consteval bool keysDistinct() {
  constexpr auto keys = direct::schemaKeyArray<T>();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (keys[i] == keys[j]) return false;
    }
  }
  return true;
}

// A record is read in order when the general reader reads it key by key (no
// hook over the whole object) and every field's codec is one of the above.
template <class T>
consteval bool readsInOrder() {
  if constexpr (!HasWireSchema<T>) {
    return false;
  } else {
    if (!direct::readsDirectly<T>() || !keysDistinct<T>()) return false;
    return std::apply(
        [](const auto&... f) { return ((FieldReads<std::remove_cvref_t<decltype(f)>>::value != Reads::Nothing) && ...); },
        wireSchema<T>.fields);
  }
}

// An event's table may not hold the tag's own key.
template <class T>
consteval bool eventReadsInOrder() {
  if constexpr (!readsInOrder<T>()) {
    return false;
  } else {
    for (const std::string_view k : direct::schemaKeyArray<T>()) {
      if (k == "type") return false;
    }
    return true;
  }
}

template <class R>
bool readObject(OrderedText& t, R& record, bool& decoded);

// One value, not null, of a field's kind into its member; present is set when
// the general reader would count the key as held.
template <Reads K, class C, class M>
bool readValue(const C& codec, OrderedText& t, M& out) {
  if constexpr (K == Reads::Integer || K == Reads::WholeNumber) {
    std::int64_t i = 0;
    if (!t.integer(i)) return false;
    out = i;
    return true;
  } else if constexpr (K == Reads::Number) {
    double d = 0;
    if (!t.number(d)) return false;
    out = d;
    return true;
  } else if constexpr (K == Reads::Flag || K == Reads::OptionalFlag) {
    bool b = false;
    if (!t.boolean(b)) return false;
    out = b;
    return true;
  } else if constexpr (K == Reads::Text) {
    std::string_view s;
    if (!t.string(s)) return false;
    if constexpr (std::is_same_v<M, std::string>) {
      out.assign(s);
    } else {
      out.emplace(s);
    }
    return true;
  } else if constexpr (K == Reads::Name) {
    std::string_view s;
    if (!t.string(s)) return false;
    using E = typename EnumOf<C>::type;
    if constexpr (std::is_same_v<M, E>) {
      out = enumFromName(s, out);
    } else {
      out = enumFromName(s, out.value_or(E{}));
    }
    return true;
  } else if constexpr (K == Reads::Record) {
    out = M{};
    bool decoded = false;
    return readObject(t, out, decoded);
  } else if constexpr (K == Reads::OptionalRecord) {
    typename M::value_type r{};
    bool decoded = false;
    if (!readObject(t, r, decoded)) return false;
    if (decoded) {
      out = std::move(r);
    } else {
      out.reset();
    }
    return true;
  } else if constexpr (K == Reads::InventoryEntry) {
    return readOrderedInventoryEntry(t, out);
  } else if constexpr (K == Reads::CraftedItem) {
    return readOrderedCraftedItem(t, out);
  } else if constexpr (K == Reads::Equipment) {
    return readOrderedEquipment(t, out);
  } else if constexpr (K == Reads::Stash) {
    return readOrderedStash(t, out);
  } else if constexpr (K == Reads::SheetRows) {
    return readOrderedSheetRows(t, out);
  } else if constexpr (K == Reads::Appearance) {
    return readOrderedAppearance(t, out);
  } else if constexpr (K == Reads::Outfit) {
    return readOrderedOutfitProgress(t, out);
  } else if constexpr (K == Reads::Own) {
    return C::readInOrder(t, out);
  } else if constexpr (K == Reads::RecordList || K == Reads::InventoryList || K == Reads::PurchaseLines) {
    // Elements that are not objects are passed over; null is the one the
    // writer could leave there.
    return readOrderedList(t, out, [](OrderedText& text, M& list) {
      if constexpr (K == Reads::InventoryList) {
        return readOrderedInventoryEntry(text, list.emplace_back());
      } else if constexpr (K == Reads::PurchaseLines) {
        return readOrderedPurchaseLine(text, list.emplace_back());
      } else {
        bool decoded = false;
        return readObject(text, list.emplace_back(), decoded);
      }
    });
  } else if constexpr (K == Reads::IntegerList || K == Reads::TextList) {
    return readOrderedList<OrderedNulls::Read>(t, out, [&codec](OrderedText& text, M& list) {
      if constexpr (K == Reads::IntegerList) {
        std::int64_t i = 0;
        if (!text.integer(i)) return false;
        list.push_back(i);
      } else {
        std::string_view s;
        if (!text.string(s)) return false;
        if (!s.empty() || codec.elems != Elems::SkipNonStringsAndEmpty) list.emplace_back(s);
      }
      return true;
    });
  } else if constexpr (K == Reads::Time) {
    std::string_view s;
    if (!t.string(s)) return false;
    out = parseIsoTimestamp(s);
    return true;
  } else if constexpr (K == Reads::PositiveId) {
    std::int64_t i = 0;
    if (!t.integer(i)) return false;
    out.reset();
    if (i > 0) out = i;
    return true;
  } else {
    static_assert(K != K, "a field kind this reader does not take");
    return false;
  }
}

// The field at place I: its key when it is the next one, then its value. A
// key that is not next is a field the writer left out, as it leaves out
// fields by their rule; a text whose keys come in another order leaves keys
// unread at the end, and is not taken.
template <class T, std::size_t I>
[[gnu::always_inline]] inline bool readField(OrderedText& t, T& record, bool& first, bool* present) {
  const auto& f = std::get<I>(wireSchema<T>.fields);
  constexpr auto& text = detail::QuotedSchemaKey<T, I>::kText;
  constexpr std::string_view withComma(text.data(), text.size());
  if (!t.take(first ? withComma.substr(1) : withComma)) return true;
  first = false;
  if (t.null()) return true;  // null reads as missing
  using F = std::remove_cvref_t<decltype(f)>;
  if constexpr (FieldReads<F>::value == Reads::General) {
    return readOrderedValueGenerally(t, [&](WireValue v) { direct::readFieldValue(f, v, record, present[I]); });
  } else {
    present[I] = true;
    return readValue<FieldReads<F>::value>(f.codec, t, record.*(f.member));
  }
}

// The record's keys and the closing brace; first when no key was written
// before them. decoded is false when the record's own rule says it does not
// decode (the general reader's false).
template <class T>
bool readFields(OrderedText& t, T& record, bool first, bool& decoded) {
  constexpr std::size_t n = std::tuple_size_v<std::remove_cvref_t<decltype(wireSchema<T>.fields)>>;
  std::array<bool, n> present{};
  const bool read = [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (readField<T, I>(t, record, first, present.data()) && ...);
  }(std::make_index_sequence<n>());
  if (!read || !t.take('}')) return false;
  decoded = true;
  if constexpr (n > 0) {
    if (wireSchema<T>.afterReadKeys) {
      static constexpr auto keys = direct::schemaKeyArray<T>();
      decoded = wireSchema<T>.afterReadKeys(PresentKeys(keys.data(), present.data(), keys.size()), record);
    }
  }
  return true;
}

template <class R>
bool readObject(OrderedText& t, R& record, bool& decoded) {
  if (!t.take('{') || !t.enter()) return false;
  if (!readFields(t, record, true, decoded)) return false;
  t.leave();
  return true;
}

}  // namespace ordered
}  // namespace quill::sim::wire

namespace quill::sim {

// One event of a list written by our own writer, read key after key in its
// table's order into its record: false, with nothing read into out and the
// text's place left anywhere, when the text there is in any other form (keys
// in another order, extra or repeated keys, values of other kinds, escapes,
// a kind this reader does not take), which the list readers of the codec
// then hand to the general reader. Refuses only where the general reader's
// own code, reading a field's value for it, refuses; on true it has read
// what the general reader reads.
[[nodiscard]] bool readSimEventInWriterOrder(wire::OrderedText& text, std::vector<SimEvent>& out);

}  // namespace quill::sim

#pragma GCC diagnostic pop
