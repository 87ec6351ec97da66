/*
 * Finds a category by its index in the name table; an absent, unknown or differently cased name
 * gives all.
 */
#include "sim/items/item_category.h"

namespace quill::sim {

ItemCategory itemCategoryFromName(std::optional<std::string_view> name) noexcept {
  if (!name) return ItemCategory::all;
  for (std::size_t i = 0; i < kItemCategoryNames.size(); ++i) {
    if (kItemCategoryNames[i] == *name) return static_cast<ItemCategory>(i);
  }
  return ItemCategory::all;
}

}  // namespace quill::sim
