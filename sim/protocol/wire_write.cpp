#include "sim/protocol/wire_write.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "sim/core/text.h"

namespace quill::sim::wire {
namespace {

// The escapes of the tree writer: short forms for the usual controls, \u00xx
// (lower-case hex) for the other controls, everything else as it stands.
void appendEscaped(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(s.data() + run, s.size() - run);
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

void WireWriter::plainKey(std::string_view k) {
  // The comma, the quoted key and the colon in one append: a record's keys
  // are most of what the writer appends, each a few letters long.
  char buf[64];
  if (k.size() + 4 > sizeof buf) {
    separate();
    _out += '"';
    _out.append(k);
    _out.append("\":", 2);
    return;
  }
  std::size_t n = 0;
  if (needsComma()) buf[n++] = ',';
  buf[n++] = '"';
  std::memcpy(buf + n, k.data(), k.size());
  n += k.size();
  buf[n++] = '"';
  buf[n++] = ':';
  _out.append(buf, n);
}

void WireWriter::string(std::string_view s) {
  if (isPlain(s)) {
    // Quoted in one append when short, as most texts are.
    char buf[64];
    if (s.size() + 2 <= sizeof buf) {
      buf[0] = '"';
      std::memcpy(buf + 1, s.data(), s.size());
      buf[s.size() + 1] = '"';
      _out.append(buf, s.size() + 2);
      return;
    }
    _out += '"';
    _out.append(s);
    _out += '"';
    return;
  }
  _out += '"';
  if (isAscii(s) || isValidUtf8(s)) {
    appendEscaped(_out, s);
  } else {
    appendEscaped(_out, sanitizeUtf8(s));
  }
  _out += '"';
}

void WireWriter::integer(std::int64_t v) {
  std::array<char, 24> buf;
  const auto end = std::to_chars(buf.data(), buf.data() + buf.size(), v).ptr;
  // By length: the overload of two pointers goes through the string's general
  // replace, which cost more than the digits.
  _out.append(buf.data(), static_cast<std::size_t>(end - buf.data()));
}

void WireWriter::number(double v) {
  if (!std::isfinite(v)) {
    null();
    return;
  }
  // The tree writer's own formatting, so both paths give the same bytes.
  std::array<char, 64> buf{};
  const auto end = nlohmann::detail::to_chars(buf.data(), buf.data() + buf.size(), v);
  _out.append(buf.data(), static_cast<std::size_t>(end - buf.data()));
}

void WireWriter::json(const Json& value) {
  nlohmann::detail::serializer<Json> s(nlohmann::detail::output_adapter<char>(_out), ' ',
                                       Json::error_handler_t::replace);
  s.dump(value, false, false, 0);
}

}  // namespace quill::sim::wire
