/*
 * Ranks players as peaceful, neutral or hostile from the times of their last attack on and last
 * kill of another player. No rank is stored: statusOf derives it from those two stamps and the
 * current time, so it recovers by itself as the windows run out. Open-world hits and attempts are
 * filtered by isOpenWorldPlayerPair and end in _stamp, which writes the times and returns the
 * change event. The protection and equipment-drop checks read the same derived rank.
 */
#include "sim/party/reputation.h"

#include <algorithm>

#include "sim/protocol/messages_progression.h"
#include "sim/protocol/shared_payloads.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

std::chrono::microseconds remaining(std::chrono::microseconds window, Timestamp since, Timestamp now) {
  // With a window of 60 seconds and 45 elapsed, 15 remain; after 75 the result is held at zero
  // instead of going negative.
  return std::max(std::chrono::microseconds::zero(), window - (now - since));
}

}  // namespace

std::string_view playerReputationName(PlayerReputation r) noexcept {
  // The enum value is the index, so the name table must keep the same order as the enum.
  return kPlayerReputationNames[static_cast<std::size_t>(r)];
}

// The kill is tested first, so a recent one outranks any attack time. Both windows are half-open:
// at exactly the window's length the rank has already lapsed. Once the kill window is over, the
// attack time alone decides between neutral and peaceful.
PlayerReputation ReputationAuthority::statusOf(const std::optional<Timestamp>& lastAttackAt,
                                               const std::optional<Timestamp>& lastKillAt, Timestamp now) {
  if (lastKillAt && now - *lastKillAt < kHostileWindow) return PlayerReputation::hostile;
  if (!lastAttackAt || now - *lastAttackAt >= kNeutralWindow) return PlayerReputation::peaceful;
  return PlayerReputation::neutral;
}

PlayerReputation ReputationAuthority::ofActor(const HeadlessActor& actor, Timestamp now) {
  return statusOf(actor.lastPlayerAttackAt, actor.lastPlayerKillAt, now);
}

// Measures only the window behind the current rank. When a hostile player's time is up, the next
// rank may be neutral or peaceful, depending on the attack stamp.
std::chrono::microseconds ReputationAuthority::timeUntilHigherRank(const std::optional<Timestamp>& lastAttackAt,
                                                                   const std::optional<Timestamp>& lastKillAt,
                                                                   Timestamp now) {
  switch (statusOf(lastAttackAt, lastKillAt, now)) {
    case PlayerReputation::hostile:
      return lastKillAt ? remaining(kHostileWindow, *lastKillAt, now) : std::chrono::microseconds::zero();
    case PlayerReputation::neutral:
      return lastAttackAt ? remaining(kNeutralWindow, *lastAttackAt, now) : std::chrono::microseconds::zero();
    case PlayerReputation::peaceful:
      break;
  }
  return std::chrono::microseconds::zero();
}

bool ReputationAuthority::isVirtual(const HeadlessDungeonState& world, const std::string& actorId) {
  return world.virtualPlayerIds.contains(actorId);
}

bool ReputationAuthority::inArena(const HeadlessDungeonState& world, const std::string& actorId) {
  return world.arenaMatches.activeMatchFor(actorId) != nullptr;
}

// Both ids must belong to different, present players, neither virtual nor in an active arena
// match. Callers rely on a true result to mean that both actors can be looked up.
bool ReputationAuthority::isOpenWorldPlayerPair(const HeadlessDungeonState& world, const std::string& a,
                                                const std::string& b) {
  if (a.empty() || b.empty() || a == b) return false;
  if (world.actorState(a) == nullptr || world.actorState(b) == nullptr) return false;
  if (isVirtual(world, a) || isVirtual(world, b)) return false;
  return !inArena(world, a) && !inArena(world, b);
}

bool ReputationAuthority::protectsFromOpenWorldPvp(const HeadlessDungeonState& world, const std::string& actorId) {
  const HeadlessActor* a = world.actorState(actorId);
  if (a == nullptr || isVirtual(world, actorId) || inArena(world, actorId)) return false;
  return ofActor(*a, world.clock().now()) == PlayerReputation::peaceful;
}

std::vector<SimEvent> ReputationAuthority::creditOpenWorldHit(HeadlessDungeonState& world,
                                                              const std::string& attackerId, bool killed,
                                                              const std::string& targetId) {
  if (!isOpenWorldPlayerPair(world, attackerId, targetId)) return {};
  return killed ? noteKill(world, attackerId) : noteAttack(world, attackerId);
}

// Covers an attack on a protected target. Only a peaceful attacker is stamped, so repeated
// attempts by one who is already neutral or hostile don't restart the window.
std::vector<SimEvent> ReputationAuthority::creditOpenWorldAttackAttempt(HeadlessDungeonState& world,
                                                                        const std::string& attackerId,
                                                                        const std::string& targetId) {
  if (!isOpenWorldPlayerPair(world, attackerId, targetId) || !protectsFromOpenWorldPvp(world, targetId)) return {};
  const HeadlessActor* attacker = world.actorState(attackerId);
  if (ofActor(*attacker, world.clock().now()) != PlayerReputation::peaceful) return {};
  return noteAttack(world, attackerId);
}

std::vector<SimEvent> ReputationAuthority::noteAttack(HeadlessDungeonState& world, const std::string& actorId) {
  return _stamp(world, actorId, false);
}

std::vector<SimEvent> ReputationAuthority::noteKill(HeadlessDungeonState& world, const std::string& actorId) {
  return _stamp(world, actorId, true);
}

SimEvent ReputationAuthority::changedEvent(const HeadlessActor& a, Timestamp now) {
  ReputationChangedEvent e;
  e.actorId = a.id;
  e.reputation = std::string(playerReputationName(ofActor(a, now)));
  e.lastPlayerAttackAt = a.lastPlayerAttackAt;
  e.lastPlayerKillAt = a.lastPlayerKillAt;
  // The weekly count is sent only when a week is set and it holds at least one kill; otherwise the
  // field keeps its default.
  if (a.pvpWeeklyKills.week && a.pvpWeeklyKills.kills > 0) e.pvpWeeklyKills = a.pvpWeeklyKills;
  return SimEvent(std::move(e));
}

// A kill counts as an attack as well, so both times get the same stamp. One reading of the clock
// serves the stamps, the week credited and the rank in the event, which keeps them consistent with
// each other. The pair rules are not checked here, so direct callers of noteAttack and noteKill
// must do that themselves.
std::vector<SimEvent> ReputationAuthority::_stamp(HeadlessDungeonState& world, const std::string& actorId, bool kill) {
  HeadlessActor* a = world.actorState(actorId);
  if (a == nullptr) return {};
  const Timestamp now = world.clock().now();
  a->lastPlayerAttackAt = now;
  if (kill) {
    a->lastPlayerKillAt = now;
    a->pvpWeeklyKills = a->pvpWeeklyKills.credited(IsoWeek::idFor(now));
  }
  return {changedEvent(*a, now)};
}

// The rank that counts is the victim's, not the killer's. Both must still be present in the world
// when this is asked, because the pair check looks them up by id.
bool ReputationAuthority::shouldDropHostileEquipment(const std::string& killerId, const HeadlessActor& dead,
                                                     const HeadlessDungeonState& world) {
  if (killerId.empty() || !isOpenWorldPlayerPair(world, killerId, dead.id)) return false;
  return ofActor(dead, world.clock().now()) == PlayerReputation::hostile;
}

}  // namespace quill::sim
