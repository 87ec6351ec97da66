// The world's answers to the spell rules: paid hits resolved by combat,
// the skill loadout's spell modifiers, the gear's surcharges and healing,
// and the hostility tests. Tests and other hosts override single answers.
#include "sim/spells/spell_rule_ports.h"

#include <algorithm>
#include <cmath>

#include "imports/creature_balance.h"
#include "imports/spell_balance.h"
#include "sim/combat/actor_status.h"
#include "sim/combat/actor_vitals.h"
#include "sim/combat/attack_rules.h"
#include "sim/combat/combat_authority.h"
#include "sim/combat/combat_math.h"
#include "sim/combat/on_hit_effects.h"
#include "sim/combat/world_combat_ports.h"
#include "sim/core/numbers.h"
#include "sim/items/passive_families.h"
#include "sim/items/unique_item_rules.h"
#include "sim/items/unique_weapon_ability.h"
#include "sim/monsters/combat_backed_monster_ports.h"
#include "sim/monsters/monster_special_spells.h"
#include "sim/monsters/summon_authority.h"
#include "sim/party/arena_authority.h"
#include "sim/party/reputation.h"
#include "sim/progression/skill_loadout.h"
#include "sim/progression/skill_spell_mods.h"
#include "sim/progression/skill_tree.h"
#include "sim/protocol/messages_session.h"
#include "sim/spells/final_trap_authority.h"
#include "sim/spells/spell_access.h"
#include "sim/spells/spell_math.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// Carries a skill's control over to the spell rules' own type. Empty stays empty, so callers can
// tell no control from one that lasts zero seconds.
std::optional<SpellCrowdControl> spellControlOf(const std::optional<SkillCrowdControl>& cc) {
  if (!cc) return std::nullopt;
  SpellCrowdControl out;
  out.kind = cc->kind;
  out.seconds = cc->durationSeconds;
  out.slowFactor = cc->speedFactor;
  out.chancePercent = cc->chancePercent;
  return out;
}

}  // namespace

// Copies the parts of a gear ability that the surcharge rules read. The two notes are not stored
// fields: PassiveFamilies works them out from the whole ability.
ManaSurchargeAbility surchargeAbilityOf(const UniqueWeaponAbility& a) {
  ManaSurchargeAbility out;
  out.cooldownReductionPercent = a.cooldownReductionPercent;
  out.spellDamagePercent = a.spellDamagePercent;
  out.conduitPercent = a.conduitPercent;
  out.echoChancePercent = a.echoChancePercent;
  out.staticChargeExtraTargets = a.staticChainTargets;
  out.staticChargeChainPercent = a.staticDamagePercent;
  out.groundSlamDamagePercent = a.groundSlamBonusDamagePercent;
  out.descriptionLines = a.lines;
  out.requirementNote = PassiveFamilies::requirementNote(a);
  out.stackingNote = PassiveFamilies::stackingNote(a);
  return out;
}

// Looks up the skill loadout for the actor's class and points; an actor without a class passes an
// empty one. The result must not be null, because several answers below dereference it unchecked.
// Those that pass get() on the temporary are fine within that one expression, but a raw pointer
// kept longer could outlive its loadout.
std::shared_ptr<const SkillLoadout> SpellRulePorts::loadoutOf(const HeadlessActor& actor) {
  return SkillTrees::loadout(actor.hunterClassId ? std::optional<std::string_view>(*actor.hunterClassId) : std::nullopt,
                             actor.skillPoints);
}

// A paid hit is combat's whole resolution: outgoing damage from the sheet,
// mitigation, hostility, shatter, on-hit restores and death. The spell rules
// have measured reach already (chain hops and delayed strikes may land far
// from where the caster now stands), so combat's weapon reach is skipped.
std::vector<SimEvent> SpellRulePorts::applyAttackEntity(HeadlessDungeonState& world, const AttackEntityIntent& hit,
                                                        const SpellHitOptions& options) {
  WorldCombatPorts ports(world);
  // The scale and the follow-up, paid and splash flags pass through as the spell rules set them;
  // only ignoreRange is fixed here.
  return CombatAuthority::applyAttackEntity(hit, ports, &world,
                                            AttackOptions{.areaDamageScale = options.areaDamageScale,
                                                          .followUp = options.followUp,
                                                          .fromPaidSpell = options.fromPaidSpell,
                                                          .ignoreRange = true,
                                                          .splash = options.splash});
}

