/*
 * Passes the forge's ability lookups and its rite resolver straight on to the unique ability
 * catalog, adding no checks itself.
 */
#include "sim/forge/forge_unique_abilities.h"

#include "sim/items/unique_item_rules.h"

namespace quill::sim {

std::shared_ptr<const UniqueWeaponAbility> forgeSourceAbility(std::int64_t itemClassId) {
  return UniqueAbilityCatalog::abilityFor(itemClassId);
}

void installForgeRiteResolver(std::shared_ptr<const UniqueWeaponAbility> (*resolver)(std::int64_t)) noexcept {
  UniqueAbilityCatalog::setRiteResolver(resolver);
}

}  // namespace quill::sim
