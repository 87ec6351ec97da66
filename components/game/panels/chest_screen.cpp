#include "components/game/panels/chest_screen.h"

#include <algorithm>
#include <cstdlib>

#include "sim/items/inventory_snapshots.h"
#include "sim/protocol/messages_altars.h"
#include "sim/world/headless_actor.h"

namespace quill::client {

std::string chestRefusalSentence(const std::string& reason) {
  if (reason == "no_chest") return "There is no chest here";
  if (reason == "too_far") return "Step closer to the chest";
  if (reason == "no_item") return "That item is no longer there";
  if (reason == "bag_full") return "Inventory is full";
  if (reason == "chest_full") return "The chest is full";
  if (reason == "not_yours") return "That item is bound to someone else";
  if (reason == "coins") return "Coins cannot be left in a chest";
  if (reason == "too_many_chests") return "You already keep things in too many chests";
  if (reason == "already_opened") return "The chest is empty";
  return "The chest could not be used";
}

bool ChestScreenState::lookInto(std::int64_t floorId, std::int64_t tileX, std::int64_t tileY) {
  _floorId = floorId;
  _tileX = tileX;
  _tileY = tileY;
  _error.reset();
  // A world in this process answers within the send: the screen waits for
  // the answer before it goes.
  _looking = true;
  if (!send(sim::LookIntoMapChestIntent{{}, tileX, tileY})) {
    _looking = false;
    return false;
  }
  return true;
}

void ChestScreenState::close() {
  _open = false;
  _looking = false;
  _busy = false;
  _error.reset();
}

const sim::HeadlessInventoryEntry* ChestScreenState::rowAt(std::int64_t index) const {
  if (index < 0 || index >= static_cast<std::int64_t>(_rows.size())) return nullptr;
  return &_rows[static_cast<std::size_t>(index)];
}

std::int64_t ChestScreenState::cells() const {
  return std::clamp<std::int64_t>(std::max<std::int64_t>(_capacity, static_cast<std::int64_t>(_rows.size())), 1,
                                  kMaxShownCells);
}

bool ChestScreenState::inReach() const {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  if (hero == nullptr || hero->floorId != _floorId) return false;
  return std::max(std::abs(hero->tileX() - _tileX), std::abs(hero->tileY() - _tileY)) <= kReachTiles;
}

bool ChestScreenState::applyEvent(const sim::MapChestContentsEvent& event) {
  // An answer for another chest than the one asked about or shown is old news.
  if (event.floorId != _floorId || event.tileX != _tileX || event.tileY != _tileY) return false;
  if (!_open && !_looking) return false;
  _busy = false;
  if (!event.ok) {
    _error = chestRefusalSentence(event.reason);
    // A refused look leaves the screen shut; the refusal is still said.
    if (!_open) {
      _looking = false;
      return true;
    }
  } else {
    _error.reset();
  }
  _rows.clear();
  for (const sim::InventoryEntrySnapshot& row : event.items) {
    if (static_cast<std::int64_t>(_rows.size()) >= kMaxShownCells) break;
    _rows.push_back(sim::inventoryEntryFromSnapshot(row));
  }
  _capacity = std::clamp<std::int64_t>(event.capacity, 1, kMaxShownCells);
  if (!_open && _looking) {
    _looking = false;
    _open = true;
    if (_opened) _opened();
  }
  return true;
}

template <class Intent>
bool ChestScreenState::send(Intent intent) {
  if (!_ports.send || (_ports.canSend && !_ports.canSend())) {
    _error = "Not connected to the world. Nothing was changed.";
    return false;
  }
  if (_ports.actorId) intent.actorId = _ports.actorId();
  _ports.send(sim::SimIntent(std::move(intent)));
  return true;
}

template <class Intent>
bool ChestScreenState::sendBusy(Intent intent) {
  // Busy before the send, as an answer may come within it.
  _busy = true;
  const bool sent = send(std::move(intent));
  if (!sent) _busy = false;
  return sent;
}

bool ChestScreenState::take(std::int64_t chestIndex) {
  if (!_open || _busy || rowAt(chestIndex) == nullptr) return false;
  return sendBusy(sim::TakeFromMapChestIntent{{}, _tileX, _tileY, chestIndex});
}

bool ChestScreenState::store(std::int64_t inventoryIndex) {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  if (!_open || _busy || hero == nullptr || inventoryIndex < 0 ||
      inventoryIndex >= static_cast<std::int64_t>(hero->inventory.size())) {
    return false;
  }
  const sim::HeadlessInventoryEntry& row = hero->inventory[static_cast<std::size_t>(inventoryIndex)];
  return sendBusy(sim::StoreInMapChestIntent{{}, _tileX, _tileY, inventoryIndex, row.itemInstanceId});
}

bool ChestScreenState::takeAll() {
  if (!_open || _busy || _rows.empty()) return false;
  if (!send(sim::OpenMapChestIntent{{}, _tileX, _tileY})) return false;
  // Taking everything answers with the grants, not with the chest: the
  // chest is asked for again to show what is left (nothing, or all of it
  // when the bag had no room).
  return sendBusy(sim::LookIntoMapChestIntent{{}, _tileX, _tileY});
}

}  // namespace quill::client
