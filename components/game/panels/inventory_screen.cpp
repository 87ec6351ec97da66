/*
 * Turns taps, holds and drags on the bag and gear grids into intents for the world, and keeps the
 * open flag, category, selection, carried item and last refusal that the screen draws from. The
 * hero is only read here: an action looks its item up through itemAt, checks the rules, and hands
 * an intent to send, so the grids change once the hero itself does. A tap tries an armed gem
 * first, then the item's own action, then selects. A drag runs from beginDrag through accepts and
 * gearFit to dropOnCell or dropOnGround, which check that the item is still where it was picked
 * up.
 */
#include "components/game/panels/inventory_screen.h"

#include <algorithm>
#include <cctype>

#include "components/game/bridge/solo_world.h"
#include "imports/item_catalog.h"
#include "imports/item_display.h"
#include "sim/combat/combat_sheet_rules.h"
#include "sim/forge/enhance_authority.h"
#include "sim/forge/forge_crafting.h"
#include "sim/items/backpack_upgrade.h"
#include "sim/items/gear_rules.h"
#include "sim/progression/weapon_upgrade.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_forge.h"
#include "sim/protocol/messages_instance.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_movement.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

// The same item still at a place: an incoming update may have moved another
// one there between the press and the release.
bool sameItem(const sim::HeadlessInventoryEntry& a, const sim::HeadlessInventoryEntry& b) {
  // An instance id on either side decides alone, so an entry with an id and one without are
  // different items even when class, level and count agree.
  if (a.itemInstanceId || b.itemInstanceId) return a.itemInstanceId == b.itemInstanceId;
  // Without ids the count is compared too: a stack of 5 that shrank to 4 during the drag is no
  // longer the same item, and the drop is given up.
  return a.itemClassId == b.itemClassId && a.enhanceLevel == b.enhanceLevel && a.count == b.count;
}

// The stat includes the piece's craft and enhance level; a piece without a craft passes null.
std::int64_t statOf(const sim::HeadlessInventoryEntry& e) {
  return sim::ItemDisplay::combatStatValueForId(e.itemClassId, e.craft ? &*e.craft : nullptr, e.enhanceLevel);
}

}  // namespace

// The selection needs no reset here because close has cleared it; the chosen category is kept from
// one opening to the next.
void InventoryScreenState::open() {
  _open = true;
  _refusal.reset();
  _dragged.reset();
}

void InventoryScreenState::close() {
  _open = false;
  _dragged.reset();
  clearSelection();
  _refusal.reset();
}

// Without a hero the count is 0, so a tap on any row from 0 up counts as a tap on an empty cell.
std::int64_t InventoryScreenState::bagCount() const {
  const sim::HeadlessActor* h = hero();
  return h != nullptr ? static_cast<std::int64_t>(h->inventory.size()) : 0;
}

// If the size were 20 and the bag held 23 items, this gives 23 and the subtitle reads "23 / 23".
std::int64_t InventoryScreenState::capacity() const {
  const sim::HeadlessActor* h = hero();
  if (h == nullptr) return 0;
  // A bag over its size (an older save) still shows every row.
  return std::max(sim::BackpackUpgrade::sizeFor(h->storyFlags), bagCount());
}

std::string InventoryScreenState::subtitle() const {
  if (gemEnhanceMode()) return kGemSubtitle;
  return std::to_string(bagCount()) + " / " + std::to_string(capacity());
}

std::string InventoryScreenState::gearHint() const {
  return gemEnhanceMode() ? "Drag gem to gear" : "Drag to equip";
}

// The one lookup the screen's actions go through. It returns a copy, which stays valid when the
// hero changes, and nothing for a missing hero, a negative index, a row past the end, an empty
// gear slot, or a stash or transfer place.
std::optional<sim::HeadlessInventoryEntry> InventoryScreenState::itemAt(InventorySource source,
                                                                        std::int64_t index) const {
  const sim::HeadlessActor* h = hero();
  if (h == nullptr || index < 0) return std::nullopt;
  if (source == InventorySource::inventory) {
    if (index >= static_cast<std::int64_t>(h->inventory.size())) return std::nullopt;
    return h->inventory[static_cast<std::size_t>(index)];
  }
  if (source == InventorySource::equipment) {
    // Gear is looked up by slot number, so an empty slot is a missing key and must not be read as
    // if it were a row.
    const auto it = h->equipment.find(index);
    if (it == h->equipment.end()) return std::nullopt;
    return it->second;
  }
  return std::nullopt;
}

