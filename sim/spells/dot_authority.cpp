/*
 * Advances damage over time, channels and status timers by one step and returns the resulting
 * events in order. tickAll drives it: each actor with something to deliver goes through bleeding,
 * unique bleeding, burning, blood aura, life drain and consume soul, then the monsters are ticked,
 * then the dots, overlays, zones and traps handled elsewhere. The state lives on the actors and
 * monsters and in the world's two unique bleeding tables, so nothing is remembered here between
 * steps. The bleeding and burning loops are templates over references to the victim's fields, with
 * callbacks for health and delivery, which gives actors and monsters the same timing.
 */
#include "sim/spells/dot_authority.h"

#include <algorithm>
#include <cmath>

#include "imports/spell_balance.h"
#include "sim/combat/auto_attack_procs.h"
#include "sim/combat/combat_math.h"
#include "sim/combat/spell_formulas.h"
#include "sim/core/numbers.h"
#include "sim/spells/ground_zones.h"
#include "sim/spells/projectile_geometry.h"
#include "sim/spells/spell_authority.h"
#include "sim/spells/spell_events.h"
#include "sim/spells/spell_math.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

constexpr double kMaxTimer = 9999;
// Five ticks two seconds apart: an ordinary bleed needs ten seconds to deliver its whole debt.
constexpr double kBleedInterval = 2.0;
constexpr std::int64_t kBleedTicks = 5;

