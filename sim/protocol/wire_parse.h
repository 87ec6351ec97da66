#pragma once
// Text to JSON for everything a peer sends, within the wire's bounds.
#include <string>
#include <string_view>

#include "sim/protocol/wire_json.h"

namespace quill::sim::wire {

// The largest frame the parser takes at all; transports refuse larger ones first.
inline constexpr std::size_t kMaxWireFrameBytes = 16 * 1024 * 1024;

// Throws WireDecodeError for text that is not JSON, nests deeper than
// kMaxWireDepth, holds a list or object of more than kMaxWireListLength
// entries, or a string longer than kMaxWireTextBytes. Never allocates for
// more than the bounds allow.
[[nodiscard]] Json parseWireJson(std::string_view text);

// Compact text; invalid UTF-8 in any string is replaced, never thrown.
[[nodiscard]] std::string dumpWireJson(const Json& value);

}  // namespace quill::sim::wire
