#pragma once
// The bag and gear screen that I opens: the worn gear in its slots, the bag
// with its category tabs, the hero's vitals, gold and combat figures, and an
// item's details card. A tap uses or equips, a second tap takes gear off, a
// double tap shows the details, a hold drops; items are dragged between bag
// cells, gear slots and the ground. Every change leaves as an intent for the
// world; the screen shows what the world's answer left in the hero. A move
// the rules do not allow gets a line saying why. Qt-free; the widget draws it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "components/game/panels/inventory_rules.h"
#include "components/game/panels/item_details.h"
#include "sim/items/item_category.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {
class HeadlessActor;
}

namespace quill::client {

struct InventorySelection {
  std::optional<InventorySource> source;
  std::optional<std::int64_t> index;
  bool showDetails = false;
  [[nodiscard]] bool exists() const { return source.has_value() && index.has_value(); }
};

class InventoryScreenState {
 public:
  struct Ports {
    std::function<const sim::HeadlessActor*()> hero;
    // Sends an intent of the local hero; false when it could not leave.
    std::function<bool(const sim::SimIntent&)> submit;
    std::function<std::string()> actorId;
    // A line over the world.
    std::function<void(const std::string&)> banner;
    std::function<void(const std::string&)> sound;
    // Offers the item for a hotbar slot; none: the card offers no binding.
    std::function<void(const sim::HeadlessInventoryEntry&)> bind;
    // The world's regeneration factor for the cards' regeneration lines; none: 1.
    std::function<double()> regenMultiplier;
  };

  explicit InventoryScreenState(Ports ports) : _ports(std::move(ports)) {}

  void open();
  void close();
  [[nodiscard]] bool isOpen() const { return _open; }

  [[nodiscard]] const sim::HeadlessActor* hero() const { return _ports.hero ? _ports.hero() : nullptr; }
  [[nodiscard]] double regenMultiplier() const { return _ports.regenMultiplier ? _ports.regenMultiplier() : 1.0; }
  [[nodiscard]] std::int64_t bagCount() const;
  [[nodiscard]] std::int64_t capacity() const;
  // "12 / 25", or with a gem armed what to do with it.
  [[nodiscard]] std::string subtitle() const;
  // The gear card's hint.
  [[nodiscard]] std::string gearHint() const;
  [[nodiscard]] std::optional<sim::HeadlessInventoryEntry> itemAt(InventorySource source, std::int64_t index) const;

  [[nodiscard]] sim::ItemCategory category() const { return _category; }
  void setCategory(sim::ItemCategory category);
  // The bag indices the grid shows under the category.
  [[nodiscard]] std::vector<std::int64_t> visibleBagSlots() const;
  // "No weapons" and the like when the category has no item.
  [[nodiscard]] std::string emptyCategoryText() const;

  [[nodiscard]] const InventorySelection& selection() const { return _selection; }
  [[nodiscard]] bool isSelected(InventorySource source, std::int64_t index) const;
  void clearSelection();
  void select(InventorySource source, std::int64_t index, bool selectable);
  void showDetailsOf(InventorySource source, std::int64_t index);
  // Escape or a tap outside the card.
  bool dismissDetails();
  // A selection whose item is gone (used up, moved by the world) is let go.
  void repairSelection();

  // Enhance gems. A gem picked in the bag stays armed while its card is
  // away; the next tap on a bag or gear item, or a drag onto one, uses it.
  [[nodiscard]] bool gemEnhanceMode() const;
  [[nodiscard]] std::optional<std::int64_t> selectedGemIndex() const;
  [[nodiscard]] std::optional<sim::HeadlessInventoryEntry> armedGem() const;
  // Sends the gem of that bag row onto the item at a place; the roll's
  // outcome comes back as the world's event.
  EnhanceGemUseResult useEnhanceGemOnItem(InventorySource targetSource, std::int64_t targetIndex,
                                          std::int64_t gemIndex);
  // For a gem drop (a bag gem onto an item gems work, or such an item onto
  // a bag gem) what using the gem came to; none for every other drop.
  std::optional<EnhanceGemUseResult> tryEnhanceGemDrop(const ItemDragData& dragged, InventorySource targetSource,
                                                       std::int64_t targetIndex);

