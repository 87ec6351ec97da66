#pragma once
// The small pure number rules of spells, shared with the client: damage
// tuning by spell, area falloff, shadow step, frost shatter, the blood aura
// and the presentation predicates. The inferno's follow-up shares and the
// bleed total are combat's, which deals those hits.
#include <cstdint>
#include <optional>

#include "imports/content_json.h"
#include "sim/combat/combat_math.h"
#include "sim/combat/dot_starts.h"
#include "sim/spells/spell_damage_tuning.h"

namespace quill::sim {

// Falloff from the centre, scaled down for secondary victims; 0.05..1.0.
[[nodiscard]] double areaSpellTargetDamageScale(bool secondaryRule, std::int64_t radius, bool primary,
                                                std::int64_t distance, double falloffEdge,
                                                double secondaryScale) noexcept;
// 1 / (1 + 0.34 (n - 1)) for a crowd of n in a radius of at least 2.
[[nodiscard]] double areaCrowdScale(std::int64_t victims, std::int64_t radius) noexcept;
[[nodiscard]] bool isSecondaryTargetSpell(std::int64_t spellId) noexcept;

class BloodAura {
 public:
  [[nodiscard]] static std::int64_t baseAmount(std::int64_t level, std::int64_t totalDamage);
  [[nodiscard]] static std::int64_t healForDamage(std::int64_t damage) noexcept;
};

// The spell level curve's bonus (combat's), 0 at level 0 or below.
[[nodiscard]] std::int64_t spellLevelBonus(std::int64_t level) noexcept;

}  // namespace quill::sim
