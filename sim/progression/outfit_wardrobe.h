#pragma once
// Which looks a character may wear: a look is an outfit, one regular piece
// set worn whole as body, face and hair, and only an owned one is allowed.
// Older looks (customisable pieces, outfits no longer owned) give way to the
// starter outfit of the character's sex in the old look's colours.
#include <optional>

#include "sim/appearance/character_piece_appearance.h"
#include "sim/progression/outfit_progress.h"

namespace quill::sim {

class OutfitWardrobe {
 public:
  [[nodiscard]] static bool canWear(const OutfitProgress& progress, const CharacterPieceAppearance& appearance);
  // Female for the female body strip (sprite 46), else male.
  [[nodiscard]] static CharacterSex sexOfAppearance(const CharacterPieceAppearance& appearance);
  [[nodiscard]] static CharacterPieceAppearance starterAppearance(CharacterSex sex);
  // Gives a progress without a sex the sex of the look; then none when the
  // look may stay, else its replacement.
  [[nodiscard]] static std::optional<CharacterPieceAppearance> migrateLegacy(
      OutfitProgress& progress, const CharacterPieceAppearance& appearance);
};

}  // namespace quill::sim
