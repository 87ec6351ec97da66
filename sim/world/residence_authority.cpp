/*
 * Settles a character in its chosen home land. Both entry points test the choice first and then
 * take flags and destination from settlementOf, so they agree on the outcome; newCharacterStart
 * only returns it, while chooseStarting applies it to an actor in the world and reports it as
 * events.
 */
#include "sim/world/residence_authority.h"

#include "sim/map/floor_ids.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_quest.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/plain_sight.h"

namespace quill::sim {

ResidenceSettlement ResidenceAuthority::settlementOf(const Land& land) {
  ResidenceSettlement s;
  // A land without changes of its own still gets the chosen flag below.
  if (const auto changes = Residence::changesFor(land.id)) s.flags = changes->set;
  s.flags.emplace_back(Residence::kChosenFlag);
  if (land.id != "mainland") s.moveTo = RespawnDestinationAuthority::landHome(land);
  return s;
}

std::optional<ResidenceSettlement> ResidenceAuthority::newCharacterStart(const StoryFlagTest& flags,
                                                                         const std::string& landId,
                                                                         std::int64_t level) {
  // This test must stay ahead of the lookup: the next line dereferences the land without a check
  // of its own and counts on unknown ids being refused here.
  if (Residence::startingChoiceRejection(flags, landId, level)) return std::nullopt;
  return settlementOf(*Lands::byId(landId));
}

std::vector<SimEvent> ResidenceAuthority::chooseStarting(const ChooseStartingResidenceIntent& intent,
                                                         HeadlessDungeonState& world) {
  HeadlessActor* a = world.actorState(intent.actorId);
  // An unknown actor yields no events at all, not even a refusal.
  if (a == nullptr) return {};
  const StoryFlagTest flags = [a](std::string_view flag) { return a->storyFlag(flag); };
  // A refusal leaves the actor untouched and sends one event with empty flag lists and the reason
  // as its message.
  if (const auto refusal = Residence::startingChoiceRejection(flags, intent.landId, world.levelOf(*a))) {
    return {SimEvent(StoryFlagsEvent{a->id, {}, {}, *refusal, std::nullopt})};
  }
  const ResidenceSettlement s = settlementOf(*Lands::byId(intent.landId));
  // Overwrites a flag already held as false, which a plain insert would leave standing.
  for (const std::string& flag : s.flags) a->storyFlags.insert_or_assign(flag, true);
  world.logInfo("starting residence actor=" + a->id + " land=" + intent.landId + " to=" +
                (s.moveTo ? std::to_string(s.moveTo->floorId) + ":" + std::to_string(s.moveTo->x) + "," +
                                std::to_string(s.moveTo->y)
                          : std::string("stay")));
  // Built before the move, so the flag event comes ahead of the relocation's events in the
  // returned list.
  std::vector<SimEvent> events{
      SimEvent(StoryFlagsEvent{a->id, s.flags, {}, Residence::settledMessage(intent.landId), std::nullopt})};
  if (s.moveTo) {
    // Into the town where the player sees the hero, not behind a townsperson.
    const TileXY at = arrivalInPlainSight(world, s.moveTo->floorId, s.moveTo->x, s.moveTo->y, a->id);
    for (SimEvent& e : world.relocateActorTo(a->id, s.moveTo->floorId, at.x, at.y)) {
      events.push_back(std::move(e));
    }
  }
  return events;
}

}  // namespace quill::sim
