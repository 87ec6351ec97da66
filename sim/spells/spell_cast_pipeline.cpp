// The authoritative cast: lookup, gate, target records, pre-validation,
// toggles, payment, the effect of the spell id and the answer.
#include <algorithm>

#include "imports/spell_balance.h"
#include "sim/combat/auto_attack_procs.h"
#include "sim/spells/projectile_geometry.h"
#include "sim/spells/spell_authority.h"
#include "sim/spells/spell_cast_gate.h"
#include "sim/spells/spell_crowd_control.h"
#include "sim/spells/spell_events.h"
#include "sim/spells/stalk_focus.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// An id without a balance entry gives 0 seconds.
double buffDuration(std::int64_t id) {
  const SpellBalanceEntry* e = SpellBalanceData::entryFor(id);
  return e != nullptr ? e->buffDurationSeconds : 0.0;
}

// Takes the second list by value and moves its events out, so callers hand it over with std::move
// or as a temporary.
void spellCastAppend(std::vector<SimEvent>& into, std::vector<SimEvent> from) {
  into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// Keeps the caster's current target for 5 seconds. Actor and monster exclude each other, since
// setting one resets the other; if an intent names both and both are valid, the monster wins
// because it is handled last.
void rememberTargets(SpellContext ctx, const CastSpellIntent& intent, HeadlessActor& caster) {
  // An empty id and the caster's own id do not replace the target already held, so a spell aimed
  // at oneself keeps it.
  if (intent.targetActorId && !intent.targetActorId->empty() && *intent.targetActorId != caster.id) {
    const HeadlessActor* t = ctx.world.actorState(*intent.targetActorId);
    if (t != nullptr && t->floorId == caster.floorId && t->hp > 0) {
      caster.targetActorId = t->id;
      caster.targetEntityId.reset();
      caster.targetMemorySeconds = 5;
      // Called after the target fields are set, because the caster is all it gets to read the new
      // target from.
      adoptStalkFocusMark(caster);
    }
  }
  if (intent.entityId) {
    const HeadlessMonsterSnapshot* m = ctx.world.monster(*intent.entityId);
    // The caster's own summon is not taken as a target. The owner id is read without a test, which
    // relies on isFriendly being true only for monsters that have an owner.
    if (m != nullptr && m->alive && !(m->isFriendly() && *m->disposition.ownerActorId == caster.id)) {
      caster.targetEntityId = m->entityId;
      caster.targetActorId.reset();
      caster.targetMemorySeconds = 5;
      adoptStalkFocusMark(caster);
    }
  }
}

// How an accepted cast shows the buff it starts or ends: the buff's kind,
// the seconds shown (from the spell's duration or the caster's own timer)
// and whether the buff runs after the cast.
struct BuffRow {
  std::int64_t spellId;
  const char* kind;
  double (*seconds)(SpellContext ctx, const HeadlessActor& a, double duration);
  bool (*active)(const HeadlessActor& a);
};

// For buffs that are shown without a countdown.
double noSeconds(SpellContext, const HeadlessActor&, double) {
  return 0;
}
double spellDuration(SpellContext, const HeadlessActor&, double duration) {
  return duration;
}
// For spells whose answer gives seconds but does not mark a buff as running.
bool notShown(const HeadlessActor&) {
  return false;
}

// Each row is read after the effect or the switch-off has changed the caster, so the flags give
// the new state. 9072 can answer true outright: its cancelling returns before an accepted event is
// built, so the row serves only the laying of a trap.
constexpr BuffRow kBuffRows[] = {
    {9005, "haste", &spellDuration, [](const HeadlessActor& a) { return a.eotSpellId == 9005; }},
    {9006, "strong_haste", &spellDuration, [](const HeadlessActor& a) { return a.eotSpellId == 9006; }},
    {9007, "weak_light", &spellDuration, &notShown},
    {9031, "magic_shield", &noSeconds, [](const HeadlessActor& a) { return a.magicShieldActive; }},
    {9032, "night_dash",
     [](SpellContext ctx, const HeadlessActor& a, double duration) { return ctx.ports.nightDashSeconds(a, duration); },
     [](const HeadlessActor& a) { return a.nightDashSeconds > 0; }},
    {9033, "stalk", &noSeconds, [](const HeadlessActor& a) { return a.stalk; }},
    {9038, "deny_death", &noSeconds, [](const HeadlessActor& a) { return a.denyDeathActive; }},
    {9039, "challenge", &spellDuration, [](const HeadlessActor& a) { return a.challengeActive; }},
    {9040, "perseverance", &noSeconds, [](const HeadlessActor& a) { return a.perseveranceEnabled; }},
    {9041, "stone_skin", &noSeconds, [](const HeadlessActor& a) { return a.stoneSkinActive; }},
    {9042, "extraction", &noSeconds, [](const HeadlessActor& a) { return a.lifeStealBuffActive; }},
    {9045, "blood_aura", [](SpellContext, const HeadlessActor& a, double) { return a.bloodAuraSeconds; }, &notShown},
    {9047, "great_light", &spellDuration, &notShown},
    {9054, "double_hit", &noSeconds, [](const HeadlessActor& a) { return a.doubleHitArmed; }},
    {9072, "final_trap",
     [](SpellContext ctx, const HeadlessActor&, double) { return ctx.ports.finalTrapDurationSeconds(); },
     [](const HeadlessActor&) { return true; }},
};

// Null for a spell without a buff; _acceptedEvent then leaves the buff fields at their defaults.
const BuffRow* buffRowFor(std::int64_t spellId) {
  for (const BuffRow& row : kBuffRows) {
    if (row.spellId == spellId) return &row;
  }
  return nullptr;
}

}  // namespace

