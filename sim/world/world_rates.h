#pragma once
// A world's experience, drop, proficiency and regeneration rates, always held
// sanitised, and the percent rules that combine them with bonus percents.
#include <cstdint>

namespace quill::sim {

enum class GameDifficulty { easy, normal, hard };

[[nodiscard]] double regenerationFactor(GameDifficulty difficulty) noexcept;

struct WorldRates {
  std::int64_t xpMultiplier = 1;
  std::int64_t dropRateMultiplier = 1;
  GameDifficulty difficulty = GameDifficulty::normal;
  double xpRate = 1.0;
  double dropRate = 1.0;
  double proficiencyRate = 1.0;
  double regenRate = 1.0;
  bool operator==(const WorldRates&) const = default;

  // 1.0 for an infinite or not-a-number rate, else clamped into [0.1, 10].
  [[nodiscard]] static double clampRate(double rate) noexcept;
  // Clamped into [1, 10].
  [[nodiscard]] static std::int64_t clampMultiplier(std::int64_t multiplier) noexcept;
  [[nodiscard]] WorldRates sanitizedCopy() const noexcept;
};

class WorldRateRules {
 public:
  // (bonus + 100) x clampRate(rate) - 100, to the nearest integer (halves away from zero).
  [[nodiscard]] static std::int64_t combinedPercent(std::int64_t bonusPercent, double rate) noexcept;
  [[nodiscard]] static std::int64_t applyPercent(std::int64_t amount, std::int64_t percent) noexcept;
  [[nodiscard]] static double applyChancePercent(std::int64_t percent, double chance) noexcept;
};

}  // namespace quill::sim
