#include "sim/protocol/wire_parse.h"

#include <simdjson.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

namespace quill::sim::wire {
namespace {

namespace od = simdjson::ondemand;

[[noreturn]] void refuse(const char* what) { throw WireDecodeError(std::string("wire: ") + what); }

[[noreturn]] void notJson(simdjson::error_code code) {
  throw WireDecodeError(std::string("wire: not JSON: ") + simdjson::error_message(code));
}

template <class T>
T take(simdjson::simdjson_result<T>&& result) {
  T value;
  if (const auto code = std::move(result).get(value); code != simdjson::SUCCESS) notJson(code);
  return value;
}

// Two readers of one text must never see different messages, so a key that
// appears twice refuses the whole frame. Small objects compare pairwise;
// larger ones sort their keys once, which keeps the check O(n log n).
void refuseRepeatedKeys(const Json::object_t& entries) {
  const std::size_t n = entries.size();
  if (n < 2) return;
  if (n <= 16) {
    for (auto i = entries.begin() + 1; i != entries.end(); ++i) {
      for (auto j = entries.begin(); j != i; ++j) {
        if (i->first == j->first) refuse("an object repeats a key");
      }
    }
    return;
  }
  std::vector<std::string_view> keys;
  keys.reserve(n);
  for (const auto& entry : entries) keys.emplace_back(entry.first);
  std::sort(keys.begin(), keys.end());
  if (std::adjacent_find(keys.begin(), keys.end()) != keys.end()) refuse("an object repeats a key");
}

Json readNumber(od::number number) {
  switch (number.get_number_type()) {
    case od::number_type::signed_integer:
      return Json(number.get_int64());
    case od::number_type::unsigned_integer:
      return Json(number.get_uint64());
    case od::number_type::floating_point_number:
      break;
  }
  return Json(number.get_double());
}

// simdjson 3.0 checks for trailing text only after a scalar root; after an
// object or a list it is asked of the document's iterator, which the document
// keeps to itself.
struct DocumentEnd : od::document {
  static bool of(const od::document& doc) { return (doc.*(&DocumentEnd::iter)).at_end(); }
};
bool atEnd(const od::document& doc) { return DocumentEnd::of(doc); }

class TreeBuilder {
 public:
  Json value(od::value v, int depth) {
    switch (take(v.type())) {
      case od::json_type::object:
        return object(take(v.get_object()), depth + 1);
      case od::json_type::array:
        return array(take(v.get_array()), depth + 1);
      case od::json_type::string:
        return Json(text(take(v.get_string())));
      case od::json_type::number:
        return number(v);
      case od::json_type::boolean:
        return Json(take(v.get_bool()));
      case od::json_type::null:
        if (!take(v.is_null())) notJson(simdjson::N_ATOM_ERROR);
        return Json();
    }
    notJson(simdjson::TAPE_ERROR);
  }

  Json document(od::document& doc) {
    Json out;
    switch (take(doc.type())) {
      case od::json_type::object:
        out = object(take(doc.get_object()), 1);
        break;
      case od::json_type::array:
        out = array(take(doc.get_array()), 1);
        break;
      case od::json_type::string:
        out = Json(text(take(doc.get_string())));
        break;
      case od::json_type::number: {
        double d = 0;
        if (auto n = doc.get_number(); n.error() == simdjson::SUCCESS) {
          out = readNumber(n.value_unsafe());
        } else if (doc.get_double().get(d) == simdjson::SUCCESS) {
          out = Json(d);
        } else {
          notJson(n.error());
        }
        break;
      }
      case od::json_type::boolean:
        out = Json(take(doc.get_bool()));
        break;
      case od::json_type::null:
        if (!take(doc.is_null())) notJson(simdjson::N_ATOM_ERROR);
        break;
    }
    if (!atEnd(doc)) notJson(simdjson::TRAILING_CONTENT);
    return out;
  }

 private:
  static void enter(int depth) {
    if (depth > kMaxWireDepth) refuse("nested deeper than the wire allows");
  }

  static std::string text(std::string_view s) {
    if (s.size() > kMaxWireTextBytes) refuse("a text is longer than the wire allows");
    return std::string(s);
  }

  static Json number(od::value v) {
    od::number n;
    if (v.get_number().get(n) == simdjson::SUCCESS) return readNumber(n);
    // Integers beyond 64 bits read as the nearest double, as every JSON reader
    // of the project has always read them.
    double d = 0;
    if (const auto code = v.get_double().get(d); code != simdjson::SUCCESS) notJson(code);
    return Json(d);
  }

  Json object(od::object obj, int depth) {
    enter(depth);
    Json out = Json::object();
    auto& entries = out.get_ref<Json::object_t&>();
    auto& list = static_cast<std::vector<std::pair<const std::string, Json>>&>(entries);
    for (auto field : obj) {
      od::field f = take(std::move(field));
      const std::string_view key = take(f.unescaped_key());
      if (key.size() > kMaxWireTextBytes) refuse("a key is longer than the wire allows");
      if (list.size() >= kMaxWireObjectKeys) refuse("an object holds more keys than the wire allows");
      // Appended without the map's own lookup, which is linear per key.
      list.emplace_back(std::string(key), value(f.value(), depth));
    }
    refuseRepeatedKeys(entries);
    return out;
  }

  Json array(od::array arr, int depth) {
    enter(depth);
    Json out = Json::array();
    auto& items = out.get_ref<Json::array_t&>();
    for (auto element : arr) {
      od::value v = take(std::move(element));
      if (items.size() >= kMaxWireListLength) refuse("a list holds more entries than the wire allows");
      items.push_back(value(v, depth));
    }
    return out;
  }
};

od::parser& threadParser() {
  // One parser per thread keeps its buffers between frames; the depth limit
  // is ours (checked while building), simdjson's only guards its own stack.
  thread_local od::parser parser(kMaxWireFrameBytes);
  return parser;
}

}  // namespace

Json parseWireJson(std::string_view text) {
  if (text.size() > kMaxWireFrameBytes) throw WireDecodeError("wire: frame too large");
  const simdjson::padded_string padded(text);
  od::document doc;
  if (const auto code = threadParser().iterate(padded).get(doc); code != simdjson::SUCCESS) notJson(code);
  TreeBuilder builder;
  return builder.document(doc);
}

std::string dumpWireJson(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace quill::sim::wire
