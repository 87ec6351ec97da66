#pragma once
// What the interface shows of an item: its name with the enhancement
// suffix, the label and value of its main combat stat, a necklace's
// regeneration and its material label, and a potion's restore labels. All
// read the item catalog; none keeps state.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imports/item_catalog.h"
#include "sim/items/crafted_item_data.h"

namespace quill::sim {

// An item as the bag holds it: class, crafted data and enhancement level.
struct ItemInstanceView {
  std::int64_t classId = 0;
  const CraftedItemData* crafted = nullptr;
  std::int64_t enhanceLevel = 0;
};

class ItemDisplay {
 public:
  [[nodiscard]] static std::string nameForId(std::int64_t itemId, std::int64_t enhanceLevel = 0);
  [[nodiscard]] static std::string name(const ItemInstanceView& item);
  // "Armor" for body pieces, "Atk" for everything else.
  [[nodiscard]] static std::string combatStatLabelForId(std::int64_t itemId);
  [[nodiscard]] static std::int64_t combatStatValueForId(std::int64_t itemId, const CraftedItemData* crafted,
                                                         std::int64_t enhanceLevel);
  [[nodiscard]] static double necklaceRegenPercentForId(std::int64_t itemId, std::int64_t enhanceLevel);
  [[nodiscard]] static std::string materialLabelForId(std::int64_t itemId, std::int64_t tier);
};

// "+50 HP", then "+20 mana", each with " +N% max" when a percent is set.
[[nodiscard]] std::vector<std::string> potionRestoreLabels(const ItemData& item);

// The stat rules these texts use.
namespace ItemStatRules {
// The trimmed name, then " +level" when the level is above 0.
[[nodiscard]] std::string displayName(const std::string& name, std::int64_t level);
// The trimmed name without its leading material word.
[[nodiscard]] std::string stripMaterialPrefix(const std::string& name);
// The stat after `level` enhancements (clamped to 0..20), each adding at least `minimumStep`.
[[nodiscard]] std::int64_t scaledStat(std::int64_t base, std::int64_t level, std::int64_t minimumStep);
[[nodiscard]] std::string materialLabelFor(std::optional<ItemKind> kind, std::int64_t tier);
// A crafted roll scales a stat by its percent (80..120); no roll leaves it.
[[nodiscard]] std::int64_t rolledStat(std::int64_t base, const CraftedItemData* crafted);
[[nodiscard]] double necklaceRegenPercent(std::int64_t enhanceLevel, std::int64_t group, ItemKind kind, bool unique);
}  // namespace ItemStatRules

}  // namespace quill::sim
