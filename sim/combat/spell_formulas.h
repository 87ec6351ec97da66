#pragma once
// Base damage of spells and weapon skills from a level, the equipped weapon
// damage and the balance tables: the level bonus every spell gains, rune and
// ordinary spell ranges, the arrow spells, leap and ground slam, the level
// scaling of melee and bow attacks, the auto-attack total, life drain and
// consume-soul ticks. The outgoing rules pick the formula; these compute it.
#include <cstdint>
#include <optional>
#include <string_view>

namespace quill::sim {

class Random;
struct SpellBalanceEntry;
struct SpellLevelScaleFamily;

struct DamageRange {
  std::int64_t min = 0;
  std::int64_t max = 0;
  bool operator==(const DamageRange&) const = default;
};

struct WeaponSkillOptions {
  std::int64_t level = 0;
  const SpellLevelScaleFamily* levelScaleFamily = nullptr;
  std::optional<double> multiplier;
};

class SpellFormulas {
 public:
  [[nodiscard]] static std::int64_t spellLevelBonus(std::int64_t level);
  [[nodiscard]] static std::int64_t bowSpellLevelBonus(std::int64_t level);
  [[nodiscard]] static std::int64_t bowRangedExtraLevelDamage(std::int64_t level);
  [[nodiscard]] static std::int64_t scaledSpellLevelBonus(std::int64_t level, const SpellLevelScaleFamily* family);
  [[nodiscard]] static std::int64_t scaledBowSpellLevelBonus(std::int64_t level, const SpellLevelScaleFamily* family);
  [[nodiscard]] static std::int64_t scaledBowRangedExtraLevelDamage(std::int64_t level,
                                                                    std::optional<std::string_view> hunterClassId);

  [[nodiscard]] static std::int64_t scaleEquippedWeaponForSpells(std::int64_t weaponDamage);
  [[nodiscard]] static std::int64_t scaleEquippedWeaponForAutoAttack(std::int64_t weaponDamage);
  [[nodiscard]] static std::int64_t autoAttackOutgoingTotalFromSheet(std::int64_t weaponDamage, std::int64_t level,
                                                                     std::int64_t damageBonus);
  [[nodiscard]] static std::int64_t scaleMeleeWeaponFormula(std::int64_t damage, std::int64_t level,
                                                            std::optional<std::string_view> hunterClassId);

  [[nodiscard]] static DamageRange runeDamageRange(std::int64_t level, double maxY, double minY, double maxX,
                                                   double minX);
  [[nodiscard]] static DamageRange ordinarySpellExpectedRange(double maxY, double minY, std::int64_t level,
                                                              std::int64_t weaponDamage, double maxX, double minX,
                                                              double weaponMultiplier,
                                                              std::optional<std::int64_t> flatDamageMin = {},
                                                              std::optional<std::int64_t> flatDamageMax = {});
  [[nodiscard]] static DamageRange ordinarySpellExpectedRangeForEntry(const SpellBalanceEntry& entry,
                                                                      std::int64_t level, std::int64_t weaponDamage);

  [[nodiscard]] static std::int64_t iceArrowDamage(std::int64_t weaponDamage, const WeaponSkillOptions& o = {});
  [[nodiscard]] static std::int64_t rainOfArrowsDamage(std::int64_t weaponDamage, std::int64_t level,
                                                       const SpellLevelScaleFamily* family, double multiplier);
  [[nodiscard]] static std::int64_t groundSlamDamage(std::int64_t weaponDamage, const WeaponSkillOptions& o = {});
  [[nodiscard]] static std::int64_t leapDamage(std::int64_t weaponDamage, const WeaponSkillOptions& o = {});
  // The percent per proficiency point the arrow spells take instead of 2.5.
  [[nodiscard]] static double iceArrowProficiencyPercentPerPoint(std::int64_t level);

  [[nodiscard]] static std::int64_t lifeDrainHpPerTickFor(std::int64_t baseAmount, std::int64_t bloodProficiency,
                                                          std::int64_t level, double bloodMultiplier,
                                                          double levelFactor);
  // One tick of consume soul: five eighths of the spell's damage, at least 1.
  [[nodiscard]] static std::int64_t scaleConsumeSoulTickDamage(std::int64_t damage);
};

// The level scale family of a hero's ranged and melee extra damage, chosen by
// the hunter class: archers "archerRanged", stalkers "stalkerMelee", every
// other class "physicalMelee". The catalogs know the families, the class
// rules which class a hero is; the choice between them is combat's.
[[nodiscard]] SpellLevelScaleFamily levelScaleFamilyForRangedClass(std::optional<std::string_view> hunterClassId);

}  // namespace quill::sim
