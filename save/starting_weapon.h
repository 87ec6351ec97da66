#pragma once
// The twelve weapons a new character may start with, the draft that the
// creation dialog hands back, and the two starter looks a draft is built on.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sim/appearance/character_piece_appearance.h"
#include "sim/progression/outfit_progress.h"
#include "sim/world/world_rates.h"

namespace quill::client {
using sim::CharacterPieceAppearance;
using sim::CharacterSex;
using sim::GameDifficulty;

struct StartingWeapon {
  std::int64_t itemId = 0;
  std::string_view label;
  std::string_view iconAsset;
  bool withAmmo = false;
  // The damage element's name, for the wands.
  std::optional<std::string_view> element;
  bool dualWield = false;

  static constexpr std::int64_t kCount = 12;
  // Entry `index` for 0..11, else the bow.
  [[nodiscard]] static const StartingWeapon& byIndex(std::int64_t index) noexcept;
};

inline constexpr std::string_view kMaleStarterOutfit = "blue_swordsman_outfit";
inline constexpr std::string_view kFemaleStarterOutfit = "red_mage_outfit";

// The starter look of a sex: all three pieces the sex's starter outfit.
[[nodiscard]] CharacterPieceAppearance starterAppearance(CharacterSex sex);
// `base` wearing the six region colours of `colors`.
[[nodiscard]] CharacterPieceAppearance withColorsOf(CharacterPieceAppearance base,
                                                    const CharacterPieceAppearance& colors);
// 46 for the bodies that count as female, else 45.
[[nodiscard]] std::int64_t appearanceSpriteId(const CharacterPieceAppearance& appearance);
// The outfit sex a body piece implies: none for a body that is no starter outfit.
[[nodiscard]] std::optional<CharacterSex> sexForBody(std::string_view bodyId);

// What the creation dialog produces: a checked name, the look's colours, the
// weapon and, for solo worlds, the rates fixed for the character's life.
struct CreateCharacterDraft {
  std::string name;
  CharacterSex sex = CharacterSex::male;
  CharacterPieceAppearance colors;
  std::int64_t startingWeaponIndex = 0;
  std::int64_t xpMultiplier = 1;
  std::int64_t dropRateMultiplier = 1;
  GameDifficulty difficulty = GameDifficulty::normal;

  // The sex's starter look in the chosen colours.
  [[nodiscard]] CharacterPieceAppearance appearance() const {
    // Named with its namespace: the simulation has a withColorsOf of its own,
    // which the arguments' namespace would offer beside this one.
    return client::withColorsOf(starterAppearance(sex), colors);
  }
};

[[nodiscard]] std::string_view gameDifficultyId(GameDifficulty difficulty) noexcept;
[[nodiscard]] std::string_view gameDifficultyLabel(GameDifficulty difficulty) noexcept;
// Unknown or missing ids give none.
[[nodiscard]] std::optional<GameDifficulty> gameDifficultyFromId(std::string_view id) noexcept;

}  // namespace quill::client
