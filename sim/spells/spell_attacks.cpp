// Single-target and area spell attacks, chain lightning and the inferno
// chain of detonations.
#include <algorithm>
#include <cmath>

#include "imports/spell_balance.h"
#include "sim/spells/projectile_geometry.h"
#include "sim/spells/spell_access.h"
#include "sim/spells/spell_authority.h"
#include "sim/spells/spell_math.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

const SpellBalanceEntry* entryOf(std::int64_t id) {
  return SpellBalanceData::entryFor(id);
}

// The fields are filled by position, so their order must match the intent type. The element is a
// parameter because callers take it from the spell id, not from the cast.
AttackEntityIntent entityHit(const CastSpellIntent& intent, std::int64_t entityId, const std::string& element) {
  return AttackEntityIntent{intent.actorId, entityId, "spell", intent.spellId, element, intent.armorPenetration, {}};
}
AttackActorIntent actorHit(const CastSpellIntent& intent, const std::string& actorId, const std::string& element) {
  return AttackActorIntent{intent.actorId, actorId, "spell", intent.spellId, element, intent.armorPenetration, {}};
}

// Takes the source by value so that a returned list can be moved through into the target without
// copying its events.
void spellAttacksAppend(std::vector<SimEvent>& into, std::vector<SimEvent> from) {
  into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

bool contains(const std::vector<std::string>& keys, const std::string& k) {
  return std::find(keys.begin(), keys.end(), k) != keys.end();
}

}  // namespace

// Reads the spell id alone. An element carried in the intent is ignored, so a cast cannot pick its
// own; a spell the element table lacks hits as physical.
std::string SpellAuthority::_authoritativeElement(const CastSpellIntent& intent) {
  return std::string(SpellAccess::elementForSpellId(intent.spellId));
}

std::int64_t SpellAuthority::areaRadiusFor(SpellContext ctx, std::int64_t spellId, const HeadlessActor* caster) {
  const SpellBalanceEntry* e = entryOf(spellId);
  // Only the balance value is held to 1 to 12. The bonus comes on top and may exceed that: a row
  // of 15 with a bonus of 2 gives 12 + 2 = 14. A negative bonus counts as 0, and a missing row as
  // radius 1.
  const std::int64_t base = std::clamp<std::int64_t>(e != nullptr ? e->areaRadius : 1, 1, 12);
  return base + std::max<std::int64_t>(0, ctx.ports.areaRadiusBonus(caster, spellId));
}

std::vector<SimEvent> SpellAuthority::attackSingle(SpellContext ctx, const CastSpellIntent& intent,
                                                   SingleAttackOptions options) {
  const auto caster = ctx.world.actor(intent.actorId);
  // The caster must still exist, even for a hit that skips the reach test.
  if (!caster) return {};
  // A chain hop starts at the previous victim, not at the caster, so the caster's range and line
  // of sight say nothing about it.
  const bool reach = !options.chainHop && !options.skipCasterReach;
  const std::string element = _authoritativeElement(intent);
  const SpellHitOptions hit{.fromPaidSpell = true, .followUp = options.followUp};
  const std::int64_t cx = creatureTile(caster->x), cy = creatureTile(caster->y);
  // An entity id takes precedence: if that monster is gone or dead the attack ends here, and an
  // actor named in the same intent is not tried.
  if (intent.entityId) {
    const HeadlessMonsterSnapshot* m = ctx.world.monster(*intent.entityId);
    if (m == nullptr || !m->alive) return {};
    // The range test takes world positions, the line test takes tiles.
    if (reach && (!_spellTargetInRange(caster->floorId, intent.spellId, m->floorId, caster->x, caster->y, m->x, m->y) ||
                  !hostileSpellLineClear(ctx.world, caster->floorId, cx, cy, creatureTile(m->x), creatureTile(m->y)))) {
      return {};
    }
    return ctx.ports.applyAttackEntity(ctx.world, entityHit(intent, m->entityId, element), hit);
  }
  if (intent.targetActorId) {
    const auto a = ctx.world.actor(*intent.targetActorId);
    // An actor without a hit point value counts as dead.
    if (!a || a->hp.value_or(0) <= 0) return {};
    if (reach && (!_spellTargetInRange(caster->floorId, intent.spellId, a->floorId, caster->x, caster->y, a->x, a->y) ||
                  !hostileSpellLineClear(ctx.world, caster->floorId, cx, cy, creatureTile(a->x), creatureTile(a->y)))) {
      return {};
    }
    return ctx.ports.applyAttackActor(ctx.world, actorHit(intent, a->actorId, element), hit);
  }
  return {};
}