// Takes the source by value and moves its elements out, so a returned temporary costs no copies of
// events.
void append(std::vector<SimEvent>& into, std::vector<SimEvent> from) {
  into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// A running timer lands on exactly 0 and never below it: 0.03 left with a step of 0.05 gives 0.
// That is why callers may compare with == 0 to catch the moment an effect ends. A timer that is
// not running is left as it is.
void countDown(double& t, double dt) {
  if (t > 0) t = std::clamp(t - dt, 0.0, kMaxTimer);
}

void clearBurning(HeadlessActor& a) {
  // The interval goes back to 1.0 and not to 0, because tickBurning delivers nothing while the
  // interval is not positive.
  a.burningSeconds = 0, a.burningTickSeconds = 0, a.burningTicksDelivered = 0, a.burningTickIntervalSeconds = 1.0;
  a.burningTickCount = 0, a.burningDamagePerTick = 0, a.burningSourceActorId.reset();
}
void clearBurning(HeadlessMonsterSnapshot& m) {
  m.burningRemainingSeconds = 0, m.burningTickAccum = 0, m.burningTicksDelivered = 0,
  m.burningTickIntervalSeconds = 1.0;
  m.burningTickCount = 0, m.burningDamagePerTick = 0, m.burningSourceActorId.reset();
}
void clearBleeding(HeadlessActor& a) {
  a.bleedingSeconds = 0, a.bleedingTickSeconds = 0, a.bleedingTicksDelivered = 0, a.bleedingRemainingDamage = 0;
  a.bleedingSourceActorId.reset();
}
void clearBleeding(HeadlessMonsterSnapshot& m) {
  m.bleedingRemainingSeconds = 0, m.bleedingTickAccum = 0, m.bleedingTicksDelivered = 0, m.bleedingRemainingDamage = 0;
  m.bleedingSourceActorId.reset();
}

// One tick on an actor; false when it was refused or absorbed into nothing.
void deliverActorTick(SpellContext ctx, HeadlessActor& a, std::int64_t damage, const std::optional<std::string>& source,
                      const char* element, const char* status, std::optional<std::int64_t> spellId, double remaining,
                      std::vector<SimEvent>& out) {
  // Permission is asked again on every tick, not only when the effect was laid. A refused tick is
  // still spent: the calling loop has already counted it as delivered.
  if (!DotAuthority::_hostileActorTickAllowed(ctx, source, a.id)) return;
  // The reduction between players comes before the hit, so whatever the hit itself takes off works
  // on the reduced figure.
  damage = DotAuthority::_pvpDamageForActorSource(damage, source, a.id, ctx.world);
  const auto hit = ctx.ports.applyActorHit(ctx.world, a.id, damage, source);
  if (!hit) return;
  // The restore is measured by what the hit really took, not by the tick's nominal damage. A
  // missing source goes in as an empty id and a missing spell as 0.
  append(out, ctx.ports.onHitResourceRestore(ctx.world, source.value_or(""), hit->damageTaken, spellId.value_or(0)));
  out.emplace_back(ActorDamagedEvent{.actorId = a.id,
                                     .damageDealt = hit->damageTaken,
                                     .hp = hit->hp,
                                     .maxHp = hit->maxHp,
                                     .sourceActorId = source,
                                     .element = element,
                                     .mana = hit->mana,
                                     .maxMana = hit->maxMana,
                                     .manaPaid = hit->manaPaid,
                                     .magicShieldActive = hit->magicShieldActive,
                                     .statusKind = status,
                                     .statusSeconds = std::clamp(remaining, 0.0, kMaxTimer),
                                     .spellId = spellId});
}

// One tick on a monster; true when it died of it.
bool deliverMonsterTick(SpellContext ctx, HeadlessMonsterSnapshot& m, std::int64_t damage,
                        const std::optional<std::string>& source, const char* element,
                        std::optional<std::int64_t> spellId, std::vector<SimEvent>& out) {
  // What was really removed may be less than asked. Only that amount is credited to the source and
  // reported, and a tick that removed nothing leaves no trace in the events.
  const std::int64_t removed = ctx.ports.applyMonsterDamage(ctx.world, m.entityId, damage);
  if (removed <= 0) return false;
  const std::string sourceId = source.value_or("");
  ctx.ports.recordMonsterHit(ctx.world, m.entityId, sourceId, removed);
  append(out, ctx.ports.onHitResourceRestore(ctx.world, sourceId, removed, spellId.value_or(0)));
  out.emplace_back(
      EntityDamagedEvent{.entityId = m.entityId, .damageDealt = removed, .element = element, .spellId = spellId});
  // Taken after the damage, so the snapshot shows the monster's new state. The order is damage,
  // snapshot, then the kill if there was one.
  out.emplace_back(spellEntitySnapshot(m));
  // The true result tells the bleeding and burning loops to clear the effect and stop, so a dead
  // monster gets no further tick in the same step.
  if (!m.alive) {
    out.emplace_back(EntityKilledEvent{m.entityId, sourceId, m.experienceReward, m.spriteId});
    return true;
  }
  return false;
}

// Slow, snare, stun immunity, ice slow, freeze and stun of actors are
// counted down by the combat step; only the weakening is left here.
void tickActorTimers(HeadlessActor& a, double dt) {
  if (a.weakenRemainingSeconds > 0) {
    a.weakenRemainingSeconds -= dt;
    // The percentage has to go together with the timer; left behind, it would be a weakening with
    // no time to end it.
    if (a.weakenRemainingSeconds <= 0) a.weakenRemainingSeconds = 0, a.weakenPercent = 0;
  }
}

// Whether the step has more to do for the actor than its own timers: each
// tick below returns at once without these.
bool hasActorTicks(const HeadlessActor& a) {
  // This must cover each condition under which a tick below does work. A new kind of tick missing
  // here would be skipped for actors that tickAll handles by their timers alone. Unique bleeding
  // is tested by the caller, since it is kept in a table of the world and not on the actor.
  return a.bleedingSeconds > 0 || a.burningSeconds > 0 || a.bloodAuraSeconds > 0 || a.lifeDrainTargetActorId ||
         a.lifeDrainTargetEntityId || a.consumeSoulTargetEntityId;
}

void tickMonsterTimers(HeadlessMonsterSnapshot& m, double dt) {
  countDown(m.rootRemainingSeconds, dt);
  if (m.slowRemainingSeconds > 0) {
    countDown(m.slowRemainingSeconds, dt);
    // A factor of 1.0 means full speed. It is restored in the very step the slow runs out, and
    // only then, so a monster that was not slowed is not touched.
    if (m.slowRemainingSeconds == 0) m.slowFactor = 1.0;
  }
  if (m.weakenRemainingSeconds > 0) {
    m.weakenRemainingSeconds -= dt;
    if (m.weakenRemainingSeconds <= 0) m.weakenRemainingSeconds = 0, m.weakenPercent = 0;
  }
  if (m.shardIceSlowRemainingSeconds > 0) {
    countDown(m.shardIceSlowRemainingSeconds, dt);
    if (m.shardIceSlowRemainingSeconds == 0) m.shardIceSlowFactor = 1.0;
  }
  countDown(m.freezeRemainingSeconds, dt);
  if (m.stunRemainingSeconds > 0) {
    countDown(m.stunRemainingSeconds, dt);
    // The lock lasts as long as the stun and is released in the step that ends it.
    if (m.stunRemainingSeconds == 0) m.confusionLocked = false;
  }
}

template <class Victim, class Deliver, class Alive, class Hp>
void tickBleeding(Victim& v, double& remaining, double& accum, std::int64_t& delivered, std::int64_t& owed, double dt,
                  Alive alive, Hp hp, Deliver deliver, void (*clear)(Victim&)) {
  // The references point into v itself, so clear(v) also resets remaining, accum, delivered and
  // owed. That is why each clear is followed by a return or is the last thing done.
  if (!(remaining > 0)) return;
  if (!alive()) {
    clear(v);
    return;
  }
  // This may go below zero, yet ticks already due are still delivered before the check at the end.
  // The fifth tick falls just as the ten seconds run out and would be lost if the expiry were
  // tested first.
  remaining -= dt;
  accum += dt;
  // The small slack absorbs rounding: many short steps may add up to a hair under 2.0, and the
  // tick would otherwise slip to the next step.
  while (accum >= kBleedInterval - 1e-9) {
    if (delivered >= kBleedTicks || hp() < 1) break;
    accum -= kBleedInterval;
    const std::int64_t left = kBleedTicks - delivered;
    // The debt is spread over the ticks left, rounded up, so nothing remains after the last one. A
    // debt of 12 goes out as 3, 3, 2, 2, 2: first (12 + 4) / 5 = 3, then (9 + 3) / 4 = 3, then (6
    // + 2) / 3 = 2.
    const std::int64_t damage = owed > 0 ? (owed + left - 1) / left : 0;
    owed = std::max<std::int64_t>(0, owed - damage);
    ++delivered;
    // The hit is capped at the victim's health, but the full share has already left the debt: what
    // the cap cuts off is not carried to a later tick.
    const std::int64_t capped = std::min(damage, hp());
    if (capped < 1) continue;
    if (deliver(capped)) {
      clear(v);
      return;
    }
  }
  // Time and tick count each end the bleed by themselves, whichever runs out first.
  if (remaining <= 1e-9 || delivered >= kBleedTicks) clear(v);
}

// Unlike bleeding, each burning tick deals the same fixed damage, with the count and interval
// taken from the burn and no cap at the victim's health. As there, the references are fields of v
// and are reset by clear.
template <class Victim, class Deliver, class Alive, class Hp>
void tickBurning(Victim& v, double& remaining, double& accum, std::int64_t& delivered, std::int64_t count,
                 double interval, std::int64_t perTick, double dt, Alive alive, Hp hp, Deliver deliver,
                 void (*clear)(Victim&)) {
  if (!(remaining > 0)) return;
  if (!alive()) {
    clear(v);
    return;
  }
  remaining -= dt;
  accum += dt;
  // With an interval of 0 the subtraction would not shrink the accumulator, and all remaining
  // ticks would go out in one step.
  while (interval > 0 && accum >= interval - 1e-9) {
    if (delivered >= count || hp() < 1) break;
    accum -= interval;
    ++delivered;
    // A burn without damage still uses up its ticks, so it ends by count as any other.
    if (perTick < 1) continue;
    if (deliver(perTick)) {
      clear(v);
      return;
    }
  }
  if (remaining <= 1e-9 || delivered >= count) clear(v);
}

// A unique weapon's bleeding on one victim: one tick a second, each the
// damage still owed over the ticks left, never capped at the victim's health.
// False when the entry has nothing left to do.
template <class Alive, class Hp, class Deliver>
bool tickUniqueBleeding(UniqueBleedingState& b, double dt, Alive alive, Hp hp, Deliver deliver) {
  constexpr std::int64_t kTicks = UniqueBleedingState::kTicks;
  // A false result makes the caller erase the entry, so a finished bleed or a dead victim is
  // dropped from the table here.
  if (b.remainingDamage <= 0 || b.remainingSeconds <= 0 || b.ticksDelivered >= kTicks || !alive()) return false;
  b.remainingSeconds -= dt;
  b.tickAccum += dt;
  while (b.tickAccum >= 1.0 - 1e-9) {
    if (b.ticksDelivered >= kTicks || hp() < 1 || !alive()) break;
    b.tickAccum -= 1.0;
    const std::int64_t left = kTicks - b.ticksDelivered;
    // Rounds up by the remainder instead of adding to the debt first, so a very large debt cannot
    // overflow: 10 over 4 ticks gives 10 / 4 = 2, plus 1 for the remainder, so 3.
    const std::int64_t damage =
        b.remainingDamage > 0 ? b.remainingDamage / left + (b.remainingDamage % left != 0 ? 1 : 0) : 0;
    if (damage < 1) continue;
    // The debt and count are settled before the hit, so they are right whatever the hit sets off.
    b.remainingDamage -= damage;
    ++b.ticksDelivered;
    deliver(damage);
    if (hp() < 1) break;
  }
  // Asked again after the ticks, since the last hit may have killed the victim or paid off the
  // debt.
  return b.remainingDamage > 0 && b.remainingSeconds > 1e-9 && b.ticksDelivered < kTicks && alive() && hp() > 0;
}

}  // namespace

