/*
 * Turns the two-handed flag of an item's catalog entry into a factor of 2 or 1, which scales both
 * rite slots and forging materials. The same lookup decides whether a hand may strike by itself.
 */
#include "sim/combat/weapon_handedness.h"

#include "imports/item_balance.h"
#include "sim/core/numbers.h"

namespace quill::sim {
namespace {

constexpr std::int64_t kRiteSlotsPerHand = 3;

bool isWeapon(const ItemBalanceEntry* e) {
  return e != nullptr && e->kind == ItemKind::weapon;
}

}  // namespace

bool TwoHandedWeapons::isTwoHanded(std::int64_t id) {
  const ItemBalanceEntry* e = ItemBalanceData::entryFor(id);
  return isWeapon(e) && e->twoHanded;
}

std::int64_t TwoHandedWeapons::multiplierFor(std::int64_t id) {
  return isTwoHanded(id) ? 2 : 1;
}

std::optional<std::int64_t> TwoHandedWeapons::passiveSlotsFor(std::int64_t id) {
  // An id without an entry and a non-weapon both stop here; otherwise the factor of 1 would give
  // them 3 slots.
  if (!isWeapon(ItemBalanceData::entryFor(id))) return std::nullopt;
  return kRiteSlotsPerHand * multiplierFor(id);
}

std::int64_t TwoHandedWeapons::materialMultiplierFor(std::int64_t id) {
  return multiplierFor(id);
}

ForgeCost TwoHandedWeapons::forgeCost(const ForgeCost& cost, std::int64_t itemClassId) {
  return cost.withMaterialsTimes(materialMultiplierFor(itemClassId));
}

bool dualWieldHandEligible(std::int64_t id) {
  const ItemBalanceEntry* e = ItemBalanceData::entryFor(id);
  if (!isWeapon(e) || e->usesAmmo || e->twoHanded) return false;
  return !(e->manaPerShot > 0);
}

}  // namespace quill::sim
