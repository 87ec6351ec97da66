/*
 * Judges whether a look is an owned outfit and supplies the replacement when it is not. The sex
 * has to be settled before canWear is asked, because a progress without one owns nothing and each
 * look would be refused.
 */
#include "sim/progression/outfit_wardrobe.h"

#include "sim/appearance/character_piece_catalog.h"

namespace quill::sim {

bool OutfitWardrobe::canWear(const OutfitProgress& progress, const CharacterPieceAppearance& appearance) {
  const CharacterPieceSet* outfit = fixedOutfit(appearance);
  if (outfit == nullptr) return false;
  const std::string id(outfit->id);
  // All three parts must carry the same id, so an owned body with another outfit's hair is
  // refused.
  return appearance.bodyId == id && appearance.faceId == id && appearance.hairId == id && progress.ownsOutfit(id);
}

CharacterSex OutfitWardrobe::sexOfAppearance(const CharacterPieceAppearance& appearance) {
  return spriteId(appearance) == 46 ? CharacterSex::female : CharacterSex::male;
}

CharacterPieceAppearance OutfitWardrobe::starterAppearance(CharacterSex sex) {
  return CharacterPieceCatalog::appearanceFor(sex == CharacterSex::female ? kFemaleStarterOutfitId
                                                                          : kMaleStarterOutfitId);
}

std::optional<CharacterPieceAppearance> OutfitWardrobe::migrateLegacy(OutfitProgress& progress,
                                                                      const CharacterPieceAppearance& appearance) {
  // A sex already set wins over the look: a male progress wearing "red_mage_outfit" keeps its sex
  // and is given the male starter outfit.
  if (!progress.sex) {
    progress.sex = sexOfAppearance(appearance);
    (void)progress.reevaluate();
  }
  if (canWear(progress, appearance)) return std::nullopt;
  // The sex is set by this point, so the male fallback is not reached.
  return withColorsOf(starterAppearance(progress.sex.value_or(CharacterSex::male)), appearance);
}

}  // namespace quill::sim