std::vector<SimEvent> SpellRulePorts::applyAttackActor(HeadlessDungeonState& world, const AttackActorIntent& hit,
                                                       const SpellHitOptions& options) {
  // Combat knows the open-world rules; the arena's pairing is the spell
  // ports' own, so teammates never hurt each other with any spell.
  if (!pvpPairAllowed(world, hit.actorId, hit.targetActorId)) return {};
  // Reached only by an allowed pair; a refused one has already returned with no events. From here
  // the hit takes the same route as one on a creature, again without the range check.
  WorldCombatPorts ports(world);
  return CombatAuthority::applyAttackActor(hit, ports, &world,
                                           AttackOptions{.areaDamageScale = options.areaDamageScale,
                                                         .followUp = options.followUp,
                                                         .fromPaidSpell = options.fromPaidSpell,
                                                         .ignoreRange = true,
                                                         .splash = options.splash});
}

// Works out a damage number without hitting anyone. Combat is handed the world's own random
// source, so an added or dropped call can shift later rolls. The class comes from the live actor
// and not from the sheet.
std::int64_t SpellRulePorts::outgoingSpellDamage(HeadlessDungeonState& world, const HeadlessActor& caster,
                                                 std::int64_t spellId, std::string_view element) {
  WorldCombatPorts ports(world);
  const CombatSheetSnapshot sheet = sheetOrDefault(ports, caster.id);
  return CombatAuthority::computeOutgoing(
      "spell", damageElementFromName(element), sheet, spellId,
      {.hunterClassIdOverride = caster.hunterClassId, .ports = &ports, .rng = &world.random(), .world = &world});
}

// Uses the same lookup as outgoingSpellDamage, so both see the same sheet for a caster.
CombatSheetSnapshot SpellRulePorts::combatSheet(HeadlessDungeonState& world, const HeadlessActor& caster) {
  WorldCombatPorts ports(world);
  return sheetOrDefault(ports, caster.id);
}

// Goes straight to the vitals with the amount as given. Neither pvpPairAllowed nor the attack
// resolution runs here, so a caller settles hostility and the final number first.
std::optional<ActorHitApply> SpellRulePorts::applyActorHit(HeadlessDungeonState& world, const std::string& actorId,
                                                           std::int64_t amount,
                                                           const std::optional<std::string>& sourceActorId) {
  return ActorVitals::applyActorHit(world, actorId, amount, ActorHitOptions{.sourceActorId = sourceActorId});
}

// Amounts below 1 stop here and report 0, so a negative number can't reach the monster's health.
std::int64_t SpellRulePorts::applyMonsterDamage(HeadlessDungeonState& world, std::int64_t entityId,
                                                std::int64_t amount) {
  if (amount < 1) return 0;
  return WorldCombatPorts(world).applyMonsterDamage(entityId, amount);
}

// Credits a hit to an actor. applyMonsterDamage takes no source, so a caller that uses it and
// wants the hit credited has to make this call as well.
void SpellRulePorts::recordMonsterHit(HeadlessDungeonState& world, std::int64_t entityId, const std::string& actorId,
                                      std::int64_t damage) {
  WorldCombatPorts(world).recordMonsterHit(entityId, actorId, damage);
}

// The amount is passed on unchanged: bonuses from gear and skills belong in spellHealing, before
// this call. Whether the excess becomes a shield is also the caller's choice, for which the
// caster's overhealToShield gives the answer.
std::int64_t SpellRulePorts::healActor(HeadlessDungeonState& world, const std::string& actorId, std::int64_t amount,
                                       bool overhealToShield, double overhealShieldSeconds,
                                       const std::optional<std::string>& sourceActorId) {
  return ActorVitals::healActor(world, actorId, amount,
                                HealOptions{.overhealShieldSeconds = overhealShieldSeconds,
                                            .overhealToShield = overhealToShield,
                                            .sourceActorId = sourceActorId});
}

bool SpellRulePorts::applyIncomingStunToActor(HeadlessDungeonState& world, const std::string& actorId, double seconds,
                                              bool pvp) {
  // The pvp flag goes last; the argument before it is false for every stun sent through this port.
  return ActorStatus::applyIncomingStunToActor(world, actorId, seconds, false, pvp);
}

std::vector<SimEvent> SpellRulePorts::onHitResourceRestore(HeadlessDungeonState& world, const std::string& attackerId,
                                                           std::int64_t damage, std::int64_t spellId) {
  // No attacker or no damage means nothing to restore, so misses and sourceless hits end here.
  if (attackerId.empty() || damage <= 0) return {};
  return applyOnHitResourceRestore(attackerId, damage, world, spellId);
}

