/*
 * Turns picks, drags and typed amounts at a stash into requests to the world, and shows what comes
 * back. openAt() fixes the floor and tile and asks for the stash; the actions check what they can
 * from the hero and the snapshot, then go through send(), which stamps place and request id and
 * raises the busy flag. The two applyEvent() overloads lower it, one with a new snapshot, the
 * other with a reason for refusal. No action edits the snapshot itself. The lines model() offers
 * and the picks choose() takes both come from rows(), so their numbering agrees.
 */
#include "components/game/panels/stash_screen.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>

#include "components/game/panels/panel_phrase.h"
#include "engine/events/keyboard.h"
#include "imports/item_display.h"
#include "sim/economy/stash_authority.h"
#include "sim/items/backpack_upgrade.h"
#include "sim/items/gear_rules.h"
#include "sim/protocol/messages_stash_trade.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

struct RefusalSentence {
  sim::StashResultCode code;
  const char* sentence;
};

// Keep the size equal to the number of rows: a spare row would hold a null sentence, which must
// not be made into a std::string. A code without a row gets the general sentence of
// stashRefusalSentence().
constexpr std::array<RefusalSentence, 14> kRefusalSentences = {{
    {sim::StashResultCode::ok, ""},
    {sim::StashResultCode::notNearStash, "Stand beside the stash to use it"},
    {sim::StashResultCode::noStashTile, "There is no stash here"},
    {sim::StashResultCode::wrongFloor, "The stash is on another floor"},
    {sim::StashResultCode::invalidTab, "That stash tab does not exist"},
    {sim::StashResultCode::invalidSlot, "That stash slot does not exist"},
    {sim::StashResultCode::invalidInventoryIndex, "That item is no longer in your bag"},
    {sim::StashResultCode::inventoryFull, "Inventory is full"},
    {sim::StashResultCode::stashFull, "This stash tab is full"},
    {sim::StashResultCode::emptySource, "There is nothing there to move"},
    {sim::StashResultCode::invalidItem, "That item cannot go into the stash"},
    {sim::StashResultCode::mergeFailed, "Those items do not stack"},
    {sim::StashResultCode::insufficientGold, "Not enough gold"},
    {sim::StashResultCode::maxTabsReached, "The stash has all its tabs"},
}};

std::string entryLabel(const sim::HeadlessInventoryEntry& e) {
  std::string name = sim::ItemDisplay::nameForId(e.itemClassId, e.enhanceLevel);
  if (e.count > 1) name += " x" + std::to_string(e.count);
  return name;
}

// A place counts as filled only with a class id of 1 or more; an entry with class 0 is treated as
// free, for deposits, rows and counts alike.
bool used(const std::optional<sim::HeadlessInventoryEntry>& slot) {
  return slot.has_value() && slot->itemClassId >= 1;
}

}  // namespace

std::string stashRefusalSentence(sim::StashResultCode code) {
  for (const RefusalSentence& r : kRefusalSentences) {
    if (r.code == code) return r.sentence;
  }
  return "The stash refused that";
}

// Callers check _floorId first, because the place is read here without a test. openAt() sets floor
// and tile together, so that one check covers all three.
template <class Intent>
bool StashScreenState::send(Intent intent) {
  // The local hero's request: a server binds it to the session's own actor.
  intent.actorId = "local";
  intent.floorId = *_floorId;
  intent.tileX = *_tileX;
  intent.tileY = *_tileY;
  intent.requestId = nextRequestId();
  if (!_ports.send || (_ports.canSend && !_ports.canSend())) {
    // Nothing left, so no answer comes to clear the busy line.
    _busy = false;
    _error = "Not connected to server";
    return false;
  }
  // Set before the port is called: an answer delivered during the call lowers the flag again, and
  // raising it afterwards would leave the screen busy with nothing to wait for.
  _busy = true;
  _error.reset();
  _ports.send(sim::SimIntent(std::move(intent)));
  return true;
}

