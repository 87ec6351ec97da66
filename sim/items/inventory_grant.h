#pragma once
// Granting items into a bag or the ammunition slot, planning the instance ids
// a grant will give, and finding bag rows by index and instance id.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/items/item_stacking.h"
#include "sim/protocol/shop_purchase_line.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::sim {

class Random;

inline constexpr std::int64_t kAmmoSlot = 6;

// The optional named values of one grant.
struct BagGrantFields {
  std::optional<std::string> itemInstanceId;
  std::optional<std::string> attackElement;
  std::int64_t enhanceLevel = 0;
  std::int64_t materialTier = 0;
  std::optional<std::string> boundPlayerName;
  std::optional<CraftedItemData> craft;
  std::optional<double> wearRemainingSeconds;
  std::vector<std::int64_t> appliedShardClassIds;
  // The owner's account key: bound classes are bound to it.
  std::optional<std::string> bindUniqueTo;
  // Rolls the element of a wand that rolls one on creation when no element is given.
  Random* random = nullptr;
};

// Nothing for a class or count below 1 or past the potion cap. A stackable,
// non-unique class adds to the first row of that class (which takes the given
// id, or a new one, when its own is not valid) or appends one row; any other
// class appends `count` rows of one unit, the first keeping a valid given id.
void applyBagItemGrant(std::vector<HeadlessInventoryEntry>& bag, std::int64_t count, StackableTest stackable,
                       std::int64_t itemClassId, const BagGrantFields& fields = {});

// True for ammunition when no ammunition is worn or the same class is.
[[nodiscard]] bool ammoGrantGoesToAmmoSlot(std::optional<std::int64_t> wornAmmoClassId, std::int64_t itemClassId);
// Adds to the ammunition slot (creating its row) when the grant belongs there.
[[nodiscard]] bool applyAmmoSlotGrant(std::map<std::int64_t, HeadlessInventoryEntry>& equipment, std::int64_t count,
                                      std::int64_t itemClassId, const std::optional<std::string>& itemInstanceId);

// The id a bag grant of one more item of the class will give: the existing
// stack's own valid id when the class stacks and the bag holds it; else the
// preferred id when valid and not used in the bag; else a new id.
[[nodiscard]] std::string planBagGrantInstanceId(const std::vector<HeadlessInventoryEntry>& bag,
                                                 StackableTest stackable, std::int64_t itemClassId,
                                                 const std::optional<std::string>& preferredInstanceId = std::nullopt);
// The same with the ammunition slot first, which takes ammunition it may hold.
[[nodiscard]] std::string planLootGrantInstanceId(const std::vector<HeadlessInventoryEntry>& bag,
                                                  const std::map<std::int64_t, HeadlessInventoryEntry>& equipment,
                                                  StackableTest stackable, std::int64_t itemClassId,
                                                  const std::optional<std::string>& preferredInstanceId = std::nullopt);

// Each line with a class and count of at least 1 gets the id that granting it
// to a working copy of the bag gives; the copy takes each line in turn.
[[nodiscard]] std::vector<ShopPurchaseLine> assignInstanceIdsToGrantLines(
    const std::vector<HeadlessInventoryEntry>& bag, StackableTest stackable,
    const std::vector<ShopPurchaseLine>& lines);

// Every row whose id is not valid or repeats an earlier row's gets a new one.
bool backfillItemInstanceIds(std::vector<HeadlessInventoryEntry>& rows);

struct InventoryRowLookup {
  // A valid instance id wins: the row at the index when it carries the id,
  // else the first row carrying it, else -1. Without one: -1 outside the bag
  // or, with a class above 0, when the row holds another class; else the index.
  [[nodiscard]] static std::int64_t resolve(const std::vector<HeadlessInventoryEntry>& bag, std::int64_t index,
                                            const std::optional<std::string>& itemInstanceId,
                                            std::optional<std::int64_t> itemClassId = std::nullopt);
  // Takes up to `units` from the row at the index, then from the other rows of
  // its class from the top; emptied rows leave. Returns the units taken.
  [[nodiscard]] static std::int64_t consumeUnits(std::vector<HeadlessInventoryEntry>& bag, std::int64_t index,
                                                 std::int64_t units);
  [[nodiscard]] static std::int64_t heldUnits(const std::vector<HeadlessInventoryEntry>& bag, std::int64_t itemClassId);
};

struct SimWandInfusion {
  // A catalog wand with mana per shot and no element of its own: its element
  // is rolled when the item is made.
  [[nodiscard]] static bool rollsOnCreate(std::int64_t itemClassId);
  // The specified element unless absent or "physical"; else the class's own
  // element; else a rolled one for a wand that rolls (none without a random
  // source); else none.
  [[nodiscard]] static std::optional<std::string> resolveElement(
      std::int64_t itemClassId, Random* random = nullptr, const std::optional<std::string>& specified = std::nullopt);
};

}  // namespace quill::sim
