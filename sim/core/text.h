#pragma once
// Text rules shared by the wire, the catalogs and the screens: lengths that
// players see are counted in UTF-16 units, text is never cut inside a code
// point, and invalid UTF-8 never reaches a JSON writer.
#include <cstddef>
#include <string>
#include <string_view>

namespace quill::sim {

[[nodiscard]] bool isValidUtf8(std::string_view text) noexcept;

// Replaces every invalid sequence with U+FFFD; valid text is returned as is.
[[nodiscard]] std::string sanitizeUtf8(std::string_view text);

// Length in UTF-16 code units (a code point above U+FFFF counts 2). Invalid
// bytes count one unit each, as their replacement character would.
[[nodiscard]] std::size_t utf16Length(std::string_view text) noexcept;

// The longest prefix of at most maxUnits UTF-16 units; a code point that would
// be split (a surrogate pair at the limit) is left out whole. The result is
// valid UTF-8 even when the input is not.
[[nodiscard]] std::string truncateUtf16(std::string_view text, std::size_t maxUnits);

[[nodiscard]] std::string_view trimAscii(std::string_view text) noexcept;
[[nodiscard]] std::string toLowerAscii(std::string_view text);

}  // namespace quill::sim
