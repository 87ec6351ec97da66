/*
 * Shared field readers for stored records. Each lookup goes through present, which folds missing
 * and null into one answer; the optional readers then check the kind and throw through fail, and
 * the readers with a fallback build on those.
 */
#include "sim/world/record_json.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "sim/core/numbers.h"
#include "sim/core/text.h"

namespace quill::sim::record_json {

void fail(std::string_view key, std::string_view expected) {
  // For the key seed and a wanted number the message reads: "seed" expects a number.
  throw RecordFormatError("\"" + std::string(key) + "\" expects " + std::string(expected));
}

const Json* present(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  const auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  // Points into obj, so it holds only while obj lives and its members stay unchanged.
  return &*it;
}

std::int64_t numberToInt(const Json& number) noexcept {
  switch (number.type()) {
    case Json::value_t::number_integer:
      return number.get_ref<const Json::number_integer_t&>();
    case Json::value_t::number_unsigned: {
      // The parser stores non-negative integers as unsigned, so a plain 7 comes this way. Values
      // above the signed maximum are clamped, since a bare cast would turn them negative.
      const auto u = number.get_ref<const Json::number_unsigned_t&>();
      constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
      return u > max ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(u);
    }
    case Json::value_t::number_float:
      return saturatingInt(number.get_ref<const Json::number_float_t&>());
    // Other kinds give 0 without an error, so callers check is_number first.
    default:
      return 0;
  }
}

std::int64_t intOr(const Json& obj, std::string_view key, std::int64_t fallback) {
  return optionalInt(obj, key).value_or(fallback);
}

std::optional<std::int64_t> optionalInt(const Json& obj, std::string_view key) {
  const Json* v = present(obj, key);
  if (v == nullptr) return std::nullopt;
  if (!v->is_number()) fail(key, "a number");
  return numberToInt(*v);
}

std::string stringOr(const Json& obj, std::string_view key, std::string_view fallback) {
  auto s = optionalString(obj, key);
  // An empty string that is present is returned as it is; the fallback serves only missing or
  // null.
  return s ? std::move(*s) : std::string(fallback);
}

std::optional<std::string> optionalString(const Json& obj, std::string_view key) {
  const Json* v = present(obj, key);
  if (v == nullptr) return std::nullopt;
  if (!v->is_string()) fail(key, "a string");
  return v->get<std::string>();
}

Json text(std::string_view s) {
  return isValidUtf8(s) ? Json(std::string(s)) : Json(sanitizeUtf8(s));
}

}  // namespace quill::sim::record_json
