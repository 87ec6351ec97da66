#pragma once
// Which hand and which ring a quick equip fills next when both of a pair are
// taken: the pair's slots are used in turn, so quick-equipping two rings in a
// row replaces both instead of the same one twice.
#include <cstdint>

namespace quill::sim {

struct QuickEquipRotation {
  std::int64_t nextHandSlot = 1;
  std::int64_t nextRingSlot = 4;
  bool operator==(const QuickEquipRotation&) const = default;
};

}  // namespace quill::sim
