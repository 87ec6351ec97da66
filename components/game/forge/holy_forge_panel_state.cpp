/*
 * Turns taps, drops and dialog answers into an ordered list of item ids with a count per id, and
 * works out from the live bag what that list can become: a recognised rite first, otherwise a
 * forging of materials. kindle checks that result, marks the state busy and submits it. onOutcome
 * or onCraft then picks the answer off the overlay by comparing serials, and tick ends the wait
 * when none comes. The player's edits to the offering are turned away while busy, and a rising
 * revision number tells readers that something changed.
 */
#include "components/game/forge/holy_forge_panel_state.h"

#include <algorithm>
#include <utility>

#include "imports/item_display.h"
#include "sim/forge/holy_forge_hints.h"
#include "sim/items/item_instance_ids.h"
#include "sim/protocol/actor_binding.h"
#include "sim/protocol/messages_forge.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::client {
namespace {

// Shown when an item's instance id is not valid: the offering finds its bag row by that id, so
// such an item cannot be laid in.
constexpr const char* kSettling = "That item is still settling into your satchel";
constexpr const char* kFull = "The crucible can hold no more";

std::string allOffered(std::int64_t stack) {
  return "All " + std::to_string(stack) + " are already in the crucible";
}

// A count below 1 is read as 1, which keeps the clamps to the range 1..stack valid.
std::int64_t stackOf(const sim::HeadlessInventoryEntry& item) { return std::max<std::int64_t>(1, item.count); }

}  // namespace

// The overlay is held by reference, so it must outlive this object.
HolyForgePanelState::HolyForgePanelState(Ports ports, HighForgeOverlayStateManager& overlay)
    : _ports(std::move(ports)),
      _overlay(overlay),
      _seenOutcomeSerial(overlay.outcomeSerial()),
      _seenCraftSerial(overlay.craftSerial()) {}

// The pointer is borrowed from the hero and is null without one, so fetch it again rather than
// store it.
const std::vector<sim::HeadlessInventoryEntry>* HolyForgePanelState::bag() const {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  return hero != nullptr ? &hero->inventory : nullptr;
}

std::int64_t HolyForgePanelState::gold() const {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  return hero != nullptr ? hero->gold : 0;
}

const sim::HeadlessInventoryEntry* HolyForgePanelState::itemAt(std::int64_t bagIndex) const {
  const auto* items = bag();
  if (items == nullptr || bagIndex < 0 || bagIndex >= static_cast<std::int64_t>(items->size())) return nullptr;
  return &(*items)[static_cast<std::size_t>(bagIndex)];
}

// An offered id with no stored count stands for one piece, so single items need no entry in
// _counts.
std::int64_t HolyForgePanelState::countOf(const std::string& id) const {
  const auto it = _counts.find(id);
  return it == _counts.end() ? 1 : it->second;
}

// Follows the order of _offered and skips ids no longer in the bag without removing them;
// dropVanished does the removing.
std::vector<HolyForgePanelState::Entry> HolyForgePanelState::entries() const {
  std::vector<Entry> out;
  const auto* items = bag();
  if (items == nullptr) return out;
  for (const std::string& id : _offered) {
    const auto it = std::find_if(items->begin(), items->end(),
                                 [&](const sim::HeadlessInventoryEntry& e) { return e.itemInstanceId == id; });
    if (it == items->end()) continue;
    const std::int64_t stack = stackOf(*it);
    // The stack may have shrunk since the count was chosen: 5 stored against a stack of 3 is shown
    // as 3.
    const std::int64_t count = std::clamp<std::int64_t>(countOf(id), 1, stack);
    out.push_back(Entry{.id = id,
                        .index = it - items->begin(),
                        .itemClassId = it->itemClassId,
                        .count = count,
                        .stack = stack,
                        .enhanceLevel = it->enhanceLevel});
  }
  return out;
}

std::vector<sim::ForgeIngredient> HolyForgePanelState::ingredients() const {
  std::vector<sim::ForgeIngredient> out;
  const auto* items = bag();
  if (items == nullptr) return out;
  for (const Entry& e : entries()) {
    out.push_back(HolyForgeCrucibleUi::ingredientFor(e.index, (*items)[static_cast<std::size_t>(e.index)], e.count));
  }
  return out;
}

CruciblePreview HolyForgePanelState::preview() const { return HolyForgeCrucibleUi::evaluate(gold(), ingredients()); }