// Checks run first, then payment, then the effect, so no refusal costs mana. The accepted event is
// built after the effect, to show the mana, cooldown and buffs it left, yet it stands first in the
// list returned.
std::vector<SimEvent> SpellAuthority::applyCastSpell(SpellContext ctx, const CastSpellIntent& intent,
                                                     HeadlessActor* actor) {
  if (actor == nullptr) actor = ctx.world.actorState(intent.actorId);
  // An unknown actor gets the same reason as a dead one.
  if (actor == nullptr) return _rejected(ctx, intent, "dead");
  HeadlessActor& caster = *actor;
  const bool liveSummon = ctx.ports.hasLiveSummon(ctx.world, caster.id);
  const SpellCastGateResult gate = SpellCastGate::validate(ctx.ports, caster, liveSummon, intent.spellId,
                                                           ctx.ports.hasActiveFinalTrap(ctx.world, caster.id));
  if (!gate.allowed) return _rejected(ctx, intent, gate.reason, &caster);
  // Runs before the remaining checks, so a cast they refuse still leaves its target recorded.
  rememberTargets(ctx, intent, caster);
  if (intent.spellId == 9059 && !gate.toggleOff) {
    if (!caster.capturedSummonCreatureId || !caster.storyFlag("consume_soul_first_victim") ||
        !ctx.ports.creatureKnown(*caster.capturedSummonCreatureId)) {
      return _rejected(ctx, intent, "locked", &caster);
    }
    // Asked before payment, so a summon with no room beside the caster costs nothing. Switching
    // the summon off needs no room and skips the test.
    if (!ctx.ports.canSpawnSummonBeside(ctx.world, caster)) return _rejected(ctx, intent, "no_space", &caster);
  }
  if (intent.entityId) {
    // Another actor's summon may be targeted only where its owner could be fought: the owner is
    // present on the same floor, both may start hostilities, the owner is not protected, the
    // caster has pvp on and the pair is allowed. The caster's own summon is refused by the owner
    // comparison.
    if (const HeadlessMonsterSnapshot* m = ctx.world.monster(*intent.entityId); m != nullptr && m->isFriendly()) {
      const std::string& owner = *m->disposition.ownerActorId;
      const HeadlessActor* o = ctx.world.actorState(owner);
      const bool allowed = o != nullptr && owner != caster.id && o->floorId == caster.floorId &&
                           ctx.ports.actorCanInitiateHostileAction(ctx.world, caster.id) &&
                           ctx.ports.actorCanInitiateHostileAction(ctx.world, owner) &&
                           !ctx.ports.protectsFromOpenWorldPvp(ctx.world, owner) && caster.pvpEnabled &&
                           ctx.ports.pvpPairAllowed(ctx.world, caster.id, owner);
      if (!allowed) return _rejected(ctx, intent, "target", &caster);
    }
  }
  if (auto refusal = _preValidateEarly(ctx, intent, caster)) return std::move(*refusal);
  if (gate.toggleOff) {
    // The ports supply the whole answer here; no accepted event is added.
    if (intent.spellId == 9072) return ctx.ports.cancelFinalTrap(ctx.world, caster.id);
    if (intent.spellId == 9059) {
      // Built before the summon is revoked, so the acceptance comes ahead of the events of its
      // removal.
      std::vector<SimEvent> events{SimEvent(_acceptedEvent(ctx, intent, caster))};
      spellCastAppend(events, ctx.ports.revokeSummon(ctx.world, caster.id));
      return events;
    }
    return _applyToggleOff(ctx, intent, caster);
  }
  if (auto refusal = _preValidateLate(ctx, intent, caster)) return std::move(*refusal);
  std::optional<TileXY> landing;
  if (intent.spellId == 9049) {
    // Settled before payment and effects and then used twice: by the leap itself and as the
    // destination in the answer.
    if (const auto target = _leapTargetTile(ctx, intent)) landing = _resolveLeapLanding(ctx, intent, *target);
  }
  SpellCastGate::applyPayment(ctx.ports, caster, intent.spellId, gate.manaCost);
  // Renews the monster target and its 5 seconds after payment. The short intent leaves out the
  // target actor, so only the monster part of rememberTargets can act.
  if (intent.entityId) rememberTargets(ctx, CastSpellIntent{caster.id, intent.spellId, intent.entityId}, caster);
  std::vector<SimEvent> effects = _applyEffects(ctx, intent, caster, landing);
  // Worked out with the world as the effects left it.
  const auto destination = _castDestinationTile(ctx, intent, landing, _resolvedProjectileImpactCenterTile(ctx, intent));
  std::vector<SimEvent> events{SimEvent(_acceptedEvent(ctx, intent, caster, destination))};
  spellCastAppend(events, std::move(effects));
  return events;
}

