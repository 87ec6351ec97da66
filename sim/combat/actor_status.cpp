/*
 * Holds the clock arithmetic for control effects and status timers, and applies it to actors. The
 * small authority functions are pure: they take a time and return the next one, while the
 * ActorStatus methods read and write the actor's fields and build events. An incoming effect
 * passes a living-actor check, then any protection check, then the gear and skill reductions
 * before it lands on a timer. The world forms look the actor up by id and queue the protection
 * event, which the plain forms leave to their caller. Tick methods return an event when a status
 * ends or changes, not for the silent countdown in between.
 */
#include "sim/combat/actor_status.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <span>

#include "sim/combat/on_hit_effects.h"
#include "sim/items/unique_item_rules.h"
#include "sim/progression/skill_loadout.h"
#include "sim/protocol/messages_status.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// Upper bound that tickCrowdControl puts on slow, ice slow, freeze and stun time; a longer timer
// is cut to this on its next tick.
constexpr double kStatusCap = 9999.0;

}  // namespace

// The two reductions multiply instead of adding: 20 from skills and 50 from items leave 80 * 50 /
// 100 = 40, so the result is 60. Items alone stop at 75, while skills alone can reach 100.
double StunResistance::combinedPercent(double skillPercent, double itemPercent) noexcept {
  return 100.0 - (100.0 - std::clamp(skillPercent, 0.0, 100.0)) * (100.0 - std::clamp(itemPercent, 0.0, 75.0)) / 100.0;
}

// The skill share is taken off first and the item share works on what is left: 10 seconds with a
// 20 percent skill reduction go into the item step as 8.
double StunResistance::reduceSeconds(const CrowdControlInputs& in, double seconds) noexcept {
  double s = seconds;
  if (in.stunDurationReductionPercent > 0) {
    s = s > 0 ? s * (1.0 - std::clamp(in.stunDurationReductionPercent, 0.0, 100.0) / 100.0) : 0.0;
  }
  return UniqueItemRules::reduceCrowdControlSeconds(s, in.reductionPercent);
}

// The window covers the stun itself plus 4 seconds and the bonus, up to 30. A 3 second stun with a
// 1 second bonus arms 8; negative inputs count as 0, so the least is 4.
double StunProtectionAuthority::armRemaining(double stunSeconds, double bonusSeconds) noexcept {
  return std::clamp(std::max(stunSeconds, 0.0) + 4.0 + std::max(bonusSeconds, 0.0), 0.0, 30.0);
}

// The negated comparison also sends NaN to 0. A zero or negative elapsed leaves the time as it
// was, apart from the 30 second bound.
double StunProtectionAuthority::tickRemaining(double remaining, double elapsed) noexcept {
  if (!(remaining > 0)) return 0;
  return std::clamp(elapsed > 0 ? remaining - elapsed : remaining, 0.0, 30.0);
}

double FightStatusAuthority::tickRemaining(double remaining, double elapsed) noexcept {
  if (!(remaining > 0)) return 0;
  return std::clamp(remaining - elapsed, 0.0, kKillSeconds);
}

// The armed length is not stored, so it is inferred from the time left: above 120 seconds the
// scale is 900, otherwise 120. So 450 left gives 0.5, 121 gives about 0.13, and 120 gives 1.0.
double FightStatusAuthority::cooldownProgress(double remaining) noexcept {
  if (!(remaining > 0)) return 0;
  const double total = remaining > kHitSeconds ? kKillSeconds : kHitSeconds;
  return std::clamp(remaining / total, 0.0, 1.0);
}

// Death clears the status at once and reports a change if there was something to clear. Without a
// targeter the linger time runs down, with a change reported on the tick targeting stops and again
// on the tick it reaches 0: from 10 with elapsed 0.5 the first step reports 9.5, and later ones
// stay quiet until the end.
CombatStatusStep CombatStatusAuthority::step(bool alive, bool wasTargeted, bool targetedNow, double elapsed,
                                             double remaining) noexcept {
  if (!alive) return {wasTargeted || remaining > 0, false, 0};
  // An actor already targeted with a full timer is unchanged, which keeps a long fight from
  // sending an event per tick.
  if (targetedNow) return {!(wasTargeted && remaining >= kLingerSeconds), true, kLingerSeconds};
  if (!(remaining > 0) && !wasTargeted) return {false, false, 0};
  const double left = tickRemaining(remaining, elapsed);
  return {wasTargeted || !(left > 0), false, left};
}

double CombatStatusAuthority::tickRemaining(double remaining, double elapsed) noexcept {
  if (!(remaining > 0)) return 0;
  return std::clamp(elapsed > 0 ? remaining - elapsed : remaining, 0.0, kLingerSeconds);
}

