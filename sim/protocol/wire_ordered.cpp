#include "sim/protocol/wire_ordered.h"

#include <simdjson.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sim/core/numbers.h"
#include "sim/items/item_retirement.h"
#include "sim/world/inventory_sheet_rows.h"

namespace quill::sim::wire {
namespace {

constexpr std::uint64_t kOrderedOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kOrderedHigh = 0x8080808080808080ULL;

// The bytes of a word that end a plain run of a string: a quote, a
// backslash, a control character or any byte of a longer UTF-8 sequence.
[[gnu::always_inline]] inline std::uint64_t orderedStringStops(std::uint64_t x) {
  const std::uint64_t q = x ^ (kOrderedOnes * '"');
  const std::uint64_t b = x ^ (kOrderedOnes * '\\');
  const std::uint64_t quote = (q - kOrderedOnes) & ~q;
  const std::uint64_t slash = (b - kOrderedOnes) & ~b;
  const std::uint64_t control = x - kOrderedOnes * 0x20;
  return (quote | slash | control | x) & kOrderedHigh;
}

bool orderedDigit(char c) {
  return c >= '0' && c <= '9';
}

// The powers of ten a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A number already checked against JSON's grammar (at most seventeen digits,
// an exponent of at most two) whose digits make an integer a double holds
// exactly and whose power of ten a double holds too: one multiplication or
// division of the two is the correctly rounded value, as from_chars gives
// it, for a fraction of its cost. False for any other, left to from_chars.
bool exactlyFromDecimal(const char* at, const char* end, double& out) {
  const bool negative = *at == '-';
  if (negative) ++at;
  std::uint64_t digits = 0;
  int exponent = 0;
  for (; at != end && orderedDigit(*at); ++at) digits = digits * 10 + static_cast<std::uint64_t>(*at - '0');
  if (at != end && *at == '.') {
    for (++at; at != end && orderedDigit(*at); ++at) {
      digits = digits * 10 + static_cast<std::uint64_t>(*at - '0');
      --exponent;
    }
  }
  if (at != end) {
    ++at;  // the 'e' or 'E'
    const bool down = *at == '-';
    if (*at == '-' || *at == '+') ++at;
    int written = 0;
    for (; at != end; ++at) written = written * 10 + (*at - '0');
    exponent += down ? -written : written;
  }
  constexpr int kMaxExactPower = static_cast<int>(std::size(kExactPowersOfTen)) - 1;
  if (digits > (std::uint64_t{1} << 53) || exponent < -kMaxExactPower || exponent > kMaxExactPower) return false;
  double d = static_cast<double>(digits);
  d = exponent < 0 ? d / kExactPowersOfTen[-exponent] : d * kExactPowersOfTen[exponent];
  out = negative ? -d : d;
  return true;
}

}  // namespace

bool OrderedText::string(std::string_view& out) {
  if (_at == _end || *_at != '"') return false;
  const char* start = _at + 1;
  const char* p = start;
  bool wide = false;
  for (;;) {
    bool stopped = false;
#if defined(__SSE2__)
    // Sixteen bytes at a time where the processor has the lanes: a signed
    // compare below 0x20 takes the controls and every byte above ASCII.
    while (_end - p >= 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i stops =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'))),
                       _mm_cmplt_epi8(x, _mm_set1_epi8(0x20)));
      if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(stops)); mask != 0) {
        p += std::countr_zero(mask);
        stopped = true;
        break;
      }
      p += 16;
    }
#endif
    while (!stopped && _end - p >= 8) {
      std::uint64_t x;
      std::memcpy(&x, p, 8);
      const std::uint64_t stops = orderedStringStops(x);
      if (stops != 0) {
        p += std::countr_zero(stops) / 8;
        break;
      }
      p += 8;
    }
    if (p == _end) return false;
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"') break;
    if (c == '\\' || c < 0x20) return false;  // escapes are the general reader's
    if (c >= 0x80) wide = true;
    ++p;
  }
  const auto length = static_cast<std::size_t>(p - start);
  if (length > kMaxWireTextBytes) return false;
  if (wide && !simdjson::validate_utf8(start, length)) return false;
  out = std::string_view(start, length);
  _at = p + 1;
  return true;
}

