// The queue of delayed spell impacts and the spells built on it: leap, rain
// of arrows, heavy shot and the second strikes.
#include <algorithm>
#include <cmath>
#include <exception>

#include "imports/spell_balance.h"
#include "sim/map/landings.h"
#include "sim/protocol/messages_movement.h"
#include "sim/spells/projectile_geometry.h"
#include "sim/spells/spell_authority.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// Positions are a tile's corner in units of 16 to a tile, so a creature on tile 3 stands at 48 and
// its centre is 56.
WorldPoint centreOf(double x, double y) {
  return WorldPoint{x + 8.0, y + 8.0};
}

// The spell id is fixed at 9049, so the main hit and the splash are both booked as the leap.
AttackEntityIntent leapEntityHit(const CastSpellIntent& i, std::int64_t id) {
  return AttackEntityIntent{i.actorId,          id, "spell", 9049, SpellAuthority::_authoritativeElement(i),
                            i.armorPenetration, {}};
}
AttackActorIntent leapActorHit(const CastSpellIntent& i, const std::string& id) {
  return AttackActorIntent{i.actorId,          id, "spell", 9049, SpellAuthority::_authoritativeElement(i),
                           i.armorPenetration, {}};
}

void append(std::vector<SimEvent>& into, std::vector<SimEvent> from) {
  into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// Gives 0 when there is no target actor or the world does not know it, so impacts on monsters or
// the ground carry a 0 that nothing compares.
std::int64_t placementSerialOf(const HeadlessDungeonState& world, const std::optional<std::string>& actorId) {
  const HeadlessActor* a = actorId && !actorId->empty() ? world.actorState(*actorId) : nullptr;
  return a != nullptr ? a->placementSerial : 0;
}

// False when the impact aims at an actor who died or jumped since it was
// queued; an impact on a monster or on the ground is not held by this.
bool targetStillThere(const HeadlessDungeonState& world, const std::optional<std::string>& actorId,
                      std::int64_t serialAtLaunch) {
  if (!actorId || actorId->empty()) return true;
  const HeadlessActor* a = world.actorState(*actorId);
  // An actor the world no longer knows passes as well, so the strike itself must cope with a
  // missing target, as leapStrike does by returning no events. A known actor queued with serial 4
  // and now at 5 is missed.
  return a == nullptr || a->placementSerial == serialAtLaunch;
}

// Performs one strike of a queued impact. Chain hops are handled first and aim at their own hop's
// target; everything else is chosen by spell id. An empty result does not cancel later hops or
// repeats, since tick advances them regardless.
std::vector<SimEvent> resolve(SpellContext ctx, const PendingGroundSlamImpact& p) {
  const CastSpellIntent& i = p.intent;
  if (p.chainHops) {
    const ChainLightningHop& hop = (*p.chainHops)[p.nextHopIndex];
    if (!hop.entityId && !targetStillThere(ctx.world, hop.targetActorId, hop.targetPlacementSerial)) return {};
    // The hop's target takes the place of the cast's target, while caster, spell, element and
    // armor penetration carry over. The centre tile is left empty.
    const CastSpellIntent h{i.actorId, i.spellId, hop.entityId, hop.targetActorId,
                            {},        {},        i.element,    i.armorPenetration};
    return SpellAuthority::attackSingle(ctx, h, SingleAttackOptions{.chainHop = true});
  }
  if (!i.entityId && !targetStillThere(ctx.world, i.targetActorId, p.targetPlacementSerial)) return {};
  switch (i.spellId) {
    case 9004:
    case 9029:
    case 9030:
      return SpellAuthority::attackSingle(ctx, i, {.followUp = true, .skipCasterReach = true});
    case 9024:
      // The centre is the tile that _queuePortalCollapse stored when it queued this strike, so the
      // burst stays there whatever the caster or target does meanwhile.
      return SpellAuthority::attackArea(ctx, i, {.anchoredCenter = true, .followUp = true});
    case 9048:
    case 9058:
      // The rain of arrows arrives here as one impact for each target, so every arrow is a single
      // attack.
      return SpellAuthority::attackSingle(ctx, i);
    case 9069:
      return SpellAuthority::attackArea(ctx, i);
    case 9049:
      return SpellAuthority::leapStrike(ctx, i);
    case 9050: {
      // Damage comes before the pull, so the area is struck while the victims still stand where
      // the slam caught them. The caster is looked up only after that.
      std::vector<SimEvent> events = SpellAuthority::attackArea(ctx, i);
      if (HeadlessActor* caster = ctx.world.actorState(i.actorId);
          caster != nullptr && ctx.ports.groundSlamPulls(*caster)) {
        append(events, SpellAuthority::_knockback(ctx, i, *caster, false));
      }
      return events;
    }
    // An id without a case can be queued but does nothing when it falls due, so a new delayed
    // spell needs its case here.
    default:
      return {};
  }
}

}  // namespace