  // Gestures on a cell.
  void tapBag(std::int64_t index);
  void tapGear(std::int64_t slot);
  void holdBag(std::int64_t index);

  // Dragging: what is carried, and where it may land.
  void beginDrag(InventorySource source, std::int64_t index);
  [[nodiscard]] const std::optional<ItemDragData>& dragged() const { return _dragged; }
  void cancelDrag();
  [[nodiscard]] bool accepts(InventorySource target, std::int64_t index) const;
  // Drops the carried item on a bag or gear cell; false when refused (the
  // refusal line says why).
  bool dropOnCell(InventorySource target, std::int64_t index);
  // Drops the carried item on the ground around the hero.
  bool dropOnGround();
  [[nodiscard]] EquipSlotFit gearFit(std::int64_t slot) const;

  // The open details card.
  [[nodiscard]] std::optional<sim::HeadlessInventoryEntry> detailsItem() const;
  [[nodiscard]] std::optional<ItemDetailsViewData> detailsData() const;
  [[nodiscard]] std::vector<ItemDetailsAction> detailsActions();

  // Why the last move did not happen, until the next one.
  [[nodiscard]] const std::optional<std::string>& refusal() const { return _refusal; }
  void setRefusal(std::string line) { _refusal = std::move(line); }

  // What the gear adds up to.
  [[nodiscard]] std::int64_t equippedDamage() const;
  [[nodiscard]] std::int64_t equippedArmor() const;

  // The bag and gear as they change: each answer of the world rebuilds.
  bool useBagItem(std::int64_t index);
  // Asks the world to read the chart of that bag row; its answer opens it.
  bool readBagChart(std::int64_t index);
  bool equipBagItem(std::int64_t index, std::int64_t slot = -2);
  bool unequip(std::int64_t slot);
  bool dropBagItem(std::int64_t index);

 private:
  bool activate(std::int64_t index);
  // Whether the hero may wear the bag item in the slot (the quick equip's
  // own choice for `sim::kQuickEquipSlot`); any other slot asks nothing.
  [[nodiscard]] bool wearable(const sim::HeadlessInventoryEntry& item, std::int64_t slot) const;
  // True when an armed gem took the tap.
  bool tryApplyEnhanceGemToItem(InventorySource source, std::int64_t index);
  // True when the drop was a gem drop, whatever became of it.
  bool tryEnhanceScrollDrag(const ItemDragData& dragged, InventorySource targetSource, std::int64_t targetIndex);
  void reactToGem(EnhanceGemUseResult result, const std::string& name, std::int64_t levelBefore,
                  InventorySource source, std::int64_t index);
  bool send(sim::SimIntent intent);
  [[nodiscard]] std::string actorId() const;
  void refuse(const std::string& line);
  void play(const std::string& sound);

  Ports _ports;
  bool _open = false;
  sim::ItemCategory _category = sim::ItemCategory::all;
  InventorySelection _selection;
  std::optional<ItemDragData> _dragged;
  std::optional<std::string> _refusal;
};

// Refusal lines of the moves the rules do not allow.
inline constexpr const char* kCannotWearThere = "That slot cannot take this item";
inline constexpr const char* kBoundStaysInBag = "Items bound to your account cannot be dropped";
inline constexpr const char* kNotHere = "That item cannot be moved there";
inline constexpr const char* kNotSent = "Not connected to server";
// The bag card's hint beside its title.
inline constexpr const char* kBagHint = "Double-click to use / equip";
inline constexpr const char* kGemSubtitle = "Drag gem onto weapon, armor or unique necklace, or tap target";
inline constexpr const char* kGemRefused = "That item cannot be enhanced with this gem";
inline constexpr const char* kGemFailed = "Could not enhance item";
inline constexpr const char* kGemFootnote =
    "Tap outside this card, then tap a weapon, armor or unique necklace. You can also drag the gem onto it.";
inline constexpr const char* kGemDragHint = "Drag onto a weapon, armor or unique necklace in Gear or Backpack";
// The same hint at the stash, where a bag gem is not laid on anything.
inline constexpr const char* kStashGemHint = "Withdraw the gem, then drag it onto a weapon, armor or unique necklace";

}  // namespace quill::client
