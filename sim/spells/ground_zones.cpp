/*
 * Advances two kinds of harmful ground once per step: the fields, stored one per caster, and the
 * thorns tiles, stored by floor tile. Each field has its own clock and pulse count and strikes
 * through deliverPulse, while the thorns tiles share a single clock in world.spells and so pulse
 * together. Both ask spellEffectMayHurtActor or spellEffectMayHurtMonster before they harm a
 * player or a monster. The intervals, damage multipliers and pulse limits come from the balance
 * table, with fallbacks here for when it has no positive value.
 */
#include "sim/spells/ground_zones.h"

#include <algorithm>
#include <cmath>

#include "imports/spell_balance.h"
#include "sim/combat/actor_status.h"
#include "sim/combat/combat_math.h"
#include "sim/core/numbers.h"
#include "sim/spells/projectile_geometry.h"
#include "sim/spells/spell_authority.h"
#include "sim/spells/spell_crowd_control.h"
#include "sim/spells/spell_events.h"
#include "sim/spells/spell_math.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

const SpellBalanceEntry* entryOf(std::int64_t id) {
  return SpellBalanceData::entryFor(id);
}

void groundAppend(std::vector<SimEvent>& into, std::vector<SimEvent> from) {
  into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

bool ownerProtected(SpellContext ctx, const std::string& ownerId) {
  return !ctx.ports.actorCanInitiateHostileAction(ctx.world, ownerId);
}

// One pulse of a field: players first, then monsters, then the caster's mana, worked out from what
// both groups lost. The hit counts live in the zone, so they carry over from pulse to pulse.
std::vector<SimEvent> deliverPulse(SpellContext ctx, ScorchingEarthZone& z) {
  std::vector<SimEvent> events;
  // A field without damage does nothing here, not even its slow.
  if (z.damagePerTick <= 0) return events;
  HeadlessActor* caster = ctx.world.actorState(z.casterActorId);
  // The standing the caster had when the zone was placed: a caster who left
  // does not turn a zone that spared players into one that hurts them.
  const bool pvp = caster != nullptr ? caster->pvpEnabled : z.casterPvpEnabled;
  const auto skillSlow = ctx.ports.groundFieldSlow(caster, z.spellId);
  // 9055 can slow by its balance entry or by a skill; any other field slows only by a skill. A
  // skill brings its own length and factor; without one the slow lasts one pulse interval, which
  // carries it to the next pulse.
  const bool slows =
      z.spellId == 9055 ? ScorchingEarth::slowsTargets(z.spellId) || skillSlow.has_value() : skillSlow.has_value();
  const double interval = ScorchingEarth::tickIntervalSecondsForSpell(z.spellId);
  const double slowSeconds = skillSlow ? skillSlow->seconds : (slows ? interval : 0.0);
  const double slowFactor = skillSlow ? skillSlow->slowFactor : ScorchingEarth::slowFactorForSpell(z.spellId);
  std::int64_t total = 0, largest = 0;

  for (const std::string& id : ctx.world.actors.keys()) {
    HeadlessActor* a = ctx.world.actorState(id);
    if (a == nullptr || a->hp <= 0 || a->floorId != z.floorId) continue;
    const std::int64_t ax = a->tileX(), ay = a->tileY();
    if (chebyshevTileDistance(ax, ay, z.centerTileX, z.centerTileY) > z.radiusTiles) continue;
    // The line is drawn from the field's centre, not from the caster, so a wall inside the square
    // shelters whoever stands behind it.
    if (!hostileSpellLineClear(ctx.world, z.floorId, z.centerTileX, z.centerTileY, ax, ay)) continue;
    if (!spellEffectMayHurtActor(ctx, z.casterActorId, pvp, id)) continue;
    std::int64_t damage = z.damagePerTick;
    // The reduction needs the caster's level, so with the caster gone the full pulse damage is
    // passed on.
    if (caster != nullptr) damage = CombatMath::applyPvpDamageReduction(damage, caster->level());
    const auto hit = ctx.ports.applyActorHit(ctx.world, id, damage, z.casterActorId);
    // A hit that took nothing brings no slow, no count toward the stun and no event.
    if (!hit || hit->damageTaken <= 0) continue;
    bool stunned = false;
    if (z.spellId == 9055) {
      std::int64_t& count = z.hitCounts["actor:" + id];
      // Equality makes the stun happen once per zone: the fifth counted hit tries a 2 second stun,
      // the sixth and later ones do not. The key's prefix keeps players and monsters apart in the
      // one map.
      if (++count == 5) stunned = ctx.ports.applyIncomingStunToActor(ctx.world, id, 2.0, true);
    }
    if (slows) ActorStatus::applySlow(*a, slowSeconds, slowFactor);
    events.emplace_back(
        ActorDamagedEvent{.actorId = id,
                          .damageDealt = hit->damageTaken,
                          .hp = hit->hp,
                          .maxHp = hit->maxHp,
                          .sourceActorId = z.casterActorId,
                          .element = z.element,
                          .mana = hit->mana,
                          .maxMana = hit->maxMana,
                          .manaPaid = hit->manaPaid,
                          .magicShieldActive = hit->magicShieldActive,
                          .statusKind = stunned ? std::optional<std::string>("stun")
                                                : (slows ? std::optional<std::string>("slow") : std::nullopt),
                          .statusSeconds = stunned ? 2.0 : slowSeconds,
                          .slowSeconds = slowSeconds,
                          .slowFactor = slows ? slowFactor : 0.0,
                          .spellId = z.spellId});
    total = saturatingAdd(total, hit->damageTaken);
    largest = std::max(largest, hit->damageTaken);
  }

  // While the caster may not start hostile actions, the loop below passes over every monster. A
  // caster who has left the world does not count as protected.
  const bool casterProtected = caster != nullptr && ownerProtected(ctx, z.casterActorId);
  for (std::int64_t id : ctx.world.monsters.keys()) {
    HeadlessMonsterSnapshot* m = ctx.world.monster(id);
    if (m == nullptr || !m->alive || m->floorId != z.floorId || casterProtected) continue;
    // The caster's own summon, and summons whose owner may not be attacked,
    // stand in the zone unharmed.
    if (!spellEffectMayHurtMonster(ctx, z.casterActorId, pvp, *m)) continue;
    const std::int64_t mx = creatureTile(m->x), my = creatureTile(m->y);
    if (chebyshevTileDistance(mx, my, z.centerTileX, z.centerTileY) > z.radiusTiles) continue;
    if (!hostileSpellLineClear(ctx.world, z.floorId, z.centerTileX, z.centerTileY, mx, my)) continue;
    if (slows && slowSeconds > 0) {
      // Slows merge to the worse of each part: 3 seconds left at 0.5 meeting 1 second at 0.2
      // becomes 3 seconds at 0.2. A smaller factor is the stronger slow.
      m->slowRemainingSeconds = std::max(m->slowRemainingSeconds, slowSeconds);
      m->slowFactor = std::min(m->slowFactor, std::clamp(slowFactor, 0.0, 1.0));
    }
    // The kill event goes after the stun, so damage is applied first and the
    // report is written once the status is known.
    const std::int64_t removed = ctx.ports.applyMonsterDamage(ctx.world, id, z.damagePerTick);
    if (removed < 1) continue;
    ctx.ports.recordMonsterHit(ctx.world, id, z.casterActorId, removed);
    bool stunned = false;
    if (z.spellId == 9055) {
      std::int64_t& count = z.hitCounts["monster:" + std::to_string(id)];
      if (++count == 5) stunned = m->applyIncomingStun(2.0) > 0;
    }
    events.emplace_back(
        EntityDamagedEvent{.entityId = id,
                           .damageDealt = removed,
                           .element = z.element,
                           .statusKind = stunned ? std::optional<std::string>("stun")
                                                 : (slows ? std::optional<std::string>("slow") : std::nullopt),
                           .statusSeconds = stunned ? m->stunRemainingSeconds : slowSeconds,
                           .slowSeconds = slowSeconds,
                           .slowFactor = slows ? slowFactor : 0.0,
                           .spellId = z.spellId});
    events.emplace_back(spellEntitySnapshot(*m));
    if (!m->alive) events.emplace_back(EntityKilledEvent{id, z.casterActorId, m->experienceReward, m->spriteId});
    total = saturatingAdd(total, removed);
    largest = std::max(largest, removed);
  }

  // A positive percentage switches the restore on for both kinds, though a draining field does not
  // use its value. Without the drain, 240 total damage at 5 percent gives 12 mana. A dead or
  // absent caster gets none.
  if (z.manaRestorePercent > 0 && total > 0 && caster != nullptr && caster->hp > 0) {
    const std::int64_t restore =
        z.drainsMana ? ScorchingEarth::manaDrainRestoreForTick(largest, caster->maxMana)
                     : roundHalfAway(static_cast<double>(total) * static_cast<double>(z.manaRestorePercent) / 100.0);
    if (restore > 0) {
      const std::int64_t before = caster->mana;
      caster->mana = std::clamp<std::int64_t>(saturatingAdd(caster->mana, restore), 0, caster->maxMana);
      if (caster->mana != before) {
        events.emplace_back(ActorHealedEvent{.actorId = caster->id,
                                             .hp = caster->hp,
                                             .maxHp = caster->maxHp,
                                             .mana = caster->mana,
                                             .maxMana = caster->maxMana,
                                             .sourceActorId = caster->id,
                                             .spellId = z.spellId});
      }
    }
  }
  // Called once per pulse with the summed damage, not once per victim.
  if (total > 0) groundAppend(events, ctx.ports.onHitResourceRestore(ctx.world, z.casterActorId, total, z.spellId));
  return events;
}

}  // namespace

