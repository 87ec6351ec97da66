/*
 * Reads the status fields of damage events and turns them into calls on a `Creature`. Both event
 * types are first reduced to one `HitStatusReport`, so `applyCrowdControlFromHit` has a single set
 * of rules; it passes a named status on to `applyCreatureStatusKind` and applies slows itself. The
 * other functions only answer questions about an event or a creature and change nothing.
 */
#include "components/game/creatures/authoritative_statuses.h"

#include <algorithm>
#include <cmath>

#include "components/game/creatures/creature.h"
#include "sim/protocol/messages_combat.h"

namespace quill::client {

HitStatusReport HitStatusReport::of(const sim::ActorDamagedEvent& e) {
  return {e.statusKind, e.statusSeconds, e.slowSeconds, e.slowFactor};
}

HitStatusReport HitStatusReport::of(const sim::EntityDamagedEvent& e) {
  return {e.statusKind, e.statusSeconds, e.slowSeconds, e.slowFactor};
}

void applyCreatureStatusKind(Creature& target, std::string_view kind, double seconds, double slowFactor,
                             bool stunAlreadyResolved) {
  // NaN would slip through the comparison with the minimum, so finiteness is tested first; an
  // infinite time is dropped, not capped.
  if (!target.alive() || !std::isfinite(seconds) || seconds < kMinStatusSeconds) return;
  // A peer's 45-second stun is shown as the longest a status runs.
  const double s = std::clamp(seconds, kMinStatusSeconds, kMaxStatusSeconds);
  if (kind == "freeze") {
    target.applyFreeze(s);
  } else if (kind == "stun") {
    // `applyStun` shortens the time by the creature's passive reduction, 4 s at 25% becoming 3 s.
    // A resolved stun skips that, or it would be shortened twice.
    stunAlreadyResolved ? target.applyResolvedStun(s) : target.applyStun(s);
  } else if (kind == "confusion") {
    stunAlreadyResolved ? target.applyResolvedStun(s, true) : target.applyConfusionStun(s);
  } else if (kind == "slow") {
    target.applySlow(s, slowFactor);
  } else if (kind == "snare") {
    target.applySnare(s);
  } else if (kind == "bleeding") {
    target.applyBleeding(s);
  } else if (kind == "burning") {
    target.applyBurning(s);
  }
}

void applyCrowdControlFromHit(Creature& target, const HitStatusReport& r) {
  if (!target.alive()) return;
  const std::string_view kind = r.kind ? std::string_view(*r.kind) : std::string_view();
  const bool iceShard = kind == "shard_ice_slow";
  const bool alsoSlow = r.slowFactor > 0 && r.slowSeconds >= kMinStatusSeconds && (iceShard || kind == "stun");
  // The ice shard is kept out because `applyCreatureStatusKind` does not know its kind. A stun of
  // 2 s with a slow of 3 s gets both; a freeze drops its slow fields.
  if (r.kind && r.seconds >= kMinStatusSeconds && !iceShard) {
    applyCreatureStatusKind(target, kind, r.seconds,
                            r.slowFactor > 0 ? r.slowFactor : CreatureStatuses::kDefaultSlowFactor);
    if (alsoSlow) target.applySlow(r.slowSeconds, r.slowFactor);
    return;
  }
  // An ice shard always slows, with the event's factor as it is; any other
  // hit slows only when its slow fields say so.
  if (!iceShard && (r.slowSeconds < kMinStatusSeconds || !(r.slowFactor > 0))) return;
  // An ice shard without a slow time of its own falls back to the status time.
  target.applySlow(r.slowSeconds >= kMinStatusSeconds ? r.slowSeconds : r.seconds, r.slowFactor);
}

bool shouldApplyMmoStunProtection(std::string_view eventActorId, std::string_view localActorId) {
  return !eventActorId.empty() && !localActorId.empty() && eventActorId == localActorId;
}

bool shouldApplyStunProtectionFromActorDamage(const sim::ActorDamagedEvent& e, std::string_view localActorId) {
  if (!shouldApplyMmoStunProtection(e.actorId, localActorId)) return false;
  if (e.sourceEntityId != 0 || !e.sourceActorId || e.sourceActorId->empty()) return false;
  // Written as a negated `>=` so that NaN is refused too.
  if (!(e.statusSeconds >= kMinStatusSeconds) || !e.statusKind) return false;
  return *e.statusKind == "stun" || *e.statusKind == "confusion" || *e.statusKind == "freeze";
}

double stunProtectionArmSeconds(double statusSeconds) {
  // 2 s arms 6, 28 s is held at 30, and a negative or non-finite time arms 4.
  return std::min(std::max(std::isfinite(statusSeconds) ? statusSeconds : 0.0, 0.0) + 4, 30.0);
}

Creature* resolveActorDamageAttacker(const sim::ActorDamagedEvent& e, const MonsterLookup& monster,
                                     const RemotePlayerLookup& remotePlayer, Creature* hero) {
  // An empty lookup would throw when called, so each is tested first. A monster that is not found
  // falls through to the player, then to `hero`, which is returned as given, null included.
  if (e.sourceEntityId != 0 && monster) {
    if (Creature* m = monster(e.sourceEntityId)) return m;
  }
  if (e.sourceActorId && !e.sourceActorId->empty() && remotePlayer) {
    if (Creature* p = remotePlayer(*e.sourceActorId)) return p;
  }
  return hero;
}

std::optional<std::string> reviveTargetActorIdFrom(const Creature& creature, std::string_view localActorId) {
  switch (creature.kind()) {
    case CreatureKind::remotePlayer:
      if (creature.peerId().empty()) return std::nullopt;
      return creature.peerId();
    case CreatureKind::hero:
      if (localActorId.empty()) return std::nullopt;
      return std::string(localActorId);
    default:
      return std::nullopt;
  }
}

}  // namespace quill::client