void DotAuthority::clearActorCorpseStatus(HeadlessActor& a, HeadlessDungeonState& world) {
  a.freezeSeconds = 0, a.snareSeconds = 0, a.monsterStunImmunitySeconds = 0;
  // These two are keyed by the actor's id outside the actor, so resetting its fields would not
  // reach them.
  world.monsterDotBook.forget(a.id);
  world.uniqueBleedingByActor.erase(a.id);
  clearBleeding(a);
  clearBurning(a);
  a.breathOfForestSeconds = 0, a.breathOfForestTickSeconds = 0, a.breathOfForestCasterId.reset();
  a.eotSpellId.reset(), a.eotManaPerTick = 0, a.eotMaxManaPercent = 0, a.eotBillingCarry = 0;
  a.stopLifeDrain();
  a.bloodAuraSeconds = 0, a.bloodAuraTickSeconds = 0;
  a.denyDeathActive = false, a.denyDeathGraceSeconds = 0, a.denyDeathBillingCarry = 0;
  a.stalk = false, a.stalkFocusBonus = 0, a.stalkFocusLingerSeconds = 0;
  a.stalkFocusMarkEntityId.reset(), a.stalkFocusMarkActorId.reset();
  a.nightDashSeconds = 0, a.shadowStepSeconds = 0;
  a.perseveranceEnabled = false, a.perseveranceBillingCarry = 0, a.perseveranceHealSeconds = 0;
  a.stoneSkinActive = false, a.lifeStealBuffActive = false, a.doubleHitArmed = false;
  DoubleHitProc::clearDoubleHitProcGrace(a);
  a.challengeActive = false;
}

