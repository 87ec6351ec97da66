#pragma once
// Small rules beside the combat maths: what a two-handed weapon changes
// (twice the rite slots and forging materials) and how a hero holding two
// one-handed melee weapons strikes twice.
#include <cstdint>
#include <optional>

#include "sim/forge/forge_cost.h"

namespace quill::sim {

class TwoHandedWeapons {
 public:
  // A weapon the catalog marks two-handed; false for anything else.
  [[nodiscard]] static bool isTwoHanded(std::int64_t itemClassId);
  [[nodiscard]] static std::int64_t multiplierFor(std::int64_t itemClassId);
  // 3 rite slots one-handed, 6 two-handed; none for a non-weapon, so the
  // forge uses its own count there.
  [[nodiscard]] static std::optional<std::int64_t> passiveSlotsFor(std::int64_t itemClassId);
  // Forging a two-handed weapon (wands included) takes every material twice.
  [[nodiscard]] static std::int64_t materialMultiplierFor(std::int64_t itemClassId);
  // The forge cost of the item with its materials (and Soul Shards) times
  // the material multiplier; the gold stays.
  [[nodiscard]] static ForgeCost forgeCost(const ForgeCost& cost, std::int64_t itemClassId);
};

struct DualWieldMeleeBursts {
  std::int64_t firstDamage = 0;
  std::int64_t secondDamage = 0;
  std::int64_t firstArmorPenetration = 0;
  std::int64_t secondArmorPenetration = 0;
  bool operator==(const DualWieldMeleeBursts&) const = default;
};

// A hand may strike its own burst with a weapon that uses no ammunition, is
// not two-handed and is no mana-spending wand.
[[nodiscard]] bool dualWieldHandEligible(std::int64_t itemClassId);
// None unless both hands are eligible; the equipped damage bonus is added
// once, to the first burst.
[[nodiscard]] std::optional<DualWieldMeleeBursts> dualWieldMeleeBursts(std::int64_t firstArmorPenetration,
                                                                       std::int64_t firstDamage, bool firstEligible,
                                                                       std::int64_t secondArmorPenetration,
                                                                       std::int64_t secondDamage, bool secondEligible,
                                                                       std::int64_t damageBonus);

}  // namespace quill::sim