// The progress fields are reset whatever the caller passed, so a recast starts with no pulses
// spent and every stun count at zero.
void ScorchingEarth::applyZone(HeadlessDungeonState& world, ScorchingEarthZone zone) {
  zone.tickAccum = 0;
  zone.ticksDelivered = 0;
  zone.hitCounts.clear();
  world.spells.scorchingEarthZones.erase(zone.casterActorId);
  // Copied because zone is moved in the call that uses this key.
  const std::string id = zone.casterActorId;
  world.spells.scorchingEarthZones.insert_or_assign(id, std::move(zone));
}

// A positive table multiplier wins over the fallbacks. With a base of 100 and no table value, 9055
// gives 225, 9056 gives 50 and 9061 gives 205. A scaled result is at least 1, while the base of
// any other spell is returned as it is, zero included.
std::int64_t ScorchingEarth::damagePerTickForSpell(std::int64_t id, std::int64_t base) {
  const SpellBalanceEntry* e = entryOf(id);
  const auto scaled = [base](double m) {
    return std::max<std::int64_t>(1, roundHalfAway(static_cast<double>(base) * m));
  };
  if (e != nullptr && e->fieldTickDamageMultiplier > 0) return scaled(e->fieldTickDamageMultiplier);
  if (id == 9055) return scaled(2.25);
  if (id == 9056) return scaled(0.5);
  if (id == 9061) return scaled(2.05);
  return base;
}