// The target's placement serial is taken now, at launch, for resolve to compare on landing. A
// delay of 0 still waits for the next tick.
void GroundSlamAuthority::queue(HeadlessDungeonState& world, const CastSpellIntent& intent, double delay) {
  world.spells.pendingImpacts.push_back(
      PendingGroundSlamImpact{intent, delay, 0, 0, std::nullopt, 0, 0, placementSerialOf(world, intent.targetActorId)});
}

// repeatCount counts the strikes after the first: with 2 repeats, a first delay of 0.5 and an
// interval of 1, strikes fall due at about 0.5, 1.5 and 2.5 seconds. The target's serial is not
// renewed between them, so a player who jumps away escapes all the remaining ones.
void GroundSlamAuthority::queueRepeating(HeadlessDungeonState& world, const CastSpellIntent& intent,
                                         std::int64_t repeatCount, double interval, double firstDelay) {
  world.spells.pendingImpacts.push_back(
      PendingGroundSlamImpact{intent, firstDelay, std::max<std::int64_t>(0, repeatCount), interval, std::nullopt, 0, 0,
                              placementSerialOf(world, intent.targetActorId)});
}

void GroundSlamAuthority::queueChainLightning(HeadlessDungeonState& world, const CastSpellIntent& intent,
                                              std::vector<ChainLightningHop> hops, double firstDelay,
                                              double hopInterval) {
  // resolve reads the hop at index 0 without a check, so an empty chain must never enter the
  // queue.
  if (hops.empty()) return;
  // Every hop's serial is taken at the cast and not when the hop before it lands, so a player late
  // in the chain who jumps early is still missed.
  for (ChainLightningHop& hop : hops) hop.targetPlacementSerial = placementSerialOf(world, hop.targetActorId);
  world.spells.pendingImpacts.push_back(PendingGroundSlamImpact{intent, firstDelay, 0, 0, std::move(hops), hopInterval,
                                                                0, placementSerialOf(world, intent.targetActorId)});
}

// Counts down every queued impact and resolves those that fall due. The queue is split before
// anything resolves, because a strike may queue further impacts: these join the waiting ones and
// are first counted down in the next tick, and the loop never walks a vector that grows under it.
std::vector<SimEvent> GroundSlamAuthority::tick(SpellContext ctx, double dt) {
  std::vector<PendingGroundSlamImpact>& pending = ctx.world.spells.pendingImpacts;
  if (pending.empty()) return {};
  std::vector<PendingGroundSlamImpact> due;
  std::vector<PendingGroundSlamImpact> waiting;
  for (PendingGroundSlamImpact& p : pending) {
    p.remainingSeconds -= dt;
    // NaN counts as due, so a broken delay cannot keep an impact forever.
    (p.remainingSeconds > 0 ? waiting : due).push_back(std::move(p));
  }
  pending = std::move(waiting);
  std::vector<SimEvent> events;
  for (PendingGroundSlamImpact& p : due) {
    // Only the caster's presence is tested, not its hit points. When the caster is gone the impact
    // is dropped with all its remaining hops and repeats.
    if (ctx.world.actorState(p.intent.actorId) == nullptr) continue;
    try {
      append(events, resolve(ctx, p));
    } catch (const std::exception& e) {
      // One caster's failing impact costs that caster alone: it is dropped
      // and reported, and the impacts due after it still resolve.
      auto& faults = ctx.world.spells.impactFaults;
      // At the cap the oldest fault makes room, so the list keeps the latest ones.
      if (faults.size() >= kMaxSpellImpactFaults) faults.erase(faults.begin());
      faults.push_back(
          SpellImpactFault{p.intent.actorId, "deferred_spell:" + std::to_string(p.intent.spellId), e.what()});
      // Skips the requeueing below, so a failing impact also loses the hops or repeats it had
      // left.
      continue;
    }
    if (p.chainHops) {
      // The chain moves on even when this hop hit nothing. Three hops with a first delay of 0.2
      // and an interval of 0.1 fall due at about 0.2, 0.3 and 0.4 seconds.
      ++p.nextHopIndex;
      if (p.nextHopIndex < p.chainHops->size()) {
        p.remainingSeconds = p.hopIntervalSeconds;
        pending.push_back(std::move(p));
      }
    } else if (p.repeatsLeft >= 1) {
      --p.repeatsLeft;
      // The full interval starts again and time overshot is not carried over, so an impact strikes
      // at most once a tick: an interval of 0.1 under ticks of 0.25 gives one strike every 0.25
      // seconds.
      p.remainingSeconds = p.repeatIntervalSeconds;
      pending.push_back(std::move(p));
    }
  }
  return events;
}

