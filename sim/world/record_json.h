#pragma once
// The JSON of records that are stored and sent outside the wire codec's
// tables: bag rows, the stash, marketplace and trade records. Their readers
// take missing and null keys as their defaults and refuse a value of the wrong
// JSON kind with RecordFormatError, which the wire turns into its type error.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quill::sim {

class RecordFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace record_json {

using Json = nlohmann::ordered_json;

[[noreturn]] void fail(std::string_view key, std::string_view expected);

// The value under key; nullptr when the key is missing or null, or obj is no object.
[[nodiscard]] const Json* present(const Json& obj, std::string_view key);

// Any JSON number, cut toward zero and saturating at the 64-bit range.
[[nodiscard]] std::int64_t numberToInt(const Json& number) noexcept;

[[nodiscard]] std::int64_t intOr(const Json& obj, std::string_view key, std::int64_t fallback);
[[nodiscard]] std::optional<std::int64_t> optionalInt(const Json& obj, std::string_view key);
[[nodiscard]] std::string stringOr(const Json& obj, std::string_view key, std::string_view fallback = {});
[[nodiscard]] std::optional<std::string> optionalString(const Json& obj, std::string_view key);

// A JSON string that is always valid UTF-8, so no stored name can make a
// writer fail.
[[nodiscard]] Json text(std::string_view s);

}  // namespace record_json
}  // namespace quill::sim
