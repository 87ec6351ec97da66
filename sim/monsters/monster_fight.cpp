// A monster's steps (queued chase steps, planning under the path budget,
// roaming) and its fight with its target: melee hits, ranged shots and cones
// that land when the projectile arrives, and keeping its distance.
#include <algorithm>
#include <array>
#include <cmath>

#include "imports/spell_balance.h"
#include "sim/combat/attack_rules.h"
#include "sim/monsters/monster_authority.h"
#include "sim/world/world_records.h"

namespace quill::sim {
namespace {

// In radians to each side of the aim, about 55 degrees, so the whole cone spans about 110.
constexpr double kConeHalfAngle = 0.96;
// Every victim of a cone is hit after this same delay, however near or far it stands.
constexpr double kConeDelaySeconds = 0.25;
// Counts failures in a row: an attack or a successful step sets the count back to 0.
constexpr std::int64_t kDropTargetAfterFails = 2;

// The walk answers of one step plan. Nothing moves while a monster plans its
// step, and the plan asks the same few tiles around the monster and its goal
// again and again: each direct step, each free slot beside the goal and the
// steps toward each slot. Tiles past what the table holds are asked afresh.
class StepAnswers {
 public:
  // Finds the tile by open addressing. Entries are never removed, so the first unknown slot proves
  // that the tile has not been asked yet, and its answer is stored there. The answers hold only
  // while the world stands still, so a table must not outlive one plan.
  template <class Ask>
  bool get(std::int64_t x, std::int64_t y, const Ask& ask) {
    const auto h = (static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ULL) ^
                   (static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4FULL);
    for (std::size_t probe = 0; probe < kProbes; ++probe) {
      // The top six bits of the hash give a start from 0 to 63, which matches kSlots. A change of
      // kSlots needs a change of the shift as well. The remainder wraps a probe that runs past the
      // last slot.
      Slot& s = _slots[(static_cast<std::size_t>(h >> 58) + probe) % kSlots];
      if (!s.known) {
        s = Slot{x, y, true, ask(x, y)};
        return s.open;
      }
      if (s.x == x && s.y == y) return s.open;
    }
    // All probed slots belong to other tiles: the answer is still right, only not remembered.
    return ask(x, y);
  }