void InventoryScreenState::setCategory(sim::ItemCategory category) {
  _category = category;
}

// Gives real bag rows, not positions in the filtered grid, so a tap on a filtered cell still names
// the right item. Cells between the last item and the capacity have no category.
std::vector<std::int64_t> InventoryScreenState::visibleBagSlots() const {
  const sim::HeadlessActor* h = hero();
  return itemCategorySlots(
      _category,
      [h](std::int64_t i) -> std::optional<sim::ItemCategory> {
        if (h == nullptr || i >= static_cast<std::int64_t>(h->inventory.size())) return std::nullopt;
        return sim::itemCategoryForClass(h->inventory[static_cast<std::size_t>(i)].itemClassId);
      },
      capacity());
}

std::string InventoryScreenState::emptyCategoryText() const {
  std::string label = itemCategoryLabel(_category);
  // The character goes through unsigned char because tolower is undefined for negative values. A
  // label "Rings" would give "No rings".
  std::transform(label.begin(), label.end(), label.begin(), [](unsigned char c) { return std::tolower(c); });
  return "No " + label;
}

// An empty selection matches no place, since an empty optional never equals a value.
bool InventoryScreenState::isSelected(InventorySource source, std::int64_t index) const {
  return _selection.source == source && _selection.index == index;
}

void InventoryScreenState::clearSelection() {
  _selection = {};
}

// Works as a toggle: choosing the selected place again clears it, and so does choosing a place
// that is not selectable. A new selection opens its details card at once.
void InventoryScreenState::select(InventorySource source, std::int64_t index, bool selectable) {
  if (selectable && !isSelected(source, index)) {
    _selection = {source, index, true};
  } else {
    clearSelection();
  }
}

// Unlike select this does not toggle, and an empty place leaves the current selection as it was.
void InventoryScreenState::showDetailsOf(InventorySource source, std::int64_t index) {
  if (itemAt(source, index)) _selection = {source, index, true};
}

// The result tells the caller whether a card was there to close; with a gem armed, a second call
// finds none and returns false.
bool InventoryScreenState::dismissDetails() {
  if (!_selection.showDetails) return false;
  if (gemEnhanceMode()) {
    // The gem stays armed for the tap that follows.
    _selection.showDetails = false;
  } else {
    clearSelection();
  }
  return true;
}

// The mode is worked out from the selection at each call and stored nowhere, so it ends by itself
// when the selected row empties or comes to hold something other than a gem.
bool InventoryScreenState::gemEnhanceMode() const {
  if (_selection.source != InventorySource::inventory || !_selection.index) return false;
  const auto item = itemAt(InventorySource::inventory, *_selection.index);
  return item && isEnhanceGem(item->itemClassId);
}

std::optional<std::int64_t> InventoryScreenState::selectedGemIndex() const {
  if (!gemEnhanceMode()) return std::nullopt;
  return _selection.index;
}

std::optional<sim::HeadlessInventoryEntry> InventoryScreenState::armedGem() const {
  const auto index = selectedGemIndex();
  if (!index) return std::nullopt;
  return itemAt(InventorySource::inventory, *index);
}

