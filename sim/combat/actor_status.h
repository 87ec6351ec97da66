#pragma once
// Timed control effects on player actors (stun, freeze, slow, snare, ice
// slow), the PvP protection window that follows a stun or a freeze, and the
// two status timers that gate what a player may do: the fight status (an
// open-world PvP aggressor mark) and the combat status (engagement with
// monsters). Every timer is idle at 0 and runs while above 0; the tick
// counts each down at the fixed step.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;

// The reductions an actor's gear and skills give against control effects.
struct CrowdControlInputs {
  // Unique-item crowd-control reduction, 0..75.
  double reductionPercent = 0;
  // Skill loadout stun duration reduction, 0..100.
  double stunDurationReductionPercent = 0;
  // Unique-item bonus seconds of the PvP protection window.
  double protectionBonusSeconds = 0;
};

class StunResistance {
 public:
  [[nodiscard]] static double combinedPercent(double skillPercent, double itemPercent) noexcept;
  [[nodiscard]] static double reduceSeconds(const CrowdControlInputs& in, double seconds) noexcept;
};

class StunProtectionAuthority {
 public:
  [[nodiscard]] static double armRemaining(double stunSeconds, double bonusSeconds = 0) noexcept;
  [[nodiscard]] static double tickRemaining(double remaining, double elapsed) noexcept;
};

class FightStatusAuthority {
 public:
  static constexpr double kHitSeconds = 120.0;
  static constexpr double kKillSeconds = 900.0;
  [[nodiscard]] static double tickRemaining(double remaining, double elapsed) noexcept;
  [[nodiscard]] static double cooldownProgress(double remaining) noexcept;
};

struct CombatStatusStep {
  bool changed = false;
  bool monstersTargeting = false;
  double remainingSeconds = 0;
  bool operator==(const CombatStatusStep&) const = default;
};

class CombatStatusAuthority {
 public:
  static constexpr double kLingerSeconds = 10.0;
  [[nodiscard]] static CombatStatusStep step(bool alive, bool wasTargeted, bool targetedNow, double elapsed,
                                             double remaining) noexcept;
  [[nodiscard]] static double tickRemaining(double remaining, double elapsed) noexcept;
  [[nodiscard]] static double cooldownProgress(double remaining) noexcept;
  [[nodiscard]] static std::string logoutRejectedMessage(bool targeted, double remaining);
  [[nodiscard]] static bool isLogoutRejectedMessage(std::string_view text) noexcept;
};

// The per-actor operations. A dead actor (hp 0 or less) takes no effect.
class ActorStatus {
 public:
  [[nodiscard]] static CrowdControlInputs inputsFor(const HeadlessActor& actor);

  static bool applyIncomingStun(HeadlessActor& actor, bool confusion, bool pvp, double seconds);
  static double applyIncomingFreeze(HeadlessActor& actor, double seconds);
  static void applySlow(HeadlessActor& actor, double seconds, double factor);
  static double applySnare(HeadlessActor& actor, double seconds);
  static bool applyShardIceSlow(HeadlessActor& actor, double factor);
  static void armPvpCrowdControlProtection(HeadlessActor& actor, double seconds);
  static void clearCrowdControl(HeadlessActor& actor) noexcept;

  [[nodiscard]] static std::vector<SimEvent> armFightStatus(HeadlessActor& actor, bool lethal = false);
  [[nodiscard]] static std::vector<SimEvent> tickFightStatus(HeadlessActor& actor, double dt);
  [[nodiscard]] static std::vector<SimEvent> tickStunProtection(HeadlessActor& actor, double dt);
  [[nodiscard]] static std::vector<SimEvent> applyCombatStatusStep(HeadlessActor& actor, bool engagedNow,
                                                                   std::span<const std::int64_t> targeters, double dt);
  // The countdown of slow, snare, monster stun immunity, ice slow, freeze
  // and stun, in that order; a slow or ice slow that runs out restores its
  // factor to 1.
  static void tickCrowdControl(HeadlessActor& actor, double dt) noexcept;

  // World operations: they queue the protection event a PvP stun or any
  // freeze arms.
  static bool applyIncomingStunToActor(HeadlessDungeonState& world, const std::string& actorId, double seconds,
                                       bool confusion = false, bool pvp = false);
  static double applyIncomingFreezeToActor(HeadlessDungeonState& world, const std::string& actorId, double seconds);
  [[nodiscard]] static std::vector<SimEvent> tickCombatStatus(HeadlessDungeonState& world, double dt);
};

}  // namespace quill::sim
