#include "components/game/forge/holy_forge_panel_state.h"

#include <algorithm>
#include <utility>

#include "sim/items/item_instance_ids.h"
#include "sim/protocol/messages_forge.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::client {
namespace {

constexpr const char* kSettling = "That item is still settling into your satchel";
constexpr const char* kFull = "The crucible can hold no more";

std::string allOffered(std::int64_t stack) {
  return "All " + std::to_string(stack) + " are already in the crucible";
}

std::int64_t stackOf(const sim::HeadlessInventoryEntry& item) { return std::max<std::int64_t>(1, item.count); }

}  // namespace

HolyForgePanelState::HolyForgePanelState(Ports ports, HighForgeOverlayStateManager& overlay)
    : _ports(std::move(ports)),
      _overlay(overlay),
      _seenOutcomeSerial(overlay.outcomeSerial()),
      _seenCraftSerial(overlay.craftSerial()) {}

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

std::int64_t HolyForgePanelState::countOf(const std::string& id) const {
  const auto it = _counts.find(id);
  return it == _counts.end() ? 1 : it->second;
}

std::vector<HolyForgePanelState::Entry> HolyForgePanelState::entries() const {
  std::vector<Entry> out;
  const auto* items = bag();
  if (items == nullptr) return out;
  for (const std::string& id : _offered) {
    const auto it = std::find_if(items->begin(), items->end(),
                                 [&](const sim::HeadlessInventoryEntry& e) { return e.itemInstanceId == id; });
    if (it == items->end()) continue;
    const std::int64_t stack = stackOf(*it);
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

bool HolyForgePanelState::canKindle() const { return !_busy && preview().omen == CrucibleOmen::ready; }

bool HolyForgePanelState::offered(std::int64_t bagIndex) const {
  for (const Entry& e : entries()) {
    if (e.index == bagIndex) return true;
  }
  return false;
}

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

void HolyForgePanelState::dropVanished() {
  const std::vector<Entry> shown = entries();
  if (shown.size() == _offered.size()) return;
  std::vector<std::string> kept;
  for (const Entry& e : shown) kept.push_back(e.id);
  for (const std::string& id : std::vector<std::string>(_offered)) {
    if (std::find(kept.begin(), kept.end(), id) == kept.end()) removeId(id);
  }
  changed();
}

bool HolyForgePanelState::kindle(std::int64_t nowMs) {
  if (_busy) return false;
  const std::vector<Entry> shown = entries();
  const CruciblePreview seen = preview();
  // Only a rite the forge recognises is kindled; the flame decides the rest.
  if (seen.omen != CrucibleOmen::ready) return false;
  if (!_ports.submit) {
    _toast = "The forge cannot be reached right now";
    changed();
    return false;
  }
  sim::HolyForgeCookIntent intent;
  intent.actorId = _ports.actorId ? _ports.actorId() : std::string();
  if (intent.actorId.empty()) intent.actorId = "local";
  for (const Entry& e : shown) {
    intent.inventoryIndices.push_back(e.index);
    intent.itemInstanceIds.push_back(e.id);
    intent.counts.push_back(e.count);
  }
  if (seen.match) intent.expectedGoldCost = seen.match->goldCost;
  _busy = true;
  _answerDueMs = nowMs + kRiteAnswerMs;
  clearFeedback();
  changed();
  _ports.submit(sim::SimIntent(std::move(intent)));
  // A world here answers during the send.
  onOutcome();
  return true;
}

void HolyForgePanelState::tick(std::int64_t nowMs) {
  if (!_busy || !_answerDueMs || nowMs < *_answerDueMs) return;
  _busy = false;
  _answerDueMs.reset();
  // Some refusals come with no answer at all; the offering stays for another try.
  _toast = "The forge did not answer. Nothing was taken. Try again in a moment.";
  changed();
}

void HolyForgePanelState::onOutcome() {
  if (_overlay.outcomeSerial() == _seenOutcomeSerial) return;
  _seenOutcomeSerial = _overlay.outcomeSerial();
  _answerDueMs.reset();
  _busy = false;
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
  if (craft.action != "craft") return;
  const std::string message = _overlay.lastCraftMessage().value_or(std::string());
  const bool failedForging = craft.reason && *craft.reason == "forge_failed";
  if (_ports.playSound) {
    _ports.playSound(craft.success ? "forge/cooling" : failedForging ? "forge/enhance_fail" : "ui/error");
  }
  _answerDueMs.reset();
  _busy = false;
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
  }
  changed();
}

}  // namespace quill::client