// The result is positive whatever the balance data holds. The aura and channel loops subtract it
// until their accumulator falls below it, which an interval of 0 would never bring about.
double DotAuthority::_tickIntervalSeconds(std::int64_t spellId) {
  const SpellBalanceEntry* e = SpellBalanceData::entryFor(spellId);
  return e != nullptr && e->tickIntervalSeconds > 0 ? e->tickIntervalSeconds : 1.0;
}

std::int64_t DotAuthority::_pvpDamageForActorSource(std::int64_t damage, const std::optional<std::string>& source,
                                                    const std::string& victim, const HeadlessDungeonState& world) {
  // Damage without a source, or done by the victim to itself, is not a fight between players and
  // keeps its full amount.
  if (!source || source->empty() || *source == victim) return damage;
  const HeadlessActor* s = world.actorState(*source);
  if (s == nullptr) return damage;
  // The reduction follows the level of the attacker, not of the victim.
  return CombatMath::applyPvpDamageReduction(damage, s->level());
}

bool DotAuthority::_hostileActorTickAllowed(SpellContext ctx, const std::optional<std::string>& source,
                                            const std::string& victim) {
  // With no source to judge, the victim's own right to begin hostile acts decides.
  if (!source || source->empty()) return ctx.ports.actorCanInitiateHostileAction(ctx.world, victim);
  const HeadlessActor* s = ctx.world.actorState(*source);
  // Once the source has left the world, its effects on actors hurt no more, though their timers
  // run on.
  if (s == nullptr || ctx.world.actorState(victim) == nullptr) return false;
  // The source's present PvP setting counts, so a change of it while the effect runs takes hold
  // with the next tick.
  return spellEffectMayHurtActor(ctx, *source, s->pvpEnabled, victim);
}

