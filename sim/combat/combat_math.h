#pragma once
// The numbers every damage path shares: how a hit is rolled, how it grows
// with the attacker's proficiency and rank, how armour, resistances and
// defensive states shrink it, how PvP softens it and how part of it is paid
// from mana. Pure functions; the random source is always passed in.
#include <cstdint>
#include <optional>
#include <string_view>

#include "imports/damage_element.h"

namespace quill::sim {

class Random;
struct CreatureResistanceSheet;

// The integer nearest to x, halves away from zero, saturated to 64 bits.
[[nodiscard]] std::int64_t nearestInt(double x) noexcept;

// The inferno's follow-up hits: a burst deals a sixth of its outgoing damage,
// a scorch bolt half; 0 below 1, else at least 1 and at most the damage.
[[nodiscard]] std::int64_t infernoAfterhitDamage(std::int64_t damage) noexcept;
[[nodiscard]] std::int64_t infernoScorchDamage(std::int64_t damage) noexcept;

struct ManaSplit {
  std::int64_t hpDamage = 0;
  std::int64_t manaAfter = 0;
  std::int64_t manaPaid = 0;
  bool operator==(const ManaSplit&) const = default;
};

// Proficiency points of an attacker per element, and resistance percents of
// a defender per element. Plain function pointers with a context keep the
// per-hit path free of allocations.
struct ProficiencyLookup {
  const void* context = nullptr;
  std::int64_t (*points)(const void* context, DamageElement element) = nullptr;
  [[nodiscard]] std::int64_t operator()(DamageElement e) const { return points ? points(context, e) : 0; }
};
struct ResistanceLookup {
  const void* context = nullptr;
  double (*percent)(const void* context, DamageElement element) = nullptr;
  [[nodiscard]] double operator()(DamageElement e) const { return percent ? percent(context, e) : 0.0; }
};

struct OutgoingOptions {
  std::optional<double> proficiencyPercentPerPoint;
  double rankDamageBoostPercent = 0;
};

struct IncomingOptions {
  std::int64_t armor = 0;
  std::int64_t armorPenetration = 0;
  std::int64_t flatElementalResistance = 0;
  double physicalResistancePercent = 0;
};

struct DefenderReductionOptions {
  double classDamageReductionPercent = 0;
  bool stoneSkinActive = false;
  double warriorPassiveReductionPercent = 0;
};

class CombatMath {
 public:
  // ---- Rolls.
  [[nodiscard]] static std::int64_t rollDamage(std::int64_t base, Random& rng);
  [[nodiscard]] static std::int64_t rollWeaponDamage(std::int64_t total, Random& rng);
  [[nodiscard]] static std::int64_t rollMeleeDamage(std::int64_t total, Random& rng);
  [[nodiscard]] static std::int64_t rollAttackKindDamage(std::int64_t total, std::string_view kind, Random& rng);

  // ---- Outgoing scaling.
  [[nodiscard]] static std::int64_t _scaleByBonus(std::int64_t damage, double bonusPercent);
  [[nodiscard]] static std::int64_t applyOutgoingDamage(std::int64_t damage, DamageElement element,
                                                        ProficiencyLookup proficiencyFor,
                                                        std::int64_t physicalProficiency, OutgoingOptions options = {});
  [[nodiscard]] static std::int64_t applyVampireBloodDamage(std::int64_t damage, std::int64_t bloodProficiency,
                                                            std::int64_t physicalRating, double bloodMultiplier,
                                                            double physicalMultiplier);
  [[nodiscard]] static std::int64_t scaleOutgoingByAreaFactor(std::int64_t damage, double factor);
  [[nodiscard]] static std::int64_t scaleSpellDamage(std::int64_t damage);
  [[nodiscard]] static std::int64_t scaleMissileRuneDamage(std::int64_t damage);
  [[nodiscard]] static std::int64_t scaleVampireFormulaDamage(std::int64_t damage,
                                                              std::optional<std::string_view> hunterClassId);
  [[nodiscard]] static std::int64_t scalePhysicalProficiencyRating(std::int64_t rating, double multiplier);
  [[nodiscard]] static double physicalProficiencyMultiplierForSpell(std::optional<std::int64_t> spellId);
  // The falloff factor is the spell catalog's for the radius and distance;
  // the caller passes it in, so this stays free of the client catalog.
  [[nodiscard]] static double areaSpellTargetDamageScale(double falloff, bool targetedArea, bool isPrimaryTarget);
  [[nodiscard]] static double effectiveGroundSlamWeaponMultiplier(std::optional<std::string_view> hunterClassId,
                                                                  double multiplier);
  [[nodiscard]] static double authoritativeGroundSlamCooldownSeconds(std::optional<std::string_view> hunterClassId,
                                                                     double cooldownSeconds, double factor);
  [[nodiscard]] static std::int64_t meleeAttackSpeedPerMinute(double attackSpeedBonusPercent);
  [[nodiscard]] static std::int64_t restoreFromDamageDealtPercent(std::int64_t damageDealt, double percent);

  // ---- Incoming mitigation.
  [[nodiscard]] static std::int64_t applyIncomingDamage(std::int64_t damage, DamageElement element,
                                                        ResistanceLookup resistanceFor, IncomingOptions options = {});
  [[nodiscard]] static std::int64_t _mitigateByPercent(std::int64_t damage, double percent);
  [[nodiscard]] static std::int64_t applyDefenderDamageReduction(std::int64_t damage,
                                                                 DefenderReductionOptions options = {});
  [[nodiscard]] static double pvpIncomingDamagePercentForLevel(std::int64_t level);
  [[nodiscard]] static std::int64_t applyPvpDamageReduction(std::int64_t damage, std::int64_t level = 1);
  [[nodiscard]] static std::int64_t incomingDamageManaSplitPercent(bool magicShieldActive, double passivePercent);
  [[nodiscard]] static ManaSplit splitIncomingDamageToMana(std::int64_t damage, std::int64_t mana, double percent);
};

// A creature's or player's resistances as a lookup, and the sheet raised by
// a percent (each element below 75 raised and capped at 75; stun reduction
// unchanged; 0 or less returns the sheet as it is).
[[nodiscard]] double resistancePercentFor(const CreatureResistanceSheet& sheet, DamageElement element) noexcept;
[[nodiscard]] ResistanceLookup resistanceLookup(const CreatureResistanceSheet& sheet) noexcept;
[[nodiscard]] CreatureResistanceSheet raisedBy(const CreatureResistanceSheet& sheet, double percent) noexcept;

}  // namespace quill::sim
