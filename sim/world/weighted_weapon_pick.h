#pragma once
// The weighted weapon pick that reward rolls use when every candidate is a
// weapon: a weapon family is drawn by the character's proficiency in it,
// then a weapon of that family, so a swordsman is mostly rewarded swords.
#include <cstdint>
#include <optional>
#include <vector>

#include "imports/weapon_family.h"

namespace quill::sim {

class ElementProgression;
class Random;
struct WeaponRewardPick;

// Five times the level of the family's combat skill; a wand, five times the
// highest elemental skill level.
[[nodiscard]] std::int64_t weaponFamilyWeight(WeaponFamily family, const ElementProgression& progression) noexcept;

// The family of a catalog weapon, or none for an id the catalog does not
// hold as a weapon.
[[nodiscard]] std::optional<WeaponFamily> weaponFamilyOfItem(std::int64_t itemId);
[[nodiscard]] bool isWeaponItem(std::int64_t itemId);

// One id of the list: a family by weight, then a weapon of it uniformly;
// uniformly among all when every weight is 0. 0 for an empty list.
[[nodiscard]] std::int64_t pickWeightedWeapon(Random& random, const ElementProgression& progression,
                                              const std::vector<std::int64_t>& weapons);

// The pick a reward roll takes for this character; the progression must
// outlive it.
[[nodiscard]] WeaponRewardPick weaponRewardPickFor(const ElementProgression& progression);

}  // namespace quill::sim
