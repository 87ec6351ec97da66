#include "sim/protocol/wire_write.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "sim/core/text.h"

namespace quill::sim::wire {
namespace {

// How far a string with capacity to spare is lengthened at a time.
constexpr std::size_t kWireWriterRoomStep = 8192;

// The escapes of the tree writer: short forms for the usual controls, \u00xx
// (lower-case hex) for the other controls, everything else as it stands.
// Writes at most six bytes a byte of s at `at`; returns the end.
char* writeEscaped(char* at, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::size_t run = 0;
  const auto two = [&](char a, char b) {
    at[0] = a;
    at[1] = b;
    at += 2;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    std::memcpy(at, s.data() + run, i - run);
    at += i - run;
    run = i + 1;
    switch (c) {
      case '"':
        two('\\', '"');
        break;
      case '\\':
        two('\\', '\\');
        break;
      case '\b':
        two('\\', 'b');
        break;
      case '\f':
        two('\\', 'f');
        break;
      case '\n':
        two('\\', 'n');
        break;
      case '\r':
        two('\\', 'r');
        break;
      case '\t':
        two('\\', 't');
        break;
      default:
        std::memcpy(at, "\\u00", 4);
        at[4] = kHex[c >> 4];
        at[5] = kHex[c & 0xF];
        at += 6;
    }
  }
  std::memcpy(at, s.data() + run, s.size() - run);
  return at + (s.size() - run);
}

bool isAscii(std::string_view s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Whether the text needs neither escapes nor a UTF-8 check: no control, no
// quote, no backslash and nothing above ASCII. Most texts are plain, and eight
// bytes are looked at a time.
bool isPlain(std::string_view s) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  const auto has = [](std::uint64_t x, std::uint64_t byte) {
    const std::uint64_t y = x ^ (kOnes * byte);
    return (y - kOnes) & ~y & kHigh;
  };
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t x;
    std::memcpy(&x, s.data() + i, 8);
    // High bit set, below 0x20 (x - 0x20 borrows), a quote or a backslash.
    if (((x | ((x & ~kHigh) - kOnes * 0x20)) & kHigh) != 0 || has(x, '"') || has(x, '\\')) return false;
  }
  for (; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return false;
  }
  return true;
}

constexpr std::uint64_t kWriteOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kWriteHigh = 0x8080808080808080ULL;

// Whether a word holds a byte that is not plain: a control, a quote, a
// backslash or anything above ASCII.
[[gnu::always_inline]] inline bool writeStops(std::uint64_t x) {
  const auto has = [x](std::uint64_t byte) {
    const std::uint64_t y = x ^ (kWriteOnes * byte);
    return (y - kWriteOnes) & ~y & kWriteHigh;
  };
  // High bit set, or below 0x20: a borrow out of a byte below 0x20 can only
  // mark a word that already holds a stop.
  return ((x | ((x & ~kWriteHigh) - kWriteOnes * 0x20)) & kWriteHigh) != 0 || has('"') || has('\\');
}

// A text of at most sixteen bytes copied to `to` in words that are looked at
// on the way; false when it is not plain (the copy is then not to be used).
[[gnu::always_inline]] inline bool copyShortPlain(char* to, std::string_view s) {
  const std::size_t n = s.size();
  const char* from = s.data();
  if (n >= 8) {
    std::uint64_t a, b;
    std::memcpy(&a, from, 8);
    std::memcpy(&b, from + n - 8, 8);
    std::memcpy(to, &a, 8);
    std::memcpy(to + n - 8, &b, 8);
    return !writeStops(a) && !writeStops(b);
  }
  if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, from, 4);
    std::memcpy(&b, from + n - 4, 4);
    std::memcpy(to, &a, 4);
    std::memcpy(to + n - 4, &b, 4);
    return !writeStops(a | (std::uint64_t{b} << 32));
  }
  if (n == 0) return true;
  // One to three bytes: the first, the middle and the last are all of them;
  // the rest of the word is plain letters.
  const auto first = static_cast<unsigned char>(from[0]);
  const auto middle = static_cast<unsigned char>(from[n / 2]);
  const auto last = static_cast<unsigned char>(from[n - 1]);
  to[0] = from[0];
  to[n / 2] = from[n / 2];
  to[n - 1] = from[n - 1];
  return !writeStops(first | (std::uint64_t{middle} << 8) | (std::uint64_t{last} << 16) | 0x6161616161000000ULL);
}

constexpr char kWritePairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The decimal digits of u, written to end just before `end`, two at a time.
[[gnu::always_inline]] inline void writeDigitsBefore(char* end, std::uint64_t u) {
  while (u >= 100) {
    end -= 2;
    std::memcpy(end, kWritePairs + (u % 100) * 2, 2);
    u /= 100;
  }
  if (u >= 10) {
    std::memcpy(end - 2, kWritePairs + u * 2, 2);
  } else {
    end[-1] = static_cast<char>('0' + u);
  }
}

[[gnu::always_inline]] inline int digitCount(std::uint64_t u) {
  int n = 1;
  for (std::uint64_t bound = 10; n < 19 && u >= bound; bound *= 10) ++n;
  if (n == 19 && u >= 10'000'000'000'000'000'000ULL) ++n;
  return n;
}