double SpellAuthority::_areaDamageScaleForTarget(SpellContext ctx, std::int64_t radius, const HeadlessActor* caster,
                                                 std::int64_t centerX, std::int64_t centerY,
                                                 const CastSpellIntent& intent, std::int64_t victimX,
                                                 std::int64_t victimY, const std::optional<std::string>& hitActorId,
                                                 std::optional<std::int64_t> hitEntityId) {
  const std::int64_t d = chebyshevTileDistance(centerX, centerY, victimX, victimY);
  // The primary target is the one the cast names. An area cast at a bare tile names none, so every
  // creature in it is secondary.
  const bool primary = hitEntityId ? intent.entityId == hitEntityId
                                   : (hitActorId && intent.targetActorId && *intent.targetActorId == *hitActorId);
  // The radius already includes the caster's bonus, so a base of 4 with a bonus of 1 meets the
  // limit. Casts aimed at an actor or a tile do not use this rule.
  const bool secondaryRule = isSecondaryTargetSpell(intent.spellId) && radius >= 5 && intent.entityId.has_value();
  const SpellGlobalBalance& g = SpellBalanceData::global();
  double scale =
      areaSpellTargetDamageScale(secondaryRule, radius, primary, d, g.gfbFalloffEdge, g.areaSecondaryTargetDamageScale);
  // The primary target leaves before the bonus, which is meant for the others only.
  if (primary) return scale;
  const double bonus = ctx.ports.areaSecondaryDamagePercent(caster, intent.spellId);
  // The bonus can make up for falloff but not exceed full damage: at 50 percent, 0.5 becomes 0.75,
  // while 0.8 would become 1.2 and is cut to 1.
  if (bonus > 0) scale = std::min(1.0, scale * (1.0 + bonus / 100.0));
  return scale;
}

