/*
 * Decides which slot, potion or loot gesture a key stands for, and repeats a held slot's cast. The
 * two stateful classes own no timer: they move only when the caller passes elapsed seconds to
 * update. In HotbarAutoCast a press activates the slot and opens a hold, update turns time into
 * ticks, and a tick either tries a cast or counts the wait after one. What a slot holds and
 * whether it cools down is asked through the ports at each step, so nothing about the spell is
 * kept here.
 */
#include "components/game/spells/hero_action_keys.h"

#include <cmath>
#include <vector>

#include "sim/world/headless_actor.h"

namespace quill::client {

std::optional<int> hotbarSlotForKey(engine::LogicalKey key) {
  const auto k = static_cast<int>(key);
  const auto zero = static_cast<int>(engine::LogicalKey::digit0);
  const auto nine = static_cast<int>(engine::LogicalKey::digit9);
  // The digit codes are taken as one unbroken run, so key 1 gives slot 0 and key 9 gives slot 8.
  if (k < zero || k > nine) return std::nullopt;
  // The 0 key closes the row as slot 9.
  return k == zero ? 9 : k - zero - 1;
}

std::optional<sim::PotionCarryKind> potionKindForKey(engine::LogicalKey key) {
  if (key == engine::LogicalKey::keyR) return sim::PotionCarryKind::health;
  if (key == engine::LogicalKey::keyE) return sim::PotionCarryKind::mana;
  return std::nullopt;
}

std::optional<std::int64_t> effectivePotionClassId(const sim::HeadlessActor& a, sim::PotionCarryKind kind) {
  const std::optional<std::int64_t>& bound =
      kind == sim::PotionCarryKind::health ? a.hotbarHealthPotionItemId : a.hotbarManaPotionItemId;
  const auto inBag = [&](std::int64_t classId) {
    for (const auto& row : a.inventory) {
      if (row.itemClassId == classId && row.count > 0) return true;
    }
    return false;
  };
  // The bound class is not checked against the kind; having one in the bag is enough. Rows with a
  // count of 0 are passed over here and below.
  if (bound && inBag(*bound)) return bound;
  for (const auto& row : a.inventory) {
    if (row.count > 0 && sim::InventoryPotionPolicy::carryKindFor(row.itemClassId) == kind) return row.itemClassId;
  }
  return std::nullopt;
}

void HotbarAutoCast::pressKey(int slot, std::function<bool()> stillHeld) {
  // Asked before activate, so a press whose own cast engages the slot still begins a hold.
  const bool engaged = _ports.isSpellEngaged && _ports.isSpellEngaged(slot);
  const bool activated = _ports.activate && _ports.activate(slot);
  // A press on an engaged spell (a drain running) is passed on once, never repeated.
  if (engaged) return;
  begin(slot, std::move(stillHeld));
  // Without a hold no tick would ever age this entry, so a slot that begin refused gets none.
  if (activated && isHolding(slot)) _castWait[slot] = 0;
}

void HotbarAutoCast::begin(int slot, std::function<bool()> stillHeld) {
  if (!_ports.isSpellSlot || !_ports.isSpellSlot(slot) || isHolding(slot)) return;
  _holds[slot] = Hold{std::move(stillHeld), 0};
}

void HotbarAutoCast::end(int slot) {
  _castWait.erase(slot);
  _holds.erase(slot);
}

void HotbarAutoCast::endAll() {
  _holds.clear();
  _castWait.clear();
}

std::optional<int> HotbarAutoCast::castWait(int slot) const {
  const auto it = _castWait.find(slot);
  return it == _castWait.end() ? std::nullopt : std::optional<int>(it->second);
}

void HotbarAutoCast::update(double dt) {
  if (!(dt > 0)) return;
  // A tick may end its own hold or others: walk a copy of the slots.
  std::vector<int> slots;
  for (const auto& [slot, hold] : _holds) slots.push_back(slot);
  for (const int slot : slots) {
    auto it = _holds.find(slot);
    if (it == _holds.end()) continue;
    it->second.clock += dt;
    // A long frame runs the ticks it covered, at most a second's worth.
    int due = 0;
    // The small tolerance keeps rounding from delaying a tick that is due. A frame of 0.12 s runs
    // two ticks and keeps 0.02 s; one of 3 s runs 20 and drops the rest.
    while (it->second.clock >= kIntervalSeconds - 1e-9 && due < kCastGraceTicks) {
      it->second.clock -= kIntervalSeconds;
      ++due;
    }
    if (due == kCastGraceTicks) it->second.clock = 0;
    for (int i = 0; i < due; ++i) {
      // Looked up afresh each round, because the tick before may have erased the hold.
      it = _holds.find(slot);
      if (it == _holds.end()) break;
      if (it->second.stillHeld && !it->second.stillHeld()) {
        end(slot);
        break;
      }
      tick(slot);
    }
  }
}

void HotbarAutoCast::tick(int slot) {
  if (!_ports.isSpellSlot || !_ports.isSpellSlot(slot)) {
    end(slot);
    return;
  }
  const auto wait = _castWait.find(slot);
  if (wait == _castWait.end()) {
    if (_ports.autoCast && _ports.autoCast(slot)) _castWait[slot] = 0;
    return;
  }
  if (_ports.isCoolingDown && _ports.isCoolingDown(slot)) {
    _castWait.erase(wait);
  } else if (wait->second + 1 < kCastGraceTicks) {
    // A wait set to 0 climbs to 19 in 19 ticks, the 20th clears it, and the 21st tries to cast
    // again. A cooldown seen earlier clears it at once.
    ++wait->second;
  } else {
    _castWait.erase(wait);
  }
}

bool spellSlotEngaged(std::int64_t spellId, const sim::HeadlessActor& a) {
  if (!isHotbarSpellId(spellId)) return false;
  if (a.consumeSoulTargetEntityId && a.consumeSoulChannelSeconds > 0) return true;
  const bool draining = (a.lifeDrainTargetActorId || a.lifeDrainTargetEntityId) && a.lifeDrainChannelSeconds > 0;
  return spellId == kLifeDrainSpellId && draining;
}

void LootFilterHoldHandler::onPressDown() {
  if (_quiet) {
    if (_sinceQuiet <= kQuietSeconds) {
      _sinceQuiet = 0;
      return;
    }
    _quiet = false;
  }
  if (_pressed) {
    _pressedAgain = true;
    return;
  }
  _pressed = true;
  _held = 0;
}

void LootFilterHoldHandler::onPressHeld() {
  if (_pressed && _held >= kHoldSeconds) openSettings();
}

void LootFilterHoldHandler::onPressUp() {
  if (_quiet) {
    _quiet = false;
    return;
  }
  if (!_pressed) return;
  cancel();
  if (_onTap) _onTap();
}

void LootFilterHoldHandler::cancel() {
  _held = 0;
  _pressed = false;
  _pressedAgain = false;
}

void LootFilterHoldHandler::dispose() {
  cancel();
  _quiet = false;
  _sinceQuiet = 0;
}

void LootFilterHoldHandler::update(double dt) {
  if (!(dt > 0) || !std::isfinite(dt)) return;
  if (_quiet) _sinceQuiet += dt;
  if (!_pressed) return;
  _held += dt;
  if (_held >= kHoldSeconds) openSettings();
}

void LootFilterHoldHandler::openSettings() {
  if (!_pressed) return;
  // Read before cancel, which clears it.
  const bool again = _pressedAgain;
  cancel();
  if (again) {
    _quiet = true;
    _sinceQuiet = 0;
  }
  if (_onOpenSettings) _onOpenSettings();
}

}  // namespace quill::client