// Spells with an effect of their own are handled by id; the rest fall through to their offensive
// kind. An empty list is a normal result, meaning that the effect is a flag on the caster or lands
// later.
std::vector<SimEvent> SpellAuthority::_applyEffects(SpellContext ctx, const CastSpellIntent& intent,
                                                    HeadlessActor& caster, std::optional<TileXY> landing) {
  switch (intent.spellId) {
    case 9001:
      return _healSelf(ctx, intent, caster);
    case 9004: {
      auto events = attackSingle(ctx, intent);
      _queuePortalCollapse(ctx, intent);
      return events;
    }
    case 9005:
    case 9006:
      _applyHasteEot(intent, caster);
      return {};
    case 9007:
    case 9047:
      // Nothing on the caster changes; these casts show only through the buff row in their
      // accepted event.
      return {};
    case 9010:
      // Sets up the channel from zero, so a new cast does not inherit time from an earlier one,
      // and then strikes once at once.
      caster.lifeDrainTargetActorId = intent.targetActorId;
      caster.lifeDrainTargetEntityId = intent.entityId;
      caster.lifeDrainChannelSeconds = 0;
      caster.lifeDrainTickSeconds = 0;
      return attackSingle(ctx, intent);
    case 9011: {
      auto events = attackArea(ctx, intent);
      _stampForceOfNatureThorns(ctx, intent, caster);
      return events;
    }
    case 9024: {
      auto events = attackArea(ctx, intent);
      _queuePortalCollapse(ctx, intent);
      return events;
    }
    case 9031:
      caster.magicShieldActive = true;
      return {};
    case 9032: {
      caster.shadowStepSeconds = 0;
      const SpellBalanceEntry* e = SpellBalanceData::entryFor(9032);
      // The gate refuses ids without a balance entry, so the fallback of 5 seconds, like the 15 of
      // 9045, applies only when this method is called directly.
      caster.nightDashSeconds = ctx.ports.nightDashSeconds(caster, e != nullptr ? e->buffDurationSeconds : 5.0);
      return _smokeBomb(ctx, intent, caster);
    }
    case 9033:
      // No cooldown starts here or at payment; _applyToggleOff starts it when the spell is
      // switched off.
      beginStalkFocus(caster);
      return {};
    case 9034:
      return _healTarget(ctx, intent, caster);
    case 9035:
      return _breathOfForest(ctx, intent, caster);
    case 9036:
      _wildGrowth(ctx, intent, caster);
      return {};
    case 9037:
      return _revive(ctx, intent);
    case 9038:
      _applyTimedBuff(intent, caster);
      return {};
    case 9039:
      _challenge(ctx, intent, caster);
      _applyTimedBuff(intent, caster);
      return {};
    case 9040:
      return setPerseverance(ctx, caster, true);
    case 9041:
      caster.stoneSkinActive = true;
      return {};
    case 9042:
      caster.lifeStealBuffActive = true;
      return {};
    case 9045: {
      const SpellBalanceEntry* e = SpellBalanceData::entryFor(9045);
      caster.bloodAuraSeconds = e != nullptr ? e->buffDurationSeconds : 15.0;
      return {};
    }
    case 9048:
      _queueArrowSpellImpact(ctx, intent);
      return {};
    case 9049:
      return _leap(ctx, intent, caster, landing);
    case 9050:
      // Only queued: the hit comes 0.28 seconds later from GroundSlamAuthority::tick, and the cast
      // returns no effect events.
      GroundSlamAuthority::queue(ctx.world, intent, 0.28);
      return {};
    case 9051: {
      // The taunt is applied before the pull moves anyone, but its event is appended after those
      // of the pull.
      std::vector<SimEvent> challenge = _challengeWithPull(ctx, caster);
      std::vector<SimEvent> events = applyKnockback(ctx, intent, false);
      spellCastAppend(events, std::move(challenge));
      return events;
    }
    case 9052:
      return applyKnockback(ctx, intent, true);
    case 9053:
    case 9070:
    case 9071:
      return _conjureAmmo(ctx, intent);
    case 9054:
      caster.doubleHitArmed = true;
      return {};
    case 9055:
    case 9056:
    case 9061:
      _groundField(ctx, intent, caster);
      return {};
    case 9058:
      _queueRainOfArrowsImpacts(ctx, intent);
      return {};
    case 9059:
      return ctx.ports.castCapturedSummon(ctx.world, caster);
    case 9060:
      // Starts the channel from zero like 9010, but without a first hit.
      caster.consumeSoulTargetEntityId = intent.entityId;
      caster.consumeSoulChannelSeconds = 0;
      caster.consumeSoulTickSeconds = 0;
      return {};
    case 9062:
      _magicWall(ctx, intent, caster);
      return {};
    case 9069: {
      // A reduced intent: target actor and monster are left empty, so the impact is tied to the
      // chosen centre tile. The element is fixed now and the armour penetration carried along.
      CastSpellIntent pillar{caster.id,
                             9069,
                             {},
                             {},
                             intent.centerTileX,
                             intent.centerTileY,
                             _authoritativeElement(intent),
                             intent.armorPenetration};
      GroundSlamAuthority::queue(ctx.world, pillar, 0.3);
      return {};
    }
    case 9072:
      return ctx.ports.placeFinalTrap(ctx.world, caster, intent);
    default:
      break;
  }
  // A spell without an offensive kind is sent to the single attack case only to be caught by the
  // test there, which returns no events.
  switch (SpellBalanceData::offensiveKindFor(intent.spellId).value_or(HeadlessSpellKind::attackSingle)) {
    case HeadlessSpellKind::attackArea:
      return attackArea(ctx, intent);
    case HeadlessSpellKind::attackChain:
      return _attackChain(ctx, intent);
    case HeadlessSpellKind::attackSingle:
    case HeadlessSpellKind::channel:
      if (!SpellBalanceData::offensiveKindFor(intent.spellId)) return {};
      return attackSingle(ctx, intent);
  }
  return {};
}

