/*
 * Runs monsters' special spells from choice to effect. Each tick first removes minions whose
 * summoner is gone, then lets monsters on observed floors count down cooldowns and cast at their
 * current target, and last lands the projectiles that are due. Instant spells take effect inside
 * the cast, while missiles and balls wait in the world's pending list and go through the same
 * landing code later. Damage over time is stored in the world's dot book on impact and is dealt by
 * a separate tick, which draws from the world's own random source instead of the one passed in.
 */
#include "sim/monsters/monster_special_spells.h"

#include <algorithm>
#include <cmath>

#include "imports/creature_balance.h"
#include "sim/combat/actor_status.h"
#include "sim/combat/attack_rules.h"
#include "sim/monsters/monster_authority.h"

namespace quill::sim {
namespace {

TileXY monsterSpecialTileOf(const HeadlessActor& a) { return TileXY{a.tileX(), a.tileY()}; }
TileXY monsterSpecialTileOf(const HeadlessMonsterSnapshot& m) { return TileXY{m.tileX(), m.tileY()}; }

// A magic wall on either end tile blocks the line by itself, before the projectile test is asked
// about the tiles between.
bool hostileLine(const HeadlessDungeonState& w, std::int64_t floorId, TileXY a, TileXY b) {
  if (w.magicWallAt(floorId, a.x, a.y) || w.magicWallAt(floorId, b.x, b.y)) return false;
  return w.projectileLineClear(floorId, a.x, a.y, b.x, b.y);
}

// Certain and impossible chances return without a draw, so they do not advance the random
// sequence. With a chance of 25, a draw of 0.2 gives 20 and succeeds, while 0.25 gives 25 and
// fails.
bool rollChance(const MonsterSpellDefinition& d, Random& random) {
  if (d.chance >= 100) return true;
  if (d.chance <= 0) return false;
  return random.nextDouble() * 100 < d.chance;
}

double rollCooldown(const MonsterSpellDefinition& d, Random& random) {
  // Bounds of 4 and 10 with a draw of 0.5 give 7 seconds. Equal or reversed bounds give the
  // minimum and use no draw.
  return d.cooldownMax > d.cooldownMin ? d.cooldownMin + random.nextDouble() * (d.cooldownMax - d.cooldownMin)
                                       : d.cooldownMin;
}

// Reads the victim's hit points and mana at the moment of the call, so call it after the effect
// has been applied. The status event carries no damage amount; impact damage has an event of its
// own.
ActorDamagedEvent statusEvent(const HeadlessActor& victim, const HeadlessMonsterSnapshot& m,
                              const MonsterSpellDefinition& d, const char* kind, double seconds,
                              double slowSeconds = 0, double slowFactor = 0) {
  ActorDamagedEvent e;
  e.actorId = victim.id;
  e.hp = victim.hp;
  e.maxHp = victim.maxHp;
  e.mana = victim.mana;
  e.maxMana = victim.maxMana;
  e.sourceEntityId = m.entityId;
  e.element = std::string(damageElementName(d.element));
  e.statusKind = kind;
  e.statusSeconds = seconds;
  e.slowSeconds = slowSeconds;
  e.slowFactor = slowFactor;
  return e;
}

// Applies one landed spell to one actor in a fixed order: impact damage, then damage over time,
// slow, stun and snare. The later parts are independent of each other, and a spell without impact
// damage still delivers them.
void applyToActor(HeadlessDungeonState& w, MonsterCombatPorts& ports, HeadlessMonsterSnapshot& m, HeadlessActor& v,
                  const MonsterSpellDefinition& d, Random& random, std::vector<SimEvent>& events) {
  if (d.impactDamageMax > 0) {
    const std::int64_t rolled = rollMonsterSpellRange(d.impactDamageMin, d.impactDamageMax, random);
    if (rolled > 0) {
      const std::int64_t mitigated = ports.mitigateIncomingOnActor(w, rolled, d.element, v, m.x, m.y);
      // Mitigation cannot take a hit below 1 once the roll was above 0. If the port returns no
      // hit, the damage events are skipped, but a living victim still receives the lasting effects
      // below.
      if (const auto hit = ports.applyActorHit(w, v.id, std::max<std::int64_t>(1, mitigated), std::nullopt, m.entityId)) {
        // Events that end stealth are queued ahead of the damage event, so a reader of the list
        // sees the actor revealed first.
        for (SimEvent& e : ports.breakStealth(w, v)) events.push_back(std::move(e));
        ActorDamagedEvent e;
        e.actorId = v.id;
        e.damageDealt = hit->damageDealt;
        e.hp = hit->hp;
        e.maxHp = hit->maxHp;
        e.mana = hit->mana;
        e.maxMana = hit->maxMana;
        e.manaPaid = hit->manaPaid;
        e.magicShieldActive = hit->magicShieldActive;
        e.denyDeathProc = hit->denyDeathProc;
        e.sourceEntityId = m.entityId;
        e.element = std::string(damageElementName(d.element));
        if (d.visualSpellId >= 1) e.spellId = d.visualSpellId;
        events.emplace_back(std::move(e));
        // Thorns are worked out from the hit points really lost, which the hit result reports
        // separately from the damage dealt and the mana paid.
        for (SimEvent& t : ports.thornsFromActorVictim(w, hit->hpLost, v, m.entityId)) events.push_back(std::move(t));
      }
    }
  }
  // The impact may have killed the actor, and a dead one takes no lasting effect.
  if (v.hp <= 0) return;
  if (d.dot) {
    // The small addition guards against rounding: 0.3 / 0.1 comes out just under 3 in doubles and
    // would be floored to 2 ticks. A duration shorter than one interval still gives 1 tick.
    const auto ticks = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor(d.dot->duration / d.dot->tickInterval + 1e-6)));
    MonsterDotState state{m.entityId, d.id, d.element, d.dot->damageMin, d.dot->damageMax, d.dot->tickInterval, ticks, 0, 0};
    // The event takes its remaining time from the state that the book hands back, not from the
    // local one, so it reports what the book holds.
    const MonsterDotState& kept = w.monsterDotBook.apply(v.id, state);
    events.emplace_back(statusEvent(v, m, d, "damage_over_time", kept.remainingSeconds()));
  }
  // Slows, stuns and snares go through the actor's own rules, so crowd
  // control reduction and stun resistance shorten them as they shorten a
  // player's spells.
  if (d.slow && d.slow->duration > 0) {
    // The percentage becomes a speed factor: 30 gives 0.7. Holding it to 95 keeps the factor at
    // 0.05 or more, so a slow cannot stop an actor entirely.
    ActorStatus::applySlow(v, d.slow->duration, 1 - std::clamp(d.slow->percent, 0.0, 95.0) / 100);
    if (v.slowSeconds > 0) events.emplace_back(statusEvent(v, m, d, "slow", v.slowSeconds, v.slowSeconds, v.slowFactor));
  }
  // The immunity test comes first, so an immune actor is not stunned again and its immunity is not
  // renewed.
  if (d.stunDuration && *d.stunDuration > 0 && !(v.monsterStunImmunitySeconds > 0) &&
      ActorStatus::applyIncomingStunToActor(w, v.id, *d.stunDuration)) {
    // Immunity is derived from the stun time found on the actor after its own rules ran, plus 4
    // seconds: a stun of 2 seconds sets 6, which outlasts the stun itself.
    v.monsterStunImmunitySeconds = MonsterSpecialSpellAuthority::stunImmunityFor(v.stunSeconds);
    events.emplace_back(statusEvent(v, m, d, "stun", v.stunSeconds));
  }
  if (d.snareDuration && *d.snareDuration > 0) {
    // The event carries the duration returned by the actor's rules, and a snare reduced to nothing
    // sends no event.
    if (const double snared = ActorStatus::applySnare(v, *d.snareDuration); snared > 0) {
      events.emplace_back(statusEvent(v, m, d, "snare", snared));
    }
  }
}