// Sets both pools to exactly their maximum, so a value above the maximum is brought down as well.
void SpellRulePorts::refillVitals(HeadlessDungeonState&, HeadlessActor& actor) {
  actor.hp = actor.maxHp;
  actor.mana = actor.maxMana;
}

std::vector<SimEvent> SpellRulePorts::armFightStatus(HeadlessDungeonState&, HeadlessActor& actor) {
  return ActorStatus::armFightStatus(actor);
}

// An actor the world doesn't know is allowed. Otherwise the tile decides: a non-PvP tile forbids
// hostile action unless it is also a stair tile.
bool SpellRulePorts::actorCanInitiateHostileAction(const HeadlessDungeonState& world, const std::string& actorId) {
  const HeadlessActor* a = world.actorState(actorId);
  if (a == nullptr) return true;
  const std::int64_t x = a->tileX(), y = a->tileY();
  return !world.isNonPvpTile(a->floorId, x, y) || world.isStairTile(a->floorId, x, y);
}

bool SpellRulePorts::protectsFromOpenWorldPvp(const HeadlessDungeonState& world, const std::string& actorId) {
  return ReputationAuthority::protectsFromOpenWorldPvp(world, actorId);
}

// The knockback asks this for each player it moves, to decide whether the caster's fight status
// must be armed.
bool SpellRulePorts::isOpenWorldPlayerPair(const HeadlessDungeonState& world, const std::string& a,
                                           const std::string& b) {
  return ReputationAuthority::isOpenWorldPlayerPair(world, a, b);
}

// The attacker comes first and the target second; applyAttackActor relies on this answer before
// any combat runs.
bool SpellRulePorts::pvpPairAllowed(const HeadlessDungeonState& world, const std::string& attackerId,
                                    const std::string& targetId) {
  return ArenaAuthority::pvpPairAllowed(attackerId, targetId, world);
}