ForgeCrafter HolyForgePanelState::crafter() const {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  ForgeCrafter c;
  if (hero == nullptr) return c;
  c.codex = &hero->forgeCodex;
  c.unlockedSkins = &hero->forgeSkins;
  c.gold = hero->gold;
  c.bag = &hero->inventory;
  // With no capacity port, one row more than the bag holds is assumed, so the bag counts as having
  // a free row.
  c.bagCapacity = _ports.bagCapacity ? _ports.bagCapacity() : static_cast<std::int64_t>(hero->inventory.size()) + 1;
  return c;
}

// A rite match wins over a forging, so an offering that fits both never reaches the draft. None
// also comes back when the offering does not count as forge materials.
std::optional<ForgeCrucibleForging> HolyForgePanelState::forgingWith(ForgeCraftDraft& draft) const {
  const std::vector<sim::ForgeIngredient> offered = ingredients();
  if (HolyForgeCrucibleUi::evaluate(gold(), offered).match) return std::nullopt;
  const auto materials = sim::ForgeCrucible::materialsOf(offered);
  if (!materials) return std::nullopt;
  return ForgeCrucibleForging::resolve(draft, *materials, crafter());
}

// Resolves the panel's own draft, which the call may alter; that is why this one is not const.
std::optional<ForgeCrucibleForging> HolyForgePanelState::forging() { return forgingWith(_draft); }

void HolyForgePanelState::draftChanged() {
  clearFeedback();
  changed();
}

// Elapsed time over kForgingMs, so 3500 ms after the start gives 0.5. The clamp covers a clock
// that reads before the start or past the end.
double HolyForgePanelState::forgingProgress(std::int64_t nowMs) const {
  if (_forgingTemplateClassId <= 0) return 0;
  return std::clamp(static_cast<double>(nowMs - _forgingStartMs) / static_cast<double>(kForgingMs), 0.0, 1.0);
}

bool HolyForgePanelState::canKindle() const {
  if (_busy) return false;
  // Asking resolves a copy of the draft, so it never moves the name.
  ForgeCraftDraft copy = _draft;
  if (const std::optional<ForgeCrucibleForging> f = forgingWith(copy)) return f->ready();
  return preview().omen == CrucibleOmen::ready;
}

std::optional<std::int64_t> HolyForgePanelState::indexOf(const std::string& id) const {
  const auto* items = bag();
  if (items == nullptr) return std::nullopt;
  for (std::size_t i = 0; i < items->size(); ++i) {
    if ((*items)[i].itemInstanceId == id) return static_cast<std::int64_t>(i);
  }
  return std::nullopt;
}

// Opens a question instead of changing the offering; answerAmount does the laying in. A single
// item has no amount to ask, so it is handled as a tap.
void HolyForgePanelState::bulkOffer(std::int64_t bagIndex) {
  if (_busy) return;
  const sim::HeadlessInventoryEntry* item = itemAt(bagIndex);
  if (item == nullptr) return;
  const std::int64_t stack = stackOf(*item);
  if (stack <= 1) {
    toggleBagItem(bagIndex);
    return;
  }
  const std::string id = item->itemInstanceId.value_or(std::string());
  if (!sim::ItemInstanceIds::isValid(id)) {
    _toast = kSettling;
    changed();
    return;
  }
  const bool isOffered = std::find(_offered.begin(), _offered.end(), id) != _offered.end();
  // The limit counts distinct ids, so a full crucible still takes more of a stack that is already
  // in it.
  if (!isOffered && _offered.size() >= kCapacity) {
    _toast = kFull;
    changed();
    return;
  }
  std::vector<sim::ForgeIngredient> others;
  const auto* items = bag();
  for (const Entry& e : entries()) {
    if (e.id == id) continue;
    others.push_back(HolyForgeCrucibleUi::ingredientFor(e.index, (*items)[static_cast<std::size_t>(e.index)], e.count));
  }
  // Hints are asked for as if one piece of this stack lay beside the other items. The count
  // suggested from them is a total for this stack, which is why what is already in is subtracted
  // below.
  std::vector<sim::ForgeIngredient> withOne = others;
  withOne.push_back(HolyForgeCrucibleUi::ingredientFor(bagIndex, *item, 1));
  const std::vector<sim::RiteHint> hints = sim::HolyForgeHints::forOffering(withOne);
  const std::optional<std::int64_t> suggested = HolyForgeCrucibleUi::suggestedCount(hints, item->itemClassId, others);
  const std::int64_t already = isOffered ? std::clamp<std::int64_t>(countOf(id), 1, stack) : 0;
  const std::int64_t room = stack - already;
  if (room <= 0) {
    _toast = allOffered(stack);
    changed();
    return;
  }
  // With 2 of 10 already in and 5 suggested, 3 more are asked for. With 2 suggested the result is
  // 0, which gives no hint and starts the dialog at the full room of 8.
  const std::optional<std::int64_t> asked =
      suggested ? std::optional<std::int64_t>(*suggested - already) : std::nullopt;
  AmountAsk ask;
  ask.offer = true;
  ask.id = id;
  ask.title = "Add to the crucible";
  ask.itemName = sim::ItemDisplay::nameForId(item->itemClassId, item->enhanceLevel);
  ask.confirm = "Offer";
  ask.start = std::clamp<std::int64_t>(asked && *asked >= 1 ? *asked : room, 1, room);
  ask.max = room;
  ask.already = already;
  if (asked && *asked >= 1) {
    ask.hint = already == 0 ? "The forge asks for " + std::to_string(*asked)
                            : "The forge asks for " + std::to_string(*asked) + " more";
  }
  // With one piece left there is nothing to choose, so the question is answered at once, through
  // the same path as the dialog.
  if (room == 1) {
    _ask = ask;
    answerAmount(1);
    return;
  }
  _ask = std::move(ask);
  changed();
}