bool OrderedText::number(double& out) {
  std::int64_t i = 0;
  if (integer(i)) {
    out = static_cast<double>(i);  // as an integer's value reads as a double
    return true;
  }
  // JSON's own grammar first: from_chars takes more than JSON allows. Only
  // the writer's own range is taken: at most seventeen digits (as many as a
  // double needs, and where the general reader is known to read exactly)
  // and an exponent of at most two digits.
  const char* p = _at;
  int digits = 0;
  const auto run = [&] {
    while (p != _end && orderedDigit(*p)) {
      ++p;
      ++digits;
    }
  };
  if (p != _end && *p == '-') ++p;
  if (p == _end || !orderedDigit(*p)) return false;
  if (*p == '0') {
    ++p;
  } else {
    run();
  }
  // A whole number too long for integer() is left to the general reader,
  // which reads one beyond 64 bits otherwise than one within.
  if (p == _end || (*p != '.' && *p != 'e' && *p != 'E')) return false;
  if (*p == '.') {
    ++p;
    if (p == _end || !orderedDigit(*p)) return false;
    run();
  }
  if (p != _end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p != _end && (*p == '+' || *p == '-')) ++p;
    const char* exponent = p;
    while (p != _end && orderedDigit(*p)) ++p;
    if (p == exponent || p - exponent > 2) return false;
  }
  if (digits > 17) return false;
  if (exactlyFromDecimal(_at, p, out)) {
    _at = p;
    return true;
  }
  double d = 0;
  const auto [end, code] = std::from_chars(_at, p, d);
  // Out of range either way is left to the general reader.
  if (code != std::errc() || end != p) return false;
  out = d;
  _at = p;
  return true;
}

bool OrderedText::boolean(bool& out) {
  if (take(std::string_view("true"))) {
    out = true;
    return true;
  }
  if (take(std::string_view("false"))) {
    out = false;
    return true;
  }
  return false;
}

namespace {

// The end of the object or list at `at`. Sixteen bytes are looked at a time
// where the processor has the lanes for it: the bits of the quotes,
// backslashes and brackets among them are walked, the rest passed whole.
const char* endOfOrderedNest(const char* at, const char* end) {
  int depth = 0;
  bool inString = false;
  const char* escaped = nullptr;  // the byte after a backslash, passed over
  const auto step = [&](const char* q) {
    if (q == escaped) return false;
    const char c = *q;
    if (inString) {
      if (c == '"') {
        inString = false;
      } else if (c == '\\') {
        escaped = q + 1;
      }
      return false;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      return --depth == 0;
    }
    return false;
  };
  const char* p = at;
#if defined(__SSE2__)
  while (end - p >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // With bit 5 set, '[' reads as '{' and ']' as '}'; nothing else does.
    const __m128i folded = _mm_or_si128(x, _mm_set1_epi8(0x20));
    const __m128i hits = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'))),
        _mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8('{')), _mm_cmpeq_epi8(folded, _mm_set1_epi8('}'))));
    for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0; mask &= mask - 1) {
      const char* q = p + std::countr_zero(mask);
      if (step(q)) return q + 1;
    }
    p += 16;
  }
#endif
  for (; p != end; ++p) {
    const char c = *p;
    if (c != '"' && c != '\\' && c != '{' && c != '}' && c != '[' && c != ']') continue;
    if (step(p)) return p + 1;
  }
  return nullptr;
}

}  // namespace

const char* endOfOrderedObject(const char* at, const char* end) {
  if (at == end || *at != '{') return nullptr;
  return endOfOrderedNest(at, end);
}

