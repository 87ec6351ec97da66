#pragma once
// Which item classes stack: one bag row holds any number of units of a
// stackable class, while every unit of any other class takes a row of its own.
#include <cstdint>

namespace quill::sim {

// A test the bag and grant rules are handed, so a caller (the client, a
// test) can stand in for the catalog.
using StackableTest = bool (*)(std::int64_t itemClassId);

// A generic catalog item with a stack size above 1 that is not unique; the
// regular crystal shards are not materials.
[[nodiscard]] bool isStackableMaterial(std::int64_t itemClassId);
// The shop's rule: the regular crystal shards, stackable materials and the
// healing, ammunition, scroll and rune kinds. Unknown classes never stack.
[[nodiscard]] bool isStackableItem(std::int64_t itemClassId);
// The bag's rule: the shop's rule, but never for a unique class.
[[nodiscard]] bool headlessStackableItem(std::int64_t itemClassId);
// The catalog entry's unique flag; false for an unknown class.
[[nodiscard]] bool isUniqueItemClass(std::int64_t itemClassId);

[[nodiscard]] constexpr bool isRegularCrystalShard(std::int64_t itemClassId) noexcept {
  return itemClassId >= 9600 && itemClassId <= 9617;
}

}  // namespace quill::sim
