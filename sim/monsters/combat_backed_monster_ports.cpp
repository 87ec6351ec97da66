/*
 * Answers a monster's combat questions by handing them to the shared combat rules. For a blow
 * against an actor, mitigation, the hit itself, stealth and thorns are separate calls that do not
 * invoke one another here, so the caller has to chain them. Blows against a monster run through
 * _combat, which is bound to the world given at construction, and a death is followed by the
 * world's own bookkeeping.
 */
#include "sim/monsters/combat_backed_monster_ports.h"

#include "sim/combat/actor_vitals.h"
#include "sim/combat/attack_rules.h"
#include "sim/combat/on_hit_effects.h"

namespace quill::sim {

// A monster's hit meets the whole of a player's defence, as a player's does.
std::int64_t CombatBackedMonsterPorts::mitigateIncomingOnActor(HeadlessDungeonState&, std::int64_t amount,
                                                               DamageElement element, const HeadlessActor& actor,
                                                               double sourceX, double sourceY) {
  return mitigateIncomingOnHeadlessActor(amount, element, actor, sourceX, sourceY);
}

std::optional<MonsterActorHit> CombatBackedMonsterPorts::applyActorHit(HeadlessDungeonState& world,
                                                                       const std::string& actorId, std::int64_t amount,
                                                                       const std::optional<std::string>& sourceActorId,
                                                                       std::int64_t sourceEntityId) {
  ActorHitOptions options;
  options.sourceActorId = sourceActorId;
  options.sourceEntityId = sourceEntityId;
  const auto hit = ActorVitals::applyActorHit(world, actorId, amount, options);
  if (!hit) return std::nullopt;
  // Filled by position, so the order here must follow the members of MonsterActorHit.
  return MonsterActorHit{hit->hp,           hit->maxHp,    hit->mana,        hit->maxMana,
                         hit->hpDamage,     hit->manaPaid, hit->damageTaken, hit->magicShieldActive,
                         hit->denyDeathProc};
}

std::int64_t CombatBackedMonsterPorts::applyMonsterDamage(HeadlessDungeonState& world, std::int64_t entityId,
                                                          std::int64_t damage) {
  const std::int64_t lost = _combat.applyMonsterDamage(entityId, damage);
  // Read after the blow, so that alive shows its outcome. The world passed in has to be the one
  // _combat works on, or the entity is looked up in the wrong place.
  const HeadlessMonsterSnapshot* m = world.monster(entityId);
  // A blow that took nothing skips the death steps even on a dead monster, so they are not
  // repeated for it.
  if (lost > 0 && m != nullptr && !m->alive) {
    // The dead free their tile, and a node's monster starts its respawn.
    world._clearMonsterOccupancy(entityId);
    world._queueSpawnNodeRespawn(*m);
  }
  return lost;
}

std::vector<SimEvent> CombatBackedMonsterPorts::breakStealth(HeadlessDungeonState&, HeadlessActor& actor) {
  return AttackRules::breakStealth(actor);
}

std::vector<SimEvent> CombatBackedMonsterPorts::thornsFromActorVictim(HeadlessDungeonState& world,
                                                                      std::int64_t healthDamage,
                                                                      const HeadlessActor& victim,
                                                                      std::int64_t attackerEntityId) {
  // An id of 0 or below names no monster to answer, so no events arise.
  if (attackerEntityId <= 0) return {};
  return ThornsReflect::fromActorVictim(healthDamage, victim, world, std::nullopt, attackerEntityId);
}

std::shared_ptr<MonsterCombatPorts> makeCombatBackedMonsterPorts(HeadlessDungeonState& world) {
  return std::make_shared<CombatBackedMonsterPorts>(world);
}

}  // namespace quill::sim
