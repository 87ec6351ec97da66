/*
 * Reads the shard ids stored on equipped items and turns them into percent bonuses. forEachShard
 * decodes a regular shard id into an element and a tier, the tables give the number for it, and
 * operator+ folds the results together. weaponBonusesForActor looks at the one weapon chosen by
 * the attack kind, while the healing bonus takes both weapon slots and resistances take the worn
 * body pieces. No state is kept, so changed equipment counts from the next call.
 */
#include "sim/forge/shard_effects.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "imports/item_balance.h"
#include "sim/core/numbers.h"
#include "sim/forge/elemental_shard_catalog.h"
#include "sim/progression/combat_skill.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::sim {
namespace {

// The order is part of the id layout: forEachShard casts (id - 9600) / 3 to this type, so moving a
// value would give existing shards another element.
enum class ShardElement { blood, fire, ice, lightning, earth, death };

constexpr std::int64_t kFirstWeaponSlot = 1;
constexpr std::int64_t kSecondWeaponSlot = 3;

// Per tier 0, 1, 2. The ice slow of tier 1 is weaker than tier 0's.
constexpr std::array<double, 3> kBlood{3, 5, 7};
constexpr std::array<double, 3> kDeath{3, 5, 7};
constexpr std::array<double, 3> kEarth{10, 15, 20};
constexpr std::array<double, 3> kFire{6, 8, 10};
constexpr std::array<double, 3> kLightning{12, 16, 20};
constexpr std::array<double, 3> kIceSlow{10, 5, 20};
constexpr double kIceSlowChance = 100;
constexpr std::array<double, 3> kArmorResistance{3, 5, 7};

// The maximum in which a NaN wins, so a broken value is never hidden.
double maxKeepingNan(double a, double b) noexcept {
  // std::max returns its first argument when either side is NaN, so without this test the result
  // would depend on the order of the operands.
  if (std::isnan(a) || std::isnan(b)) return std::nan("");
  return std::max(a, b);
}

template <class F>
void forEachShard(const HeadlessInventoryEntry& entry, F&& f) {
  for (const std::int64_t id : entry.appliedShardClassIds) {
    // Empty-socket markers and anything else outside the regular shards count for nothing.
    if (!ElementalShardCatalog::isSalvageableShardId(id)) continue;
    // Ids run in threes per element, lowest tier first: 9607 gives 7 / 3 = 2, ice, and 7 % 3 = 1,
    // tier 1. The filter above must let through only 9600 to 9617, because the tier indexes arrays
    // of three and there are six elements.
    f(static_cast<ShardElement>((id - 9600) / 3), static_cast<std::size_t>((id - 9600) % 3));
  }
}

bool isArmourKind(ItemKind kind) noexcept {
  return isBodyKind(kind);
}

}  // namespace

WeaponShardBonuses WeaponShardBonuses::operator+(const WeaponShardBonuses& o) const noexcept {
  // The first five fields add up, while the two slow fields each take the larger value: ice of
  // tier 0 and tier 2 slows by 20, not 30.
  return {lifeStealPercent + o.lifeStealPercent,
          manaStealPercent + o.manaStealPercent,
          healingReceivedPercent + o.healingReceivedPercent,
          damagePercent + o.damagePercent,
          stunChancePercent + o.stunChancePercent,
          maxKeepingNan(slowChancePercent, o.slowChancePercent),
          maxKeepingNan(slowPercent, o.slowPercent)};
}

ArmorShardResistanceBonuses ArmorShardResistanceBonuses::operator+(
    const ArmorShardResistanceBonuses& o) const noexcept {
  return {blood + o.blood, fire + o.fire, ice + o.ice, lightning + o.lightning, earth + o.earth, death + o.death};
}

double ArmorShardResistanceBonuses::forSkill(CombatSkill skill) const noexcept {
  switch (skill) {
    case CombatSkill::blood:
      return blood;
    case CombatSkill::fire:
      return fire;
    case CombatSkill::ice:
      return ice;
    case CombatSkill::lightning:
      return lightning;
    case CombatSkill::earth:
      return earth;
    case CombatSkill::death:
      return death;
    default:
      return 0;
  }
}

WeaponShardBonuses ShardEffects::bonusesForEntry(const HeadlessInventoryEntry* entry) {
  WeaponShardBonuses sum;
  // A null entry gives zeros, so callers can pass an empty slot straight in. Otherwise shards add
  // up: fire of tier 0 and tier 2 in one item gives 6 + 10 = 16 damage percent.
  if (entry == nullptr) return sum;
  forEachShard(*entry, [&](ShardElement element, std::size_t tier) {
    WeaponShardBonuses one;
    switch (element) {
      case ShardElement::blood:
        one.lifeStealPercent = kBlood[tier];
        break;
      case ShardElement::death:
        one.manaStealPercent = kDeath[tier];
        break;
      case ShardElement::earth:
        one.healingReceivedPercent = kEarth[tier];
        break;
      case ShardElement::fire:
        one.damagePercent = kFire[tier];
        break;
      case ShardElement::lightning:
        one.stunChancePercent = kLightning[tier];
        break;
      case ShardElement::ice:
        one.slowChancePercent = kIceSlowChance;
        one.slowPercent = kIceSlow[tier];
        break;
    }
    sum = sum + one;
  });
  return sum;
}

