/*
 * Supplies the default answers to what the monster rules ask of combat. Hits on actors and
 * monsters change hit points directly, stealth and thorns answer with no events, and fights
 * between two monsters go to EntityCombatAuthority through a WorldCombatPorts made for that one
 * call. A derived class may override each of these answers on its own.
 */
#include "sim/monsters/monster_combat_ports.h"

#include <algorithm>
#include <cmath>

#include "imports/spell_balance.h"
#include "sim/combat/entity_combat_authority.h"
#include "sim/combat/world_combat_ports.h"
#include "sim/monsters/monster_authority.h"
#include "sim/monsters/monster_taunts.h"

namespace quill::sim {
// With base 10 the first part is 3 and the second runs from 0 to 19, so the result lies between 3
// and 22. A base of 1 can give 0, which is why meleeAttack raises the roll to at least 1.
std::int64_t rollMonsterDamage(std::int64_t base, Random& random) {
  return base / 3 + static_cast<std::int64_t>(static_cast<double>(base) * random.nextDouble() * 2.0);
}

std::int64_t MonsterCombatPorts::mitigateIncomingOnActor(HeadlessDungeonState&, std::int64_t amount, DamageElement,
                                                         const HeadlessActor&, double, double) {
  return amount < 1 ? 0 : amount;
}

// No value means the hit did not happen: unknown actor, amount below 1 or an actor already at 0.
// The loss is capped at the hit points left, so 50 against 30 reports 30 lost and 30 dealt.
std::optional<MonsterActorHit> MonsterCombatPorts::applyActorHit(HeadlessDungeonState& world,
                                                                 const std::string& actorId, std::int64_t amount,
                                                                 const std::optional<std::string>&, std::int64_t) {
  HeadlessActor* a = world.actorState(actorId);
  if (a == nullptr || amount < 1 || a->hp <= 0) return std::nullopt;
  const std::int64_t lost = std::min(amount, a->hp);
  a->hp -= lost;
  return MonsterActorHit{a->hp, a->maxHp, a->mana, a->maxMana, lost, 0, lost, a->magicShieldActive, false};
}

std::vector<SimEvent> MonsterCombatPorts::breakStealth(HeadlessDungeonState&, HeadlessActor&) {
  return {};
}

std::vector<SimEvent> MonsterCombatPorts::thornsFromActorVictim(HeadlessDungeonState&, std::int64_t,
                                                                const HeadlessActor&, std::int64_t) {
  return {};
}

std::int64_t MonsterCombatPorts::applyMonsterDamage(HeadlessDungeonState& world, std::int64_t entityId,
                                                    std::int64_t damage) {
  HeadlessMonsterSnapshot* m = world.monster(entityId);
  if (m == nullptr || !m->alive || damage < 1) return 0;
  const std::int64_t before = m->hp;
  // The clamp needs maxHp to be 0 or more. A hit of 50 on 20 hit points stops at 0 and the method
  // returns 20, not 50.
  m->hp = std::clamp<std::int64_t>(m->hp - damage, 0, m->maxHp);
  world.monstersDamagedThisTick.insert(entityId);
  // Runs once per death, because the alive test above turns away later hits on the same monster.
  if (m->hp == 0) {
    m->alive = false;
    world._clearMonsterOccupancy(entityId);
    world._queueSpawnNodeRespawn(*m);
  }
  return before - m->hp;
}

// Summons and wild monsters strike each other by the combat rules, whatever
// the ports answer for hits on players.
std::vector<SimEvent> MonsterCombatPorts::entityMeleeAttack(HeadlessDungeonState& world, const std::string& credited,
                                                            Random& random, HeadlessMonsterSnapshot& attacker,
                                                            HeadlessMonsterSnapshot& defender) {
  WorldCombatPorts combat(world);
  return EntityCombatAuthority::applyMeleeAttack(credited, combat, random, attacker, defender, world);
}

std::vector<SimEvent> MonsterCombatPorts::entityRangedAttack(HeadlessDungeonState& world,
                                                             const MonsterRangedAttack& attack,
                                                             const std::string& credited, Random& random,
                                                             HeadlessMonsterSnapshot& attacker,
                                                             HeadlessMonsterSnapshot& defender) {
  WorldCombatPorts combat(world);
  return EntityCombatAuthority::applyRangedAttack(attack, credited, combat, random, attacker, defender, world);
}

// Returns the taunter's id rather than the actor pointer, so the caller has to look the actor up
// again.
std::optional<std::string> MonsterCombatPorts::forcedTarget(const HeadlessDungeonState& world,
                                                            const HeadlessMonsterSnapshot& monster) const {
  const HeadlessActor* taunter = MonsterTaunts::forcedTarget(world, monster);
  if (taunter == nullptr) return std::nullopt;
  return taunter->id;
}

}  // namespace quill::sim