void StashScreenState::openAt(std::int64_t floorId, std::int64_t tileX, std::int64_t tileY) {
  // The place has to be stored before send(), which reads it from these fields. The active tab id
  // is left alone, so a stash opened again returns to the tab last used if its snapshot still has
  // it.
  _floorId = floorId;
  _tileX = tileX;
  _tileY = tileY;
  _open = true;
  _showingBag = true;
  _amountEntry.end();
  _error.reset();
  sim::OpenStashIntent open;
  open.floorId = floorId;
  open.tileX = tileX;
  open.tileY = tileY;
  (void)send(open);
}

// Dropping the snapshot makes activeTab() null, so a stash opened next shows no goods from this
// one while its answer is on the way.
void StashScreenState::close() {
  _open = false;
  _amountEntry.end();
  _busy = false;
  _error.reset();
  _snapshot.reset();
}

// Distance is the larger of the two axis distances, so diagonals cost nothing extra: with a reach
// of 3, a hero 3 tiles off both ways is in reach, one 4 tiles off in a straight line is not.
// Without a hero, or before the first openAt(), nothing is in reach.
bool StashScreenState::inReach() const {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  if (hero == nullptr || !_floorId || hero->floorId != *_floorId) return false;
  // A little slack beyond the stash's neighbours: a quest master's cache is
  // opened from where the hero talks to the master.
  return std::max(std::abs(hero->tileX() - *_tileX), std::abs(hero->tileY() - *_tileY)) <= kReachTiles;
}

void StashScreenState::applyEvent(const sim::StashUpdatedEvent& event) {
  sim::AccountStashSnapshot stash = event.stash;
  // A peer's snapshot may claim any geometry: the grid, its loops and its
  // tab buttons stay within what a stash can be.
  if (stash.tabs.size() > static_cast<std::size_t>(kMaxTabs)) stash.tabs.resize(static_cast<std::size_t>(kMaxTabs));
  // The sides are clamped before they are multiplied, so the product lies between 1 and 400. A tab
  // claiming 30 by 5 becomes 20 by 5 with 100 slots; surplus slots are cut and absent ones added
  // empty. Later code can therefore trust slots.size() as the bound of a slot index.
  for (sim::StashTabSnapshot& tab : stash.tabs) {
    tab.width = std::clamp<std::int64_t>(tab.width, 1, kMaxTabSide);
    tab.height = std::clamp<std::int64_t>(tab.height, 1, kMaxTabSide);
    tab.slots.resize(static_cast<std::size_t>(tab.width * tab.height));
  }
  _snapshot = std::move(stash);
  // Comes after the trimming, so a chosen tab that was cut off is replaced too. A tab that is
  // still there stays chosen; with no tabs at all the id is kept as it is.
  if (_snapshot->tabById(_activeTabId) == nullptr && !_snapshot->tabs.empty()) {
    _activeTabId = _snapshot->tabs.front().tabId;
  }
  _busy = false;
  _error.reset();
}

// The snapshot stays as it was: a refusal changes only the busy flag and the shown reason.
void StashScreenState::applyEvent(const sim::StashErrorEvent& event) {
  _busy = false;
  // An ordinary refusal carries no message: its reason is said in words.
  if (event.message && !event.message->empty()) {
    _error = *event.message;
  } else {
    _error = stashRefusalSentence(event.code);
  }
}

// Points into _snapshot, so the result must not be held across applyEvent() or close(). Null until
// a snapshot has come.
const sim::StashTabSnapshot* StashScreenState::activeTab() const {
  return _snapshot ? _snapshot->tabById(_activeTabId) : nullptr;
}

// The counter keeps two requests of the same microsecond apart, and the time does so for a new
// screen whose counter starts over. The third request at microsecond 5000 is "stash-5000-3".
std::string StashScreenState::nextRequestId() {
  ++_requestCounter;
  const std::int64_t micros =
      _ports.nowMicros
          ? _ports.nowMicros()
          : std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
  return "stash-" + std::to_string(micros) + "-" + std::to_string(_requestCounter);
}

