#pragma once
// How the authority's damage events become the statuses the client shows on
// an actor: the crowd control a hit carries, the stun protection a player's
// stun arms, and which rejected moves the hero takes back. The same rules
// serve the local world and a server's events.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quill::sim {
struct ActorDamagedEvent;
struct EntityDamagedEvent;
}  // namespace quill::sim

namespace quill::client {

class Creature;

// The status fields a damaged event carries.
struct HitStatusReport {
  std::optional<std::string> kind;
  double seconds = 0;
  double slowSeconds = 0;
  double slowFactor = 0;

  [[nodiscard]] static HitStatusReport of(const sim::ActorDamagedEvent& e);
  [[nodiscard]] static HitStatusReport of(const sim::EntityDamagedEvent& e);
};

// Statuses shorter than this are not shown, longer ones are cut to the cap.
inline constexpr double kMinStatusSeconds = 0.1;
inline constexpr double kMaxStatusSeconds = 30;

// One status of a kind on a creature: "freeze", "stun", "confusion", "slow",
// "snare", "bleeding", "burning"; other kinds are ignored. A stun the caller
// has already shortened is taken as it is.
void applyCreatureStatusKind(Creature& target, std::string_view kind, double seconds, double slowFactor,
                             bool stunAlreadyResolved = false);
// The crowd control of one hit: its status kind, and the slow that a stun or
// an ice shard carries, or that a hit without a kind still carries.
void applyCrowdControlFromHit(Creature& target, const HitStatusReport& report);

// True only when both ids are non-empty and equal.
[[nodiscard]] bool shouldApplyMmoStunProtection(std::string_view eventActorId, std::string_view localActorId);
// A player (not a monster) stunned, confused or froze the local hero for at
// least a tenth of a second: the hero's stun protection is raised.
[[nodiscard]] bool shouldApplyStunProtectionFromActorDamage(const sim::ActorDamagedEvent& e,
                                                            std::string_view localActorId);
// The protection a stun of `statusSeconds` arms: four seconds past it, at most 30.
[[nodiscard]] double stunProtectionArmSeconds(double statusSeconds);

// Who struck in an actor-damaged event: the monster it names when the client
// still knows it, else the player it names when shown, else the hero. The
// killer of a death the event causes.
using MonsterLookup = std::function<Creature*(std::int64_t entityId)>;
using RemotePlayerLookup = std::function<Creature*(const std::string& actorId)>;
[[nodiscard]] Creature* resolveActorDamageAttacker(const sim::ActorDamagedEvent& e, const MonsterLookup& monster,
                                                   const RemotePlayerLookup& remotePlayer, Creature* hero);
// The actor a revive cast at a creature aims at: another player's peer id,
// the local actor for the hero, none for anything else or an empty id.
[[nodiscard]] std::optional<std::string> reviveTargetActorIdFrom(const Creature& creature,
                                                                 std::string_view localActorId);

}  // namespace quill::client