double ScorchingEarth::tickIntervalSecondsForSpell(std::int64_t id) {
  const SpellBalanceEntry* e = entryOf(id);
  if (e != nullptr && e->tickIntervalSeconds > 0) return e->tickIntervalSeconds;
  return id == 9055 ? 1.0 : 2.0;
}

// The fallbacks match the fallback intervals: 10 pulses of 1 second and 5 of 2 seconds both fill
// 10 seconds.
std::int64_t ScorchingEarth::pulseLimitForSpell(std::int64_t id) {
  const SpellBalanceEntry* e = entryOf(id);
  if (e != nullptr && e->tickMaxTicks >= 1) return e->tickMaxTicks;
  return id == 9055 ? 10 : 5;
}

double ScorchingEarth::slowFactorForSpell(std::int64_t id) {
  const SpellBalanceEntry* e = entryOf(id);
  return e != nullptr && e->ccSlowFactor > 0 ? e->ccSlowFactor : 0.2;
}

bool ScorchingEarth::slowsTargets(std::int64_t id) {
  const SpellBalanceEntry* e = entryOf(id);
  return e != nullptr && e->ccKind == "slow";
}

// A quarter of the largest hit, capped at 4 percent of the caster's maximum mana, the cap itself
// being at least 1. A hit of 100 with 500 maximum mana gives the smaller of 25 and 20, so 20; a
// hit of 1 rounds to 0 and restores nothing.
std::int64_t ScorchingEarth::manaDrainRestoreForTick(std::int64_t largestHit, std::int64_t maxMana) {
  if (largestHit < 1 || maxMana < 1) return 0;
  return std::min(roundHalfAway(static_cast<double>(largestHit) * 0.25),
                  std::max<std::int64_t>(1, roundHalfAway(static_cast<double>(maxMana) * 0.04)));
}