// Clears the state first and builds the accepted event last, so that its buffActive is false and
// its cooldown current. An id without a case of its own is simply answered as accepted.
std::vector<SimEvent> SpellAuthority::_applyToggleOff(SpellContext ctx, const CastSpellIntent& intent,
                                                      HeadlessActor& a) {
  std::vector<SimEvent> extra;
  switch (intent.spellId) {
    case 9005:
    case 9006:
      // The billing carry goes too; otherwise the next haste would start with part of a period
      // already run up.
      a.eotSpellId.reset();
      a.eotManaPerTick = 0;
      a.eotMaxManaPercent = 0;
      a.eotBillingCarry = 0;
      break;
    case 9031:
      a.magicShieldActive = false;
      break;
    case 9033:
      endStalkFocus(a, a.hp <= 0);
      // Payment left this cooldown out, so it starts now, and before the event is built that
      // reports it.
      SpellCastGate::startCooldowns(ctx.ports, a, 9033);
      break;
    case 9038:
      a.denyDeathActive = false;
      break;
    case 9040:
      extra = setPerseverance(ctx, a, false);
      break;
    case 9041:
      a.stoneSkinActive = false;
      break;
    case 9042:
      a.lifeStealBuffActive = false;
      break;
    case 9054:
      a.doubleHitArmed = false;
      // Clears the proc's grace along with the armed flag, so that neither outlives the
      // switch-off.
      DoubleHitProc::clearDoubleHitProcGrace(a);
      break;
    default:
      break;
  }
  std::vector<SimEvent> events{SimEvent(_acceptedEvent(ctx, intent, a))};
  spellCastAppend(events, std::move(extra));
  return events;
}