 private:
  static constexpr std::size_t kSlots = 64;
  static constexpr std::size_t kProbes = 8;
  struct Slot {
    std::int64_t x = 0, y = 0;
    // Tells an empty slot from a stored answer for tile 0, 0.
    bool known = false;
    bool open = false;
  };
  std::array<Slot, kSlots> _slots{};
};

TileXY monsterFightTileOf(const HeadlessActor& a) { return TileXY{a.tileX(), a.tileY()}; }
TileXY monsterFightTileOf(const HeadlessMonsterSnapshot& m) { return TileXY{m.tileX(), m.tileY()}; }
std::int64_t sign(std::int64_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// Time until a projectile lands, with the first `offset` pixels not counted. At 90 pixels, offset
// 10 and speed 240 it is 80 / 240, a third of a second. A target nearer than the offset gives 0,
// as does a speed that is zero, negative or not a number.
double flightSeconds(double fx, double fy, double offset, double speed, double tx, double ty) {
  if (!(speed > 0)) return 0;
  return std::max(0.0, std::hypot(tx - fx, ty - fy) - offset) / speed;
}

// No magic wall on either end and a clear projectile line between them.
bool hostileSpellLineClear(const HeadlessDungeonState& w, std::int64_t floorId, TileXY a, TileXY b) {
  if (w.magicWallAt(floorId, a.x, a.y) || w.magicWallAt(floorId, b.x, b.y)) return false;
  return w.projectileLineClear(floorId, a.x, a.y, b.x, b.y);
}

// The direction must have length 1, or the cosine test at the end is off. Reach is counted in
// Chebyshev tiles, so the far edge of the cone is square rather than round. The origin's own tile
// has no direction and is never inside.
bool inConeSector(double dirX, double dirY, TileXY origin, std::int64_t reach, TileXY tile) {
  const double ox = static_cast<double>(tile.x - origin.x), oy = static_cast<double>(tile.y - origin.y);
  if (ox == 0 && oy == 0) return false;
  if (MonsterAiPlanner::_cheb(origin, tile) > reach) return false;
  const double dot = ox * dirX + oy * dirY;
  if (dot <= 0) return false;
  // Compares cosines, with a tiny allowance for rounding at the edge. The limit is about 0.574:
  // aiming along x, the tile at offset 1, 1 gives 0.707 and is inside, while 1, 2 gives 0.447 and
  // is outside.
  return dot / std::hypot(ox, oy) >= std::cos(kConeHalfAngle) - 1e-9;
}

std::optional<MonsterActorHit> hitActor(MonsterTickContext& ctx, HeadlessMonsterSnapshot& m, HeadlessActor& a,
                                        std::int64_t dealt) {
  return ctx.ports.applyActorHit(ctx.world, a.id, dealt, m.disposition.ownerActorId, m.entityId);
}

// Health and mana come from the hit's result, not from the actor, so the event tells what the
// ports reported for this very hit.
ActorDamagedEvent damagedEvent(const HeadlessMonsterSnapshot& m, const HeadlessActor& a, const MonsterActorHit& hit,
                               std::string element) {
  ActorDamagedEvent e;
  e.actorId = a.id;
  e.damageDealt = hit.damageDealt;
  e.hp = hit.hp;
  e.maxHp = hit.maxHp;
  e.mana = hit.mana;
  e.maxMana = hit.maxMana;
  e.manaPaid = hit.manaPaid;
  e.magicShieldActive = hit.magicShieldActive;
  e.denyDeathProc = hit.denyDeathProc;
  e.sourceEntityId = m.entityId;
  e.sourceActorId = m.disposition.ownerActorId;
  e.element = std::move(element);
  return e;
}

// A summon may hurt only whom its owner may: neither on protected ground,
// not the owner itself, not a peaceful player, and with the owner's PvP on.
bool ownerMayAttack(const HeadlessDungeonState& w, const HeadlessMonsterSnapshot& m, const HeadlessActor& victim) {
  if (!m.isFriendly()) return true;
  // Relies on a friendly monster always having an owner id. An owner that is no longer in the
  // world counts as having PvP off.
  const std::string& ownerId = *m.disposition.ownerActorId;
  const HeadlessActor* owner = w.actorState(ownerId);
  return NonPvpAuthority::actorVsActorHostileAllowed(ownerId, owner != nullptr && owner->pvpEnabled, victim.id, w);
}

// An owned monster deals 67 percent of the hit, rounded, and at least 1 if anything was dealt: 10
// becomes 7 and 1 stays 1. A monster without an owner keeps the full amount.
std::int64_t ownerShare(const HeadlessMonsterSnapshot& m, std::int64_t dealt) {
  if (!m.disposition.ownerActorId) return dealt;
  return dealt > 0 ? std::max<std::int64_t>(1, std::llround(static_cast<double>(dealt) * 67.0 / 100.0)) : 0;
}

// While a step's cooldown runs, the monster counts as still standing where the step began. Contact
// thus follows the movement in progress and not the tile the record already holds.
std::pair<double, double> contactPos(const HeadlessMonsterSnapshot& m) {
  if (m.stepCooldownSeconds > 0 && m.stepFromX && m.stepFromY) return {*m.stepFromX, *m.stepFromY};
  return {m.x, m.y};
}

// The same rule for actors, but timed by stepContactSeconds instead of the step cooldown.
std::pair<double, double> contactPos(const HeadlessActor& a) {
  if (a.stepContactSeconds > 0 && a.stepFromX && a.stepFromY) return {*a.stepFromX, *a.stepFromY};
  return {a.x, a.y};
}

bool inContact(const HeadlessMonsterSnapshot& m, const HeadlessActor& a) {
  const auto [mx, my] = contactPos(m);
  const auto [ax, ay] = contactPos(a);
  return MonsterAiPlanner::inMeleeReach(mx, my, ax, ay);
}

// Answers whether the hit was made. The order is roll, mitigation, owner's share, hit, and only
// then cooldown and events, so a refused hit costs the monster nothing and leaves no trace in the
// event list.
bool meleeAttack(MonsterTickContext& ctx, HeadlessMonsterSnapshot& m, HeadlessActor& a) {
  if (!NonPvpAuthority::monsterVsActorHostileAllowed(a, ctx.world) || !ownerMayAttack(ctx.world, m, a)) return false;
  const std::int64_t raw = std::max<std::int64_t>(1, rollMonsterDamage(m.damage, ctx.random));
  std::int64_t dealt = ctx.ports.mitigateIncomingOnActor(ctx.world, raw, DamageElement::physical, a, m.x, m.y);
  if (m.disposition.ownerActorId) dealt = dealt < 1 ? 0 : ownerShare(m, dealt);
  // A hit that mitigation or the share brought to 0 still deals 1.
  dealt = std::max<std::int64_t>(1, dealt);
  const auto hit = hitActor(ctx, m, a, dealt);
  if (!hit) return false;
  m.attackCooldown = MonsterAuthority::kMeleeCooldownSeconds;
  for (SimEvent& e : ctx.ports.breakStealth(ctx.world, a)) ctx.events.push_back(std::move(e));
  ctx.events.emplace_back(damagedEvent(m, a, *hit, "physical"));
  // Thorns are given the health lost, not the damage dealt, so a part of the hit paid in mana does
  // not feed them.
  for (SimEvent& e : ctx.ports.thornsFromActorVictim(ctx.world, hit->hpLost, a, m.entityId)) {
    ctx.events.push_back(std::move(e));
  }
  return true;
}

// Takes a number from lootRandom only if the maximum exceeds the minimum; a fixed interval leaves
// the random sequence untouched.
double rollInterval(const MonsterRangedAttack& attack, HeadlessDungeonState& world) {
  const double span = attack.intervalMax - attack.intervalMin;
  return span > 0 ? attack.intervalMin + world.lootRandom().nextDouble() * span : attack.intervalMin;
}

// Aims at the target's tile but hits whoever stands in the sector, the target included only if it
// passes the same tests. Victims are chosen now and hurt later: each gets a pending impact that
// _resolvePendingRangedImpacts settles. One damage roll serves them all, and mitigation is applied
// per victim on landing.
void coneAttack(MonsterTickContext& ctx, HeadlessMonsterSnapshot& m, HeadlessActor& a, const MonsterRangedAttack& attack,
                std::int64_t damage) {
  const TileXY mt = monsterFightTileOf(m), at = monsterFightTileOf(a);
  const std::int64_t reach = MonsterAuthority::_coneRangeTiles(attack);
  double dx = static_cast<double>(at.x - mt.x), dy = static_cast<double>(at.y - mt.y);
  const double len = std::hypot(dx, dy);
  // On a shared tile there is no direction to normalize, and dividing by 0 would spoil every later
  // test, so the cone points along positive x.
  if (len == 0) {
    dx = 1;
    dy = 0;
  } else {
    dx /= len;
    dy /= len;
  }
  const std::string element = MonsterAuthority::_elementForMonsterSpell(attack.spellId);
  std::vector<std::string> victims;
  ctx.world.actors.forEach([&](const std::string& id, std::unique_ptr<HeadlessActor>& v) {
    if (v->floorId != m.floorId || v->hp <= 0) return;
    const TileXY vt = monsterFightTileOf(*v);
    if (MonsterAuthority::hiddenFromMonsters(*v, MonsterAiPlanner::_cheb(mt, vt))) return;
    if (!inConeSector(dx, dy, mt, reach, vt) || !hostileSpellLineClear(ctx.world, m.floorId, mt, vt)) return;
    // A summon's cone spares its owner and whoever the owner may not attack.
    if (!ownerMayAttack(ctx.world, m, *v)) return;
    victims.push_back(id);
  });
  m.rangedCooldown = rollInterval(attack, ctx.world);
  MonsterRangedCastEvent cast;
  cast.entityId = m.entityId;
  cast.spellId = attack.spellId;
  cast.targetActorId = a.id;
  cast.floorId = m.floorId;
  // Adding 8 moves from the tile's corner to its middle, as a tile is 16 pixels wide.
  cast.fromWorldX = m.x + 8;
  cast.fromWorldY = m.y + 8;
  cast.toWorldX = a.x + 8;
  cast.toWorldY = a.y + 8;
  cast.isCone = true;
  cast.dirX = dx;
  cast.dirY = dy;
  cast.coneRangeTiles = reach;
  cast.coneHalfAngleRadians = kConeHalfAngle;
  ctx.events.emplace_back(cast);
  for (const std::string& v : victims) {
    // The placement serial is noted at the cast. If it differs on landing, the impact is dropped.
    const HeadlessActor* victim = ctx.world.actorState(v);
    ctx.world.pendingMonsterRangedImpacts.push_back({m.entityId, v, attack.spellId, damage, element,
                                                     kConeDelaySeconds, mt.x, mt.y,
                                                     victim != nullptr ? victim->placementSerial : 0});
  }
}

// Launches at most one attack and answers whether it did. The damage is rolled here and stored in
// the pending impact, while walls, protection and mitigation are judged on landing.
bool rangedAttack(MonsterTickContext& ctx, HeadlessMonsterSnapshot& m, HeadlessActor& a) {
  if (m.rangedAttacks.empty() || m.rangedCooldown > 0) return false;
  if (!ownerMayAttack(ctx.world, m, a)) return false;
  const TileXY mt = monsterFightTileOf(m), at = monsterFightTileOf(a);
  const std::int64_t d = MonsterAiPlanner::_cheb(mt, at);
  if (MonsterAuthority::hiddenFromMonsters(a, d) || !hostileSpellLineClear(ctx.world, m.floorId, mt, at)) return false;
  // Holds positions in rangedAttacks, not the attacks, because the chosen position is needed again
  // for rangedAttackIndex.
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < m.rangedAttacks.size(); ++i) {
    const MonsterRangedAttack& r = m.rangedAttacks[i];
    const std::int64_t reach = r.kind == MonsterRangedKind::cone ? MonsterAuthority::_coneRangeTiles(r)
                                                                 : MonsterAuthority::_rangedAttackRangeTiles(r);
    if (reach >= d) candidates.push_back(i);
  }
  // Draws without putting back: an attack whose damage comes out below 1 is passed over and
  // another is tried, until one is launched or none is left. A single candidate uses no random
  // number for the pick.
  while (!candidates.empty()) {
    const std::size_t pick =
        candidates.size() == 1
            ? 0
            : static_cast<std::size_t>(ctx.random.nextInt(static_cast<std::int64_t>(candidates.size())));
    const std::size_t index = candidates[pick];
    candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(pick));
    // Points to the attack after the chosen one and wraps: with three attacks, choosing position 2
    // stores 0.
    m.rangedAttackIndex = static_cast<std::int64_t>((index + 1) % m.rangedAttacks.size());
    const MonsterRangedAttack attack = m.rangedAttacks[index];
    const std::int64_t damage = MonsterAuthority::_monsterRangedDamage(m, attack, ctx.random);
    if (damage < 1) continue;
    if (attack.kind == MonsterRangedKind::cone) {
      coneAttack(ctx, m, a, attack, damage);
      return true;
    }
    const bool arrow = attack.kind == MonsterRangedKind::arrow;
    const std::string element = arrow ? "physical" : MonsterAuthority::_elementForMonsterSpell(attack.spellId);
    m.rangedCooldown = rollInterval(attack, ctx.world);
    const double fx = m.x + 8, fy = m.y + 8, tx = a.x + 8, ty = a.y + 8;
    // These are the values for an arrow; a spell replaces all three below.
    double radius = 0, speed = 240, offset = 10;
    if (!arrow) {
      const SpellBalanceEntry* e = SpellBalanceData::entryFor(attack.spellId);
      // The area radius is in tiles and the event wants pixels, so 2 becomes 32. A spell without
      // an entry has no area and flies at the single-target speed.
      radius = e != nullptr && e->areaRadius >= 1 ? static_cast<double>(e->areaRadius) * 16.0 : 0;
      speed = radius > 0 ? 260 : 280;
      offset = 8;
    }
    MonsterRangedCastEvent cast;
    cast.entityId = m.entityId;
    cast.spellId = arrow ? 0 : attack.spellId;
    cast.targetActorId = a.id;
    cast.floorId = m.floorId;
    cast.fromWorldX = fx;
    cast.fromWorldY = fy;
    cast.toWorldX = tx;
    cast.toWorldY = ty;
    cast.radiusWorld = radius;
    cast.isArrow = arrow;
    ctx.events.emplace_back(cast);
    // The flight time is fixed from the positions at launch. A target that walks on does not
    // change when the shot lands, but its tile at that moment decides whether the line is clear.
    ctx.world.pendingMonsterRangedImpacts.push_back({m.entityId, a.id, arrow ? 0 : attack.spellId, damage, element,
                                                     flightSeconds(fx, fy, offset, speed, tx, ty), mt.x, mt.y,
                                                     a.placementSerial});
    return true;
  }
  return false;
}

// Shot and blow have separate cooldowns, so a monster in contact may do both in one turn. Either
// one clears the count of failed chases.
bool offensiveAttacks(MonsterTickContext& ctx, HeadlessMonsterSnapshot& m, HeadlessActor& a) {
  bool attacked = false;
  if (!m.rangedAttacks.empty() && rangedAttack(ctx, m, a)) {
    m.stuckMoveFails = 0;
    attacked = true;
  }
  // A cooldown that is not a number would pass the test for not being above 0, so it is ruled out
  // by name.
  if (inContact(m, a) && !std::isnan(m.attackCooldown) && !(m.attackCooldown > 0) && meleeAttack(ctx, m, a)) {
    m.stuckMoveFails = 0;
    attacked = true;
  }
  return attacked;
}

// The first failure only counts; the second drops the target, records whom it dropped and empties
// the step queue, so no queued step toward the old target is walked afterwards.
void countFailedChase(HeadlessMonsterSnapshot& m) {
  if (++m.stuckMoveFails < kDropTargetAfterFails) return;
  m.lastDroppedTargetId = m.targetActorId;
  m.targetActorId.reset();
  m.stuckMoveFails = 0;
  m.clearChaseStepQueue();
}

// A cooldown that is not a number counts as still running, so the monster stands rather than
// stepping on every turn.
bool stepBlocked(const HeadlessMonsterSnapshot& m, bool rooted) {
  return rooted || m.stepCooldownSeconds > 0 || std::isnan(m.stepCooldownSeconds);
}

// `from` is the pixel position before the step and is set only when the monster moved.
struct MoveResult {
  bool attacked = false;
  std::optional<std::pair<double, double>> from;
  bool moved = false;
};

// Takes one step away from the threat if the planner finds one and the world accepts it. The shot
// test runs from a candidate tile to the threat, which lets the planner weigh whether the monster
// could still shoot from there.
bool fleeFrom(MonsterTickContext& ctx, HeadlessMonsterSnapshot& m, TileXY threat) {
  const HeadlessDungeonState& w = ctx.world;
  const bool wards = m.isFriendly();
  const std::int64_t floorId = m.floorId, self = m.entityId;
  const auto canStep = [&](std::int64_t x, std::int64_t y) { return w.canMonsterWalkTile(floorId, x, y, wards, self); };
  const auto los = [&](std::int64_t x, std::int64_t y) {
    return w.projectileLineClear(floorId, x, y, threat.x, threat.y);
  };
  const TileTest losTest(los);
  const TileXY from = monsterFightTileOf(m);
  const auto step = MonsterAiPlanner::pickFleeStep(canStep, from, threat, &losTest, &ctx.budget);
  if (!step || !ctx.world.tryMoveMonsterToTile(self, step->x, step->y)) return false;
  // The monster already stands on the new tile here, so the old one has to come from `from`.
  MonsterAuthority::_setStepCooldownAfterMove(m, from, *step, MonsterAuthority::effectiveSpeed(m));
  return true;
}

// Attacks first and moves second, so a shot never costs the step. The intent is worked out from
// distance, kite distance and a clear line, and a hold leaves the monster in place.
MoveResult rangedMovement(MonsterTickContext& ctx, HeadlessMonsterSnapshot& m, HeadlessActor& a, bool rooted) {
  MoveResult r;
  r.attacked = offensiveAttacks(ctx, m, a);
  if (rooted) return r;
  const TileXY mt = monsterFightTileOf(m), at = monsterFightTileOf(a);
  const std::int64_t d = MonsterAiPlanner::_cheb(mt, at);
  const bool line = ctx.world.projectileLineClear(m.floorId, mt.x, mt.y, at.x, at.y);
  const MonsterMoveIntent intent = MonsterAiPlanner::intent(m.attackRangeTiles, d, m.kiteDistanceTiles, line);
  if (m.stepCooldownSeconds > 0 || std::isnan(m.stepCooldownSeconds)) return r;
  const std::pair<double, double> before{m.x, m.y};
  if (intent == MonsterMoveIntent::flee) {
    if (fleeFrom(ctx, m, at)) {
      m.stuckMoveFails = 0;
      r.from = before;
      r.moved = true;
    }
  } else if (intent == MonsterMoveIntent::chase) {
    const MonsterStepOutcome out = MonsterAuthority::_tryStepToward(ctx.world, m, at, ctx.budget, ctx.share);
    if (out.moved) {
      MonsterAuthority::_setStepCooldownAfterMove(m, mt, monsterFightTileOf(m), MonsterAuthority::effectiveSpeed(m));
      m.stuckMoveFails = 0;
      r.from = before;
      r.moved = true;
    } else if (!out.aborted && !out.repath) {
      countFailedChase(m);
    }
  }
  return r;
}

// A summon's blow is credited to its owner. If the attacker has none, the defender's owner is
// named, and between two monsters without owners the name stays empty.
std::string creditedActor(const HeadlessMonsterSnapshot& m, const HeadlessMonsterSnapshot& t) {
  if (m.disposition.ownerActorId) return *m.disposition.ownerActorId;
  if (t.disposition.ownerActorId) return *t.disposition.ownerActorId;
  return {};
}

}  // namespace