double thornsPulseIntervalSeconds() {
  const SpellBalanceEntry* e = entryOf(9011);
  return e != nullptr && e->tickIntervalSeconds > 0 ? e->tickIntervalSeconds : 1.0;
}

std::vector<SimEvent> tickScorchingEarthZones(SpellContext ctx, double dt) {
  auto& zones = ctx.world.spells.scorchingEarthZones;
  if (zones.empty()) return {};
  // All clocks move before any pulse and expiry comes last, so a pulse due on the step a field
  // runs out is still delivered.
  zones.forEach([dt](const std::string&, ScorchingEarthZone& z) {
    z.remainingSeconds -= dt;
    z.tickAccum += dt;
  });
  std::vector<SimEvent> events;
  for (const std::string& caster : zones.keys()) {
    ScorchingEarthZone* z = zones.get(caster);
    if (z == nullptr) continue;
    const double interval = ScorchingEarth::tickIntervalSecondsForSpell(z->spellId);
    const std::int64_t limit = ScorchingEarth::pulseLimitForSpell(z->spellId);
    // A hair of tolerance: ten 0.1 s steps must make one 1 s pulse.
    while (z->tickAccum >= interval - 1e-9 && z->ticksDelivered < limit) {
      // Only the interval is taken off, so the rest counts toward the next pulse: a step of 2.5
      // seconds at an interval of 1 gives two pulses and keeps 0.5. Once at its pulse limit, the
      // field lies quiet until its time is up.
      z->tickAccum -= interval;
      ++z->ticksDelivered;
      groundAppend(events, deliverPulse(ctx, *z));
    }
  }
  std::vector<std::string> expired;
  zones.forEach([&](const std::string& id, const ScorchingEarthZone& z) {
    if (z.remainingSeconds <= 1e-9) expired.push_back(id);
  });
  for (const std::string& id : expired) zones.erase(id);
  return events;
}

