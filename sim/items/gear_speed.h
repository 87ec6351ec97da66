#pragma once
// The movement speed gear grants: boots by their tier and enhancement, any
// other piece only while it is a timed item. The world adds it to the
// natural walk speed; the item card shows the same number.
#include <cstdint>
#include <map>
#include <string>

#include "imports/item_kind.h"

namespace quill::sim {

struct HeadlessInventoryEntry;

class GearSpeed {
 public:
  // Boots: their bonus + 2 per tier (0..7) + 0.5 per enhancement (0..20);
  // anything else shows its speed only when it is a timed item.
  [[nodiscard]] static double bonusFor(double speedBonus, std::int64_t enhanceLevel, ItemKind kind, std::int64_t tier,
                                       double wearDurationSeconds) noexcept;
  // A whole value as an integer, otherwise with one decimal.
  [[nodiscard]] static std::string label(double value);
};

// The flat bonus of everything equipped in slots 0 to 10, in pixels a second.
[[nodiscard]] double equippedSpeedBonus(const std::map<std::int64_t, HeadlessInventoryEntry>& equipment);

}  // namespace quill::sim