PathResult MonsterAuthority::_chasePathTo(const HeadlessDungeonState& world, std::int64_t floorId, TileXY from,
                                          TileXY goal, bool crossesWards, std::int64_t share, PathFrameBudget& budget) {
  // Aborted tells the caller that the search was not made for lack of budget, which differs from
  // there being no path.
  if (budget.remaining < 1 || share < 1) return {PathStatus::aborted, {}};
  // Tiles in different walkable areas: no search could join them, so none is spent.
  if (!world.authority.regionsMayConnect(floorId, from.x, from.y, goal.x, goal.y)) return {};
  // The search never cuts corners at all, so the doors that may not be
  // cut past need no test of their own.
  const auto passable = [&](std::int64_t x, std::int64_t y) {
    return world.canMonsterPathTile(floorId, x, y, goal.x, goal.y, crossesWards);
  };
  const auto inBounds = [&](std::int64_t x, std::int64_t y) { return world.inBoundsTile(floorId, x, y); };
  // The share limits this one search, with 96 as the ceiling, while the budget passed along is
  // common to all monsters of the step.
  return findPathResult(passable, 2, 3, &budget, inBounds, std::min<std::int64_t>(share, 96), from.x, from.y, goal.x,
                        goal.y);
}

// Walks one tile toward the goal: first from the queue, otherwise by a new plan whose first step
// is taken and whose rest is queued. The result tells the callers how to read a missing step, as
// aborted and repath both keep it from counting as a failed chase. The step cooldown after a move
// is the caller's to set.
MonsterStepOutcome MonsterAuthority::_tryStepToward(HeadlessDungeonState& world, HeadlessMonsterSnapshot& m,
                                                    TileXY goal, PathFrameBudget& budget, std::int64_t share) {
  // Queued steps and the wait for a new plan belong to one goal tile. As soon as the target
  // changes tiles both are dropped, so the monster can plan for the new tile without waiting.
  if (m.chaseGoalTile != goal) {
    m.chaseStepQueue.clear();
    m.repathCooldown = 0;
    m.chaseGoalTile = goal;
  }
  if (m.stepCooldownSeconds > 0) return {};
  const bool wards = m.isFriendly();
  const std::int64_t floorId = m.floorId, self = m.entityId;
  const auto walkable = [&](std::int64_t x, std::int64_t y) {
    return world.canMonsterWalkTile(floorId, x, y, wards, self);
  };
  // Asked only until the monster moves, at the end.
  StepAnswers answers;
  const auto canStep = [&](std::int64_t x, std::int64_t y) { return answers.get(x, y, walkable); };
  const TileXY here = monsterFightTileOf(m);
  std::optional<TileXY> step;
  bool planAborted = false;
  if (!m.chaseStepQueue.empty()) {
    const TileXY next = m.chaseStepQueue.front();
    m.chaseStepQueue.erase(m.chaseStepQueue.begin());
    // The step was planned on an earlier turn. The monster may no longer stand beside that tile,
    // or something may have taken it since, and then the rest of the queue is worthless too.
    if (MonsterAiPlanner::_cheb(here, next) == 1 && canStep(next.x, next.y)) {
      step = next;
    } else {
      m.chaseStepQueue.clear();
    }
  }
  if (!step && m.repathCooldown > 0) return {};
  if (!step) {
    const bool line = world.projectileLineClear(floorId, here.x, here.y, goal.x, goal.y);
    // Handed over as a function, so the path search spends budget only if the planner calls it.
    const auto fallback = [&] { return _chasePathTo(world, floorId, here, goal, wards, share, budget); };
    const PathResult r = MonsterAiPlanner::planChasePath(canStep, line, here, fallback, goal, share, &budget);
    const std::vector<TileXY> prefix =
        MonsterAiPlanner::buildChaseStepPrefix(canStep, line, here, r, goal, share, &budget);
    // No usable step now. The plan is resolved once more with canMonsterCornerCutTile, which is
    // not told which monster asks. If that yields a step, the outcome is a repath and the target
    // is kept; if not, the failure may count against it.
    if (prefix.empty()) {
      const bool aborted = r.status == PathStatus::aborted;
      m.repathCooldown = kRepathSeconds;
      if (r.status == PathStatus::found || aborted) {
        const auto staticStep = [&](std::int64_t x, std::int64_t y) {
          return world.canMonsterCornerCutTile(floorId, x, y, wards);
        };
        if (MonsterAiPlanner::resolveChaseStep(staticStep, share, here, &budget, r, goal)) {
          return {aborted, false, true};
        }
      }
      return {aborted, false, false};
    }
    step = prefix.front();
    // With a prefix of three tiles, the first is walked now and the other two wait for the next
    // turns.
    m.chaseStepQueue.assign(prefix.begin() + 1, prefix.end());
    m.chaseGoalTile = goal;
    // A plan cut short by the budget can still yield a step, so moved and aborted may both be
    // true.
    planAborted = r.status == PathStatus::aborted;
  }
  // The world has the last word on the move. When it refuses, the queued steps would start from a
  // tile the monster never reached, so they go as well.
  if (!canStep(step->x, step->y) || !world.tryMoveMonsterToTile(self, step->x, step->y)) {
    m.chaseStepQueue.clear();
    m.repathCooldown = kRepathSeconds;
    return {false, false, true};
  }
  m.repathCooldown = 0;
  return {planAborted, true, false};
}