// Checks the pair and sends the intent, but words no refusal for a bad pair; the callers do that.
// notApplicable means there was nothing to try or the line could not leave, invalidTarget that the
// gem does not work on this item.
EnhanceGemUseResult InventoryScreenState::useEnhanceGemOnItem(InventorySource targetSource, std::int64_t targetIndex,
                                                              std::int64_t gemIndex) {
  const sim::HeadlessActor* h = hero();
  const auto gem = itemAt(InventorySource::inventory, gemIndex);
  const auto target = itemAt(targetSource, targetIndex);
  if (h == nullptr || !gem || !target || !isEnhanceGem(gem->itemClassId)) return EnhanceGemUseResult::notApplicable;
  if (targetSource == InventorySource::inventory && targetIndex == gemIndex) return EnhanceGemUseResult::invalidTarget;
  if (targetSource != InventorySource::inventory && targetSource != InventorySource::equipment) {
    return EnhanceGemUseResult::invalidTarget;
  }
  if (!EnhanceGemRules::accepts(*h, *gem, *target)) return EnhanceGemUseResult::invalidTarget;
  sim::EnhanceItemIntent intent;
  intent.actorId = actorId();
  intent.gemInventoryIndex = gemIndex;
  // Gems of a kind are alike, so the row and the kind name the gem; the
  // instance id the client's copy holds for a granted stack need not be the
  // world's, and a wrong one would be refused without a word.
  intent.gemKind = sim::EnhanceAuthority::gemKindOf(gem->itemClassId).value_or("");
  // The target is named by exactly one of the two fields, a bag row or a gear slot; both are plain
  // numbers, so mixing them up would point at another item.
  if (targetSource == InventorySource::inventory) {
    intent.targetInventoryIndex = targetIndex;
  } else {
    intent.targetSlotIndex = targetIndex;
  }
  intent.targetItemInstanceId = target->itemInstanceId;
  // On failure send has already set the kNotSent refusal, which is how tryEnhanceScrollDrag knows
  // not to cover it with another line.
  if (!send(std::move(intent))) return EnhanceGemUseResult::notApplicable;
  return EnhanceGemUseResult::submitted;
}

// Handles both directions, gem onto gear and gear onto gem. An empty result means this is no gem
// drop, and the caller goes on with an ordinary move.
std::optional<EnhanceGemUseResult> InventoryScreenState::tryEnhanceGemDrop(const ItemDragData& dragged,
                                                                           InventorySource targetSource,
                                                                           std::int64_t targetIndex) {
  const auto target = itemAt(targetSource, targetIndex);
  if (!dragged.item || !target) return std::nullopt;
  const bool ours = [](InventorySource s) { return s == InventorySource::inventory || s == InventorySource::equipment; }(
      targetSource);
  if (!ours) return std::nullopt;
  const bool draggedGem = isEnhanceGem(dragged.item->itemClassId);
  const bool targetGem = isEnhanceGem(target->itemClassId);
  // A gem onto a gem, or onto what no gem works (a potion, a shard), is a
  // plain move.
  if (draggedGem && dragged.source == InventorySource::inventory && !targetGem &&
      sim::EnhanceAuthority::takesGems(target->itemClassId)) {
    return useEnhanceGemOnItem(targetSource, targetIndex, dragged.index);
  }
  // Here the roles swap, so the dragged item becomes the target. A piece from gear slot 3 dropped
  // on a gem in bag row 2 calls useEnhanceGemOnItem(equipment, 3, 2). The gem must lie in the bag,
  // because the intent names it by bag row.
  if (!draggedGem && targetGem && targetSource == InventorySource::inventory &&
      sim::EnhanceAuthority::takesGems(dragged.item->itemClassId) &&
      (dragged.source == InventorySource::inventory || dragged.source == InventorySource::equipment)) {
    return useEnhanceGemOnItem(dragged.source, dragged.index, targetIndex);
  }
  return std::nullopt;
}

// Returns true whenever a gem is armed, even if it was refused, so the tap is used up and does not
// also equip, use or select the item.
bool InventoryScreenState::tryApplyEnhanceGemToItem(InventorySource source, std::int64_t index) {
  const auto gemIndex = selectedGemIndex();
  if (!gemIndex) return false;
  const auto gem = itemAt(InventorySource::inventory, *gemIndex);
  const auto target = itemAt(source, index);
  const sim::HeadlessActor* h = hero();
  if (!gem || !target || h == nullptr || !EnhanceGemRules::accepts(*h, *gem, *target) ||
      (source == InventorySource::inventory && index == *gemIndex)) {
    // The selection is left alone, so the gem stays armed and the player can tap another item.
    refuse(kGemRefused);
    return true;
  }
  const std::int64_t before = target->enhanceLevel;
  const std::string name = sim::ItemDisplay::nameForId(target->itemClassId);
  // If the line could not leave, the result is notApplicable and reactToGem does nothing: the
  // refusal from send stands and the gem stays armed.
  reactToGem(useEnhanceGemOnItem(source, index, *gemIndex), name, before, source, index);
  return true;
}

