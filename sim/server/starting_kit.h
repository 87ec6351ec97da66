#pragma once
// What a new server character starts with: the weapon its player chose when
// making it (one of twelve, by index), arrows beside the bow. The server
// builds it from the index alone; whatever else a creation request carries
// is the player's word, not the world's.
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include <vector>

#include "sim/items/hotbar_authority.h"
#include "sim/world/headless_inventory_sync.h"

namespace quill::sim {

struct StartingKit {
  std::int64_t weaponItemId = 0;
  // The damage element of the wands.
  std::optional<std::string_view> element;
  // A one-handed blade or axe in both hands.
  bool dualWield = false;
  bool withAmmo = false;

  static constexpr std::int64_t kCount = 12;
  static constexpr std::int64_t kArrowItemId = 436;
  static constexpr std::int64_t kArrowCount = 200;
  // The kit of `index` for 0..11, else the bow's.
  [[nodiscard]] static const StartingKit& byIndex(std::int64_t index) noexcept;
  // The gear it puts on: the weapon in the main hand (and the off hand), arrows in the ammunition slot.
  [[nodiscard]] static GearMap gear(std::int64_t index);
};

// A new character's hotbar: the spells a level-1 hero without a class may
// cast (the heal on 1, the light on 2), then the first health and mana
// potion classes of its bag, so each key of the bar does something from the
// first minute. The weapons of the kits need no slot at level 1: their
// attack is the hero's own, and a bow's arrows sit in the ammunition slot.
[[nodiscard]] HotbarSlots starterHotbar(const std::vector<HeadlessInventoryEntry>& bag = {});

// A new character's sheet gets the kit of its "startingWeaponIndex" (the
// bow's when it has none or a bad one), in the form the world reads.
void writeStartingKit(nlohmann::ordered_json& sheet);

}  // namespace quill::sim
