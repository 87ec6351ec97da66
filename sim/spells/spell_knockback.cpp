// Pull and push: the planners, and gathering and moving the creatures.
#include "sim/spells/spell_knockback.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "imports/spell_balance.h"
#include "sim/combat/actor_status.h"
#include "sim/npc/ward_glyphs.h"
#include "sim/protocol/messages_movement.h"
#include "sim/spells/projectile_geometry.h"
#include "sim/spells/spell_authority.h"
#include "sim/spells/spell_crowd_control.h"
#include "sim/spells/spell_events.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// The eight tiles around a centre, with the centre itself left out. Both pull searches replace
// their best tile only on a strict improvement, so this order settles full ties: the earlier entry
// wins.
constexpr std::array<TileXY, 8> kNeighbours = {{{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}}};
// How long a slide lasts. Path lengths are divided by it to give speeds, and it is also the length
// of the stun a moved monster gets.
constexpr double kTravelSeconds = 0.35;

std::int64_t sign(std::int64_t v) {
  return v > 0 ? 1 : (v < 0 ? -1 : 0);
}
// Distance in king's moves, where a diagonal step counts as one: from 10,10 to 14,12 it is 4, not
// 6.
std::int64_t cheb(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
  return std::max(std::llabs(ax - bx), std::llabs(ay - by));
}
// Straight-line distance, used to choose between tiles that cheb rates equal.
double straight(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
  return std::hypot(static_cast<double>(ax - bx), static_cast<double>(ay - by));
}
// The colon keeps different tiles apart: 1,23 and 12,3 would otherwise both read 123.
std::string key(std::int64_t x, std::int64_t y) {
  return std::to_string(x) + ":" + std::to_string(y);
}
bool has(const std::vector<std::string>& v, const std::string& k) {
  return std::find(v.begin(), v.end(), k) != v.end();
}

}  // namespace

// The edge counts as inside for both shapes. With radius 64, an offset of 60,60 lies inside the
// square but outside the circle, since 7200 is more than 4096.
bool inSpellAreaRadius(bool square, double dx, double dy, double radius) noexcept {
  return square ? std::fabs(dx) <= radius && std::fabs(dy) <= radius : dx * dx + dy * dy <= radius * radius;
}

// Finds a tile touching the caster. The one on the target's side comes first: for a caster at
// 10,10 and a target at 14,12 that is 11,11. If it is blocked, the free neighbour nearest the
// target wins, here 11,10: like 11,9 it is 3 steps away, but its straight line is shorter. Returns
// empty when no neighbour is free.
std::optional<TileXY> enemyPullLandingTile(const TileStandTest& canStand, std::int64_t cx, std::int64_t cy,
                                           std::int64_t tx, std::int64_t ty) {
  const TileXY preferred{cx + sign(tx - cx), cy + sign(ty - cy)};
  // A target on the caster's own tile has no direction, so preferred would be the centre; the
  // neighbour search decides instead.
  if (!(preferred.x == cx && preferred.y == cy) && canStand(preferred.x, preferred.y)) return preferred;
  std::optional<TileXY> best;
  for (const TileXY& n : kNeighbours) {
    const TileXY t{cx + n.x, cy + n.y};
    if (!canStand(t.x, t.y)) continue;
    if (!best || cheb(t.x, t.y, tx, ty) < cheb(best->x, best->y, tx, ty) ||
        (cheb(t.x, t.y, tx, ty) == cheb(best->x, best->y, tx, ty) &&
         straight(t.x, t.y, tx, ty) < straight(best->x, best->y, tx, ty))) {
      best = t;
    }
  }
  return best;
}

// Fallback for a ringed-in caster: moves the target by one tile instead of bringing it all the
// way. From 14,12 towards 10,10 the tiles 13,11, 13,12 and 13,13 all end 3 steps away, and 13,12
// wins because ties go to the shortest step from the target.
std::optional<TileXY> enemyPullPartialStepTile(const TileStandTest& canStand, std::int64_t cx, std::int64_t cy,
                                               std::int64_t tx, std::int64_t ty) {
  const std::int64_t d = cheb(cx, cy, tx, ty);
  if (d <= 1) return std::nullopt;
  std::optional<TileXY> best;
  for (const TileXY& n : kNeighbours) {
    const TileXY t{tx + n.x, ty + n.y};
    // Only tiles strictly nearer the caster qualify, so a pull can't shift a target sideways or
    // away.
    if (cheb(t.x, t.y, cx, cy) >= d || !canStand(t.x, t.y)) continue;
    if (!best || cheb(t.x, t.y, cx, cy) < cheb(best->x, best->y, cx, cy) ||
        (cheb(t.x, t.y, cx, cy) == cheb(best->x, best->y, cx, cy) &&
         straight(t.x, t.y, tx, ty) < straight(best->x, best->y, tx, ty))) {
      best = t;
    }
  }
  return best;
}

