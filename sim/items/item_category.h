#pragma once
// The categories that the bag and stash screens filter by and that bulk stash
// moves take. `all` is a filter value only: no item belongs to it.
#include <array>
#include <optional>
#include <string_view>

namespace quill::sim {

enum class ItemCategory { all, weapons, armor, consumables, materials };

// Indexed by the enumeration, so the wire can name a category by its constant.
inline constexpr std::array<std::string_view, 5> kItemCategoryNames = {"all", "weapons", "armor", "consumables",
                                                                       "materials"};

[[nodiscard]] constexpr std::string_view itemCategoryName(ItemCategory category) noexcept {
  return kItemCategoryNames[static_cast<std::size_t>(category)];
}

// An exact, case-sensitive match; any other text, or none, is `all`, so that a
// category a newer peer knows never fails a message.
[[nodiscard]] ItemCategory itemCategoryFromName(std::optional<std::string_view> name) noexcept;

}  // namespace quill::sim