std::vector<SimEvent> SpellAuthority::attackArea(SpellContext ctx, const CastSpellIntent& intent,
                                                 AreaAttackOptions options) {
  const auto center = _spellCenter(ctx, intent, options.anchoredCenter);
  if (!center) return {};
  const std::int64_t centerX = floorTileOf(center->x), centerY = floorTileOf(center->y);
  HeadlessActor* caster = ctx.world.actorState(intent.actorId);
  const std::int64_t radius = areaRadiusFor(ctx, intent.spellId, caster);
  const double r = 16.0 * static_cast<double>(radius);
  const bool square = intent.spellId == 9050;
  // Measured in pixels from the exact centre, not in tiles. With radius 3, r is 48: an offset of
  // 40 by 40 lies inside the square, but outside the circle, as 3200 is more than 2304.
  const auto inShape = [&](double px, double py) {
    const double dx = px - center->x, dy = py - center->y;
    return square ? std::fabs(dx) <= r && std::fabs(dy) <= r : dx * dx + dy * dy <= r * r;
  };
  const auto monsters = ctx.world.monstersOnFloor(center->floorId);
  const auto actors = ctx.world.actorsOnFloor(center->floorId);
  std::int64_t n = 0;
  // The crowd is counted over the whole shape before the first hit, so each victim gets the same
  // crowd scale. Walls are not asked here: a creature behind one counts, though the loops below
  // pass it over.
  for (const HeadlessMonsterSnapshot* m : monsters) n += inShape(m->x, m->y) ? 1 : 0;
  for (const ActorSnapshot& a : actors) n += a.actorId != intent.actorId && inShape(a.x, a.y) ? 1 : 0;
  const double crowd = areaCrowdScale(n, radius);
  const std::string element = _authoritativeElement(intent);

  std::vector<SimEvent> events;
  std::vector<InfernoVictim> victims;
  const auto bolt = [&](std::optional<std::int64_t> entityId, std::optional<std::string> actorId) {
    const SpellBalanceEntry* e = entryOf(9029);
    // A row with no ticks falls back to 2 repeats, but its interval is still used as it stands.
    const std::int64_t repeats = e != nullptr && e->tickMaxTicks >= 1 ? e->tickMaxTicks : 2;
    const double interval = e != nullptr ? e->buffDurationSeconds : 2.0;
    CastSpellIntent b{intent.actorId, 9029, entityId, std::move(actorId), {}, {}, element, intent.armorPenetration};
    GroundSlamAuthority::queueRepeating(ctx.world, b, repeats, interval, interval);
  };
  for (const HeadlessMonsterSnapshot* m : monsters) {
    if (!inShape(m->x, m->y)) continue;
    const std::int64_t mx = creatureTile(m->x), my = creatureTile(m->y);
    if (!hostileSpellLineClear(ctx.world, center->floorId, centerX, centerY, mx, my)) continue;
    const double scale =
        _areaDamageScaleForTarget(ctx, radius, caster, centerX, centerY, intent, mx, my, std::nullopt, m->entityId);
    // The id and the tile are taken before the hit, so the follow-ups below need not read the
    // monster again after it.
    const std::int64_t id = m->entityId;
    spellAttacksAppend(events,
           ctx.ports.applyAttackEntity(ctx.world, entityHit(intent, id, element),
                                       SpellHitOptions{.followUp = options.followUp,
                                                       .areaDamageScale = options.parentAreaScale * crowd * scale}));
    // Follow-ups depend on being in the shape with a clear line, not on whether the hit returned
    // any events.
    if (intent.spellId == 9030) victims.push_back(InfernoVictim{std::nullopt, id, mx, my});
    if (intent.spellId == 9029) bolt(id, std::nullopt);
  }
  for (const ActorSnapshot& a : actors) {
    if (a.actorId == intent.actorId || !inShape(a.x, a.y)) continue;
    const std::int64_t ax = creatureTile(a.x), ay = creatureTile(a.y);
    if (!hostileSpellLineClear(ctx.world, center->floorId, centerX, centerY, ax, ay)) continue;
    const double scale =
        _areaDamageScaleForTarget(ctx, radius, caster, centerX, centerY, intent, ax, ay, a.actorId, std::nullopt);
    spellAttacksAppend(events,
           ctx.ports.applyAttackActor(ctx.world, actorHit(intent, a.actorId, element),
                                      SpellHitOptions{.followUp = options.followUp,
                                                      .areaDamageScale = options.parentAreaScale * crowd * scale}));
    if (intent.spellId == 9030) victims.push_back(InfernoVictim{a.actorId, std::nullopt, ax, ay});
    if (intent.spellId == 9029) bolt(std::nullopt, a.actorId);
  }
  // Runs after the direct hits, so their events come first. The bursts it sets off are cast as
  // 9003, which collects no victims here, so this branch is not entered again from them.
  if (intent.spellId == 9030 && !victims.empty())
    spellAttacksAppend(events, _applyInfernoAftereffects(ctx, intent, victims));
  return events;
}