double CombatStatusAuthority::cooldownProgress(double remaining) noexcept {
  if (!(remaining > 0)) return 0;
  return std::clamp(remaining / kLingerSeconds, 0.0, 1.0);
}

std::string CombatStatusAuthority::logoutRejectedMessage(bool targeted, double remaining) {
  if (targeted) return "Cannot log out while a monster is targeting you.";
  // Rounds up so the player is never told a shorter wait than the real one: 3.2 reads as 4s. The
  // bound of 1e9 keeps the integer cast in range, and NaN falls through to the wording without a
  // number.
  const double s = std::ceil(remaining);
  if (s > 0) {
    return "Cannot log out yet. Wait " + std::to_string(static_cast<std::int64_t>(std::min(s, 1e9))) +
           "s after monsters stop targeting you.";
  }
  return "Cannot log out yet. Wait a moment after monsters stop targeting you.";
}

// Matches the texts built above by their wording, the prefix covering both waiting variants.
// Rewording either message means changing this test too.
bool CombatStatusAuthority::isLogoutRejectedMessage(std::string_view text) noexcept {
  return text == "Cannot log out while a monster is targeting you." || text.starts_with("Cannot log out yet.");
}

CrowdControlInputs ActorStatus::inputsFor(const HeadlessActor& a) {
  // Positional initialisation: the order must stay that of the fields in CrowdControlInputs, since
  // all three are doubles and a swap would still compile.
  return {UniqueItemRules::crowdControlReductionPercentForActor(a),
          loadoutFor(a)->passiveStunDurationReductionPercent(),
          UniqueItemRules::crowdControlProtectionBonusSecondsForActor(a)};
}

// The protection window blocks PvP stuns alone; a stun with pvp false goes through it. Returns
// false when nothing was applied, and a shorter stun never cuts a longer one already running.
bool ActorStatus::applyIncomingStun(HeadlessActor& a, bool confusion, bool pvp, double seconds) {
  (void)confusion;  // accepted and has no effect on the outcome
  if (a.hp <= 0 || !(seconds > 0)) return false;
  if (pvp && a.stunProtectionSeconds > 0) return false;
  const CrowdControlInputs in = inputsFor(a);
  const double reduced = StunResistance::reduceSeconds(in, seconds);
  if (!(reduced > 0)) return false;
  a.stunSeconds = std::max(a.stunSeconds, reduced);
  // Armed from the resulting stun, not the new one: 5 seconds still running and a new 2 give a
  // window of 9 before any bonus, so protection is not based on the shorter hit.
  if (pvp) armPvpCrowdControlProtection(a, a.stunSeconds);
  a.stopLifeDrain();
  a.stopConsumeSoul();
  return true;
}

// Takes no pvp flag, so protection blocks a freeze from any source. The skill reduction for stuns
// is left out; just the item reduction counts here.
double ActorStatus::applyIncomingFreeze(HeadlessActor& a, double seconds) {
  if (a.hp <= 0 || !(seconds > 0)) return 0;
  if (a.stunProtectionSeconds > 0) return 0;
  const double reduced = UniqueItemRules::reduceCrowdControlSeconds(seconds, inputsFor(a).reductionPercent);
  if (!(reduced > 0)) return 0;
  // Plain assignment, not the longer of two: a freeze applied here also arms protection that
  // outlasts it below the 30 second cap, so the check above normally turns overlaps away.
  a.freezeSeconds = reduced;
  armPvpCrowdControlProtection(a, reduced);
  return reduced;
}

// Time and strength merge separately, the longer time and the lower factor winning: 5 seconds at
// 0.8 followed by 2 seconds at 0.5 leaves 5 seconds at 0.5. A NaN factor counts as 1, no slowing.
void ActorStatus::applySlow(HeadlessActor& a, double seconds, double factor) {
  if (a.hp <= 0 || !(seconds > 0)) return;
  const double reduced = UniqueItemRules::reduceCrowdControlSeconds(seconds, inputsFor(a).reductionPercent);
  a.slowSeconds = std::max(a.slowSeconds, reduced);
  a.slowFactor = std::min(a.slowFactor, std::isnan(factor) ? 1.0 : std::clamp(factor, 0.0, 1.0));
}

// Returns the snare time now on the actor, which may come from an earlier, longer snare; 0 means
// this one had no effect.
double ActorStatus::applySnare(HeadlessActor& a, double seconds) {
  if (a.hp <= 0 || !(seconds > 0)) return 0;
  const double reduced = UniqueItemRules::reduceCrowdControlSeconds(seconds, inputsFor(a).reductionPercent);
  if (!(reduced > 0)) return 0;
  a.snareSeconds = std::max(a.snareSeconds, reduced);
  return a.snareSeconds;
}