// Merging is tried over the whole tab before any free slot is considered: with slot 0 free and a
// fitting stack in slot 4, the answer is 4. None means the tab has neither.
std::optional<std::int64_t> StashScreenState::depositSlotFor(const sim::HeadlessInventoryEntry& entry) const {
  const sim::StashTabSnapshot* tab = activeTab();
  if (tab == nullptr) return std::nullopt;
  if (sim::StashAuthority::isStackableItem(entry.itemClassId)) {
    for (std::size_t i = 0; i < tab->slots.size(); ++i) {
      if (used(tab->slots[i]) &&
          sim::StashAuthority::canMergeInto(*tab->slots[i], entry, &sim::StashAuthority::isStackableItem)) {
        return static_cast<std::int64_t>(i);
      }
    }
  }
  for (std::size_t i = 0; i < tab->slots.size(); ++i) {
    if (!used(tab->slots[i])) return static_cast<std::int64_t>(i);
  }
  return std::nullopt;
}

// Index and slot go out as given, so callers check both first. The slot is one of the active tab,
// whose id is added here.
bool StashScreenState::sendDeposit(std::int64_t inventoryIndex, const sim::HeadlessInventoryEntry& entry,
                                   std::int64_t stashSlot) {
  sim::StashDepositIntent i;
  i.inventoryIndex = inventoryIndex;
  i.itemInstanceId = entry.itemInstanceId;
  i.tabId = _activeTabId;
  i.stashSlot = stashSlot;
  return send(i);
}

bool StashScreenState::deposit(std::int64_t inventoryIndex) {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  if (!_floorId || hero == nullptr || inventoryIndex < 0 ||
      inventoryIndex >= static_cast<std::int64_t>(hero->inventory.size())) {
    return false;
  }
  const sim::HeadlessInventoryEntry& entry = hero->inventory[static_cast<std::size_t>(inventoryIndex)];
  const std::optional<std::int64_t> slot = depositSlotFor(entry);
  if (!slot) {
    // Said without asking the world, in the same words its own refusal would get. No request
    // leaves, so the busy flag is not touched.
    _error = stashRefusalSentence(sim::StashResultCode::stashFull);
    return false;
  }
  return sendDeposit(inventoryIndex, entry, *slot);
}

// Only the slot is checked; a given count is passed on untested. confirmAmount() has compared its
// count with the stack before it calls this.
bool StashScreenState::withdraw(std::int64_t stashSlot, std::optional<std::int64_t> count) {
  const sim::StashTabSnapshot* tab = activeTab();
  if (!_floorId || tab == nullptr || stashSlot < 0 || stashSlot >= static_cast<std::int64_t>(tab->slots.size()) ||
      !used(tab->slots[static_cast<std::size_t>(stashSlot)])) {
    return false;
  }
  sim::StashWithdrawIntent i;
  i.tabId = _activeTabId;
  i.stashSlot = stashSlot;
  i.count = count;
  return send(i);
}

bool StashScreenState::beginWithdrawAmount(std::int64_t stashSlot) {
  const sim::StashTabSnapshot* tab = activeTab();
  if (tab == nullptr || stashSlot < 0 || stashSlot >= static_cast<std::int64_t>(tab->slots.size())) return false;
  const std::optional<sim::HeadlessInventoryEntry>& slot = tab->slots[static_cast<std::size_t>(stashSlot)];
  // A single piece leaves nothing to ask. choose() relies on this false to go on to a plain
  // withdrawal.
  if (!used(slot) || slot->count < 2) return false;
  // Tab, slot and class are noted because snapshots may arrive while the player types;
  // confirmAmount() compares all three.
  _amountTab = _activeTabId;
  _amountSlot = stashSlot;
  _amountItemClassId = slot->itemClassId;
  _amountEntry.begin(1, slot->count, slot->count);
  _error.reset();
  return true;
}

