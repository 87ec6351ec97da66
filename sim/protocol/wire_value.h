#pragma once
// A peer's text read in one pass, straight into records: values are handed to
// the schema's readers as the parser meets them, without building a tree.
// Every bound of parseWireJson holds on this path too (depth, list length,
// key count, text length, repeated keys, frame size), so both readers accept
// and refuse the same texts. Values the fast readers do not take are built as
// trees and read by the tree readers, so both paths decode alike.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "sim/protocol/wire_json.h"

namespace quill::sim::wire {

enum class WireKind : std::uint8_t { Object, Array, String, Number, Boolean, Null };

// Key equality for the readers' many comparisons of short keys: most pairs
// differ in length or in their first or last letter, which is checked before
// the bytes are compared. Keys up to 16 bytes are compared as two words that
// may overlap, inline, instead of through a call to memcmp. Always inlined,
// where g++ looks into the word reads of a length it cannot reach for a short
// literal key and warns about them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
[[nodiscard, gnu::always_inline]] inline bool sameWireKey(std::string_view a, std::string_view b) noexcept {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  if (n == 0) return true;
  const char* p = a.data();
  const char* q = b.data();
  if (p[0] != q[0] || p[n - 1] != q[n - 1]) return false;
  const auto word = [](const char* at, auto zero) {
    decltype(zero) w;
    std::memcpy(&w, at, sizeof w);
    return w;
  };
  if (n >= 8) {
    if (n > 16) return a == b;
    return word(p, std::uint64_t{}) == word(q, std::uint64_t{}) &&
           word(p + n - 8, std::uint64_t{}) == word(q + n - 8, std::uint64_t{});
  }
  if (n >= 4) {
    return word(p, std::uint32_t{}) == word(q, std::uint32_t{}) &&
           word(p + n - 4, std::uint32_t{}) == word(q + n - 4, std::uint32_t{});
  }
  return n < 3 || p[1] == q[1];
}
#pragma GCC diagnostic pop

// A cheap hash of a short key for the readers' dispatch tables: its length and
// six of its letters (first, last and four between), mixed by one
// multiplication. Keys that share it are told apart by sameWireKey.
[[nodiscard, gnu::always_inline]] constexpr std::uint64_t wireKeyHash(std::string_view k) noexcept {
  const std::size_t n = k.size();
  std::uint64_t x = n;
  if (n > 0) {
    const auto at = [&](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(k[i])); };
    x |= at(0) << 8 | at(n - 1) << 16 | at(n / 2) << 24 | at(n / 3) << 32 | at(2 * n / 3) << 40 | at(n / 4) << 48;
  }
  return x * 0x9E3779B97F4A7C15ULL;
}

// A non-owning callable reference, so the readers take lambdas without a
// std::function allocation per object.
template <class Sig>
class FnRef;
template <class R, class... A>
class FnRef<R(A...)> {
 public:
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, FnRef>) FnRef(F&& f)  // NOLINT: implicit by design
      : _obj(const_cast<void*>(static_cast<const void*>(&f))), _call([](void* o, A... a) -> R {
          return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<A>(a)...);
        }) {}
  R operator()(A... a) const { return _call(_obj, std::forward<A>(a)...); }

 private:
  void* _obj;
  R (*_call)(void*, A...);
};

class WireObject;

// One value of the text, read once: either by one of the typed readers, or
// whole as a tree, or by walking its fields or elements.
class WireValue {
 public:
  WireValue(void* impl, int depth) : _impl(impl), _depth(depth) {}

