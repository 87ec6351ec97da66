/*
 * Draws one weapon id from a list, favouring the families the character is skilled in. Each id is
 * mapped to its family through the item catalog, each family found gets one weight from the
 * progression, and a random number selects a family and then a weapon in it. The last function
 * wraps this draw for the reward code, bound to one character's progression.
 */
#include "sim/world/weighted_weapon_pick.h"

#include <algorithm>

#include "dungeon/dungeon_rewards.h"
#include "imports/item_balance.h"
#include "sim/core/numbers.h"
#include "sim/core/random.h"
#include "sim/progression/combat_skill.h"

namespace quill::sim {

std::int64_t weaponFamilyWeight(WeaponFamily family, const ElementProgression& progression) noexcept {
  std::int64_t level = 0;
  // With elemental levels of 3, 8 and 0 a wand weighs 8 * 5 = 40; the levels are not added up.
  if (family == WeaponFamily::wand) {
    for (const CombatSkill skill : kElementalSkills) level = std::max(level, progression.levelOf(skill));
  } else {
    level = progression.levelOf(combatSkillForWeaponFamily(family));
  }
  return saturatingMul(level, 5);
}

std::optional<WeaponFamily> weaponFamilyOfItem(std::int64_t itemId) {
  const ItemBalanceEntry* e = ItemBalanceData::entryFor(itemId);
  if (e == nullptr || e->kind != ItemKind::weapon) return std::nullopt;
  std::optional<std::string_view> explicitFamily;
  if (e->weaponFamily) explicitFamily = *e->weaponFamily;
  return resolveWeaponFamily(e->name, e->twoHanded, e->usesAmmo, explicitFamily);
}

bool isWeaponItem(std::int64_t itemId) {
  const ItemBalanceEntry* e = ItemBalanceData::entryFor(itemId);
  return e != nullptr && e->kind == ItemKind::weapon;
}

std::int64_t pickWeightedWeapon(Random& random, const ElementProgression& progression,
                                const std::vector<std::int64_t>& weapons) {
  if (weapons.empty()) return 0;
  // The families in the order their first weapon is listed, so one seed
  // always walks the same way.
  std::vector<std::pair<WeaponFamily, std::int64_t>> families;
  // Runs parallel to the weapons list, index by index. An id without a family keeps an empty slot,
  // so it matches no chosen family later.
  std::vector<std::optional<WeaponFamily>> familyOf;
  familyOf.reserve(weapons.size());
  std::int64_t total = 0;
  for (const std::int64_t id : weapons) {
    const std::optional<WeaponFamily> f = weaponFamilyOfItem(id);
    familyOf.push_back(f);
    // A family is weighed once, however many of its weapons are listed, so a long row of swords
    // does not make swords likelier.
    if (!f || std::any_of(families.begin(), families.end(), [&](const auto& p) { return p.first == *f; })) continue;
    const std::int64_t w = weaponFamilyWeight(*f, progression);
    families.emplace_back(*f, w);
    total = saturatingAdd(total, w);
  }
  const auto uniform = [&](const std::vector<std::int64_t>& among) {
    return among[static_cast<std::size_t>(random.nextInt(static_cast<std::int64_t>(among.size())))];
  };
  // Also catches a list in which no id has a family. Past this line at least one family exists,
  // which families.back() needs.
  if (total <= 0) return uniform(weapons);
  // With sword 50 and axe 30 the total is 80. A draw of 60 is not below 50, so 50 is taken off and
  // the remaining 10 falls below 30: axe.
  double r = random.nextDouble() * static_cast<double>(total);
  WeaponFamily chosen = families.back().first;
  for (const auto& [family, weight] : families) {
    if (weight <= 0) continue;
    if (r < static_cast<double>(weight)) {
      chosen = family;
      break;
    }
    r -= static_cast<double>(weight);
    // Rounding at the top end lands on the last weighted family.
    chosen = family;
  }
  // Never empty, because the chosen family came from a weapon in this same list; the uniform draw
  // needs at least one entry.
  std::vector<std::int64_t> ofFamily;
  for (std::size_t i = 0; i < weapons.size(); ++i) {
    if (familyOf[i] == chosen) ofFamily.push_back(weapons[i]);
  }
  return uniform(ofFamily);
}

WeaponRewardPick weaponRewardPickFor(const ElementProgression& progression) {
  WeaponRewardPick pick;
  pick.isWeapon = &isWeaponItem;
  pick.pick = [&progression](const std::vector<std::int64_t>& weapons, Random& random) {
    return pickWeightedWeapon(random, progression, weapons);
  };
  return pick;
}

}  // namespace quill::sim