// Wraps tryEnhanceGemDrop with the messages and the reaction. False means it was no gem drop and
// dropOnCell should carry on; true means the drop is dealt with, whether it was sent or refused.
bool InventoryScreenState::tryEnhanceScrollDrag(const ItemDragData& dragged, InventorySource targetSource,
                                                std::int64_t targetIndex) {
  const auto target = itemAt(targetSource, targetIndex);
  if (!dragged.item || !target) return false;
  const bool draggedGem = isEnhanceGem(dragged.item->itemClassId);
  // The enhanced item: the target of a gem, else the gear dropped onto one.
  const InventorySource enhancedSource = draggedGem ? targetSource : dragged.source;
  const std::int64_t enhancedIndex = draggedGem ? targetIndex : dragged.index;
  // Kept from before the use, so the name and level given to reactToGem are those the item had at
  // the drop.
  const sim::HeadlessInventoryEntry enhanced = draggedGem ? *target : *dragged.item;
  const auto result = tryEnhanceGemDrop(dragged, targetSource, targetIndex);
  if (!result) return false;
  const std::string name = sim::ItemDisplay::nameForId(enhanced.itemClassId);
  if (*result == EnhanceGemUseResult::notApplicable) {
    // A line that could not leave has said so already.
    if (_refusal != kNotSent) refuse(kGemFailed);
  } else if (*result == EnhanceGemUseResult::invalidTarget) {
    refuse(draggedGem || isEnhanceGem(target->itemClassId) ? kGemRefused : kGemFailed);
  } else {
    reactToGem(*result, name, enhanced.enhanceLevel, enhancedSource, enhancedIndex);
  }
  return true;
}

void InventoryScreenState::reactToGem(EnhanceGemUseResult result, const std::string& name, std::int64_t levelBefore,
                                      InventorySource source, std::int64_t index) {
  switch (result) {
    case EnhanceGemUseResult::notApplicable:
      return;
    case EnhanceGemUseResult::invalidTarget:
      refuse(kGemFailed);
      return;
    case EnhanceGemUseResult::soulGemFailure:
      clearSelection();
      refuse(sim::WeaponUpgrade::blessFailureBanner(name));
      return;
    case EnhanceGemUseResult::blessedFailure: {
      clearSelection();
      const auto now = itemAt(source, index);
      refuse(sim::WeaponUpgrade::blessedFailureBanner(name, levelBefore, now ? now->enhanceLevel : levelBefore));
      return;
    }
    // A submitted gem is disarmed at once, before the roll is known, so the next tap does not
    // spend another one.
    case EnhanceGemUseResult::submitted:
    case EnhanceGemUseResult::soulGemSuccess:
    case EnhanceGemUseResult::blessedSuccess:
    case EnhanceGemUseResult::godGemSuccess:
      clearSelection();
      return;
  }
}

void InventoryScreenState::repairSelection() {
  // Only an emptied place ends the selection; if another item has moved into the row, the
  // selection now points at that one.
  if (_selection.exists() && !itemAt(*_selection.source, *_selection.index)) clearSelection();
  // A drag is likewise dropped only when its place is empty. A different item there is caught at
  // the release by sameItem.
  if (_dragged && _dragged->item && !itemAt(_dragged->source, _dragged->index)) _dragged.reset();
}

std::string InventoryScreenState::actorId() const {
  return _ports.actorId ? _ports.actorId() : kLocalActorId;
}

// The single way out to the world. True means the line left, not that the world agreed to it.
bool InventoryScreenState::send(sim::SimIntent intent) {
  // A screen without a submit port is treated like a failed send, so the player is told rather
  // than left with a dead button.
  if (!_ports.submit || !_ports.submit(intent)) {
    refuse(kNotSent);
    return false;
  }
  // Clearing the old refusal is more than tidying: dropOnCell reads an empty refusal after a gem
  // drop as success.
  _refusal.reset();
  return true;
}

