// Heals, revive and the support spells: buffs, overlays, ground fields,
// thorns and conjured ammunition.
#include <algorithm>
#include <cmath>

#include "imports/spell_balance.h"
#include "sim/core/numbers.h"
#include "sim/items/inventory_grant.h"
#include "sim/items/item_stacking.h"
#include "sim/protocol/messages_items.h"
#include "sim/spells/ground_zones.h"
#include "sim/spells/projectile_geometry.h"
#include "sim/spells/spell_access.h"
#include "sim/spells/spell_authority.h"
#include "sim/spells/spell_crowd_control.h"
#include "sim/spells/spell_events.h"
#include "sim/spells/spell_math.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// Carries out the support casts against the world and hands back the events that tell clients
// about them. Healing starts from a level-based amount, is raised by the caster's skills and gear
// through the ports, and is applied before its event is built, so the event carries the new hit
// points. The area spells work out a centre, a radius and a duration and stamp them on the world
// as overlays or zones. Buffs only write fields on the actor and return nothing. Balance entries
// supply the numbers, and each lookup has a built-in fallback for a spell without an entry.
const SpellBalanceEntry* spellSupportEntryOf(std::int64_t id) {
  return SpellBalanceData::entryFor(id);
}

// The fallback covers only a missing entry. An entry with a duration of 0 returns 0, not the
// fallback.
double durationOr(std::int64_t id, double fallback) {
  const SpellBalanceEntry* e = spellSupportEntryOf(id);
  return e != nullptr ? e->buffDurationSeconds : fallback;
}

// Reads the actor's live state, so call it after the heal is applied, or the event reports the old
// hit points. The two "before" values are used only when the actor has no state any more.
ActorHealedEvent healedEvent(SpellContext ctx, const std::string& actorId, const std::string& caster,
                             std::int64_t spellId, std::int64_t hpBefore, std::int64_t maxBefore) {
  const HeadlessActor* a = ctx.world.actorState(actorId);
  return ActorHealedEvent{.actorId = actorId,
                          .hp = a != nullptr ? a->hp : hpBefore,
                          .maxHp = a != nullptr ? a->maxHp : maxBefore,
                          .clearCrowdControl = true,
                          .sourceActorId = caster,
                          .spellId = spellId};
}

}  // namespace

// Base plus level times the per-level share. Each of the two falls back to the global balance on
// its own, so a spell may override just one. With a base of 20 and 3 per level, level 10 gives 20
// + 30 = 50. The saturating arithmetic pins huge values at the integer limit instead of wrapping
// into a negative heal.
std::int64_t SpellAuthority::_lightHealAmount(std::int64_t level, std::int64_t spellId) {
  const auto power = SpellBalanceData::resolvedPowerFor(spellId);
  const SpellGlobalBalance& g = SpellBalanceData::global();
  const std::int64_t base = power && power->healBase ? *power->healBase : g.healBase;
  const std::int64_t perLevel = power && power->healPerLevel ? *power->healPerLevel : g.healPerLevel;
  return saturatingAdd(base, saturatingMul(level, perLevel));
}

// Builds on the light heal of spell 9001, so a change to that spell's balance also moves this one.
// Take a light heal of 50 and the default multiplier 3: that is 150. An earth proficiency of 10
// gives a bonus of 25 percent, and 150 x 125 / 100 = 187.5 rounds to 188.
std::int64_t SpellAuthority::_friendHealAmount(SpellContext ctx, const HeadlessActor& caster) {
  const std::int64_t light = _lightHealAmount(caster.level(), 9001);
  const auto power = SpellBalanceData::resolvedPowerFor(9034);
  const std::int64_t multiplier = power && power->healMultiplier ? *power->healMultiplier : 3;
  const std::int64_t amount = saturatingMul(light, multiplier);
  if (amount <= 0) return 0;
  const std::int64_t bonus = roundHalfAway(static_cast<double>(ctx.ports.earthProficiency(ctx.world, caster)) * 2.5);
  if (bonus == 0) return amount;
  // A proficiency low enough to push the bonus under -100 would turn the heal into a negative
  // amount; the floor of 0 stops that.
  return std::max<std::int64_t>(0,
                                roundHalfAway(static_cast<double>(amount) * static_cast<double>(bonus + 100) / 100.0));
}