// A monster id wins over an actor id. A target that is dead or gone gives no tile, and without one
// _leap neither moves the caster nor queues a hit.
std::optional<TileXY> SpellAuthority::_leapTargetTile(SpellContext ctx, const CastSpellIntent& intent) {
  if (intent.entityId) {
    const HeadlessMonsterSnapshot* m = ctx.world.monster(*intent.entityId);
    if (m == nullptr || !m->alive) return std::nullopt;
    return TileXY{creatureTile(m->x), creatureTile(m->y)};
  }
  if (!intent.targetActorId || intent.targetActorId->empty()) return std::nullopt;
  const HeadlessActor* a = ctx.world.actorState(*intent.targetActorId);
  if (a == nullptr || a->hp < 1) return std::nullopt;
  return TileXY{a->tileX(), a->tileY()};
}

std::optional<TileXY> SpellAuthority::_resolveLeapLanding(SpellContext ctx, const CastSpellIntent& intent,
                                                          TileXY target) {
  const HeadlessActor* c = ctx.world.actorState(intent.actorId);
  if (c == nullptr) return std::nullopt;
  const std::int64_t floorId = c->floorId;
  const std::string casterId = c->id;
  const StandablePredicate stand = [&](std::int64_t x, std::int64_t y) {
    // The caster is excepted from the walk test so that its own body does not block a tile.
    return ctx.world.canWalkTile(floorId, x, y, WalkQuery{.exceptActorId = casterId});
  };
  std::optional<TileXY> proposed;
  // A proposed tile needs both coordinates; with only one of them the landing is worked out as if
  // none had been proposed.
  if (intent.centerTileX && intent.centerTileY) proposed = TileXY{*intent.centerTileX, *intent.centerTileY};
  return resolvePaidLeapLanding(stand, c->tileX(), c->tileY(), proposed, target.x, target.y);
}

// Moves the caster at once and leaves the hit for later. A landing handed in is used as it is;
// otherwise it is worked out here, and an empty result means that nothing was moved or queued.
std::vector<SimEvent> SpellAuthority::_leap(SpellContext ctx, const CastSpellIntent& intent, HeadlessActor& caster,
                                            std::optional<TileXY> landing) {
  if (!landing) {
    const auto target = _leapTargetTile(ctx, intent);
    if (!target) return {};
    landing = _resolveLeapLanding(ctx, intent, *target);
    if (!landing) return {};
  }
  caster.x = static_cast<double>(landing->x) * 16.0;
  caster.y = static_cast<double>(landing->y) * 16.0;
  // Must follow the new position, since occupancy is brought in line with where the actor now
  // stands.
  ctx.world.syncActorOccupancy(caster.id);
  // The blow lands 0.45 seconds after the move, through the queue and leapStrike.
  GroundSlamAuthority::queue(ctx.world, intent, 0.45);
  return {SimEvent(TravelEvent{caster.id, caster.floorId, landing->x, landing->y, 0, {}, {}})};
}

// Looks the target up afresh, because it may have died or left since the leap. If so there is no
// splash either, as the splash only follows a main hit that was attempted.
std::vector<SimEvent> SpellAuthority::leapStrike(SpellContext ctx, const CastSpellIntent& intent) {
  std::vector<SimEvent> events;
  if (intent.entityId) {
    const HeadlessMonsterSnapshot* m = ctx.world.monster(*intent.entityId);
    if (m == nullptr || !m->alive) return {};
    append(events, ctx.ports.applyAttackEntity(ctx.world, leapEntityHit(intent, m->entityId), {}));
  } else {
    if (!intent.targetActorId || intent.targetActorId->empty()) return {};
    const HeadlessActor* a = ctx.world.actorState(*intent.targetActorId);
    if (a == nullptr || a->hp < 1) return {};
    append(events, ctx.ports.applyAttackActor(ctx.world, leapActorHit(intent, a->id), {}));
  }
  append(events, _leapLandingSplash(ctx, intent));
  return events;
}

