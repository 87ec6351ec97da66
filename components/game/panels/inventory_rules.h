#pragma once
// The rules every item grid of the bag, gear, stash and chest screens shares:
// where an item place is (a container and an index), which drops a cell
// takes, what a drop sounds like, the category filter, the gear slots with
// their labels and glyphs, and the sizes of the panels and grids. Qt-free, so
// the rules are tested without a window.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/items/item_category.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::sim {
class HeadlessActor;
}

namespace quill::client {

// The container of an item place, in this order.
enum class InventorySource { equipment, inventory, transfer, stash };

// The eleven gear slots; a value's index is its slot number.
enum class EQ : std::int64_t {
  necklace,
  leftHand,
  armor,
  rightHand,
  leftRing,
  rightRing,
  ammo,
  rightMisc,
  helmet,
  trousers,
  boots
};
inline constexpr std::int64_t kGearSlots = 11;

enum class GearGlyphKind { necklace, sword, dagger, cuirass, shield, ring, quiver, pouch, helmet, trousers, boots };
[[nodiscard]] GearGlyphKind gearGlyphForSlot(EQ slot);
// "Necklace", "Main hand" ...; empty outside 0 to 10.
[[nodiscard]] std::string gearSlotLabel(std::int64_t slot);
// "Neck", "Main" ...; empty outside 0 to 10.
[[nodiscard]] std::string gearSlotShortLabel(std::int64_t slot);

// The gear grid: four rows of three cells; none marks a spare cell.
using GearLayout = std::array<std::array<std::optional<EQ>, 3>, 4>;
[[nodiscard]] const GearLayout& gearLayout();

// What one drag carries: the item (none for a stash entry, whose content the
// stash screen holds), and the place it started from.
struct ItemDragData {
  std::optional<sim::HeadlessInventoryEntry> item;
  std::int64_t index = 0;
  InventorySource source = InventorySource::inventory;
};

// Whether a cell takes a payload: never from itself; bag and stash trade
// both ways; stash cells move among themselves; an enhance gem from the bag
// onto gear it can enhance; gear cells take what the hero may wear there;
// any other cell takes the rest.
[[nodiscard]] bool cellAcceptsDrop(const ItemDragData& payload, InventorySource target, std::int64_t targetIndex,
                                   const std::optional<sim::HeadlessInventoryEntry>& targetItem,
                                   const sim::HeadlessActor& hero);
// The sound of an accepted drop; none where the equip rules make their own.
[[nodiscard]] std::optional<std::string> dropSoundFor(InventorySource from, InventorySource onto);
inline constexpr const char* kDragSound = "ui/drag_item";

// Items bound to the account never go onto the ground.
[[nodiscard]] bool canDropInventoryItem(const sim::HeadlessInventoryEntry& item);
// Only bag and gear items can be dropped on the ground, and only unbound ones.
[[nodiscard]] bool canDropDraggedItemOnGround(const ItemDragData& payload);

// Enhance gems: soul gems, blessed gems and the jewel of god.
[[nodiscard]] bool isEnhanceGem(std::int64_t itemClassId);

class EnhanceGemRules {
 public:
  // Whether the hero's gem may be used on the target now: what the world
  // itself takes (its kind, the hero's binding, the level the gem reaches),
  // and for a jewel of god only what the forge works as well.
  [[nodiscard]] static bool accepts(const sim::HeadlessActor& hero, const sim::HeadlessInventoryEntry& gem,
                                    const sim::HeadlessInventoryEntry& target);
};

// What using a gem came to, in this order; the bag's reactions depend on it.
// Every gem goes to the world, which answers "submitted"; the roll's outcome
// arrives later as the world's event.
enum class EnhanceGemUseResult {
  notApplicable,
  invalidTarget,
  submitted,
  soulGemSuccess,
  soulGemFailure,
  blessedSuccess,
  blessedFailure,
  godGemSuccess
};

// The bag's categories: every index for `all`, else the filled rows of the category.
[[nodiscard]] std::vector<std::int64_t> itemCategorySlots(
    sim::ItemCategory category, const std::function<std::optional<sim::ItemCategory>(std::int64_t)>& categoryOf,
    std::int64_t count);
[[nodiscard]] std::string itemCategoryLabel(sim::ItemCategory category);

enum class EquipSlotFit { idle, accepts, rejects };
// How the dragged item (or the armed gem) fits a gear slot.
[[nodiscard]] EquipSlotFit equipSlotFit(const std::optional<sim::HeadlessInventoryEntry>& candidate,
                                        bool candidateIsWornThere, const sim::HeadlessActor& hero, std::int64_t slot);
// The two-handed weapon in the other hand that keeps an empty hand slot empty.
[[nodiscard]] std::optional<sim::HeadlessInventoryEntry> twoHandedBlocker(const sim::HeadlessActor& hero,
                                                                          std::int64_t slot);

// Whether the hero may wear the item in the slot.
[[nodiscard]] bool canEquip(const sim::HeadlessActor& hero, std::int64_t slot, const sim::HeadlessInventoryEntry& item);
// The gear slot the world would pick for the item on an Equip that names
// none, asked of the hero's gear alone: the hand and ring rotation the
// world turns on a real equip is not turned here, and the rest of the hero
// (its bag, its flags) is not copied to ask.
[[nodiscard]] std::int64_t quickEquipSlotFor(const sim::HeadlessActor& hero, std::int64_t itemClassId);
// Weapons, ammunition, rings and wearable kinds.
[[nodiscard]] bool isEquippableClass(std::int64_t itemClassId);
// Healing items, dungeon scrolls and the other things a tap uses.
[[nodiscard]] bool isUsableClass(std::int64_t itemClassId);
// A scorched chart: read, never used up; the world says what it shows.
[[nodiscard]] bool isReadableChartClass(std::int64_t itemClassId);

// The grids' sizes.
[[nodiscard]] int backpackColumns(double availableWidth);
[[nodiscard]] double fittedGearSlotSide(double availableWidth, double spacing, std::optional<double> slotSize);

// The frame of an overlay panel in a screen of W × H logical pixels.
struct PanelFrameInput {
  double screenWidth = 0;
  double screenHeight = 0;
  bool touchScheme = false;
  double width = 0;
  double height = 0;
  bool fitContent = false;
  bool hasSubtitle = false;
};
struct PanelFrame {
  bool compact = false;
  bool landscape = false;
  double margin = 24;
  double width = 0;
  // None for a panel that takes its content's height.
  std::optional<double> height;
  double minWidth = 0;
  double maxWidth = 0;
  double maxHeight = 0;
  double headerHeight = 56;
  double headerInset = 16;
  bool twoLineHeader = false;
  double iconSize = 22;
  double titlePoints = 22;
};
[[nodiscard]] PanelFrame panelFrame(const PanelFrameInput& in);

// Digits with "," between groups of three ("30,000").
[[nodiscard]] std::string formatExactCurrency(std::int64_t amount);
// The material tier items of the class are forged at; 0 for classes without tiers.
[[nodiscard]] std::int64_t forgedTierOfClass(std::int64_t itemClassId);
// Digits below 10,000, else thousands "k", millions "kk", billions "kkk" with
// one truncated decimal left out when it is 0 (123456 gives "123.4k").
[[nodiscard]] std::string formatCompactCurrency(std::int64_t amount);

}  // namespace quill::client
