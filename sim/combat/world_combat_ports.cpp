/*
 * Answers the combat rules from one world and writes their results back into it; the object has no
 * state but the world pointer. Hits on actors go through ActorVitals, while hits on monsters are
 * worked out here, from the shared part to the death. Taking a monster's hp and crediting the
 * actor who hit it are separate calls: applyMonsterDamage makes no ledger entry, and
 * recordMonsterHit leaves hp alone.
 */
#include "sim/combat/world_combat_ports.h"

#include <algorithm>

#include "sim/combat/actor_vitals.h"
#include "sim/core/numbers.h"
#include "sim/progression/combat_skill.h"
#include "sim/progression/hunter_class.h"
#include "sim/progression/hunter_class_rules.h"
#include "sim/world/world_rates.h"

namespace quill::sim {

std::optional<ActorSnapshot> WorldCombatPorts::actor(const std::string& actorId) const {
  return _world->actor(actorId);
}

HeadlessMonsterSnapshot* WorldCombatPorts::monster(std::int64_t entityId) {
  return _world->monster(entityId);
}

std::vector<ActorSnapshot> WorldCombatPorts::actorsOnFloor(std::int64_t floorId) const {
  return _world->actorsOnFloor(floorId);
}

std::vector<HeadlessMonsterSnapshot*> WorldCombatPorts::monstersOnFloor(std::int64_t floorId) {
  std::vector<HeadlessMonsterSnapshot*> out;
  _world->monsters.forEach([&](std::int64_t, std::unique_ptr<HeadlessMonsterSnapshot>& m) {
    // The pointers lead into entries the world owns, so they last only as long as those entries
    // do.
    if (m->floorId == floorId && m->alive && m->hp > 0) out.push_back(m.get());
  });
  return out;
}

std::optional<CombatSheetSnapshot> WorldCombatPorts::combatSheet(const std::string& actorId) const {
  const CombatSheetSnapshot* s = _world->combatSheets.get(actorId);
  if (s == nullptr) return std::nullopt;
  return *s;
}

CombatSheetSnapshot WorldCombatPorts::defaultCombatSheet(const std::string& actorId) const {
  const HeadlessActor* a = _world->actorState(actorId);
  // An actor the world does not know gets the sheet of level 1.
  return CombatSheetSnapshot::fromLevel(actorId, a == nullptr ? 1 : _world->levelOf(*a));
}

std::optional<ActorHitApply> WorldCombatPorts::applyActorHit(const std::string& actorId, std::int64_t damage,
                                                             const ActorHitOptions& options) {
  return ActorVitals::applyActorHit(*_world, actorId, damage, options);
}

std::int64_t WorldCombatPorts::applyMonsterDamage(std::int64_t entityId, std::int64_t damage, bool sharedFate) {
  HeadlessMonsterSnapshot* m = _world->monster(entityId);
  if (m == nullptr || !m->alive || m->hp <= 0 || damage <= 0) return 0;
  // A summon's owner with the shared fate takes a share of its hits.
  if (sharedFate && damage > 1) {
    if (HeadlessActor* guardian = ActorVitals::sharedFateGuardianForSummon(*_world, *m)) {
      // The summon bears what the guardian did not take: if 30 of 100 is shared, 70 goes on.
      damage = saturatingSub(damage, ActorVitals::shareDamageWithGuardian(*_world, *guardian, damage, 0));
      // Sharing ran on the whole world, so the monster is looked up and tested again; a share
      // equal to the hit leaves 0 and ends the call.
      m = _world->monster(entityId);
      if (m == nullptr || !m->alive || m->hp <= 0 || damage <= 0) return 0;
    }
  }
  const std::int64_t before = m->hp;
  // The clamp keeps hp from going below 0, so only hp really lost is reported: 20 hp hit for 35
  // leaves 0 and returns 20, not 35. The inner max keeps the upper bound from falling under the
  // lower one, which std::clamp requires.
  m->hp = std::clamp<std::int64_t>(saturatingSub(m->hp, damage), 0, std::max<std::int64_t>(m->maxHp, 0));
  const std::int64_t lost = std::max<std::int64_t>(0, before - m->hp);
  if (m->hp <= 0) {
    // The dead give up their tile at once and their spawn node starts its
    // cooldown from the kill; the despawn comes later.
    m->alive = false;
    _world->_clearMonsterOccupancy(entityId);
    _world->_queueSpawnNodeRespawn(*m);
  }
  recordMonsterDamagedThisTick(entityId, lost);
  return lost;
}

void WorldCombatPorts::recordMonsterHit(std::int64_t entityId, const std::string& actorId, std::int64_t damage) {
  // No monster has an id below 1: a hit credited to one would keep a
  // ledger no kill ever takes.
  if (entityId <= 0 || damage <= 0 || actorId.empty()) return;
  MonsterHitLedger* ledger = _world->monsterHitDamage.get(entityId);
  if (ledger == nullptr) ledger = &_world->monsterHitDamage.insert_or_assign(entityId, {});
  const std::int64_t* was = ledger->get(actorId);
  // Hits by the same actor add up, 10 and then 15 to 25, and the sum stops at the 64-bit limit.
  ledger->insert_or_assign(actorId, saturatingAdd(was == nullptr ? 0 : *was, damage));
}

bool WorldCombatPorts::setActorHp(const std::string& actorId, std::int64_t hp) {
  return ActorVitals::setActorHp(*_world, actorId, hp);
}

bool WorldCombatPorts::canWalkTile(std::int64_t floorId, std::int64_t x, std::int64_t y, const WalkQuery& query) const {
  return _world->canWalkTile(floorId, x, y, query);
}

void WorldCombatPorts::grantCombatSkillXp(const std::string& actorId, std::string_view combatSkill) {
  HeadlessActor* a = _world->actorState(actorId);
  const auto skill = combatSkillFromId(combatSkill);
  if (a == nullptr || !skill) return;
  const std::int64_t base = HunterClassRules::boostedCombatXp(250, hunterClassFromId(a->hunterClassId), *skill);
  if (base <= 0) return;
  // A multiplier below 1 counts as 1, so it cannot cancel the gain. A base of 250 with a
  // multiplier of 2 makes 500 before the world's percentage applies.
  a->combatSkills.addXp(*skill,
                        WorldRateRules::applyPercent(saturatingMul(base, std::max<std::int64_t>(a->expMultiplier, 1)),
                                                     _world->proficiencyRatePercent()));
}

void WorldCombatPorts::recordMonsterDamagedThisTick(std::int64_t entityId, std::int64_t damage) {
  if (damage > 0) _world->monstersDamagedThisTick.insert(entityId);
}

bool WorldCombatPorts::wasMonsterDamagedThisTick(std::int64_t entityId) const {
  return _world->monstersDamagedThisTick.contains(entityId);
}

CombatSheetSnapshot sheetOrDefault(CombatAuthorityPorts& ports, const std::string& actorId) {
  if (auto sheet = ports.combatSheet(actorId)) return std::move(*sheet);
  return ports.defaultCombatSheet(actorId);
}

}  // namespace quill::sim