bool StashScreenState::confirmAmount() {
  if (!_amountEntry.active()) return false;
  if (!_amountEntry.acceptable()) {
    _error = "Type an amount from 1 to " + std::to_string(_amountEntry.maximum());
    return false;
  }
  // Amount and stack size are read while the entry is still active, since end() follows at once
  // and the checks below may refuse.
  const std::int64_t count = *_amountEntry.value();
  const std::int64_t stack = _amountEntry.maximum();
  _amountEntry.end();
  const sim::StashTabSnapshot* tab = activeTab();
  // A stack that shrank is still good while it covers the amount: 20 typed out of 50 goes through
  // if 30 are left, but not if 10 are. The range test on the slot must precede its use, as the tab
  // may have become smaller.
  const bool same = tab != nullptr && _activeTabId == _amountTab && _amountSlot >= 0 &&
                    _amountSlot < static_cast<std::int64_t>(tab->slots.size()) &&
                    used(tab->slots[static_cast<std::size_t>(_amountSlot)]) &&
                    tab->slots[static_cast<std::size_t>(_amountSlot)]->itemClassId == _amountItemClassId &&
                    tab->slots[static_cast<std::size_t>(_amountSlot)]->count >= count;
  if (!same) {
    _error = "The stash changed; pick the goods again";
    return false;
  }
  // The whole stack goes as the stash rules place it, a part as counted.
  return withdraw(_amountSlot, count == stack ? std::nullopt : std::optional<std::int64_t>(count));
}

// True says the entry used the key, even when the amount was then refused; the reason for that is
// in _error.
bool StashScreenState::onTypedKey(engine::LogicalKey key) {
  const PanelNumberEntry::Typed typed = _amountEntry.typeKey(key);
  if (typed == PanelNumberEntry::Typed::confirm) (void)confirmAmount();
  return typed != PanelNumberEntry::Typed::ignored;
}

// Null stands for no tab, a slot out of range and a free slot alike, so a caller that needs a free
// slot must test the range itself.
const sim::HeadlessInventoryEntry* StashScreenState::entryAt(std::int64_t stashSlot) const {
  const sim::StashTabSnapshot* tab = activeTab();
  if (tab == nullptr || stashSlot < 0 || stashSlot >= static_cast<std::int64_t>(tab->slots.size())) return nullptr;
  const auto& slot = tab->slots[static_cast<std::size_t>(stashSlot)];
  return used(slot) ? &*slot : nullptr;
}

bool StashScreenState::depositInto(std::int64_t inventoryIndex, std::optional<std::int64_t> stashSlot) {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  const sim::StashTabSnapshot* tab = activeTab();
  if (!_floorId || hero == nullptr || tab == nullptr || inventoryIndex < 0 ||
      inventoryIndex >= static_cast<std::int64_t>(hero->inventory.size())) {
    return false;
  }
  const sim::HeadlessInventoryEntry& entry = hero->inventory[static_cast<std::size_t>(inventoryIndex)];
  const bool onTab = stashSlot && *stashSlot >= 0 && *stashSlot < static_cast<std::int64_t>(tab->slots.size());
  const sim::HeadlessInventoryEntry* there = onTab ? entryAt(*stashSlot) : nullptr;
  // The cell is taken if it is free or its stack accepts the item. Otherwise, and for a drop
  // outside the grid, deposit() looks for a slot of its own, which may end in the "full" message.
  const bool takes = onTab && (there == nullptr ||
                               sim::StashAuthority::canMergeInto(*there, entry, &sim::StashAuthority::isStackableItem));
  if (!takes) return deposit(inventoryIndex);
  return sendDeposit(inventoryIndex, entry, *stashSlot);
}

// The target may be occupied: only its range is checked, and the outcome is left to the world.
// Dropping an entry on its own cell sends nothing.
bool StashScreenState::moveInStash(std::int64_t fromSlot, std::int64_t toSlot) {
  const sim::StashTabSnapshot* tab = activeTab();
  if (!_floorId || tab == nullptr || fromSlot == toSlot || entryAt(fromSlot) == nullptr || toSlot < 0 ||
      toSlot >= static_cast<std::int64_t>(tab->slots.size())) {
    return false;
  }
  sim::StashMoveIntent i;
  i.tabId = _activeTabId;
  i.fromSlot = fromSlot;
  i.toSlot = toSlot;
  return send(i);
}

// Measured against the bag as it is now, with its size worked out from the hero's story flags, so
// the figure should be asked for afresh after the bag changes.
std::int64_t StashScreenState::maxWithdraw(std::int64_t stashSlot) const {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  const sim::HeadlessInventoryEntry* entry = entryAt(stashSlot);
  if (hero == nullptr || entry == nullptr) return 0;
  return sim::StashAuthority::maxWithdrawCount(hero->inventory, sim::BackpackUpgrade::sizeFor(hero->storyFlags),
                                               *entry);
}

