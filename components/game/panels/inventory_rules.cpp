/*
 * Decides what the inventory screens may do with an item and works out some of their measures and
 * texts, keeping nothing between calls. Wearing, enhancing and dropping on the ground are put to
 * the sim's rules, with a few limits of the screens' own on top. A dragged item goes through
 * cellAcceptsDrop, which looks at moves between bag and stash, then at a gem on its target, then
 * at canEquip; equipSlotFit answers from the same gem and wear rules for a gear slot. The slot
 * table is read by position, so labels and glyphs depend on its order.
 */
#include "components/game/panels/inventory_rules.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "client/core/compact_number.h"
#include "components/game/forge/high_forge.h"
#include "imports/item_catalog.h"
#include "sim/forge/enhance_authority.h"
#include "sim/items/backpack_upgrade.h"
#include "sim/items/equip_authority.h"
#include "sim/items/gear_rules.h"
#include "sim/items/item_bindings.h"
#include "sim/items/item_class_lookups.h"
#include "sim/quests/lore_catalog.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

// The lookups use a row's position, not its slot field, so a row out of order would lend its label
// and glyph to another slot.
struct SlotRow {
  EQ slot;
  GearGlyphKind glyph;
  const char* label;
  const char* shortLabel;
};

// One row per slot, in slot order.
constexpr std::array<SlotRow, kGearSlots> kSlots = {{
    {EQ::necklace, GearGlyphKind::necklace, "Necklace", "Neck"},
    {EQ::leftHand, GearGlyphKind::sword, "Main hand", "Main"},
    {EQ::armor, GearGlyphKind::cuirass, "Armor", "Armor"},
    {EQ::rightHand, GearGlyphKind::dagger, "Off-hand", "Off"},
    {EQ::leftRing, GearGlyphKind::ring, "Ring 1", "Ring"},
    {EQ::rightRing, GearGlyphKind::ring, "Ring 2", "Ring"},
    {EQ::ammo, GearGlyphKind::quiver, "Ammunition", "Ammo"},
    {EQ::rightMisc, GearGlyphKind::pouch, "Utility", "Util"},
    {EQ::helmet, GearGlyphKind::helmet, "Helmet", "Head"},
    {EQ::trousers, GearGlyphKind::trousers, "Trousers", "Legs"},
    {EQ::boots, GearGlyphKind::boots, "Boots", "Feet"},
}};

const sim::ItemData* definition(std::int64_t classId) {
  return sim::ItemImport::byId(classId);
}

}  // namespace

// Unlike the two label lookups, which give an empty text for a number out of range, this has no
// check and needs a real slot.
GearGlyphKind gearGlyphForSlot(EQ slot) {
  return kSlots[static_cast<std::size_t>(slot)].glyph;
}

std::string gearSlotLabel(std::int64_t slot) {
  return slot >= 0 && slot < kGearSlots ? kSlots[static_cast<std::size_t>(slot)].label : "";
}

std::string gearSlotShortLabel(std::int64_t slot) {
  return slot >= 0 && slot < kGearSlots ? kSlots[static_cast<std::size_t>(slot)].shortLabel : "";
}

const GearLayout& gearLayout() {
  // Four rows of three cells, where nullopt leaves a gap. The utility slot has no place here,
  // which is why canEquip refuses it.
  static const GearLayout layout = {{
      {EQ::necklace, EQ::helmet, std::nullopt},
      {EQ::leftHand, EQ::armor, EQ::rightHand},
      {EQ::leftRing, EQ::trousers, EQ::rightRing},
      {std::nullopt, EQ::boots, EQ::ammo},
  }};
  return layout;
}

bool canEquip(const sim::HeadlessActor& hero, std::int64_t slot, const sim::HeadlessInventoryEntry& item) {
  // Slot 7 has no cell and takes nothing.
  if (!sim::GearSlots::isSlot(slot) || slot == static_cast<std::int64_t>(EQ::rightMisc)) return false;
  return sim::EquipAuthority::canWear(hero, slot, item);
}

std::int64_t quickEquipSlotFor(const sim::HeadlessActor& hero, std::int64_t itemClassId) {
  // The choice reads only the worn pieces and the rotation.
  sim::HeadlessActor probe(hero.id, hero.floorId, hero.x, hero.y);
  probe.equipment = hero.equipment;
  probe.quickEquipRotation = hero.quickEquipRotation;
  return sim::EquipAuthority::quickEquipSlot(probe, itemClassId);
}

