#pragma once
// Codecs for records that other areas own and read themselves.
#include <stdexcept>
#include <string>

#include "sim/appearance/character_piece_appearance.h"
#include "sim/protocol/wire_schema.h"
#include "sim/protocol/wire_value.h"

namespace quill::sim::wire {

// A record of another area, whose reader cannot know the wire's error type
// and reports a value of the wrong JSON kind with std::invalid_argument. The
// wire turns that into its own decode error, so the connection's edge, which
// catches decode errors, sees a bad message and not an unknown failure.
template <class R>
struct ForeignRecordCodec : RecordCodec<R> {
  void read(const Json& v, R& out, std::string_view key) const {
    try {
      RecordCodec<R>::read(v, out, key);
    } catch (const std::invalid_argument& e) {
      throw WireDecodeError("wire: \"" + std::string(key) + "\": " + e.what());
    }
  }
  void read(const Json& v, std::optional<R>& out, std::string_view key) const {
    try {
      RecordCodec<R>::read(v, out, key);
    } catch (const std::invalid_argument& e) {
      throw WireDecodeError("wire: \"" + std::string(key) + "\": " + e.what());
    }
  }
};

// A look read from the text as CharacterPieceAppearance::fromJson reads its
// tree: an empty object is the default look, a piece id that is neither a
// string nor null fails the message, colours follow the object's colour form
// wherever its key stands.
[[nodiscard]] CharacterPieceAppearance appearanceFromWire(WireObject& obj);

// A look written straight to text, byte for byte its toJson object: the
// pieces, the colour form, then each colour that is set.
template <>
void RecordCodec<CharacterPieceAppearance>::writeText(const CharacterPieceAppearance& a, WireWriter& w) const;

// Only objects are read from the text; any other kind reads as its tree does.
inline bool fast(const ForeignRecordCodec<CharacterPieceAppearance>&, WireValue v, WireKind k,
                 CharacterPieceAppearance& out, std::string_view) {
  if (k != WireKind::Object) return false;
  v.withObject([&](WireObject& o) { out = appearanceFromWire(o); });
  return true;
}
inline bool fast(const ForeignRecordCodec<CharacterPieceAppearance>&, WireValue v, WireKind k,
                 std::optional<CharacterPieceAppearance>& out, std::string_view) {
  if (k != WireKind::Object) return false;
  v.withObject([&](WireObject& o) { out = appearanceFromWire(o); });
  return true;
}

}  // namespace quill::sim::wire
