/*
 * Decides whether one player may look at another's equipment and builds the single event that
 * answers the request. apply runs _validate, then fills in the target's name and, on success only,
 * snapshots of the worn items. refusalMessage separately turns a result into text for the viewer.
 * Nothing is stored between calls and the world is not changed.
 */
#include "sim/party/player_inspect_authority.h"

#include "sim/core/text.h"
#include "sim/items/inventory_snapshots.h"
#include "sim/protocol/messages_market.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// A step runs until the actor may move again.
bool midStep(const HeadlessDungeonState& world, const HeadlessActor& a) {
  // The comparison is strict, so an actor whose ready time equals the current time already counts
  // as standing still.
  return world.elapsedSeconds < a.moveReadyAtSeconds;
}

}  // namespace

// The first failing check decides the answer, so the order matters: presence comes before anything
// that reads the actors, combat before movement, and the viewer's own state before the target's.
// Asking for oneself is refused before any lookup.
PlayerInspectResult PlayerInspectAuthority::_validate(const std::string& viewerId, const std::string& targetId,
                                                      const HeadlessDungeonState& world) {
  if (targetId == viewerId) return PlayerInspectResult::cannotInspectSelf;
  const HeadlessActor* viewer = world.actorState(viewerId);
  const HeadlessActor* target = targetId.empty() ? nullptr : world.actorState(targetId);
  if (viewer == nullptr || target == nullptr) return PlayerInspectResult::unknownTarget;
  if (viewer->floorId != target->floorId) return PlayerInspectResult::wrongFloor;
  if (viewer->hasCombatStatus()) return PlayerInspectResult::viewerInCombat;
  if (target->hasCombatStatus()) return PlayerInspectResult::targetInCombat;
  if (midStep(world, *viewer)) return PlayerInspectResult::viewerMoving;
  if (midStep(world, *target)) return PlayerInspectResult::targetMoving;
  return PlayerInspectResult::ok;
}

std::vector<SimEvent> PlayerInspectAuthority::apply(const InspectPlayerIntent& intent,
                                                    const HeadlessDungeonState& world) {
  PlayerInspectedEvent e;
  e.actorId = intent.actorId;
  e.targetActorId = intent.targetActorId;
  e.result = _validate(intent.actorId, intent.targetActorId, world);
  const HeadlessActor* target = intent.targetActorId.empty() ? nullptr : world.actorState(intent.targetActorId);
  // The name is filled in for refusals too, as long as the target exists, because several refusal
  // sentences mention it.
  if (target != nullptr) e.targetName = target->name;
  if (e.result == PlayerInspectResult::ok && target != nullptr) {
    for (const auto& [slot, entry] : target->equipment)
      e.equipment.insert_or_assign(slot, inventoryEntryToSnapshot(entry));
  }
  return {SimEvent(std::move(e))};
}

std::optional<std::string> PlayerInspectAuthority::refusalMessage(PlayerInspectResult result,
                                                                  std::string_view targetName) {
  // A blank name falls back to "That player", which keeps the sentences below readable.
  const std::string_view trimmed = trimAscii(targetName);
  const std::string name = trimmed.empty() ? std::string("That player") : std::string(trimmed);
  switch (result) {
    case PlayerInspectResult::ok:
      return std::nullopt;
    case PlayerInspectResult::unknownTarget:
      return "That player is no longer here.";
    case PlayerInspectResult::cannotInspectSelf:
      return "You cannot inspect yourself.";
    case PlayerInspectResult::wrongFloor:
      return name + " is not on this floor.";
    case PlayerInspectResult::notInProtectionZone:
      return "Stand in a safe zone to inspect another player.";
    case PlayerInspectResult::targetNotInProtectionZone:
      return name + " must stand in a safe zone to be inspected.";
    case PlayerInspectResult::viewerInCombat:
      return "You cannot inspect players while in combat.";
    case PlayerInspectResult::targetInCombat:
      return name + " is in combat and cannot be inspected.";
    case PlayerInspectResult::viewerMoving:
      return "Stand still to inspect another player.";
    case PlayerInspectResult::targetMoving:
      return name + " must stand still to be inspected.";
  }
  // Reached only by a value outside the listed results; the switch has no default.
  return "That player is no longer here.";
}

}  // namespace quill::sim
