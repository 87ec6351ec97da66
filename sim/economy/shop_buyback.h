#pragma once
// What the NPC shops pay for what players sell them: the item's own sell
// value, raised to the shops' group buy price and to a quarter of the
// cheapest gold price a vendor asks for it, and capped so a plain item never
// sells back for more than half of what it costs. The simulation and the
// shop screens read the same prices from here.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/items/crafted_item_data.h"

namespace quill::sim {

struct ShopBuyback {
  // One unit of a stacking item.
  [[nodiscard]] static std::int64_t buybackUnitPrice(std::int64_t itemClassId, std::int64_t group);
  // One whole row of a non-stacking item.
  [[nodiscard]] static std::int64_t buybackPrice(std::int64_t itemClassId, std::int64_t group,
                                                 std::int64_t enhanceLevel,
                                                 const std::vector<std::int64_t>& appliedShardClassIds,
                                                 const std::optional<CraftedItemData>& craft,
                                                 const std::optional<std::string>& attackElement);
  // The shops' buy price of a group: the last vendor of the price list that
  // names the group sets it.
  [[nodiscard]] static std::optional<std::int64_t> groupBuyPrice(std::int64_t group);
  // The lowest gold price per unit any vendor asks; 0 when one gives it away
  // in any currency; none when none sells it for gold.
  [[nodiscard]] static std::optional<double> cheapestGoldUnitPrice(std::int64_t itemClassId);
  // +1..+9: 500 a level; +10 on: 4,500 doubled once a level from +10 (saturating).
  [[nodiscard]] static std::int64_t enhanceBonus(std::int64_t enhanceLevel);
};

}  // namespace quill::sim
