/*
 * Holds what each notice has to tell and informs its listeners of changes. The value is always
 * changed before notifyListeners() runs, so a listener that reads the state back sees the new one.
 * The accessors give one shared instance per kind, and clearWorldNotices() empties all four
 * through their own operations.
 */
#include "components/game/overlays/event_overlay_states.h"

#include <algorithm>
#include <utility>

namespace quill::client {

void ClassUnlockState::show(sim::HunterClass hunterClass) {
  if (hunterClass == sim::HunterClass::none) return;
  _pendingClass = hunterClass;
  notifyListeners();
}

void ClassUnlockState::dismiss() {
  if (!_pendingClass) return;
  _pendingClass.reset();
  notifyListeners();
}

// A repeated id returns before the queue is trimmed, so it pushes nothing out even when the queue
// is full, and no listener is told.
void SpellUnlockState::enqueue(const sim::SpellDef& spell) {
  if (std::any_of(_queue.begin(), _queue.end(), [&](const sim::SpellDef& held) { return held.id == spell.id; })) {
    return;
  }
  // The one shown stays in front.
  while (_queue.size() >= kMaxQueued) _queue.erase(_queue.begin() + (_queue.size() > 1 ? 1 : 0));
  _queue.push_back(spell);
  notifyListeners();
}

void SpellUnlockState::dismiss() {
  if (_queue.empty()) return;
  _queue.pop_front();
  notifyListeners();
}

void SpellUnlockState::clear() {
  if (_queue.empty()) return;
  _queue.clear();
  notifyListeners();
}

// An empty name still counts as a stone being shown, because only the optional itself is tested on
// dismissal.
void TeleportStoneUnlockState::show(std::string stoneName) {
  _stoneName = std::move(stoneName);
  notifyListeners();
}

void TeleportStoneUnlockState::dismiss() {
  if (!_stoneName) return;
  _stoneName.reset();
  notifyListeners();
}

void TravelState::begin(const std::string& destination) {
  _active = true;
  _label = destination.empty() ? std::string("Traveling…") : "Traveling to " + destination + "…";
  notifyListeners();
}

void TravelState::end() {
  if (!_active) return;
  _active = false;
  notifyListeners();
}

// Never let go: a notice may still read its state while the program ends.
ClassUnlockState& classUnlockState() {
  static auto* state = new ClassUnlockState();
  return *state;
}

SpellUnlockState& spellUnlockState() {
  static auto* state = new SpellUnlockState();
  return *state;
}

TeleportStoneUnlockState& teleportStoneUnlockState() {
  static auto* state = new TeleportStoneUnlockState();
  return *state;
}

TravelState& travelState() {
  static auto* state = new TravelState();
  return *state;
}

void clearWorldNotices() {
  classUnlockState().dismiss();
  // clear() is needed here: dismiss() would drop only the front spell and bring up the next.
  spellUnlockState().clear();
  teleportStoneUnlockState().dismiss();
  travelState().end();
}

}  // namespace quill::client