// Returns the tile stepped to, or none if no step was found or the world refused it. Cooldown and
// snapshot are left to the caller.
std::optional<TileXY> MonsterAuthority::_tryRoamStep(HeadlessDungeonState& world, HeadlessMonsterSnapshot& m,
                                                     Random& random) {
  const bool wards = m.isFriendly();
  const std::int64_t floorId = m.floorId, self = m.entityId;
  const auto canStep = [&](std::int64_t x, std::int64_t y) {
    return world.canMonsterWalkTile(floorId, x, y, wards, self);
  };
  // Pixels to tiles with the fraction cut off: a spawn at pixel 168 is 10.5 tiles and gives home
  // tile 10.
  const TileXY home{static_cast<std::int64_t>(m.spawnWorldX / 16.0), static_cast<std::int64_t>(m.spawnWorldY / 16.0)};
  const auto step =
      MonsterAiPlanner::pickRoamStep(canStep, home, roamMaxDistanceTilesFor(m), monsterFightTileOf(m), random);
  if (!step || !world.tryMoveMonsterToTile(self, step->x, step->y)) return std::nullopt;
  return step;
}

// A monster target takes precedence over an actor target. Each branch notes whether the monster
// attacked or moved, and a single snapshot at the end covers both, after the events of the attacks
// themselves.
void MonsterAuthority::_applyCurrentTargetCombat(MonsterTickContext& ctx, HeadlessMonsterSnapshot& m, bool rooted) {
  HeadlessDungeonState& w = ctx.world;
  bool attacked = false, moved = false;
  std::optional<std::pair<double, double>> from;
  const auto chaseTo = [&](TileXY goal) {
    // Taken before the step, because a successful move changes the monster's position.
    from = std::pair{m.x, m.y};
    const TileXY before = monsterFightTileOf(m);
    const MonsterStepOutcome out = _tryStepToward(w, m, goal, ctx.budget, ctx.share);
    if (out.moved) _setStepCooldownAfterMove(m, before, monsterFightTileOf(m), effectiveSpeed(m));
    moved = out.moved;
    return out;
  };

  if (m.targetEntityId) {
    HeadlessMonsterSnapshot* t = w.monster(*m.targetEntityId);
    // A target that is gone, dead or on another floor is cleared and the turn ends here, without
    // trying the actor target.
    if (t == nullptr || !t->alive || t->floorId != m.floorId) {
      m.targetEntityId.reset();
      return;
    }
    const TileXY tt = monsterFightTileOf(*t);
    const std::int64_t d = MonsterAiPlanner::_cheb(monsterFightTileOf(m), tt);
    const bool contact = MonsterAiPlanner::inMeleeReach(m.x, m.y, t->x, t->y) && d < 2;
    const std::string credited = creditedActor(m, *t);
    if (!m.rangedAttacks.empty() && !(m.rangedCooldown > 0)) {
      std::vector<std::size_t> candidates;
      for (std::size_t i = 0; i < m.rangedAttacks.size(); ++i) {
        // Cones are left out: against another monster only single shots are tried.
        if (m.rangedAttacks[i].kind != MonsterRangedKind::cone) candidates.push_back(i);
      }
      // Tries the attacks in random order until one yields events. An empty answer means the shot
      // was not made, so that attack is struck from the list and the next is drawn.
      while (!candidates.empty()) {
        const std::size_t pick =
            candidates.size() == 1
                ? 0
                : static_cast<std::size_t>(ctx.random.nextInt(static_cast<std::int64_t>(candidates.size())));
        const std::size_t index = candidates[pick];
        std::vector<SimEvent> hit =
            ctx.ports.entityRangedAttack(w, m.rangedAttacks[index], credited, ctx.random, m, *t);
        if (!hit.empty()) {
          m.rangedAttackIndex = static_cast<std::int64_t>((index + 1) % m.rangedAttacks.size());
          for (SimEvent& e : hit) ctx.events.push_back(std::move(e));
          attacked = true;
          break;
        }
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(pick));
      }
    }
    // The shot may have killed or removed the target, so the pointer is fetched again and tested
    // before use. The tile and distance taken earlier still serve for the movement.
    t = w.monster(*m.targetEntityId);
    if (m.aiType == MonsterAiType::ranged) {
      if (!stepBlocked(m, rooted) && t != nullptr) {
        const bool line = w.projectileLineClear(m.floorId, m.tileX(), m.tileY(), tt.x, tt.y);
        const MonsterMoveIntent intent = MonsterAiPlanner::intent(m.attackRangeTiles, d, m.kiteDistanceTiles, line);
        if (intent == MonsterMoveIntent::chase) {
          (void)chaseTo(tt);
        } else if (intent == MonsterMoveIntent::flee) {
          const std::pair<double, double> before{m.x, m.y};
          if (fleeFrom(ctx, m, tt)) {
            from = before;
            moved = true;
          }
        }
      }
    } else if (contact && t != nullptr && t->alive && !(m.attackCooldown > 0)) {
      std::vector<SimEvent> hit = ctx.ports.entityMeleeAttack(w, credited, ctx.random, m, *t);
      // The earlier shot must not be forgotten when the blow yields no events.
      attacked = attacked || !hit.empty();
      for (SimEvent& e : hit) ctx.events.push_back(std::move(e));
    } else if (!stepBlocked(m, rooted) && !contact) {
      (void)chaseTo(tt);
    }
  } else if (m.targetActorId) {
    HeadlessActor* a = w.actorState(*m.targetActorId);
    if (a == nullptr || a->floorId != m.floorId) return;
    // Measured before the attacks and used after them to decide on the step: a monster in contact
    // stays where it is, even while its blow is on cooldown.
    const bool contact = inContact(m, *a);
    if (m.aiType == MonsterAiType::ranged) {
      const MoveResult r = rangedMovement(ctx, m, *a, rooted);
      attacked = r.attacked;
      moved = r.moved;
      from = r.from;
    } else {
      attacked = offensiveAttacks(ctx, m, *a);
      if (!stepBlocked(m, rooted) && !contact) {
        const MonsterStepOutcome out = chaseTo(monsterFightTileOf(*a));
        if (out.moved) {
          m.stuckMoveFails = 0;
        } else if (!out.aborted && !out.repath) {
          countFailedChase(m);
        }
      }
    }
  }

  // A turn without a step or an attack sends no snapshot.
  if (!moved && !attacked) return;
  std::int64_t faceX = 0, faceY = 0;
  // A facing is worked out only for a monster that attacked from where it stands; after a step it
  // stays 0, 0.
  if (attacked && !moved) {
    std::optional<TileXY> target;
    if (m.targetEntityId) {
      if (const HeadlessMonsterSnapshot* t = w.monster(*m.targetEntityId)) target = monsterFightTileOf(*t);
    }
    if (!target && m.targetActorId) {
      if (const HeadlessActor* a = w.actorState(*m.targetActorId)) target = monsterFightTileOf(*a);
    }
    if (target) {
      // Reduces the offset to one of eight directions: a target at 5, 3 seen from 2, 3 gives 1, 0.
      faceX = sign(target->x - m.tileX());
      faceY = sign(target->y - m.tileY());
    }
  }
  ctx.events.emplace_back(_snapshotFor(m, w.tickCount, effectiveSpeed(m), faceX, faceY,
                                       from ? std::optional<double>(from->first) : std::nullopt,
                                       from ? std::optional<double>(from->second) : std::nullopt, moved));
}