std::optional<std::int64_t> ShardEffects::_slotIfWeapon(const EquippedItems& equipment, std::int64_t slot) {
  const auto it = equipment.find(slot);
  if (it == equipment.end()) return std::nullopt;
  // A class without a known kind gives an empty optional, which compares unequal to weapon and is
  // turned away here too.
  if (ItemBalanceData::kindFor(it->second.itemClassId) != ItemKind::weapon) return std::nullopt;
  return slot;
}

WeaponShardBonuses ShardEffects::allWeaponShardBonuses(const EquippedItems& equipment) {
  const auto entryAt = [&](std::int64_t slot) -> const HeadlessInventoryEntry* {
    const auto it = equipment.find(slot);
    return it == equipment.end() ? nullptr : &it->second;
  };
  return bonusesForEntry(entryAt(kFirstWeaponSlot)) + bonusesForEntry(entryAt(kSecondWeaponSlot));
}

std::optional<std::int64_t> ShardEffects::weaponSlotForAttackKind(const EquippedItems& equipment,
                                                                  std::string_view kind) {
  // The two sided kinds do not fall back to the other hand. With a weapon only in slot 3,
  // melee_left finds nothing, while melee, ranged and wand try slot 1 and then settle on slot 3.
  // An unknown kind gives no slot and so no bonus.
  if (kind == "melee_left") return _slotIfWeapon(equipment, kFirstWeaponSlot);
  if (kind == "melee_right") return _slotIfWeapon(equipment, kSecondWeaponSlot);
  if (kind == "melee" || kind == "ranged" || kind == "wand") {
    if (auto slot = _slotIfWeapon(equipment, kFirstWeaponSlot)) return slot;
    return _slotIfWeapon(equipment, kSecondWeaponSlot);
  }
  return std::nullopt;
}

WeaponShardBonuses ShardEffects::weaponBonusesForActor(const EquippedItems& equipment, std::string_view kind) {
  const auto slot = weaponSlotForAttackKind(equipment, kind);
  if (!slot) return {};
  // The slot was just found in this same map, so at cannot throw.
  return bonusesForEntry(&equipment.at(*slot));
}

std::int64_t ShardEffects::scaleOutgoingForFireShards(const WeaponShardBonuses& b, std::int64_t damage) noexcept {
  // The negated test also catches a NaN percent, which leaves the damage unchanged.
  if (damage <= 0 || !(b.damagePercent > 0)) return damage;
  // 25 damage at 10 percent is 27.5 and becomes 28, while 5 at 6 percent is 5.3 and stays 5, so
  // small hits may gain nothing.
  return saturatingInt(std::round(static_cast<double>(damage) * (1.0 + b.damagePercent / 100.0)));
}

double ShardEffects::earthHealingReceivedPercent(const EquippedItems& equipment) {
  return allWeaponShardBonuses(equipment).healingReceivedPercent;
}

ArmorShardResistanceBonuses ShardEffects::armorBonusesForEntry(const HeadlessInventoryEntry& entry) {
  ArmorShardResistanceBonuses sum;
  forEachShard(entry, [&](ShardElement element, std::size_t tier) {
    ArmorShardResistanceBonuses one;
    // The elements share one table, and shards of the same element add up: two fire shards of tier
    // 2 give 14. The item's kind is not looked at here, so resistanceBonusesForActor has to filter
    // before it calls.
    const double v = kArmorResistance[tier];
    switch (element) {
      case ShardElement::blood:
        one.blood = v;
        break;
      case ShardElement::fire:
        one.fire = v;
        break;
      case ShardElement::ice:
        one.ice = v;
        break;
      case ShardElement::lightning:
        one.lightning = v;
        break;
      case ShardElement::earth:
        one.earth = v;
        break;
      case ShardElement::death:
        one.death = v;
        break;
    }
    sum = sum + one;
  });
  return sum;
}

ArmorShardResistanceBonuses ShardEffects::resistanceBonusesForActor(const EquippedItems& equipment) {
  ArmorShardResistanceBonuses sum;
  for (const auto& [slot, entry] : equipment) {
    const auto kind = ItemBalanceData::kindFor(entry.itemClassId);
    // An item whose class has no known kind is skipped as well.
    if (kind && isArmourKind(*kind)) sum = sum + armorBonusesForEntry(entry);
  }
  return sum;
}

}  // namespace quill::sim
