/*
 * Turns a JSON array into a typed list and back, either as a Json tree or as calls on a
 * WireWriter, with policy members deciding what becomes of input that does not fit. The codecs
 * keep no state between calls. Each plain list read clears its target, settles a value that is no
 * array, checks the length and then goes through the elements in order. The target is cleared
 * first, so a read that throws has already lost the old contents.
 */
#pragma once
// The list codecs of the message schemas (wire_schema.h): lists of integers,
// of integers or nulls, of doubles and of texts, and how their elements are
// read.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/protocol/wire_json.h"
#include "sim/protocol/wire_read.h"
#include "sim/protocol/wire_write.h"

namespace quill::sim::wire {

// How the elements of an int or string list are read.
enum class Elems : std::uint8_t {
  // The first four values are acted on by IntListCodec, the other five by StringListCodec. A value
  // from the wrong group matches no branch there, so unfit elements are simply dropped.
  SkipNonNumbers,    // only numbers stay, cut to integers
  MustBeNumber,      // any other element is a type error
  NonNumbersAsZero,  // every position kept
  NonNumbersAsMinusOne,
  SkipNonStringsAndEmpty,
  NonStringsToText,
  NonStringsAsEmpty,
  MustBeString,
  SkipNonStrings,  // empty strings kept
};
// Null counts as a non-array too, so Empty turns it into an empty list.
enum class NonArray : std::uint8_t { TypeError, Empty };

struct IntListCodec {
  Elems elems = Elems::SkipNonNumbers;
  NonArray nonArray = NonArray::TypeError;
  void read(const Json& v, std::vector<std::int64_t>& out, std::string_view key) const {
    out.clear();
    if (!v.is_array()) {
      if (nonArray == NonArray::TypeError) throwTypeError(key, "an array", v);
      return;
    }
    // Checked before reserve, so that a peer's element count is tested before it sizes an
    // allocation.
    checkListLength(v, key);
    out.reserve(v.size());
    for (const auto& e : v) {
      // Numbers are taken alike in every mode; elems matters only for the rest. [1,"x",3] becomes
      // 1,3 when skipping, 1,0,3 with NonNumbersAsZero and 1,-1,3 with NonNumbersAsMinusOne.
      if (e.is_number()) {
        out.push_back(numberToInt(e));
      } else if (elems == Elems::MustBeNumber) {
        throwTypeError(key, "numbers", e);
      } else if (elems == Elems::NonNumbersAsZero) {
        out.push_back(0);
      } else if (elems == Elems::NonNumbersAsMinusOne) {
        out.push_back(-1);
      }
    }
  }
  // Reads into a local list, so out keeps its old value if the read throws. On return out always
  // holds a list: null under NonArray::Empty gives an empty one, not nullopt.
  void read(const Json& v, std::optional<std::vector<std::int64_t>>& out, std::string_view key) const {
    std::vector<std::int64_t> list;
    read(v, list, key);
    out = std::move(list);
  }
  [[nodiscard]] Json write(const std::vector<std::int64_t>& list) const { return Json(list); }
  // A missing list is written as null, an empty one as [].
  [[nodiscard]] Json write(const std::optional<std::vector<std::int64_t>>& list) const {
    return list ? Json(*list) : Json();
  }
  void writeText(const std::vector<std::int64_t>& list, WireWriter& w) const {
    w.beginArray();
    for (const auto v : list) {
      w.element();
      w.integer(v);
    }
    w.endArray();
  }
  void writeText(const std::optional<std::vector<std::int64_t>>& list, WireWriter& w) const {
    list ? writeText(*list, w) : w.null();
  }
  // The unnamed list only selects the overload by field type. Seed 4 gives 5 and 11.
  [[nodiscard]] std::vector<std::int64_t> sample(const std::vector<std::int64_t>&, int seed) const {
    return {seed + 1, seed + 7};
  }
  [[nodiscard]] std::optional<std::vector<std::int64_t>> sample(const std::optional<std::vector<std::int64_t>>&,
                                                                int seed) const {
    return std::vector<std::int64_t>{seed + 3};
  }
};

// *nulls kept*: null elements stay empty slots; other non-numbers per elems.
struct NullableIntListCodec {
  // When false, other elements are dropped and later ones move up: [1,null,"x",2] becomes 1, an
  // empty slot, 2.
  bool otherElementsAreTypeErrors = true;
  NonArray nonArray = NonArray::Empty;
  void read(const Json& v, std::vector<std::optional<std::int64_t>>& out, std::string_view key) const {
    out.clear();
    if (!v.is_array()) {
      if (nonArray == NonArray::TypeError) throwTypeError(key, "an array", v);
      return;
    }
    checkListLength(v, key);
    out.reserve(v.size());
    for (const auto& e : v) {
      if (e.is_null()) {
        out.emplace_back();
      } else if (e.is_number()) {
        out.emplace_back(numberToInt(e));
      } else if (otherElementsAreTypeErrors) {
        throwTypeError(key, "numbers or null", e);
      }
    }
  }
  [[nodiscard]] Json write(const std::vector<std::optional<std::int64_t>>& list) const {
    // Starts as an array because a default Json is null, which an empty list would otherwise be
    // written as.
    Json a = Json::array();
    for (const auto& e : list) a.push_back(e ? Json(*e) : Json());
    return a;
  }
  void writeText(const std::vector<std::optional<std::int64_t>>& list, WireWriter& w) const {
    w.beginArray();
    for (const auto& e : list) {
      w.element();
      e ? w.integer(*e) : w.null();
    }
    w.endArray();
  }
  [[nodiscard]] std::vector<std::optional<std::int64_t>> sample(const std::vector<std::optional<std::int64_t>>&,
                                                                int seed) const {
    // Covers both kinds of slot: seed 4 gives 5, empty, 6.
    return {seed + 1, std::nullopt, seed + 2};
  }
};

// Has no element policy: non-numbers are always dropped, so [1.5,null,2] becomes 1.5, 2.
struct DoubleListCodec {
  NonArray nonArray = NonArray::TypeError;
  void read(const Json& v, std::vector<double>& out, std::string_view key) const {
    out.clear();
    if (!v.is_array()) {
      if (nonArray == NonArray::TypeError) throwTypeError(key, "an array", v);
      return;
    }
    checkListLength(v, key);
    for (const auto& e : v) {
      if (e.is_number()) out.push_back(e.get<double>());
    }
  }
  [[nodiscard]] Json write(const std::vector<double>& list) const { return Json(list); }
  void writeText(const std::vector<double>& list, WireWriter& w) const {
    w.beginArray();
    for (const auto v : list) {
      w.element();
      w.number(v);
    }
    w.endArray();
  }
  [[nodiscard]] std::vector<double> sample(const std::vector<double>&, int seed) const { return {seed + 0.5, 2.25}; }
};

struct StringListCodec {
  Elems elems = Elems::SkipNonStringsAndEmpty;
  NonArray nonArray = NonArray::TypeError;
  void read(const Json& v, std::vector<std::string>& out, std::string_view key) const {
    out.clear();
    if (!v.is_array()) {
      if (nonArray == NonArray::TypeError) throwTypeError(key, "an array", v);
      return;
    }
    checkListLength(v, key);
    out.reserve(v.size());
    for (const auto& e : v) {
      if (e.is_string()) {
        std::string s = readString(e, key);
        // Only this mode drops empty strings, and positions then shift: ["a","",3,"b"] becomes
        // "a", "b".
        if (s.empty() && elems == Elems::SkipNonStringsAndEmpty) continue;
        out.push_back(std::move(s));
      } else if (elems == Elems::NonStringsToText) {
        out.push_back(jsonScalarText(e));
      } else if (elems == Elems::NonStringsAsEmpty) {
        out.emplace_back();
      } else if (elems == Elems::MustBeString) {
        throwTypeError(key, "strings", e);
      }
    }
  }
  [[nodiscard]] Json write(const std::vector<std::string>& list) const {
    Json a = Json::array();
    // Built one by one so that each text passes through writeString, which Json(list) would
    // bypass.
    for (const auto& s : list) a.push_back(writeString(s));
    return a;
  }
  void writeText(const std::vector<std::string>& list, WireWriter& w) const {
    w.beginArray();
    for (const auto& s : list) {
      w.element();
      w.string(s);
    }
    w.endArray();
  }
  [[nodiscard]] std::vector<std::string> sample(const std::vector<std::string>&, int seed) const {
    // Neither text is empty, so both survive a read under the default elems.
    return {"a" + std::to_string(seed), "b" + std::to_string(seed)};
  }
};

}  // namespace quill::sim::wire
