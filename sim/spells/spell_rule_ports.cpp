// The neutral answers of the spell rule ports. The combat entries here are
// the plain stand-in a world without the combat rules resolves paid spell
// hits with: the caster's rolled spell damage, scaled, applied whole.
#include "sim/spells/spell_rule_ports.h"

#include <algorithm>
#include <cmath>

#include "imports/creature_balance.h"
#include "imports/spell_balance.h"
#include "sim/combat/actor_status.h"
#include "sim/combat/actor_vitals.h"
#include "sim/combat/combat_math.h"
#include "sim/combat/world_combat_ports.h"
#include "sim/core/numbers.h"
#include "sim/progression/skill_loadout.h"
#include "sim/progression/skill_tree.h"
#include "sim/protocol/messages_session.h"
#include "sim/spells/spell_access.h"
#include "sim/spells/spell_math.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

EntitySnapshotEvent snapshotOf(const HeadlessMonsterSnapshot& m) {
  EntitySnapshotEvent e;
  e.entityId = m.entityId;
  e.floorId = m.floorId;
  e.worldX = m.x;
  e.worldY = m.y;
  e.hp = m.hp;
  e.maxHp = m.maxHp;
  e.alive = m.alive;
  e.spriteId = m.spriteId;
  e.name = m.name;
  return e;
}

std::int64_t followUpDamage(std::int64_t spellId, std::int64_t damage) {
  if (spellId == 9003) return infernoAfterhitDamage(damage);
  return infernoScorchDamage(damage);
}

std::int64_t scaledDamage(std::int64_t damage, const SpellHitOptions& o, std::int64_t spellId) {
  if (o.followUp) damage = followUpDamage(spellId, damage);
  if (o.areaDamageScale != 1.0) {
    damage = std::max<std::int64_t>(1, roundHalfAway(static_cast<double>(damage) * o.areaDamageScale));
  }
  return damage;
}

}  // namespace

std::shared_ptr<const SkillLoadout> SpellRulePorts::loadoutOf(const HeadlessActor& actor) {
  return SkillTrees::loadout(actor.hunterClassId ? std::optional<std::string_view>(*actor.hunterClassId) : std::nullopt,
                             actor.skillPoints);
}

std::vector<SimEvent> SpellRulePorts::applyAttackEntity(HeadlessDungeonState& world, const AttackEntityIntent& hit,
                                                        const SpellHitOptions& options) {
  HeadlessActor* caster = world.actorState(hit.actorId);
  HeadlessMonsterSnapshot* m = world.monster(hit.entityId);
  if (caster == nullptr || m == nullptr || !m->alive || m->floorId != caster->floorId) return {};
  if (m->isFriendly() && *m->disposition.ownerActorId == caster->id) return {};
  const std::int64_t spellId = hit.spellId.value_or(0);
  const std::int64_t damage = scaledDamage(outgoingSpellDamage(world, *caster, spellId, hit.element), options, spellId);
  const std::int64_t removed = applyMonsterDamage(world, hit.entityId, damage);
  if (removed <= 0) return {};
  recordMonsterHit(world, hit.entityId, hit.actorId, removed);
  std::vector<SimEvent> events;
  events.emplace_back(EntityDamagedEvent{.entityId = m->entityId,
                                         .damageDealt = removed,
                                         .element = hit.element,
                                         .spellId = hit.spellId,
                                         .sourceActorId = hit.actorId});
  events.emplace_back(snapshotOf(*m));
  if (!m->alive) events.emplace_back(EntityKilledEvent{m->entityId, hit.actorId, m->experienceReward, m->spriteId});
  return events;
}

std::vector<SimEvent> SpellRulePorts::applyAttackActor(HeadlessDungeonState& world, const AttackActorIntent& hit,
                                                       const SpellHitOptions& options) {
  HeadlessActor* caster = world.actorState(hit.actorId);
  HeadlessActor* target = world.actorState(hit.targetActorId);
  if (caster == nullptr || target == nullptr || target->hp <= 0 || caster == target) return {};
  if (target->floorId != caster->floorId) return {};
  if (!caster->pvpEnabled || !actorCanInitiateHostileAction(world, caster->id) ||
      !actorCanInitiateHostileAction(world, target->id) || protectsFromOpenWorldPvp(world, target->id) ||
      !pvpPairAllowed(world, caster->id, target->id)) {
    return {};
  }
  const std::int64_t spellId = hit.spellId.value_or(0);
  const std::int64_t damage = CombatMath::applyPvpDamageReduction(
      scaledDamage(outgoingSpellDamage(world, *caster, spellId, hit.element), options, spellId), caster->level());
  const auto result = applyActorHit(world, target->id, damage, caster->id);
  if (!result) return {};
  return {SimEvent(ActorDamagedEvent{.actorId = target->id,
                                     .damageDealt = result->damageTaken,
                                     .hp = result->hp,
                                     .maxHp = result->maxHp,
                                     .sourceActorId = caster->id,
                                     .element = hit.element,
                                     .mana = result->mana,
                                     .maxMana = result->maxMana,
                                     .manaPaid = result->manaPaid,
                                     .magicShieldActive = result->magicShieldActive,
                                     .spellId = hit.spellId})};
}

