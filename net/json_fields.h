#pragma once
// Reading the fields of a record a peer sent: an absent or null key takes
// the caller's default, a present value of the wrong type throws
// `WrongType`, which a reader catches to refuse the whole record.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace quill::client::json_fields {

using Json = nlohmann::ordered_json;

struct WrongType {};

[[nodiscard]] const Json* present(const Json& j, const char* key);
// A finite number, else the fallback.
[[nodiscard]] double realAt(const Json& j, const char* key, double fallback);
[[nodiscard]] std::optional<double> optionalRealAt(const Json& j, const char* key);
// A whole number: a fraction is truncated toward zero, beyond the range it saturates.
[[nodiscard]] std::int64_t intAt(const Json& j, const char* key, std::int64_t fallback);
[[nodiscard]] std::optional<std::int64_t> optionalIntAt(const Json& j, const char* key);
[[nodiscard]] std::optional<std::string> textAt(const Json& j, const char* key);
// True only for a present boolean true.
[[nodiscard]] bool trueAt(const Json& j, const char* key);

}  // namespace quill::client::json_fields