  [[nodiscard]] WireKind kind() const;
  // Only for WireKind::String; refuses a text longer than the wire allows.
  [[nodiscard]] std::string_view string() const;
  // Only for WireKind::Number: the value when it is a 64-bit signed integer.
  // Of any other kind the value is left as it was, so a reader may ask this
  // first and look at the kind only when it gets nothing.
  [[nodiscard]] std::optional<std::int64_t> exactInt() const;
  // The text when the value is a string (refused as string() refuses it when
  // too long or badly escaped); a value of another kind is left as it was.
  [[nodiscard]] bool stringIf(std::string_view& out) const;
  // Only for WireKind::Number: the value as the tree reads it as a double.
  [[nodiscard]] double number() const;
  // Only for WireKind::Boolean.
  [[nodiscard]] bool boolean() const;
  // The whole value as a tree.
  [[nodiscard]] Json tree() const;
  // Walks a value nobody reads with every refusal of tree(), building nothing.
  void check() const;
  // True when the value is null, which is then passed over as check() passes
  // it; any other value is left as it was.
  [[nodiscard]] bool skipNull() const;
  // Only for WireKind::Array; each element in order.
  void forEachElement(FnRef<void(WireValue)> fn) const;
  // Only for WireKind::Object.
  void withObject(FnRef<void(WireObject&)> fn) const;

 private:
  void* _impl;
  int _depth;
};

// The fields of one object, each key unescaped once and checked against the
// bounds and against the keys before it.
class WireObject {
 public:
  WireObject(void* impl, int depth) : _impl(impl), _depth(depth) {}

  enum class TagState : std::uint8_t { Missing, Null, Text, Other };
  struct Tag {
    TagState state = TagState::Missing;
    std::string_view text;
    WireKind kind = WireKind::Null;
  };
  // Looks a dispatch key up ahead of the walk (written as it stands, without
  // escapes); forEachField then passes over that field, which was read here.
  [[nodiscard]] Tag peekTag(std::string_view key);
  void forEachField(FnRef<void(std::string_view key, WireValue value)> fn);
  // The same walk for a reader of a fixed set of distinct keys: fn returns
  // true for a key it took as one of that set, and refuses such a key itself
  // when it comes twice (refuseRepeatedKey), so only the keys it did not take
  // are kept for the check of repeats, which costs most of the walk of a
  // small object. A reader none of whose keys is the peeked one's says so
  // (takesPeekedKey false), and its keys are then not compared with it.
  void forEachKnownField(FnRef<bool(std::string_view key, WireValue value)> fn, bool takesPeekedKey = true);
  // The key peekTag looked up, empty before it.
  [[nodiscard]] std::string_view peekedKey() const { return _tagKey; }
  // The whole object as a tree (the tag peeked before is in it).
  [[nodiscard]] Json tree();
  // The object's fields walked as check() walks a value.
  void check();

 private:
  void* _impl;
  int _depth;
  std::string_view _tagKey;
  // A text tag is kept as the parser's view and made a tree value only if
  // tree() asks for it; any other tag is kept as its tree.
  std::string_view _tagText;
  bool _tagIsText = false;
  std::optional<Json> _tagValue;
  std::size_t _tagIndex = static_cast<std::size_t>(-1);
};

// The refusal of a key an object holds twice, for the readers that find
// repeats of their own keys.
[[noreturn]] void refuseRepeatedKey();

// A reader's own keys taken so far, by their place in its list, for
// forEachKnownField: the second take of one is the object's repeated key.
class TakenKeys {
 public:
  void take(unsigned place) {
    const std::uint64_t bit = std::uint64_t{1} << place;
    if ((_bits & bit) != 0) refuseRepeatedKey();
    _bits |= bit;
  }

 private:
  std::uint64_t _bits = 0;
};

// The name of a kind as type errors give it, the same as the tree's names.
[[nodiscard]] std::string_view wireKindName(WireKind kind);

// Parses text (bounded by kMaxWireFrameBytes) and hands its root to fn; the
// text after the root must be empty.
void readWireText(std::string_view text, FnRef<void(WireValue)> fn);
// The same for a text that stands at a depth of a larger one (an element cut
// out of a list), so its bounds are those of its place there.
void readWireTextAt(std::string_view text, int depth, FnRef<void(WireValue)> fn);

}  // namespace quill::sim::wire