// Counts down every pending impact and settles those that are due. Whatever may have changed in
// flight is checked again: the target's life and placement, the shooter, protected ground and the
// line. An impact that fails a check is gone for good.
std::vector<SimEvent> MonsterAuthority::_resolvePendingRangedImpacts(HeadlessDungeonState& w,
                                                                     MonsterCombatPorts& ports, double dt) {
  std::vector<SimEvent> events;
  if (w.pendingMonsterRangedImpacts.empty()) return events;
  std::vector<PendingMonsterRangedImpact> due, kept;
  for (PendingMonsterRangedImpact p : w.pendingMonsterRangedImpacts) {
    p.remainingSeconds -= dt;
    // With steps of 0.1 a cone's 0.25 seconds run to 0.15, 0.05 and then below 0, so it lands on
    // the third step. A time that is not a number lands at once, as it would otherwise stay in the
    // list forever.
    if (p.remainingSeconds <= 0 || std::isnan(p.remainingSeconds)) {
      due.push_back(std::move(p));
    } else {
      kept.push_back(std::move(p));
    }
  }
  // Stored before any hit is applied, so an impact queued while these hits are settled joins the
  // list for a later step and does not disturb the loop.
  w.pendingMonsterRangedImpacts = std::move(kept);
  for (const PendingMonsterRangedImpact& p : due) {
    HeadlessActor* a = w.actorState(p.targetActorId);
    // A target that died or jumped since the launch is out of the shot's way.
    if (a == nullptr || a->hp < 1 || a->placementSerial != p.targetPlacementSerial) continue;
    HeadlessMonsterSnapshot* m = w.monster(p.entityId);
    // A shot counts only while its shooter lives and shares the target's floor.
    if (m == nullptr || !m->alive || m->floorId != a->floorId) continue;
    if (NonPvpAuthority::isActorProtected(w, a)) continue;
    // Drawn from the tile of the launch to the target's present tile, so a target that has stepped
    // behind cover is missed.
    if (!hostileSpellLineClear(w, m->floorId, TileXY{p.fromTileX, p.fromTileY}, monsterFightTileOf(*a))) continue;
    const DamageElement element = damageElementFromName(p.element);
    std::int64_t dealt = ports.mitigateIncomingOnActor(w, p.damage, element, *a, m->x, m->y);
    if (m->disposition.ownerActorId) dealt = ownerShare(*m, dealt);
    // Mitigation and the owner's share may bring a real hit to 0, and it then still deals 1. Only
    // an impact that carried no damage is skipped below.
    if (dealt < 1 && p.damage > 0) dealt = 1;
    if (dealt < 1) continue;
    const auto hit = ports.applyActorHit(w, a->id, dealt, m->disposition.ownerActorId, m->entityId);
    if (!hit) continue;
    for (SimEvent& e : ports.breakStealth(w, *a)) events.push_back(std::move(e));
    std::int64_t burned = 0;
    if (p.spellId == 9026) {
      // Half of the dealt damage, rounded down, is also taken from mana, but no more than the
      // actor has: 31 dealt burns 15, or 10 if only 10 mana is left.
      const std::int64_t burn = dealt / 2;
      if (burn > 0) {
        burned = std::min(burn, a->mana);
        a->mana -= burned;
      }
    }
    ActorDamagedEvent e = damagedEvent(*m, *a, *hit, p.element);
    // The hit's result was filled in before the burn, so both mana figures are corrected here.
    e.mana = hit->mana - burned;
    e.manaPaid = hit->manaPaid + burned;
    e.spellId = p.spellId;
    events.emplace_back(std::move(e));
    for (SimEvent& t : ports.thornsFromActorVictim(w, hit->hpLost, *a, m->entityId)) events.push_back(std::move(t));
  }
  return events;
}