std::vector<SimEvent> DotAuthority::_tickBloodAura(SpellContext ctx, HeadlessActor& a, double dt) {
  if (!(a.bloodAuraSeconds > 0)) return {};
  // A dead caster loses the aura at once, before any pulse due in this step.
  if (a.hp <= 0) {
    a.bloodAuraSeconds = 0, a.bloodAuraTickSeconds = 0;
    return {};
  }
  a.bloodAuraSeconds -= dt;
  a.bloodAuraTickSeconds += dt;
  const SpellBalanceEntry* e = SpellBalanceData::entryFor(9045);
  const std::int64_t radius = e != nullptr ? e->areaRadius : 5;
  const double interval = _tickIntervalSeconds(9045);
  // The pulse grows with the caster's weapon damage, blood proficiency and
  // physical rating, all from its combat sheet, once per step.
  const CombatSheetSnapshot sheet = ctx.ports.combatSheet(ctx.world, a);
  const auto power = SpellBalanceData::resolvedPowerFor(9045);
  // Worked out once per step and shared by all its pulses: the base from level and weapon damage,
  // then blood proficiency and physical rating, then the spell's tuning. The reduction between
  // players is applied later, for each victim.
  const std::int64_t damage = SpellDamageTuning::apply(
      CombatMath::applyVampireBloodDamage(
          BloodAura::baseAmount(a.level(), sheet.totalDamage), sheet.proficiencyFor("blood"),
          sheet.physicalDamageRating,
          power && power->bloodProficiencyMultiplier ? *power->bloodProficiencyMultiplier : 1.0,
          power && power->physicalProficiencyMultiplier ? *power->physicalProficiencyMultiplier : 1.0),
      9045);
  std::vector<SimEvent> events;
  while (a.bloodAuraTickSeconds >= interval - 1e-9 && a.hp > 0) {
    a.bloodAuraTickSeconds -= interval;
    // After the subtraction, the tick time is how long ago this pulse was due, and a negative aura
    // time is how long ago the aura ended. A pulse due after the end is dropped: 0.1 and -0.4 give
    // -0.3, so the aura ended 0.4 seconds ago and the pulse fell 0.3 seconds too late.
    if (a.bloodAuraTickSeconds + a.bloodAuraSeconds < -0.000001) {
      a.bloodAuraTickSeconds = 0;
      break;
    }
    std::int64_t total = 0;
    const std::int64_t ax = a.tileX(), ay = a.tileY();
    for (const std::string& id : ctx.world.actors.keys()) {
      HeadlessActor* v = ctx.world.actorState(id);
      // The id is looked up afresh, and one that no longer leads to an actor is passed over.
      if (v == nullptr || v == &a || v->floorId != a.floorId || v->hp <= 0) continue;
      // The distance is taken on each axis, so the area is a square: a radius of 5 covers 11 by 11
      // tiles around the caster.
      if (std::llabs(v->tileX() - ax) > radius || std::llabs(v->tileY() - ay) > radius) continue;
      if (!hostileSpellLineClear(ctx.world, a.floorId, ax, ay, v->tileX(), v->tileY())) continue;
      if (!spellEffectMayHurtActor(ctx, a.id, a.pvpEnabled, id)) continue;
      const auto hit =
          ctx.ports.applyActorHit(ctx.world, id, _pvpDamageForActorSource(damage, a.id, id, ctx.world), a.id);
      // A hit that took no health gives neither event nor healing. The event reports damageTaken,
      // while the healing counts hpDamage alone.
      if (!hit || hit->hpDamage <= 0) continue;
      events.emplace_back(ActorDamagedEvent{.actorId = id,
                                            .damageDealt = hit->damageTaken,
                                            .hp = hit->hp,
                                            .maxHp = hit->maxHp,
                                            .sourceActorId = a.id,
                                            .element = "blood",
                                            .mana = hit->mana,
                                            .maxMana = hit->maxMana,
                                            .manaPaid = hit->manaPaid,
                                            .magicShieldActive = hit->magicShieldActive});
      total = saturatingAdd(total, hit->hpDamage);
    }
    // Asked once for the whole pulse, and only for monsters; actors were judged one by one above.
    if (ctx.ports.actorCanInitiateHostileAction(ctx.world, a.id)) {
      for (std::int64_t id : ctx.world.monsters.keys()) {
        HeadlessMonsterSnapshot* m = ctx.world.monster(id);
        if (m == nullptr || !m->alive || m->floorId != a.floorId) continue;
        const std::int64_t mx = creatureTile(m->x), my = creatureTile(m->y);
        if (std::llabs(mx - ax) > radius || std::llabs(my - ay) > radius) continue;
        if (!hostileSpellLineClear(ctx.world, a.floorId, ax, ay, mx, my)) continue;
        // The caster's own summon and summons of players it may not attack
        // stand in the aura unharmed.
        if (!spellEffectMayHurtMonster(ctx, a.id, a.pvpEnabled, *m)) continue;
        // The call adds its own events to the list and returns the damage, which feeds the
        // caster's healing.
        total = saturatingAdd(total,
                              dealSpellDamageToMonster(ctx, *m, damage, a.id,
                                                       MonsterHitReport{.element = "blood", .spellId = 9045}, events));
      }
    }
    // The healing is drawn from the sum over all victims of the pulse, so the caster gets one heal
    // and one event however many were hit.
    const std::int64_t heal = BloodAura::healForDamage(total);
    if (heal > 0 && a.hp < a.maxHp) {
      ctx.ports.healActor(ctx.world, a.id, heal, false, 0, a.id);
      events.emplace_back(
          ActorHealedEvent{.actorId = a.id, .hp = a.hp, .maxHp = a.maxHp, .sourceActorId = a.id, .spellId = 9045});
    }
  }
  // The leftover part of an interval is thrown away, so that a later aura does not begin with a
  // pulse half earned.
  if (a.bloodAuraSeconds <= 0) a.bloodAuraTickSeconds = 0;
  return events;
}

