/*
 * Turns single JSON values into the integers, doubles and strings that the schema codecs store,
 * and finds the values those codecs read. A value of the wrong kind or size ends in one of the two
 * throw helpers, which name the key in a WireDecodeError. A missing key and a null one both come
 * back as nullptr, so the caller leaves its field at the default.
 */
#include "sim/protocol/wire_read.h"

#include "sim/core/numbers.h"
#include "sim/core/text.h"
#include "sim/protocol/wire_schema.h"

#include <algorithm>

namespace quill::sim::wire {

void throwTypeError(std::string_view key, std::string_view expected, const Json& got) {
  throw WireDecodeError("wire: \"" + std::string(key) + "\" expects " + std::string(expected) + ", got " +
                        std::string(got.type_name()));
}

void throwBoundsError(std::string_view key, std::string_view what) {
  throw WireDecodeError("wire: \"" + std::string(key) + "\" " + std::string(what));
}

std::int64_t numberToInt(const Json& v) noexcept {
  switch (v.type()) {
    case Json::value_t::number_integer:
      return v.get_ref<const Json::number_integer_t&>();
    case Json::value_t::number_unsigned: {
      const auto u = v.get_ref<const Json::number_unsigned_t&>();
      // Clamped before the cast, which would turn 9223372036854775808 into a negative number; it
      // reads as 9223372036854775807.
      return u > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(u);
    }
    case Json::value_t::number_float:
      return saturatingInt(v.get_ref<const Json::number_float_t&>());
    default:
      return 0;
  }
}

std::int64_t readInt(const Json& v, std::string_view key) {
  // numberToInt gives 0 for a non-number, so the kind must be refused here or a string would pass
  // as 0.
  if (!v.is_number()) throwTypeError(key, "a number", v);
  return numberToInt(v);
}

double readDouble(const Json& v, std::string_view key) {
  if (!v.is_number()) throwTypeError(key, "a number", v);
  return v.get<double>();
}

std::string readString(const Json& v, std::string_view key) {
  if (!v.is_string()) throwTypeError(key, "a string", v);
  const auto& s = v.get_ref<const std::string&>();
  // Counts bytes, not characters, and runs before the copy is made; a text of exactly the limit
  // passes.
  if (s.size() > kMaxWireTextBytes) throwBoundsError(key, "is longer than the wire allows");
  return s;
}

Json writeString(std::string_view s) {
  if (isValidUtf8(s)) return Json(std::string(s));
  return Json(sanitizeUtf8(s));
}

const Json* presentValue(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  const auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

// Also called with objects by the map codecs, where size() counts the keys.
void checkListLength(const Json& array, std::string_view key) {
  if (array.size() > kMaxWireListLength) throwBoundsError(key, "holds more entries than the wire allows");
}

std::string jsonScalarText(const Json& v) {
  switch (v.type()) {
    case Json::value_t::string:
      return v.get<std::string>();
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return v.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return v.dump();
    default:
      // Arrays and objects may hold strings with broken UTF-8, on which the default dump throws;
      // replace substitutes those bytes instead.
      return v.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

namespace detail {

// The index holds views of obj's keys and pointers to its values, so obj must outlive the lookup
// and stay unchanged.
KeyLookup::KeyLookup(const Json& obj) : _obj(obj) {
  // With 16 entries or fewer, or a non-object, _sorted stays empty, which tells find to search obj
  // directly.
  if (!obj.is_object() || obj.size() <= 16) return;
  _sorted.reserve(obj.size());
  for (auto it = obj.begin(); it != obj.end(); ++it) _sorted.emplace_back(it.key(), &*it);
  std::sort(_sorted.begin(), _sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

const Json* KeyLookup::find(std::string_view key) const {
  if (_sorted.empty()) return presentValue(_obj, key);
  const auto it = std::lower_bound(_sorted.begin(), _sorted.end(), key,
                                   [](const auto& e, std::string_view k) { return e.first < k; });
  // lower_bound stops at the first key not less than the wanted one, which may be a different key,
  // hence the equality test.
  if (it == _sorted.end() || it->first != key || it->second->is_null()) return nullptr;
  return it->second;
}

}  // namespace detail
}  // namespace quill::sim::wire
