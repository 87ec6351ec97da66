/*
 * Asks the server for another player's gear and keeps the answer for display. request() runs the
 * local check and either shows the refusal or submits an intent; the answer comes back separately
 * through apply(), which stores name and gear together and notifies listeners. Gear being set is
 * what marks the inspection as open.
 */
#include "components/game/party/player_inspect_state.h"

#include "imports/item_catalog.h"
#include "sim/items/inventory_snapshots.h"
#include "sim/party/player_inspect_authority.h"
#include "sim/protocol/actor_binding.h"
#include "sim/protocol/messages_market.h"

namespace quill::client {

std::string PlayerInspectState::localActorId() const {
  // request() sends this form of the id and apply() compares with it when no isLocalActor port is
  // set, so both go through the same conversion.
  return sim::submitIntentActorId(_ports.localActorId ? _ports.localActorId() : std::string());
}

// The order decides which reason is given: the viewer's fight comes before the viewer's walk, and
// both before the target's movement.
sim::PlayerInspectResult PlayerInspectState::localCheck(bool targetMoving) const {
  const std::optional<LocalStatus> status = _ports.localStatus ? _ports.localStatus() : std::nullopt;
  if (status && status->inCombat) return sim::PlayerInspectResult::viewerInCombat;
  if (status && status->walking) return sim::PlayerInspectResult::viewerMoving;
  if (targetMoving) return sim::PlayerInspectResult::targetMoving;
  return sim::PlayerInspectResult::ok;
}

void PlayerInspectState::request(const std::string& targetActorId, bool targetMoving, const std::string& targetName) {
  if (const auto text = sim::PlayerInspectAuthority::refusalMessage(localCheck(targetMoving), targetName)) {
    banner(*text);
    return;
  }
  if (_ports.submit) (void)_ports.submit(sim::SimIntent(sim::InspectPlayerIntent{localActorId(), targetActorId}));
}

void PlayerInspectState::apply(const sim::PlayerInspectedEvent& event) {
  const bool mine = _ports.isLocalActor ? _ports.isLocalActor(event.actorId) : event.actorId == localActorId();
  if (!mine) return;
  if (event.result != sim::PlayerInspectResult::ok) {
    if (const auto text = sim::PlayerInspectAuthority::refusalMessage(event.result, event.targetName)) banner(*text);
    return;
  }
  Equipment gear;
  for (const auto& [slot, snapshot] : event.equipment) {
    // A slot outside the gear grid, or an item this client's catalog lacks, shows as empty.
    if (slot < 0 || slot > 10 || sim::ItemImport::byId(snapshot.itemClassId) == nullptr) continue;
    gear.insert_or_assign(slot, sim::inventoryEntryFromSnapshot(snapshot));
  }
  _targetName = event.targetName;
  // A player with no gear yields an empty map, not an empty optional, so the inspection still
  // counts as open and close() still notifies.
  _equipment = std::move(gear);
  notifyListeners();
}

void PlayerInspectState::close() {
  if (!_equipment) return;
  _targetName.reset();
  _equipment.reset();
  notifyListeners();
}

PlayerInspectState& playerInspectState() {
  static PlayerInspectState state;
  return state;
}

}  // namespace quill::client