bool ActorStatus::applyShardIceSlow(HeadlessActor& a, double factor) {
  if (a.hp <= 0) return false;
  const double f = std::isnan(factor) ? 1.0 : std::clamp(factor, 0.0, 1.0);
  // A lower factor is a stronger slow. A weaker one is refused while another runs; an equal or
  // stronger one replaces it and restarts the 2 seconds.
  if (a.shardIceSlowSeconds > 0 && f > a.shardIceSlowFactor) return false;
  a.shardIceSlowFactor = f;
  a.shardIceSlowSeconds = UniqueItemRules::reduceCrowdControlSeconds(2.0, inputsFor(a).reductionPercent);
  return true;
}

void ActorStatus::armPvpCrowdControlProtection(HeadlessActor& a, double seconds) {
  a.stunProtectionSeconds = StunProtectionAuthority::armRemaining(seconds, inputsFor(a).protectionBonusSeconds);
}

// Slows, their factors and the protection window are left running.
void ActorStatus::clearCrowdControl(HeadlessActor& a) noexcept {
  a.freezeSeconds = 0;
  a.stunSeconds = 0;
  a.snareSeconds = 0;
}

std::vector<SimEvent> ActorStatus::armFightStatus(HeadlessActor& a, bool lethal) {
  const double armed = lethal ? FightStatusAuthority::kKillSeconds : FightStatusAuthority::kHitSeconds;
  // A later hit cannot shorten a kill mark: with 800 seconds left, arming 120 keeps 800, and the
  // event carries that value.
  a.fightStatusSeconds = std::max(a.fightStatusSeconds, armed);
  return {SimEvent(FightStatusEvent{a.id, a.fightStatusSeconds})};
}

std::vector<SimEvent> ActorStatus::tickFightStatus(HeadlessActor& a, double dt) {
  if (!(a.fightStatusSeconds > 0)) return {};
  a.fightStatusSeconds = FightStatusAuthority::tickRemaining(a.fightStatusSeconds, dt);
  if (a.fightStatusSeconds > 0) return {};
  return {SimEvent(FightStatusEvent{a.id, 0})};
}

std::vector<SimEvent> ActorStatus::tickStunProtection(HeadlessActor& a, double dt) {
  if (!(a.stunProtectionSeconds > 0)) return {};
  a.stunProtectionSeconds = StunProtectionAuthority::tickRemaining(a.stunProtectionSeconds, dt);
  if (a.stunProtectionSeconds > 0) return {};
  return {SimEvent(StunProtectionEvent{a.id, 0})};
}

std::vector<SimEvent> ActorStatus::applyCombatStatusStep(HeadlessActor& a, bool engagedNow,
                                                         std::span<const std::int64_t> targeters, double dt) {
  const CombatStatusStep s =
      CombatStatusAuthority::step(a.hp > 0, a.engagedWithMonsters, engagedNow, dt, a.combatStatusSeconds);
  // Stored before the change test, because the countdown must advance on ticks that report
  // nothing.
  a.combatStatusSeconds = s.remainingSeconds;
  a.engagedWithMonsters = s.monstersTargeting;
  if (!s.changed) return {};
  return {SimEvent(CombatStatusEvent{a.id, s.remainingSeconds, s.monstersTargeting,
                                     s.monstersTargeting ? std::vector<std::int64_t>(targeters.begin(), targeters.end())
                                                         : std::vector<std::int64_t>{}})};
}

void ActorStatus::tickCrowdControl(HeadlessActor& a, double dt) noexcept {
  if (a.slowSeconds > 0) {
    a.slowSeconds = std::clamp(a.slowSeconds - dt, 0.0, kStatusCap);
    // The clamp yields exactly 0, so equality is enough. Without this reset applySlow, which keeps
    // the lower factor, would carry an old strength into the next slow.
    if (a.slowSeconds == 0) a.slowFactor = 1.0;
  }
  a.snareSeconds = std::max(a.snareSeconds - dt, 0.0);
  a.monsterStunImmunitySeconds = std::max(a.monsterStunImmunitySeconds - dt, 0.0);
  if (a.shardIceSlowSeconds > 0) {
    a.shardIceSlowSeconds = std::clamp(a.shardIceSlowSeconds - dt, 0.0, kStatusCap);
    if (a.shardIceSlowSeconds == 0) a.shardIceSlowFactor = 1.0;
  }
  if (a.freezeSeconds > 0) a.freezeSeconds = std::clamp(a.freezeSeconds - dt, 0.0, kStatusCap);
  if (a.stunSeconds > 0) a.stunSeconds = std::clamp(a.stunSeconds - dt, 0.0, kStatusCap);
}

