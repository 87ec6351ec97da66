// Travel between floors (and the one-tile hop on a floor) through stairs and
// teleport pads: the world's checks around the travel rules, then the move.
#include <algorithm>

#include "sim/map/floor_ids.h"
#include "sim/map/instance_entrance.h"
#include "sim/map/level_gates.h"
#include "sim/map/move_rules.h"
#include "sim/map/travel_authority.h"
#include "sim/world/dungeon_completion_rewards.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// Moves an actor through a stair or pad once the world's own checks and the travel rules agree.
// HeadlessTravelPorts is a read-only view of the world as seen by one actor; applyTravel hands it
// to TravelAuthority::validate, which resolves the request to a destination. Checks come first and
// the actor is changed only after the last refusal, so a refused request leaves it in place. After
// the move come occupancy, completion rewards, instance capacity, closing of empty instances and
// the snapshots for the new surroundings. The view holds references, so it must not outlive the
// world or the actor.
class HeadlessTravelPorts final : public TravelAuthorityPorts {
 public:
  HeadlessTravelPorts(const HeadlessDungeonState& world, const HeadlessActor& actor) : _world(world), _actor(actor) {}
  const std::string& actorId() const override { return _actor.id; }
  std::int64_t actorFloorId() const override { return _actor.floorId; }
  std::int64_t actorTileX() const override { return _actor.tileX(); }
  std::int64_t actorTileY() const override { return _actor.tileY(); }
  bool canWalkTile(std::int64_t f, std::int64_t x, std::int64_t y) const override {
    return _world.canWalkTile(f, x, y, WalkQuery{.exceptActorId = _actor.id});
  }
  bool isNonPvpTile(std::int64_t f, std::int64_t x, std::int64_t y) const override {
    return _world.isNonPvpTile(f, x, y);
  }
  const ObstacleLayer* obstacles(std::int64_t f) const override { return _world.floorObstacles(f); }
  const HeadlessFloorEntry* registeredFloor(std::int64_t f) const override { return _world._staticFloor(f); }
  const std::vector<HeadlessStairLink>& stairsOnFloor(std::int64_t f) const override {
    return _world._stairsOnFloor(f);
  }
  bool isOccupiedByOther(std::int64_t f, std::int64_t x, std::int64_t y) const override {
    const std::string* occupant = _world.occupancy.occupantAt(f, x, y);
    return occupant != nullptr && *occupant != _actor.id;
  }
  std::optional<TravelInstanceView> generatedInstance() const override {
    const WorldInstanceShard* s = _world._shardForTravel(_actor);
    if (s == nullptr || s->generated.floors.empty()) return std::nullopt;
    return TravelInstanceView{s->generated.floorIds, s->generated.entranceStartX(), s->generated.entranceStartY()};
  }
  std::optional<TravelInstancePortal> activeInstancePortal() const override {
    const WorldInstanceShard* s = _world._shardForTravel(_actor);
    if (s == nullptr) return std::nullopt;
    const HeadlessInstanceState& st = s->state;
    return TravelInstancePortal{st.cityFloorId, st.cityX, st.cityY, st.classId,
                                InstanceEntranceAuthority::cityEntryOriginChebyshev(st.classId)};
  }

 private:
  const HeadlessDungeonState& _world;
  const HeadlessActor& _actor;
};

// Takes the source by value and moves its events out, so a caller can pass a call's result
// straight in; the order within the source is kept.
void worldTravelAppendAll(std::vector<SimEvent>& into, std::vector<SimEvent> from) {
  into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

}  // namespace