// Looks the row up by id at the moment of the drop; an id no longer in the bag does nothing.
void HolyForgePanelState::dropOffer(const std::string& id) {
  if (const auto index = indexOf(id)) bulkOffer(*index);
}

// Needs the id both in the bag and in the crucible. One piece goes back without a question.
void HolyForgePanelState::returnAmount(const std::string& id) {
  if (_busy) return;
  const auto index = indexOf(id);
  if (!index || std::find(_offered.begin(), _offered.end(), id) == _offered.end()) return;
  const sim::HeadlessInventoryEntry& item = *itemAt(*index);
  const std::int64_t count = std::clamp<std::int64_t>(countOf(id), 1, stackOf(item));
  if (count <= 1) {
    removeFromCrucible(id);
    return;
  }
  AmountAsk ask;
  ask.offer = false;
  ask.id = id;
  ask.title = "Return to the satchel";
  ask.itemName = sim::ItemDisplay::nameForId(item.itemClassId, item.enhanceLevel);
  ask.confirm = "Return";
  // The dialog starts at giving everything back, which is also its upper limit.
  ask.start = count;
  ask.max = count;
  ask.already = count;
  _ask = std::move(ask);
  changed();
}

void HolyForgePanelState::answerAmount(std::optional<std::int64_t> amount) {
  if (!_ask) return;
  // Copied because the question is closed first, so that a cancelled or late answer leaves no
  // dialog open. The revision rises once here and covers the edits below.
  const AmountAsk ask = *_ask;
  _ask.reset();
  changed();
  if (!amount || _busy) return;
  const auto index = indexOf(ask.id);
  if (!index) return;
  const std::int64_t stack = stackOf(*itemAt(*index));
  const std::int64_t chosen = std::clamp<std::int64_t>(*amount, 1, ask.max);
  clearFeedback();
  if (!ask.offer) {
    if (std::find(_offered.begin(), _offered.end(), ask.id) == _offered.end()) return;
    // With 5 in, giving back 2 leaves 3, and giving back 5 takes the id out altogether.
    if (chosen < ask.already) {
      _counts[ask.id] = ask.already - chosen;
    } else {
      removeId(ask.id);
    }
    return;
  }
  // The crucible may have filled while the dialog was open.
  if (std::find(_offered.begin(), _offered.end(), ask.id) == _offered.end()) {
    if (_offered.size() >= kCapacity) {
      _toast = kFull;
      return;
    }
    _offered.push_back(ask.id);
  }
  // Adds to the count noted when the question was asked, then limits it to the stack as it is now:
  // 2 in plus 3 chosen is 5, or 4 if only 4 remain.
  _counts[ask.id] = std::clamp<std::int64_t>(ask.already + chosen, 1, stack);
}

bool HolyForgePanelState::offered(std::int64_t bagIndex) const {
  for (const Entry& e : entries()) {
    if (e.index == bagIndex) return true;
  }
  return false;
}

// Clears the id from both containers together; a count left behind would come back when the same
// item is next laid in.
void HolyForgePanelState::removeId(const std::string& id) {
  std::erase(_offered, id);
  _counts.erase(id);
}

