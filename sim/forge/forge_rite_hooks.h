#pragma once
// The defensive, scaling and resistance rites where the world's hit, the
// combat sheet and the tick call them: block, bulwark and mana rebound; might,
// conduit, well and ward; elemental resistance, colossus and tempering. Like
// the PvP rites they are compiled into the combat library; their memory is
// the world's `defensiveRites`, `scalingWards` and `tempering`.
#include <cstdint>
#include <optional>
#include <string>

#include "sim/items/passive_families.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;

class ForgeDefensiveRites {
 public:
  static constexpr double kBulwarkHpFraction = 0.35;
  static constexpr double kBlockStackSeconds = 10.0;
  static constexpr std::int64_t kFreePushSpellId = 9052;

  struct Rite {
    double cooldownSeconds = 0;
    double percent = 0;
  };

  // Counts the hit; true when the actor's block rite blocks it.
  [[nodiscard]] static bool blocksHit(HeadlessDungeonState& world, const HeadlessActor& actor);
  [[nodiscard]] static std::int64_t blockEveryHitsForActor(const HeadlessActor& actor);
  static void raiseBulwark(HeadlessDungeonState& world, HeadlessActor& actor);
  [[nodiscard]] static std::optional<Rite> bulwarkForActor(const HeadlessActor& actor);
  static void manaRebound(HeadlessDungeonState& world, HeadlessActor& actor);
  [[nodiscard]] static std::optional<Rite> manaReboundForActor(const HeadlessActor& actor);
  [[nodiscard]] static std::int64_t manaReboundAmountFor(std::int64_t maxMana, double percent) noexcept;
  // A shield left without mana goes down, and its rebound fires.
  static void breakDrainedMagicShield(HeadlessDungeonState& world, HeadlessActor& actor);
};

class ForgeScalingRites {
 public:
  [[nodiscard]] static double mightPercentForActor(const HeadlessActor& actor);
  [[nodiscard]] static double conduitPercentForActor(const HeadlessActor& actor);
  [[nodiscard]] static double manaRegenPercentPerTickForActor(const HeadlessActor& actor);
  // Half as strong against players.
  [[nodiscard]] static std::int64_t bonusFor(std::int64_t base, double percent, bool vsPlayer = false) noexcept;
  [[nodiscard]] static std::int64_t basicHitBonus(const HeadlessActor& actor, bool vsPlayer);
  [[nodiscard]] static std::int64_t spellHitBonus(const HeadlessActor& actor, bool vsPlayer);
  // Might on a basic hit, conduit on a paid spell hit, times the area scale
  // clamped to 0..1.
  [[nodiscard]] static std::int64_t applyOutgoing(const HeadlessActor& actor, bool basicHit, std::int64_t damage,
                                                  bool paidSpellHit, double areaScale, bool vsPlayer = false);
  struct Ward {
    double percent = 0;
    double refillSeconds = 0;
  };
  [[nodiscard]] static std::optional<Ward> wardForActor(const HeadlessActor& actor);
  [[nodiscard]] static std::int64_t absorbWithWard(HeadlessDungeonState& world, const HeadlessActor& actor,
                                                   std::int64_t damage);
};

class ForgeResistanceRites {
 public:
  static constexpr double kCapPercent = 75.0;

  struct Tempering {
    std::int64_t maxStacks = 0;
    double percentPerStack = 0;
  };

  // The seal rites' family value plus colossus, for the combat sheet.
  [[nodiscard]] static double elementalPercent(const AbilityList& abilities, std::int64_t maxHp) noexcept;
  [[nodiscard]] static double colossusPercent(const AbilityList& abilities, std::int64_t maxHp) noexcept;
  [[nodiscard]] static std::optional<Tempering> temperingFor(const AbilityList& abilities) noexcept;
  [[nodiscard]] static double temperingPercent(const AbilityList& abilities, std::int64_t stacks) noexcept;
  [[nodiscard]] static double temperingPercentForActor(const HeadlessDungeonState& world, const HeadlessActor& actor);
  [[nodiscard]] static double tempered(double value, double bonus, double cap) noexcept;
  // After every hit that took something from the actor, a lethal one too.
  static void temperOnHitTaken(HeadlessDungeonState& world, HeadlessActor& actor);
  // Right after the combat sheet recomputed the actor's defences from gear.
  static void onSheetRebuilt(HeadlessDungeonState& world, HeadlessActor& actor);
  static void tick(HeadlessDungeonState& world, double seconds);

 private:
  static void _apply(HeadlessDungeonState& world, HeadlessActor& actor);
  static void _restore(HeadlessDungeonState& world, HeadlessActor& actor);
};

}  // namespace quill::sim