// The line is both kept and shown as a banner; the kept copy lasts until a send succeeds or the
// screen is opened or closed.
void InventoryScreenState::refuse(const std::string& line) {
  _refusal = line;
  if (_ports.banner) _ports.banner(line);
}

void InventoryScreenState::play(const std::string& sound) {
  if (_ports.sound) _ports.sound(sound);
}

// True means an intent left. Recipes are tested before isUsableClass so that they go out as a
// learn intent and not as a healing item.
bool InventoryScreenState::useBagItem(std::int64_t index) {
  const auto item = itemAt(InventorySource::inventory, index);
  if (!item) return false;
  // A forge recipe is used by learning it: the world takes it from the bag
  // into the hero's known patterns.
  if (sim::ForgeCrafting::isRecipeItem(item->itemClassId)) {
    return send(sim::ForgeLearnRecipeIntent{actorId(), index, item->itemInstanceId.value_or("")});
  }
  if (!isUsableClass(item->itemClassId)) return false;
  const sim::ItemData* def = sim::ItemImport::byId(item->itemClassId);
  // Only a successful send closes the bag; otherwise it stays open with the refusal showing.
  if (def != nullptr && def->opensDungeon()) {
    // The reader is on its way into the dungeon: the bag makes way for it.
    if (!send(sim::UseDungeonScrollIntent{actorId(), item->itemClassId})) return false;
    close();
    return true;
  }
  // Every other usable class goes out this way, including one the catalog does not know. The
  // intent carries the class and no row.
  return send(sim::UseHealingItemIntent{actorId(), item->itemClassId});
}

bool InventoryScreenState::readBagChart(std::int64_t index) {
  const auto item = itemAt(InventorySource::inventory, index);
  if (!item || !isReadableChartClass(item->itemClassId)) return false;
  return send(sim::ReadChartIntent{actorId(), item->itemClassId});
}

// For the quick-equip mark, the check runs on the slot quickEquipSlotFor finds: if that is 7,
// canEquip is asked about slot 7. For a named slot or the mark, a missing hero gives false.
bool InventoryScreenState::wearable(const sim::HeadlessInventoryEntry& item, std::int64_t slot) const {
  const sim::HeadlessActor* h = hero();
  // The Equip button names no slot: the world picks the one the item goes
  // in, and drops silently what the hero cannot wear there.
  const std::int64_t checked =
      slot == sim::kQuickEquipSlot && h != nullptr ? quickEquipSlotFor(*h, item.itemClassId) : slot;
  return !(slot >= 0 || slot == sim::kQuickEquipSlot) || (h != nullptr && canEquip(*h, checked, item));
}

bool InventoryScreenState::equipBagItem(std::int64_t index, std::int64_t slot) {
  const auto item = itemAt(InventorySource::inventory, index);
  // An item of a kind that cannot be worn fails without a message; only a wearable kind that does
  // not fit this hero or slot gets the refusal.
  if (!item || !isEquippableClass(item->itemClassId)) return false;
  if (!wearable(*item, slot)) {
    refuse(kCannotWearThere);
    return false;
  }
  // The slot is sent as it was given, so with the quick-equip mark the world makes the final
  // choice, not the slot found for the check.
  return send(sim::EquipItemIntent{actorId(), index, slot, item->itemInstanceId});
}

bool InventoryScreenState::unequip(std::int64_t slot) {
  if (!itemAt(InventorySource::equipment, slot)) return false;
  return send(sim::UnequipItemIntent{actorId(), slot});
}

bool InventoryScreenState::dropBagItem(std::int64_t index) {
  const auto item = itemAt(InventorySource::inventory, index);
  if (!item) return false;
  if (!canDropInventoryItem(*item)) {
    refuse(kBoundStaysInBag);
    return false;
  }
  // The whole stack goes down.
  return send(sim::DropItemIntent{actorId(), item->itemClassId, item->itemInstanceId, index, item->count});
}

