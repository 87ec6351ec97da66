/*
 * Turns the weapon choice of a new character into gear, bag and hotbar and writes them into its
 * sheet. writeStartingKit drives the rest: it settles the index first, then builds the bag once
 * and gives the same rows to the inventory and to the hotbar, so a potion on the bar is one the
 * bag holds. The kits are constant rows; the items made from them are built anew on each call.
 */
#include "sim/server/starting_kit.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <string>

#include "sim/items/gear_rules.h"
#include "sim/items/item_instance_ids.h"
#include "sim/spells/spell_access.h"
#include "sim/spells/spell_catalog.h"

namespace quill::sim {
namespace {

// In the order of the creation screen's weapon choice.
constexpr std::array<StartingKit, StartingKit::kCount> kKits = {{
    {435, std::nullopt, false, true},    // bow
    {8712, std::nullopt, true, false},   // knife
    {8727, std::nullopt, true, false},   // sailor's blade
    {8776, std::nullopt, false, false},  // training claymore
    {9123, std::nullopt, true, false},   // rusty woodsman's axe
    {8940, std::nullopt, false, false},  // chipped axe
    {8943, std::nullopt, false, false},  // splintered cudgel
    {8715, "fire", false, false},        // the beginner wands
    {8715, "ice", false, false},
    {8715, "lightning", false, false},
    {8715, "earth", false, false},
    {8715, "death", false, false},
}};

// The instance id is drawn on each call, so the two blades of a dual-wield kit are separate items
// of one class.
HeadlessInventoryEntry piece(std::int64_t itemId, std::int64_t count, std::optional<std::string_view> element) {
  HeadlessInventoryEntry e;
  e.itemInstanceId = ItemInstanceIds::generate();
  e.itemClassId = itemId;
  e.count = count;
  if (element) e.attackElement = std::string(*element);
  return e;
}

}  // namespace

const StartingKit& StartingKit::byIndex(std::int64_t index) noexcept {
  // Tested before the cast, since a negative index would turn into a huge unsigned one. -1 and 12
  // both give the bow, 11 the last wand.
  if (index < 0 || index >= kCount) return kKits[0];
  return kKits[static_cast<std::size_t>(index)];
}

std::vector<HeadlessInventoryEntry> startingBag() {
  std::vector<HeadlessInventoryEntry> bag;
  bag.reserve(kStartingBag.size());
  for (const StartingBagRow& row : kStartingBag) bag.push_back(piece(row.itemClassId, row.count, std::nullopt));
  return bag;
}

GearMap StartingKit::gear(std::int64_t index) {
  const StartingKit& kit = byIndex(index);
  GearMap gear;
  // Index 1 puts 8712 in both hands as two rows of one; index 0 gives 435 and a single row of 200
  // arrows. Slots the kit does not use stay out of the map.
  gear[kSlotMainHand] = piece(kit.weaponItemId, 1, kit.element);
  if (kit.dualWield) gear[kSlotSecondHand] = piece(kit.weaponItemId, 1, kit.element);
  if (kit.withAmmo) gear[kSlotAmmo] = piece(kArrowItemId, kArrowCount, std::nullopt);
  return gear;
}

HotbarSlots starterHotbar(const std::vector<HeadlessInventoryEntry>& bag) {
  HotbarSlots slots(HotbarAuthority::kSlotCount);
  std::size_t next = 0;
  const auto put = [&](std::int64_t id) {
    // A refused id, a repeated one or a full bar uses up no slot, so the bar fills from the left
    // without gaps.
    if (next >= slots.size() || !HotbarAuthority::sanitizeId(id)) return;
    if (std::find(slots.begin(), slots.end(), std::optional<std::int64_t>(id)) != slots.end()) return;
    slots[next++] = id;
  };
  const SpellCharacter fresh{.hunterClassId = std::nullopt, .level = 1};
  for (const SpellDef* spell : SpellUnlocks::visibleForCharacter(fresh)) {
    if (spell != nullptr && SpellUnlocks::isAvailableForCharacter(fresh, spell->id)) put(spell->id);
  }
  for (const PotionCarryKind kind : {PotionCarryKind::health, PotionCarryKind::mana}) {
    for (const HeadlessInventoryEntry& row : bag) {
      if (row.count > 0 && InventoryPotionPolicy::carryKindFor(row.itemClassId) == kind) {
        // The first stack of the kind with a count above zero decides, even when put refuses it.
        put(row.itemClassId);
        break;
      }
    }
  }
  return slots;
}

void writeStartingKit(nlohmann::ordered_json& sheet) {
  std::int64_t index = 0;
  if (const auto it = sheet.find("startingWeaponIndex"); it != sheet.end() && it->is_number_integer()) {
    index = it->get<std::int64_t>();
  }
  if (index < 0 || index >= StartingKit::kCount) index = 0;
  // Written back so the sheet's number agrees with the gear: a 40 becomes 0.
  sheet["startingWeaponIndex"] = index;
  const std::vector<HeadlessInventoryEntry> bag = startingBag();
  writeInventoryToSheet(sheet, bag, StartingKit::gear(index));
  // A request without a bar gets the new character's; one with a bar keeps
  // it (the world sanitises it as it reads the sheet).
  if (!sheet.contains("hotbarItemIds")) {
    nlohmann::ordered_json bar = nlohmann::ordered_json::array();
    // Empty slots become null, which keeps each later entry at its own position.
    for (const auto& slot : starterHotbar(bag))
      bar.push_back(slot ? nlohmann::ordered_json(*slot) : nlohmann::ordered_json());
    sheet["hotbarItemIds"] = std::move(bar);
  }
}

}  // namespace quill::sim
