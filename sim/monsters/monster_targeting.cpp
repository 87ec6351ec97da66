// Whom a hostile monster is after: a taunting actor, a random re-pick, a
// nearby player summon, an adjacent actor, the actor it chases already, or
// the nearest reachable actor. A target is kept only while it can still be
// reached: by standing next to it, a clear line, a path found within the
// step's budget, or a strike from where the monster stands.
#include <algorithm>
#include <limits>

#include "sim/combat/attack_rules.h"
#include "sim/monsters/monster_authority.h"

namespace quill::sim {
namespace {

// What is known about the way to a summon. An empty path status means that no search was run,
// which is not the same as a search that found no way.
struct Probe {
  bool adjacent = false;
  bool lineClear = false;
  std::optional<PathStatus> pathStatus;
};

TileXY tileOf(const HeadlessActor& a) { return TileXY{a.tileX(), a.tileY()}; }
TileXY tileOf(const HeadlessMonsterSnapshot& m) { return TileXY{m.tileX(), m.tileY()}; }

// The index read the peaceful-ground test and the actor's floor and tile
// when it was built: actors do not move during the monster step.
bool isCandidate(const HeadlessMonsterSnapshot& m, const MonsterActorIndex::Entry& e) {
  const HeadlessActor& a = *e.actor;
  if (e.floorId != m.floorId || a.hp <= 0) return false;
  if (e.protectedGround) return false;
  return !MonsterAuthority::hiddenFromMonsters(a, MonsterAiPlanner::_cheb(tileOf(m), e.tile));
}

// Within the monster's notice, or one that struck it: a creature that notices
// heroes only close by still turns on the archer who shot it from afar.
// `struckBy` is the monster's record of who hit it, looked up once a turn.
template <typename StruckBy>
bool noticed(const HeadlessMonsterSnapshot& m, std::int64_t reach, const StruckBy* struckBy,
             const MonsterActorIndex::Entry& e) {
  if (MonsterAiPlanner::_cheb(tileOf(m), e.tile) <= reach) return true;
  return struckBy != nullptr && struckBy->get(e.actor->id) != nullptr;
}

// Path searches for targeting go through here, with the tick's shared data and budget, so one
// monster's searches can leave less for those after it.
PathResult chase(MonsterTickContext& ctx, const HeadlessMonsterSnapshot& m, TileXY to) {
  return MonsterAuthority::_chasePathTo(ctx.world, m.floorId, tileOf(m), to, m.isFriendly(), ctx.share, ctx.budget);
}

// The strict test for taking on a new target: an undecided answer counts as no. With a blocked
// line and less than 1 left in the budget no search runs, and the actor is passed over.
bool reachable(MonsterTickContext& ctx, const HeadlessMonsterSnapshot& m, const HeadlessActor& a) {
  const TileXY from = tileOf(m), to = tileOf(a);
  // Adjacency and a strike settle it before the line is traced: both tests
  // only read the world.
  if (MonsterAiPlanner::_cheb(from, to) < 2) return true;
  if (MonsterAuthority::_canStrikeActorNow(ctx.world, m, a)) return true;
  const bool open = MonsterAuthority::_openChaseLine(ctx.world, m.floorId, from, to);
  std::optional<PathStatus> status;
  if (!open && ctx.budget.remaining >= 1) status = chase(ctx, m, to).status;
  if (status == PathStatus::unreachable) return false;
  return open || status == PathStatus::found;
}

// Clears the summon target so that the two kinds are not both set. The queued steps are dropped
// just when the actor changes, so a repeated taunt does not interrupt a chase under way.
void setForcedTarget(HeadlessMonsterSnapshot& m, const std::string& actorId) {
  m.targetEntityId.reset();
  if (m.targetActorId != actorId) {
    m.targetActorId = actorId;
    m.clearChaseStepQueue();
  }
}

// The lenient test for a target already held: a search that ends without a verdict keeps it,
// unless the straight line crosses a gap that cannot be walked. Using the strict test here would
// drop targets whenever the budget ran short.
bool retainsActorThreat(MonsterTickContext& ctx, const HeadlessMonsterSnapshot& m, const HeadlessActor& a,
                        std::int64_t distance) {
  if (distance <= 1) return true;
  if (MonsterAuthority::_canStrikeActorNow(ctx.world, m, a)) return true;
  const TileXY from = tileOf(m), to = tileOf(a);
  if (MonsterAuthority::_openChaseLine(ctx.world, m.floorId, from, to)) return true;
  const PathStatus status = chase(ctx, m, to).status;
  if (status == PathStatus::found) return true;
  if (ctx.world.lineCrossesFootGap(m.floorId, from.x, from.y, to.x, to.y) || status == PathStatus::unreachable) {
    return false;
  }
  return true;
}

}  // namespace

bool MonsterAuthority::_openChaseLine(const HeadlessDungeonState& world, std::int64_t floorId, TileXY from, TileXY to) {
  return world.lineOpenToFoot(floorId, from.x, from.y, to.x, to.y);
}

// Judges distance alone and ignores walls. A ranged monster with a reach of 5 tiles qualifies at
// 5; at 6 it falls through to the melee test, which works on pixel positions.
bool MonsterAuthority::_canAttackNow(const HeadlessMonsterSnapshot& m, const HeadlessActor& a) {
  const std::int64_t d = MonsterAiPlanner::_cheb(tileOf(m), tileOf(a));
  if (hiddenFromMonsters(a, d)) return false;
  if (m.aiType != MonsterAiType::melee && m.attackRangeTiles >= d) return true;
  return MonsterAiPlanner::inMeleeReach(m.x, m.y, a.x, a.y);
}

// Adds the projectile line for monsters that are not melee; melee ones need just the reach.
bool MonsterAuthority::_canStrikeActorNow(const HeadlessDungeonState& world, const HeadlessMonsterSnapshot& m,
                                          const HeadlessActor& a) {
  if (!_canAttackNow(m, a)) return false;
  if (m.aiType == MonsterAiType::melee) return true;
  return world.projectileLineClear(m.floorId, m.tileX(), m.tileY(), a.tileX(), a.tileY());
}

// Goes through the choices in order of rank and returns at the first that settles the matter. The
// near list and the pick pool are buffers shared through the context and refilled by each stage,
// so nothing may be kept in them from one stage to the next.
void MonsterAuthority::_updateTarget(MonsterTickContext& ctx, HeadlessMonsterSnapshot& m) {
  HeadlessDungeonState& world = ctx.world;
  const TileXY here = tileOf(m);

  // A taunt wins over everything else, without a test of distance or reachability here.
  if (const auto taunt = ctx.ports.forcedTarget(world, m)) {
    setForcedTarget(m, *taunt);
    return;
  }

  std::vector<MonsterActorIndex::Entry>& near = ctx.nearActors;
  const std::int64_t reach = acquireRadiusFor(m);
  const bool switches = m.targetSwitchIntervalSeconds && *m.targetSwitchIntervalSeconds > 0;
  const auto* struckBy = world.monsterHitDamage.get(m.entityId);
  if (switches && m.targetSwitchRemainingSeconds <= 0) {
    // The timer restarts even if nobody turns out to be reachable; the monster then goes on with
    // the rules below and its present target.
    m.targetSwitchRemainingSeconds = *m.targetSwitchIntervalSeconds;
    ctx.actors.near(m.floorId, here, kAcquireRadius, near);
    std::vector<HeadlessActor*>& pool = ctx.pickPool;
    pool.clear();
    for (const auto& e : near) {
      if (isCandidate(m, e) && noticed(m, reach, struckBy, e)) pool.push_back(e.actor);
    }
    // Fisher-Yates with the tick's source, from the end.
    for (std::size_t i = pool.size(); i > 1; --i) {
      const auto j = static_cast<std::size_t>(ctx.random.nextInt(static_cast<std::int64_t>(i)));
      std::swap(pool[i - 1], pool[j]);
    }
    // The first reachable actor in shuffled order wins. It may be the present target, whose queued
    // steps then stay.
    for (HeadlessActor* a : pool) {
      if (reachable(ctx, m, *a)) {
        setForcedTarget(m, a->id);
        return;
      }
    }
  }

  // A player summon close by is preferred over a farther actor.
  if (const auto floorIt = ctx.summonsByFloor.find(m.floorId); floorIt != ctx.summonsByFloor.end()) {
    const HeadlessMonsterSnapshot* best = nullptr;
    std::int64_t bestD = std::numeric_limits<std::int64_t>::max();
    for (const HeadlessMonsterSnapshot* s : floorIt->second) {
      if (s == &m || !s->alive || !s->isFriendly() || s->floorId != m.floorId) continue;
      const std::int64_t d = MonsterAiPlanner::_cheb(here, tileOf(*s));
      // The strict comparison keeps the first of several summons at the same distance.
      if (d <= reach && d < bestD) {
        best = s;
        bestD = d;
      }
    }
    if (best != nullptr) {
      Probe probe;
      const TileXY to = tileOf(*best);
      probe.adjacent = bestD < 2;
      probe.lineClear = world.projectileLineClear(m.floorId, here.x, here.y, to.x, to.y);
      if (!probe.adjacent && !probe.lineClear && ctx.budget.remaining >= 1) probe.pathStatus = chase(ctx, m, to).status;
      // A clear line is enough when no search was run. With neither a line nor a search the summon
      // is not taken, but one already targeted is not dropped here either, since nothing showed it
      // to be unreachable.
      const bool acquirable = probe.adjacent || (probe.pathStatus != PathStatus::unreachable &&
                                                 (probe.lineClear || probe.pathStatus == PathStatus::found));
      if (acquirable) {
        double actorD = std::numeric_limits<double>::infinity();
        if (m.targetActorId) {
          if (const HeadlessActor* a = world.actorState(*m.targetActorId)) {
            actorD = static_cast<double>(MonsterAiPlanner::_cheb(here, tileOf(*a)));
          }
        }
        // A tie goes to the summon: at 3 tiles it beats an actor at 3 but not one at 2. Without a
        // living reference to an actor target the distance is infinite, so the summon wins.
        if (static_cast<double>(bestD) <= actorD) {
          m.targetActorId.reset();
          m.targetEntityId = best->entityId;
          return;
        }
      } else if (probe.pathStatus == PathStatus::unreachable && m.targetEntityId == best->entityId) {
        m.targetEntityId.reset();
      }
    }
  }

  if (m.targetEntityId) {
    const HeadlessMonsterSnapshot* t = world.monster(*m.targetEntityId);
    if (t != nullptr && t->alive && t->floorId == m.floorId) {
      const TileXY to = tileOf(*t);
      const std::int64_t d = MonsterAiPlanner::_cheb(here, to);
      // Holding on to a summon is easier than taking one: a search without a verdict is enough to
      // keep it.
      if (d <= kKeepRadius &&
          (d <= 1 || world.projectileLineClear(m.floorId, here.x, here.y, to.x, to.y) ||
           chase(ctx, m, to).status != PathStatus::unreachable)) {
        return;
      }
    }
    // From here on no summon is targeted, so the actor choices below cannot leave both kinds set.
    m.targetEntityId.reset();
  }

  ctx.actors.near(m.floorId, here, 1, near);
  for (const auto& e : near) {
    if (!isCandidate(m, e)) continue;
    // An adjacent actor takes over at once, except from a monster that switches on a timer and
    // already has an actor; otherwise this rule would undo its random pick on the next turn.
    if (!(switches && m.targetActorId)) {
      m.targetActorId = e.actor->id;
      return;
    }
    break;
  }

  if (m.targetActorId) {
    const HeadlessActor* a = world.actorState(*m.targetActorId);
    if (a == nullptr || a->floorId != m.floorId || a->hp <= 0) {
      // Returning here means that a lost target is not replaced in the same call; the search for a
      // new one waits for the next.
      m.targetActorId.reset();
      return;
    }
    const std::int64_t d = MonsterAiPlanner::_cheb(here, tileOf(*a));
    // Distances are whole tiles, so the last test lets go at the first tile beyond the keep
    // radius.
    if (NonPvpAuthority::isActorProtected(world, a) || hiddenFromMonsters(*a, d) || d >= kKeepRadius + 1) {
      m.targetActorId.reset();
      return;
    }
    if (!retainsActorThreat(ctx, m, *a, d)) {
      m.targetActorId.reset();
      m.clearChaseStepQueue();
    }
    return;
  }

  const std::optional<std::string> lastDropped = m.lastDroppedTargetId;
  // The record is used up by this one search, so a dropped actor is passed over once and can be
  // chosen again later.
  m.lastDroppedTargetId.reset();
  ctx.actors.near(m.floorId, here, kAcquireRadius, near);
  std::vector<HeadlessActor*>& candidates = ctx.pickPool;
  candidates.clear();
  for (const auto& e : near) {
    if (isCandidate(m, e) && noticed(m, reach, struckBy, e)) candidates.push_back(e.actor);
  }
  if (candidates.empty()) return;
  // The dropped actor is left out just when there is someone else to choose; alone, it is taken
  // again.
  if (lastDropped && candidates.size() >= 2) {
    std::erase_if(candidates, [&](const HeadlessActor* a) { return a->id == *lastDropped; });
    if (candidates.empty()) return;
  }
  // The stable sort leaves actors at equal distance in the order the index gave them, so the
  // choice among them does not vary with the sort.
  std::stable_sort(candidates.begin(), candidates.end(), [&](const HeadlessActor* a, const HeadlessActor* b) {
    return MonsterAiPlanner::_cheb(here, tileOf(*a)) < MonsterAiPlanner::_cheb(here, tileOf(*b));
  });
  if (MonsterAiPlanner::_cheb(here, tileOf(*candidates.front())) < 2) {
    m.targetActorId = candidates.front()->id;
    return;
  }
  // Nearest first, so the path budget is spent on the closest actors. Once it is used up, a
  // farther one can still be taken through an open line or a strike from here.
  for (const HeadlessActor* a : candidates) {
    if (reachable(ctx, m, *a)) {
      m.targetActorId = a->id;
      return;
    }
  }
  m.targetActorId.reset();
}

}  // namespace quill::sim
