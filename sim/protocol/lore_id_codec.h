#pragma once
// The lore id codec, for the families whose events name a lore entry; apart
// from the shared codecs because its in-order reader needs the ordered text.
#include "sim/protocol/wire_ordered.h"
#include "sim/protocol/wire_schema.h"

namespace quill::sim::wire {

// Only a non-empty string names a lore entry; any other value, of any kind,
// reads as none rather than failing the message: a sign or a story flag from
// a newer or careless sender must still be shown.
struct LoreIdCodec {
  void read(const Json& v, std::optional<std::string>& out, std::string_view key) const {
    out.reset();
    if (v.is_string() && !v.get_ref<const std::string&>().empty()) out = readString(v, key);
  }
  [[nodiscard]] Json write(const std::optional<std::string>& s) const { return s ? writeString(*s) : Json(); }
  void writeText(const std::optional<std::string>& s, WireWriter& w) const { s ? w.string(*s) : w.null(); }
  // A text, none when empty; any other kind is the general reader's.
  using ReadsInOrder = LoreIdCodec;
  static bool readInOrder(OrderedText& t, std::optional<std::string>& out) {
    std::string_view s;
    if (!t.string(s)) return false;
    if (s.empty()) {
      out.reset();
    } else {
      out.emplace(s);
    }
    return true;
  }
  [[nodiscard]] std::optional<std::string> sample(const std::optional<std::string>&, int seed) const {
    return "lore." + std::to_string(seed);
  }
};

}  // namespace quill::sim::wire