bool readOrderedValueGenerally(OrderedText& t, FnRef<void(WireValue)> fn) {
  const char* at = t.at();
  const char* end = t.end();
  if (at == end) return false;
  const char* past = nullptr;
  if (*at == '{' || *at == '[') {
    past = endOfOrderedNest(at, end);
  } else if (*at == '"') {
    for (const char* p = at + 1; p != end; ++p) {
      if (*p == '\\') {
        if (++p == end) break;
      } else if (*p == '"') {
        past = p + 1;
        break;
      }
    }
  } else {
    past = at;
    while (past != end && *past != ',' && *past != '}' && *past != ']') ++past;
  }
  if (past == nullptr) return false;
  // Read as the one element of a list one level up, so the value stands at
  // the depth of the object that holds it, as in the whole text.
  thread_local std::string tOrderedValue;
  tOrderedValue.assign(1, '[');
  tOrderedValue.append(at, past);
  tOrderedValue += ']';
  readWireTextAt(tOrderedValue, t.depth() - 1, [&](WireValue list) { list.forEachElement(fn); });
  t.moveTo(past);
  return true;
}

namespace {

// A bag row and a stored row hold the same keys in records of their own; a
// stored row keeps a number or text as a field of its own kind.
std::optional<std::string>& orderedRowText(std::optional<std::string>& to) {
  return to;
}
std::optional<std::string>& orderedRowText(SheetRowFields::Field<std::string>& to) {
  return to.value;
}
bool readOrderedRowInteger(OrderedText& t, std::int64_t& to) {
  return t.null() || t.integer(to);
}
bool readOrderedRowInteger(OrderedText& t, SheetRowFields::Field<std::int64_t>& to) {
  if (t.null()) return true;
  std::int64_t i = 0;
  if (!t.integer(i)) return false;
  to.value = i;
  return true;
}
bool readOrderedRowText(OrderedText& t, std::optional<std::string>& to) {
  if (t.null()) return true;
  std::string_view s;
  if (!t.string(s)) return false;
  to.emplace(s);
  return true;
}

// The keys a bag row's writer and a stored row's writer write, in their
// order, read as InventoryEntrySnapshot::fromWire and the stored row's reader
// read them: a stored row keeps only a wear of at least 0 and shard ids above
// 0, and has the older binding key before the newer one.
template <class Row>
bool readOrderedRowKeys(OrderedText& t, Row& row) {
  constexpr bool kStored = std::is_same_v<Row, SheetRowFields>;
  if (!t.take('{') || !t.enter()) return false;
  bool first = true;
  const auto key = [&](std::string_view quoted) __attribute__((always_inline)) {
    if (!t.take(first ? quoted.substr(1) : quoted)) return false;
    first = false;
    return true;
  };
  if (key(R"(,"itemInstanceId":)") && !readOrderedRowText(t, orderedRowText(row.itemInstanceId))) return false;
  if (key(R"(,"itemClassId":)") && !readOrderedRowInteger(t, row.itemClassId)) return false;
  if (key(R"(,"count":)") && !readOrderedRowInteger(t, row.count)) return false;
  if (key(R"(,"enhanceLevel":)") && !readOrderedRowInteger(t, row.enhanceLevel)) return false;
  if (key(R"(,"materialTier":)") && !readOrderedRowInteger(t, row.materialTier)) return false;
  if (key(R"(,"wearRemainingSeconds":)") && !t.null()) {
    double wear = 0;
    if (!t.number(wear)) return false;
    if (!kStored || wear >= 0) row.wearRemainingSeconds = wear;
  }
  if (key(R"(,"attackElement":)") && !readOrderedRowText(t, orderedRowText(row.attackElement))) return false;
  if (key(R"(,"appliedShardClassIds":)") && !t.null()) {
    const bool read =
        readOrderedList<OrderedNulls::Read>(t, row.appliedShardClassIds, [](OrderedText& text, auto& ids) {
          std::int64_t id = 0;
          if (!text.integer(id)) return false;
          if (!kStored || id > 0) ids.push_back(id);
          return true;
        });
    if (!read) return false;
  }
  if constexpr (kStored) {
    if (key(R"(,"boundAccountId":)") && !readOrderedRowText(t, row.boundAccountId.value)) return false;
  }
  if (key(R"(,"boundPlayerName":)") && !readOrderedRowText(t, orderedRowText(row.boundPlayerName))) return false;
  if (key(R"(,"craft":)") && !t.null() && !readOrderedCraftedItem(t, row.craft)) return false;
  if (!t.take('}')) return false;
  t.leave();
  return true;
}

}  // namespace

