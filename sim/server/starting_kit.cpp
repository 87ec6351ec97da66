#include "sim/server/starting_kit.h"

#include <array>
#include <nlohmann/json.hpp>
#include <string>

#include "sim/items/gear_rules.h"
#include "sim/items/item_instance_ids.h"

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
  if (index < 0 || index >= kCount) return kKits[0];
  return kKits[static_cast<std::size_t>(index)];
}

GearMap StartingKit::gear(std::int64_t index) {
  const StartingKit& kit = byIndex(index);
  GearMap gear;
  gear[kSlotMainHand] = piece(kit.weaponItemId, 1, kit.element);
  if (kit.dualWield) gear[kSlotSecondHand] = piece(kit.weaponItemId, 1, kit.element);
  if (kit.withAmmo) gear[kSlotAmmo] = piece(kArrowItemId, kArrowCount, std::nullopt);
  return gear;
}

void writeStartingKit(nlohmann::ordered_json& sheet) {
  std::int64_t index = 0;
  if (const auto it = sheet.find("startingWeaponIndex"); it != sheet.end() && it->is_number_integer()) {
    index = it->get<std::int64_t>();
  }
  if (index < 0 || index >= StartingKit::kCount) index = 0;
  sheet["startingWeaponIndex"] = index;
  writeInventoryToSheet(sheet, {}, StartingKit::gear(index));
}

}  // namespace quill::sim