// The view points into the caller's string, which lasts for this call; a missing class is passed
// on as missing, not as an empty name.
bool SpellRulePorts::spellVisibleForClass(const std::optional<std::string>& hunterClassId, std::int64_t spellId) {
  return SpellAccess::spellVisibleForClassId(
      hunterClassId ? std::optional<std::string_view>(*hunterClassId) : std::nullopt, spellId);
}
bool SpellRulePorts::spellLearned(const HeadlessActor& actor, std::int64_t spellId) {
  return skillSpellLearned(spellId, loadoutOf(actor).get());
}
// The general cooldown factor from the attack rules. What a skill does to one spell's cooldown is
// a separate answer, skillCooldownSeconds.
double SpellRulePorts::cooldownMultiplier(const HeadlessActor& actor) {
  return AttackRules::spellCooldownMultiplier(actor);
}
double SpellRulePorts::skillCooldownSeconds(const HeadlessActor& actor, std::int64_t spellId, double seconds) {
  return SkillSpellMods::cooldownSeconds(spellId, loadoutOf(actor).get(), seconds);
}
// The gear's own abilities only: the skill tree's keystones raise no cost.
std::vector<ManaSurchargeAbility> SpellRulePorts::manaSurchargeAbilities(const HeadlessActor& actor) {
  std::vector<ManaSurchargeAbility> out;
  for (const auto& a : UniqueItemRules::equippedAbilities(actor, false)) {
    // Empty entries in the list are skipped, so the result can be shorter than the list of
    // equipped abilities.
    if (a != nullptr) out.push_back(surchargeAbilityOf(*a));
  }
  return out;
}
// The bonus is in whole tiles, and no caster means none. The knockback adds it to its radius, and
// so to the length of a push.
std::int64_t SpellRulePorts::areaRadiusBonus(const HeadlessActor* caster, std::int64_t spellId) {
  return caster == nullptr ? 0 : SkillSpellMods::areaRadiusBonusTiles(spellId, loadoutOf(*caster).get());
}
double SpellRulePorts::areaSecondaryDamagePercent(const HeadlessActor* caster, std::int64_t spellId) {
  // The null test has to come first, since loadoutOf needs a real actor; the other answers that
  // take a caster pointer follow the same pattern.
  return caster == nullptr ? 0 : SkillSpellMods::areaSecondaryDamagePercent(spellId, loadoutOf(*caster).get());
}
std::int64_t SpellRulePorts::chainBonusJumps(const HeadlessActor* caster, std::int64_t spellId) {
  return caster == nullptr ? 0 : SkillSpellMods::chainBonusJumps(spellId, loadoutOf(*caster).get());
}
// Takes a reference, so unlike the pointer versions it has no neutral answer for a missing caster.
double SpellRulePorts::skillDamagePercent(const HeadlessActor& caster, std::int64_t spellId) {
  return SkillSpellMods::damagePercent(spellId, loadoutOf(caster).get());
}
bool SpellRulePorts::perseveranceStoneSkin(const HeadlessActor& actor) {
  return loadoutOf(actor)->unlocked(SkillStat::perseveranceStoneSkin);
}
bool SpellRulePorts::groundSlamPulls(const HeadlessActor& actor) {
  return loadoutOf(actor)->groundSlamPulls();
}
bool SpellRulePorts::enemyPullChallenges(const HeadlessActor& actor) {
  return loadoutOf(actor)->enemyPullChallenges();
}
double SpellRulePorts::leapSplashPercent(const HeadlessActor* caster) {
  return caster == nullptr ? 0 : SkillSpellMods::leapSplashPercent(loadoutOf(*caster).get());
}
bool SpellRulePorts::overhealToShield(const HeadlessActor* caster) {
  // Without a caster the test stops at the first half and answers false, so the loadout isn't
  // looked up.
  return caster != nullptr && SkillSpellMods::overhealToShield(loadoutOf(*caster).get());
}
// Takes the spell's base duration and returns the one to use, not a bonus to add. The other
// answers with a base parameter work the same way.
double SpellRulePorts::magicWallSeconds(const HeadlessActor& caster, double base) {
  return SkillSpellMods::magicWallSeconds(loadoutOf(caster).get(), base);
}
double SpellRulePorts::nightDashSeconds(const HeadlessActor& caster, double base) {
  return SkillSpellMods::nightDashSeconds(loadoutOf(caster).get(), base);
}
double SpellRulePorts::nightDashConfuseSeconds(const HeadlessActor& caster) {
  return SkillSpellMods::nightDashConfuseSeconds(loadoutOf(caster).get());
}
// Read by the knockback for spell 9052. An empty result means the push moves its targets without a
// stun or slow.
std::optional<SpellCrowdControl> SpellRulePorts::enemyPushCrowdControl(const HeadlessActor& caster) {
  return spellControlOf(SkillSpellMods::enemyPushCrowdControl(loadoutOf(caster).get()));
}
// The general lookup by spell id; the push has its own answer above, which needs no id.
std::optional<SpellCrowdControl> SpellRulePorts::skillCrowdControlFor(const HeadlessActor& caster,
                                                                      std::int64_t spellId) {
  return spellControlOf(SkillSpellMods::crowdControlFor(spellId, loadoutOf(caster).get()));
}
// Empty without a caster or without a slow from the skills, so a caller must test the result
// before using it.
std::optional<SpellCrowdControl> SpellRulePorts::groundFieldSlow(const HeadlessActor* caster, std::int64_t spellId) {
  if (caster == nullptr) return std::nullopt;
  const auto slow = SkillSpellMods::groundFieldSlow(spellId, loadoutOf(*caster).get());
  if (!slow) return std::nullopt;
  SpellCrowdControl out;
  out.kind = "slow";
  // The pair holds the factor first and the seconds second. Swapping them would still compile,
  // since both are plain numbers.
  out.slowFactor = slow->first;
  out.seconds = slow->second;
  return out;
}
bool SpellRulePorts::breathOfForestWard(const HeadlessActor& caster) {
  return loadoutOf(caster)->breathOfForestWard();
}
double SpellRulePorts::friendHealingPercent(const HeadlessActor& caster) {
  return loadoutOf(caster)->friendHealingPercent();
}
std::int64_t SpellRulePorts::spellHealing(const HeadlessActor& caster, std::int64_t amount) {
  // Gear scales the amount first and the skills work on that result. Reversing the two could
  // change the outcome wherever a step rounds.
  return SkillSpellMods::healingEffectiveness(UniqueItemRules::scaleHealingDoneForActor(amount, caster),
                                              loadoutOf(caster).get());
}
// Reads the stored sheet directly and answers 0 when there is none, where combatSheet would fall
// back to a default.
std::int64_t SpellRulePorts::earthProficiency(const HeadlessDungeonState& world, const HeadlessActor& caster) {
  const CombatSheetSnapshot* sheet = world.combatSheets.get(caster.id);
  return sheet != nullptr ? sheet->proficiencyFor("earth") : 0;
}
double SpellRulePorts::consumeSoulTickSeconds(const HeadlessActor& caster, double base) {
  return SkillSpellMods::consumeSoulTickSeconds(loadoutOf(caster).get(), base);
}
double SpellRulePorts::stalkFocusGainPerSecond(const HeadlessActor& actor) {
  return SkillSpellMods::stalkFocusGainPerSecond(loadoutOf(actor).get());
}
bool SpellRulePorts::forceOfNatureStackingSlow(const HeadlessActor& owner) {
  return loadoutOf(owner)->forceOfNatureStackingSlow();
}
double SpellRulePorts::forceOfNatureMoveSpeedPercent(const HeadlessActor& owner) {
  return loadoutOf(owner)->forceOfNatureMoveSpeedPercent();
}
// The damage goes first and the loadout second, the reverse of most calls here that take a base
// value.
std::int64_t SpellRulePorts::forceOfNatureTickDamage(const HeadlessActor& owner, std::int64_t damage) {
  return SkillSpellMods::forceOfNatureTickDamage(damage, loadoutOf(owner).get());
}

