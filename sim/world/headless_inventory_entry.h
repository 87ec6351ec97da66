#pragma once
// One item in a bag slot, an equipment slot, a stash slot or an escrow: the
// world's own form of an item, copied (never shared) whenever it changes owner.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/items/crafted_item_data.h"

namespace quill::sim {

struct HeadlessInventoryEntry {
  std::optional<std::string> itemInstanceId;
  std::int64_t itemClassId = 0;
  std::int64_t count = 1;
  std::int64_t enhanceLevel = 0;
  std::int64_t materialTier = 0;
  std::optional<double> wearRemainingSeconds;
  std::optional<std::string> attackElement;
  std::vector<std::int64_t> appliedShardClassIds;
  std::optional<std::string> boundPlayerName;
  std::optional<CraftedItemData> craft;

  bool operator==(const HeadlessInventoryEntry&) const = default;

  // The item art to draw: a forged item's look, else its class.
  [[nodiscard]] std::int64_t artClassId() const noexcept {
    return craft && craft->look > 0 ? craft->look : itemClassId;
  }

  // A usable bag entry that survives the stored row form unchanged while no
  // item catalog is installed: a valid instance id, tier 0 and no binding,
  // because reading a row takes both from the catalog.
  [[nodiscard]] static HeadlessInventoryEntry sample(int seed);
};

}  // namespace quill::sim
