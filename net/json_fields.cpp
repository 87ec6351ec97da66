/*
 * Looks up one key of a JSON record and turns it into a C++ value. The number and text readers go
 * through `present`, which folds an absent key and a null into one null pointer, so the default is
 * settled before the type is checked. The optional number readers add only the test for absence
 * and leave the conversion to the plain ones.
 */
#include "net/json_fields.h"

#include <cmath>
#include <limits>

namespace quill::client::json_fields {

const Json* present(const Json& j, const char* key) {
  const auto it = j.find(key);
  return it == j.end() || it->is_null() ? nullptr : &*it;
}

double realAt(const Json& j, const char* key, double fallback) {
  const Json* v = present(j, key);
  if (v == nullptr) return fallback;
  if (!v->is_number()) throw WrongType{};
  const double d = v->get<double>();
  return std::isfinite(d) ? d : fallback;
}

std::optional<double> optionalRealAt(const Json& j, const char* key) {
  if (present(j, key) == nullptr) return std::nullopt;
  // The 0 is reached only by a number that is not finite, since absence was answered above.
  return realAt(j, key, 0);
}

std::int64_t intAt(const Json& j, const char* key, std::int64_t fallback) {
  const Json* v = present(j, key);
  if (v == nullptr) return fallback;
  if (!v->is_number()) throw WrongType{};
  // This test must come before the signed one, which also holds for unsigned values:
  // 9223372036854775808 would turn negative there, while here it gives 9223372036854775807.
  if (v->is_number_unsigned()) {
    const auto u = v->get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(u);
  }
  if (v->is_number_integer()) return v->get<std::int64_t>();
  const double d = v->get<double>();
  if (!std::isfinite(d)) return fallback;
  // Truncated toward zero; beyond the integer range it saturates.
  if (d >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (d <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

std::optional<std::int64_t> optionalIntAt(const Json& j, const char* key) {
  if (present(j, key) == nullptr) return std::nullopt;
  return intAt(j, key, 0);
}

std::optional<std::string> textAt(const Json& j, const char* key) {
  const Json* v = present(j, key);
  if (v == nullptr) return std::nullopt;
  if (!v->is_string()) throw WrongType{};
  return v->get<std::string>();
}

// A wrong type does not throw here: 1 or "true" simply reads as false.
bool trueAt(const Json& j, const char* key) {
  const auto it = j.find(key);
  return it != j.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace quill::client::json_fields
