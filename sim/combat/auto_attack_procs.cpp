/*
 * Adds the extras of a weapon swing that has dealt damage: a stun or slow from the weapon's
 * shards, and a second swing from the double-hit buff. The shard half keeps no state of its own;
 * it reads the attacker's equipment, rolls against one target and returns what took, for the
 * damage event to show. The double-hit half lives in fields on the actor: the armed flag, the
 * spell's cooldown and two short timers. A proc sets the cooldown and both timers, later swings
 * read them, and the tick must run them down for the second hand's window to open and close.
 */
#include "sim/combat/auto_attack_procs.h"

#include <algorithm>

#include "imports/spell_balance.h"
#include "sim/combat/actor_status.h"
#include "sim/combat/on_hit_effects.h"
#include "sim/core/random.h"
#include "sim/forge/elemental_shard_catalog.h"
#include "sim/forge/shard_effects.h"
#include "sim/items/unique_item_rules.h"
#include "sim/progression/skill_loadout.h"
#include "sim/progression/skill_spell_mods.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

bool rollStun(double chance, Random& random) {
  // A chance of 100 still draws, so one swing always uses the same draws.
  return chance > 0 && random.nextDouble() * 100.0 < chance;
}

// The slow roll: skipped at no chance or no slow, certain (and drawn for
// nothing) at 100 % or more.
bool rollSlow(double chance, double factor, Random& random) {
  // Written as !(chance > 0) so that a NaN chance is refused too. A factor of 1.0 or more would
  // not slow the target, so it costs no draw.
  if (!(chance > 0) || factor >= 1.0) return false;
  if (chance < 100.0 && !(random.nextDouble() * 100.0 < chance)) return false;
  return true;
}

// Exact match on three kinds, so ranged, spell and rune attacks cannot start a double hit.
bool isSwingKind(std::string_view kind) {
  return kind == "melee" || kind == "melee_left" || kind == "melee_right";
}

}  // namespace

bool ShardCombatProcs::_tryLightningStunOnActor(double chance, Random& random, const std::string& actorId,
                                                HeadlessDungeonState& world) {
  if (!rollStun(chance, random)) return false;
  return ActorStatus::applyIncomingStunToActor(world, actorId, kStunSeconds, false, true);
}

bool ShardCombatProcs::_tryIceSlowOnActor(double chance, double factor, Random& random, HeadlessActor& target) {
  if (!rollSlow(chance, factor, random)) return false;
  return ActorStatus::applyShardIceSlow(target, factor);
}

double ShardCombatProcs::_tryLightningStunOnMonster(double chance, Random& random, std::int64_t entityId,
                                                    HeadlessDungeonState& world) {
  // The draw comes before the lookup, so a missing or dead monster still uses it up; 0 means no
  // stun.
  if (!rollStun(chance, random)) return 0;
  HeadlessMonsterSnapshot* m = world.monster(entityId);
  if (m == nullptr || !m->alive) return 0;
  return m->applyIncomingStun(kStunSeconds);
}

bool ShardCombatProcs::_tryIceSlowOnMonster(double chance, double factor, Random& random, std::int64_t entityId,
                                            HeadlessDungeonState& world) {
  if (!rollSlow(chance, factor, random)) return false;
  HeadlessMonsterSnapshot* m = world.monster(entityId);
  return m != nullptr && m->applyShardIceSlow(factor);
}

ShardAutoAttackProcResult ShardCombatProcs::tryApplyOnAutoAttack(std::string_view attackKind,
                                                                 const std::string& attackerId, Random& random,
                                                                 const std::optional<std::string>& targetActorId,
                                                                 std::optional<std::int64_t> targetEntityId,
                                                                 HeadlessDungeonState& world) {
  const HeadlessActor* attacker = world.actorState(attackerId);
  if (attacker == nullptr || attacker->equipment.empty()) return {};
  const WeaponShardBonuses b = ShardEffects::weaponBonusesForActor(attacker->equipment, attackKind);
  // With neither chance above zero the swing leaves the random sequence untouched.
  if (!(b.stunChancePercent > 0) && !(b.slowChancePercent > 0)) return {};
  const double factor = ElementalShardCatalog::iceSlowFactorForPercent(b.slowPercent);

  double stunSeconds = 0;
  bool slowed = false;
  // An entity id wins when both targets are given; the actor id is read only without one.
  if (!targetEntityId) {
    if (!targetActorId) return {};
    HeadlessActor* t = world.actorState(*targetActorId);
    if (t == nullptr || t->hp < 1) return {};
    // A player's stun is reported at its full length, while a monster's is whatever its own call
    // returns.
    if (_tryLightningStunOnActor(b.stunChancePercent, random, *targetActorId, world)) stunSeconds = kStunSeconds;
    slowed = _tryIceSlowOnActor(b.slowChancePercent, factor, random, *t);
  } else {
    const HeadlessMonsterSnapshot* m = world.monster(*targetEntityId);
    if (m == nullptr || !m->alive) return {};
    stunSeconds = _tryLightningStunOnMonster(b.stunChancePercent, random, *targetEntityId, world);
    // Rolled whether or not the stun took, so one swing can do both.
    slowed = _tryIceSlowOnMonster(b.slowChancePercent, factor, random, *targetEntityId, world);
  }
  const bool stunned = stunSeconds > 0;
  if (!stunned && !slowed) return {};
  ShardAutoAttackProcResult r;
  r.slowSeconds = slowed ? kSlowSeconds : 0;
  // A stun takes the kind and seconds, but a slow landing with it still travels in slowSeconds and
  // slowFactor: both taking gives "stun" with slowSeconds 2.0.
  r.kind = stunned ? "stun" : "shard_ice_slow";
  r.seconds = stunned ? stunSeconds : r.slowSeconds;
  r.slowFactor = slowed ? factor : 0;
  return r;
}

