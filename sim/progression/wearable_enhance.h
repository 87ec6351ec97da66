#pragma once
// Which wearable items take an upgrade (armour pieces, and necklaces that are
// unique) and the armour an upgraded piece gives. The forge's enhancement
// rolls the level itself.
#include <cstdint>
#include <optional>

#include "sim/items/crafted_item_data.h"

namespace quill::sim {

struct ItemData;

class WearableEnhance {
 public:
  [[nodiscard]] static bool supports(const ItemData* definition) noexcept;
  [[nodiscard]] static std::int64_t effectiveArmor(const ItemData* definition, std::int64_t enhanceLevel,
                                                   const std::optional<CraftedItemData>& craft);
};

}  // namespace quill::sim
