#pragma once
// What a hunter class does with combat skills: the favoured skills that
// train 25 times faster, the class a character earns at level 3 (drawn from
// the world's random source), the incoming-defence numbers of its skills and
// the passive lines of the character panel.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/progression/combat_skill.h"
#include "sim/progression/hunter_class.h"
#include "sim/progression/skill_allocation.h"

namespace quill::sim {

class Random;

class HunterClassRules {
 public:
  [[nodiscard]] static std::vector<CombatSkill> favoredSkills(HunterClass c);
  [[nodiscard]] static bool trainsProficiency(HunterClass c, CombatSkill skill);
  [[nodiscard]] static std::int64_t proficiencyBoostFor(HunterClass c, CombatSkill skill);
  [[nodiscard]] static std::int64_t boostedCombatXp(std::int64_t xp, HunterClass c, CombatSkill skill) noexcept;

  // The destined class from the ranked skills, then the lottery; every draw
  // comes from `random`.
  [[nodiscard]] static HunterClass resolveFromProgression(const ElementProgression& progression, Random& random);
  [[nodiscard]] static HunterClass destinedClass(const ElementProgression& progression, Random& random);
  [[nodiscard]] static HunterClass applySpecializationLottery(HunterClass c, Random& random);

  // The class a character should hold now, or none to keep its own: a
  // character without a class earns one at level 3; a brawler (the class of
  // those who trained nothing) moves to the class its training destines.
  [[nodiscard]] static std::optional<HunterClass> identityChange(std::optional<std::string_view> currentClassId,
                                                                 std::int64_t level,
                                                                 const ElementProgression& progression,
                                                                 Random& random);

  struct IncomingDefense {
    double valorDamageReductionPercent = 0;
    double physicalResistancePercent = 0;
    double distanceDamageNegationPercent = 0;
  };
  [[nodiscard]] static IncomingDefense incomingDefense(double hp, std::optional<std::string_view> classId, double maxHp,
                                                       const SkillAllocation& allocation,
                                                       double attackerDistanceTiles,
                                                       double physicalResistancePercent);
};

// The class's passive numbers, as the character panel assembles them.
struct HunterPassiveNumbers {
  double attackSpeedPercent = 0;
  double rageMaxPercent = 0;
  double bonusHpPerLevel = 0;
  double damagePaidFromManaPercent = 0;
  double healthRegenFrequencyMultiplier = 0;
  double healthRegenSpeedPercent = 0;
  double lastStandHealMaxPercent = 0;
  double valorMaxPercent = 0;
  double valorPerMissingPercent = 0;
  double thornsPercent = 0;
  double stunReductionPercent = 0;
  double spellCooldownReductionPercent = 0;
  double manaRegenPercentPerTick = 0;
  double healthRegenPercentPerTick = 0;
  double negateChancePercent = 0;
  double movementSpeedPercent = 0;
  double lifeStealPerMissingPercent = 0;
  double distanceNegationPercent = 0;
  double manaRegenSpeedPercent = 0;
  double manaRegenFrequencyMultiplier = 0;
  double manaLeechMultiplier = 0;
  double manaFromDamagePercent = 0;
  double lifeStealPercent = 0;
};

class HunterPassiveDisplay {
 public:
  [[nodiscard]] static std::vector<std::string> lines(const HunterPassiveNumbers& n);
  // The three number formats of the lines.
  [[nodiscard]] static std::string p(double x);
  [[nodiscard]] static std::string r(double x);
  [[nodiscard]] static std::string i(double x);
};

}  // namespace quill::sim