// A category the bag lacks sends nothing. Room in the tab is not checked here.
bool StashScreenState::depositAll(sim::ItemCategory category) {
  if (!_floorId || activeTab() == nullptr || !bagHolds(category)) return false;
  sim::StashDepositAllIntent i;
  i.tabId = _activeTabId;
  i.category = category;
  return send(i);
}

// tabHolds() is false without an active tab, so no separate test for one is needed.
bool StashScreenState::withdrawAll(sim::ItemCategory category) {
  if (!_floorId || !tabHolds(category)) return false;
  sim::StashWithdrawAllIntent i;
  i.tabId = _activeTabId;
  i.category = category;
  return send(i);
}

bool StashScreenState::bagHolds(sim::ItemCategory category) const {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  if (hero == nullptr) return false;
  return std::any_of(hero->inventory.begin(), hero->inventory.end(), [&](const sim::HeadlessInventoryEntry& e) {
    return e.itemClassId >= 1 &&
           (category == sim::ItemCategory::all || sim::itemCategoryForClass(e.itemClassId) == category);
  });
}

bool StashScreenState::tabHolds(sim::ItemCategory category) const {
  const sim::StashTabSnapshot* tab = activeTab();
  if (tab == nullptr) return false;
  return std::any_of(tab->slots.begin(), tab->slots.end(), [&](const auto& slot) {
    return used(slot) &&
           (category == sim::ItemCategory::all || sim::itemCategoryForClass(slot->itemClassId) == category);
  });
}

std::vector<std::int64_t> StashScreenState::tabIds() const {
  std::vector<std::int64_t> out;
  if (_snapshot) {
    for (const sim::StashTabSnapshot& t : _snapshot->tabs) out.push_back(t.tabId);
  }
  return out;
}

std::int64_t stashTabUsedSlots(const sim::StashTabSnapshot& tab) {
  return std::count_if(tab.slots.begin(), tab.slots.end(), [](const auto& slot) { return used(slot); });
}

std::int64_t StashScreenState::usedSlots() const {
  const sim::StashTabSnapshot* tab = activeTab();
  return tab == nullptr ? 0 : stashTabUsedSlots(*tab);
}

// The amount is not compared with the hero's gold here; the row in rows() offers exactly what the
// hero has.
bool StashScreenState::depositGold(std::int64_t amount) {
  if (!_floorId) return false;
  sim::StashGoldDepositIntent i;
  i.amount = amount;
  return send(i);
}

bool StashScreenState::withdrawGold(std::int64_t amount) {
  if (!_floorId) return false;
  sim::StashGoldWithdrawIntent i;
  i.amount = amount;
  return send(i);
}

bool StashScreenState::expandNextTab() {
  if (!_floorId) return false;
  return send(sim::StashExpandIntent{});
}

// Steps bag, first tab, next tab and so on, then the bag again: with tabs 0 and 1 the round is
// bag, 0, 1, bag.
void StashScreenState::onTab() {
  if (!_snapshot || _snapshot->tabs.empty()) {
    _showingBag = true;
    return;
  }
  if (_showingBag) {
    _showingBag = false;
    _activeTabId = _snapshot->tabs.front().tabId;
    return;
  }
  const auto at = std::find_if(_snapshot->tabs.begin(), _snapshot->tabs.end(),
                               [&](const sim::StashTabSnapshot& t) { return t.tabId == _activeTabId; });
  // A chosen id that the snapshot lacks is handled like the last tab. The first test also keeps
  // `at + 1` from stepping past the end.
  if (at == _snapshot->tabs.end() || at + 1 == _snapshot->tabs.end()) {
    // Back to the bag; deposits go to the first tab.
    _showingBag = true;
    _activeTabId = _snapshot->tabs.front().tabId;
    return;
  }
  _activeTabId = (at + 1)->tabId;
}