std::optional<ChainLightningHop> SpellAuthority::_nearestUnvisitedChainHop(
    SpellContext ctx, std::int64_t floorId, std::int64_t hopRange, const std::string& casterId,
    const std::vector<std::string>& visited, double fromX, double fromY, double* hopX, double* hopY) {
  const std::int64_t fx = creatureTile(fromX), fy = creatureTile(fromY);
  // The limit is a squared pixel distance, which saves a square root per candidate. A range of 3
  // gives 48 * 48 = 2304, so a creature 40 across and 30 down, at 2500, is too far.
  const double limit = (16.0 * static_cast<double>(hopRange)) * (16.0 * static_cast<double>(hopRange));
  std::optional<ChainLightningHop> best;
  double bestD = std::numeric_limits<double>::infinity();
  const auto consider = [&](double x, double y, ChainLightningHop hop) {
    if (!hostileSpellLineClear(ctx.world, floorId, fx, fy, creatureTile(x), creatureTile(y))) return;
    const double d = (x - fromX) * (x - fromX) + (y - fromY) * (y - fromY);
    // The strict comparison keeps the earlier candidate on a tie, so a monster wins over an actor
    // at the same distance. The outputs are written only for an accepted candidate; the caller may
    // read them only when a hop is returned.
    if (d > limit || !(d < bestD)) return;
    bestD = d;
    best = std::move(hop);
    *hopX = x;
    *hopY = y;
  };
  for (const HeadlessMonsterSnapshot* m : ctx.world.monstersOnFloor(floorId)) {
    // The prefix keeps monster and actor ids apart in one list. _attackChain must build its keys
    // in the same form, or a visited creature would be chosen again.
    if (contains(visited, "e:" + std::to_string(m->entityId))) continue;
    consider(m->x, m->y, ChainLightningHop{m->entityId, std::nullopt});
  }
  for (const ActorSnapshot& a : ctx.world.actorsOnFloor(floorId)) {
    if (a.actorId == casterId || a.hp.value_or(0) < 1 || contains(visited, "a:" + a.actorId)) continue;
    consider(a.x, a.y, ChainLightningHop{std::nullopt, a.actorId});
  }
  return best;
}

std::vector<SimEvent> SpellAuthority::_attackChain(SpellContext ctx, const CastSpellIntent& intent) {
  const SpellBalanceEntry* e = entryOf(intent.spellId);
  // The limit of 8 covers the balance value only; bonus jumps are added later. Without a row the
  // chain has no jumps of its own.
  const std::int64_t jumps = std::clamp<std::int64_t>(e != nullptr ? e->chainJumps : 0, 0, 8);
  const std::int64_t hopRange = std::clamp<std::int64_t>(e != nullptr ? e->areaRadius : 1, 1, 12);
  const HeadlessActor* caster = ctx.world.actorState(intent.actorId);
  const std::int64_t bonus = std::max<std::int64_t>(0, ctx.ports.chainBonusJumps(caster, intent.spellId));

  ChainLightningHop hop;
  std::string key;
  std::int64_t floorId = 0;
  double x = 0, y = 0;
  if (intent.entityId) {
    const HeadlessMonsterSnapshot* m = ctx.world.monster(*intent.entityId);
    if (m == nullptr || !m->alive) return {};
    hop = {m->entityId, std::nullopt}, key = "e:" + std::to_string(m->entityId), floorId = m->floorId, x = m->x,
    y = m->y;
  } else if (intent.targetActorId) {
    const auto a = ctx.world.actor(*intent.targetActorId);
    if (!a || a->hp.value_or(0) < 1) return {};
    hop = {std::nullopt, a->actorId}, key = "a:" + a->actorId, floorId = a->floorId, x = a->x, y = a->y;
  } else {
    return {};
  }
  if (caster != nullptr) {
    // The first hop is reached from the caster: another floor or a blocked
    // line plans nothing.
    if (floorId != caster->floorId || !hostileSpellLineClear(ctx.world, caster->floorId, caster->tileX(),
                                                             caster->tileY(), creatureTile(x), creatureTile(y))) {
      return {};
    }
  }
  std::vector<std::string> visited;
  std::vector<ChainLightningHop> planned;
  // The first target is not a jump, hence the extra one: 3 jumps and 1 bonus jump reach up to 5
  // creatures.
  for (std::int64_t i = 0; i < jumps + bonus + 1; ++i) {
    if (contains(visited, key)) break;
    // The current creature must be marked before the search, as it would otherwise be its own
    // nearest hop at distance 0.
    visited.push_back(key);
    planned.push_back(hop);
    double nx = 0, ny = 0;
    auto next = _nearestUnvisitedChainHop(ctx, floorId, hopRange, intent.actorId, visited, x, y, &nx, &ny);
    if (!next) break;
    hop = *next;
    key = hop.entityId ? "e:" + std::to_string(*hop.entityId) : "a:" + *hop.targetActorId;
    x = nx, y = ny;
  }
  // The whole path is fixed now from present positions and handed to the queue. No damage is dealt
  // here, so the event list returned is empty.
  GroundSlamAuthority::queueChainLightning(ctx.world, intent, std::move(planned), 0.07, 0.17);
  return {};
}