// Finds who is hit when a spell arrives and applies it to them. Victims are gathered by id first
// and looked up again before the effect, so hits do not happen while the actor table is being
// walked, and an id that no longer resolves is skipped.
void land(HeadlessDungeonState& w, MonsterCombatPorts& ports, HeadlessMonsterSnapshot& m,
          const MonsterSpellDefinition& d, TileXY tile, const std::string& targetId, Random& random,
          std::vector<SimEvent>& events) {
  std::vector<std::string> victims;
  // Missiles and instant effects hit the named target alone; the tile argument matters just for a
  // ball.
  if (d.shape != MonsterSpellShape::ball) {
    const HeadlessActor* t = w.actorState(targetId);
    if (t != nullptr && t->hp > 0 && t->floorId == m.floorId && !NonPvpAuthority::isActorProtected(w, t)) {
      victims.push_back(targetId);
    }
  } else {
    w.actors.forEach([&](const std::string& id, std::unique_ptr<HeadlessActor>& a) {
      if (a->hp <= 0 || a->floorId != m.floorId || NonPvpAuthority::isActorProtected(w, a.get())) return;
      const TileXY at = monsterSpecialTileOf(*a);
      // The area is a square around the impact tile: a radius of 1 covers 3 by 3 tiles. The line
      // is traced from the impact tile, not from the caster, so a wall shelters actors behind it
      // from the blast.
      if (MonsterAiPlanner::_cheb(at, tile) > d.areaRadius || !hostileLine(w, m.floorId, tile, at)) return;
      victims.push_back(id);
    });
  }
  for (const std::string& id : victims) {
    if (HeadlessActor* v = w.actorState(id)) applyToActor(w, ports, m, *v, d, random, events);
  }
}

}  // namespace

