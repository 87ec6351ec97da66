#pragma once
// What of one player's text another may be shown: never the code points
// that steer a terminal or the direction of the text around them.
#include <string>
#include <string_view>

namespace quill::sim {

// C0 and C1 controls, DEL, and the bidirectional embeddings, overrides and
// isolates (U+202A..U+202E, U+2066..U+2069).
[[nodiscard]] bool isSteeringCodePoint(char32_t cp) noexcept;

// The text as valid UTF-8 (see sanitizeUtf8) without steering code points;
// a tab or a line break becomes a space.
[[nodiscard]] std::string displayText(std::string_view text);

}  // namespace quill::sim
