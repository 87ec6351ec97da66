#pragma once
// The fixed catalog of piece sets a look may name: 19 customisable sets drawn
// from four piece sheets, 25 full outfits, and the two ragdoll bodies that
// only id lookups and the ragdoll rules reach. Installing it makes every
// appearance read resolve its ids through `resolveId`.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sim/appearance/character_piece_appearance.h"

namespace quill::sim {

enum class CharacterPieceCategory { customizable, regular };
enum class OutfitColorRegion { hair, skin, decal, robe, eyes, shoes };

struct CharacterPieceSet {
  std::string_view id;
  std::string_view label;
  CharacterPieceCategory category = CharacterPieceCategory::customizable;
  // Regular sets only, relative to "assets/images/".
  std::string_view outfitAsset;

  [[nodiscard]] std::string bodyAsset() const { return pieceAsset("_body_animation.png"); }
  [[nodiscard]] std::string faceAsset() const { return pieceAsset("_face_animation.png"); }
  [[nodiscard]] std::string hairBackAsset() const { return pieceAsset("_hair_back_animation.png"); }
  [[nodiscard]] std::string hairFrontAsset() const { return pieceAsset("_hair_front_animation.png"); }

 private:
  [[nodiscard]] std::string pieceAsset(std::string_view ending) const;
};

class CharacterPieceCatalog {
 public:
  // The 44 sets in catalog order.
  [[nodiscard]] static std::span<const CharacterPieceSet> sets();
  // The set with this id; the ragdoll sets by their ids; else "boy". Never absent.
  [[nodiscard]] static const CharacterPieceSet& byId(std::string_view id);
  // The id when it names one of the 44 sets, else "warrior".
  [[nodiscard]] static std::string resolveId(std::optional<std::string_view> id);
  [[nodiscard]] static CharacterPieceAppearance appearanceFor(std::string_view id);
  [[nodiscard]] static bool isColorizable(std::string_view outfitId);
  [[nodiscard]] static bool isColorizableAppearance(std::string_view bodyId, std::string_view faceId,
                                                    std::string_view hairId);
  // Routes appearance reads through `resolveId`.
  static void install();
};

// Derived looks of an appearance.
[[nodiscard]] const CharacterPieceSet* fixedOutfit(const CharacterPieceAppearance& appearance);
// 46 for a female look, else 45: the player strip and the sign of a female look.
[[nodiscard]] int spriteId(const CharacterPieceAppearance& appearance);
// The armour-layer body; none for the four story characters.
[[nodiscard]] const CharacterPieceSet* ragdoll(const CharacterPieceAppearance& appearance);
[[nodiscard]] std::optional<CharacterPieceAppearance> ragdollAppearance(const CharacterPieceAppearance& appearance);
[[nodiscard]] CharacterPieceAppearance copyWith(const CharacterPieceAppearance& appearance, std::string bodyId,
                                                std::string faceId, std::string hairId);
[[nodiscard]] CharacterPieceAppearance withColorsOf(const CharacterPieceAppearance& appearance,
                                                    const CharacterPieceAppearance& other);
[[nodiscard]] CharacterPieceAppearance appearanceWithRegionColor(const CharacterPieceAppearance& appearance,
                                                                 OutfitColorRegion region,
                                                                 std::optional<std::int64_t> color);
// The one name that grants a look ("lumen42", trimmed, in any case).
[[nodiscard]] CharacterPieceAppearance forCharacterName(std::string_view name,
                                                        const CharacterPieceAppearance& fallback = {});
[[nodiscard]] bool isLookGrantingName(std::string_view name);

}  // namespace quill::sim