std::vector<SimEvent> SpellAuthority::_leapLandingSplash(SpellContext ctx, const CastSpellIntent& intent) {
  const HeadlessActor* c = ctx.world.actorState(intent.actorId);
  const double percent = ctx.ports.leapSplashPercent(c);
  // Also ends here for a NaN percent.
  if (c == nullptr || !(percent > 0)) return {};
  // The splash is centred on where the caster stands when the blow lands, not on the target or on
  // the tile it leapt to.
  const std::int64_t cx = c->tileX(), cy = c->tileY();
  const std::int64_t floorId = c->floorId;
  const auto reach = [&](double x, double y) {
    const std::int64_t tx = creatureTile(x), ty = creatureTile(y);
    // Distance 1 covers the 3 by 3 tiles around the caster: from tile (10, 10), tiles 9 to 11 each
    // way, as long as the line to them is clear.
    return chebyshevTileDistance(cx, cy, tx, ty) <= 1 && hostileSpellLineClear(ctx.world, floorId, cx, cy, tx, ty);
  };
  // The percentage becomes a factor, so 40 percent scales the hit by 0.4.
  const SpellHitOptions splash{.areaDamageScale = percent / 100.0, .splash = true};
  std::vector<SimEvent> events;
  for (const HeadlessMonsterSnapshot* m : ctx.world.monstersOnFloor(floorId)) {
    // The main target has already taken the full hit and is left out. When the leap was aimed at a
    // player the entity id is empty, equals no monster's id, and so excludes none.
    if (!m->alive || intent.entityId == m->entityId || !reach(m->x, m->y)) continue;
    append(events, ctx.ports.applyAttackEntity(ctx.world, leapEntityHit(intent, m->entityId), splash));
  }
  for (const ActorSnapshot& a : ctx.world.actorsOnFloor(floorId)) {
    if (a.actorId == intent.actorId || intent.targetActorId == a.actorId || a.hp.value_or(0) < 1 || !reach(a.x, a.y)) {
      continue;
    }
    append(events, ctx.ports.applyAttackActor(ctx.world, leapActorHit(intent, a.actorId), splash));
  }
  return events;
}