// Ends freeze, stun and snare on the server. The heal events carry clearCrowdControl so that
// clients are told the same; keep the two together. An unknown actor is skipped.
void SpellAuthority::_clearCrowdControl(SpellContext ctx, const std::string& actorId) {
  if (HeadlessActor* a = ctx.world.actorState(actorId)) {
    a->freezeSeconds = 0;
    a->stunSeconds = 0;
    a->snareSeconds = 0;
  }
}

// The intent is ignored, since this heal can only land on its caster. The 5 is the lifetime in
// seconds of the shield that excess healing becomes when the caster's skills allow it.
std::vector<SimEvent> SpellAuthority::_healSelf(SpellContext ctx, const CastSpellIntent&, HeadlessActor& caster) {
  const std::int64_t amount = ctx.ports.spellHealing(caster, _lightHealAmount(caster.level(), 9001));
  _clearCrowdControl(ctx, caster.id);
  ctx.ports.healActor(ctx.world, caster.id, amount, ctx.ports.overhealToShield(&caster), 5, caster.id);
  return {SimEvent(healedEvent(ctx, caster.id, caster.id, 9001, caster.hp, caster.maxHp))};
}

std::vector<SimEvent> SpellAuthority::_healTarget(SpellContext ctx, const CastSpellIntent& intent,
                                                  HeadlessActor& caster) {
  // A missing or empty target id means the caster heals itself. _preValidateLate resolves the
  // target of 9034 by the same rule, so both must change together or the range check would measure
  // somebody else.
  const std::string target = intent.targetActorId && !intent.targetActorId->empty() ? *intent.targetActorId : caster.id;
  const auto snap = ctx.world.actor(target);
  if (!snap) return {};
  std::int64_t amount = _friendHealAmount(ctx, caster);
  const double percent = ctx.ports.friendHealingPercent(caster);
  // The friend-healing percentage comes first and is rounded before the port adds the general
  // healing bonuses. An amount of 150 with 20 percent enters spellHealing as 180.
  if (amount > 0 && percent > 0) amount = roundHalfAway(static_cast<double>(amount) * (1.0 + percent / 100.0));
  amount = ctx.ports.spellHealing(caster, amount);
  _clearCrowdControl(ctx, target);
  ctx.ports.cleanseMonsterDebuffs(ctx.world, target);
  ctx.ports.healActor(ctx.world, target, amount, ctx.ports.overhealToShield(&caster), 5, caster.id);
  // The snapshot was taken before the heal, so its hit points serve only as the fallback inside
  // healedEvent.
  return {SimEvent(healedEvent(ctx, target, caster.id, 9034, snap->hp.value_or(0), snap->maxHp.value_or(1)))};
}

// Heals nothing at once: it writes the lasting effect onto the target, and the returned event
// shows the hit points as they are now. A cast on someone else out of range returns no events
// rather than a rejection.
std::vector<SimEvent> SpellAuthority::_breathOfForest(SpellContext ctx, const CastSpellIntent& intent,
                                                      HeadlessActor& caster) {
  const std::string target = intent.targetActorId ? *intent.targetActorId : caster.id;
  const auto snap = ctx.world.actor(target);
  if (!snap) return {};
  if (target != caster.id && !_inSpellRange(ctx, caster.id, *snap, 9035)) return {};
  HeadlessActor* t = ctx.world.actorState(target);
  _clearCrowdControl(ctx, target);
  ctx.ports.cleanseMonsterDebuffs(ctx.world, target);
  t->breathOfForestSeconds = durationOr(9035, 10);
  // The target holds a single effect, so a new cast replaces the caster, the duration and the ward
  // of the one before.
  t->breathOfForestCasterId = caster.id;
  t->breathOfForestTickSeconds = 0;
  // Whether the ward applies is read from the caster's skills at cast time and stored with the
  // effect.
  t->breathOfForestWard = ctx.ports.breathOfForestWard(caster);
  return {SimEvent(healedEvent(ctx, target, caster.id, 9035, t->hp, t->maxHp))};
}

// Unlike the heals there is no fallback to the caster: without a named, known target nothing
// happens.
std::vector<SimEvent> SpellAuthority::_revive(SpellContext ctx, const CastSpellIntent& intent) {
  if (!intent.targetActorId) return {};
  HeadlessActor* t = ctx.world.actorState(*intent.targetActorId);
  if (t == nullptr) return {};
  _clearCrowdControl(ctx, t->id);
  t->revivalSeconds = 0;
  ctx.ports.refillVitals(ctx.world, *t);
  // Occupancy is synced after the vitals are refilled, so the world sees the actor as it now
  // stands. The event comes last for the same reason.
  ctx.world.syncActorOccupancy(t->id);
  return {SimEvent(ActorRevivedEvent{t->id, t->hp, t->maxHp, t->mana, t->maxMana, t->floorId, t->tileX(), t->tileY()})};
}