bool cellAcceptsDrop(const ItemDragData& payload, InventorySource target, std::int64_t targetIndex,
                     const std::optional<sim::HeadlessInventoryEntry>& targetItem, const sim::HeadlessActor& hero) {
  if (payload.source == target && payload.index == targetIndex) return false;
  const bool bagToStash = payload.source == InventorySource::inventory && target == InventorySource::stash;
  const bool stashToBag = payload.source == InventorySource::stash && target == InventorySource::inventory;
  // Moves between bag and stash pass without a look at the item or at what lies in the target
  // cell.
  if (bagToStash || stashToBag) return true;
  if (payload.source == InventorySource::stash && target == InventorySource::stash) return true;
  // A gem cannot be worn, yet the gear it can enhance takes it.
  if (payload.source == InventorySource::inventory && payload.item && targetItem &&
      isEnhanceGem(payload.item->itemClassId) && EnhanceGemRules::accepts(hero, *payload.item, *targetItem)) {
    return true;
  }
  // A gem dropped on a bag item it can't enhance also ends up here and is accepted, as an ordinary
  // move. Only a drop on a gear slot still has to pass canEquip.
  if (target != InventorySource::equipment) return true;
  return payload.item.has_value() && canEquip(hero, targetIndex, *payload.item);
}

std::optional<std::string> dropSoundFor(InventorySource from, InventorySource onto) {
  // A drop from or onto a gear slot names no sound here. Of the rest, only bag to stash has the
  // deposit sound; stash to bag and moves within either share the other.
  if (from == InventorySource::equipment || onto == InventorySource::equipment) return std::nullopt;
  if (onto == InventorySource::stash) {
    return std::string(from == InventorySource::stash ? "ui/drop_item_slot" : "item/stash_deposit");
  }
  return std::string("ui/drop_item_slot");
}

bool canDropInventoryItem(const sim::HeadlessInventoryEntry& item) {
  return sim::canDropEntry(item);
}

bool canDropDraggedItemOnGround(const ItemDragData& payload) {
  if (payload.source != InventorySource::inventory && payload.source != InventorySource::equipment) return false;
  return payload.item.has_value() && canDropInventoryItem(*payload.item);
}

bool isEnhanceGem(std::int64_t itemClassId) {
  const sim::ItemData* def = definition(itemClassId);
  return def != nullptr && (def->enhancesWeapon || def->blessedEnhance || def->godEnhance);
}

bool EnhanceGemRules::accepts(const sim::HeadlessActor& hero, const sim::HeadlessInventoryEntry& gem,
                              const sim::HeadlessInventoryEntry& target) {
  if (!isEnhanceGem(gem.itemClassId) || gem.count < 1) return false;
  if (!sim::EnhanceAuthority::accepts(hero, gem.itemClassId, target)) return false;
  // A gem of the "god" kind has to pass a second test, the high forge's own; for other kinds the
  // sim's yes is enough.
  return sim::EnhanceAuthority::gemKindOf(gem.itemClassId) != "god" || HighForge::supportsItem(target);
}

std::vector<std::int64_t> itemCategorySlots(
    sim::ItemCategory category, const std::function<std::optional<sim::ItemCategory>(std::int64_t)>& categoryOf,
    std::int64_t count) {
  std::vector<std::int64_t> out;
  for (std::int64_t i = 0; i < count; ++i) {
    // For all items the callback isn't asked, so empty slots stay in. With slots of weapon, empty,
    // armor, weapon, the weapons filter gives 0 and 3, and all gives 0 to 3. Without a callback,
    // any other category gives an empty list.
    if (category == sim::ItemCategory::all || (categoryOf && categoryOf(i) == category)) out.push_back(i);
  }
  return out;
}

std::string itemCategoryLabel(sim::ItemCategory category) {
  static constexpr std::array<const char*, 5> kLabels = {"All", "Weapons", "Armor", "Consumables", "Materials"};
  // Read by the category's number without a range check, so the labels must keep the order of the
  // enum.
  return kLabels[static_cast<std::size_t>(category)];
}

EquipSlotFit equipSlotFit(const std::optional<sim::HeadlessInventoryEntry>& candidate, bool candidateIsWornThere,
                          const sim::HeadlessActor& hero, std::int64_t slot) {
  if (!candidate || candidateIsWornThere) return EquipSlotFit::idle;
  // A gem is judged by the piece worn in the slot, not by the slot itself, so an empty slot
  // rejects it.
  if (isEnhanceGem(candidate->itemClassId)) {
    const auto worn = hero.equipment.find(slot);
    const bool takes = worn != hero.equipment.end() && EnhanceGemRules::accepts(hero, *candidate, worn->second);
    return takes ? EquipSlotFit::accepts : EquipSlotFit::rejects;
  }
  return canEquip(hero, slot, *candidate) ? EquipSlotFit::accepts : EquipSlotFit::rejects;
}