// The bounds may come in either order and both ends can be rolled: 5 and 2 give 2 + nextInt(4), so
// 2 to 5. With -3 and 4 the range is 0 to 4, and equal bounds return without a draw.
std::int64_t rollMonsterSpellRange(std::int64_t a, std::int64_t b, Random& random) {
  const std::int64_t lo = std::max<std::int64_t>(0, std::min(a, b));
  const std::int64_t hi = std::max<std::int64_t>(0, std::max(a, b));
  return hi > lo ? lo + random.nextInt(hi - lo + 1) : lo;
}

std::vector<MonsterSpellDefinition> MonsterSpecialSpellAuthority::spellsFor(const HeadlessDungeonState& world,
                                                                            const HeadlessMonsterSnapshot& m) {
  std::vector<std::int64_t> ids = m.specialSpellIds;
  if (ids.empty()) {
    if (const CreatureBalanceEntry* e = CreatureBalanceData::entryFor(m.spriteId)) ids = e->specialSpellIds;
  }
  std::vector<MonsterSpellDefinition> spells = MonsterSpellCatalog::resolve(ids);
  if (world.monsterSpellSummonRegistry.isMinion(m.entityId)) {
    // A definition that both summons and strikes is dropped whole for a minion, including its
    // strike.
    std::erase_if(spells, [](const MonsterSpellDefinition& d) { return d.summon.has_value(); });
  }
  return spells;
}

bool MonsterSpecialSpellAuthority::canCast(HeadlessDungeonState& world, const HeadlessMonsterSnapshot& m,
                                           const HeadlessActor& target, const MonsterSpellDefinition& d) {
  // A threshold below 1 limits the spell to a wounded monster: at 0.3 with a maximum of 100, it is
  // castable at 30 hit points but not at 31. A threshold of 1 or more skips the test.
  if (d.hpThreshold < 1) {
    if (m.maxHp < 1 || static_cast<double>(m.hp) / static_cast<double>(m.maxHp) > d.hpThreshold) return false;
  }
  const std::int64_t dist = MonsterAiPlanner::_cheb(monsterSpecialTileOf(m), monsterSpecialTileOf(target));
  if (dist > d.range || MonsterAuthority::hiddenFromMonsters(target, dist)) return false;
  // A spell with a target effect needs a clear line and is castable even when its summon part has
  // no room left. A pure summon needs no line, but must have room for at least one minion.
  if (d.hasTargetEffect()) return hostileLine(world, m.floorId, monsterSpecialTileOf(m), monsterSpecialTileOf(target));
  return d.summon && _summonBudget(world, m, *d.summon) > 0;
}