void HolyForgePanelState::toggleBagItem(std::int64_t bagIndex) {
  if (_busy) return;
  const sim::HeadlessInventoryEntry* item = itemAt(bagIndex);
  if (item == nullptr) return;
  const std::string id = item->itemInstanceId.value_or(std::string());
  clearFeedback();
  changed();
  if (!sim::ItemInstanceIds::isValid(id)) {
    _toast = kSettling;
    return;
  }
  const std::int64_t stack = stackOf(*item);
  // On a stack of 3, three taps lay in 1, 2 and 3, and a fourth only shows the toast. On a single
  // item the second tap takes it out.
  if (std::find(_offered.begin(), _offered.end(), id) != _offered.end()) {
    if (stack <= 1) {
      removeId(id);
    } else if (countOf(id) < stack) {
      _counts[id] = countOf(id) + 1;
    } else {
      _toast = allOffered(stack);
    }
    return;
  }
  if (_offered.size() >= kCapacity) {
    _toast = kFull;
    return;
  }
  // No count is stored, since a missing one already reads as 1.
  _offered.push_back(id);
}

void HolyForgePanelState::offerStack(std::int64_t bagIndex) {
  if (_busy) return;
  const sim::HeadlessInventoryEntry* item = itemAt(bagIndex);
  if (item == nullptr) return;
  const std::string id = item->itemInstanceId.value_or(std::string());
  clearFeedback();
  changed();
  if (!sim::ItemInstanceIds::isValid(id)) {
    _toast = kSettling;
    return;
  }
  // A stack that is partly in keeps its place in the order and is raised to its full count.
  if (std::find(_offered.begin(), _offered.end(), id) == _offered.end()) {
    if (_offered.size() >= kCapacity) {
      _toast = kFull;
      return;
    }
    _offered.push_back(id);
  }
  if (stackOf(*item) > 1) _counts[id] = stackOf(*item);
}

void HolyForgePanelState::returnOne(const std::string& id) {
  if (_busy) return;
  const std::int64_t count = countOf(id);
  if (count > 1) {
    clearFeedback();
    _counts[id] = count - 1;
    changed();
    return;
  }
  removeFromCrucible(id);
}

void HolyForgePanelState::removeFromCrucible(const std::string& id) {
  if (_busy) return;
  removeId(id);
  clearFeedback();
  changed();
}

void HolyForgePanelState::emptyCrucible() {
  if (_busy) return;
  _offered.clear();
  _counts.clear();
  clearFeedback();
  changed();
}

// Entries skip missing ids, so equal sizes mean nothing has left, and the revision stays put.
void HolyForgePanelState::dropVanished() {
  const std::vector<Entry> shown = entries();
  if (shown.size() == _offered.size()) return;
  std::vector<std::string> kept;
  for (const Entry& e : shown) kept.push_back(e.id);
  // Loops over a copy because removeId erases from _offered.
  for (const std::string& id : std::vector<std::string>(_offered)) {
    if (std::find(kept.begin(), kept.end(), id) == kept.end()) removeId(id);
  }
  changed();
}

// The offering, forging and preview are read before sending, because the answer may arrive during
// the send and change them.
bool HolyForgePanelState::kindle(std::int64_t nowMs) {
  if (_busy) return false;
  const std::vector<Entry> shown = entries();
  const std::optional<ForgeCrucibleForging> forged = forging();
  const std::optional<sim::ForgeCraftChoice> choice = forged ? forged->choice() : std::nullopt;
  const CruciblePreview seen = preview();
  // Only a rite the forge recognises, or a forging the rules would start, is kindled.
  if (choice ? !forged->ready() : seen.omen != CrucibleOmen::ready) return false;
  if (!_ports.submit) {
    _toast = "The forge cannot be reached right now";
    changed();
    return false;
  }
  sim::HolyForgeCookIntent intent;
  intent.actorId = sim::submitIntentActorId(_ports.actorId ? _ports.actorId() : std::string());
  // The three lists run in parallel: one position in each describes the same item.
  for (const Entry& e : shown) {
    intent.inventoryIndices.push_back(e.index);
    intent.itemInstanceIds.push_back(e.id);
    intent.counts.push_back(e.count);
  }
  intent.craft = choice;
  // Only a rite carries an expected gold cost; a forging sends its craft choice instead.
  if (!choice && seen.match) intent.expectedGoldCost = seen.match->goldCost;
  _leftovers.reset();
  _leftoverOrder.clear();
  if (choice && forged->plan) {
    // What the forging will not take goes back into the crucible after the answer.
    const auto left = sim::ForgeCrucible::leftovers(ingredients(), forged->plan->cost.items());
    std::map<std::string, std::int64_t> byId;
    for (const auto& [index, count] : left) {
      for (const Entry& e : shown) {
        if (e.index != index) continue;
        byId[e.id] = count;
        _leftoverOrder.push_back(e.id);
      }
    }
    _leftovers = std::move(byId);
  }
  // Busy and the deadline are set before the send, so an answer arriving within it can clear them.
  // A rite kindled at 1000 is due at 7000, a forging at 14000.
  _busy = true;
  _answerDueMs = nowMs + (choice ? kForgingMs + kRiteAnswerMs : kRiteAnswerMs);
  // Old feedback has to go before the send, or it would wipe an answer given during it.
  clearFeedback();
  if (choice) startForging(choice->templateClassId, nowMs);
  changed();
  _ports.submit(sim::SimIntent(std::move(intent)));
  // A world here answers during the send.
  onOutcome();
  return true;
}