std::int64_t MonsterAuthority::_monsterRangedDamage(const HeadlessMonsterSnapshot& m, const MonsterRangedAttack& attack,
                                                    Random& random) {
  // This exact pair of limits is not used as a range: the damage comes from the monster's own
  // damage times the multiplier, with no random number drawn.
  if (attack.damageMin == 1 && attack.damageMax == 99999) {
    return std::llround(static_cast<double>(m.damage) * attack.damageMultiplier);
  }
  const std::int64_t lo = std::min(attack.damageMin, attack.damageMax);
  const std::int64_t hi = std::max(attack.damageMin, attack.damageMax);
  const std::int64_t v = lo == hi ? lo : lo + random.nextInt(hi - lo + 1);
  // The multiplier cannot push the result out of the attack's own range: for 10 to 20, a roll of
  // 18 times 1.5 is 27 and is cut to 20. Limits given in the wrong order were sorted above.
  return std::clamp<std::int64_t>(std::llround(static_cast<double>(v) * attack.damageMultiplier), lo, hi);
}

// Arrows and spells without a balance entry reach 7 tiles.
std::int64_t MonsterAuthority::_rangedAttackRangeTiles(const MonsterRangedAttack& attack) {
  if (attack.kind == MonsterRangedKind::arrow) return 7;
  const SpellBalanceEntry* e = SpellBalanceData::entryFor(attack.spellId);
  return e == nullptr ? 7 : e->range;
}

