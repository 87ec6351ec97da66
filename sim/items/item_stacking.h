#pragma once
// Which item classes stack: one bag row holds any number of units of a
// stackable class, while every unit of any other class takes a row of its own.
#include <cstdint>

namespace quill::sim {

struct HeadlessInventoryEntry;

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

// Whether an incoming row joins a kept one as one stack: the same class,
// stackable and not unique, at the same enhancement, tier and element. The
// stash, trade and chest moves all merge by this rule.
[[nodiscard]] bool rowsStackTogether(const HeadlessInventoryEntry& kept, const HeadlessInventoryEntry& incoming,
                                     StackableTest stackable);

[[nodiscard]] constexpr bool isRegularCrystalShard(std::int64_t itemClassId) noexcept {
  return itemClassId >= 9600 && itemClassId <= 9617;
}

}  // namespace quill::sim