std::vector<SimEvent> DotAuthority::_tickLifeDrain(SpellContext ctx, HeadlessActor& a, double dt) {
  if (!a.lifeDrainTargetActorId && !a.lifeDrainTargetEntityId) return {};
  const SpellBalanceEntry* e = SpellBalanceData::entryFor(9010);
  if (e == nullptr) return {};
  a.lifeDrainChannelSeconds += dt;
  // The limit is tested before the ticks, so a tick due in the step that reaches it is not
  // delivered.
  if (a.lifeDrainChannelSeconds >= (e->channelMaxSeconds > 0 ? e->channelMaxSeconds : 10.0)) {
    a.stopLifeDrain();
    return {};
  }
  a.lifeDrainTickSeconds += dt;
  // This is charged once per tick; a value below 1 in the balance data falls back to 5.
  const std::int64_t cost = e->manaPerSecond >= 1 ? e->manaPerSecond : 5;
  const double interval = _tickIntervalSeconds(9010);
  const auto power = SpellBalanceData::resolvedPowerFor(9010);
  const std::int64_t base = power && power->baseAmount ? *power->baseAmount : 10;
  const double levelMul = power && power->levelAmountMultiplier ? *power->levelAmountMultiplier : 1.0;
  const double bloodMul = power && power->bloodProficiencyMultiplier ? *power->bloodProficiencyMultiplier : 1.0;
  // The drain grows with the caster's blood proficiency as well as its level.
  const std::int64_t perTick = SpellFormulas::lifeDrainHpPerTickFor(
      base, ctx.ports.combatSheet(ctx.world, a).proficiencyFor("blood"), a.level(), bloodMul, levelMul);
  const std::int64_t range = e->range;
  std::vector<SimEvent> events;
  while (a.lifeDrainTickSeconds >= interval - 1e-9) {
    a.lifeDrainTickSeconds -= interval;
    if (a.hp < 1 || a.mana < cost) {
      a.stopLifeDrain();
      return events;
    }
    // Paid before the target is looked at, so the tick that finds it gone and ends the channel
    // still costs mana.
    a.mana -= cost;
    // The target is measured against the spell's range on every tick: a
    // target that walked away or changed floor ends the channel.
    const auto reaches = [&](std::int64_t floorId, double x, double y) {
      return floorId == a.floorId &&
             chebyshevTileDistance(a.tileX(), a.tileY(), creatureTile(x), creatureTile(y)) <= range &&
             hostileSpellLineClear(ctx.world, a.floorId, a.tileX(), a.tileY(), creatureTile(x), creatureTile(y));
    };
    bool ok = false;
    bool killed = false;
    // An actor target takes precedence; the monster target is read only when there is none.
    if (a.lifeDrainTargetActorId) {
      HeadlessActor* t = ctx.world.actorState(*a.lifeDrainTargetActorId);
      if (t != nullptr && t->hp >= 1 && reaches(t->floorId, t->x, t->y) &&
          spellEffectMayHurtActor(ctx, a.id, a.pvpEnabled, t->id)) {
        const auto hit =
            ctx.ports.applyActorHit(ctx.world, t->id, _pvpDamageForActorSource(perTick, a.id, t->id, ctx.world), a.id);
        // killed is not set for an actor. Should the target have no health left, the check for hp
        // on the next tick ends the channel.
        if (hit && hit->hpDamage > 0) {
          ok = true;
          events.emplace_back(ActorDamagedEvent{.actorId = t->id,
                                                .damageDealt = hit->damageTaken,
                                                .hp = hit->hp,
                                                .maxHp = hit->maxHp,
                                                .sourceActorId = a.id,
                                                .element = "blood",
                                                .mana = hit->mana,
                                                .maxMana = hit->maxMana,
                                                .manaPaid = hit->manaPaid,
                                                .magicShieldActive = hit->magicShieldActive});
        }
      }
    } else if (a.lifeDrainTargetEntityId) {
      HeadlessMonsterSnapshot* m = ctx.world.monster(*a.lifeDrainTargetEntityId);
      if (m != nullptr && m->alive && reaches(m->floorId, m->x, m->y)) {
        ok = dealSpellDamageToMonster(ctx, *m, perTick, a.id, MonsterHitReport{.element = "blood"}, events) > 0;
        killed = ok && !m->alive;
      }
    }
    // A tick that did no damage, or that killed the monster, ends the channel before the healing
    // below, so the caster gets nothing from it.
    if (!ok || killed) {
      a.stopLifeDrain();
      return events;
    }
    // The healing is the full perTick, whatever the target's defences left of the damage.
    if (a.hp < a.maxHp) {
      ctx.ports.healActor(ctx.world, a.id, perTick, false, 0, a.id);
      events.emplace_back(
          ActorHealedEvent{.actorId = a.id, .hp = a.hp, .maxHp = a.maxHp, .sourceActorId = a.id, .spellId = 9010});
    }
  }
  return events;
}

