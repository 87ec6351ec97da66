#pragma once
// A character's look: three piece-set ids and up to six region colours, with
// the JSON form that saves, sheets, poses and appearance messages share.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quill::sim {

inline constexpr std::string_view kDefaultPieceId = "warrior";

struct CharacterPieceAppearance {
  std::string bodyId{kDefaultPieceId};
  std::string faceId{kDefaultPieceId};
  std::string hairId{kDefaultPieceId};
  // 0xRRGGBB; absent keeps the sheet's own colours for that region.
  std::optional<std::int64_t> hairColor;
  std::optional<std::int64_t> skinColor;
  std::optional<std::int64_t> decalColor;
  std::optional<std::int64_t> robeColor;
  std::optional<std::int64_t> eyeColor;
  std::optional<std::int64_t> shoeColor;

  bool operator==(const CharacterPieceAppearance&) const = default;

  [[nodiscard]] static nlohmann::ordered_json toJson(const CharacterPieceAppearance& appearance);
  // Anything but a non-empty object gives the default look. A piece id that
  // is present but not a string throws std::invalid_argument.
  [[nodiscard]] static CharacterPieceAppearance fromJson(const nlohmann::ordered_json& value);
  [[nodiscard]] static CharacterPieceAppearance sample(int seed);
};

// The piece catalog's id resolution, which the reader applies to every id it
// reads. Until a catalog installs its own, an id is kept as read; a missing
// id is the default piece either way.
using PieceIdResolver = std::string (*)(std::string_view id);
// nullptr restores the neutral resolver.
void installPieceIdResolver(PieceIdResolver resolver) noexcept;
[[nodiscard]] std::string resolvePieceId(std::string_view id);

// The 256 colours of old saves, which stored a palette index per region.
struct OutfitColorPalette {
  [[nodiscard]] static std::int64_t rgbAt(std::int64_t index) noexcept;
};

}  // namespace quill::sim
