#include "sim/core/text.h"

#include <utf8.h>

#include <optional>

namespace quill::sim {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Calls step(bytes, codePoint) for each code point in order, and
// step(oneByte, std::nullopt) for every byte that does not start a valid,
// shortest-form sequence; decoding starts again at the byte after it, so each
// bad byte stands for one replacement character. Stops when step returns false.
template <typename Step>
void walkUtf8(std::string_view text, Step step) {
  const char* it = text.data();
  const char* const end = text.data() + text.size();
  while (it != end) {
    const char* const bad = utf8::find_invalid(it, end);
    while (it != bad) {
      const char* const start = it;
      const char32_t cp = utf8::unchecked::next(it);
      if (!step(std::string_view(start, static_cast<std::size_t>(it - start)), std::optional<char32_t>(cp))) return;
    }
    if (bad == end) return;
    if (!step(std::string_view(bad, 1), std::optional<char32_t>())) return;
    it = bad + 1;
  }
}

}  // namespace

bool isValidUtf8(std::string_view text) noexcept { return utf8::is_valid(text.begin(), text.end()); }

std::string sanitizeUtf8(std::string_view text) {
  if (isValidUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  walkUtf8(text, [&out](std::string_view bytes, std::optional<char32_t> cp) {
    out.append(cp ? bytes : kReplacement);
    return true;
  });
  return out;
}

std::size_t utf16Length(std::string_view text) noexcept {
  std::size_t units = 0;
  walkUtf8(text, [&units](std::string_view, std::optional<char32_t> cp) {
    units += cp && *cp > 0xFFFF ? 2 : 1;
    return true;
  });
  return units;
}

std::string truncateUtf16(std::string_view text, std::size_t maxUnits) {
  std::string out;
  std::size_t units = 0;
  walkUtf8(text, [&](std::string_view bytes, std::optional<char32_t> cp) {
    const std::size_t w = cp && *cp > 0xFFFF ? 2 : 1;
    if (units + w > maxUnits) return false;
    units += w;
    out.append(cp ? bytes : kReplacement);
    return true;
  });
  return out;
}

std::string_view trimAscii(std::string_view text) noexcept {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const auto b = text.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  const auto e = text.find_last_not_of(kSpace);
  return text.substr(b, e - b + 1);
}

std::string toLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace quill::sim