std::optional<sim::HeadlessInventoryEntry> twoHandedBlocker(const sim::HeadlessActor& hero, std::int64_t slot) {
  const auto main = static_cast<std::int64_t>(EQ::leftHand);
  const auto off = static_cast<std::int64_t>(EQ::rightHand);
  if (slot != main && slot != off) return std::nullopt;
  // Only an empty hand can be blocked. With a two-handed sword in the main hand, asking for the
  // empty off-hand returns the sword; asking for the main hand returns nothing.
  if (hero.equipment.contains(slot)) return std::nullopt;
  const auto other = hero.equipment.find(slot == main ? off : main);
  if (other == hero.equipment.end()) return std::nullopt;
  const sim::ItemData* def = definition(other->second.itemClassId);
  if (def == nullptr || def->kind != sim::ItemKind::weapon || !def->twoHanded) return std::nullopt;
  return other->second;
}

bool isEquippableClass(std::int64_t itemClassId) {
  const sim::ItemData* def = definition(itemClassId);
  if (def == nullptr) return false;
  switch (def->kind) {
    case sim::ItemKind::weapon:
    case sim::ItemKind::ammo:
    case sim::ItemKind::helmet:
    case sim::ItemKind::armor:
    case sim::ItemKind::trousers:
    case sim::ItemKind::boots:
    case sim::ItemKind::necklace:
    case sim::ItemKind::ring:
      return true;
    default:
      // Any other kind of item still counts as equippable if it multiplies experience by more than
      // 1.
      return def->expMultiplier > 1;
  }
}

bool isUsableClass(std::int64_t itemClassId) {
  const sim::ItemData* def = definition(itemClassId);
  return def != nullptr && (def->kind == sim::ItemKind::healing || def->opensDungeon());
}

bool isReadableChartClass(std::int64_t itemClassId) {
  return sim::HeartbornCatalog::isChartItem(itemClassId);
}

int backpackColumns(double availableWidth) {
  // Each column takes 48 pixels with its gap of 4, and the last has no gap, hence the 4 added
  // back. A width of 300 gives 290 / 48, so 6 columns.
  const double columns = std::floor((availableWidth - 14 + 4) / 48);
  // The cap of 64 comes before the cast, since a double too large for an int has no defined
  // result. A width that isn't finite gives the minimum of 4.
  return std::max(4, std::isfinite(columns) ? static_cast<int>(std::min(columns, 64.0)) : 4);
}

double fittedGearSlotSide(double availableWidth, double spacing, std::optional<double> slotSize) {
  if (slotSize) return *slotSize;
  // Three slots share the width left by two gaps: 200 with a spacing of 8 gives 184 / 3, about 61.
  // A given slot size skips the limits.
  return std::clamp((availableWidth - 2 * spacing) / 3, 0.0, 76.0);
}

PanelFrame panelFrame(const PanelFrameInput& in) {
  PanelFrame f;
  f.compact = in.touchScheme || in.screenWidth < 720;
  f.landscape = in.screenWidth > in.screenHeight;
  f.margin = f.compact ? (f.landscape ? 6 : 8) : 24;
  const double aw = std::max(0.0, in.screenWidth - 2 * f.margin);
  const double ah = std::max(0.0, in.screenHeight - 2 * f.margin);
  f.maxWidth = aw;
  f.maxHeight = ah;
  // A panel that fits its content gets no height here, only the maximum set above.
  if (in.fitContent) {
    f.minWidth = f.compact ? 260 : in.width;
    // The panel stays within the screen even when its width asks for more.
    f.width = std::clamp(in.width, std::min(f.minWidth, aw), aw);
    // Lowered only now, after the clamp used the same bound. On an upright screen 240 wide, the
    // margins of 8 leave 224, so the minimum of 260 and the width both become 224.
    f.minWidth = std::min(f.minWidth, aw);
  } else {
    f.width = f.compact ? aw : std::min(in.width, aw);
    f.height = f.compact ? ah : std::min(in.height, ah);
  }
  f.twoLineHeader = f.compact && !f.landscape && in.hasSubtitle;
  if (f.twoLineHeader) {
    f.headerHeight = 72;
  } else if (f.compact) {
    f.headerHeight = f.landscape ? 40 : 48;
  } else {
    f.headerHeight = 56;
  }
  f.headerInset = f.compact ? 10 : 16;
  f.iconSize = f.twoLineHeader ? 20 : (f.compact && f.landscape ? 18 : 22);
  f.titlePoints = f.twoLineHeader ? 17 : (f.compact ? (f.landscape ? 16 : 18) : 22);
  return f;
}

std::int64_t forgedTierOfClass(std::int64_t itemClassId) {
  return sim::GearTiers::forgedTier(itemClassId);
}

std::string formatExactCurrency(std::int64_t amount) {
  return sim::BackpackUpgrade::formatGold(amount);
}

std::string formatCompactCurrency(std::int64_t amount) {
  return formatCompactNumber(amount, {.fullBelow = 10'000});
}

}  // namespace quill::client