std::vector<SimEvent> tickThornsOverlays(SpellContext ctx, double dt) {
  auto& tiles = ctx.world.thornsOverlays;
  // The shared clock stands still while there are no tiles.
  if (tiles.empty()) return {};
  std::vector<FloorTile> expired;
  tiles.forEach([&](const FloorTile& key, ThornsOverlayTile& t) {
    t.remainingSeconds -= dt;
    if (t.remainingSeconds <= 0) expired.push_back(key);
  });
  // Expired tiles go before the pulse, so a tile whose time ends on this step strikes no one.
  for (const FloorTile& key : expired) tiles.erase(key);
  double& clock = ctx.world.spells.thornsTickAccum;
  clock += dt;
  const double interval = thornsPulseIntervalSeconds();
  if (clock < interval - 1e-9) return {};
  // There is at most one pulse a call; a longer backlog is worked off over the following calls.
  clock -= interval;

  std::vector<SimEvent> events;
  for (const std::string& id : ctx.world.actors.keys()) {
    HeadlessActor* a = ctx.world.actorState(id);
    if (a == nullptr || a->hp <= 0) continue;
    const ThornsOverlayTile* t = tiles.get(FloorTile{a->floorId, a->tileX(), a->tileY()});
    if (t == nullptr) continue;
    const HeadlessActor* owner = ctx.world.actorState(t->sourceActorId);
    const bool ownerPvp = owner != nullptr && owner->pvpEnabled;
    // Anyone the thorns may not hurt, their owner included, can gain speed instead. With the owner
    // gone, the tile neither hurts players nor speeds them up.
    if (id == t->sourceActorId || owner == nullptr || !spellEffectMayHurtActor(ctx, t->sourceActorId, ownerPvp, id)) {
      const double percent = owner != nullptr ? ctx.ports.forceOfNatureMoveSpeedPercent(*owner) : 0.0;
      if (percent > 0) {
        // A weaker bonus does not replace a stronger one still running, but it does renew its
        // time. The 1.5 seconds outlast the fallback pulse of 1 second, so at that interval the
        // speed does not lapse between pulses.
        if (percent > a->groveSpeedPercent || a->groveSpeedSeconds <= 0) a->groveSpeedPercent = percent;
        a->groveSpeedSeconds = 1.5;
      }
      continue;
    }
    if (const auto cc = ctx.ports.skillCrowdControlFor(*owner, 9011))
      ActorStatus::applySlow(*a, cc->seconds, cc->slowFactor);
    const auto hit = ctx.ports.applyActorHit(
        ctx.world, id, CombatMath::applyPvpDamageReduction(t->damage, owner->level()), t->sourceActorId);
    if (!hit) continue;
    events.emplace_back(ActorDamagedEvent{.actorId = id,
                                          .damageDealt = hit->damageTaken,
                                          .hp = hit->hp,
                                          .maxHp = hit->maxHp,
                                          .element = "earth",
                                          .mana = hit->mana,
                                          .maxMana = hit->maxMana,
                                          .manaPaid = hit->manaPaid,
                                          .magicShieldActive = hit->magicShieldActive});
  }
  for (std::int64_t id : ctx.world.monsters.keys()) {
    HeadlessMonsterSnapshot* m = ctx.world.monster(id);
    if (m == nullptr || !m->alive) continue;
    const ThornsOverlayTile* t = tiles.get(FloorTile{m->floorId, creatureTile(m->x), creatureTile(m->y)});
    if (t == nullptr) {
      // Stacks are lost at the first pulse that finds the monster off the thorns.
      m->natureSlowStacks = 0;
      continue;
    }
    const std::string ownerId = t->sourceActorId;
    const std::int64_t damage = t->damage;
    const HeadlessActor* owner = ctx.world.actorState(ownerId);
    if (owner != nullptr && ownerProtected(ctx, ownerId)) continue;
    if (!spellEffectMayHurtMonster(ctx, ownerId, owner != nullptr && owner->pvpEnabled, *m)) continue;
    // An owner who has left brings no slow, but the tile's stored damage still goes out below.
    if (owner != nullptr) {
      if (ctx.ports.forceOfNatureStackingSlow(*owner)) {
        ++m->natureSlowStacks;
        // Each pulse takes off another 0.2: one stack leaves 0.8, four leave 0.2, and the fifth
        // reaches 0, where the monster is rooted for 2 seconds instead of slowed.
        const double factor = std::clamp(1.0 - static_cast<double>(m->natureSlowStacks) * 0.2, 0.0, 1.0);
        if (factor > 0) {
          m->slowRemainingSeconds = std::max(m->slowRemainingSeconds, 2.0);
          m->slowFactor = std::min(m->slowFactor, factor);
        } else {
          m->rootRemainingSeconds = 2.0;
        }
      } else if (const auto cc = ctx.ports.skillCrowdControlFor(*owner, 9011)) {
        m->slowRemainingSeconds = std::max(m->slowRemainingSeconds, cc->seconds);
        m->slowFactor = std::min(m->slowFactor, std::clamp(cc->slowFactor, 0.0, 1.0));
      }
    }
    dealSpellDamageToMonster(ctx, *m, damage, ownerId, MonsterHitReport{.element = "earth"}, events);
  }
  return events;
}

}  // namespace quill::sim
