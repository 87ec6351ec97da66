/*
 * Decides by item kind whether a wearable can be enhanced, and derives its armour by applying the
 * crafted roll first and the level's growth second.
 */
#include "sim/progression/wearable_enhance.h"

#include "imports/item_catalog.h"
#include "sim/progression/weapon_upgrade.h"

namespace quill::sim {

bool WearableEnhance::supports(const ItemData* d) noexcept {
  if (d == nullptr) return false;
  switch (d->kind) {
    case ItemKind::armor:
    case ItemKind::helmet:
    case ItemKind::trousers:
    case ItemKind::boots:
      return true;
    case ItemKind::necklace:
      return d->unique;
    default:
      return false;
  }
}

std::int64_t WearableEnhance::effectiveArmor(const ItemData* d, std::int64_t level,
                                             const std::optional<CraftedItemData>& craft) {
  const std::int64_t rolled = CraftedItemData::rolledStat(d == nullptr ? 0 : d->armor, craft);
  // scaledStat hands back a base below 1 unchanged, so this keeps negative armour out.
  if (rolled < 1) return 0;
  return WeaponUpgrade::scaledStat(rolled, level, d->group);
}

}  // namespace quill::sim
