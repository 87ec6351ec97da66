#pragma once
// Base maximum hit points and mana from the level and the skill loadout. The
// tree's percentage bonuses act through the tree-wide ability instead.
#include <cstdint>
#include <optional>
#include <string_view>

#include "sim/progression/skill_allocation.h"

namespace quill::sim {

class CharacterVitals {
 public:
  [[nodiscard]] static std::int64_t maxHitPointsFor(std::int64_t level,
                                                    std::optional<std::string_view> hunterClassId = std::nullopt,
                                                    const SkillAllocation* skillPoints = nullptr);
  [[nodiscard]] static std::int64_t maxManaFor(std::optional<std::string_view> hunterClassId, std::int64_t level,
                                               const SkillAllocation* skillPoints);
};

}  // namespace quill::sim
