#pragma once
// Text to JSON for everything a peer sends, within the wire's bounds.
#include <string>
#include <string_view>

#include "sim/protocol/wire_json.h"

namespace quill::sim::wire {

// The largest frame the parser takes at all; transports refuse larger ones
// first. Room for the largest text the wire carries and its envelope; small
// enough that the densest frame it allows parses in a few milliseconds.
inline constexpr std::size_t kMaxWireFrameBytes = 2 * 1024 * 1024;

// Throws WireDecodeError for text that is not JSON, nests deeper than
// kMaxWireDepth, holds a list of more than kMaxWireListLength entries or an
// object of more than kMaxWireObjectKeys keys, repeats a key in one object,
// or holds a string longer than kMaxWireTextBytes. Linear in the size of the
// text; never allocates for more than the bounds allow.
[[nodiscard]] Json parseWireJson(std::string_view text);

// Refuses exactly what parseWireJson refuses, building nothing.
void checkWireText(std::string_view text);

// Compact text; invalid UTF-8 in any string is replaced, never thrown.
[[nodiscard]] std::string dumpWireJson(const Json& value);

}  // namespace quill::sim::wire
