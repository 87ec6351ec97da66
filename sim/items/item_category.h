#pragma once
// The categories that the bag and stash screens filter by and that bulk stash
// moves take. `all` is a filter value only: no item belongs to it.
#include <array>
#include <string_view>

namespace quill::sim {

enum class ItemCategory { all, weapons, armor, consumables, materials };

// Indexed by the enumeration, so the wire can name a category by its constant.
inline constexpr std::array<std::string_view, 5> kItemCategoryNames = {"all", "weapons", "armor", "consumables",
                                                                       "materials"};

}  // namespace quill::sim
