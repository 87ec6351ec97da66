#pragma once
// What the spell rules ask of the rule families around them: the combat
// entries that resolve a paid hit and apply damage and heals, the hostility
// rules, the skill loadout's spell modifiers, the gear's mana surcharges, the
// summons and the final trap. The base answers from the world's own rules;
// a host or a test overrides single answers.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/combat/combat_ports.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/sim_message.h"
#include "sim/spells/spell_crowd_control.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;
class SkillLoadout;
struct HeadlessMonsterSnapshot;

// How a paid spell hit is handed to combat.
struct SpellHitOptions {
  bool fromPaidSpell = true;
  bool followUp = false;
  double areaDamageScale = 1.0;
  bool splash = false;
};

// The values of one special ability that raise spell mana costs.
struct ManaSurchargeAbility {
  double cooldownReductionPercent = 0;
  double spellDamagePercent = 0;
  double conduitPercent = 0;
  double echoChancePercent = 0;
  double staticChargeExtraTargets = 0;
  double staticChargeChainPercent = 0;
  double groundSlamDamagePercent = 0;
  std::vector<std::string> descriptionLines;
  std::optional<std::string> requirementNote;
  std::optional<std::string> stackingNote;
};

struct UniqueWeaponAbility;

// One ability as the surcharge table reads it; its lines are the ability's
// own with the surcharge, requirement and stacking notes after them.
[[nodiscard]] ManaSurchargeAbility surchargeAbilityOf(const UniqueWeaponAbility& ability);

class SpellRulePorts {
 public:
  virtual ~SpellRulePorts() = default;

  // ---- Combat entries.
  [[nodiscard]] virtual std::vector<SimEvent> applyAttackEntity(HeadlessDungeonState& world,
                                                                const AttackEntityIntent& hit,
                                                                const SpellHitOptions& options);
  [[nodiscard]] virtual std::vector<SimEvent> applyAttackActor(HeadlessDungeonState& world,
                                                               const AttackActorIntent& hit,
                                                               const SpellHitOptions& options);
  // The caster's rolled outgoing damage of one hit of the spell, tuned, from
  // its combat sheet.
  [[nodiscard]] virtual std::int64_t outgoingSpellDamage(HeadlessDungeonState& world, const HeadlessActor& caster,
                                                         std::int64_t spellId, std::string_view element);
  // The caster's stored combat sheet, else the default of its level.
  [[nodiscard]] virtual CombatSheetSnapshot combatSheet(HeadlessDungeonState& world, const HeadlessActor& caster);
  [[nodiscard]] virtual std::optional<ActorHitApply> applyActorHit(HeadlessDungeonState& world,
                                                                   const std::string& actorId, std::int64_t amount,
                                                                   const std::optional<std::string>& sourceActorId);
  // Hit points removed.
  virtual std::int64_t applyMonsterDamage(HeadlessDungeonState& world, std::int64_t entityId, std::int64_t amount);
  virtual void recordMonsterHit(HeadlessDungeonState& world, std::int64_t entityId, const std::string& actorId,
                                std::int64_t damage);
  // The new hit points.
  virtual std::int64_t healActor(HeadlessDungeonState& world, const std::string& actorId, std::int64_t amount,
                                 bool overhealToShield, double overhealShieldSeconds,
                                 const std::optional<std::string>& sourceActorId);
  virtual bool applyIncomingStunToActor(HeadlessDungeonState& world, const std::string& actorId, double seconds,
                                        bool pvp);
  [[nodiscard]] virtual std::vector<SimEvent> onHitResourceRestore(HeadlessDungeonState& world,
                                                                   const std::string& attackerId, std::int64_t damage,
                                                                   std::int64_t spellId);
  virtual void refillVitals(HeadlessDungeonState& world, HeadlessActor& actor);
  [[nodiscard]] virtual std::vector<SimEvent> armFightStatus(HeadlessDungeonState& world, HeadlessActor& actor);

  // ---- Hostility.
  [[nodiscard]] virtual bool actorCanInitiateHostileAction(const HeadlessDungeonState& world,
                                                           const std::string& actorId);
  [[nodiscard]] virtual bool protectsFromOpenWorldPvp(const HeadlessDungeonState& world, const std::string& actorId);
  [[nodiscard]] virtual bool isOpenWorldPlayerPair(const HeadlessDungeonState& world, const std::string& a,
                                                   const std::string& b);
  // The arena's pair rule: inside a match only opponents may hurt each other.
  [[nodiscard]] virtual bool pvpPairAllowed(const HeadlessDungeonState& world, const std::string& attackerId,
                                            const std::string& targetId);

