// One move-start request: the ordered checks, the step chain, door openings
// and closings, walked gates, sign reads and the step's timing.
#include <algorithm>
#include <cmath>

#include "dungeon/outdoor_tiles.h"
#include "sim/map/door_rules.h"
#include "sim/map/level_gates.h"
#include "sim/map/move_rules.h"
#include "sim/progression/progress_curves.h"
#include "sim/protocol/messages_quest.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// Takes the source by value so that callers can hand over a temporary or a moved list, whose
// events are then moved rather than copied.
void worldMovementAppendAll(std::vector<SimEvent>& into, std::vector<SimEvent> from) {
  into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

}  // namespace

// Walking speed from level, night dash, equipment, haste and passive bonuses, before any slowing
// effect. stepPxPerSec builds on it.
double HeadlessDungeonState::naturalPxPerSec(const HeadlessActor& a) const {
  return CharacterProgress::naturalWalkSpeedPxPerSec(levelOf(a), a.nightDashSeconds > 0,
                                                     _ports->equipmentSpeedBonusPxPerSec(a),
                                                     _ports->hasteSpeedPercent(a), _ports->passiveSpeedPercent(a));
}

// Slowing effects multiply, so they stack: a natural speed of 100 with a slow factor of 0.5 and
// stone skin gives 100 * 0.5 * 0.1 = 5. A factor of zero gives zero, which applyMoveStart refuses
// as immobile.
double HeadlessDungeonState::stepPxPerSec(const HeadlessActor& a) const {
  double speed = naturalPxPerSec(a);
  if (a.slowSeconds > 0) speed *= a.slowFactor;
  if (a.shardIceSlowSeconds > 0) speed *= a.shardIceSlowFactor;
  if (a.stoneSkinActive) speed *= 0.1;
  return speed;
}

// Tells whether stepping on this tile would lead through a stair to a non-PvP tile. The first link
// found on the tile decides. A link that opens an instance counts as no, without looking at its
// target.
bool HeadlessDungeonState::_stairEntersNonPvp(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
  for (const HeadlessStairLink& link : _stairsOnFloor(floorId)) {
    if (link.x != x || link.y != y) continue;
    if (link.opensInstance) return false;
    return isNonPvpTile(link.toFloor, link.toX, link.toY);
  }
  return false;
}

// Fight status bars a move from both sides: it may not begin on a non-PvP tile, nor end on one or
// on a stair that leads to one. An actor without the status passes at once.
bool HeadlessDungeonState::_canEnterTileWithFightStatus(const HeadlessActor& a, std::int64_t fromFloor,
                                                        std::int64_t fromX, std::int64_t fromY, std::int64_t toFloor,
                                                        std::int64_t toX, std::int64_t toY) const {
  if (!a.hasFightStatus()) return true;
  if (isNonPvpTile(fromFloor, fromX, fromY)) return false;
  return !isNonPvpTile(toFloor, toX, toY) && !_stairEntersNonPvp(toFloor, toX, toY);
}

// Records the first walk through a tracked level gate. The flag is looked up before it is set, so
// later walks through a gate with the same floor and level give no event.
std::vector<SimEvent> HeadlessDungeonState::_noteGateWalked(HeadlessActor& a, std::int64_t x, std::int64_t y) {
  const auto level = authority.requiredLevelAt(a.floorId, x, y);
  if (!level || !_ports->walkedGateTracked(a.floorId, *level)) return {};
  std::string flag = WalkedGates::flag(a.floorId, *level);
  if (a.storyFlag(flag)) return {};
  a.storyFlags.insert_or_assign(flag, true);
  // The flag is moved into the event only after the actor's story flags have taken their copy.
  return {SimEvent(StoryFlagsEvent{a.id, {std::move(flag)}, {}, "", std::nullopt})};
}