// What `index` means depends on the kind: a bag index or stash slot for goods, an amount for gold,
// the price for expanding. choose() must read it the same way.
std::vector<StashScreenState::Row> StashScreenState::rows() const {
  std::vector<Row> out;
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  if (_showingBag) {
    if (hero == nullptr) return out;
    // Every bag entry gets a row, so row number and bag index are the same here.
    for (std::size_t i = 0; i < hero->inventory.size(); ++i) {
      out.push_back({Row::Kind::deposit, static_cast<std::int64_t>(i), "Deposit " + entryLabel(hero->inventory[i])});
    }
    if (hero->gold > 0) {
      out.push_back({Row::Kind::depositGold, hero->gold, "Deposit " + std::to_string(hero->gold) + " gold"});
    }
    return out;
  }
  if (const sim::StashTabSnapshot* tab = activeTab()) {
    // Free slots are skipped, so the slot has to travel in the row: with slots 2 and 5 filled,
    // rows 0 and 1 carry 2 and 5.
    for (std::size_t i = 0; i < tab->slots.size(); ++i) {
      if (used(tab->slots[i])) {
        out.push_back({Row::Kind::withdraw, static_cast<std::int64_t>(i), "Withdraw " + entryLabel(*tab->slots[i])});
      }
    }
  }
  if (_snapshot && _snapshot->gold > 0) {
    out.push_back({Row::Kind::withdrawGold, _snapshot->gold, "Withdraw " + std::to_string(_snapshot->gold) + " gold"});
  }
  if (_snapshot) {
    if (const auto cost = sim::nextStashExpansionCost(*_snapshot)) {
      out.push_back({Row::Kind::expand, *cost, sim::stashExpansionButtonLabel(*cost)});
    }
  }
  return out;
}

PanelScreenModel StashScreenState::model() const {
  PanelScreenModel m;
  m.title = "Stash";
  // While an amount is asked for, the prompt replaces the list and no options are given.
  if (_amountEntry.active()) {
    const sim::StashTabSnapshot* tab = activeTab();
    // The slot may have emptied or gone since the entry began; the prompt then speaks of "goods"
    // rather than read a missing entry.
    const bool shown = tab != nullptr && _amountSlot >= 0 &&
                       _amountSlot < static_cast<std::int64_t>(tab->slots.size()) &&
                       used(tab->slots[static_cast<std::size_t>(_amountSlot)]);
    const std::string what = shown ? entryLabel(*tab->slots[static_cast<std::size_t>(_amountSlot)]) : phrase("goods");
    m.text = phrase("How many to withdraw of {goods}?", {{"goods", what}}) + "\n> " + _amountEntry.text() + "_\n(" +
             phrase("1 to {max}", {{"max", std::to_string(_amountEntry.maximum())}}) + ")";
    if (_error) m.text += "\n" + *_error;
    m.footer = kNumberEntryFooter;
    return m;
  }
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  if (_showingBag) {
    m.text = "Your bag";
  } else {
    // Tab ids are shown one higher, so id 0 reads "Tab 1".
    m.text = "Tab " + std::to_string(_activeTabId + 1);
  }
  if (_snapshot) m.text += "   Stash gold: " + std::to_string(_snapshot->gold);
  if (hero != nullptr) m.text += "   Your gold: " + std::to_string(hero->gold);
  if (_busy) m.text += "\nWorking...";
  if (_error) m.text += "\n" + *_error;
  for (const Row& r : rows()) m.options.push_back(r.label);
  // This line has no row behind it, so picking it makes choose() return false.
  if (m.options.empty()) m.options.emplace_back(_showingBag ? "Your bag is empty" : "This tab is empty");
  m.footer = "1-9 pick   Tab bag/stash tabs   PgUp/PgDn page   Esc leave";
  return m;
}

// True means the pick was taken up: a request was sent, or the amount entry was opened and the
// request waits for confirmAmount().
bool StashScreenState::choose(std::size_t index) {
  const std::vector<Row> list = rows();
  if (!_open || index >= list.size()) return false;
  const Row& r = list[index];
  switch (r.kind) {
    case Row::Kind::deposit:
      return deposit(r.index);
    case Row::Kind::withdraw:
      // A stack asks how many; a single piece goes at once.
      return beginWithdrawAmount(r.index) || withdraw(r.index);
    case Row::Kind::depositGold:
      return depositGold(r.index);
    case Row::Kind::withdrawGold:
      return withdrawGold(r.index);
    case Row::Kind::expand:
      return expandNextTab();
  }
  return false;
}

}  // namespace quill::client
