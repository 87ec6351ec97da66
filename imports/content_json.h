#pragma once
// Readers that content files go through. Documents are decoded in key order
// (object order is file order, and several catalogs keep it). Defaults for
// absent keys are the callers'; a present value of the wrong kind is a
// ContentError that names the key, and the loops over records add the file
// and the record, so a broken file says where it broke.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quill::sim {

using Json = nlohmann::ordered_json;

class ContentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decodes a content text. Not JSON: ContentError "<path>: not JSON (<detail>)".
[[nodiscard]] Json parseContentJson(const std::string& text, const std::string& path);

// "must be a number, not a string" style message for a key.
[[noreturn]] void throwWrongType(std::string_view key, std::string_view wanted, const Json& value);

// The record's name in error texts: `<kind> <id>` when the object has a
// number or text "id", else `<kind> #<index>` (index counted from 0).
[[nodiscard]] std::string recordLabel(const Json& record, std::string_view kind, std::size_t index);

// Rethrows the exception in flight as a ContentError prefixed with the file
// and the record: "<file>: <record>: <message>". Use inside a catch block.
[[noreturn]] void rethrowInRecord(const std::string& file, const std::string& record);

// The value under `key`, or nullptr when the object lacks it (or is no object).
[[nodiscard]] const Json* member(const Json& object, std::string_view key);
// As member, but JSON null counts as absent.
[[nodiscard]] const Json* present(const Json& object, std::string_view key);

// Any JSON number as a 64-bit integer, truncated toward zero; numbers beyond
// the 64-bit range saturate instead of being undefined.
[[nodiscard]] std::int64_t truncatedInt(const Json& number);
[[nodiscard]] std::int32_t saturatingInt32(std::int64_t value) noexcept;

// Strict readers: absent or null gives nullopt; another kind throws.
[[nodiscard]] std::optional<std::int64_t> readNumberAsInt(const Json& object, std::string_view key);
// Only JSON integers (12, not 12.0 or "12").
[[nodiscard]] std::optional<std::int64_t> readWholeInt(const Json& object, std::string_view key);
[[nodiscard]] std::optional<double> readDouble(const Json& object, std::string_view key);
[[nodiscard]] std::optional<std::string> readString(const Json& object, std::string_view key);
[[nodiscard]] std::optional<bool> readBool(const Json& object, std::string_view key);
// Must be a list (or an object) when present; nullptr when absent or null.
[[nodiscard]] const Json* readList(const Json& object, std::string_view key);
[[nodiscard]] const Json* readObject(const Json& object, std::string_view key);

// Required forms: absent throws "missing "<key>"".
[[nodiscard]] std::int64_t requireNumberAsInt(const Json& object, std::string_view key);
[[nodiscard]] std::int64_t requireWholeInt(const Json& object, std::string_view key);
[[nodiscard]] std::string requireString(const Json& object, std::string_view key);

// True only for the JSON value true; never throws.
[[nodiscard]] bool isJsonTrue(const Json& object, std::string_view key);
// A finite number under the key, else nullopt; never throws.
[[nodiscard]] std::optional<double> finiteNumber(const Json& object, std::string_view key);

// The lenient readers of item files. Integer: a number is truncated, any other
// value is read as the text of an integer, and text that is no integer counts
// as absent. Double: a number is taken, any other value is read as the text of
// a number, and text that is no number throws. Null is absent in both.
[[nodiscard]] std::optional<std::int64_t> lenientInt(const Json& object, std::string_view key);
[[nodiscard]] std::optional<double> lenientDouble(const Json& object, std::string_view key);

// Text to integer and to double, after trimming ASCII white space.
[[nodiscard]] std::optional<std::int64_t> parseIntText(std::string_view text);
[[nodiscard]] std::optional<double> parseDoubleText(std::string_view text);

// A content version: a number truncated, or the text of an integer; else 0.
[[nodiscard]] std::int64_t parseContentVersion(const Json* value);

// Rounding of content numbers: nearest, halves away from zero, saturating.
[[nodiscard]] std::int64_t roundHalfAway(double value) noexcept;

}  // namespace quill::sim
