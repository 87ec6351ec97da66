/*
 * Resolves one hit between a summon and a wild monster and returns the events that describe it.
 * Both attack kinds run the same path: refuse an impossible pair, check the reach, roll, mitigate,
 * apply the damage through the ports, then set the attacker's cooldown and build the events in one
 * shared step. An empty list means no health was lost, and in that case no cooldown is spent. The
 * cooldowns are written here but not read, so the caller has to decide when an attacker may
 * strike.
 */
#include "sim/combat/entity_combat_authority.h"

#include <algorithm>

#include "imports/monster_readers.h"
#include "imports/spell_balance.h"
#include "sim/combat/actor_vitals.h"
#include "sim/combat/attack_rules.h"
#include "sim/combat/combat_math.h"
#include "sim/combat/on_hit_effects.h"
#include "sim/core/numbers.h"
#include "sim/core/random.h"
#include "sim/items/unique_item_rules.h"
#include "sim/protocol/messages_session.h"
#include "sim/spells/spell_access.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// Health is tested beside the alive flag, so a monster at 0 hp that is still flagged alive neither
// strikes nor is struck.
bool gate(const HeadlessMonsterSnapshot& a, const HeadlessMonsterSnapshot& t) {
  return a.alive && a.hp > 0 && t.alive && t.hp > 0 && a.floorId == t.floorId && a.isFriendly() != t.isFriendly();
}

std::int64_t mitigated(std::int64_t damage, DamageElement element, const HeadlessMonsterSnapshot& t) {
  return CombatMath::applyIncomingDamage(
      damage, element, resistanceLookup(t.resistances),
      {.armor = t.armor, .physicalResistancePercent = t.resistances.physicalDefensePercent});
}

// Start point, speed and motion sequence are cleared together with the moving flag, so the event
// carries no leftover piece of a walk.
EntitySnapshotEvent still(const HeadlessMonsterSnapshot& m) {
  EntitySnapshotEvent e = HeadlessDungeonState::_entitySnapshotEvent(m);
  e.moving = false;
  e.fromX.reset();
  e.fromY.reset();
  e.speed = 0;
  e.motionSequence = 0;
  return e;
}

std::vector<SimEvent> finishAttack(const std::string& ownerId, std::string_view element, CombatAuthorityPorts& ports,
                                   const HeadlessMonsterSnapshot& attacker, const HeadlessMonsterSnapshot& target,
                                   std::int64_t dealt, HeadlessDungeonState& world, const MonsterRangedAttack* ranged) {
  ports.recordMonsterHit(target.entityId, ownerId, dealt);
  // The target is looked up again because the damage went through the ports; when the lookup finds
  // nothing, the reference passed in stands for its last state.
  const HeadlessMonsterSnapshot* now = ports.monster(target.entityId);
  const HeadlessMonsterSnapshot& shown = now != nullptr ? *now : target;
  const bool killed = !shown.alive || shown.hp < 1;
  std::vector<SimEvent> events;
  // Only a summon with a known owner feeds that owner: a wild monster's hit restores nothing and
  // triggers no kill heal.
  const bool summonHit = attacker.isFriendly() && !ownerId.empty();
  if (summonHit) {
    for (SimEvent& e : applyOnHitResourceRestore(ownerId, dealt, world)) events.push_back(std::move(e));
  }
  if (ranged != nullptr) {
    MonsterRangedCastEvent cast;
    cast.entityId = attacker.entityId;
    cast.spellId = ranged->spellId;
    cast.targetEntityId = target.entityId;
    cast.floorId = attacker.floorId;
    cast.fromWorldX = attacker.x + 8;
    cast.fromWorldY = attacker.y + 8;
    cast.toWorldX = target.x + 8;
    cast.toWorldY = target.y + 8;
    cast.isArrow = ranged->kind == MonsterRangedKind::arrow;
    if (!cast.isArrow) {
      const SpellBalanceEntry* spell = SpellBalanceData::entryFor(ranged->spellId);
      // The radius is scaled by 16, so an areaRadius of 2 gives 32. A spell without a balance
      // entry gets 0.
      cast.radiusWorld = spell == nullptr ? 0 : static_cast<double>(spell->areaRadius) * 16.0;
    }
    events.emplace_back(std::move(cast));
  }
  EntityDamagedEvent damaged;
  damaged.entityId = target.entityId;
  damaged.damageDealt = dealt;
  damaged.element = std::string(element);
  events.emplace_back(std::move(damaged));
  events.emplace_back(still(shown));
  events.emplace_back(still(attacker));
  // The kill comes after the target's last snapshot, and the owner's heal after the kill that
  // earned it.
  if (killed) {
    events.emplace_back(EntityKilledEvent{target.entityId, ownerId, shown.experienceReward, shown.spriteId});
    if (summonHit) {
      for (SimEvent& e : EntityCombatAuthority::packLeaderKillHeal(world, ownerId)) events.push_back(std::move(e));
    }
  }
  return events;
}

}  // namespace

