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

// A hand may strike its own burst with a weapon that uses no ammunition, is
// not two-handed and is no mana-spending wand.
[[nodiscard]] bool dualWieldHandEligible(std::int64_t itemClassId);

}  // namespace quill::sim
