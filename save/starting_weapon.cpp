/*
 * Holds the table of starting weapons and the small lookups that turn a draft's choices into
 * looks, sprite numbers and difficulty names. The body piece ties a look to a sex:
 * starterAppearance writes it, sexForBody reads it back, and appearanceSpriteId follows from that.
 */
#include "save/starting_weapon.h"

namespace quill::client {
namespace {

constexpr std::string_view kBowIcon = "assets/images/weapons/icons/bow.png";
constexpr std::string_view kBladeIcon = "assets/images/weapons/icons/dagger.png";

// Row order is part of the data: a draft, and the sheet that asks the server for a character,
// carry the row number, so moving a row changes what a given number means. The wands share one
// itemId and differ by label and element, so the id alone does not identify a row.
constexpr std::array<StartingWeapon, StartingWeapon::kCount> kWeapons = {{
    {435, "Bow", kBowIcon, true, std::nullopt, false},
    {8712, "Knife", kBladeIcon, false, std::nullopt, true},
    {8727, "Sailor's Blade", kBladeIcon, false, std::nullopt, true},
    {8776, "Training Claymore", kBladeIcon, false, std::nullopt, false},
    {9123, "Rusty Woodsman's Axe", kBladeIcon, false, std::nullopt, true},
    {8940, "Chipped Axe", kBladeIcon, false, std::nullopt, false},
    {8943, "Splintered Cudgel", kBladeIcon, false, std::nullopt, false},
    {8715, "Beginner Fire Wand", kBowIcon, false, "fire", false},
    {8715, "Beginner Ice Wand", kBowIcon, false, "ice", false},
    {8715, "Beginner Lightning Wand", kBowIcon, false, "lightning", false},
    {8715, "Beginner Earth Wand", kBowIcon, false, "earth", false},
    {8715, "Beginner Death Wand", kBowIcon, false, "death", false},
}};

}  // namespace

const StartingWeapon& StartingWeapon::byIndex(std::int64_t index) noexcept {
  // Checked before the cast, which would turn -1 into a huge index; -1 and 12 both give the bow.
  if (index < 0 || index >= kCount) return kWeapons[0];
  return kWeapons[static_cast<std::size_t>(index)];
}

CharacterPieceAppearance starterAppearance(CharacterSex sex) {
  const std::string id(sex == CharacterSex::female ? kFemaleStarterOutfit : kMaleStarterOutfit);
  CharacterPieceAppearance look;
  look.bodyId = id;
  look.faceId = id;
  look.hairId = id;
  return look;
}

CharacterPieceAppearance withColorsOf(CharacterPieceAppearance base, const CharacterPieceAppearance& colors) {
  base.hairColor = colors.hairColor;
  base.skinColor = colors.skinColor;
  base.decalColor = colors.decalColor;
  base.robeColor = colors.robeColor;
  base.eyeColor = colors.eyeColor;
  base.shoeColor = colors.shoeColor;
  return base;
}

std::optional<CharacterSex> sexForBody(std::string_view bodyId) {
  if (bodyId == kMaleStarterOutfit) return CharacterSex::male;
  if (bodyId == kFemaleStarterOutfit) return CharacterSex::female;
  return std::nullopt;
}

std::int64_t appearanceSpriteId(const CharacterPieceAppearance& appearance) {
  // An empty optional does not equal female, so a body that sexForBody does not know gets 45.
  return sexForBody(appearance.bodyId) == CharacterSex::female ? 46 : 45;
}

std::string_view gameDifficultyId(GameDifficulty difficulty) noexcept {
  switch (difficulty) {
    case GameDifficulty::easy:
      return "easy";
    case GameDifficulty::hard:
      return "hard";
    case GameDifficulty::normal:
      break;
  }
  return "normal";
}

std::string_view gameDifficultyLabel(GameDifficulty difficulty) noexcept {
  switch (difficulty) {
    case GameDifficulty::easy:
      return "Easy";
    case GameDifficulty::hard:
      return "Hard";
    case GameDifficulty::normal:
      break;
  }
  return "Normal";
}

std::optional<GameDifficulty> gameDifficultyFromId(std::string_view id) noexcept {
  // Compares against gameDifficultyId itself, so both directions use the same spellings. The match
  // is exact: "hard" is found, "Hard" gives none. A new difficulty has to join this list before
  // its id can be read back.
  for (const GameDifficulty d : {GameDifficulty::easy, GameDifficulty::normal, GameDifficulty::hard}) {
    if (gameDifficultyId(d) == id) return d;
  }
  return std::nullopt;
}

}  // namespace quill::client