std::vector<SimEvent> SpellAuthority::_applyInfernoAftereffects(SpellContext ctx, const CastSpellIntent& intent,
                                                                const std::vector<InfernoVictim>& victims) {
  // Shared by all the victims below, so a creature caught in one victim's chain does not detonate
  // again on its own turn.
  std::vector<std::string> claimed;
  std::vector<SimEvent> events;
  const std::size_t n = victims.size();
  // Scaled by the number of direct victims, not by those the chain adds later. One victim gives 1;
  // three give 1 / 1.68, about 0.6.
  const double burst = n >= 2 ? 1.0 / (1.0 + 0.34 * static_cast<double>(n - 1)) : 1.0;
  const SpellBalanceEntry* e = entryOf(intent.spellId);
  const double interval = e != nullptr ? e->buffDurationSeconds : 1.0;
  const std::int64_t bolts = e != nullptr ? e->tickMaxTicks : 3;
  const std::string element = _authoritativeElement(intent);

  // Depth first: a creature damaged by a burst detonates before the next
  // event of that burst is looked at; every creature detonates once.
  const auto detonate = [&](const auto& self, const InfernoVictim& v) -> void {
    const std::string key = v.entityId ? "m:" + std::to_string(*v.entityId) : "a:" + v.actorId.value_or("");
    if (contains(claimed, key)) return;
    // Claimed before the burst, which can damage the same creature again. This also ends the
    // recursion, because each call that goes on uses up one creature.
    claimed.push_back(key);
    // Aimed at a tile with no target named, so no victim of the burst is primary.
    const CastSpellIntent ball{intent.actorId, 9003, {}, {}, v.tileX, v.tileY, "fire", intent.armorPenetration};
    const std::vector<SimEvent> burstEvents =
        attackArea(ctx, ball, AreaAttackOptions{.followUp = true, .parentAreaScale = burst});
    // Copied, not moved, because the loop below still reads the burst. It walks this local list,
    // as nested bursts append to events and could reallocate it.
    events.insert(events.end(), burstEvents.begin(), burstEvents.end());
    for (const SimEvent& ev : burstEvents) {
      if (const auto* d = ev.as<EntityDamagedEvent>()) {
        // Starts with the tile of the burst that hit it, which stays in use if the monster can no
        // longer be found.
        InfernoVictim next{std::nullopt, d->entityId, v.tileX, v.tileY};
        if (const HeadlessMonsterSnapshot* m = ctx.world.monster(d->entityId)) {
          next.tileX = creatureTile(m->x), next.tileY = creatureTile(m->y);
        }
        self(self, next);
      } else if (const auto* a = ev.as<ActorDamagedEvent>(); a != nullptr && a->actorId != intent.actorId) {
        InfernoVictim next{a->actorId, std::nullopt, v.tileX, v.tileY};
        if (const HeadlessActor* s = ctx.world.actorState(a->actorId)) next.tileX = s->tileX(), next.tileY = s->tileY();
        self(self, next);
      }
    }
  };
  for (const InfernoVictim& v : victims) {
    detonate(detonate, v);
    // Queued for each direct victim, even one that already detonated in an earlier chain.
    // Creatures reached only by the bursts get none.
    const CastSpellIntent scorch{intent.actorId, 9030, v.entityId, v.actorId, {}, {}, element, intent.armorPenetration};
    // One less than the row's ticks and not below 0: the default of 3 queues 2.
    GroundSlamAuthority::queueRepeating(ctx.world, scorch, std::max<std::int64_t>(0, bolts - 1), interval, interval);
  }
  return events;
}

}  // namespace quill::sim