// Does what the item's class is for. False tells tapBag that nothing was sent, and the tap then
// selects the item; that covers a class with no action as well as a failed send.
bool InventoryScreenState::activate(std::int64_t index) {
  const auto item = itemAt(InventorySource::inventory, index);
  if (!item) return false;
  if (isReadableChartClass(item->itemClassId)) return readBagChart(index);
  if (isUsableClass(item->itemClassId) || sim::ForgeCrafting::isRecipeItem(item->itemClassId)) return useBagItem(index);
  if (isEquippableClass(item->itemClassId)) {
    // A tap only tries: a piece the hero cannot wear opens its card without
    // a word, and only the card's Equip, pressed, says why it will not go on.
    if (!wearable(*item, sim::kQuickEquipSlot)) return false;
    return equipBagItem(index);
  }
  return false;
}

// The order matters: letting go of the armed gem comes first, then using it on the tapped item,
// then the item's own action, and only then selection.
void InventoryScreenState::tapBag(std::int64_t index) {
  if (index < bagCount()) {
    // A second tap on the armed gem lets it go rather than aiming it at itself.
    if (selectedGemIndex() == index) {
      clearSelection();
      return;
    }
    if (tryApplyEnhanceGemToItem(InventorySource::inventory, index)) return;
    if (activate(index)) {
      clearSelection();
      return;
    }
    // Selecting a row that holds an enhance gem is what arms it. For an item with no action, a
    // second tap closes its card, since select toggles.
    select(InventorySource::inventory, index, true);
    return;
  }
  // A tap on an empty cell only clears the selection, which also lets go of an armed gem.
  select(InventorySource::inventory, index, false);
}

void InventoryScreenState::tapGear(std::int64_t slot) {
  if (itemAt(InventorySource::equipment, slot)) {
    if (tryApplyEnhanceGemToItem(InventorySource::equipment, slot)) return;
    // A worn piece comes off at a tap, so its card opens from here only when the unequip line
    // could not leave.
    if (unequip(slot)) {
      clearSelection();
      return;
    }
    select(InventorySource::equipment, slot, true);
    return;
  }
  select(InventorySource::equipment, slot, false);
}

void InventoryScreenState::holdBag(std::int64_t index) {
  const auto item = itemAt(InventorySource::inventory, index);
  if (!item) return;
  // Tested here ahead of dropBagItem's own check so that a bound item keeps its selection;
  // clearing comes only once the item may go.
  if (!canDropInventoryItem(*item)) {
    refuse(kBoundStaysInBag);
    return;
  }
  clearSelection();
  (void)dropBagItem(index);
}

// Keeps a copy of the item as it is at the press, which the drop compares with what lies there at
// the release. An empty place starts no drag.
void InventoryScreenState::beginDrag(InventorySource source, std::int64_t index) {
  const auto item = itemAt(source, index);
  if (!item) return;
  _dragged = ItemDragData{item, index, source};
  play(kDragSound);
}

void InventoryScreenState::cancelDrag() {
  _dragged.reset();
}

// Answers for the highlight while dragging, without a message or any change. dropOnCell checks
// again by itself, as the hero may have changed since.
bool InventoryScreenState::accepts(InventorySource target, std::int64_t index) const {
  const sim::HeadlessActor* h = hero();
  if (!_dragged || h == nullptr) return false;
  // This screen moves bag and gear items only; a stash or chest item is the
  // business of its own screen, and a gear slot number is no bag row.
  const bool ours = _dragged->source == InventorySource::inventory || _dragged->source == InventorySource::equipment;
  const bool ontoOurs = target == InventorySource::inventory || target == InventorySource::equipment;
  if (!ours || !ontoOurs) return false;
  return cellAcceptsDrop(*_dragged, target, index, itemAt(target, index), *h);
}

