#pragma once
// The ten hotbar slots and the two potion binds of an actor, as the world
// stores them: only ids a hotbar may hold survive.
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/items/inventory_potion_policy.h"

namespace quill::sim {

using HotbarSlots = std::vector<std::optional<std::int64_t>>;

struct HotbarAuthority {
  static constexpr std::size_t kSlotCount = 10;

  // 9001 in the first slot, the other nine empty.
  [[nodiscard]] static HotbarSlots defaultSlots();
  // Empty for ids below 1, the coin classes 2148..2159 and the spells 9019,
  // 9025, 9039 and 9041, which have no hotbar use.
  [[nodiscard]] static std::optional<std::int64_t> sanitizeId(std::optional<std::int64_t> id) noexcept;
  // Exactly ten entries from the first ten; none gives the default slots when
  // `missingMeansDefault`, else ten empty entries.
  [[nodiscard]] static HotbarSlots sanitize(const std::optional<HotbarSlots>& slots, bool missingMeansDefault = false);
  [[nodiscard]] static std::optional<std::int64_t> sanitizePotionBind(std::optional<std::int64_t> id,
                                                                      PotionCarryKind kind);
  [[nodiscard]] static std::optional<std::int64_t> sanitizeHealthPotionBind(std::optional<std::int64_t> id) {
    return sanitizePotionBind(id, PotionCarryKind::health);
  }
  [[nodiscard]] static std::optional<std::int64_t> sanitizeManaPotionBind(std::optional<std::int64_t> id) {
    return sanitizePotionBind(id, PotionCarryKind::mana);
  }
};

}  // namespace quill::sim
