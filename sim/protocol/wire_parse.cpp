#include "sim/protocol/wire_parse.h"

#include "sim/protocol/wire_value.h"

#include <simdjson.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

namespace quill::sim::wire {
namespace {

namespace od = simdjson::ondemand;

[[noreturn]] void refuse(const char* what) {
  throw WireDecodeError(std::string("wire: ") + what);
}

[[noreturn]] void notJson(simdjson::error_code code) {
  throw WireDecodeError(std::string("wire: not JSON: ") + simdjson::error_message(code));
}

template <class T>
T take(simdjson::simdjson_result<T>&& result) {
  T value;
  if (const auto code = std::move(result).get(value); code != simdjson::SUCCESS) notJson(code);
  return value;
}

// A field's key: as it stands in the text when it holds no escape (most keys),
// else unescaped into the parser's buffer. The text is checked by the parser
// before any field is walked, so the closing quote is there to be found.
// Eight bytes are looked at a time; the padding after the text keeps the
// last look inside the buffer.
[[gnu::always_inline]] inline std::string_view keyOf(od::field& f) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  const char* start = f.key().raw();
  const char* at = start;
  for (;;) {
    std::uint64_t x;
    std::memcpy(&x, at, 8);
    const std::uint64_t q = x ^ (kOnes * '"'), b = x ^ (kOnes * '\\');
    const std::uint64_t hits = (((q - kOnes) & ~q) | ((b - kOnes) & ~b)) & kHigh;
    if (hits != 0) {
      at += std::countr_zero(hits) / 8;
      break;
    }
    at += 8;
  }
  if (*at == '"') return {start, static_cast<std::size_t>(at - start)};
  return take(f.unescaped_key());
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
        if (sameWireKey(i->first, j->first)) refuse("an object repeats a key");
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
bool atEnd(const od::document& doc) {
  return DocumentEnd::of(doc);
}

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
      const std::string_view key = keyOf(f);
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

// A frame's text copied ahead of the padding simdjson reads past its end,
// into one buffer each thread keeps between frames (as large as the largest
// frame it read, at most kMaxWireFrameBytes and the padding), so reading a
// frame allocates no copy of it. A read that starts while another one on the
// same thread still walks the buffer gets a copy of its own.
struct WireFrameBuffer {
  std::unique_ptr<char[]> bytes;
  std::size_t capacity = 0;
  bool busy = false;
};
thread_local WireFrameBuffer tWireFrame;

class PaddedFrameText {
 public:
  explicit PaddedFrameText(std::string_view text) {
    if (tWireFrame.busy) {
      _own = simdjson::padded_string(text);
      _view = simdjson::padded_string_view(_own.data(), _own.size(), _own.size() + simdjson::SIMDJSON_PADDING);
      return;
    }
    const std::size_t need = text.size() + simdjson::SIMDJSON_PADDING;
    if (tWireFrame.capacity < need) {
      // Grown by doubling, so frames of growing sizes copy seldom.
      const std::size_t grown = std::max(need, std::min(tWireFrame.capacity * 2,
                                                        kMaxWireFrameBytes + simdjson::SIMDJSON_PADDING));
      tWireFrame.bytes = std::make_unique_for_overwrite<char[]>(grown);
      tWireFrame.capacity = grown;
    }
    char* at = tWireFrame.bytes.get();
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    std::memset(at + text.size(), 0, simdjson::SIMDJSON_PADDING);
    tWireFrame.busy = true;
    _borrowed = true;
    _view = simdjson::padded_string_view(at, text.size(), need);
  }
  ~PaddedFrameText() {
    if (_borrowed) tWireFrame.busy = false;
  }
  PaddedFrameText(const PaddedFrameText&) = delete;
  PaddedFrameText& operator=(const PaddedFrameText&) = delete;
  [[nodiscard]] simdjson::padded_string_view view() const { return _view; }