bool InventoryScreenState::dropOnCell(InventorySource target, std::int64_t index) {
  if (!_dragged) return false;
  // The payload is copied and the drag ended before any check, so every return below leaves
  // nothing carried.
  const ItemDragData payload = *_dragged;
  _dragged.reset();
  // Putting an item back on its own cell is a quiet cancel.
  if (payload.source == target && payload.index == index) return false;
  const bool stillThere = payload.item && itemAt(payload.source, payload.index) &&
                          sameItem(*itemAt(payload.source, payload.index), *payload.item);
  // If an update moved or changed the item, the drop ends without a message; going on would act on
  // whatever holds that place now.
  if (!stillThere) return false;
  const sim::HeadlessActor* h = hero();
  if (h == nullptr) return false;
  const bool ours = payload.source == InventorySource::inventory || payload.source == InventorySource::equipment;
  if (!ours || (target != InventorySource::inventory && target != InventorySource::equipment)) {
    refuse(kNotHere);
    return false;
  }
  // Gem drops are tried before cellAcceptsDrop, since a gem onto gear is not a move. After a
  // successful send the refusal is empty, so a refusal still standing means the gem was not used.
  if (tryEnhanceScrollDrag(payload, target, index)) return !_refusal.has_value();
  // Reached by a gem over a worn piece that it cannot enhance: it gets the gem's own message
  // instead of the one about wearing.
  if (target == InventorySource::equipment && isEnhanceGem(payload.item->itemClassId) && itemAt(target, index)) {
    refuse(kGemRefused);
    return false;
  }
  if (!cellAcceptsDrop(payload, target, index, itemAt(target, index), *h)) {
    refuse(target == InventorySource::equipment ? kCannotWearThere : kNotHere);
    return false;
  }
  // The sound follows the cell's acceptance and comes before the send, so it is heard even if the
  // line then cannot leave.
  if (const auto sound = dropSoundFor(payload.source, target)) play(*sound);
  if (target == InventorySource::inventory) {
    if (payload.source == InventorySource::inventory) {
      // A cell past the last row takes the item to the end of the bag.
      const std::int64_t last = bagCount() - 1;
      // With 12 items, row 4 dropped on cell 30 goes to row 11.
      const std::int64_t to = std::min(index, last);
      // Row 11 dropped on that same cell 30 also comes to 11, its own place, so nothing is sent.
      if (to == payload.index) return false;
      return send(sim::ReorderInventoryIntent{actorId(), payload.index, to});
    }
    // The bag cell under the pointer is not passed on: gear dropped on the bag is a plain unequip
    // of its slot.
    return send(sim::UnequipItemIntent{actorId(), payload.index});
  }
  if (payload.source == InventorySource::inventory) {
    return send(sim::EquipItemIntent{actorId(), payload.index, index, payload.item->itemInstanceId});
  }
  // What remains is gear onto gear, so both numbers are slots, as when a ring changes hands.
  return send(sim::MoveEquipmentIntent{actorId(), payload.index, index});
}

bool InventoryScreenState::dropOnGround() {
  if (!_dragged) return false;
  const ItemDragData payload = *_dragged;
  _dragged.reset();
  if (!canDropDraggedItemOnGround(payload)) {
    // Only a bound item is given a reason; other payloads that cannot go to the ground end
    // quietly.
    if (payload.item && !canDropInventoryItem(*payload.item)) refuse(kBoundStaysInBag);
    return false;
  }
  // The entry is read again and the intent is filled from this current one, after sameItem has
  // confirmed it is the piece that was picked up.
  const auto now = itemAt(payload.source, payload.index);
  if (!now || !sameItem(*now, *payload.item)) return false;
  if (payload.source == InventorySource::equipment) {
    return send(sim::DropEquippedItemIntent{actorId(), payload.index, now->itemClassId, now->itemInstanceId});
  }
  return send(sim::DropItemIntent{actorId(), now->itemClassId, now->itemInstanceId, payload.index, now->count});
}

EquipSlotFit InventoryScreenState::gearFit(std::int64_t slot) const {
  const sim::HeadlessActor* h = hero();
  if (h == nullptr) return EquipSlotFit::idle;
  // While nothing is carried, the armed gem shows where it would go.
  if (!_dragged) return equipSlotFit(armedGem(), false, *h, slot);
  // Tells equipSlotFit that the slot is the carried piece's own, which is not the same case as a
  // slot it could move to.
  const bool wornThere = _dragged->source == InventorySource::equipment && _dragged->index == slot;
  return equipSlotFit(_dragged->item, wornThere, *h, slot);
}

// Looks the item up anew at each call, so the card follows the hero's current entry and disappears
// when the place empties.
std::optional<sim::HeadlessInventoryEntry> InventoryScreenState::detailsItem() const {
  if (!_selection.showDetails || !_selection.exists()) return std::nullopt;
  return itemAt(*_selection.source, *_selection.index);
}

