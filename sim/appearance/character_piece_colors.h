#pragma once
// One colour key of a look as CharacterPieceAppearance::fromJson reads it,
// for the readers of the look's other forms (the wire's text reader).
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace quill::sim {

// An integral number in the range of the colour's form (24-bit, or a palette
// index when rgb24 is false); none for anything else.
[[nodiscard]] std::optional<std::int64_t> pieceColorFromValue(const nlohmann::ordered_json& value, bool rgb24);

}  // namespace quill::sim
