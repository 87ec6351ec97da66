#pragma once
// Level scaling of spell damage. A family holds, for three parts of the
// damage (coefficients, weapon multiplier, level bonus), a factor at level 1
// and one at the top level; between them the factor moves linearly. The spell
// balance document may replace any family by name.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quill::sim {

struct SpellPowerProfile;
struct SpellBalanceEntry;

struct SpellLevelScaleFamily {
  double damageCoeffScaleAtLevel1 = 1.0;
  double damageCoeffScaleAtMax = 1.0;
  double weaponDamageMultiplierScaleAtLevel1 = 1.0;
  double weaponDamageMultiplierScaleAtMax = 1.0;
  double levelBonusScaleAtLevel1 = 1.0;
  double levelBonusScaleAtMax = 1.0;

  bool operator==(const SpellLevelScaleFamily&) const = default;
  [[nodiscard]] static const SpellLevelScaleFamily& neutral();
  // An empty object is the neutral family; a non-number value throws ContentError.
  [[nodiscard]] static SpellLevelScaleFamily fromJson(const nlohmann::ordered_json& object);
  // Only the values that differ from 1.0, in key order.
  [[nodiscard]] nlohmann::ordered_json toJsonMap() const;

  [[nodiscard]] double damageCoeffFactor(std::int64_t level, std::int64_t topLevel) const;
  [[nodiscard]] double weaponMultiplierFactor(std::int64_t level, std::int64_t topLevel) const;
  [[nodiscard]] double levelBonusFactor(std::int64_t level, std::int64_t topLevel) const;
};

// 0 at level 1, 1 at the top level and above.
[[nodiscard]] double spellLevelScaleProgress(std::int64_t level, std::int64_t topLevel) noexcept;
// A family of the loaded document, else "sharedMissile" as "iceCc", else a
// built-in family, else the neutral one.
[[nodiscard]] SpellLevelScaleFamily resolveLevelScaleFamily(std::string_view name);
[[nodiscard]] std::string levelScaleFamilyForSpell(std::int64_t spellId);
[[nodiscard]] SpellLevelScaleFamily levelScaleFamilyForSpellEntry(const SpellBalanceEntry& entry);

struct LevelScaledPower {
  double damageMinX = 0;
  std::int64_t damageMinY = 0;
  double damageMaxX = 0;
  std::int64_t damageMaxY = 0;
  double weaponDamageMultiplier = 0;
};

[[nodiscard]] LevelScaledPower resolveLevelScaledPower(const SpellLevelScaleFamily& family, std::int64_t level,
                                                       std::int64_t topLevel, const SpellPowerProfile& power,
                                                       double defaultWeaponDamageMultiplier);

}  // namespace quill::sim