// Uses the requested centre as it is, without moving it to a projectile's impact tile, in line
// with projectileCorrected, which exempts 9036.
void SpellAuthority::_wildGrowth(SpellContext ctx, const CastSpellIntent& intent, HeadlessActor& caster) {
  if (!intent.centerTileX || !intent.centerTileY) return;
  const SpellBalanceEntry* e = spellSupportEntryOf(9036);
  // Keeps the radius between 1 and 12 tiles, so an entry with radius 0 still covers something and
  // an oversized one cannot flood the floor.
  const std::int64_t radius = std::clamp<std::int64_t>(e != nullptr ? e->areaRadius : 1, 1, 12);
  ctx.world.applyWildGrowthOverlay(*intent.centerTileX, *intent.centerTileY, caster.floorId, radius,
                                   durationOr(9036, 15));
}

void SpellAuthority::_magicWall(SpellContext ctx, const CastSpellIntent& intent, HeadlessActor& caster) {
  if (!intent.centerTileX || !intent.centerTileY) return;
  ctx.world.applyMagicWallOverlay(*intent.centerTileX, *intent.centerTileY, caster.floorId,
                                  ctx.ports.magicWallSeconds(caster, durationOr(9062, 15)));
}

void SpellAuthority::_groundField(SpellContext ctx, const CastSpellIntent& intent, HeadlessActor& caster) {
  // The field lies where the projectile would land, which may be short of the requested tile. The
  // raw centre is used only when no correction applies to the spell.
  std::optional<TileXY> centre = _resolvedProjectileImpactCenterTile(ctx, intent);
  if (!centre && intent.centerTileX && intent.centerTileY) centre = TileXY{*intent.centerTileX, *intent.centerTileY};
  if (!centre) return;
  const std::int64_t id = intent.spellId;
  const SpellBalanceEntry* e = spellSupportEntryOf(id);
  // A negative bonus counts as 0. A base of 5 with a bonus of 2 gives 7 tiles, while 11 with 3
  // gives 14 and is cut to 12.
  const std::int64_t radius = std::clamp<std::int64_t>(
      (e != nullptr ? e->areaRadius : 5) + std::max<std::int64_t>(0, ctx.ports.areaRadiusBonus(&caster, id)), 1, 12);
  const std::string element = _authoritativeElement(intent);
  // 9055 and 9061 borrow the hit damage of 9003 and 9020. The conversion to damage per tick and
  // the tuning after it still go by the field's own id.
  const std::int64_t powerSpell = id == 9055 ? 9003 : (id == 9061 ? 9020 : id);
  std::int64_t damage =
      ScorchingEarth::damagePerTickForSpell(id, ctx.ports.outgoingSpellDamage(ctx.world, caster, powerSpell, element));
  damage = SpellDamageTuning::apply(damage, id);
  // Applied to the damage of one tick after tuning: 40 per tick with 15 percent becomes 46.
  if (const double percent = ctx.ports.skillDamagePercent(caster, id); percent > 0 && damage > 0) {
    damage = roundHalfAway(static_cast<double>(damage) * (1.0 + percent / 100.0));
  }
  // The zone stores its own copy of damage, element and the caster's PvP setting, so they are
  // fixed at the moment of the cast.
  ScorchingEarth::applyZone(ctx.world, ScorchingEarthZone{.floorId = caster.floorId,
                                                          .centerTileX = centre->x,
                                                          .centerTileY = centre->y,
                                                          .radiusTiles = radius,
                                                          .remainingSeconds = durationOr(id, 10),
                                                          .damagePerTick = damage,
                                                          .casterActorId = caster.id,
                                                          .spellId = id,
                                                          .element = element,
                                                          .manaRestorePercent = id == 9056 ? 100 : 0,
                                                          .drainsMana = id == 9056,
                                                          .casterPvpEnabled = caster.pvpEnabled});
}

