#pragma once
// The two procs of plain weapon swings: shards socketed into the weapon stun
// the target with lightning or slow it with ice, and the double-hit buff
// turns a melee swing into two (a second swing inside a short grace window
// earns a follow-up too, so both hands of a dual wield can).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;
class Random;

struct ShardAutoAttackProcResult {
  // "stun", "shard_ice_slow", or none when nothing took.
  std::optional<std::string> kind;
  // The stun seconds, or the slow seconds when nothing stunned.
  double seconds = 0;
  double slowSeconds = 0;
  double slowFactor = 0;

  bool operator==(const ShardAutoAttackProcResult&) const = default;
};

class ShardCombatProcs {
 public:
  static constexpr double kStunSeconds = 2.0;
  static constexpr double kSlowSeconds = 2.0;

  // The stun roll always comes before the slow roll; a chance of 0 or less
  // draws nothing, and an ice slow of 100 % chance or more draws nothing.
  [[nodiscard]] static ShardAutoAttackProcResult tryApplyOnAutoAttack(std::string_view attackKind,
                                                                      const std::string& attackerId, Random& random,
                                                                      const std::optional<std::string>& targetActorId,
                                                                      std::optional<std::int64_t> targetEntityId,
                                                                      HeadlessDungeonState& world);
  [[nodiscard]] static bool _tryLightningStunOnActor(double chance, Random& random, const std::string& actorId,
                                                     HeadlessDungeonState& world);
  [[nodiscard]] static bool _tryIceSlowOnActor(double chance, double factor, Random& random, HeadlessActor& target);
  // The stun seconds the monster really took, after its resistance.
  [[nodiscard]] static double _tryLightningStunOnMonster(double chance, Random& random, std::int64_t entityId,
                                                         HeadlessDungeonState& world);
  [[nodiscard]] static bool _tryIceSlowOnMonster(double chance, double factor, Random& random, std::int64_t entityId,
                                                 HeadlessDungeonState& world);
};

class DoubleHitProc {
 public:
  static constexpr std::int64_t kSpellId = 9054;
  static constexpr double kGraceSeconds = 0.25;
  static constexpr double kLockoutSeconds = 0.2;

  // Whether this swing earns an immediate follow-up swing. A proc starts the
  // buff's cooldown and opens the grace window; follow-ups never chain.
  [[nodiscard]] static bool consumeDoubleHitFollowUp(HeadlessActor* attacker, std::string_view attackKind,
                                                     bool followUp, bool fromPaidSpell);
  // The cooldown of the buff after a proc, with the skills' and the gear's
  // cooldown reductions.
  static void startCooldown(HeadlessActor& attacker);
  static void tickDoubleHitProcGrace(HeadlessActor& actor, double dt) noexcept;
  static void clearDoubleHitProcGrace(HeadlessActor& actor) noexcept;
};

}  // namespace quill::sim
