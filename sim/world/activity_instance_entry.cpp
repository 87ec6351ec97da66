/*
 * Moves one actor to the entrance of an instance, or returns a refusal code. Every refusal is
 * decided before this function writes to the actor or the shard, so the checks must stay above the
 * first assignment. After them the actor is placed, occupancy and membership are brought up to
 * date, and the events are gathered from that new state.
 */
#include "sim/world/activity_instance_entry.h"

#include <iterator>

#include "sim/protocol/messages_party.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/world_instances.h"

namespace quill::sim {

ActivityInstanceEntry teleportIntoActivityInstance(HeadlessDungeonState& world, const std::string& actorId,
                                                   const std::string& hostActorId, const std::string& instanceId) {
  const auto refuse = [](std::string code) { return ActivityInstanceEntry{std::move(code), {}}; };
  const auto* slot = world.instanceShards.get(instanceId);
  // An unknown id, an empty slot and a shard without generated floors all count as closed; the
  // entrance read further down needs those floors.
  if (slot == nullptr || *slot == nullptr || (*slot)->generated.floors.empty()) return refuse("activity_closed");
  WorldInstanceShard& shard = **slot;
  HeadlessActor* actor = world.actorState(actorId);
  if (actor == nullptr || actor->hp < 1) return refuse("unavailable");
  if (shard.ownsFloor(actor->floorId)) return refuse("already_inside");
  // Somebody in another dungeon or an arena match would leave it half done.
  if (isInstanceFloorId(actor->floorId) || world.arenaMatches.activeMatchFor(actor->id) != nullptr) {
    return refuse("busy");
  }
  const HeadlessInstanceState& st = shard.state;
  if (world.levelOf(*actor) < world.ports().requiredLevelForClass(st.classId)) return refuse("level_required");
  if (actor->hasCombatStatus() || world.actorInCombat(*actor)) return refuse("in_combat");
  // The actor is not yet on the shard here, so with a capacity of 4, three players inside let this
  // one in and four refuse it.
  if (world._playerCountOn(shard) >= st.maxCapacity) return refuse("instance_full");

  const std::int64_t floorId = shard.generated.entranceFloorId();
  const std::int64_t startX = shard.generated.entranceStartX();
  const std::int64_t startY = shard.generated.entranceStartY();
  // The start tile, or the nearest free one when somebody already stands on it.
  const TileXY at = world.freeLandingNear(floorId, startX, startY, actor->id, 2).value_or(TileXY{startX, startY});
  // Floor and position are set before the occupancy call, which receives only the actor's id and
  // so depends on what the actor already holds.
  actor->floorId = floorId;
  actor->x = static_cast<double>(at.x) * kTilePixels;
  actor->y = static_cast<double>(at.y) * kTilePixels;
  actor->clearStepContact();
  world._reconcileActorOccupancy(actor->id, ActorOccupancySync::teleport);
  // Someone who left and comes back may still be listed, and the test keeps the id from being
  // added twice.
  if (!shard.hasMember(actor->id)) shard.memberActorIds.push_back(actor->id);
  shard.everOccupied = true;

  ActivityInstanceEntry entry;
  entry.events.emplace_back(ActivitySummonAcceptedEvent{actor->id, hostActorId, st.instanceId, st.classId, st.seed,
                                                        shard.floorIds, st.cityFloorId, st.cityX, st.cityY,
                                                        st.levelCount, st.maxCapacity, floorId, at.x, at.y});
  entry.events.emplace_back(TravelEvent{actor->id, floorId, at.x, at.y, 0.0, {}, {}});
  // The capacity refresh follows the move so that it can take the newcomer into account; it adds
  // an event only when it returns one.
  if (auto cap = world._refreshInstanceCapacity(false, &shard)) entry.events.emplace_back(std::move(*cap));
  std::vector<SimEvent> seen = world._interestSnapshotsFor(actor->id);
  entry.events.insert(entry.events.end(), std::make_move_iterator(seen.begin()), std::make_move_iterator(seen.end()));
  return entry;
}

}  // namespace quill::sim