void HolyForgePanelState::startForging(std::int64_t templateClassId, std::int64_t nowMs) {
  // Zero means no forging is running, so the id is raised to at least 1 to keep progress and sound
  // going.
  _forgingTemplateClassId = std::max<std::int64_t>(1, templateClassId);
  _forgingStartMs = nowMs;
  _nextForgingSoundMs = nowMs + kForgingSoundMs;
  if (_ports.playSound) _ports.playSound("forge/forging");
}

void HolyForgePanelState::tick(std::int64_t nowMs) {
  // The next ring is moved past the present before one sound is played, so a late tick does not
  // ring several times. Started at 0 and first ticked at 7500, it rings once and is next due at
  // 9600.
  if (_busy && _forgingTemplateClassId > 0 && nowMs >= _nextForgingSoundMs) {
    // The hammer keeps ringing while the forge works.
    while (_nextForgingSoundMs <= nowMs) _nextForgingSoundMs += kForgingSoundMs;
    if (_ports.playSound) _ports.playSound("forge/forging");
    changed();
  }
  if (!_busy || !_answerDueMs || nowMs < *_answerDueMs) return;
  _busy = false;
  _answerDueMs.reset();
  stopForging();
  // Some refusals come with no answer at all; the offering stays for another try.
  _toast = "The forge did not answer. Nothing was taken. Try again in a moment.";
  changed();
}

// Goes by the serial and not by busy, so repeated calls do nothing and an answer that comes after
// the wait ran out is still taken. The offering is emptied whether the rite succeeded or not.
void HolyForgePanelState::onOutcome() {
  if (_overlay.outcomeSerial() == _seenOutcomeSerial) return;
  _seenOutcomeSerial = _overlay.outcomeSerial();
  _answerDueMs.reset();
  _busy = false;
  stopForging();
  _outcome = _overlay.lastOutcome();
  _offered.clear();
  _counts.clear();
  _toast.reset();
  changed();
}

void HolyForgePanelState::onCraft() {
  if (_overlay.craftSerial() == _seenCraftSerial || !_overlay.lastCraft()) {
    changed();
    return;
  }
  _seenCraftSerial = _overlay.craftSerial();
  const sim::ForgeCraftResultEvent& craft = *_overlay.lastCraft();
  // Other actions are marked as seen but leave the offering and the wait alone.
  if (craft.action != "craft") return;
  const std::string message = _overlay.lastCraftMessage().value_or(std::string());
  // A forging that failed is a finished attempt, unlike a refusal, which shows a toast and leaves
  // the offering as it was.
  const bool failedForging = craft.reason && *craft.reason == "forge_failed";
  if (_ports.playSound) {
    _ports.playSound(craft.success ? "forge/cooling" : failedForging ? "forge/enhance_fail" : "ui/error");
  }
  _answerDueMs.reset();
  // A moved-from optional still holds a value, so the member is reset explicitly below.
  const auto leftovers = std::move(_leftovers);
  const std::vector<std::string> order = std::move(_leftoverOrder);
  _leftovers.reset();
  _leftoverOrder.clear();
  _busy = false;
  stopForging();
  if (!craft.success && !failedForging) {
    _toast = message;
  } else {
    _outcome = HolyForgeOutcome{.success = craft.success,
                                .message = message,
                                .itemClassId = craft.itemClassId,
                                .enhanceLevel = 0};
    _toast.reset();
    _offered.clear();
    _counts.clear();
    // The crucible is refilled in the noted order with just the counts set aside by kindle.
    if (leftovers) {
      for (const std::string& id : order) {
        const auto it = leftovers->find(id);
        if (it == leftovers->end()) continue;
        _offered.push_back(id);
        _counts[id] = it->second;
      }
    }
    // The name is dropped only on success, so a failed or refused forging keeps it for another
    // try.
    if (craft.success) _draft.clearName();
  }
  changed();
}

}  // namespace quill::client