// Carries out a spell that was already judged castable; range, threshold and line are not tested
// again here. Summoning comes first, and a pure summon ends there.
std::vector<SimEvent> MonsterSpecialSpellAuthority::cast(HeadlessDungeonState& world, MonsterCombatPorts& ports,
                                                         HeadlessMonsterSnapshot& m, HeadlessActor& target,
                                                         const MonsterSpellDefinition& d, Random& random) {
  std::vector<SimEvent> events;
  if (d.summon) events = castSummon(world, m, target, *d.summon);
  if (!d.hasTargetEffect()) return events;
  const TileXY to = monsterSpecialTileOf(target);
  if (d.shape == MonsterSpellShape::instant) {
    land(world, ports, m, d, to, target.id, random, events);
    return events;
  }
  const double speed = d.shape == MonsterSpellShape::missile ? 280 : 260;
  const double fx = m.x + 8, fy = m.y + 8, tx = target.x + 8, ty = target.y + 8;
  // The flight time runs from centre to centre less 8 pixels, held to 0 at close range. A missile
  // over 5 tiles covers 80 - 8 = 72 pixels at 280 a second, about 0.26 seconds.
  const double seconds = std::max(0.0, std::hypot(tx - fx, ty - fy) - 8) / speed;
  const TileXY from = monsterSpecialTileOf(m);
  // Both tiles are fixed at the moment of casting. The target's placement serial is stored with
  // them so that the landing can tell whether the target has been placed anew in the meantime.
  world.pendingMonsterSpecialImpacts.push_back(
      {m.entityId, target.id, from.x, from.y, to.x, to.y, d, seconds, target.placementSerial});
  MonsterRangedCastEvent e;
  e.entityId = m.entityId;
  e.spellId = d.visualSpellId;
  e.targetActorId = target.id;
  e.floorId = m.floorId;
  e.fromWorldX = fx;
  e.fromWorldY = fy;
  e.toWorldX = tx;
  e.toWorldY = ty;
  // The event gives the blast radius in pixels: 2 tiles become 32. A missile reports 0.
  e.radiusWorld = d.shape == MonsterSpellShape::ball ? static_cast<double>(d.areaRadius) * 16 : 0;
  events.emplace_back(e);
  return events;
}

// How many minions may be called now: with a count of 2, a limit of 3 and 2 alive, the answer is
// min(2, 3 - 2) = 1. Dead or vanished minions free their places. The result can be negative, so
// callers compare it with 0.
std::int64_t MonsterSpecialSpellAuthority::_summonBudget(HeadlessDungeonState& world, const HeadlessMonsterSnapshot& m,
                                                         const MonsterSpellSummon& summon) {
  const std::int64_t active = world.monsterSpellSummonRegistry.activeCount(m.entityId, [&](std::int64_t id) {
    const HeadlessMonsterSnapshot* minion = world.monster(id);
    return minion != nullptr && minion->alive;
  });
  return std::min(summon.count, summon.maxActive - active);
}

// Searches the 8 tiles next to the centre, then the 16 around those, row by row, and stops as soon
// as enough are found. Crowded ground can yield fewer tiles than asked for, or none.
std::vector<TileXY> MonsterSpecialSpellAuthority::summonTiles(const HeadlessDungeonState& world, std::int64_t count,
                                                              std::int64_t floorId, TileXY c) {
  std::vector<TileXY> out;
  for (std::int64_t ring = 1; ring <= 2 && static_cast<std::int64_t>(out.size()) < count; ++ring) {
    for (std::int64_t dy = -ring; dy <= ring && static_cast<std::int64_t>(out.size()) < count; ++dy) {
      for (std::int64_t dx = -ring; dx <= ring && static_cast<std::int64_t>(out.size()) < count; ++dx) {
        // Keeps to the rim of the square, since the inner tiles belong to the previous ring or are
        // the centre itself. Without this, the second ring could list a tile twice.
        if (std::max(std::llabs(dx), std::llabs(dy)) != ring) continue;
        const TileXY t{c.x + dx, c.y + dy};
        if (!world.canWalkTile(floorId, t.x, t.y, WalkQuery{.allowStairs = false})) continue;
        // The line from the centre keeps minions from appearing on the far side of a wall.
        if (!world.projectileLineClear(floorId, c.x, c.y, t.x, t.y)) continue;
        out.push_back(t);
      }
    }
  }
  return out;
}

