/*
 * Passes each intent to the world this client runs or out to a host, checking permission first,
 * and trims the outbound stream before it reaches the sender.
 */
#include "components/game/bridge/client_runtime.h"

#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_instance.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_session.h"

namespace quill::client {

void ClientRuntime::submitIntent(const sim::SimIntent& intent) const {
  if (!canSubmitIntent()) return;
  // An unset runsAuthority route counts as remote, and an unset permission route as allowed; an
  // intent whose chosen route is empty is dropped.
  if (runsAuthority()) {
    if (_routes.submitLocal) _routes.submitLocal(intent);
  } else if (_routes.submitRemote) {
    _routes.submitRemote(intent);
  }
}

void ClientRuntime::reconcile(const std::vector<sim::SimEvent>& events) const {
  if (_routes.reconcileLocal) _routes.reconcileLocal(events);
}

void RemoteIntentTransport::submit(const sim::SimIntent& intent) const {
  if (!_send) return;
  // The host keeps its own heartbeat, experience and combat sheet: a client
  // never gets to assert them.
  if (intent.is<sim::HeartbeatIntent>() || intent.is<sim::GrantExperienceIntent>() ||
      intent.is<sim::CombatSheetIntent>()) {
    return;
  }
  // Without a tile source the intent goes out unchanged; with one, three known tiles give three
  // pickups and an empty list sends nothing.
  if (const auto* nearby = intent.as<sim::PickupNearbyLootIntent>(); nearby != nullptr && _nearbyLootTiles) {
    for (const sim::TileXY& t : _nearbyLootTiles()) _send(sim::PickupLootIntent{nearby->actorId, t.x, t.y, {}});
    return;
  }
  _send(intent);
}

}  // namespace quill::client