bool readOrderedInventoryEntry(OrderedText& t, InventoryEntrySnapshot& out) {
  out = InventoryEntrySnapshot{};
  return readOrderedRowKeys(t, out);
}

bool readOrderedSheetRowFields(OrderedText& t, SheetRowFields& out) {
  return readOrderedRowKeys(t, out);
}

// As equipmentSnapshotsFromWire reads an object of slots. A slot met twice
// (its key written twice, or in two spellings) is the general reader's to
// refuse or to keep the last of.
bool readOrderedEquipment(OrderedText& t, EquipmentSnapshots& out) {
  out.clear();
  if (!t.take('{') || !t.enter()) return false;
  if (!t.take('}')) {
    std::size_t count = 0;
    do {
      std::string_view key;
      if (++count > kMaxWireObjectKeys || !t.string(key) || !t.take(':')) return false;
      const auto slot = parseIntegerKey(key);
      // A null row (never written) would hide its key from the check above.
      if (!slot || out.contains(*slot) || t.next('n')) return false;
      InventoryEntrySnapshot row;
      if (!readOrderedInventoryEntry(t, row)) return false;
      out.insert_or_assign(*slot, std::move(row));
    } while (t.take(','));
    if (!t.take('}')) return false;
  }
  t.leave();
  return true;
}

// As craftedItemFromWire reads an object, for the keys its writer writes, in
// that order.
bool readOrderedCraftedItem(OrderedText& t, std::optional<CraftedItemData>& out) {
  if (!t.take('{') || !t.enter()) return false;
  CraftedItemData d;
  bool named = false;
  std::optional<double> look, roll, skin;
  bool first = true;
  const auto key = [&](std::string_view quoted) __attribute__((always_inline)) {
    if (!t.take(first ? quoted.substr(1) : quoted)) return false;
    first = false;
    return true;
  };
  const auto number = [&](std::optional<double>& to) {
    if (t.null()) return true;
    double n = 0;
    if (!t.number(n)) return false;
    to = n;
    return true;
  };
  if (key(R"(,"name":)") && !t.null()) {
    std::string_view s;
    if (!t.string(s)) return false;
    d.name.assign(s);
    named = !d.name.empty();
  }
  if (key(R"(,"passives":)") && !t.null()) {
    const bool read = readOrderedList<OrderedNulls::Read>(t, d.passives, [](OrderedText& text, auto& passives) {
      double n = 0;
      if (!text.number(n)) return false;
      if (!(n > 0)) return true;
      const std::int64_t id = saturatingInt(n);
      if (id > 0 && !isRetiredItemId(id)) passives.push_back(id);
      return true;
    });
    if (!read) return false;
  }
  if (key(R"(,"look":)") && !number(look)) return false;
  if (key(R"(,"roll":)") && !number(roll)) return false;
  if (key(R"(,"skin":)") && !number(skin)) return false;
  if (!t.take('}')) return false;
  t.leave();
  if (!named) {
    out.reset();
    return true;
  }
  if (look && *look > 0) d.look = saturatingInt(*look);
  if (roll && *roll >= 80 && *roll <= 120) d.roll = saturatingInt(*roll);
  if (skin && *skin >= 1 && *skin <= 4) d.skin = saturatingInt(*skin);
  out = std::move(d);
  return true;
}

}  // namespace quill::sim::wire
