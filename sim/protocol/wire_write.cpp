#include "sim/protocol/wire_write.h"

#include <array>
#include <charconv>
#include <cmath>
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

}  // namespace

void WireWriter::string(std::string_view s) {
  _out += '"';
  if (isAscii(s) || isValidUtf8(s)) {
    appendEscaped(_out, s);
  } else {
    appendEscaped(_out, sanitizeUtf8(s));
  }
  _out += '"';
}

void WireWriter::integer(std::int64_t v) {
  std::array<char, 24> buf{};
  const auto end = std::to_chars(buf.data(), buf.data() + buf.size(), v).ptr;
  _out.append(buf.data(), end);
}

void WireWriter::unsignedInteger(std::uint64_t v) {
  std::array<char, 24> buf{};
  const auto end = std::to_chars(buf.data(), buf.data() + buf.size(), v).ptr;
  _out.append(buf.data(), end);
}

void WireWriter::number(double v) {
  if (!std::isfinite(v)) {
    null();
    return;
  }
  // The tree writer's own formatting, so both paths give the same bytes.
  std::array<char, 64> buf{};
  const auto end = nlohmann::detail::to_chars(buf.data(), buf.data() + buf.size(), v);
  _out.append(buf.data(), end);
}

void WireWriter::json(const Json& value) {
  nlohmann::detail::serializer<Json> s(nlohmann::detail::output_adapter<char>(_out), ' ',
                                       Json::error_handler_t::replace);
  s.dump(value, false, false, 0);
}

}  // namespace quill::sim::wire