 private:
  simdjson::padded_string _own;
  simdjson::padded_string_view _view;
  bool _borrowed = false;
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
  const PaddedFrameText padded(text);
  od::document doc;
  if (const auto code = threadParser().iterate(padded.view()).get(doc); code != simdjson::SUCCESS) notJson(code);
  TreeBuilder builder;
  return builder.document(doc);
}

std::string dumpWireJson(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// ---------------------------------------------------------------------------
// The one-pass reader.

namespace {

od::value& valueOf(void* impl) {
  return *static_cast<od::value*>(impl);
}
od::object& objectOf(void* impl) {
  return *static_cast<od::object*>(impl);
}

WireKind kindOf(od::json_type t) {
  switch (t) {
    case od::json_type::object:
      return WireKind::Object;
    case od::json_type::array:
      return WireKind::Array;
    case od::json_type::string:
      return WireKind::String;
    case od::json_type::number:
      return WireKind::Number;
    case od::json_type::boolean:
      return WireKind::Boolean;
    case od::json_type::null:
      break;
  }
  return WireKind::Null;
}

// Keys of the objects being walked, one stack for the whole frame: the
// repeated-key check needs every key of an object, and nested objects push
// theirs above it.
thread_local std::vector<std::string_view> tKeys;

void refuseRepeatedKeys(const std::string_view* first, std::size_t n) {
  if (n < 2) return;
  if (n <= 32) {
    // A key is compared with the ones before it only when one of them shares
    // its mark in a 128-bit set, which for distinct keys is seldom.
    std::uint64_t marks[2] = {0, 0};
    for (std::size_t i = 0; i < n; ++i) {
      // Its length and three of its letters: a full hash cost more than the
      // comparisons it saved.
      const std::string_view k = first[i];
      const std::size_t len = k.size();
      const auto at = [&](std::size_t j) { return static_cast<std::size_t>(static_cast<unsigned char>(k[j])); };
      const std::uint64_t h = len == 0 ? 0 : (len * 31 + at(0) * 7 + at(len - 1) * 3 + at(len / 2)) & 127;
      const std::uint64_t mark = std::uint64_t{1} << (h & 63);
      std::uint64_t& half = marks[h >> 6];
      if ((half & mark) != 0) {
        for (std::size_t j = 0; j < i; ++j) {
          if (sameWireKey(first[i], first[j])) refuse("an object repeats a key");
        }
      }
      half |= mark;
    }
    return;
  }
  std::vector<std::string_view> keys(first, first + n);
  std::sort(keys.begin(), keys.end());
  if (std::adjacent_find(keys.begin(), keys.end()) != keys.end()) refuse("an object repeats a key");
}

// Restores the key stack however the walk of one object ends.
struct KeyFrame {
  std::size_t base = tKeys.size();
  ~KeyFrame() { tKeys.resize(base); }
};

// The tree builder's walk and refusals without the tree: a value a reader
// passes over costs the parse alone.
void checkValue(od::value v, int depth) {
  switch (take(v.type())) {
    case od::json_type::object: {
      TreeBuilder::enter(depth + 1);
      od::object obj = take(v.get_object());
      const KeyFrame frame;
      for (auto field : obj) {
        od::field f = take(std::move(field));
        const std::string_view key = keyOf(f);
        if (key.size() > kMaxWireTextBytes) refuse("a key is longer than the wire allows");
        if (tKeys.size() - frame.base >= kMaxWireObjectKeys) refuse("an object holds more keys than the wire allows");
        tKeys.push_back(key);
        checkValue(f.value(), depth + 1);
      }
      refuseRepeatedKeys(tKeys.data() + frame.base, tKeys.size() - frame.base);
      return;
    }
    case od::json_type::array: {
      TreeBuilder::enter(depth + 1);
      od::array arr = take(v.get_array());
      std::size_t count = 0;
      for (auto element : arr) {
        od::value e = take(std::move(element));
        if (count++ >= kMaxWireListLength) refuse("a list holds more entries than the wire allows");
        checkValue(e, depth + 1);
      }
      return;
    }
    case od::json_type::string:
      if (take(v.get_string()).size() > kMaxWireTextBytes) refuse("a text is longer than the wire allows");
      return;
    case od::json_type::number:
      (void)TreeBuilder::number(v);
      return;
    case od::json_type::boolean:
      (void)take(v.get_bool());
      return;
    case od::json_type::null:
      if (!take(v.is_null())) notJson(simdjson::N_ATOM_ERROR);
      return;
  }
  notJson(simdjson::TAPE_ERROR);
}

}  // namespace

void WireValue::check() const {
  checkValue(valueOf(_impl), _depth);
}

void WireObject::check() {
  forEachField([](std::string_view, WireValue v) { v.check(); });
}

bool WireValue::skipNull() const {
  return take(valueOf(_impl).is_null());
}

WireKind WireValue::kind() const {
  return kindOf(take(valueOf(_impl).type()));
}

std::string_view WireValue::string() const {
  const std::string_view s = take(valueOf(_impl).get_string());
  if (s.size() > kMaxWireTextBytes) refuse("a text is longer than the wire allows");
  return s;
}

bool WireValue::stringIf(std::string_view& out) const {
  const auto code = valueOf(_impl).get_string().get(out);
  if (code == simdjson::INCORRECT_TYPE) return false;
  if (code != simdjson::SUCCESS) notJson(code);
  if (out.size() > kMaxWireTextBytes) refuse("a text is longer than the wire allows");
  return true;
}

std::optional<std::int64_t> WireValue::exactInt() const {
  // A value that is no 64-bit signed integer fails without being consumed, so
  // the other readers can still take it.
  std::int64_t i = 0;
  if (valueOf(_impl).get_int64().get(i) != simdjson::SUCCESS) return std::nullopt;
  return i;
}

double WireValue::number() const {
  od::number n;
  if (valueOf(_impl).get_number().get(n) == simdjson::SUCCESS) {
    switch (n.get_number_type()) {
      case od::number_type::signed_integer:
        return static_cast<double>(n.get_int64());
      case od::number_type::unsigned_integer:
        return static_cast<double>(n.get_uint64());
      case od::number_type::floating_point_number:
        return n.get_double();
    }
  }
  return take(valueOf(_impl).get_double());
}

bool WireValue::boolean() const {
  return take(valueOf(_impl).get_bool());
}

Json WireValue::tree() const {
  return TreeBuilder().value(valueOf(_impl), _depth);
}

void WireValue::forEachElement(FnRef<void(WireValue)> fn) const {
  TreeBuilder::enter(_depth + 1);
  od::array arr = take(valueOf(_impl).get_array());
  std::size_t count = 0;
  for (auto element : arr) {
    od::value v = take(std::move(element));
    if (count++ >= kMaxWireListLength) refuse("a list holds more entries than the wire allows");
    fn(WireValue(&v, _depth + 1));
  }
}

void WireValue::withObject(FnRef<void(WireObject&)> fn) const {
  TreeBuilder::enter(_depth + 1);
  od::object obj = take(valueOf(_impl).get_object());
  WireObject o(&obj, _depth + 1);
  fn(o);
}

namespace {

// The peeked field's value met again in the walk. A text was unescaped and
// checked when it was peeked, so here it is only read past (still read, so
// the separator after it is checked); any other value is checked again.
void passPeekedValue(od::value& v, bool peekedText, int depth) {
  if (peekedText) {
    (void)take(v.get_raw_json_string());
    return;
  }
  WireValue(&v, depth).check();
}

}  // namespace

WireObject::Tag WireObject::peekTag(std::string_view key) {
  Tag tag;
  od::value v;
  auto& obj = objectOf(_impl);
  const auto code = obj.find_field_unordered(key).get(v);
  if (code == simdjson::NO_SUCH_FIELD) {
    take(obj.reset());
    return tag;
  }
  if (code != simdjson::SUCCESS) notJson(code);
  _tagKey = key;
  tag.kind = kindOf(take(v.type()));
  if (tag.kind == WireKind::String) {
    tag.state = TagState::Text;
    tag.text = WireValue(&v, _depth).string();
    _tagText = tag.text;
    _tagIsText = true;
  } else {
    tag.state = tag.kind == WireKind::Null ? TagState::Null : TagState::Other;
    _tagValue = WireValue(&v, _depth).tree();
  }
  take(obj.reset());
  return tag;
}

void WireObject::forEachField(FnRef<void(std::string_view key, WireValue value)> fn) {
  const KeyFrame frame;
  bool tagPassed = _tagKey.empty();
  for (auto field : objectOf(_impl)) {
    od::field f = take(std::move(field));
    // The peeked field is matched on its text as written, as the lookup
    // matched it, so an escaped twin of its key is walked as any other key.
    const bool isTag = !tagPassed && f.key().unsafe_is_equal(_tagKey);
    const std::string_view key = keyOf(f);
    if (key.size() > kMaxWireTextBytes) refuse("a key is longer than the wire allows");
    if (tKeys.size() - frame.base >= kMaxWireObjectKeys) refuse("an object holds more keys than the wire allows");
    tKeys.push_back(key);
    if (isTag) {
      tagPassed = true;
      _tagIndex = tKeys.size() - frame.base - 1;
      // Read again, not skipped: the parser checks only what is read, and a
      // skipped value hides a broken separator after it.
      passPeekedValue(f.value(), _tagIsText, _depth);
      continue;
    }
    fn(key, WireValue(&f.value(), _depth));
  }
  refuseRepeatedKeys(tKeys.data() + frame.base, tKeys.size() - frame.base);
}

void WireObject::forEachKnownField(FnRef<bool(std::string_view key, WireValue value)> fn, bool takesPeekedKey) {
  const KeyFrame frame;
  bool tagPassed = _tagKey.empty();
  std::size_t count = 0;
  for (auto field : objectOf(_impl)) {
    od::field f = take(std::move(field));
    const bool isTag = !tagPassed && f.key().unsafe_is_equal(_tagKey);
    const std::string_view key = keyOf(f);
    if (key.size() > kMaxWireTextBytes) refuse("a key is longer than the wire allows");
    if (count++ >= kMaxWireObjectKeys) refuse("an object holds more keys than the wire allows");
    if (isTag) {
      tagPassed = true;
      _tagIndex = count - 1;
      tKeys.push_back(key);
      passPeekedValue(f.value(), _tagIsText, _depth);
      continue;
    }
    if (fn(key, WireValue(&f.value(), _depth))) {
      // A taken key is told apart from the others by the reader; only the
      // peeked tag, kept among the others, could still be its twin.
      if (takesPeekedKey && !_tagKey.empty() && sameWireKey(key, _tagKey)) refuseRepeatedKey();
      continue;
    }
    tKeys.push_back(key);
  }
  refuseRepeatedKeys(tKeys.data() + frame.base, tKeys.size() - frame.base);
}

void refuseRepeatedKey() {
  refuse("an object repeats a key");
}

Json WireObject::tree() {
  Json out = Json::object();
  auto& list = static_cast<std::vector<std::pair<const std::string, Json>>&>(out.get_ref<Json::object_t&>());
  // The peeked field goes back to its place in the text.
  const auto placeTag = [&] {
    if (_tagIsText && _tagIndex == list.size()) {
      list.emplace_back(std::string(_tagKey), Json(std::string(_tagText)));
      _tagIsText = false;
    } else if (_tagValue && _tagIndex == list.size()) {
      list.emplace_back(std::string(_tagKey), std::move(*_tagValue));
      _tagValue.reset();
    }
  };
  forEachField([&](std::string_view key, WireValue value) {
    placeTag();
    list.emplace_back(std::string(key), value.tree());
  });
  placeTag();
  return out;
}

std::string_view wireKindName(WireKind kind) {
  switch (kind) {
    case WireKind::Object:
      return "object";
    case WireKind::Array:
      return "array";
    case WireKind::String:
      return "string";
    case WireKind::Number:
      return "number";
    case WireKind::Boolean:
      return "boolean";
    case WireKind::Null:
      break;
  }
  return "null";
}

void readWireText(std::string_view text, FnRef<void(WireValue)> fn) {
  readWireTextAt(text, 0, fn);
}

void readWireTextAt(std::string_view text, int depth, FnRef<void(WireValue)> fn) {
  if (text.size() > kMaxWireFrameBytes) throw WireDecodeError("wire: frame too large");
  const PaddedFrameText padded(text);
  od::document doc;
  if (const auto code = threadParser().iterate(padded.view()).get(doc); code != simdjson::SUCCESS) notJson(code);
  const auto type = take(doc.type());
  if (type != od::json_type::object && type != od::json_type::array) {
    // A bare value carries no message: checked as the tree reader checks it.
    (void)TreeBuilder().document(doc);
    return;
  }
  od::value root = take(doc.get_value());
  fn(WireValue(&root, depth));
  if (!atEnd(doc)) notJson(simdjson::TRAILING_CONTENT);
}

void checkWireText(std::string_view text) {
  readWireText(text, [](WireValue root) { root.check(); });
}

}  // namespace quill::sim::wire