std::vector<SimEvent> DotAuthority::_tickConsumeSoul(SpellContext ctx, HeadlessActor& a, double dt) {
  if (!a.consumeSoulTargetEntityId) return {};
  HeadlessMonsterSnapshot* m = ctx.world.monster(*a.consumeSoulTargetEntityId);
  const SpellBalanceEntry* e = SpellBalanceData::entryFor(9060);
  const std::int64_t range = e != nullptr ? e->range : 4;
  // The bond also needs the monster to keep the caster as its target: once it turns to someone
  // else, the channel breaks. All this is tested once per step, before time is added or mana paid.
  if (a.hp <= 0 || m == nullptr || !m->alive || m->targetActorId != a.id || m->floorId != a.floorId ||
      chebyshevTileDistance(a.tileX(), a.tileY(), creatureTile(m->x), creatureTile(m->y)) > range ||
      !ctx.world.projectileLineClear(a.floorId, a.tileX(), a.tileY(), creatureTile(m->x), creatureTile(m->y))) {
    a.stopConsumeSoul();
    return {};
  }
  // How long the channel has held: the client's engaged slot and the bond
  // it draws read it.
  a.consumeSoulChannelSeconds += dt;
  a.consumeSoulTickSeconds += dt;
  // The balance value is only the starting point; the port may change the interval for this
  // caster.
  const double interval = ctx.ports.consumeSoulTickSeconds(a, _tickIntervalSeconds(9060));
  const std::int64_t cost = e != nullptr ? e->manaPerSecond : 5;
  std::vector<SimEvent> events;
  // The loop is left through a return when no tick is due or the mana is short. Falling out of it
  // therefore means that the monster is dead, and what follows handles only that.
  while (m->alive && m->hp > 0) {
    if (a.consumeSoulTickSeconds < interval - 1e-9) return events;
    a.consumeSoulTickSeconds -= interval;
    if (a.mana < cost) {
      a.stopConsumeSoul();
      return events;
    }
    // The damage worked out next is held between 1 and 999999, so resistance and armour cannot
    // bring a paid tick down to nothing.
    a.mana -= cost;
    // The victim's death resistance and armour take their share, as of any hit.
    const std::int64_t damage = std::clamp<std::int64_t>(
        CombatMath::applyIncomingDamage(
            std::max<std::int64_t>(1, ctx.ports.outgoingSpellDamage(ctx.world, a, 9060, "death")), DamageElement::death,
            resistanceLookup(m->resistances), {.armor = m->armor}),
        1, 999999);
    const std::int64_t removed = ctx.ports.applyMonsterDamage(ctx.world, m->entityId, damage);
    if (removed > 0) {
      ctx.ports.recordMonsterHit(ctx.world, m->entityId, a.id, removed);
      events.emplace_back(
          EntityDamagedEvent{
              .entityId = m->entityId, .damageDealt = removed, .element = "death", .spellId = 9060, .sourceActorId = a.id});
      EntitySnapshotEvent snap = spellEntitySnapshot(*m);
      snap.disposition = m->disposition;
      events.emplace_back(std::move(snap));
    }
  }
  // The capture is tried first, and the plain kill is reported only when it yields no events.
  std::vector<SimEvent> captured = ctx.ports.captureMonster(ctx.world, a, *m);
  if (!captured.empty()) {
    append(events, std::move(captured));
  } else {
    events.emplace_back(EntityKilledEvent{m->entityId, a.id, m->experienceReward, m->spriteId});
  }
  // Stopped last, so the capture still sees the caster with its channel in place.
  a.stopConsumeSoul();
  return events;
}

