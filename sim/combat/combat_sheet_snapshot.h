#pragma once
// The per-actor summary of offensive numbers that attacks, spells, damage
// over time and healing read for an attacker. An immutable value: a rebuild
// makes a new sheet and the world's map replaces the old one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sim/core/ordered_map.h"

namespace quill::sim {

struct CombatSheetSnapshot {
  std::string actorId;
  std::int64_t level = 1;
  std::int64_t totalDamage = 6;
  std::optional<std::int64_t> equippedWeaponDamage;
  std::int64_t equippedDamageBonus = 0;
  std::int64_t physicalDamageRating = 0;
  std::int64_t rankDamageBoostPercent = 0;
  // Element name -> proficiency points, for the six non-physical elements.
  OrderedMap<std::string, std::int64_t> elementProficiency;
  // Combat-skill name -> progress 0..1 within its current level.
  OrderedMap<std::string, double> proficiencyProgress;
  std::int64_t armorPenetration = 0;
  std::int64_t expMultiplier = 1;
  double walkSpeedPxPerSec = 0;
  double regenHpPercentPerTick = 0;
  double regenManaPercentPerTick = 0;
  std::int64_t regenHpPerTick = 0;
  std::int64_t regenManaPerTick = 0;

  bool operator==(const CombatSheetSnapshot&) const = default;

  // The physical rating for "physical", else the element's entry (0 when missing).
  [[nodiscard]] std::int64_t proficiencyFor(std::string_view elementName) const;

  // A sheet from the level alone: total damage level + 5, multiplier 1,
  // every other number 0 and both maps empty.
  [[nodiscard]] static CombatSheetSnapshot fromLevel(std::string actorId, std::int64_t level);
};

}  // namespace quill::sim