// A cone reaches as far as its spell's area radius; without one it falls back to the range of an
// ordinary shot.
std::int64_t MonsterAuthority::_coneRangeTiles(const MonsterRangedAttack& attack) {
  const SpellBalanceEntry* e = SpellBalanceData::entryFor(attack.spellId);
  if (e != nullptr && e->areaRadius > 0) return e->areaRadius;
  return _rangedAttackRangeTiles(attack);
}

// The first row that lists the spell decides. An unlisted spell counts as physical, so a new spell
// of another element has to be added to the table.
std::string MonsterAuthority::_elementForMonsterSpell(std::int64_t spellId) {
  struct Row {
    const char* element;
    std::initializer_list<std::int64_t> ids;
  };
  static const Row kTable[] = {
      {"physical", {9025, 9068}},
      {"blood", {9010, 9017, 9023, 9043, 9044, 9066}},
      {"fire", {9003, 9014, 9030, 9057}},
      {"ice", {9012, 9015, 9020, 9028, 9063}},
      {"lightning", {9002, 9008, 9009, 9021, 9029, 9065}},
      {"earth", {9011, 9013, 9016, 9019, 9022, 9064}},
      {"death", {9004, 9018, 9024, 9026, 9067}},
  };
  for (const Row& row : kTable) {
    if (std::find(row.ids.begin(), row.ids.end(), spellId) != row.ids.end()) return row.element;
  }
  return "physical";
}

}  // namespace quill::sim