std::vector<SimEvent> MonsterSpecialSpellAuthority::castSummon(HeadlessDungeonState& world,
                                                               HeadlessMonsterSnapshot& summoner,
                                                               const HeadlessActor& target,
                                                               const MonsterSpellSummon& summon) {
  std::vector<SimEvent> events;
  // An unknown creature id summons nothing, which is settled before a record is built from it.
  if (CreatureBalanceData::entryFor(summon.creatureId) == nullptr) return events;
  const std::int64_t budget = _summonBudget(world, summoner, summon);
  if (budget <= 0) return events;
  const std::int64_t summonerId = summoner.entityId, floorId = summoner.floorId;
  for (const TileXY& t : summonTiles(world, budget, floorId, monsterSpecialTileOf(summoner))) {
    HeadlessMonsterSnapshot record = HeadlessDungeonState::monsterFromBalance(summon.creatureId, floorId, t.x, t.y);
    record.experienceReward = summon.experience;
    if (const CreatureBalanceEntry* e = CreatureBalanceData::entryFor(summon.creatureId)) {
      record.specialSpellIds = e->specialSpellIds;
    }
    // The minion starts out after the summoner's target and need not find one for itself first.
    record.targetActorId = target.id;
    HeadlessMonsterSnapshot& minion = world.spawnMonster(std::move(record));
    // This entry is what the summon budget, the ban on summoning by minions and the orphan
    // clean-up depend on. It has to follow the spawn, which supplies the entity id.
    world.monsterSpellSummonRegistry.record(summonerId, minion.entityId);
    EntitySnapshotEvent e = HeadlessDungeonState::_entitySnapshotEvent(minion);
    e.simulationTick = 0;
    events.emplace_back(e);
  }
  return events;
}

std::vector<SimEvent> MonsterSpecialSpellAuthority::_despawnOrphanedMinions(HeadlessDungeonState& world) {
  std::vector<SimEvent> events;
  if (world.monsterSpellSummonRegistry.isEmpty()) return events;
  for (const std::int64_t summonerId : world.monsterSpellSummonRegistry.summonerIds()) {
    const HeadlessMonsterSnapshot* s = world.monster(summonerId);
    if (s != nullptr && s->alive) continue;
    // The list is taken before the summoner is dropped from the registry, because afterwards the
    // registry could no longer name its minions.
    const std::vector<std::int64_t> minions = world.monsterSpellSummonRegistry.minionsOf(summonerId);
    world.monsterSpellSummonRegistry.dropSummoner(summonerId);
    for (const std::int64_t id : minions) {
      const HeadlessMonsterSnapshot* minion = world.monster(id);
      // Minions that have died already are left alone here and get no despawn event.
      if (minion == nullptr || !minion->alive) continue;
      world.unregisterMonster(id);
      events.emplace_back(EntityDespawnedEvent{id});
    }
  }
  return events;
}

