#include "sim/protocol/wire_write.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "sim/core/text.h"

namespace quill::sim::wire {
namespace {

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
  // The whole capacity is the writer's room: the string's length is set to
  // it once here and at each growth, and trimmed to the text at the end.
  _out.resize(_out.capacity());
  _start = _out.data();
  _at = _start + used;
  _end = _start + _out.size();
}

void WireWriter::grow(std::size_t n) {
  const std::size_t used = static_cast<std::size_t>(_at - _start);
  const std::size_t length = _out.size();
  // Trimmed first, so the new buffer copies only the text, not the room.
  _out.resize(used);
  open(std::max(length, n + kFirstRoom));
}

void WireWriter::string(std::string_view s) {
  if (isPlain(s)) {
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
  // Digits two at a time from a table, written from the end of a scratch
  // run and copied in one piece.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  std::uint64_t u = v < 0 ? ~static_cast<std::uint64_t>(v) + 1 : static_cast<std::uint64_t>(v);
  if (u < 10) {
    if (v < 0) *_at++ = '-';
    *_at++ = static_cast<char>('0' + u);
    return;
  }
  char digits[24];
  char* end = digits + sizeof digits;
  char* at = end;
  while (u >= 100) {
    const auto pair = static_cast<std::size_t>(u % 100) * 2;
    u /= 100;
    at -= 2;
    at[0] = kPairs[pair];
    at[1] = kPairs[pair + 1];
  }
  if (u >= 10) {
    at -= 2;
    at[0] = kPairs[u * 2];
    at[1] = kPairs[u * 2 + 1];
  } else {
    *--at = static_cast<char>('0' + u);
  }
  if (v < 0) *--at = '-';
  copy(std::string_view(at, static_cast<std::size_t>(end - at)));
}

void WireWriter::number(double v) {
  if (!std::isfinite(v)) {
    null();
    return;
  }
  // The tree writer's own formatting, so both paths give the same bytes.
  room(64);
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