// Walks outward one tile at a time and keeps the last free one. From caster 10,10 a target at
// 12,11 heads for 13,12, 14,13 and 15,14; if the third is blocked it lands on 14,13. Empty when
// the first tile is blocked, steps is zero or less, or the target shares the caster's tile.
std::optional<TileXY> enemyPushLandingTile(const TileStandTest& canStand, std::int64_t cx, std::int64_t cy,
                                           std::int64_t tx, std::int64_t ty, std::int64_t steps) {
  // Each axis is cut to -1, 0 or 1, so the path is straight or exactly diagonal even when the
  // target stands at another angle.
  const std::int64_t dx = sign(tx - cx), dy = sign(ty - cy);
  if (dx == 0 && dy == 0) return std::nullopt;
  std::optional<TileXY> last;
  std::int64_t x = tx, y = ty;
  for (std::int64_t i = 0; i < std::clamp<std::int64_t>(steps, 0, 64); ++i) {
    x += dx, y += dy;
    // Stopping at the first blocked tile keeps a target from being pushed through a wall to free
    // ground behind it.
    if (!canStand(x, y)) break;
    last = TileXY{x, y};
  }
  return last;
}

std::vector<EnemyPullPlannedMove> planEnemyPullMoves(const KnockbackStandTest& stand, std::int64_t cx, std::int64_t cy,
                                                     std::vector<EnemyPullTargetInput> targets) {
  // Nearest first, so closer targets get the first choice of the tiles around the caster. The
  // stable sort keeps equal distances in input order, which makes the plan repeatable.
  std::stable_sort(targets.begin(), targets.end(),
                   [](const auto& a, const auto& b) { return a.squaredDistance < b.squaredDistance; });
  std::vector<std::string> claimed;
  std::vector<EnemyPullPlannedMove> out;
  for (const EnemyPullTargetInput& t : targets) {
    // Claims are tracked here because stand knows nothing of moves planned earlier in this loop;
    // without them two targets could be given the same tile.
    const TileStandTest canStand = [&](std::int64_t x, std::int64_t y) {
      return !(x == cx && y == cy) && !has(claimed, key(x, y)) && stand(x, y, t.payload);
    };
    auto landing = enemyPullLandingTile(canStand, cx, cy, t.tileX, t.tileY);
    if (!landing) landing = enemyPullPartialStepTile(canStand, cx, cy, t.tileX, t.tileY);
    if (!landing) continue;
    claimed.push_back(key(landing->x, landing->y));
    out.push_back(EnemyPullPlannedMove{landing->x, landing->y, t.payload});
  }
  return out;
}

std::vector<EnemyPullPlannedMove> planEnemyPushMoves(const KnockbackStandTest& stand, std::int64_t cx, std::int64_t cy,
                                                     std::int64_t steps, std::vector<EnemyPullTargetInput> targets) {
  // Farthest first, so the front creature makes room for the one behind. With the caster at 0,0,
  // targets at 2,0 and 3,0 and one step, the far one goes to 4,0 and the near one then takes 3,0.
  std::stable_sort(targets.begin(), targets.end(),
                   [](const auto& a, const auto& b) { return a.squaredDistance > b.squaredDistance; });
  std::vector<std::string> claimed, vacated;
  std::vector<EnemyPullPlannedMove> out;
  for (const EnemyPullTargetInput& t : targets) {
    const TileStandTest canStand = [&](std::int64_t x, std::int64_t y) {
      // Claims are tested before vacated tiles, because a tile that one target leaves may already
      // have been given to another.
      if ((x == cx && y == cy) || has(claimed, key(x, y))) return false;
      // A vacated tile counts as free without asking stand, which may still see the creature that
      // is about to leave it.
      return has(vacated, key(x, y)) || stand(x, y, t.payload);
    };
    const auto landing = enemyPushLandingTile(canStand, cx, cy, t.tileX, t.tileY, steps);
    if (!landing || (landing->x == t.tileX && landing->y == t.tileY)) continue;
    vacated.push_back(key(t.tileX, t.tileY));
    claimed.push_back(key(landing->x, landing->y));
    out.push_back(EnemyPullPlannedMove{landing->x, landing->y, t.payload});
  }
  return out;
}

std::vector<SimEvent> SpellAuthority::applyKnockback(SpellContext ctx, const CastSpellIntent& intent, bool push) {
  HeadlessActor* caster = ctx.world.actorState(intent.actorId);
  if (caster == nullptr) return {};
  return _knockback(ctx, intent, *caster, push);
}