// Runs the checks for one step in order: arena lock, door pass, locked teleport. The first refusal
// is returned and ends the move. Only a step that passes all three has effects here: it may open a
// door and note a gate, and those events go into carried. An empty result means the step may go on
// to validation.
std::optional<std::vector<SimEvent>> HeadlessDungeonState::_rejectMoveStep(HeadlessActor& a, std::int64_t tileX,
                                                                           std::int64_t tileY,
                                                                           std::vector<SimEvent>& carried,
                                                                           const MoveGridStep& step) {
  (void)tileX;
  (void)tileY;
  const std::int64_t floorId = a.floorId;
  if (_ports->arenaBlocksMoveDestination(*this, a.id, floorId, step.toX, step.toY)) {
    return std::vector<SimEvent>{SimEvent(rejection(a, MoveReasons::kArenaLocked))};
  }
  if (auto reason = _doorPassRejection(a, floorId, step.toX, step.toY)) {
    return std::vector<SimEvent>{SimEvent(rejection(a, std::move(*reason)))};
  }
  if (auto level = _ports->lockedTeleportLevelAt(*this, a, floorId, step.toX, step.toY)) {
    return std::vector<SimEvent>{SimEvent(rejection(a, LevelGateRules::rejectionReason(*level)))};
  }
  // The door is opened before applyMoveStart validates the step, so the openDoor probe used there
  // reads the door as it stands after opening.
  worldMovementAppendAll(
      carried, DoorAuthority::applyApproachOpenDoor(DoorActor{a.floorId, a.tileX(), a.tileY(), a.hp}, authority,
                                                    step.toX, step.toY, floorId, step.fromX, step.fromY));
  worldMovementAppendAll(carried, _noteGateWalked(a, step.toX, step.toY));
  return std::nullopt;
}

