#include "sim/server/instance_travel_routes.h"

#include "sim/server/mutable_world_sim.h"

namespace quill::sim {
namespace {

// One route per intent kind: the world's handler of that intent.
template <typename Intent, std::vector<SimEvent> (HeadlessDungeonState::*Apply)(const Intent&)>
std::vector<SimEvent> route(MutableWorldSim& sim, const SimIntent& intent) {
  const auto* typed = intent.as<Intent>();
  return typed == nullptr ? std::vector<SimEvent>{} : (sim.world().*Apply)(*typed);
}

template <typename Intent, std::vector<SimEvent> (HeadlessDungeonState::*Apply)(const Intent&)>
void install(MutableWorldSim& sim) {
  sim.setRoute(IntentTraits<Intent>::kind, &route<Intent, Apply>);
}

std::vector<SimEvent> instanceLifecycle(MutableWorldSim& sim, double dt) {
  return sim.world().tickInstanceLifecycle(dt);
}

std::vector<SimEvent> dungeonTimers(MutableWorldSim& sim, double dt) {
  return sim.world().tickDungeonTimers(dt);
}

}  // namespace

void installInstanceAndTravelRoutes(MutableWorldSim& sim) {
  using W = HeadlessDungeonState;
  install<OpenInstanceIntent, &W::applyOpenInstance>(sim);
  install<CloseInstanceIntent, &W::applyCloseInstance>(sim);
  install<RespawnIntent, &W::applyRespawn>(sim);
  install<TeleportToRespawnIntent, &W::applyTeleportToRespawn>(sim);
  install<ActivateTeleportStoneIntent, &W::applyActivateTeleportStone>(sim);
  install<WarpTeleportStoneIntent, &W::applyWarpTeleportStone>(sim);
  install<RequestTeleportStoneStateIntent, &W::applyRequestTeleportStoneState>(sim);
  install<SailShipIntent, &W::applySailShip>(sim);
  install<TeleportToFriendIntent, &W::applyTeleportToFriend>(sim);
  install<RespondFriendTeleportIntent, &W::applyRespondFriendTeleport>(sim);
  install<TeleportToPartyMemberIntent, &W::applyTeleportToPartyMember>(sim);
  sim.setTickStep(TickStage::instanceLifecycle, &instanceLifecycle);
  sim.setTickStep(TickStage::dungeonTimers, &dungeonTimers);
}

}  // namespace quill::sim
