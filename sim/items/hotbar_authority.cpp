/*
 * Filters hotbar slots and potion binds through one id check, sanitizeId, so both refuse the same
 * ids; a refused id becomes an empty value, not an error.
 */
#include "sim/items/hotbar_authority.h"

#include "sim/items/currency.h"

namespace quill::sim {

HotbarSlots HotbarAuthority::defaultSlots() {
  HotbarSlots slots(kSlotCount);
  slots[0] = 9001;
  return slots;
}

std::optional<std::int64_t> HotbarAuthority::sanitizeId(std::optional<std::int64_t> id) noexcept {
  if (!id || *id < 1 || isCurrencyClassId(*id)) return std::nullopt;
  if (*id == 9019 || *id == 9025 || *id == 9039 || *id == 9041) return std::nullopt;
  return id;
}

HotbarSlots HotbarAuthority::sanitize(const std::optional<HotbarSlots>& slots, bool missingMeansDefault) {
  if (!slots) return missingMeansDefault ? defaultSlots() : HotbarSlots(kSlotCount);
  HotbarSlots out(kSlotCount);
  // A refused id leaves its slot empty without shifting later ones; a shorter list leaves the tail
  // empty.
  for (std::size_t i = 0; i < kSlotCount && i < slots->size(); ++i) out[i] = sanitizeId((*slots)[i]);
  return out;
}

std::optional<std::int64_t> HotbarAuthority::sanitizePotionBind(std::optional<std::int64_t> id, PotionCarryKind kind) {
  const auto clean = sanitizeId(id);
  // A mana potion offered as the health bind is dropped, as is an item that is no potion.
  if (!clean || InventoryPotionPolicy::carryKindFor(*clean) != kind) return std::nullopt;
  return clean;
}

}  // namespace quill::sim
