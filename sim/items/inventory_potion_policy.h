#pragma once
// The potion carry cap: at most 100 units of health potions and 100 units of
// mana potions in a bag, summed over every row of that kind.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "sim/world/headless_inventory_entry.h"

namespace quill::sim {

enum class PotionCarryKind { health, mana };

// Class id and count pairs, in the order a grant names them.
using ClassQuantities = std::vector<std::pair<std::int64_t, std::int64_t>>;

struct InventoryPotionPolicy {
  static constexpr std::int64_t kCarryCap = 100;

  // Health for a healing item that heals hit points and no mana, mana for the
  // reverse; none otherwise (also for one that heals both).
  [[nodiscard]] static std::optional<PotionCarryKind> carryKindFor(std::int64_t itemClassId);
  [[nodiscard]] static bool isPotionClass(std::int64_t itemClassId) { return carryKindFor(itemClassId).has_value(); }
  [[nodiscard]] static std::int64_t carriedCount(const std::vector<HeadlessInventoryEntry>& bag, PotionCarryKind kind);
  [[nodiscard]] static std::int64_t carriedCountForClass(const std::vector<HeadlessInventoryEntry>& bag,
                                                         std::int64_t itemClassId);
  // False when the count is above 0, the class has a carry kind and the
  // units already carried plus the count pass the cap.
  [[nodiscard]] static bool canAddToInventory(std::int64_t count, const std::vector<HeadlessInventoryEntry>& bag,
                                              std::int64_t itemClassId);
  // Whether the bag respects the caps once the entries' units are added
  // (entries with a class or count below 1 are ignored).
  [[nodiscard]] static bool canGrantEntries(const std::vector<HeadlessInventoryEntry>& entries,
                                            const std::vector<HeadlessInventoryEntry>& bag);
  // The same for a map of class to count; an empty map is always allowed.
  [[nodiscard]] static bool canGrantQuantities(const std::vector<HeadlessInventoryEntry>& bag,
                                               const ClassQuantities& quantities);
  // The bag with every row past a cap shortened or removed, in bag order.
  [[nodiscard]] static std::vector<HeadlessInventoryEntry> trimInventoryToCaps(
      const std::vector<HeadlessInventoryEntry>& bag);
};

}  // namespace quill::sim