SpellCastEvent SpellAuthority::_acceptedEvent(SpellContext ctx, const CastSpellIntent& intent, const HeadlessActor& a,
                                              std::optional<TileXY> to) {
  // Reports current values only: a spell with no running timer gives 0 seconds, and the offensive
  // group's lockout is sent with each accepted cast, offensive or not.
  SpellCastEvent e = acceptedCastEvent(a, intent.spellId);
  if (to) {
    e.toTileX = to->x;
    e.toTileY = to->y;
  }
  const auto cd = a.spellCooldowns.find(intent.spellId);
  e.cooldownRemainingSeconds = cd != a.spellCooldowns.end() ? cd->second : 0.0;
  e.offensiveGroupCooldownRemainingSeconds = a.offensiveCooldownSeconds;
  if (const BuffRow* row = buffRowFor(intent.spellId)) {
    e.buffKind = row->kind;
    e.buffSeconds = row->seconds(ctx, a, buffDuration(intent.spellId));
    e.buffActive = row->active(a);
  }
  return e;
}

// Changes nothing. Actor state is preferred for mana and health, with the snapshot as fallback for
// health, while the floor comes from the snapshot first. With neither at hand, health is 0 of 1
// and the floor 0.
std::vector<SimEvent> SpellAuthority::_rejected(SpellContext ctx, const CastSpellIntent& intent,
                                                const std::string& reason, const HeadlessActor* actor) {
  if (actor == nullptr) actor = ctx.world.actorState(intent.actorId);
  const auto snap = ctx.world.actor(intent.actorId);
  SpellCastEvent e;
  e.actorId = intent.actorId;
  e.spellId = intent.spellId;
  e.accepted = false;
  e.reason = reason;
  e.mana = actor != nullptr ? actor->mana : 0;
  e.maxMana = actor != nullptr ? actor->maxMana : 0;
  e.hp = actor != nullptr ? actor->hp : (snap ? snap->hp.value_or(0) : 0);
  e.maxHp = actor != nullptr ? actor->maxHp : (snap ? snap->maxHp.value_or(1) : 1);
  e.floorId = snap ? snap->floorId : (actor != nullptr ? actor->floorId : 0);
  return {SimEvent(std::move(e))};
}

// Used by both the cast and the switch-off. Both counters restart either way, so no part of a
// billing or healing period carries over.
std::vector<SimEvent> SpellAuthority::setPerseverance(SpellContext ctx, HeadlessActor& a, bool on) {
  a.perseveranceEnabled = on;
  a.perseveranceBillingCarry = 0;
  a.perseveranceHealSeconds = 0;
  // Stone skin is made to match this value whatever turned it on. If the ports grant it, switching
  // on raises it with one event, a repeated call gives none, and switching off drops it with
  // another.
  const bool wanted = on && ctx.ports.perseveranceStoneSkin(a);
  if (wanted == a.stoneSkinActive) return {};
  a.stoneSkinActive = wanted;
  return {SimEvent(buffSwitchedEvent(a, 9041, "stone_skin", wanted))};
}

// Taunts around the caster. It leaves the caster's own challenge state alone, which is why 9039
// calls _applyTimedBuff next.
void SpellAuthority::_challenge(SpellContext ctx, const CastSpellIntent& intent, HeadlessActor& caster) {
  const SpellBalanceEntry* e = SpellBalanceData::entryFor(intent.spellId);
  const std::int64_t radius = e != nullptr ? e->areaRadius : 6;
  const double seconds = e != nullptr ? e->buffDurationSeconds : 5.0;
  (void)ChallengeTaunt::apply(ctx.world, ctx.ports, caster, radius, seconds);
}

std::vector<SimEvent> SpellAuthority::_challengeWithPull(SpellContext ctx, HeadlessActor& caster) {
  if (!ctx.ports.enemyPullChallenges(caster)) return {};
  const SpellBalanceEntry* challenge = SpellBalanceData::entryFor(9039);
  const double seconds = challenge != nullptr ? challenge->buffDurationSeconds : 5.0;
  const SpellBalanceEntry* pull = SpellBalanceData::entryFor(9051);
  // The reach is that of the pull and the duration that of 9039. With the fallback radius of 4 and
  // a bonus of 1, the taunt covers 5.
  const std::int64_t radius = (pull != nullptr ? pull->areaRadius : 4) + ctx.ports.areaRadiusBonus(&caster, 9051);
  (void)ChallengeTaunt::apply(ctx.world, ctx.ports, caster, radius, seconds);
  caster.challengeActive = true;
  // A separate event is needed because the accepted event is for 9051, which has no buff row and
  // so would not show the challenge.
  return {SimEvent(buffSwitchedEvent(caster, 9039, "challenge", true, seconds))};
}

}  // namespace quill::sim