namespace {

// One gathered creature. Exactly one of the two ids is set, and the tile is where it stood before
// any move. Its index in targets is the payload that comes back with the planned move.
struct KnockTarget {
  std::optional<std::int64_t> entityId;
  std::optional<std::string> actorId;
  std::int64_t tileX = 0, tileY = 0;
};

// Adds the stun or slow that goes with spells 9051 and 9052; other knockback spells move their
// targets without one. The caller passes either actor or monster and null for the other.
void appendKnockbackCrowdControl(SpellContext ctx, HeadlessActor& caster, const CastSpellIntent& intent,
                                 HeadlessActor* actor, HeadlessMonsterSnapshot* monster, std::vector<SimEvent>& out) {
  if (intent.spellId != 9051 && intent.spellId != 9052) return;
  // For 9052 the control depends on the caster's skills and may be absent; 9051 uses the spell's
  // own entry.
  const auto cc = intent.spellId == 9052 ? ctx.ports.enemyPushCrowdControl(caster) : crowdControlForSpell(9051);
  if (!cc || !(cc->seconds > 0)) return;
  const std::string element = SpellAuthority::_authoritativeElement(intent);
  if (cc->kind == "stun") {
    if (actor != nullptr) {
      ctx.ports.applyIncomingStunToActor(ctx.world, actor->id, cc->seconds, true);
    } else if (monster != nullptr) {
      (void)monster->applyIncomingStun(cc->seconds);
      // The event reports the stun the monster now holds, which need not equal cc->seconds. None
      // is sent if no stun remains.
      if (monster->stunRemainingSeconds > 0) {
        out.emplace_back(EntityDamagedEvent{.entityId = monster->entityId,
                                            .element = element,
                                            .statusKind = "stun",
                                            .statusSeconds = monster->stunRemainingSeconds,
                                            .spellId = intent.spellId});
      }
    }
  } else if (cc->kind == "slow") {
    if (actor != nullptr) {
      ActorStatus::applySlow(*actor, cc->seconds, cc->slowFactor);
      out.emplace_back(ActorDamagedEvent{.actorId = actor->id,
                                         .hp = actor->hp,
                                         .maxHp = actor->maxHp,
                                         .sourceActorId = caster.id,
                                         .element = element,
                                         .statusKind = "slow",
                                         .statusSeconds = cc->seconds,
                                         .slowSeconds = cc->seconds,
                                         .slowFactor = cc->slowFactor,
                                         .spellId = intent.spellId});
    } else if (monster != nullptr) {
      monster->applySlow(cc->seconds, cc->slowFactor);
      out.emplace_back(EntityDamagedEvent{.entityId = monster->entityId,
                                          .element = element,
                                          .statusKind = "slow",
                                          .statusSeconds = cc->seconds,
                                          .slowSeconds = cc->seconds,
                                          .slowFactor = cc->slowFactor,
                                          .spellId = intent.spellId});
    }
  }
}

}  // namespace

