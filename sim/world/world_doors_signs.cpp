// Door toggles, gate refusals, door-held tests, closing doors on a death,
// and reading signs.
#include "dungeon/outdoor_tiles.h"
#include "sim/map/door_rules.h"
#include "sim/map/level_gates.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {

// Reports the tile the actor stands on, not the one it asked for.
MoveRejectedEvent HeadlessDungeonState::rejection(const HeadlessActor& actor, std::string reason) const {
  return MoveRejectedEvent{actor.id, actor.floorId, actor.tileX(), actor.tileY(), std::move(reason), 0};
}

// An empty answer means the actor may pass. The gate rule is asked first, with the tile's flag and
// level and a way to look up the actor's story flags.
std::optional<std::string> HeadlessDungeonState::_doorPassRejection(const HeadlessActor& actor, std::int64_t floorId,
                                                                    std::int64_t x, std::int64_t y) const {
  const std::int32_t gid = authority.doorGidAt(floorId, x, y);
  const auto flag = authority.requiredFlagAt(floorId, x, y);
  const auto requiredLevel = authority.requiredLevelAt(floorId, x, y);
  const std::int64_t actorLevel = levelOf(actor);
  if (auto reason = LevelGateRules::passageRejection(
          actorLevel, [&](std::string_view f) { return actor.storyFlag(f); }, requiredLevel, flag)) {
    return reason;
  }
  // A door tile that carries a level refuses anyone below it, even where the gate rule above
  // raised no objection.
  if (WorldGids::isDoorGid(gid) && requiredLevel && actorLevel < *requiredLevel) {
    return LevelGateRules::rejectionReason(*requiredLevel);
  }
  return std::nullopt;
}

// Only another living player holds a door. Monsters, the mover itself, ids with no actor behind
// them and actors who are now on another floor do not count.
bool HeadlessDungeonState::_isDoorHeldByPlayer(std::int64_t floorId, std::int64_t x, std::int64_t y,
                                               const std::string& moverId) const {
  const std::string* occupant = occupancy.occupantAt(floorId, x, y);
  if (occupant == nullptr || occupant->starts_with("monster:") || *occupant == moverId) return false;
  const HeadlessActor* holder = actorState(*occupant);
  return holder != nullptr && holder->hp > 0 && holder->floorId == floorId;
}

// Broader than the held test above: monsters and the dead count too, as does the player toggling
// the door.
bool HeadlessDungeonState::_isDoorTileOccupied(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
  return occupancy.occupantAt(floorId, x, y) != nullptr;
}

std::vector<SimEvent> HeadlessDungeonState::applyToggleDoor(const ToggleDoorIntent& intent) {
  std::optional<DoorActor> view;
  if (const HeadlessActor* a = actorState(intent.actorId)) {
    // Checked before the door is touched, so a player who may not pass a gate cannot open it
    // either. An unknown actor skips this and goes on to the door rules as an empty view.
    if (auto reason = _doorPassRejection(*a, intent.floorId, intent.tileX, intent.tileY)) {
      return {SimEvent(rejection(*a, std::move(*reason)))};
    }
    view = DoorActor{a->floorId, a->tileX(), a->tileY(), a->hp};
  }
  return DoorAuthority::applyToggleDoor(
      view, authority, intent,
      [this](std::int64_t f, std::int64_t x, std::int64_t y) { return _isDoorTileOccupied(f, x, y); });
}

// Must run while the dead player is still on the tile of death, since floor and position are read
// from the actor here.
std::vector<SimEvent> HeadlessDungeonState::_closeDoorsOnPlayerDeath(const HeadlessActor& actor) {
  const std::string dead = actor.id;
  // The dead player's own id is passed to the held test as the mover, so the body does not keep a
  // door open. Monsters do not hold one either; the second callback is there to push them off the
  // tile.
  return DoorAuthority::applyAutoCloseOnPlayerDeath(
      DoorActor{actor.floorId, actor.tileX(), actor.tileY(), actor.hp}, authority, actor.floorId,
      [this, dead](std::int64_t f, std::int64_t x, std::int64_t y) { return _isDoorHeldByPlayer(f, x, y, dead); },
      [this](std::int64_t f, std::int64_t dx, std::int64_t dy, std::int64_t rx, std::int64_t ry) {
        return pushMonstersOffDoorTile(f, dx, dy, rx, ry);
      },
      actor.tileX(), actor.tileY());
}

std::vector<SimEvent> HeadlessDungeonState::applyReadSign(const ReadSignIntent& intent) {
  const HeadlessActor* a = actorState(intent.actorId);
  // An unknown reader, a reader on another floor, a floor without signs and a tap that reads
  // nothing all end in an empty answer, without a rejection.
  if (a == nullptr || a->floorId != intent.floorId) return {};
  const std::vector<MapSign>* signs = signsByFloor.get(intent.floorId);
  if (signs == nullptr) return {};
  auto event = SignAuthority::readOnTap(intent.actorId, intent.tileX, intent.tileY, *signs, a->tileX(), a->tileY());
  if (!event) return {};
  return {SimEvent(std::move(*event))};
}

// Replaces the floor's whole list; signs set earlier for that floor are not kept.
void HeadlessDungeonState::setSigns(std::int64_t floorId, std::vector<MapSign> signs) {
  signsByFloor.insert_or_assign(floorId, std::move(signs));
}

}  // namespace quill::sim