bool ActorStatus::applyIncomingStunToActor(HeadlessDungeonState& world, const std::string& actorId, double seconds,
                                           bool confusion, bool pvp) {
  HeadlessActor* a = world.actorState(actorId);
  if (a == nullptr) return false;
  const bool applied = applyIncomingStun(*a, confusion, pvp, seconds);
  // A stun without pvp arms no protection, so there is no new window to announce.
  if (applied && pvp)
    world.pendingStunProtectionEvents.emplace_back(StunProtectionEvent{a->id, a->stunProtectionSeconds});
  return applied;
}

double ActorStatus::applyIncomingFreezeToActor(HeadlessDungeonState& world, const std::string& actorId,
                                               double seconds) {
  HeadlessActor* a = world.actorState(actorId);
  if (a == nullptr) return 0;
  const double applied = applyIncomingFreeze(*a, seconds);
  // Any freeze that took has armed the window, so a positive result is the whole condition.
  if (applied > 0) world.pendingStunProtectionEvents.emplace_back(StunProtectionEvent{a->id, a->stunProtectionSeconds});
  return applied;
}

std::vector<SimEvent> ActorStatus::tickCombatStatus(HeadlessDungeonState& world, double dt) {
  // The monsters after each actor, as (actor, monster) pairs in monster
  // order; a stable sort by actor keeps that order within each actor's run,
  // so an actor's list is a slice and nothing is built per actor unless its
  // status changes.
  std::vector<std::pair<const HeadlessActor*, std::int64_t>> pairs;
  world.monsters.forEach([&](std::int64_t id, const std::unique_ptr<HeadlessMonsterSnapshot>& m) {
    if (!m->alive || m->hp <= 0 || !m->targetActorId || m->targetActorId->empty()) return;
    const HeadlessActor* a = world.actorState(*m->targetActorId);
    if (a == nullptr || a->floorId != m->floorId) return;
    pairs.emplace_back(a, id);
  });
  // A shot still in flight engages its target even when the monster that
  // loosed it has turned to someone else: the player is not out of the
  // fight (nor free to log out) until it lands. One whose target has died or
  // jumped since it was loosed will miss, and engages nobody.
  for (const PendingMonsterRangedImpact& shot : world.pendingMonsterRangedImpacts) {
    if (shot.targetActorId.empty()) continue;
    const HeadlessActor* a = world.actorState(shot.targetActorId);
    if (a != nullptr && a->placementSerial != shot.targetPlacementSerial) continue;
    const HeadlessMonsterSnapshot* m = world.monster(shot.entityId);
    if (a == nullptr || m == nullptr || !m->alive || m->hp <= 0 || m->floorId != a->floorId) continue;
    // The shooter may still be targeting this actor and so be listed from the first pass; a second
    // entry would repeat its id in the event.
    const bool listed = std::any_of(pairs.begin(), pairs.end(),
                                    [&](const auto& p) { return p.first == a && p.second == shot.entityId; });
    if (!listed) pairs.emplace_back(a, shot.entityId);
  }
  // std::less gives a total order even for unrelated pointers, which the built-in comparison does
  // not promise. The address order serves grouping alone; events follow the order of world.actors.
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto& l, const auto& r) { return std::less<const HeadlessActor*>()(l.first, r.first); });
  std::vector<std::int64_t> ids(pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) ids[i] = pairs[i].second;
  std::vector<SimEvent> events;
  // Actors without a targeter are visited too, since their linger time has to run down.
  world.actors.forEach([&](const std::string&, std::unique_ptr<HeadlessActor>& a) {
    // The comparison ignores the monster id, so the 0 plays no part. With pairs (A,7), (A,9),
    // (B,3), actor A gets the slice 7, 9, and ids shares the offsets of pairs.
    const auto [lo, hi] = std::equal_range(
        pairs.begin(), pairs.end(), std::pair<const HeadlessActor*, std::int64_t>(a.get(), 0),
        [](const auto& l, const auto& r) { return std::less<const HeadlessActor*>()(l.first, r.first); });
    const std::span<const std::int64_t> targeters(ids.data() + (lo - pairs.begin()), static_cast<std::size_t>(hi - lo));
    for (SimEvent& e : applyCombatStatusStep(*a, !targeters.empty(), targeters, dt)) events.push_back(std::move(e));
  });
  return events;
}

}  // namespace quill::sim