std::vector<SimEvent> MonsterSpecialSpellAuthority::tick(HeadlessDungeonState& world, MonsterCombatPorts& ports,
                                                         const std::unordered_set<std::int64_t>& observed,
                                                         Random& random, double dt) {
  std::vector<SimEvent> events = _despawnOrphanedMinions(world);
  for (const std::int64_t id : world.monsters.keys()) {
    HeadlessMonsterSnapshot* m = world.monster(id);
    // Monsters on unobserved floors are skipped before the countdown below, so their cooldowns
    // stand still until somebody watches the floor.
    if (m == nullptr || !m->alive || m->hp < 1 || m->isFriendly() || !observed.contains(m->floorId)) continue;
    const std::vector<MonsterSpellDefinition> spells = spellsFor(world, *m);
    if (spells.empty()) continue;
    MonsterSpecialSpellRuntime* rt = world.monsterSpecialSpellRuntimes.get(id);
    const auto matches = [&](const MonsterSpecialSpellRuntime& r) {
      if (r.spellIds.size() != spells.size()) return false;
      for (std::size_t i = 0; i < spells.size(); ++i) {
        if (r.spellIds[i] != spells[i].id) return false;
      }
      return true;
    };
    // Cooldowns are matched to spells by position, so a change in the ids or their order rebuilds
    // the whole record and starts all its spells at their initial delay again.
    if (rt == nullptr || !matches(*rt)) {
      MonsterSpecialSpellRuntime fresh;
      for (const MonsterSpellDefinition& d : spells) {
        fresh.spellIds.push_back(d.id);
        fresh.cooldowns.push_back(d.initialDelay);
      }
      rt = &world.monsterSpecialSpellRuntimes.insert_or_assign(id, std::move(fresh));
    }
    if (dt > 0) {
      for (double& c : rt->cooldowns) c = std::max(0.0, c - dt);
    }
    // This test comes after the countdown, so cooldowns go on running while a monster is stunned,
    // frozen or under truce; just the casting waits.
    if (m->truceRemainingSeconds > 0 || m->stunRemainingSeconds > 0 || m->freezeRemainingSeconds > 0) continue;
    if (!m->targetActorId) continue;
    HeadlessActor* target = world.actorState(*m->targetActorId);
    if (target == nullptr || target->hp < 1 || target->floorId != m->floorId ||
        !NonPvpAuthority::monsterVsActorHostileAllowed(*target, world)) {
      continue;
    }
    // Holds positions, not spells, so that the pick can index both the cooldowns and the
    // definitions.
    std::vector<std::size_t> ready;
    for (std::size_t i = 0; i < spells.size(); ++i) {
      if (rt->cooldowns[i] <= 0 && canCast(world, *m, *target, spells[i])) ready.push_back(i);
    }
    const auto pick = MonsterSpellRotation::pick(ready, random);
    if (!pick) continue;
    // The cooldown is set before the chance is rolled, so a failed roll still costs the full wait.
    // In the other order, a spell with a low chance would be tried again on each tick.
    rt->cooldowns[*pick] = rollCooldown(spells[*pick], random);
    if (!rollChance(spells[*pick], random)) continue;
    for (SimEvent& e : cast(world, ports, *m, *target, spells[*pick], random)) events.push_back(std::move(e));
  }

  // Impacts queued by this tick's casts are counted down here too. A flight of 0.26 seconds with
  // ticks of 0.1 leaves 0.16, then 0.06, and lands in the third tick, the casting tick included.
  if (world.pendingMonsterSpecialImpacts.empty()) return events;
  std::vector<PendingMonsterSpecialImpact> due, kept;
  for (PendingMonsterSpecialImpact p : world.pendingMonsterSpecialImpacts) {
    p.remainingSeconds -= dt;
    (p.remainingSeconds <= 0 ? due : kept).push_back(std::move(p));
  }
  // The waiting impacts are put back before the due ones land, so the world's list no longer holds
  // an impact whose effects are running.
  world.pendingMonsterSpecialImpacts = std::move(kept);
  for (const PendingMonsterSpecialImpact& p : due) {
    HeadlessMonsterSnapshot* m = world.monster(p.entityId);
    // A projectile whose caster has died or gone is dropped without effect.
    if (m == nullptr || !m->alive) continue;
    if (p.definition.shape == MonsterSpellShape::ball) {
      // A ball goes off where its path ends now, between the tiles fixed at the cast, so a wall
      // raised during the flight can matter. It bursts whether or not the original target is still
      // there.
      const TileXY at = world.projectileImpactTile(m->floorId, p.fromTileX, p.fromTileY, p.toTileX, p.toTileY);
      land(world, ports, *m, p.definition, at, p.targetActorId, random, events);
      continue;
    }
    const HeadlessActor* t = world.actorState(p.targetActorId);
    // A missile follows its target's walking, but a target that was placed anew during the flight
    // has escaped it.
    if (t == nullptr || t->placementSerial != p.targetPlacementSerial) continue;
    // The line runs from the casting tile to where the target stands now, so stepping behind cover
    // makes the missile miss.
    if (!hostileLine(world, m->floorId, TileXY{p.fromTileX, p.fromTileY}, monsterSpecialTileOf(*t))) continue;
    land(world, ports, *m, p.definition, TileXY{p.toTileX, p.toTileY}, p.targetActorId, random, events);
  }
  return events;
}