// ---- Double hit.

bool DoubleHitProc::consumeDoubleHitFollowUp(HeadlessActor* a, std::string_view kind, bool followUp,
                                             bool fromPaidSpell) {
  if (followUp || fromPaidSpell || a == nullptr || !isSwingKind(kind)) return false;
  // During the cooldown a swing earns a follow-up only once the 0.2 s lockout has ended and before
  // the 0.25 s grace has. This path neither restarts the cooldown nor reopens the window.
  if (const auto it = a->spellCooldowns.find(kSpellId); it != a->spellCooldowns.end() && it->second > 0) {
    return a->doubleHitGraceSeconds > 0 && !(a->doubleHitFollowUpSeconds > 0);
  }
  if (!a->doubleHitArmed) return false;
  startCooldown(*a);
  a->doubleHitGraceSeconds = kGraceSeconds;
  a->doubleHitFollowUpSeconds = kLockoutSeconds;
  return true;
}

// The same reductions as every other spell's cooldown: the skills' cut and
// the gear's cut in force, then the skill tree's own rule for the spell. The
// buff starts its cooldown here, at the proc, not when it was cast.
void DoubleHitProc::startCooldown(HeadlessActor& a) {
  const SpellBalanceEntry* entry = SpellBalanceData::entryFor(kSpellId);
  if (entry == nullptr) return;
  const auto loadout = loadoutFor(a);
  const double skillCut = std::clamp(loadout->passiveSpellCooldownReductionPercent(), 0.0, 100.0);
  const double gearCut = std::clamp(UniqueItemRules::inForce(a, PassiveFamily::cooldownReduction), 0.0, 100.0);
  // The cuts multiply rather than add: 20 % and 10 % leave 0.8 * 0.9 = 0.72 of the cooldown.
  // Clamping each to 0..100 keeps the product between 0 and 1.
  const double m = (1.0 - skillCut / 100.0) * (1.0 - gearCut / 100.0);
  const double seconds = SkillSpellMods::cooldownSeconds(kSpellId, loadout.get(), entry->cooldownSeconds * m);
  if (!(seconds > 0)) return;
  double& left = a.spellCooldowns[kSpellId];
  // A new entry starts at 0 and takes the full value; a longer cooldown already running is not
  // shortened.
  left = std::max(left, seconds);
}

namespace {

// Steps of 0.05 s leave a residue of about 1e-17 where 0.2 s should reach 0,
// which would hold the lockout one step past its end and shut the other
// hand's swing at 0.2 s out of the grace window.
constexpr double kTimerResidue = 1e-9;

double countDownTimer(double left, double dt) noexcept {
  const double next = left - dt;
  return next > kTimerResidue ? next : 0.0;
}

}  // namespace

// Both timers must advance by the same dt, since the window is the gap between their ends. The
// spell's cooldown is not counted down here.
void DoubleHitProc::tickDoubleHitProcGrace(HeadlessActor& a, double dt) noexcept {
  if (a.doubleHitGraceSeconds > 0) a.doubleHitGraceSeconds = countDownTimer(a.doubleHitGraceSeconds, dt);
  if (a.doubleHitFollowUpSeconds > 0) a.doubleHitFollowUpSeconds = countDownTimer(a.doubleHitFollowUpSeconds, dt);
}

// Leaves the cooldown and the armed flag alone, so swings earn nothing more until that cooldown
// ends.
void DoubleHitProc::clearDoubleHitProcGrace(HeadlessActor& a) noexcept {
  a.doubleHitGraceSeconds = 0;
  a.doubleHitFollowUpSeconds = 0;
}

}  // namespace quill::sim
