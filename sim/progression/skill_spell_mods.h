#pragma once
// Where the skill loadout changes spells and hits: cooldown cuts, radii,
// extra jumps and ricochets, damage per spell, crowd control added by skills,
// healing, player-versus-player numbers. A null loadout is "without an
// actor": every operation then gives its neutral value.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace quill::sim {

class Random;
class SkillLoadout;

// Crowd control a skill adds to a hit; the spell rules apply it.
struct SkillCrowdControl {
  std::string kind;  // "stun", "slow", "freeze" or "confusion"
  double durationSeconds = 0;
  double speedFactor = 0;  // 1 - slow percent / 100 for slows, else 0
  double chancePercent = 100;
  bool operator==(const SkillCrowdControl&) const = default;
};

class SkillSpellMods {
 public:
  using Loadout = const SkillLoadout*;

  [[nodiscard]] static bool spellLearned(std::int64_t spellId, Loadout loadout) noexcept;
  [[nodiscard]] static double cooldownCutSeconds(std::int64_t spellId, Loadout loadout) noexcept;
  // Never under 1 second from a cut, nor under a base already below 1.
  [[nodiscard]] static double cooldownSeconds(std::int64_t spellId, Loadout loadout, double base) noexcept;
  [[nodiscard]] static std::int64_t areaRadiusBonusTiles(std::int64_t spellId, Loadout loadout) noexcept;
  [[nodiscard]] static std::int64_t areaRadiusTiles(std::int64_t spellId, std::int64_t base, Loadout loadout) noexcept;
  [[nodiscard]] static std::int64_t chainBonusJumps(std::int64_t spellId, Loadout loadout) noexcept;
  [[nodiscard]] static double damagePercent(std::int64_t spellId, Loadout loadout) noexcept;
  [[nodiscard]] static double areaSecondaryDamagePercent(std::int64_t spellId, Loadout loadout) noexcept;
  [[nodiscard]] static std::int64_t ricochetTargets(std::int64_t spellId, Loadout loadout) noexcept;
  [[nodiscard]] static double ricochetPercent(std::optional<std::int64_t> spellId, Loadout loadout) noexcept;
  // (percent, count); the count is 0 unless at least 1 with a positive percent.
  [[nodiscard]] static std::pair<double, std::int64_t> bowSplit(Loadout loadout) noexcept;
  [[nodiscard]] static double snareSecondsFor(std::int64_t spellId, Loadout loadout) noexcept;
  [[nodiscard]] static std::int64_t finalTrapRadiusTiles(Loadout loadout, std::int64_t base) noexcept;
  [[nodiscard]] static double magicWallSeconds(Loadout loadout, double base) noexcept;
  [[nodiscard]] static double nightDashSeconds(Loadout loadout, double base) noexcept;
  [[nodiscard]] static double nightDashConfuseSeconds(Loadout loadout) noexcept;
  [[nodiscard]] static double shadowStepMultiplier(Loadout loadout, double base) noexcept;
  [[nodiscard]] static double doubleHitFactor(Loadout loadout) noexcept;
  [[nodiscard]] static double consumeSoulTickSeconds(Loadout loadout, double base) noexcept;
  [[nodiscard]] static double stalkFocusGainPerSecond(Loadout loadout) noexcept;
  [[nodiscard]] static double leapSplashPercent(Loadout loadout) noexcept;
  [[nodiscard]] static bool attacksKeepStealth(Loadout loadout) noexcept;
  [[nodiscard]] static bool enemyPullChallenges(Loadout loadout) noexcept;
  [[nodiscard]] static bool overhealToShield(Loadout loadout) noexcept;
  [[nodiscard]] static double summonMaxHpPercent(Loadout loadout) noexcept;
  [[nodiscard]] static double summonHealPercent(std::int64_t spellId, Loadout loadout) noexcept;

  [[nodiscard]] static std::int64_t healingEffectiveness(std::int64_t amount, Loadout loadout) noexcept;
  [[nodiscard]] static std::int64_t friendHealing(std::int64_t amount, Loadout loadout) noexcept;
  [[nodiscard]] static std::int64_t forceOfNatureTickDamage(std::int64_t damage, Loadout loadout) noexcept;
  [[nodiscard]] static std::int64_t armorPenetration(std::int64_t base, Loadout loadout) noexcept;

  struct HitInput {
    bool canCrit = false;
    std::int64_t damage = 0;
    bool targetImpaired = false;
    std::int64_t targetHp = 0;
    std::int64_t targetMaxHp = 0;
  };
  // Execute and preying percents, then a critical roll drawn from `random`
  // (only when the hit can crit and the loadout has a chance).
  [[nodiscard]] static std::int64_t hitBonuses(Loadout loadout, const HitInput& hit, Random& random,
                                               bool* critical = nullptr);
  struct PvpVictim {
    Loadout loadout = nullptr;
    std::int64_t hp = 0;
    std::int64_t maxHp = 0;
  };
  [[nodiscard]] static std::int64_t pvpDamage(Loadout attacker, std::int64_t damage, bool isSpell,
                                              const std::optional<PvpVictim>& victim) noexcept;

  [[nodiscard]] static bool crowdControlIsFromSkills(std::int64_t spellId) noexcept;
  [[nodiscard]] static std::optional<SkillCrowdControl> crowdControlFor(std::int64_t spellId, Loadout loadout);
  [[nodiscard]] static std::optional<SkillCrowdControl> enemyPushCrowdControl(Loadout loadout);
  // (speed factor, seconds).
  [[nodiscard]] static std::optional<std::pair<double, double>> frozenGroundSlow(Loadout loadout) noexcept;
  [[nodiscard]] static std::optional<std::pair<double, double>> groundFieldSlow(std::int64_t spellId, Loadout loadout);
};

}  // namespace quill::sim
