/*
 * Reads values out of JSON content files and turns bad input into ContentError messages that say
 * where the fault lies. The basic readers share one path: present finds the key and treats null as
 * absent, a type check throws through throwWrongType, and the value is converted. The require
 * functions add an error for a missing value, and the lenient ones also accept numbers written as
 * text. Callers wrap a failing record with recordLabel and rethrowInRecord, so that a message
 * gains its file and record on the way out.
 */
#include "imports/content_json.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <nlohmann/json.hpp>

#include "sim/core/numbers.h"
#include "sim/core/text.h"

namespace quill::sim {

Json parseContentJson(const std::string& text, const std::string& path) {
  try {
    return Json::parse(text);
  } catch (const Json::parse_error& e) {
    throw ContentError(path + ": not JSON (" + e.what() + ")");
  }
}

namespace {

// A fractional number is shown with its value, because "must be a whole number, not a number"
// would not tell the reader what is wrong.
std::string kindName(const Json& value) {
  switch (value.type()) {
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "a number";
    case Json::value_t::number_float:
      return "the number " + value.dump();
    case Json::value_t::string:
      return "a text";
    case Json::value_t::boolean:
      return "a boolean";
    case Json::value_t::array:
      return "a list";
    case Json::value_t::object:
      return "an object";
    case Json::value_t::null:
      return "null";
    default:
      return "something else";
  }
}

}  // namespace

void throwWrongType(std::string_view key, std::string_view wanted, const Json& value) {
  throw ContentError("\"" + std::string(key) + "\" must be " + std::string(wanted) + ", not " + kindName(value));
}

// Prefers the record's id and falls back to its position. For kind "item", an id of 7 gives item
// 7, a text id is quoted and cut to 64 UTF-16 units, and a record without a usable id at index 3
// gives item #3.
std::string recordLabel(const Json& record, std::string_view kind, std::size_t index) {
  std::string label(kind);
  if (const Json* id = present(record, "id")) {
    if (id->is_number_integer()) return label + " " + std::to_string(id->get<std::int64_t>());
    if (id->is_number()) return label + " " + id->dump();
    if (id->is_string())
      return label + " \"" + sanitizeUtf8(truncateUtf16(id->get_ref<const std::string&>(), 64)) + "\"";
  }
  return label + " #" + std::to_string(index);
}

// Call this from inside a catch block: the bare throw picks up the exception being handled, and
// with none in flight it ends the program. Exceptions not derived from std::exception pass through
// unchanged.
void rethrowInRecord(const std::string& file, const std::string& record) {
  try {
    throw;
  } catch (const std::exception& e) {
    throw ContentError(file + ": " + record + ": " + e.what());
  }
}

// The pointer refers into the object itself, so it is valid only while that object lives and is
// not modified.
const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

const Json* present(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  return value == nullptr || value->is_null() ? nullptr : value;
}

// Expects a number; the readers check that first. The library reports unsigned values as integers
// too, hence the extra test on the signed branch. An unsigned value above the signed 64-bit
// maximum is clamped to that maximum, where a plain cast would turn it negative.
std::int64_t truncatedInt(const Json& number) {
  if (number.is_number_integer() && !number.is_number_unsigned()) return number.get<std::int64_t>();
  if (number.is_number_unsigned()) {
    const auto u = number.get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(u);
  }
  return saturatingInt(number.get<double>());
}

// Clamps instead of wrapping: 3000000000 becomes 2147483647.
std::int32_t saturatingInt32(std::int64_t value) noexcept {
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

std::optional<std::int64_t> readNumberAsInt(const Json& object, std::string_view key) {
  const Json* v = present(object, key);
  if (v == nullptr) return std::nullopt;
  if (!v->is_number()) throwWrongType(key, "a number", *v);
  return truncatedInt(*v);
}

// Stricter than readNumberAsInt, since it goes by how the number is written: 3 is accepted, but
// 3.0 is parsed as a floating-point value and refused.
std::optional<std::int64_t> readWholeInt(const Json& object, std::string_view key) {
  const Json* v = present(object, key);
  if (v == nullptr) return std::nullopt;
  if (!v->is_number_integer()) throwWrongType(key, "a whole number", *v);
  return truncatedInt(*v);
}

std::optional<double> readDouble(const Json& object, std::string_view key) {
  const Json* v = present(object, key);
  if (v == nullptr) return std::nullopt;
  if (!v->is_number()) throwWrongType(key, "a number", *v);
  return v->get<double>();
}

std::optional<std::string> readString(const Json& object, std::string_view key) {
  const Json* v = present(object, key);
  if (v == nullptr) return std::nullopt;
  if (!v->is_string()) throwWrongType(key, "a text", *v);
  return v->get<std::string>();
}

std::optional<bool> readBool(const Json& object, std::string_view key) {
  const Json* v = present(object, key);
  if (v == nullptr) return std::nullopt;
  if (!v->is_boolean()) throwWrongType(key, "a boolean", *v);
  return v->get<bool>();
}

// Null means the key is absent or null, while an empty list comes back as a valid pointer. Callers
// must check before walking it.
const Json* readList(const Json& object, std::string_view key) {
  const Json* v = present(object, key);
  if (v != nullptr && !v->is_array()) throwWrongType(key, "a list", *v);
  return v;
}

const Json* readObject(const Json& object, std::string_view key) {
  const Json* v = present(object, key);
  if (v != nullptr && !v->is_object()) throwWrongType(key, "an object", *v);
  return v;
}

namespace {

// Also reached for an explicit null, which the readers treat as absent. Being noreturn, it lets
// the callers dereference their optional right after the check.
[[noreturn]] void throwMissing(std::string_view key) {
  throw ContentError("missing \"" + std::string(key) + "\"");
}

}  // namespace

std::int64_t requireNumberAsInt(const Json& object, std::string_view key) {
  const auto v = readNumberAsInt(object, key);
  if (!v) throwMissing(key);
  return *v;
}

std::int64_t requireWholeInt(const Json& object, std::string_view key) {
  const auto v = readWholeInt(object, key);
  if (!v) throwMissing(key);
  return *v;
}

std::string requireString(const Json& object, std::string_view key) {
  auto v = readString(object, key);
  if (!v) throwMissing(key);
  return std::move(*v);
}

// Does not throw: an absent key, null, the number 1 and the text "true" all give false.
bool isJsonTrue(const Json& object, std::string_view key) {
  const Json* v = member(object, key);
  return v != nullptr && v->is_boolean() && v->get<bool>();
}

// Unlike readDouble, a value of the wrong type gives no result instead of an error.
std::optional<double> finiteNumber(const Json& object, std::string_view key) {
  const Json* v = member(object, key);
  if (v == nullptr || !v->is_number()) return std::nullopt;
  const double d = v->get<double>();
  return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

std::optional<std::int64_t> parseIntText(std::string_view text) {
  text = trimAscii(text);
  // std::from_chars does not accept a leading plus sign, so "+5" would otherwise be refused.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up: "12" gives 12, while "12px" and "2.5" give nothing. A value
  // too large for 64 bits also gives nothing and is not clamped.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> parseDoubleText(std::string_view text) {
  text = trimAscii(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // std::from_chars reads "inf" and "nan" as valid numbers, so the finite check is what keeps them
  // out.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

namespace {

std::string textOf(const Json& value) {
  // A string is returned without quotes so that it can be parsed as a number. Other values are
  // dumped, with invalid UTF-8 replaced, because the library's default is to throw on it.
  return value.is_string() ? value.get<std::string>() : value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

// A null counts as absent in both: item files leave keys empty so, and an
// empty key must take its default rather than fail the whole item load.
std::optional<std::int64_t> lenientInt(const Json& object, std::string_view key) {
  const Json* v = present(object, key);
  if (v == nullptr) return std::nullopt;
  if (v->is_number()) return truncatedInt(*v);
  // Text that is not a whole number counts as absent: "12" gives 12, but "abc" or a boolean gives
  // no value and no error.
  return parseIntText(textOf(*v));
}

std::optional<double> lenientDouble(const Json& object, std::string_view key) {
  const Json* v = present(object, key);
  if (v == nullptr) return std::nullopt;
  if (v->is_number()) return v->get<double>();
  const auto parsed = parseDoubleText(textOf(*v));
  // Differs from lenientInt here: a text such as "abc" is an error that quotes the value, not a
  // missing number.
  if (!parsed) throw ContentError("\"" + std::string(key) + "\" must be a number, not " + textOf(*v));
  return parsed;
}

// Anything that cannot be read as a version becomes 0, including a null pointer: "3" gives 3 and
// "1.2" gives 0.
std::int64_t parseContentVersion(const Json* value) {
  if (value == nullptr) return 0;
  if (value->is_number()) return truncatedInt(*value);
  if (value->is_string()) return parseIntText(value->get_ref<const std::string&>()).value_or(0);
  return 0;
}

// Halves move away from zero, so 2.5 gives 3 and -2.5 gives -3. The result goes through
// saturatingInt because a plain cast of a double outside the integer's range is undefined.
std::int64_t roundHalfAway(double value) noexcept {
  return saturatingInt(std::round(value));
}

}  // namespace quill::sim