std::vector<SimEvent> EntityCombatAuthority::applyMeleeAttack(const std::string& ownerId, CombatAuthorityPorts& ports,
                                                              Random& rng, HeadlessMonsterSnapshot& attacker,
                                                              HeadlessMonsterSnapshot& target,
                                                              HeadlessDungeonState& world) {
  if (!gate(attacker, target)) return {};
  // The coordinates go in as both x values, then both y values. A distance of 0 or 1 tile passes.
  if (AttackRules::chebDistanceTiles(attacker.x, target.x, attacker.y, target.y) >= 2) return {};
  // The roll is bounded before mitigation and the result raised to 1 after it, so a landed blow
  // asks for at least 1 damage however strong the armor.
  const std::int64_t rolled = std::clamp<std::int64_t>(CombatMath::rollMeleeDamage(attacker.damage, rng), 1, 999999);
  const std::int64_t damage = std::max<std::int64_t>(mitigated(rolled, DamageElement::physical, target), 1);
  const std::int64_t lost = ports.applyMonsterDamage(target.entityId, damage);
  if (lost <= 0) return {};
  attacker.attackCooldown = 3.0;
  return finishAttack(ownerId, "physical", ports, attacker, target, lost, world, nullptr);
}

std::vector<SimEvent> EntityCombatAuthority::applyRangedAttack(const MonsterRangedAttack& attack,
                                                               const std::string& ownerId, CombatAuthorityPorts& ports,
                                                               Random& rng, HeadlessMonsterSnapshot& attacker,
                                                               HeadlessMonsterSnapshot& target,
                                                               HeadlessDungeonState& world) {
  if (!gate(attacker, target)) return {};
  const bool arrow = attack.kind == MonsterRangedKind::arrow;
  // Arrows reach 7 tiles; a spell uses its own range, and 7 again when it has no balance entry. A
  // target exactly at the range is still in reach.
  std::int64_t range = 7;
  if (!arrow) {
    if (const SpellBalanceEntry* spell = SpellBalanceData::entryFor(attack.spellId)) range = spell->range;
  }
  if (AttackRules::chebDistanceTiles(attacker.x, target.x, attacker.y, target.y) > range) return {};
  // A hostile spell line: no magic wall on either end and a clear flight.
  if (world.magicWallAt(attacker.floorId, attacker.tileX(), attacker.tileY()) ||
      world.magicWallAt(attacker.floorId, target.tileX(), target.tileY()) ||
      !world.projectileLineClear(attacker.floorId, attacker.tileX(), attacker.tileY(), target.tileX(),
                                 target.tileY())) {
    return {};
  }
  const std::string_view element =
      arrow ? std::string_view("physical") : SpellAccess::elementForSpellId(attack.spellId);
  std::int64_t base = attacker.damage;
  // The pair 1 and 99999 means no range was given, and the attacker's own damage is used.
  // Otherwise 10 to 20 gives a span of 10 and passes 11 to nextInt, counting both ends; a maximum
  // below the minimum gives a span of 0.
  if (attack.damageMin != 1 || attack.damageMax != 99999) {
    const std::int64_t span = std::max<std::int64_t>(0, saturatingSub(attack.damageMax, attack.damageMin));
    base = saturatingAdd(attack.damageMin, rng.nextInt(saturatingAdd(span, 1)));
  }
  const std::int64_t raw = std::max<std::int64_t>(1, nearestInt(attack.damageMultiplier * static_cast<double>(base)));
  const std::int64_t damage = std::max<std::int64_t>(mitigated(raw, damageElementFromName(element), target), 1);
  // The events and the owner's restore use the loss reported here, not the damage asked for.
  const std::int64_t lost = ports.applyMonsterDamage(target.entityId, damage);
  if (lost <= 0) return {};
  attacker.rangedCooldown = attack.intervalMin;
  return finishAttack(ownerId, element, ports, attacker, target, lost, world, &attack);
}

std::vector<SimEvent> EntityCombatAuthority::packLeaderKillHeal(HeadlessDungeonState& world,
                                                                const std::string& ownerId) {
  HeadlessActor* owner = world.actorState(ownerId);
  if (owner == nullptr || owner->hp <= 0) return {};
  const double p = UniqueItemRules::inForce(*owner, PassiveFamily::summonKillHeal);
  // Written as a negation so that a NaN percent is refused as well.
  if (!(p > 0)) return {};
  const std::int64_t before = owner->hp;
  // With 200 maximum health and 3 percent the heal asks for 6; a share that rounds to 0 is raised
  // to 1.
  ActorVitals::healActor(world, ownerId,
                         std::max<std::int64_t>(1, nearestInt(static_cast<double>(owner->maxHp) * p / 100.0)));
  if (owner->hp == before) return {};
  ActorHealedEvent e;
  e.actorId = owner->id;
  e.sourceActorId = owner->id;
  e.hp = owner->hp;
  e.maxHp = owner->maxHp;
  e.mana = owner->mana;
  e.maxMana = owner->maxMana;
  return {SimEvent(std::move(e))};
}

}  // namespace quill::sim