  // ---- Class, skills and gear.
  [[nodiscard]] virtual bool spellVisibleForClass(const std::optional<std::string>& hunterClassId,
                                                  std::int64_t spellId);
  [[nodiscard]] virtual bool spellLearned(const HeadlessActor& actor, std::int64_t spellId);
  // (1 - skill cooldown cut) x (1 - gear cooldown reduction).
  [[nodiscard]] virtual double cooldownMultiplier(const HeadlessActor& actor);
  [[nodiscard]] virtual double skillCooldownSeconds(const HeadlessActor& actor, std::int64_t spellId, double seconds);
  [[nodiscard]] virtual std::vector<ManaSurchargeAbility> manaSurchargeAbilities(const HeadlessActor& actor);
  [[nodiscard]] virtual std::int64_t areaRadiusBonus(const HeadlessActor* caster, std::int64_t spellId);
  [[nodiscard]] virtual double areaSecondaryDamagePercent(const HeadlessActor* caster, std::int64_t spellId);
  [[nodiscard]] virtual std::int64_t chainBonusJumps(const HeadlessActor* caster, std::int64_t spellId);
  [[nodiscard]] virtual double skillDamagePercent(const HeadlessActor& caster, std::int64_t spellId);
  [[nodiscard]] virtual bool perseveranceStoneSkin(const HeadlessActor& actor);
  [[nodiscard]] virtual bool groundSlamPulls(const HeadlessActor& actor);
  [[nodiscard]] virtual bool enemyPullChallenges(const HeadlessActor& actor);
  [[nodiscard]] virtual double leapSplashPercent(const HeadlessActor* caster);
  [[nodiscard]] virtual bool overhealToShield(const HeadlessActor* caster);
  [[nodiscard]] virtual double magicWallSeconds(const HeadlessActor& caster, double base);
  [[nodiscard]] virtual double nightDashSeconds(const HeadlessActor& caster, double base);
  // The confusion seconds of the smoke bomb the night dash leaves; 0 without the skill.
  [[nodiscard]] virtual double nightDashConfuseSeconds(const HeadlessActor& caster);
  [[nodiscard]] virtual std::optional<SpellCrowdControl> enemyPushCrowdControl(const HeadlessActor& caster);
  [[nodiscard]] virtual std::optional<SpellCrowdControl> skillCrowdControlFor(const HeadlessActor& caster,
                                                                              std::int64_t spellId);
  [[nodiscard]] virtual std::optional<SpellCrowdControl> groundFieldSlow(const HeadlessActor* caster,
                                                                         std::int64_t spellId);
  [[nodiscard]] virtual bool breathOfForestWard(const HeadlessActor& caster);
  [[nodiscard]] virtual double friendHealingPercent(const HeadlessActor& caster);
  // Healing-done items, then the healing-effectiveness skill.
  [[nodiscard]] virtual std::int64_t spellHealing(const HeadlessActor& caster, std::int64_t amount);
  [[nodiscard]] virtual std::int64_t earthProficiency(const HeadlessDungeonState& world, const HeadlessActor& caster);
  [[nodiscard]] virtual double consumeSoulTickSeconds(const HeadlessActor& caster, double base);
  [[nodiscard]] virtual double stalkFocusGainPerSecond(const HeadlessActor& actor);
  [[nodiscard]] virtual bool forceOfNatureStackingSlow(const HeadlessActor& owner);
  [[nodiscard]] virtual double forceOfNatureMoveSpeedPercent(const HeadlessActor& owner);
  [[nodiscard]] virtual std::int64_t forceOfNatureTickDamage(const HeadlessActor& owner, std::int64_t damage);

  // ---- Summons, captured creatures and the final trap.
  [[nodiscard]] virtual bool hasLiveSummon(const HeadlessDungeonState& world, const std::string& actorId);
  [[nodiscard]] virtual bool creatureKnown(std::int64_t creatureId);
  [[nodiscard]] virtual bool canSpawnSummonBeside(const HeadlessDungeonState& world, const HeadlessActor& actor);
  [[nodiscard]] virtual std::vector<SimEvent> castCapturedSummon(HeadlessDungeonState& world, HeadlessActor& caster);
  [[nodiscard]] virtual std::vector<SimEvent> revokeSummon(HeadlessDungeonState& world, const std::string& actorId);
  [[nodiscard]] virtual std::vector<SimEvent> captureMonster(HeadlessDungeonState& world, HeadlessActor& caster,
                                                             HeadlessMonsterSnapshot& victim);
  [[nodiscard]] virtual bool hasActiveFinalTrap(const HeadlessDungeonState& world, const std::string& actorId);
  [[nodiscard]] virtual std::vector<SimEvent> placeFinalTrap(HeadlessDungeonState& world, HeadlessActor& caster,
                                                             const CastSpellIntent& intent);
  [[nodiscard]] virtual std::vector<SimEvent> cancelFinalTrap(HeadlessDungeonState& world, const std::string& actorId);
  [[nodiscard]] virtual std::vector<SimEvent> tickFinalTraps(HeadlessDungeonState& world, double dt);
  [[nodiscard]] virtual double finalTrapDurationSeconds();
  // Monster spells' damage over time on players, ended by friendly heals.
  virtual void cleanseMonsterDebuffs(HeadlessDungeonState& world, const std::string& actorId);
  [[nodiscard]] virtual std::vector<SimEvent> tickMonsterDots(HeadlessDungeonState& world, double dt);

  // The caster's skill loadout, from its class and allocation.
  [[nodiscard]] static std::shared_ptr<const SkillLoadout> loadoutOf(const HeadlessActor& actor);

  // The process-wide neutral ports.
  [[nodiscard]] static SpellRulePorts& defaults();
};

}  // namespace quill::sim
