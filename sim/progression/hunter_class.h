#pragma once
// The hunter classes: a character's class from level 3 on, identified in
// saves and on the wire by the value's name.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quill::sim {

enum class HunterClass {
  none,
  fireMage,
  iceMage,
  deathMage,
  natureMage,
  energyMage,
  archer,
  brawler,
  stalker,
  swordsman,
  axeman,
  necromancer,
  vampire,
};

enum class HunterClassRole { generic, mage, archer, warrior };

inline constexpr std::array<HunterClass, 13> kHunterClasses = {
    HunterClass::none,      HunterClass::fireMage, HunterClass::iceMage,   HunterClass::deathMage, HunterClass::natureMage,
    HunterClass::energyMage, HunterClass::archer,  HunterClass::brawler,   HunterClass::stalker,   HunterClass::swordsman,
    HunterClass::axeman,    HunterClass::necromancer, HunterClass::vampire};

[[nodiscard]] std::string_view hunterClassId(HunterClass c) noexcept;
[[nodiscard]] std::string_view hunterClassDisplayName(HunterClass c) noexcept;
[[nodiscard]] HunterClassRole hunterClassRole(HunterClass c) noexcept;

// Ground Slam, Perseverance and Enemy Pull: the brawler, swordsman and axeman.
[[nodiscard]] bool hunterClassCanUseGroundSlam(HunterClass c) noexcept;
[[nodiscard]] bool hunterClassCanUseEnemyPull(HunterClass c) noexcept;

// Ids of earlier class schemes map to the current ones; others pass through.
[[nodiscard]] std::string hunterClassCanonicalId(std::string_view id);
// none for a missing or empty id, or one that names no class (case-sensitive).
[[nodiscard]] HunterClass hunterClassFromId(std::optional<std::string_view> id);
[[nodiscard]] std::optional<std::string> hunterClassCanonicalIdOrNull(std::optional<std::string_view> id);

// The rank ladder; the id is the value name.
enum class HunterRank { none, e, d, c, b, a, s };

[[nodiscard]] std::string_view hunterRankId(HunterRank rank) noexcept;
// None for a missing or empty id or one that names no rank exactly.
[[nodiscard]] std::optional<HunterRank> hunterRankFromId(std::optional<std::string_view> id) noexcept;
// The damage bonus the combat sheet carries for the rank.
[[nodiscard]] double hunterRankTierBonusPercent(HunterRank rank) noexcept;

}  // namespace quill::sim
