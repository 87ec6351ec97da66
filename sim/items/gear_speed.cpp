/*
 * Works out the speed bonus of one piece from its catalog values and enhancement, adds these up
 * over the worn equipment, and formats such a number for display.
 */
#include "sim/items/gear_speed.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "imports/item_balance.h"
#include "sim/items/item_class_lookups.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::sim {

double GearSpeed::bonusFor(double speedBonus, std::int64_t enhanceLevel, ItemKind kind, std::int64_t tier,
                           double wearDurationSeconds) noexcept {
  if (kind == ItemKind::boots) {
    // Boots with bonus 10, tier 3 and enhancement 5 give 10 + 6 + 2.5 = 18.5; the clamps cap the
    // added part at 24.
    return speedBonus + 2.0 * static_cast<double>(std::clamp<std::int64_t>(tier, 0, 7)) +
           0.5 * static_cast<double>(std::clamp<std::int64_t>(enhanceLevel, 0, 20));
  }
  return wearDurationSeconds < 1 ? 0.0 : speedBonus;
}

std::string GearSpeed::label(double value) {
  // The size limit keeps the cast within the integer range, and infinities and NaN must not reach
  // it.
  if (std::isfinite(value) && value == std::floor(value) && std::abs(value) < 1e15) {
    return std::to_string(static_cast<std::int64_t>(value));
  }
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.1f", value);
  return buf;
}

double equippedSpeedBonus(const std::map<std::int64_t, HeadlessInventoryEntry>& equipment) {
  double sum = 0;
  for (const auto& [slot, entry] : equipment) {
    if (slot < 0 || slot > 10) continue;
    const ItemBalanceEntry* d = ItemBalanceData::entryFor(entry.itemClassId);
    if (d == nullptr) continue;
    // The duration comes from the catalog entry, not from the wear time the worn item has left.
    sum += GearSpeed::bonusFor(static_cast<double>(d->speedBonus), entry.enhanceLevel, d->kind,
                               GearTiers::forgedTier(entry.itemClassId), static_cast<double>(d->wearDurationSeconds));
  }
  return sum;
}

}  // namespace quill::sim
