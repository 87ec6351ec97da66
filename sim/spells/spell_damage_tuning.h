#pragma once
// The per-spell multiplier on spell damage. It sits with the spell catalog,
// below combat, because combat's outgoing damage applies it to every spell
// hit and the periodic spell effects apply it to their own ticks.
#include <cstdint>
#include <optional>

namespace quill::sim {

class SpellDamageTuning {
 public:
  [[nodiscard]] static double multiplierFor(std::optional<std::int64_t> spellId) noexcept;
  // Positive damage times the multiplier, rounded, at least 1; anything else
  // unchanged.
  [[nodiscard]] static std::int64_t apply(std::int64_t damage, std::optional<std::int64_t> spellId) noexcept;
};

}  // namespace quill::sim
