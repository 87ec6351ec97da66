#pragma once
// What a new character starts with: the weapon its player chose when making
// it (one of twelve, by index), arrows beside the bow, and a few draughts in
// the bag. The server builds it from the index alone; whatever else a
// creation request carries is the player's word, not the world's. Solo
// creation reads the same bag from here, so a hero starts alike in both.
#include <array>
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

// The bag every new character carries, whatever its weapon: a few small
// healing draughts and one of mana, so its first fights outside town can be
// won by drinking when low (R and E drink the first of each kind).
struct StartingBagRow {
  std::int64_t itemClassId = 0;
  std::int64_t count = 0;
};
inline constexpr std::array<StartingBagRow, 2> kStartingBag = {{
    {288, 3},  // small healing draught
    {289, 1},  // small mana draught
}};
// The starting bag as the world's inventory rows, each with a new instance id.
[[nodiscard]] std::vector<HeadlessInventoryEntry> startingBag();

// A new character's hotbar: the spells a level-1 hero without a class may
// cast (the heal on 1, the light on 2), then the first health and mana
// potion classes of its bag, so each key of the bar does something from the
// first minute. The weapons of the kits need no slot at level 1: their
// attack is the hero's own, and a bow's arrows sit in the ammunition slot.
[[nodiscard]] HotbarSlots starterHotbar(const std::vector<HeadlessInventoryEntry>& bag = {});

// A new character's sheet gets the kit of its "startingWeaponIndex" (the
// bow's when it has none or a bad one) and the starting bag, in the form the
// world reads; a sheet without a hotbar gets the one laid out over that bag.
void writeStartingKit(nlohmann::ordered_json& sheet);

}  // namespace quill::sim