std::int64_t SpellRulePorts::outgoingSpellDamage(HeadlessDungeonState& world, const HeadlessActor& caster,
                                                 std::int64_t spellId, std::string_view) {
  const auto power = SpellBalanceData::resolvedPowerFor(spellId);
  const double level = static_cast<double>(caster.level());
  double lo = 4, hi = 8;
  if (power && power->flatDamageMin) {
    lo = static_cast<double>(*power->flatDamageMin);
    hi = static_cast<double>(power->flatDamageMax.value_or(*power->flatDamageMin));
  } else if (power && power->damageMinX) {
    lo = *power->damageMinX * level + static_cast<double>(power->damageMinY.value_or(0));
    hi = power->damageMaxX.value_or(*power->damageMinX) * level + static_cast<double>(power->damageMaxY.value_or(0));
  }
  hi = std::max(hi, lo);
  const double rolled = lo + std::floor(world.random().nextDouble() * (hi - lo + 1.0));
  std::int64_t damage = std::max<std::int64_t>(1, saturatingInt(rolled));
  damage = SpellDamageTuning::apply(damage, spellId);
  const double percent = skillDamagePercent(caster, spellId);
  if (percent > 0) damage = roundHalfAway(static_cast<double>(damage) * (1.0 + percent / 100.0));
  return damage;
}

std::optional<ActorHitApply> SpellRulePorts::applyActorHit(HeadlessDungeonState& world, const std::string& actorId,
                                                           std::int64_t amount,
                                                           const std::optional<std::string>& sourceActorId) {
  return ActorVitals::applyActorHit(world, actorId, amount, ActorHitOptions{.sourceActorId = sourceActorId});
}

std::int64_t SpellRulePorts::applyMonsterDamage(HeadlessDungeonState& world, std::int64_t entityId,
                                                std::int64_t amount) {
  if (amount < 1) return 0;
  return WorldCombatPorts(world).applyMonsterDamage(entityId, amount);
}

void SpellRulePorts::recordMonsterHit(HeadlessDungeonState& world, std::int64_t entityId, const std::string& actorId,
                                      std::int64_t damage) {
  WorldCombatPorts(world).recordMonsterHit(entityId, actorId, damage);
}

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
  return ActorStatus::applyIncomingStunToActor(world, actorId, seconds, false, pvp);
}

std::vector<SimEvent> SpellRulePorts::onHitResourceRestore(HeadlessDungeonState&, const std::string&, std::int64_t,
                                                           std::int64_t) {
  return {};
}

void SpellRulePorts::refillVitals(HeadlessDungeonState&, HeadlessActor& actor) {
  actor.hp = actor.maxHp;
  actor.mana = actor.maxMana;
}

std::vector<SimEvent> SpellRulePorts::armFightStatus(HeadlessDungeonState&, HeadlessActor& actor) {
  return ActorStatus::armFightStatus(actor);
}

bool SpellRulePorts::actorCanInitiateHostileAction(const HeadlessDungeonState& world, const std::string& actorId) {
  const HeadlessActor* a = world.actorState(actorId);
  if (a == nullptr) return true;
  const std::int64_t x = a->tileX(), y = a->tileY();
  return !world.isNonPvpTile(a->floorId, x, y) || world.isStairTile(a->floorId, x, y);
}

bool SpellRulePorts::protectsFromOpenWorldPvp(const HeadlessDungeonState&, const std::string&) {
  return false;
}

bool SpellRulePorts::isOpenWorldPlayerPair(const HeadlessDungeonState& world, const std::string& a,
                                           const std::string& b) {
  return !a.empty() && !b.empty() && a != b && world.actorState(a) != nullptr && world.actorState(b) != nullptr &&
         !world.virtualPlayerIds.contains(a) && !world.virtualPlayerIds.contains(b);
}

bool SpellRulePorts::pvpPairAllowed(const HeadlessDungeonState&, const std::string&, const std::string&) {
  return true;
}

