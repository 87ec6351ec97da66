#pragma once
// The upgrade rolls on wearable items: armour pieces, and necklaces that are
// unique. The item's enhance level is the caller's; these rules read its
// definition and change only the level they are handed.
#include <cstdint>
#include <optional>

#include "sim/items/crafted_item_data.h"

namespace quill::sim {

class Random;
struct ItemData;

class WearableEnhance {
 public:
  [[nodiscard]] static bool supports(const ItemData* definition) noexcept;
  [[nodiscard]] static bool canApply(const ItemData* definition, std::int64_t enhanceLevel) noexcept;
  // None when the item does not accept the scroll (level untouched); else the success flag.
  [[nodiscard]] static std::optional<bool> apply(const ItemData* definition, std::int64_t& enhanceLevel, Random& random);
  [[nodiscard]] static bool canApplyBlessed(const ItemData* definition, std::int64_t enhanceLevel) noexcept;
  // False, level untouched, when the item does not accept the gem.
  [[nodiscard]] static bool applyBlessed(const ItemData* definition, std::int64_t& enhanceLevel, Random& random);
  [[nodiscard]] static std::int64_t effectiveArmor(const ItemData* definition, std::int64_t enhanceLevel,
                                                   const std::optional<CraftedItemData>& craft);
};

}  // namespace quill::sim
