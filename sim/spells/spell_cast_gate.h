#pragma once
// Whether an actor may cast a spell now, what the cast costs, and how long
// the spell and the actor's other offensive spells stay locked afterwards.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/spells/spell_rule_ports.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;

struct SpellCastGateResult {
  bool allowed = false;
  std::string reason;
  std::int64_t manaCost = 0;
  bool toggleOff = false;
};

class SpellCastGate {
 public:
  // Changes nothing; the first failing test gives the reason.
  [[nodiscard]] static SpellCastGateResult validate(SpellRulePorts& ports, const HeadlessActor& actor,
                                                    bool hasLiveSummon, std::int64_t spellId,
                                                    bool hasActiveFinalTrap = false);
  // The spells a cast switches off again while they are on: a self buff, a
  // haste, a laid trap, a standing summon.
  [[nodiscard]] static bool secondCastSwitchesOff(std::int64_t spellId);
  static void applyPayment(SpellRulePorts& ports, HeadlessActor& actor, std::int64_t spellId, std::int64_t cost);
  static void startCooldowns(SpellRulePorts& ports, HeadlessActor& actor, std::int64_t spellId);
  static void applyAllSpellCooldown(HeadlessActor& actor, double seconds);
  static void _raiseSpellCooldown(HeadlessActor& actor, std::int64_t spellId, double seconds);
  [[nodiscard]] static bool _isOnCooldown(const HeadlessActor& actor, std::int64_t spellId);
  static void tickSpellCooldowns(HeadlessActor& actor, double dt);
};

class SpellPowerMana {
 public:
  [[nodiscard]] static std::int64_t castCostForActor(SpellRulePorts& ports, std::int64_t spellId, std::int64_t baseCost,
                                                     const HeadlessActor& actor);
  [[nodiscard]] static std::int64_t castBaseForLevel(std::int64_t spellId, std::int64_t fallbackCost,
                                                     std::int64_t level);
  [[nodiscard]] static std::int64_t scale(std::int64_t spellId, std::int64_t baseCost,
                                          const std::vector<ManaSurchargeAbility>& abilities);
  [[nodiscard]] static double surchargePercent(std::int64_t spellId,
                                               const std::vector<ManaSurchargeAbility>& abilities);
  [[nodiscard]] static std::vector<std::string> surchargeLines(const ManaSurchargeAbility& ability);
  [[nodiscard]] static std::vector<std::string> abilityLines(const ManaSurchargeAbility& ability);
};

struct PeriodicManaBill {
  double carrySeconds = 0;
  std::int64_t mana = 0;
  std::int64_t charged = 0;
  bool exhausted = false;
  bool operator==(const PeriodicManaBill&) const = default;
};

[[nodiscard]] PeriodicManaBill billPeriodicMana(std::int64_t costPerPeriod, std::int64_t mana, double carrySeconds,
                                                double elapsedSeconds, double periodSeconds);

}  // namespace quill::sim