// Handles one step request from the state of the body to the finished events. The cheap refusals
// come first, then each grid step is checked, and the occupancy claim comes last. The actor's
// position is written only after that claim, so a refusal leaves the body where it was.
std::vector<SimEvent> HeadlessDungeonState::applyMoveStart(const MoveStartIntent& intent) {
  HeadlessActor* found = actorState(intent.actorId);
  if (found == nullptr) return {};
  HeadlessActor& a = *found;
  const std::int64_t tileX = a.tileX();
  const std::int64_t tileY = a.tileY();
  // Puts the rejection first and any events already carried behind it, so a door that opened on
  // the way is still reported.
  const auto reject = [&](std::string reason, std::vector<SimEvent> carried = {}) {
    std::vector<SimEvent> out{SimEvent(rejection(a, std::move(reason)))};
    worldMovementAppendAll(out, std::move(carried));
    return out;
  };

  if (a.hp <= 0) return reject(MoveReasons::kDead);
  if (a.isSnared()) return reject(MoveReasons::kSnared);
  // A stunned or frozen body cannot start a step at all.
  if (a.isStunned()) return reject(MoveReasons::kStunned);
  if (a.isFrozen()) return reject(MoveReasons::kFrozen);
  // Compares the origin the client claims with the tile the actor really stands on, before any
  // tile is looked up for the step.
  switch (
      MovementAuthority::classifyIntentOrigin(a.floorId, tileX, tileY, intent.fromX, intent.fromY, intent.floorId)) {
    case MoveStartOriginPolicy::rejectWrongFloor:
      return reject(MoveReasons::kWrongFloor);
    case MoveStartOriginPolicy::rejectDesync:
      return reject(MoveReasons::kDesync);
    case MoveStartOriginPolicy::accept:
      break;
  }
  const auto canEnter = [&](std::int64_t f, std::int64_t x, std::int64_t y) {
    return canWalkTile(f, x, y, WalkQuery{.exceptActorId = a.id});
  };
  const auto corner = [&](std::int64_t f, std::int64_t x, std::int64_t y) { return canCornerCutTile(f, x, y); };
  const auto openDoor = [&](std::int64_t f, std::int64_t x, std::int64_t y) {
    return WorldGids::isOpenDoorGid(authority.doorGidAt(f, x, y));
  };
  // A direction that is not a unit step can never start a move. The validator is called only to
  // supply the reason.
  if (!MoveStartValidationRules::isUnitDirection(intent.dirX, intent.dirY)) {
    const auto v = MoveStartValidationRules::validateMoveStart(canEnter, corner, intent.dirX, intent.dirY, a.floorId,
                                                               intent.fromX, intent.fromY, openDoor);
    return reject(v.reason);
  }
  const std::int64_t destX = intent.fromX + intent.dirX;
  const std::int64_t destY = intent.fromY + intent.dirY;
  // One request moves the body one tile at most: a catch-up step followed by
  // the requested step would carry it two tiles.
  if (safeChebyshev(tileX, tileY, destX, destY) > 1) return reject(MoveReasons::kDesync);
  const double speed = stepPxPerSec(a);
  // The negated form also refuses a NaN speed, and it keeps zero away from the step duration
  // worked out later.
  if (!(speed > 0)) return reject(MoveReasons::kImmobile);
  // No step starts before the previous one could have ended at this speed.
  const double now = elapsedSeconds;
  if (now + kMoveLatencyToleranceSeconds < a.moveReadyAtSeconds) return reject(MoveReasons::kStepCooldown);

  std::vector<SimEvent> carried;
  std::optional<MoveStartValidation> last;
  // The chain starts at the actor's real tile and takes in the claimed origin, so when the two
  // differ a catch-up step is checked by the same rules as the requested one.
  for (const MoveGridStep& step :
       MoveStepChain::steps(tileX, tileY, intent.dirX, intent.dirY, intent.fromX, intent.fromY)) {
    if (auto refused = _rejectMoveStep(a, tileX, tileY, carried, step)) return std::move(*refused);
    const auto v = MoveStartValidationRules::validateMoveStart(
        canEnter, corner, step.toX - step.fromX, step.toY - step.fromY, a.floorId, step.fromX, step.fromY, openDoor);
    // From here on a door may already be open, so refusals take the carried events along.
    if (!v.ok) return reject(v.reason, std::move(carried));
    if (a.hasFightStatus() &&
        (isNonPvpTile(a.floorId, step.fromX, step.fromY) || isNonPvpTile(a.floorId, step.toX, step.toY) ||
         _stairEntersNonPvp(a.floorId, step.toX, step.toY))) {
      return reject(MoveReasons::kFightStatus, std::move(carried));
    }
    last = v;
  }
  const std::int64_t fromX = intent.fromX;
  const std::int64_t fromY = intent.fromY;
  const std::int64_t toX = last->toX;
  const std::int64_t toY = last->toY;
  // The loop looked at each step by its own ends. This looks at the move as a whole, from the
  // actor's real tile to the final one.
  if (!_canEnterTileWithFightStatus(a, a.floorId, tileX, tileY, a.floorId, toX, toY)) {
    return reject(MoveReasons::kFightStatus, std::move(carried));
  }
  // An invisible actor skips the occupancy claim and so cannot be blocked by it. For others the
  // claim both tests and takes the tile, which is why it comes after all the other checks.
  if (!a.invisible && !occupancy.tryMoveOccupant(a.floorId, a.id, toX, toY)) {
    return reject(MoveReasons::kBlocked, std::move(carried));
  }
  a.x = static_cast<double>(toX) * 16.0;
  a.y = static_cast<double>(toY) * 16.0;
  const bool diagonal = intent.dirX != 0 && intent.dirY != 0;
  // The step is recorded from the origin the client claimed, which can differ from the tile the
  // actor stood on. Its contact time uses the real speed and the requested direction, unlike the
  // pacing below.
  a.stepFromX = static_cast<double>(fromX) * 16.0;
  a.stepFromY = static_cast<double>(fromY) * 16.0;
  a.stepContactSeconds = stepDurationSeconds(speed, diagonal);
  // Pacing goes by the tiles really crossed. A request that ends on the actor's own tile counts as
  // no movement and adds no waiting time.
  const bool movedDiagonally = toX != tileX && toY != tileY;
  const bool moved = toX != tileX || toY != tileY;
  // The next step may start once a step at the published speed has ended:
  // the client times its steps by the speed it is told, and below the
  // display clamp that is faster than the real one, so pacing by the real
  // speed would refuse an honest slowed client.
  const double publishedSpeed = clampVisualWalkSpeed(speed);
  // Building on the earlier ready time stops early requests from adding up: if the actor is ready
  // at 10.0 and a 0.5 second step arrives at 9.95 within the tolerance, the next is due at 10.5,
  // not 10.45. After a long pause the second value wins, so idle time is not saved up for a burst.
  a.moveReadyAtSeconds = std::max(a.moveReadyAtSeconds, now - kMoveLatencyToleranceSeconds) +
                         (moved ? stepDurationSeconds(publishedSpeed, movedDiagonally) : 0.0);

  // The start of the move leads the list. Door openings and gate flags follow, then door closings
  // and the monsters pushed aside, and sign events come last.
  std::vector<SimEvent> events{SimEvent(MoveStartedEvent{a.id, a.floorId, fromX, fromY, toX, toY, intent.dirX,
                                                         intent.dirY, publishedSpeed})};
  worldMovementAppendAll(events, std::move(carried));
  const std::string mover = a.id;
  // Called after the position is written, so the DoorActor holds the new tile. The callback is
  // given the mover's id when it asks whether a player holds the door.
  worldMovementAppendAll(events, DoorAuthority::applyAutoCloseOnPlayerStep(
                        DoorActor{a.floorId, a.tileX(), a.tileY(), a.hp}, authority, a.floorId, fromX, fromY,
                        [this, mover](std::int64_t f, std::int64_t x, std::int64_t y) {
                          return _isDoorHeldByPlayer(f, x, y, mover);
                        },
                        [this](std::int64_t f, std::int64_t dx, std::int64_t dy, std::int64_t rx, std::int64_t ry) {
                          return pushMonstersOffDoorTile(f, dx, dy, rx, ry);
                        },
                        toX, toY));
  worldMovementAppendAll(events, _signEventsAfterPlayerStep(mover, a.floorId, toX, toY));
  return events;
}

