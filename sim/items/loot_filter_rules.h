#pragma once
// Whether a character's loot filter lets an automatic pickup take a pile.
#include <cstdint>
#include <set>

#include "sim/items/ground_loot.h"
#include "sim/items/loot_filter_config.h"

namespace quill::sim {

struct LootFilterRules {
  // Coins only with pickGold; a known recipe never with skipKnownRecipes; an
  // item the catalog lacks always; uniques only with pickUniques; healing,
  // ammunition, scrolls and runes only with pickConsumables; an item below a
  // set minimum group never; a wand of an excluded element never; a weapon
  // below a set minimum material tier never; anything else always.
  [[nodiscard]] static bool passes(const GroundLootSnapshot& pile, const LootFilterConfig& filter,
                                   const std::set<std::int64_t>& knownRecipes);
};

}  // namespace quill::sim