// A number that is a whole count of 1/1024ths below 10^9, with at most
// fifteen significant digits, written as its exact decimal, as the tree
// writer writes it: no shorter text reads back as the same double, and the
// tree writer's shortest digits in plain notation are these. Null for any
// other number, which the tree writer's own formatting writes.
char* writeDyadicNumber(char* at, double v) {
  const double a = std::fabs(v);
  if (!(a < 1e9)) return nullptr;
  const double scaled = a * 1024.0;
  const auto units = static_cast<std::uint64_t>(scaled);
  if (static_cast<double>(units) != scaled) return nullptr;
  const std::uint64_t whole = units >> 10;
  // The fraction as ten decimal digits: n/1024 = n * 5^10 / 10^10.
  std::uint64_t fraction = (units & 1023) * 9'765'625ULL;
  int fractionDigits = fraction == 0 ? 0 : 10;
  while (fractionDigits > 0 && fraction % 10 == 0) {
    fraction /= 10;
    --fractionDigits;
  }
  const int wholeDigits = digitCount(whole);
  if (whole != 0 && wholeDigits + fractionDigits > 15) return nullptr;
  if (std::signbit(v)) *at++ = '-';
  writeDigitsBefore(at + wholeDigits, whole);
  at += wholeDigits;
  *at++ = '.';
  if (fractionDigits == 0) {
    *at++ = '0';
    return at;
  }
  // Leading zeros of the fraction first.
  const int written = digitCount(fraction);
  for (int i = written; i < fractionDigits; ++i) *at++ = '0';
  writeDigitsBefore(at + written, fraction);
  return at + written;
}

}  // namespace

bool isValidWireText(std::string_view s) noexcept {
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t x;
    std::memcpy(&x, s.data() + i, 8);
    if ((x & kHigh) != 0) return isValidUtf8(s);
  }
  for (; i < s.size(); ++i) {
    if (static_cast<unsigned char>(s[i]) >= 0x80) return isValidUtf8(s);
  }
  return true;
}

void WireWriter::open(std::size_t room) {
  const std::size_t used = _out.size();
  if (_out.capacity() < used + room) _out.reserve(used + room);
  // The writer's room is the string's length past the text, trimmed at the
  // end. Lengthening a string zeroes its new bytes, so a string reserved
  // ahead (a whole batch's text) is lengthened a step at a time within its
  // capacity instead of to all of it: the bytes zeroed are about the bytes
  // written.
  _out.resize(used + std::max(room, std::min(_out.capacity() - used, kWireWriterRoomStep)));
  _start = _out.data();
  _at = _start + used;
  _end = _start + _out.size();
}

void WireWriter::grow(std::size_t n) {
  const std::size_t used = static_cast<std::size_t>(_at - _start);
  const std::size_t length = _out.size();
  // Trimmed first, so a new buffer copies only the text, not the room.
  _out.resize(used);
  // Within the capacity the next step does; past it the room doubles.
  open(_out.capacity() - used >= n ? n : std::max(length, n + kFirstRoom));
}

void WireWriter::string(std::string_view s) {
  if (s.size() <= 16) {
    // Most texts are short and plain: copied and looked at in one pass.
    room(18);
    if (copyShortPlain(_at + 1, s)) {
      _at[0] = '"';
      _at[s.size() + 1] = '"';
      _at += s.size() + 2;
      return;
    }
  } else if (isPlain(s)) {
    room(s.size() + 2);
    *_at++ = '"';
    copy(s);
    *_at++ = '"';
    return;
  }
  if (isAscii(s) || isValidUtf8(s)) {
    room(s.size() * 6 + 2);
    *_at++ = '"';
    _at = writeEscaped(_at, s);
    *_at++ = '"';
    return;
  }
  const std::string mended = sanitizeUtf8(s);
  room(mended.size() * 6 + 2);
  *_at++ = '"';
  _at = writeEscaped(_at, mended);
  *_at++ = '"';
}

void WireWriter::integer(std::int64_t v) {
  room(24);
  // The digits are counted first and written in their place, two at a time
  // from a table.
  std::uint64_t u = v < 0 ? ~static_cast<std::uint64_t>(v) + 1 : static_cast<std::uint64_t>(v);
  char* at = _at;
  if (v < 0) *at++ = '-';
  if (u < 10) {
    *at = static_cast<char>('0' + u);
    _at = at + 1;
    return;
  }
  if (u < 100) {
    std::memcpy(at, kWritePairs + u * 2, 2);
    _at = at + 2;
    return;
  }
  const int n = digitCount(u);
  writeDigitsBefore(at + n, u);
  _at = at + n;
}

void WireWriter::number(double v) {
  if (!std::isfinite(v)) {
    null();
    return;
  }
  room(64);
  if (char* end = writeDyadicNumber(_at, v)) {
    _at = end;
    return;
  }
  // The tree writer's own formatting, so both paths give the same bytes.
  _at = nlohmann::detail::to_chars(_at, _at + 64, v);
}

void WireWriter::json(const Json& value) {
  // Dumped beside the text and copied in: the tree writer appends to a
  // string of its own length.
  thread_local std::string tWireTreeText;
  tWireTreeText.clear();
  nlohmann::detail::serializer<Json> s(nlohmann::detail::output_adapter<char>(tWireTreeText), ' ',
                                       Json::error_handler_t::replace);
  s.dump(value, false, false, 0);
  raw(tWireTreeText);
}

}  // namespace quill::sim::wire