// Gathers hostile targets in reach, plans every landing while nobody has moved yet, then applies
// the moves and reports them. The planners' claimed and vacated lists rely on that split.
std::vector<SimEvent> SpellAuthority::_knockback(SpellContext ctx, const CastSpellIntent& intent, HeadlessActor& caster,
                                                 bool push) {
  const SpellBalanceEntry* e = SpellBalanceData::entryFor(intent.spellId);
  // Without a balance entry the radius is 4 tiles, and a negative bonus counts as none. A push
  // also uses this number as its step count, so a larger area throws targets farther.
  const std::int64_t radius = (e != nullptr ? e->areaRadius : 4) +
                              std::max<std::int64_t>(0, ctx.ports.areaRadiusBonus(&caster, intent.spellId));
  // Positions are in units of 16 to a tile, so a radius of 4 reaches 64.
  const double r = 16.0 * static_cast<double>(radius);
  const bool square = intent.spellId == 9050;
  const std::int64_t floorId = caster.floorId;
  const std::int64_t cx = caster.tileX(), cy = caster.tileY();
  std::vector<KnockTarget> targets;
  std::vector<EnemyPullTargetInput> inputs;
  const auto gather = [&](double x, double y, KnockTarget t) {
    const std::int64_t tx = creatureTile(x), ty = creatureTile(y);
    // A target already touching the caster has nowhere nearer to go; its preferred pull tile would
    // be the one it stands on.
    if (!push && chebyshevTileDistance(cx, cy, tx, ty) <= 1) return;
    const double dx = x - caster.x, dy = y - caster.y;
    if (!inSpellAreaRadius(square, dx, dy, r)) return;
    if (!hostileSpellLineClear(ctx.world, floorId, cx, cy, tx, ty)) return;
    t.tileX = tx, t.tileY = ty;
    // The payload is the index the next push_back fills, so this line must come before it.
    inputs.push_back(EnemyPullTargetInput{tx, ty, dx * dx + dy * dy, targets.size()});
    targets.push_back(std::move(t));
  };
  for (const HeadlessMonsterSnapshot* m : ctx.world.monstersOnFloor(floorId)) {
    if (m->aiType == MonsterAiType::idle && intent.spellId != 9050) continue;
    // Another player's summon moves only when its owner may be attacked, and
    // a caster never moves its own.
    if (!spellEffectMayHurtMonster(ctx, caster.id, caster.pvpEnabled, *m)) continue;
    gather(m->x, m->y, KnockTarget{m->entityId, std::nullopt});
  }
  for (const ActorSnapshot& a : ctx.world.actorsOnFloor(floorId)) {
    // A missing hp counts as 0, so such an actor is passed over like a dead one.
    if (a.actorId == caster.id || a.hp.value_or(0) < 1) continue;
    if (!spellEffectMayHurtActor(ctx, caster.id, caster.pvpEnabled, a.actorId)) continue;
    gather(a.x, a.y, KnockTarget{std::nullopt, a.actorId});
  }
  const KnockbackStandTest stand = [&](std::int64_t x, std::int64_t y, std::size_t i) {
    const KnockTarget& t = targets[i];
    // Ward glyphs are asked only for monsters, with the jump measured from the tile where the
    // monster was gathered.
    if (t.entityId && WardGlyphs::blocksMonsterJump(floorId, t.tileX, t.tileY, x, y)) return false;
    return ctx.world.canWalkTile(floorId, x, y, WalkQuery{.exceptActorId = t.actorId, .exceptMonsterId = t.entityId});
  };
  const auto moves =
      push ? planEnemyPushMoves(stand, cx, cy, radius, inputs) : planEnemyPullMoves(stand, cx, cy, inputs);
  std::vector<SimEvent> events;
  bool armFight = false;
  for (const EnemyPullPlannedMove& mv : moves) {
    const KnockTarget& t = targets[mv.payload];
    if (t.actorId) {
      HeadlessActor* a = ctx.world.actorState(*t.actorId);
      if (a == nullptr) continue;
      // The old tile and the distance must be read before x and y are overwritten, as the event
      // needs both.
      const std::int64_t ox = a->tileX(), oy = a->tileY();
      const double dist = std::hypot(static_cast<double>(mv.toX * 16) - a->x, static_cast<double>(mv.toY * 16) - a->y);
      a->x = static_cast<double>(mv.toX) * 16.0;
      a->y = static_cast<double>(mv.toY) * 16.0;
      ctx.world._reconcileActorOccupancy(a->id, ActorOccupancySync::pull);
      events.emplace_back(ActorPulledEvent{a->id, floorId, ox, oy, mv.toX, mv.toY, sign(mv.toX - ox), sign(mv.toY - oy),
                                           dist / kTravelSeconds});
      appendKnockbackCrowdControl(ctx, caster, intent, a, nullptr, events);
      if (ctx.ports.isOpenWorldPlayerPair(ctx.world, caster.id, a->id)) armFight = true;
    } else if (t.entityId) {
      HeadlessMonsterSnapshot* m = ctx.world.monster(*t.entityId);
      if (m == nullptr) continue;
      const double oldX = m->x, oldY = m->y;
      m->x = static_cast<double>(mv.toX) * 16.0;
      m->y = static_cast<double>(mv.toY) * 16.0;
      ctx.world._reconcileMonsterOccupancy(m->entityId);
      // The slide stuns briefly and ends the path the monster was walking:
      // its queued steps start from a tile it no longer stands on.
      (void)m->applyIncomingStun(kTravelSeconds);
      EntitySnapshotEvent snap = spellEntitySnapshot(*m);
      snap.fromX = oldX;
      snap.fromY = oldY;
      snap.dirX = m->x > oldX ? 1 : (m->x < oldX ? -1 : 0);
      snap.dirY = m->y > oldY ? 1 : (m->y < oldY ? -1 : 0);
      // A slide of three tiles covers 48 units, which gives a speed of about 137.
      snap.speed = std::hypot(m->x - oldX, m->y - oldY) / kTravelSeconds;
      snap.moving = true;
      snap.forceLongSlide = true;
      events.emplace_back(std::move(snap));
      appendKnockbackCrowdControl(ctx, caster, intent, nullptr, m, events);
    }
  }
  // Armed once after the loop, however many players were moved, so the caster's status events
  // follow all the moves.
  if (armFight) {
    for (SimEvent& ev : ctx.ports.armFightStatus(ctx.world, caster)) events.push_back(std::move(ev));
  }
  return events;
}

}  // namespace quill::sim
