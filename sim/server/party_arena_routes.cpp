/*
 * Binds party, arena, player inspection, PvP and night reign intents to the authorities that
 * decide them. A handler takes its typed intent out of the SimIntent, passes it on with the sim's
 * world, and gives back the resulting events. Handlers dereference the typed intent without a
 * check, so a route's kind must match the type its handler expects. The same install call also
 * sets one tick step for the arena and night reign clocks, and a hook in the world itself for
 * matches a player leaves.
 */
#include "sim/server/party_arena_routes.h"

#include "sim/items/inventory_snapshots.h"
#include "sim/party/arena_authority.h"
#include "sim/party/night_reign_authority.h"
#include "sim/party/party_authority.h"
#include "sim/party/player_inspect_authority.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_market.h"
#include "sim/protocol/messages_party.h"
#include "sim/quests/activity_party_summon.h"
#include "sim/server/mutable_world_sim.h"

namespace quill::sim {
namespace {

// The rule is a template argument, so each instantiation is a plain function whose address fits
// the route table, with no state to keep alive. These rules see the world as const: what they
// change is in the PartyAuthority.
template <class I, std::vector<SimEvent> (PartyAuthority::*Rule)(const I&, const HeadlessDungeonState&)>
std::vector<SimEvent> partyRule(MutableWorldSim& sim, const SimIntent& intent) {
  return (sim.party().*Rule)(*intent.as<I>(), sim.world());
}

std::vector<SimEvent> requestPartyState(MutableWorldSim& sim, const SimIntent& intent) {
  return sim.party().applyRequestState(*intent.as<RequestPartyStateIntent>(), sim.world());
}

std::vector<SimEvent> respondActivitySummon(MutableWorldSim& sim, const SimIntent& intent) {
  return sim.activitySummons().applyRespond(*intent.as<RespondActivitySummonIntent>(), sim.world(), sim.party());
}

std::vector<SimEvent> inspectPlayer(MutableWorldSim& sim, const SimIntent& intent) {
  return PlayerInspectAuthority::apply(*intent.as<InspectPlayerIntent>(), sim.world());
}

std::vector<SimEvent> startArenaMatch(MutableWorldSim& sim, const SimIntent& intent) {
  return ArenaAuthority::applyStart(*intent.as<StartArenaMatchIntent>(), sim.world(), sim.party());
}

// A player in a running match keeps PvP on whatever it asks.
std::vector<SimEvent> setPvpEnabled(MutableWorldSim& sim, const SimIntent& intent) {
  const auto& set = *intent.as<SetPvpEnabledIntent>();
  HeadlessActor* a = sim.world().actorState(set.actorId);
  if (a == nullptr) return {};
  a->pvpEnabled = set.pvpEnabled || ArenaAuthority::activeMatchFor(sim.world(), a->id) != nullptr;
  // The answer carries the stored value, not the requested one: asking for off during a match is
  // answered with on. An actor the world does not know gets no answer at all.
  return {SimEvent(PvpEnabledAckEvent{a->id, a->pvpEnabled})};
}

// Victories are granted before they are published, so the batch that tells
// of a win already finds its rewards in the world; the winner's bag follows
// it, or a client would not show the gem until the bag next changed.
std::vector<SimEvent> arenaMatches(MutableWorldSim& sim, double dt) {
  if (sim.world().arenaMatches.empty()) return {};
  std::vector<SimEvent> events = ArenaAuthority::tickMatches(sim.world(), dt);
  // Ids are gathered first because appending to events inside the loop over it could reallocate
  // the vector and leave the iterator and won dangling.
  std::vector<std::string> winners;
  for (const SimEvent& e : events) {
    if (const auto* won = e.as<ArenaVictoryEvent>()) {
      ArenaAuthority::applyVictoryEvent(*won, sim.world());
      winners.push_back(won->actorId);
    }
  }
  // Bags are read once every victory of the batch is applied, and go to the end: five events with
  // two victories become seven, the bags last. A winner no longer in the world gets no bag event.
  for (const std::string& id : winners) {
    if (const HeadlessActor* a = sim.world().actorState(id)) events.emplace_back(equipmentChangedEventFor(id, *a));
  }
  return events;
}

// The arena's clock first, then the night reign's.
std::vector<SimEvent> arenaAndNightReign(MutableWorldSim& sim, double dt) {
  std::vector<SimEvent> events = arenaMatches(sim, dt);
  // Runs even when there is no arena match, and sees the world with this tick's arena rewards
  // already granted.
  for (SimEvent& e : NightReignAuthority::tick(sim.world(), dt)) events.push_back(std::move(e));
  return events;
}

// Like partyRule, but for static rules that may change the world.
template <class I, std::vector<SimEvent> (*Rule)(const I&, HeadlessDungeonState&)>
std::vector<SimEvent> nightReignRule(MutableWorldSim& sim, const SimIntent& intent) {
  return Rule(*intent.as<I>(), sim.world());
}

std::vector<SimEvent> settleArenaEscape(HeadlessDungeonState& world, const std::string& actorId, std::int64_t floorId,
                                        std::int64_t x, std::int64_t y) {
  // With no match in the world there is nothing to settle, so the authority is not asked.
  if (world.arenaMatches.empty()) return {};
  return ArenaAuthority::settleIfEscaping(actorId, floorId, x, y, world);
}

}  // namespace

void installPartyAndArenaRoutes(MutableWorldSim& sim) {
  // The compiler checks that the rule takes the named intent type, but not that the kind before it
  // is the same one; keep the two names on each route equal.
  sim.setRoute(IntentKind::InvitePartyIntent, &partyRule<InvitePartyIntent, &PartyAuthority::applyInvite>);
  sim.setRoute(IntentKind::AcceptPartyInviteIntent, &partyRule<AcceptPartyInviteIntent, &PartyAuthority::applyAccept>);
  sim.setRoute(IntentKind::DeclinePartyInviteIntent,
               &partyRule<DeclinePartyInviteIntent, &PartyAuthority::applyDecline>);
  sim.setRoute(IntentKind::LeavePartyIntent, &partyRule<LeavePartyIntent, &PartyAuthority::applyLeave>);
  sim.setRoute(IntentKind::KickPartyMemberIntent, &partyRule<KickPartyMemberIntent, &PartyAuthority::applyKick>);
  sim.setRoute(IntentKind::RequestPartyStateIntent, &requestPartyState);
  sim.setRoute(IntentKind::RespondActivitySummonIntent, &respondActivitySummon);
  sim.setRoute(IntentKind::StartArenaMatchIntent, &startArenaMatch);
  sim.setRoute(IntentKind::InspectPlayerIntent, &inspectPlayer);
  sim.setRoute(IntentKind::SetPvpEnabledIntent, &setPvpEnabled);
  sim.setRoute(IntentKind::RequestNightReignStatusIntent,
               &nightReignRule<RequestNightReignStatusIntent, &NightReignAuthority::applyStatusRequest>);
  sim.setRoute(IntentKind::NightReignEnlistIntent,
               &nightReignRule<NightReignEnlistIntent, &NightReignAuthority::applyEnlist>);
  sim.setRoute(IntentKind::NightReignCancelIntent,
               &nightReignRule<NightReignCancelIntent, &NightReignAuthority::applyCancel>);
  sim.setTickStep(TickStage::arenaAndNightReign, &arenaAndNightReign);
  // A plain function pointer that receives the world as an argument, so the hook holds no
  // reference to the sim.
  sim.world().settleArenaEscape = &settleArenaEscape;
}

}  // namespace quill::sim
