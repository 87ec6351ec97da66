#pragma once
// What the regular elemental shards bound into equipped gear do in combat: a
// shard in a weapon blesses the weapon with its element's effect, a shard in
// a piece of armour adds resistance to its element. Pure functions of the
// equipment; combat reads them while it resolves attacks, heals and hits.
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

namespace quill::sim {

struct HeadlessInventoryEntry;
enum class CombatSkill;

using EquippedItems = std::map<std::int64_t, HeadlessInventoryEntry>;

struct WeaponShardBonuses {
  double lifeStealPercent = 0;
  double manaStealPercent = 0;
  double healingReceivedPercent = 0;
  double damagePercent = 0;
  double stunChancePercent = 0;
  // Two ice shards never stack: the strongest slow counts.
  double slowChancePercent = 0;
  double slowPercent = 0;

  bool operator==(const WeaponShardBonuses&) const = default;
  [[nodiscard]] WeaponShardBonuses operator+(const WeaponShardBonuses& o) const noexcept;
};

// Resistance percents, in the order blood, fire, ice, lightning, earth, death.
struct ArmorShardResistanceBonuses {
  double blood = 0, fire = 0, ice = 0, lightning = 0, earth = 0, death = 0;

  bool operator==(const ArmorShardResistanceBonuses&) const = default;
  [[nodiscard]] ArmorShardResistanceBonuses operator+(const ArmorShardResistanceBonuses& o) const noexcept;
  // The field of that elemental combat skill; 0 for every other skill.
  [[nodiscard]] double forSkill(CombatSkill skill) const noexcept;
};

class ShardEffects {
 public:
  [[nodiscard]] static WeaponShardBonuses bonusesForEntry(const HeadlessInventoryEntry* entry);
  // Weapon slots 1 and 3 together.
  [[nodiscard]] static WeaponShardBonuses allWeaponShardBonuses(const EquippedItems& equipment);
  [[nodiscard]] static std::optional<std::int64_t> weaponSlotForAttackKind(const EquippedItems& equipment,
                                                                           std::string_view attackKind);
  [[nodiscard]] static std::optional<std::int64_t> _slotIfWeapon(const EquippedItems& equipment, std::int64_t slot);
  [[nodiscard]] static WeaponShardBonuses weaponBonusesForActor(const EquippedItems& equipment,
                                                                std::string_view attackKind);
  // Raised by the fire percent, halves away from zero; 0 or less unchanged.
  [[nodiscard]] static std::int64_t scaleOutgoingForFireShards(const WeaponShardBonuses& bonuses,
                                                               std::int64_t damage) noexcept;
  [[nodiscard]] static double earthHealingReceivedPercent(const EquippedItems& equipment);
  [[nodiscard]] static ArmorShardResistanceBonuses armorBonusesForEntry(const HeadlessInventoryEntry& entry);
  // Armour, helmet, trousers and boots only: shards in weapons or jewellery
  // give no resistance.
  [[nodiscard]] static ArmorShardResistanceBonuses resistanceBonusesForActor(const EquippedItems& equipment);
};

}  // namespace quill::sim