bool SpellRulePorts::spellVisibleForClass(const std::optional<std::string>& hunterClassId, std::int64_t spellId) {
  return SpellAccess::spellVisibleForClassId(
      hunterClassId ? std::optional<std::string_view>(*hunterClassId) : std::nullopt, spellId);
}
bool SpellRulePorts::spellLearned(const HeadlessActor& actor, std::int64_t spellId) {
  return skillSpellLearned(spellId, loadoutOf(actor).get());
}
double SpellRulePorts::cooldownMultiplier(const HeadlessActor& actor) {
  const double skillCut = std::clamp(loadoutOf(actor)->passiveSpellCooldownReductionPercent(), 0.0, 100.0);
  return 1.0 - skillCut / 100.0;
}
double SpellRulePorts::skillCooldownSeconds(const HeadlessActor&, std::int64_t, double seconds) {
  return seconds;
}
std::vector<ManaSurchargeAbility> SpellRulePorts::manaSurchargeAbilities(const HeadlessActor&) {
  return {};
}
std::int64_t SpellRulePorts::areaRadiusBonus(const HeadlessActor*, std::int64_t) {
  return 0;
}
double SpellRulePorts::areaSecondaryDamagePercent(const HeadlessActor*, std::int64_t) {
  return 0;
}
std::int64_t SpellRulePorts::chainBonusJumps(const HeadlessActor*, std::int64_t) {
  return 0;
}
double SpellRulePorts::skillDamagePercent(const HeadlessActor&, std::int64_t) {
  return 0;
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
double SpellRulePorts::leapSplashPercent(const HeadlessActor*) {
  return 0;
}
bool SpellRulePorts::overhealToShield(const HeadlessActor*) {
  return false;
}
double SpellRulePorts::magicWallSeconds(const HeadlessActor&, double base) {
  return base;
}
double SpellRulePorts::nightDashSeconds(const HeadlessActor&, double base) {
  return base;
}
std::optional<SpellCrowdControl> SpellRulePorts::enemyPushCrowdControl(const HeadlessActor&) {
  return std::nullopt;
}
std::optional<SpellCrowdControl> SpellRulePorts::skillCrowdControlFor(const HeadlessActor&, std::int64_t) {
  return std::nullopt;
}
std::optional<SpellCrowdControl> SpellRulePorts::groundFieldSlow(const HeadlessActor*, std::int64_t) {
  return std::nullopt;
}
bool SpellRulePorts::breathOfForestWard(const HeadlessActor&) {
  return false;
}
double SpellRulePorts::friendHealingPercent(const HeadlessActor&) {
  return 0;
}
std::int64_t SpellRulePorts::spellHealing(const HeadlessActor&, std::int64_t amount) {
  return amount;
}
std::int64_t SpellRulePorts::earthProficiency(const HeadlessActor&) {
  return 0;
}
double SpellRulePorts::consumeSoulTickSeconds(const HeadlessActor&, double base) {
  return base;
}
double SpellRulePorts::stalkFocusGainPerSecond(const HeadlessActor&) {
  return 1.0;
}
bool SpellRulePorts::forceOfNatureStackingSlow(const HeadlessActor&) {
  return false;
}
double SpellRulePorts::forceOfNatureMoveSpeedPercent(const HeadlessActor&) {
  return 0;
}
std::int64_t SpellRulePorts::forceOfNatureTickDamage(const HeadlessActor&, std::int64_t damage) {
  return damage;
}

bool SpellRulePorts::hasLiveSummon(const HeadlessDungeonState& world, const std::string& actorId) {
  bool found = false;
  world.monsters.forEach([&](std::int64_t, const std::unique_ptr<HeadlessMonsterSnapshot>& m) {
    if (!found && m->alive && m->isFriendly() && *m->disposition.ownerActorId == actorId) found = true;
  });
  return found;
}
bool SpellRulePorts::creatureKnown(std::int64_t creatureId) {
  return CreatureBalanceData::entryFor(creatureId) != nullptr;
}
bool SpellRulePorts::canSpawnSummonBeside(const HeadlessDungeonState&, const HeadlessActor&) {
  return false;
}
std::vector<SimEvent> SpellRulePorts::castCapturedSummon(HeadlessDungeonState&, HeadlessActor&) {
  return {};
}
std::vector<SimEvent> SpellRulePorts::revokeSummon(HeadlessDungeonState&, const std::string&) {
  return {};
}
std::vector<SimEvent> SpellRulePorts::captureMonster(HeadlessDungeonState&, HeadlessActor&, HeadlessMonsterSnapshot&) {
  return {};
}
bool SpellRulePorts::hasActiveFinalTrap(const HeadlessDungeonState&, const std::string&) {
  return false;
}
std::vector<SimEvent> SpellRulePorts::placeFinalTrap(HeadlessDungeonState&, HeadlessActor&, const CastSpellIntent&) {
  return {};
}
std::vector<SimEvent> SpellRulePorts::cancelFinalTrap(HeadlessDungeonState&, const std::string&) {
  return {};
}
std::vector<SimEvent> SpellRulePorts::tickFinalTraps(HeadlessDungeonState&, double) {
  return {};
}
double SpellRulePorts::finalTrapDurationSeconds() {
  return 0;
}
void SpellRulePorts::cleanseMonsterDebuffs(HeadlessDungeonState&, const std::string&) {}
std::vector<SimEvent> SpellRulePorts::tickMonsterDots(HeadlessDungeonState&, double) {
  return {};
}

SpellRulePorts& SpellRulePorts::defaults() {
  static SpellRulePorts ports;
  return ports;
}

}  // namespace quill::sim