std::vector<SimEvent> HeadlessDungeonState::applyTravel(const TravelIntent& intent) {
  HeadlessActor* found = actorState(intent.actorId);
  // An unknown actor yields no events at all, since there is nobody to address a rejection to.
  if (found == nullptr) return {};
  HeadlessActor& a = *found;
  const auto reject = [&](std::string reason) {
    return std::vector<SimEvent>{SimEvent(rejection(a, std::move(reason)))};
  };
  // The dead do not take stairs; they respawn.
  if (a.hp <= 0) return reject(MoveReasons::kDead);
  const bool sameFloor = intent.floorId == a.floorId;
  double hopSpeed = 0;
  if (sameFloor) {
    // A hop on the floor is a step by another name: it passes every gate a
    // walk passes, so it cannot slip past a snare, a stun, a sealed passage
    // or the step rate.
    if (a.isSnared()) return reject(MoveReasons::kSnared);
    if (a.isStunned()) return reject(MoveReasons::kStunned);
    if (a.isFrozen()) return reject(MoveReasons::kFrozen);
    hopSpeed = stepPxPerSec(a);
    // Written as a negation so that a speed that is not a number is refused along with zero and
    // negative ones. The speed is used again below to work out the step's duration.
    if (!(hopSpeed > 0)) return reject(MoveReasons::kImmobile);
    // A request may come early by up to the latency tolerance, which absorbs uneven network delay.
    if (elapsedSeconds + kMoveLatencyToleranceSeconds < a.moveReadyAtSeconds) return reject(MoveReasons::kStepCooldown);
    // Measured from the actor's tile on the server: from (5,5), (6,6) is one step away and passes,
    // (7,5) is two and is refused.
    if (safeChebyshev(a.tileX(), a.tileY(), intent.toX, intent.toY) > 1) return reject(MoveReasons::kDesync);
    if (_ports->arenaBlocksMoveDestination(*this, a.id, a.floorId, intent.toX, intent.toY)) {
      return reject(MoveReasons::kArenaLocked);
    }
    if (auto reason = _doorPassRejection(a, a.floorId, intent.toX, intent.toY)) return reject(std::move(*reason));
    if (auto level = _ports->lockedTeleportLevelAt(*this, a, a.floorId, intent.toX, intent.toY)) {
      return reject(LevelGateRules::rejectionReason(*level));
    }
  }
  // What was asked and from where, for the operator tracing a stuck player.
  const auto logRefusal = [&](std::string_view reason) {
    logWarn("travel rejected actor=" + a.id + " from=" + std::to_string(a.floorId) + ":" + std::to_string(a.tileX()) +
            "," + std::to_string(a.tileY()) + " to=" + std::to_string(intent.floorId) + ":" +
            std::to_string(intent.toX) + "," + std::to_string(intent.toY) + " reason=" + std::string(reason));
  };
  if (_ports->arenaBlocksTravel(*this, a.id, intent.floorId, intent.toX, intent.toY)) {
    logRefusal("arena");
    return {};
  }
  // The level an instance-opening stair under the actor requires.
  for (const HeadlessStairLink& link : _stairsOnFloor(a.floorId)) {
    // Only a stair exactly under the actor that leads to the requested floor and opens an instance
    // matters here; the first such link settles the level.
    if (link.x != a.tileX() || link.y != a.tileY() || link.toFloor != intent.floorId || !link.opensInstance) continue;
    const std::int64_t required = _ports->requiredLevelForClass(*link.opensInstance);
    if (levelOf(a) < required) return reject(LevelGateRules::rejectionReason(required));
    break;
  }
  // The level an instance's city pad requires of those who step through it.
  if (const WorldInstanceShard* s = _shardForTravel(a); s != nullptr && !s->generated.floors.empty()) {
    const HeadlessInstanceState& st = s->state;
    // Applies to stepping from the city onto the entrance floor within the pad's reach, which
    // depends on the class. The same reach is given to the travel rules through
    // activeInstancePortal.
    if (a.floorId == st.cityFloorId && intent.floorId == s->generated.entranceFloorId() &&
        tileChebyshev(a.tileX(), a.tileY(), st.cityX, st.cityY) <=
            InstanceEntranceAuthority::cityEntryOriginChebyshev(st.classId)) {
      const std::int64_t required = _ports->requiredLevelForClass(st.classId);
      if (levelOf(a) < required) return reject(LevelGateRules::rejectionReason(required));
    }
  }
  const HeadlessTravelPorts ports(*this, a);
  const auto resolution = TravelAuthority::validate(intent, ports);
  // A request no link backs is refused in words, so the client snaps back
  // instead of waiting for an arrival that never comes.
  if (!resolution) {
    logRefusal("invalid_link");
    return reject(MoveReasons::kInvalidLink);
  }
  // Either the link itself says it leads into a non-PvP area or the landing tile lies in one.
  const bool destinationNonPvp =
      resolution->entersNonPvp || isNonPvpTile(resolution->floorId, resolution->toX, resolution->toY);
  // An actor with a fight status may neither enter a non-PvP area nor travel while standing in
  // one.
  if (a.hasFightStatus() && (isNonPvpTile(a.floorId, a.tileX(), a.tileY()) || destinationNonPvp)) {
    return reject(MoveReasons::kFightStatus);
  }
  // Looked up before the actor moves, while its floor still names the place it is leaving. Either
  // pointer is null when that floor belongs to no instance.
  WorldInstanceShard* destination = _shardForFloor(resolution->floorId);
  WorldInstanceShard* source = _shardForFloor(a.floorId);
  // Capacity counts for those coming from outside; a move between floors of one instance passes
  // even when it is full. With a capacity of 4, a fifth player is refused once 4 are inside.
  if (destination != nullptr && !destination->ownsFloor(a.floorId) &&
      _playerCountOn(*destination) >= destination->state.maxCapacity) {
    return reject("instance_full");
  }
  // Leaving the deepest floor of a boss-cleared instance by its exit
  // completes the run, once.
  std::optional<InstanceCompletedEvent> completed;
  // Must run before the move, since it compares the floor and tile the actor is leaving from.
  if (source != nullptr && source->state.bossKilled && !source->state.completionAnnounced &&
      a.floorId == source->generated.deepestFloorId() && resolution->floorId == source->state.cityFloorId) {
    bool onExit = false;
    for (const HeadlessStairLink& link : _stairsOnFloor(a.floorId)) {
      // The actor has to stand on a teleport link to the city; reaching the city floor from
      // another tile of the deepest floor does not complete the run.
      if (link.x == a.tileX() && link.y == a.tileY() && link.toFloor == source->state.cityFloorId &&
          link.isTeleport()) {
        onExit = true;
      }
    }
    if (onExit) {
      std::vector<std::string> ids = _instanceCompletionActorIds(*source);
      if (!ids.empty()) {
        // Set only when there is somebody to credit, so an empty list leaves the completion open
        // for a later exit.
        source->state.completionAnnounced = true;
        completed = InstanceCompletedEvent{source->state.classId, std::move(ids)};
      }
    }
  }
  if (sameFloor) {
    // Compares with the old tile, so it has to be done before the position is overwritten below.
    const bool diagonal = resolution->toX != a.tileX() && resolution->toY != a.tileY();
    const bool moved = resolution->toX != a.tileX() || resolution->toY != a.tileY();
    // Unused waiting time is not saved up beyond the tolerance. If that were 0.1, with readiness
    // at 10.0, the clock at 10.5 and a step of 0.2, the next step is ready at 10.4 + 0.2 = 10.6. A
    // hop onto the same tile adds nothing.
    a.moveReadyAtSeconds = std::max(a.moveReadyAtSeconds, elapsedSeconds - kMoveLatencyToleranceSeconds) +
                           (moved ? stepDurationSeconds(hopSpeed, diagonal) : 0.0);
  }
  a.floorId = resolution->floorId;
  // Positions are in pixels, 16 to a tile: tile 3 becomes 48.
  a.x = static_cast<double>(resolution->toX) * 16.0;
  a.y = static_cast<double>(resolution->toY) * 16.0;
  const double cooldown = resolution->spellCooldown ? 1.0 : 0.0;
  a.applyAllSpellCooldown(cooldown);
  a.clearStepContact();
  // Reads the floor and position just written, so it must follow them; it gives up the old tile
  // and claims the new one.
  _reconcileActorOccupancy(a.id, ActorOccupancySync::teleport);

  std::vector<SimEvent> events{
      SimEvent(TravelEvent{a.id, resolution->floorId, resolution->toX, resolution->toY, cooldown, {}, {}})};
  if (completed) {
    // Granted before the completion is moved into the event list, because the grant reads it. The
    // rewards are still listed after the completion.
    std::vector<SimEvent> rewards = DungeonCompletionRewardAuthority::grant(*this, *completed);
    events.emplace_back(std::move(*completed));
    worldTravelAppendAll(events, std::move(rewards));
  }
  if (auto cap = _refreshInstanceCapacity(false, destination != nullptr ? destination : source)) {
    events.emplace_back(std::move(*cap));
  }
  // Going from one instance straight to another changes both head counts; the call above has
  // covered the destination, this one covers the source.
  if (destination != nullptr && source != nullptr && destination != source) {
    if (auto cap = _refreshInstanceCapacity(false, source)) events.emplace_back(std::move(*cap));
  }
  // Closing an instance may change the world's actors, so from here on the actor is known by a
  // copied id and looked up anew.
  const std::string id = a.id;
  worldTravelAppendAll(events, closeIfInstanceEmpty());
  worldTravelAppendAll(events, _interestSnapshotsFor(id));
  if (const HeadlessActor* moved = actorState(id)) {
    worldTravelAppendAll(events, _signEventsAfterPlayerStep(id, moved->floorId, resolution->toX, resolution->toY));
  }
  return events;
}

}  // namespace quill::sim
