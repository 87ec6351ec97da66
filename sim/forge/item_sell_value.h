#pragma once
// What merchants pay for items: a unit of a stacking item, or a whole row of
// gear with half of what was invested in it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/items/crafted_item_data.h"

namespace quill::sim {

struct ItemSellValue {
  // 500 for the Blessed and Soul Gems; a tenth of a shard's salvage gold;
  // 50 per gear group for minerals; the catalog's salvage gold for goods; 0
  // for classes the catalog lacks.
  [[nodiscard]] static std::int64_t unit(std::int64_t itemClassId);
  // Gear: its salvage gold plus the gold refund of its investment; anything
  // else: its unit value.
  [[nodiscard]] static std::int64_t item(std::int64_t itemClassId, std::optional<std::int64_t> group = std::nullopt,
                                         std::int64_t enhanceLevel = 0,
                                         const std::vector<std::int64_t>& appliedShardClassIds = {},
                                         const std::optional<CraftedItemData>& craft = std::nullopt,
                                         const std::optional<std::string>& attackElement = std::nullopt);
};

}  // namespace quill::sim
