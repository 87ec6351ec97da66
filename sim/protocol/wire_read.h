#pragma once
// The value readers of the wire: how each kind of field is read from a JSON
// value that is present and not null, and when a wrong kind is a type error.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "sim/protocol/wire_json.h"

namespace quill::sim::wire {

[[noreturn]] void throwTypeError(std::string_view key, std::string_view expected, const Json& got);
[[noreturn]] void throwBoundsError(std::string_view key, std::string_view what);

// Any JSON number, cut toward zero, saturating at the 64-bit range.
[[nodiscard]] std::int64_t numberToInt(const Json& v) noexcept;

[[nodiscard]] std::int64_t readInt(const Json& v, std::string_view key);
[[nodiscard]] double readDouble(const Json& v, std::string_view key);
[[nodiscard]] std::string readString(const Json& v, std::string_view key);

// Writes a string that is always valid UTF-8, so no crafted name can make a
// JSON writer fail.
[[nodiscard]] Json writeString(std::string_view s);

// Looks a key up; nullptr when missing or null (the two read alike).
[[nodiscard]] const Json* presentValue(const Json& obj, std::string_view key);

void checkListLength(const Json& array, std::string_view key);

// Lenient text form of a JSON scalar, for lists whose non-strings turn into text.
[[nodiscard]] std::string jsonScalarText(const Json& v);

}  // namespace quill::sim::wire
