#include "sim/monsters/monster_combat_ports.h"

#include <algorithm>
#include <cmath>

#include "imports/spell_balance.h"
#include "sim/monsters/monster_authority.h"
#include "sim/monsters/monster_taunts.h"

namespace quill::sim {
namespace {

EntitySnapshotEvent restingSnapshot(const HeadlessDungeonState& world, const HeadlessMonsterSnapshot& m) {
  return MonsterAuthority::_snapshotFor(m, world.tickCount, 0);
}

std::vector<SimEvent> finishEntityHit(HeadlessDungeonState& world, MonsterCombatPorts& ports,
                                      const std::string& credited, HeadlessMonsterSnapshot& attacker,
                                      HeadlessMonsterSnapshot& defender, std::int64_t damage, std::string element) {
  std::vector<SimEvent> events;
  const std::int64_t applied = ports.applyMonsterDamage(world, defender.entityId, damage);
  if (applied < 1) return events;
  if (!credited.empty()) {
    auto* ledger = world.monsterHitDamage.get(defender.entityId);
    if (ledger == nullptr) ledger = &world.monsterHitDamage.insert_or_assign(defender.entityId, {});
    (*ledger)[credited] += applied;
  }
  EntityDamagedEvent hurt;
  hurt.entityId = defender.entityId;
  hurt.damageDealt = applied;
  hurt.element = std::move(element);
  if (!credited.empty()) hurt.sourceActorId = credited;
  events.emplace_back(hurt);
  events.emplace_back(restingSnapshot(world, defender));
  events.emplace_back(restingSnapshot(world, attacker));
  if (!defender.alive) {
    events.emplace_back(EntityKilledEvent{defender.entityId, credited, defender.experienceReward, defender.spriteId});
  }
  return events;
}

bool entityHitAllowed(const HeadlessMonsterSnapshot& a, const HeadlessMonsterSnapshot& d) {
  return a.alive && d.alive && a.floorId == d.floorId && a.isFriendly() != d.isFriendly();
}

}  // namespace

std::int64_t rollMonsterDamage(std::int64_t base, Random& random) {
  return base / 3 + static_cast<std::int64_t>(static_cast<double>(base) * random.nextDouble() * 2.0);
}

std::int64_t MonsterCombatPorts::mitigateIncomingOnActor(HeadlessDungeonState&, std::int64_t amount, DamageElement,
                                                         const HeadlessActor&, double, double) {
  return amount < 1 ? 0 : amount;
}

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
  m->hp = std::clamp<std::int64_t>(m->hp - damage, 0, m->maxHp);
  world.monstersDamagedThisTick.insert(entityId);
  if (m->hp == 0) {
    m->alive = false;
    world._clearMonsterOccupancy(entityId);
    world._queueSpawnNodeRespawn(*m);
  }
  return before - m->hp;
}

std::vector<SimEvent> MonsterCombatPorts::entityMeleeAttack(HeadlessDungeonState& world, const std::string& credited,
                                                            Random& random, HeadlessMonsterSnapshot& attacker,
                                                            HeadlessMonsterSnapshot& defender) {
  if (!entityHitAllowed(attacker, defender)) return {};
  const TileXY a{attacker.tileX(), attacker.tileY()}, d{defender.tileX(), defender.tileY()};
  if (MonsterAiPlanner::_cheb(a, d) >= 2) return {};
  const std::int64_t raw = std::clamp<std::int64_t>(rollMonsterDamage(attacker.damage, random), 1, 999999);
  const double kept = 1.0 - std::clamp(defender.percentFor(DamageElement::physical), 0.0, 100.0) / 100.0;
  const std::int64_t dealt = std::max<std::int64_t>(1, std::llround(static_cast<double>(raw) * kept) - defender.armor);
  std::vector<SimEvent> events = finishEntityHit(world, *this, credited, attacker, defender, dealt, "physical");
  if (!events.empty()) attacker.attackCooldown = MonsterAuthority::kMeleeCooldownSeconds;
  return events;
}

std::vector<SimEvent> MonsterCombatPorts::entityRangedAttack(HeadlessDungeonState& world,
                                                             const MonsterRangedAttack& attack,
                                                             const std::string& credited, Random& random,
                                                             HeadlessMonsterSnapshot& attacker,
                                                             HeadlessMonsterSnapshot& defender) {
  if (!entityHitAllowed(attacker, defender)) return {};
  const TileXY a{attacker.tileX(), attacker.tileY()}, d{defender.tileX(), defender.tileY()};
  if (MonsterAiPlanner::_cheb(a, d) > MonsterAuthority::_rangedAttackRangeTiles(attack)) return {};
  if (world.magicWallAt(attacker.floorId, a.x, a.y) || world.magicWallAt(attacker.floorId, d.x, d.y) ||
      !world.projectileLineClear(attacker.floorId, a.x, a.y, d.x, d.y)) {
    return {};
  }
  const bool arrow = attack.kind == MonsterRangedKind::arrow;
  const std::string element = arrow ? "physical" : MonsterAuthority::_elementForMonsterSpell(attack.spellId);
  std::int64_t base = attacker.damage;
  if (!(attack.damageMin == 1 && attack.damageMax == 99999)) {
    base = attack.damageMin + random.nextInt(std::max<std::int64_t>(1, attack.damageMax - attack.damageMin + 1));
  }
  const std::int64_t rolled =
      std::max<std::int64_t>(1, std::llround(static_cast<double>(base) * attack.damageMultiplier));
  const double kept = 1.0 - std::clamp(defender.percentFor(damageElementFromName(element)), 0.0, 100.0) / 100.0;
  const std::int64_t dealt = std::max<std::int64_t>(1, std::llround(static_cast<double>(rolled) * kept));
  MonsterRangedCastEvent cast;
  cast.entityId = attacker.entityId;
  cast.spellId = arrow ? 0 : attack.spellId;
  cast.targetEntityId = defender.entityId;
  cast.floorId = attacker.floorId;
  cast.fromWorldX = attacker.x + 8;
  cast.fromWorldY = attacker.y + 8;
  cast.toWorldX = defender.x + 8;
  cast.toWorldY = defender.y + 8;
  cast.isArrow = arrow;
  std::vector<SimEvent> events = finishEntityHit(world, *this, credited, attacker, defender, dealt, element);
  if (events.empty()) return events;
  attacker.rangedCooldown = attack.intervalMin;
  events.insert(events.begin(), SimEvent(cast));
  return events;
}

std::optional<std::string> MonsterCombatPorts::forcedTarget(const HeadlessDungeonState& world,
                                                            const HeadlessMonsterSnapshot& monster) const {
  const HeadlessActor* taunter = MonsterTaunts::forcedTarget(world, monster);
  if (taunter == nullptr) return std::nullopt;
  return taunter->id;
}

}  // namespace quill::sim