std::vector<SimEvent> DotAuthority::tickAll(SpellContext ctx, double dt) {
  std::vector<SimEvent> events;
  // A tick may change the actor table (a death, a despawn), so the actors
  // are walked by a copy of their ids from the first one with a tick to
  // deliver. The ones before it only count their own timers down, which
  // touches nothing else: a city of players with none bleeding, burning or
  // channelling costs one walk of the table instead of an id copied and
  // looked up for each.
  std::vector<std::string> ids;
  // Once set, this stays set: with A, B and C in the table and only B burning, A's timers are
  // counted down here, while B and C both go into ids. No damage is dealt during this walk, so the
  // table holds still under it.
  bool copying = false;
  ctx.world.actors.forEach([&](const std::string& id, std::unique_ptr<HeadlessActor>& slot) {
    if (!copying && !hasActorTicks(*slot) && !ctx.world.uniqueBleedingByActor.contains(id)) {
      tickActorTimers(*slot, dt);
      return;
    }
    copying = true;
    ids.push_back(id);
  });
  for (const std::string& id : ids) {
    HeadlessActor* a = ctx.world.actorState(id);
    // An actor removed by the ticks of an earlier one is skipped.
    if (a == nullptr) continue;
    tickActorTimers(*a, dt);
    tickBleeding(
        *a, a->bleedingSeconds, a->bleedingTickSeconds, a->bleedingTicksDelivered, a->bleedingRemainingDamage, dt,
        [a] { return a->hp > 0; }, [a] { return a->hp; },
        [&](std::int64_t d) {
          deliverActorTick(ctx, *a, d, a->bleedingSourceActorId, "blood", "bleeding", std::nullopt, a->bleedingSeconds,
                           events);
          // True once the actor has no health left, which makes the loop clear the bleed. The
          // later ticks see the same health and end by themselves.
          return a->hp <= 0;
        },
        &clearBleeding);
    if (const auto found = ctx.world.uniqueBleedingByActor.find(id); found != ctx.world.uniqueBleedingByActor.end()) {
      // Ticked on a copy: a hit may change the table under it.
      UniqueBleedingState b = found->second;
      const std::optional<std::string> source =
          b.sourceActorId.empty() ? std::nullopt : std::optional<std::string>(b.sourceActorId);
      const bool keep = tickUniqueBleeding(
          b, dt, [a] { return a->hp > 0; }, [a] { return a->hp; },
          [&](std::int64_t d) {
            deliverActorTick(ctx, *a, d, source, "blood", "bleeding", std::nullopt, b.remainingSeconds, events);
          });
      if (keep) {
        // Written back by id and not through found, which the hit may have left pointing nowhere.
        ctx.world.uniqueBleedingByActor.insert_or_assign(id, b);
      } else {
        ctx.world.uniqueBleedingByActor.erase(id);
      }
    }
    tickBurning(
        *a, a->burningSeconds, a->burningTickSeconds, a->burningTicksDelivered, a->burningTickCount,
        a->burningTickIntervalSeconds, a->burningDamagePerTick, dt, [a] { return a->hp > 0; }, [a] { return a->hp; },
        [&](std::int64_t d) {
          deliverActorTick(ctx, *a, d, a->burningSourceActorId, "fire", "burning", 9014, a->burningSeconds, events);
          return a->hp <= 0;
        },
        &clearBurning);
    append(events, _tickBloodAura(ctx, *a, dt));
    append(events, _tickLifeDrain(ctx, *a, dt));
    append(events, _tickConsumeSoul(ctx, *a, dt));
  }
  // Monsters are walked in place, without a copy of ids. m is used to the end of the callback, so
  // nothing called from it may destroy that monster.
  ctx.world.monsters.forEach([&](std::int64_t, std::unique_ptr<HeadlessMonsterSnapshot>& slot) {
    HeadlessMonsterSnapshot* m = slot.get();
    tickMonsterTimers(*m, dt);
    // Both the flag and the health must agree, so a monster at 0 health gets no more ticks even
    // while its flag still says alive.
    const auto alive = [m] { return m->alive && m->hp > 0; };
    const auto hp = [m] { return m->hp; };
    tickBleeding(
        *m, m->bleedingRemainingSeconds, m->bleedingTickAccum, m->bleedingTicksDelivered, m->bleedingRemainingDamage,
        dt, alive, hp,
        [&](std::int64_t d) {
          return deliverMonsterTick(ctx, *m, d, m->bleedingSourceActorId, "blood", std::nullopt, events);
        },
        &clearBleeding);
    if (const auto found = ctx.world.uniqueBleedingByEntity.find(m->entityId);
        found != ctx.world.uniqueBleedingByEntity.end()) {
      UniqueBleedingState b = found->second;
      const std::optional<std::string> source = b.sourceActorId;
      // The death result is not needed here: tickUniqueBleeding asks alive and hp again after each
      // hit.
      const bool keep = tickUniqueBleeding(b, dt, alive, hp, [&](std::int64_t d) {
        (void)deliverMonsterTick(ctx, *m, d, source, "blood", std::nullopt, events);
      });
      if (keep) {
        ctx.world.uniqueBleedingByEntity.insert_or_assign(m->entityId, b);
      } else {
        ctx.world.uniqueBleedingByEntity.erase(m->entityId);
      }
    }
    tickBurning(
        *m, m->burningRemainingSeconds, m->burningTickAccum, m->burningTicksDelivered, m->burningTickCount,
        m->burningTickIntervalSeconds, m->burningDamagePerTick, dt, alive, hp,
        [&](std::int64_t d) { return deliverMonsterTick(ctx, *m, d, m->burningSourceActorId, "fire", 9014, events); },
        &clearBurning);
  });
  // These run after the ticks above, so they meet monsters and actors already hurt or killed in
  // this step, and their events follow in the same order.
  append(events, ctx.ports.tickMonsterDots(ctx.world, dt));
  append(events, tickThornsOverlays(ctx, dt));
  append(events, tickScorchingEarthZones(ctx, dt));
  append(events, ctx.ports.tickFinalTraps(ctx.world, dt));
  return events;
}

}  // namespace quill::sim
