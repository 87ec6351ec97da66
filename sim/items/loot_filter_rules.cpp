/*
 * Runs one pile through the filter as a chain of tests in which the first that applies decides.
 * Currency, unique items and consumables are settled by their own flags and never reach the group
 * or tier minimums.
 */
#include "sim/items/loot_filter_rules.h"

#include <algorithm>

#include "imports/item_balance.h"
#include "imports/weapon_family.h"

namespace quill::sim {

bool LootFilterRules::passes(const GroundLootSnapshot& pile, const LootFilterConfig& filter,
                             const std::set<std::int64_t>& knownRecipes) {
  if (pile.currency()) return filter.pickGold;
  const ItemBalanceEntry* e = ItemBalanceData::entryFor(pile.itemClassId);
  // Tested before the unique flag, so a known recipe is left behind even when unique items are
  // wanted.
  if (e != nullptr && e->forgeRecipe && filter.skipKnownRecipes && knownRecipes.contains(pile.itemClassId)) {
    return false;
  }
  // A class without a catalog entry offers nothing to judge by, so it is taken.
  if (e == nullptr) return true;
  if (e->unique) return filter.pickUniques;
  if (e->kind == ItemKind::healing || e->kind == ItemKind::ammo || e->kind == ItemKind::scroll ||
      e->kind == ItemKind::rune) {
    return filter.pickConsumables;
  }
  // Items without a positive group escape the minimum: at 5, group 4 is refused while 0 and 5 go
  // on.
  if (filter.minGroup > 0 && e->group > 0 && e->group < filter.minGroup) return false;
  if (e->kind == ItemKind::weapon) {
    const std::optional<std::string_view> explicitFamily =
        e->weaponFamily ? std::optional<std::string_view>(*e->weaponFamily) : std::nullopt;
    if (resolveWeaponFamily(e->name, e->twoHanded, e->usesAmmo, explicitFamily) == WeaponFamily::wand) {
      // The pile's own element overrides the catalog's; a wand with neither cannot be excluded.
      const std::optional<std::string> element = pile.attackElement ? pile.attackElement : e->attackElement;
      if (element && std::find(filter.excludedWandElements.begin(), filter.excludedWandElements.end(), *element) !=
                         filter.excludedWandElements.end()) {
        return false;
      }
    }
    if (filter.minMaterialTier > 0 && pile.materialTier < filter.minMaterialTier) return false;
  }
  return true;
}

}  // namespace quill::sim
