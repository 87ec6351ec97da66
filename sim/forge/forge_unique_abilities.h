#pragma once
// The unique abilities the forge reads (a rite's source item) and the
// resolver it installs for equipped rites. Kept apart from the catalog,
// whose item-class lookups declare a class of the same name as the unique
// item rules.
#include <cstdint>
#include <memory>

#include "sim/items/unique_weapon_ability.h"

namespace quill::sim {

[[nodiscard]] std::shared_ptr<const UniqueWeaponAbility> forgeSourceAbility(std::int64_t itemClassId);
void installForgeRiteResolver(std::shared_ptr<const UniqueWeaponAbility> (*resolver)(std::int64_t)) noexcept;

}  // namespace quill::sim