std::optional<ItemDetailsViewData> InventoryScreenState::detailsData() const {
  const auto item = detailsItem();
  if (!item) return std::nullopt;
  const bool equipped = _selection.source == InventorySource::equipment;
  std::optional<std::string> footnote;
  // The gem footnote is for bag items only, as a gem is used from its bag row.
  if (!equipped && isEnhanceGem(item->itemClassId)) footnote = kGemFootnote;
  return ItemDetailsViewData::fromItem(
      *item, hero(), {.equipped = equipped, .footnote = footnote, .regenMultiplier = regenMultiplier()});
}

std::vector<ItemDetailsAction> InventoryScreenState::detailsActions() {
  const auto item = detailsItem();
  if (!item) return {};
  // The handlers hold this index by value, so a button acts on the row its card was built for even
  // after the selection changes. They also hold this object's pointer and must not outlive it.
  const std::int64_t index = *_selection.index;
  ItemDetailsHandlers h;
  if (_selection.source == InventorySource::equipment) {
    h.equipped = true;
    // The selection goes only when the line has left, so a failed press keeps the card open to try
    // again.
    h.onUnequip = [this, index] {
      if (unequip(index)) clearSelection();
    };
  } else {
    h.onUse = [this, index] {
      if (useBagItem(index)) clearSelection();
    };
    h.onEquip = [this, index] {
      if (equipBagItem(index)) clearSelection();
    };
    h.onRead = [this, index] {
      if (readBagChart(index)) clearSelection();
    };
    // Clears first, unlike its neighbours, so the card closes even if the drop is refused; the
    // captured index is not affected by that.
    h.onDrop = [this, index] {
      clearSelection();
      (void)dropBagItem(index);
    };
    h.onGemHint = [this] {
      if (_ports.banner) _ports.banner(kGemDragHint);
    };
  }
  if (_ports.bind) {
    // Captures a copy of the entry, not its place, because the selection is cleared before the
    // port is called.
    h.onBind = [this, entry = *item] {
      clearSelection();
      _ports.bind(entry);
    };
  }
  return itemDetailsActions(*item, h);
}

std::int64_t InventoryScreenState::equippedDamage() const {
  const sim::HeadlessActor* h = hero();
  if (h == nullptr) return 0;
  // Counts weapons only: blades of 20 and 15 give 35, while a blade of 20 beside a shield gives
  // 20.
  const auto weaponStat = [&](std::int64_t slot) -> std::int64_t {
    const auto it = h->equipment.find(slot);
    if (it == h->equipment.end()) return 0;
    const sim::ItemData* def = sim::ItemImport::byId(it->second.itemClassId);
    return def != nullptr && def->kind == sim::ItemKind::weapon ? statOf(it->second) : 0;
  };
  const auto main = h->equipment.find(sim::kSlotMainHand);
  const sim::ItemData* mainDef = main != h->equipment.end() ? sim::ItemImport::byId(main->second.itemClassId) : nullptr;
  // A weapon that uses ammunition adds the ammunition in place of the second hand: 30 with
  // ammunition of 8 shows 38. The ammunition counts with its catalog damage, without craft or
  // enhancement, and an empty ammo slot adds 0.
  if (mainDef != nullptr && mainDef->usesAmmo) {
    const auto ammo = h->equipment.find(sim::kSlotAmmo);
    const sim::ItemData* ammoDef =
        ammo != h->equipment.end() ? sim::ItemImport::byId(ammo->second.itemClassId) : nullptr;
    return weaponStat(sim::kSlotMainHand) + (ammoDef != nullptr ? ammoDef->damage : 0);
  }
  return weaponStat(sim::kSlotMainHand) + weaponStat(sim::kSlotSecondHand);
}

std::int64_t InventoryScreenState::equippedArmor() const {
  const sim::HeadlessActor* h = hero();
  if (h == nullptr) return 0;
  // Summed from the worn pieces by the world's own rules, enhancement and
  // all: a linked client's copy of its hero is never given the armour the
  // world works out for it.
  return sim::EquippedDefense::wornArmor(*h);
}

}  // namespace quill::client