// Covers a square of side 2 x radius + 1, so radius 3 tests 49 tiles. Each tile needs a clear line
// from the centre, which keeps thorns from appearing behind walls. The floor is the centre's, not
// the caster's.
void SpellAuthority::_stampForceOfNatureThorns(SpellContext ctx, const CastSpellIntent& intent, HeadlessActor& caster) {
  const auto centre = _spellCenter(ctx, intent);
  if (!centre) return;
  const std::int64_t radius = areaRadiusFor(ctx, 9011, &caster);
  const SpellBalanceEntry* e = spellSupportEntryOf(9011);
  // Stricter than durationOr: an entry with a duration of 0 also falls back to 10 seconds.
  const double seconds = e != nullptr && e->buffDurationSeconds > 0 ? e->buffDurationSeconds : 10.0;
  const std::int64_t damage = ctx.ports.forceOfNatureTickDamage(
      caster,
      ScorchingEarth::damagePerTickForSpell(9011, ctx.ports.outgoingSpellDamage(ctx.world, caster, 9011, "earth")));
  const std::int64_t cx = floorTileOf(centre->x), cy = floorTileOf(centre->y);
  for (std::int64_t y = cy - radius; y <= cy + radius; ++y) {
    for (std::int64_t x = cx - radius; x <= cx + radius; ++x) {
      if (!hostileSpellLineClear(ctx.world, centre->floorId, cx, cy, x, y)) continue;
      ctx.world.applyThornsOverlay(x, y, damage, centre->floorId, caster.id, seconds);
    }
  }
}

// Raises only the flag of the buff; no duration is set here.
void SpellAuthority::_applyTimedBuff(const CastSpellIntent& intent, HeadlessActor& caster) {
  if (intent.spellId == 9038) caster.denyDeathActive = true;
  if (intent.spellId == 9039) caster.challengeActive = true;
}

// Records what the running effect costs its caster. There is one slot, so a new cast replaces the
// previous effect. The carry is cleared so that an unpaid fraction of the old effect is not billed
// to the new one.
void SpellAuthority::_applyHasteEot(const CastSpellIntent& intent, HeadlessActor& caster) {
  const SpellBalanceEntry* e = spellSupportEntryOf(intent.spellId);
  caster.eotSpellId = intent.spellId;
  caster.eotManaPerTick = e != nullptr ? e->manaPerSecond : 0;
  caster.eotMaxManaPercent = e != nullptr ? e->manaDrainPercentPerTick : 0;
  caster.eotBillingCarry = 0;
}

std::vector<SimEvent> SpellAuthority::_smokeBomb(SpellContext ctx, const CastSpellIntent&, HeadlessActor& caster) {
  const double seconds = ctx.ports.nightDashConfuseSeconds(caster);
  // Zero means the caster lacks the skill. Written as a negation so that a NaN is turned away too.
  if (!(seconds > 0)) return {};
  const std::int64_t cx = caster.tileX(), cy = caster.tileY();
  std::vector<SimEvent> events;
  for (std::int64_t id : ctx.world.monsters.keys()) {
    HeadlessMonsterSnapshot* m = ctx.world.monster(id);
    if (m == nullptr || !m->alive || m->floorId != caster.floorId || m->isFriendly()) continue;
    // Two tiles in each direction, a 5 by 5 square round the caster's current tile.
    if (chebyshevTileDistance(cx, cy, m->tileX(), m->tileY()) > 2) continue;
    // A monster that shrugs the whole stun off is neither confused nor told.
    if (!(m->applyIncomingStun(seconds, true) > 0)) continue;
    // Reports the stun time left on the monster rather than the seconds asked for, because the
    // monster may have shortened it.
    events.emplace_back(EntityDamagedEvent{.entityId = id,
                                           .element = "physical",
                                           .statusKind = "confusion",
                                           .statusSeconds = m->stunRemainingSeconds,
                                           .spellId = 9032});
  }
  return events;
}

// Only plans the grant: the bag is read here, not changed. Spells that conjure nothing return no
// events, and without an actor state the event goes out with no instance id.
std::vector<SimEvent> SpellAuthority::_conjureAmmo(SpellContext ctx, const CastSpellIntent& intent) {
  const auto grant = ConjureAmmo::grantFor(intent.spellId);
  if (!grant) return {};
  LootGrantedEvent e;
  e.actorId = intent.actorId;
  e.itemClassId = grant->itemClassId;
  e.count = grant->count;
  // The id is planned here, where the bag is known, so the client that
  // applies the grant puts the arrows into the very stack the world does.
  if (const HeadlessActor* a = ctx.world.actorState(intent.actorId)) {
    e.itemInstanceId = planLootGrantInstanceId(a->inventory, a->equipment, &headlessStackableItem, grant->itemClassId);
  }
  return {SimEvent(std::move(e))};
}

}  // namespace quill::sim