// Queues one impact for the main target and one for each other creature in a cone towards it, each
// with its own flight time. The choice is made at launch: whoever enters the cone later is not
// hit.
void SpellAuthority::_queueRainOfArrowsImpacts(SpellContext ctx, const CastSpellIntent& intent) {
  const HeadlessActor* c = ctx.world.actorState(intent.actorId);
  if (c == nullptr) return;
  std::optional<std::int64_t> primaryEntity;
  std::optional<std::string> primaryActor;
  double px = 0, py = 0;
  if (intent.entityId) {
    const HeadlessMonsterSnapshot* m = ctx.world.monster(*intent.entityId);
    if (m == nullptr || !m->alive) return;
    primaryEntity = m->entityId, px = m->x, py = m->y;
  } else if (intent.targetActorId && !intent.targetActorId->empty()) {
    const HeadlessActor* a = ctx.world.actorState(*intent.targetActorId);
    if (a == nullptr || a->hp <= 0) return;
    primaryActor = a->id, px = a->x, py = a->y;
  } else {
    return;
  }
  const std::int64_t cx = c->tileX(), cy = c->tileY();
  double dx = static_cast<double>(creatureTile(px) - cx), dy = static_cast<double>(creatureTile(py) - cy);
  const double len = std::hypot(dx, dy);
  // A target on the caster's own tile gives no direction, and dividing by the length would yield
  // NaN, so the cone then points along positive x. Otherwise the direction is a unit vector: from
  // (10, 10) to (13, 14) the offset 3, 4 has length 5 and becomes 0.6, 0.8.
  if (len < 1e-9) {
    dx = 1, dy = 0;
  } else {
    dx /= len, dy /= len;
  }
  const SpellBalanceEntry* e = SpellBalanceData::entryFor(9058);
  // Without a balance entry the reach is 7 tiles; an entry's value is held to 1 to 12, so 0
  // becomes 1 and 20 becomes 12.
  const std::int64_t radius = std::clamp<std::int64_t>(e != nullptr ? e->areaRadius : 7, 1, 12);
  const std::string element = _authoritativeElement(intent);
  const WorldPoint from = centreOf(c->x, c->y);
  std::vector<std::string> keys;
  const auto queueHit = [&](std::optional<std::int64_t> entityId, std::optional<std::string> actorId, double tx,
                            double ty) {
    // The prefixes keep monster 5 apart from an actor whose id is "5". One of the two ids must be
    // set, and the key has to be built before actorId is moved into the arrow.
    const std::string key = entityId ? "m:" + std::to_string(*entityId) : "a:" + *actorId;
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) return;
    keys.push_back(key);
    const CastSpellIntent arrow{intent.actorId,         9058, entityId, std::move(actorId), {}, {}, element,
                                intent.armorPenetration};
    GroundSlamAuthority::queue(ctx.world, arrow, arrowFlightSeconds(from, centreOf(tx, ty)));
  };
  // The main target gets its arrow without the cone or line test, and goes first so that its key
  // is taken.
  queueHit(primaryEntity, primaryActor, px, py);
  const auto inCone = [&](double x, double y) {
    return worldAabbOverlapsConeSector(dx, dy, cx, cy, radius, x + 16.0, y + 16.0, x, y) &&
           hostileSpellLineClear(ctx.world, c->floorId, cx, cy, creatureTile(x), creatureTile(y));
  };
  for (const HeadlessMonsterSnapshot* m : ctx.world.monstersOnFloor(c->floorId)) {
    if (!m->alive || primaryEntity == m->entityId || !inCone(m->x, m->y)) continue;
    queueHit(m->entityId, std::nullopt, m->x, m->y);
  }
  for (const ActorSnapshot& a : ctx.world.actorsOnFloor(c->floorId)) {
    if (a.actorId == c->id || a.hp.value_or(0) < 1 || primaryActor == a.actorId || !inCone(a.x, a.y)) continue;
    queueHit(std::nullopt, a.actorId, a.x, a.y);
  }
}

// The flight time is fixed from the positions at launch, so a target that walks on does not change
// when the arrow lands. Without a living target nothing is queued.
void SpellAuthority::_queueArrowSpellImpact(SpellContext ctx, const CastSpellIntent& intent) {
  const HeadlessActor* c = ctx.world.actorState(intent.actorId);
  if (c == nullptr) return;
  double tx = 0, ty = 0;
  if (intent.entityId) {
    const HeadlessMonsterSnapshot* m = ctx.world.monster(*intent.entityId);
    if (m == nullptr || !m->alive) return;
    tx = m->x, ty = m->y;
  } else {
    const HeadlessActor* a = intent.targetActorId ? ctx.world.actorState(*intent.targetActorId) : nullptr;
    if (a == nullptr || a->hp < 1) return;
    tx = a->x, ty = a->y;
  }
  GroundSlamAuthority::queue(ctx.world, intent, arrowFlightSeconds(centreOf(c->x, c->y), centreOf(tx, ty)));
}

// Queues the second strike of spells 9024 and 9004, 0.9 seconds after the first. The first pins
// its centre to a tile now, while the second keeps the target and strikes wherever it is by then.
// Any other spell queues nothing.
void SpellAuthority::_queuePortalCollapse(SpellContext ctx, const CastSpellIntent& intent) {
  // Starts with neither target nor centre, so that each branch fills in only what its strike aims
  // at; the element is settled now and not on landing.
  CastSpellIntent second{intent.actorId,         intent.spellId, {}, {}, {}, {}, _authoritativeElement(intent),
                         intent.armorPenetration};
  if (intent.spellId == 9024) {
    const auto centre = _spellCenter(ctx, intent);
    if (!centre) return;
    second.centerTileX = floorTileOf(centre->x);
    second.centerTileY = floorTileOf(centre->y);
  } else if (intent.spellId == 9004) {
    if (!intent.entityId && !intent.targetActorId) return;
    second.entityId = intent.entityId;
    second.targetActorId = intent.targetActorId;
  } else {
    return;
  }
  GroundSlamAuthority::queue(ctx.world, second, 0.9);
}

}  // namespace quill::sim