// Keeps one last sign key per actor, so SignAuthority can compare this step with the one before.
// The key is replaced after each step, or erased when the step yields none.
std::vector<SimEvent> HeadlessDungeonState::_signEventsAfterPlayerStep(const std::string& actorId, std::int64_t floorId,
                                                                       std::int64_t x, std::int64_t y) {
  static const std::vector<MapSign> kNoSigns;
  const std::vector<MapSign>* signs = signsByFloor.get(floorId);
  const std::string* stored = lastSignKeyByActor.get(actorId);
  std::optional<std::string> last;
  if (stored != nullptr) last = *stored;
  std::vector<SimEvent> events;
  const auto key =
      SignAuthority::lastSignKeyAfterStep(actorId, floorId, last, events, signs == nullptr ? kNoSigns : *signs, x, y);
  if (key) {
    lastSignKeyByActor.insert_or_assign(actorId, *key);
  } else {
    lastSignKeyByActor.erase(actorId);
  }
  std::vector<SimEvent> out;
  std::vector<std::string> lore;
  // A sign read that carries a lore id is not passed on. Its id is kept, and the events the port
  // returns for it take its place after all the other events.
  for (SimEvent& e : events) {
    const auto* read = e.as<SignReadEvent>();
    if (read != nullptr && read->loreId) {
      lore.push_back(*read->loreId);
    } else {
      out.push_back(std::move(e));
    }
  }
  for (const std::string& loreId : lore) worldMovementAppendAll(out, _ports->onLoreApproached(*this, actorId, loreId));
  return out;
}

}  // namespace quill::sim
