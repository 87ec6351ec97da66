#pragma once
// Unique items: which ability each unique item class grants, the abilities
// in force for an actor (its skill keystones, its weapons, rings, necklace
// and the rites on crafted gear, in that fixed order), and the per-family
// accessors the combat, movement and healing rules ask.
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/items/passive_families.h"

namespace quill::sim {

class HeadlessActor;

// The pack's rows (loaded at boot by the catalog bootstrap) are taken in at
// the first lookup after each load, beside any registered in code.
class UniqueAbilityCatalog {
 public:
  // The ability of a unique item class or a rite id, or none.
  [[nodiscard]] static std::shared_ptr<const UniqueWeaponAbility> abilityFor(std::int64_t itemClassId);
  static void registerAbility(std::int64_t itemClassId, UniqueWeaponAbility ability);
  // The ability a rite infused into crafted gear grants; the forge installs
  // its resolver (a rite names a recipe, which this catalog does not know),
  // and without one a rite id is looked up like a unique item class.
  using RiteResolver = std::shared_ptr<const UniqueWeaponAbility> (*)(std::int64_t riteRecipeId);
  static void setRiteResolver(RiteResolver resolver) noexcept;
  [[nodiscard]] static std::shared_ptr<const UniqueWeaponAbility> riteAbilityFor(std::int64_t riteRecipeId);
  // {"abilities": [{"itemClassId": n, "label": ..., "<field>": number, ...}]}; unknown keys are
  // ignored, a number field of another type throws std::invalid_argument naming the field.
  static void loadFromDecoded(const nlohmann::ordered_json& document);
  static void clear();
};

class UniqueItemRules {
 public:
  [[nodiscard]] static std::string accountKey(const HeadlessActor& actor);
  [[nodiscard]] static AbilityList equippedAbilities(const HeadlessActor& actor, bool includeSkills = true);
  [[nodiscard]] static double inForce(const HeadlessActor& actor, PassiveFamily family);
  // "Cleave is inactive: equip a melee weapon" when the abilities carry a
  // cleave and none of the worn classes is a melee weapon, so a worn cleave
  // item does not seem to work when it cannot.
  [[nodiscard]] static std::optional<std::string> cleaveInactiveNotice(const AbilityList& abilities,
                                                                       const std::vector<std::int64_t>& wornClassIds);
  // The cooldown reduction in force, held to 0..50.
  [[nodiscard]] static double cooldownReductionPercentForActor(const HeadlessActor& actor);
  // The strongest pack-leader passive plus the skill tree's summon power.
  [[nodiscard]] static double summonPowerPercentForActor(const HeadlessActor& actor);
  // A positive amount raised by the healing done of the abilities in force.
  [[nodiscard]] static std::int64_t scaleHealingDoneForActor(std::int64_t amount, const HeadlessActor& actor);
  // The largest value of one property among the abilities in force, 0 when
  // none is above 0.
  [[nodiscard]] static double maxAbilityValueForActor(const HeadlessActor& actor,
                                                      double UniqueWeaponAbility::*property);
  [[nodiscard]] static const UniqueWeaponAbility* bestAbilityForActor(const HeadlessActor& actor, PassiveFamily family);

  [[nodiscard]] static double crowdControlReductionPercentForActor(const HeadlessActor& actor);
  [[nodiscard]] static double crowdControlProtectionBonusSecondsForActor(const HeadlessActor& actor);
  [[nodiscard]] static double reduceCrowdControlSeconds(double seconds, double percent) noexcept;
  [[nodiscard]] static double damageDealtPercentForActor(const HeadlessActor& actor);
  [[nodiscard]] static double damageReceivedPercentForActor(const HeadlessActor& actor);
  [[nodiscard]] static std::int64_t scaleDamageDealtForActor(std::int64_t damage, const HeadlessActor& actor);
  [[nodiscard]] static std::int64_t scaleDamageReceivedForActor(std::int64_t damage, const HeadlessActor& actor);
  [[nodiscard]] static double spellDamagePercentForActor(const HeadlessActor& actor);
  [[nodiscard]] static double lifeStealPercentForActor(const HeadlessActor& actor);
  [[nodiscard]] static double manaDrainPercentForActor(const HeadlessActor& actor);
  [[nodiscard]] static double thornsPercentForActor(const HeadlessActor& actor);
  [[nodiscard]] static double attackSpeedPercentForActor(const HeadlessActor& actor);
  [[nodiscard]] static double killHealPercentForActor(const HeadlessActor& actor);
  [[nodiscard]] static double movementSpeedPercentForActor(const HeadlessActor& actor);
  [[nodiscard]] static double maxHpPercentForActor(const HeadlessActor& actor);
  [[nodiscard]] static double maxManaPercentForActor(const HeadlessActor& actor);
  [[nodiscard]] static double healingReceivedPercentForActor(const HeadlessActor& actor);
  [[nodiscard]] static double damageToManaBonusPercentForActor(const HeadlessActor& actor);
  [[nodiscard]] static double soulAnchorStrengthForActor(const HeadlessActor& actor);
  // The smallest positive cap on levels lost at death among the abilities in
  // force, 0 when none has one.
  [[nodiscard]] static std::int64_t deathLevelCapForActor(const HeadlessActor& actor);

  // The on-hit procs. Each is an exclusive family: the numbers come from the
  // strongest ability in force of its family, 0 or none without one.
  struct ChainProc {
    double percent = 0;
    std::int64_t count = 0;
  };
  struct EveryNthProc {
    std::int64_t everyHits = 0;
    double seconds = 0;
  };
  struct ThunderclapProc {
    double percent = 0;
    std::int64_t everyHits = 0;
    std::int64_t chainTargets = 0;
  };
  [[nodiscard]] static double voidMarkDetonationPercentForActor(const HeadlessActor& actor);
  // Marks needed for a detonation: 5 when the ability names none.
  [[nodiscard]] static std::int64_t voidMarkMarksForActor(const HeadlessActor& actor);
  [[nodiscard]] static double cleaveDamagePercentForActor(const HeadlessActor& actor);
  [[nodiscard]] static std::int64_t wandChainTargetsForActor(const HeadlessActor& actor);
  [[nodiscard]] static std::optional<ChainProc> ricochetForActor(const HeadlessActor& actor);
  [[nodiscard]] static std::optional<ThunderclapProc> thunderclapForActor(const HeadlessActor& actor);
  [[nodiscard]] static std::int64_t staticChainTargetsForActor(const HeadlessActor& actor);
  [[nodiscard]] static double staticRechargeSecondsForActor(const HeadlessActor& actor);
  [[nodiscard]] static double staticDamagePercentForActor(const HeadlessActor& actor);
  [[nodiscard]] static double echoChancePercentForActor(const HeadlessActor& actor);
  [[nodiscard]] static double echoDamagePercentForActor(const HeadlessActor& actor);
  [[nodiscard]] static double momentumDamagePercentPerStackForActor(const HeadlessActor& actor);
  [[nodiscard]] static std::int64_t kindleEveryHitsForActor(const HeadlessActor& actor);
  [[nodiscard]] static double kindleBurnPercentForActor(const HeadlessActor& actor);
  [[nodiscard]] static std::optional<EveryNthProc> frostbiteForActor(const HeadlessActor& actor);
  [[nodiscard]] static std::optional<EveryNthProc> shockwaveForActor(const HeadlessActor& actor);
};

}  // namespace quill::sim
