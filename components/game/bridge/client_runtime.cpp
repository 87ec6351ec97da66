#include "components/game/bridge/client_runtime.h"

#include <algorithm>
#include <array>

#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_instance.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_session.h"

namespace quill::client {

void ClientRuntime::submitIntent(const sim::SimIntent& intent) const {
  if (!canSubmitIntent()) return;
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
  if (const auto* nearby = intent.as<sim::PickupNearbyLootIntent>(); nearby != nullptr && _nearbyLootTiles) {
    for (const sim::TileXY& t : _nearbyLootTiles()) _send(sim::PickupLootIntent{nearby->actorId, t.x, t.y, {}});
    return;
  }
  _send(intent);
}

std::vector<sim::SimEvent> mmoEventsForBridgeReconcile(const std::vector<sim::SimEvent>& events) {
  if (events.empty()) return events;
  static constexpr std::array appliedBySync = {
      sim::EventKind::EntitySnapshotEvent,
      sim::EventKind::InstanceBossKilledEvent,
      sim::EventKind::InstanceClosedEvent,
      sim::EventKind::MoveRejectedEvent,
      sim::EventKind::CapturedSummonUpdatedEvent,
      sim::EventKind::EntityDespawnedEvent,
      sim::EventKind::EntityKilledEvent,
      sim::EventKind::ActorHealedEvent,
      sim::EventKind::SpellCastEvent,
      sim::EventKind::ActorRevivedEvent,
      sim::EventKind::MonsterRangedCastEvent,
      sim::EventKind::MonsterHealedEvent,
      sim::EventKind::ActorDamagedEvent,
      sim::EventKind::EntityDamagedEvent,
  };
  std::vector<sim::SimEvent> out;
  out.reserve(events.size());
  for (const sim::SimEvent& e : events) {
    if (std::find(appliedBySync.begin(), appliedBySync.end(), e.kind()) == appliedBySync.end()) out.push_back(e);
  }
  return out;
}

}  // namespace quill::client
