#pragma once
// How a hit puts burning or spell bleeding on its victim. Combat starts these
// effects when a hit carries them (spells, arrows, unique weapons); the spell
// rules' damage-over-time step ticks what is started here.
#include <cstdint>
#include <optional>
#include <string>

namespace quill::sim {

class HeadlessDungeonState;

class BleedingMath {
 public:
  // 0 for a hit below 1, else half the hit (halves away from zero), at least 1.
  [[nodiscard]] static std::int64_t spellBleedTotalForHit(std::int64_t hitDamage) noexcept;
};

class DotStarts {
 public:
  // A new burn always replaces the old one, whoever set it; a missing or dead
  // victim is left alone.
  static void startBurningActor(HeadlessDungeonState& world, const std::string& actorId, std::int64_t damagePerTick,
                                const std::optional<std::string>& sourceActorId, std::int64_t tickCount,
                                double durationSeconds, double tickIntervalSeconds);
  static void startBurningMonster(HeadlessDungeonState& world, std::int64_t entityId, std::int64_t damagePerTick,
                                  const std::optional<std::string>& sourceActorId, std::int64_t tickCount,
                                  double durationSeconds, double tickIntervalSeconds);
  // Spell bleeding stacks: the hit's bleed total joins what is still owed,
  // the tick count starts over and the time is the new duration. The tick
  // accumulator is kept, so the next tick may come sooner after a restart.
  static void startBleedingActor(HeadlessDungeonState& world, const std::string& actorId, std::int64_t hitDamage,
                                 const std::optional<std::string>& sourceActorId, double durationSeconds);
  static void startBleedingMonster(HeadlessDungeonState& world, std::int64_t entityId, std::int64_t hitDamage,
                                   const std::optional<std::string>& sourceActorId, double durationSeconds);
};

}  // namespace quill::sim
