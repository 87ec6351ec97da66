#pragma once
// What of one player's text another may be shown: never the code points
// that steer a terminal or the direction of the text around them, nor the
// invisible ones that hide what a line says from the eye and the filter.
#include <string>
#include <string_view>

namespace quill::sim {

// C0 and C1 controls, DEL, the bidirectional marks, embeddings, overrides
// and isolates, and the invisible format characters (zero-width space, byte
// order mark, word joiner, soft hyphen and their kin). The zero-width
// joiner and non-joiner stay: emoji and several scripts are written with them.
[[nodiscard]] bool isSteeringCodePoint(char32_t cp) noexcept;

// The text as valid UTF-8 (see sanitizeUtf8) without steering code points;
// a tab or a line break (U+2028 and U+2029 too) becomes a space.
[[nodiscard]] std::string displayText(std::string_view text);

}  // namespace quill::sim
