/*
 * Connects the facade to the world's code for instances and travel, through plain functions that
 * keep no state of their own. A route casts the intent to its type, hands it to the world or an
 * authority and returns the resulting events; a tick step passes on the elapsed time in the same
 * way. Two hooks are also set on the world itself, for floors that close and instances that become
 * active. installInstanceAndTravelRoutes at the end does all the registering.
 */
#include "sim/server/instance_travel_routes.h"

#include <iterator>
#include <set>

#include "sim/items/ground_loot_relocation.h"
#include "sim/party/party_authority.h"
#include "sim/quests/activity_party_summon.h"
#include "sim/server/mutable_world_sim.h"
#include "sim/world/hidden_pockets.h"
#include "sim/world/instance_monster_planning.h"
#include "sim/world/residence_authority.h"
#include "sim/world/waygate_authority.h"

namespace quill::sim {
namespace {

// One route per intent kind: the world's handler of that intent.
template <typename Intent, std::vector<SimEvent> (HeadlessDungeonState::*Apply)(const Intent&)>
std::vector<SimEvent> route(MutableWorldSim& sim, const SimIntent& intent) {
  // An intent of another kind casts to null and gives an empty list, not an error.
  const auto* typed = intent.as<Intent>();
  return typed == nullptr ? std::vector<SimEvent>{} : (sim.world().*Apply)(*typed);
}

// The kind registered and the type that route casts to both come from Intent, so the two can't
// drift apart. RespawnIntent with applyRespawn, for example, registers under RespawnIntent's kind
// a function that calls applyRespawn on the world.
template <typename Intent, std::vector<SimEvent> (HeadlessDungeonState::*Apply)(const Intent&)>
void install(MutableWorldSim& sim) {
  sim.setRoute(IntentTraits<Intent>::kind, &route<Intent, Apply>);
}

// Ground loot and boss chests of closing floors move to the city's loot
// tile; a moved chest is announced afresh to those standing by it.
std::vector<SimEvent> floorsClosing(HeadlessDungeonState& world, const std::vector<std::int64_t>& floorIds,
                                    std::int64_t lootFloorId, std::int64_t lootX, std::int64_t lootY) {
  // A set drops repeated ids and makes the test for each chest a lookup.
  const std::set<std::int64_t> floors(floorIds.begin(), floorIds.end());
  std::vector<SimEvent> events =
      GroundLootRelocationAuthority::relocateEphemeralInstanceLootToCity(world, lootFloorId, lootX, lootY, floors);
  // Chests change in place and add no event here, so the returned list holds just what the loot
  // relocation gave. With floors 12 and 13 closing, a chest on 12 moves and one on 14 is left
  // alone.
  world.bossChests.forEach([&](const std::string&, BossLootChest& chest) {
    if (!floors.contains(chest.floorId)) return;
    chest.floorId = lootFloorId;
    chest.tileX = lootX;
    chest.tileY = lootY;
    chest.informed.clear();
  });
  return events;
}

// A story activity's opener who went in calls the rest of its party after it,
// in the same answer.
std::vector<SimEvent> openInstance(MutableWorldSim& sim, const SimIntent& intent) {
  const auto* typed = intent.as<OpenInstanceIntent>();
  if (typed == nullptr) return {};
  // The open must run first, because the summon offers are worked out from its events.
  std::vector<SimEvent> events = sim.world().applyOpenInstance(*typed);
  std::vector<SimEvent> offers =
      sim.activitySummons().offerAfterOpen(*typed, events, sim.party().memberIdsFor(typed->actorId), sim.world());
  // Offers go after the opening's own events, so whoever reads the list in order meets the opening
  // first.
  events.insert(events.end(), std::make_move_iterator(offers.begin()), std::make_move_iterator(offers.end()));
  return events;
}

std::vector<SimEvent> instanceLifecycle(MutableWorldSim& sim, double dt) {
  return sim.world().tickInstanceLifecycle(dt);
}

std::vector<SimEvent> dungeonTimers(MutableWorldSim& sim, double dt) {
  return sim.world().tickDungeonTimers(dt);
}

// Not built with install, since the handler belongs to WaygateAuthority and is no member of the
// world.
std::vector<SimEvent> waygate(MutableWorldSim& sim, const SimIntent& intent) {
  const auto* typed = intent.as<WaygateTravelIntent>();
  return typed == nullptr ? std::vector<SimEvent>{} : WaygateAuthority::apply(*typed, sim.world());
}

std::vector<SimEvent> chooseResidence(MutableWorldSim& sim, const SimIntent& intent) {
  const auto* typed = intent.as<ChooseStartingResidenceIntent>();
  return typed == nullptr ? std::vector<SimEvent>{} : ResidenceAuthority::chooseStarting(*typed, sim.world());
}

std::vector<SimEvent> hiddenPockets(MutableWorldSim& sim, double dt) { return tickHiddenPockets(sim.world(), dt); }

}  // namespace

void installInstanceAndTravelRoutes(MutableWorldSim& sim) {
  using W = HeadlessDungeonState;
  // Opening has its own route because it needs the facade's party and summons as well as the
  // world.
  sim.setRoute(IntentKind::OpenInstanceIntent, &openInstance);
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
  install<UseDungeonScrollIntent, &W::applyUseDungeonScroll>(sim);
  // Hooks sit on the world, not in the facade's route table, so world code can call them without
  // knowing the facade.
  sim.world().instanceHooks.floorsClosing = &floorsClosing;
  sim.world().instanceHooks.activated = &spawnInstanceMonsters;
  sim.setTickStep(TickStage::instanceLifecycle, &instanceLifecycle);
  sim.setTickStep(TickStage::dungeonTimers, &dungeonTimers);
  sim.setTickStep(TickStage::hiddenPockets, &hiddenPockets);
  sim.setRoute(IntentKind::WaygateTravelIntent, &waygate);
  sim.setRoute(IntentKind::ChooseStartingResidenceIntent, &chooseResidence);
}

}  // namespace quill::sim