// An entry in the summon registry isn't enough: the id may name a monster the world no longer
// holds, or one that is dead. All three tests must pass.
bool SpellRulePorts::hasLiveSummon(const HeadlessDungeonState& world, const std::string& actorId) {
  const auto id = world.summonRegistry.entityFor(actorId);
  const HeadlessMonsterSnapshot* m = id ? world.monster(*id) : nullptr;
  return m != nullptr && m->alive;
}
// A creature counts as known when the balance data has an entry for it; the world isn't asked.
bool SpellRulePorts::creatureKnown(std::int64_t creatureId) {
  return CreatureBalanceData::entryFor(creatureId) != nullptr;
}
bool SpellRulePorts::canSpawnSummonBeside(const HeadlessDungeonState& world, const HeadlessActor& actor) {
  return SummonAuthority::canSpawnGoblin(world, actor.id);
}
std::vector<SimEvent> SpellRulePorts::castCapturedSummon(HeadlessDungeonState& world, HeadlessActor& caster) {
  return SummonAuthority::castCapturedSummon(world, caster);
}
std::vector<SimEvent> SpellRulePorts::revokeSummon(HeadlessDungeonState& world, const std::string& actorId) {
  return SummonAuthority::revokeSummon(world, actorId);
}
// Only the two ids are handed on, so the summon rules look up both sides in the world again.
std::vector<SimEvent> SpellRulePorts::captureMonster(HeadlessDungeonState& world, HeadlessActor& caster,
                                                     HeadlessMonsterSnapshot& victim) {
  return SummonAuthority::captureMonster(world, caster.id, victim.entityId);
}
bool SpellRulePorts::hasActiveFinalTrap(const HeadlessDungeonState& world, const std::string& actorId) {
  return FinalTrapAuthority::isActive(world, actorId);
}
std::vector<SimEvent> SpellRulePorts::placeFinalTrap(HeadlessDungeonState& world, HeadlessActor& caster,
                                                     const CastSpellIntent& intent) {
  return FinalTrapAuthority::place(world, caster, intent);
}
std::vector<SimEvent> SpellRulePorts::cancelFinalTrap(HeadlessDungeonState& world, const std::string& actorId) {
  // Passes this object along, so a host that overrides single answers has them used by the trap
  // rules too.
  return FinalTrapAuthority::cancel(world, *this, actorId);
}
std::vector<SimEvent> SpellRulePorts::tickFinalTraps(HeadlessDungeonState& world, double dt) {
  // The trap tick gets this object for the same reason as the cancel.
  return FinalTrapAuthority::tick(world, *this, dt);
}
double SpellRulePorts::finalTrapDurationSeconds() {
  return FinalTrapAuthority::durationSeconds();
}
// A heal or the breath of the forest washes off what monster spells left:
// their damage over time and their slow.
void SpellRulePorts::cleanseMonsterDebuffs(HeadlessDungeonState& world, const std::string& actorId) {
  MonsterSpecialSpellAuthority::cleanseMonsterDebuffs(world, actorId);
}
// Monster spells' damage over time strikes through the combat rules, as the
// monsters' own blows do.
std::vector<SimEvent> SpellRulePorts::tickMonsterDots(HeadlessDungeonState& world, double dt) {
  // With no damage over time pending, the tick ends before any combat ports are built.
  if (world.monsterDotBook.isEmpty()) return {};
  CombatBackedMonsterPorts ports(world);
  return MonsterSpecialSpellAuthority::tickDots(world, ports, dt);
}

// One shared instance, built on first use and kept until the program ends. Callers get a plain
// reference to it and must not delete it.
SpellRulePorts& SpellRulePorts::defaults() {
  static SpellRulePorts ports;
  return ports;
}

}  // namespace quill::sim