// Deals the damage over time that has fallen due. Effects outlive the monster that caused them,
// and dead or missing actors lose theirs without further damage.
std::vector<SimEvent> MonsterSpecialSpellAuthority::tickDots(HeadlessDungeonState& world, MonsterCombatPorts& ports,
                                                             double dt) {
  std::vector<SimEvent> events;
  MonsterDotBook& book = world.monsterDotBook;
  if (book.isEmpty()) return events;
  Random& random = world.random();
  for (const std::string& actorId : book.actorIds()) {
    HeadlessActor* a = world.actorState(actorId);
    if (a == nullptr || a->hp < 1) {
      book.forget(actorId);
      continue;
    }
    auto* effects = book.mutableDotsOn(actorId);
    if (effects == nullptr) continue;
    for (auto& [key, effect] : *effects) {
      const std::int64_t due = effect.advance(dt);
      // One long step can owe several ticks. Each rolls its own damage, and the loop stops once
      // the actor is dead.
      for (std::int64_t i = 0; i < due && a->hp > 0; ++i) {
        // The effect has already advanced, so ticks that fall while hostility is not allowed are
        // lost and not saved up for later.
        if (!NonPvpAuthority::monsterVsActorHostileAllowed(*a, world)) continue;
        const std::int64_t rolled = rollMonsterSpellRange(effect.damageMin, effect.damageMax, random);
        if (rolled <= 0) continue;
        const HeadlessMonsterSnapshot* source = world.monster(effect.sourceEntityId);
        // With the source gone, the actor's own position stands in for the direction of the hit,
        // while the source id is still passed on and reported.
        const double sx = source != nullptr ? source->x : a->x, sy = source != nullptr ? source->y : a->y;
        const std::int64_t mitigated = ports.mitigateIncomingOnActor(world, rolled, effect.element, *a, sx, sy);
        const auto hit = ports.applyActorHit(world, actorId, std::max<std::int64_t>(1, mitigated), std::nullopt,
                                             effect.sourceEntityId);
        if (!hit) continue;
        ActorDamagedEvent e;
        e.actorId = actorId;
        e.damageDealt = hit->damageDealt;
        e.hp = hit->hp;
        e.maxHp = hit->maxHp;
        e.mana = hit->mana;
        e.maxMana = hit->maxMana;
        e.manaPaid = hit->manaPaid;
        e.magicShieldActive = hit->magicShieldActive;
        e.denyDeathProc = hit->denyDeathProc;
        e.sourceEntityId = effect.sourceEntityId;
        e.element = std::string(damageElementName(effect.element));
        e.statusKind = "damage_over_time";
        e.statusSeconds = effect.remainingSeconds();
        events.emplace_back(std::move(e));
      }
    }
    // Forgetting waits until the loop has ended, because the loop walks the book's own entry for
    // this actor.
    if (a->hp < 1) book.forget(actorId);
  }
  book.prune();
  return events;
}

void MonsterSpecialSpellAuthority::cleanseMonsterDebuffs(HeadlessDungeonState& world, const std::string& actorId) {
  // The dots are dropped even when the actor cannot be found. Stuns, snares and stun immunity are
  // left as they are.
  world.monsterDotBook.forget(actorId);
  if (HeadlessActor* a = world.actorState(actorId)) {
    a->slowSeconds = 0;
    // A factor of 1 is full speed, the value a slow of 0 percent would give.
    a->slowFactor = 1;
  }
}

}  // namespace quill::sim
