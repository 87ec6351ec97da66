#pragma once
// The fourteen combat skills a character trains by using them, and their
// lifetime experience: the skill level curve, the resistances and physical
// rating that follow from the levels, and the sheet's JSON form with the
// migrations of earlier formats.
#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "imports/damage_element.h"
#include "imports/weapon_family.h"

namespace quill::sim {

enum class CombatSkill {
  bareHanded,
  physicalDefense,
  dagger,
  sword,
  axe,
  club,
  staff,
  distance,
  blood,
  fire,
  ice,
  lightning,
  earth,
  death,
};

inline constexpr std::size_t kCombatSkillCount = 14;
inline constexpr std::array<CombatSkill, 6> kElementalSkills = {CombatSkill::blood,     CombatSkill::fire,
                                                                CombatSkill::ice,       CombatSkill::lightning,
                                                                CombatSkill::earth,     CombatSkill::death};

[[nodiscard]] std::string_view combatSkillId(CombatSkill skill) noexcept;
[[nodiscard]] std::string_view combatSkillLabel(CombatSkill skill) noexcept;
[[nodiscard]] std::optional<CombatSkill> combatSkillFromId(std::string_view id) noexcept;
[[nodiscard]] bool combatSkillIsWeaponSkill(CombatSkill skill) noexcept;
[[nodiscard]] bool combatSkillIsElemental(CombatSkill skill) noexcept;
// The skill an attack trains.
[[nodiscard]] CombatSkill combatSkillForAttack(DamageElement element, WeaponFamily family) noexcept;
// The skill a weapon family trains (wand: bare handed).
[[nodiscard]] CombatSkill combatSkillForWeaponFamily(WeaponFamily family) noexcept;

// A present "xp" or "level" that is not a number.
class CombatSkillReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ElementProgression {
 public:
  static constexpr std::int64_t kFlatStepXp = 175000;
  static constexpr std::int64_t kMaxReadXp = 1073741824;

  [[nodiscard]] static std::int64_t levelFromXp(std::int64_t xp) noexcept;
  [[nodiscard]] static std::int64_t totalXpForLevel(std::int64_t level) noexcept;
  [[nodiscard]] static std::int64_t stepXp(std::int64_t level) noexcept;
  [[nodiscard]] static std::int64_t developmentXp(std::int64_t level, std::int64_t xpIntoLevel) noexcept;

  [[nodiscard]] std::int64_t xpOf(CombatSkill skill) const noexcept { return _xp[index(skill)]; }
  [[nodiscard]] std::int64_t levelOf(CombatSkill skill) const noexcept { return levelFromXp(xpOf(skill)); }
  [[nodiscard]] std::int64_t xpIntoLevelOf(CombatSkill skill) const noexcept;
  // Levels gained; nothing for an amount below 1. Saturates.
  std::int64_t addXp(CombatSkill skill, std::int64_t amount) noexcept;
  void setLevel(CombatSkill skill, std::int64_t level) noexcept;

  [[nodiscard]] double elementalResistancePercent(CombatSkill skill) const noexcept;
  [[nodiscard]] std::int64_t highestWeaponSkillLevel() const noexcept;
  [[nodiscard]] double physicalResistancePercent() const noexcept;
  [[nodiscard]] std::int64_t physicalOutgoingRating(WeaponFamily family) const noexcept;
  [[nodiscard]] std::optional<DamageElement> highestElement() const noexcept;

  [[nodiscard]] nlohmann::ordered_json toJson() const;
  // Null gives a fresh progression; throws CombatSkillReadError on a malformed entry.
  [[nodiscard]] static ElementProgression fromJson(const nlohmann::ordered_json* map);

  bool operator==(const ElementProgression&) const = default;

 private:
  static constexpr std::size_t index(CombatSkill s) noexcept { return static_cast<std::size_t>(s); }
  std::array<std::int64_t, kCombatSkillCount> _xp{};
};

}  // namespace quill::sim
